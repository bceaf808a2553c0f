/*
 * Tests the fake printer over real loopback sockets and by calling its scripts directly. Local
 * helpers build request frames byte by byte and parse reply frames, so each test checks the wire
 * layout without relying on the fake's own encoder. A Client wraps one TCP connection and records
 * whether a read ended by timeout, by close or by error. Command-port tests script replies per
 * request tag, add faults and check what the printer recorded. Script tests call Answer with no
 * socket to check the state the printer keeps, and later groups cover the control port and the raw
 * job port. Each test builds its own printer, script or listener, so tests share no state.
 */
#include "testing/fake_printer.h"

#include "platform/bytes.h"
#include "platform/fd.h"
#include "testing/descriptors.h"
#include "testing/fake_usb.h"
#include "testing/loopback.h"
#include "testing/temp_root.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using hvtest::Bytes;
using hvtest::FakePrinter;
using hvtest::Fault;
using hvtest::Milliseconds;
using hvtest::Record;
using hvtest::RecordBuilder;
using hvtest::Reply;

namespace {

// A request packet in a network frame, written out by hand: zeros, header, records, trailer,
// padding.
Bytes RequestFrame(std::uint32_t id, const std::vector<Record>& records, std::size_t padding = 64) {
    // The packet begins with 2432 zero bytes, which the printer reports as leading_zeros. Writer
    // appends after them. The header is 8 bytes: a five-byte marker, two more bytes and a zero
    // byte. Then come the id and 20 zeros, 32 bytes in all. Each record is "##", a 16-bit tag, a
    // 32-bit length and the data. The trailer is a five-byte marker, 3 zeros and the id, followed
    // by 4 + padding zeros. With only kQuery and the default padding, the packet is 2432 + 32 + 16
    // + 12 + 68 bytes.
    Bytes packet(2432, 0);
    hv::bytes::Writer w(packet);
    w.Append(std::string_view("\x1B|10@\x0C\x43", 7));
    w.U8(0);
    w.BE32(id);
    w.Zeros(20);
    for (const Record& r : records) {
        w.Append(std::string_view("##"));
        w.BE16(r.tag);
        w.BE32(static_cast<std::uint32_t>(r.data.size()));
        w.Append(hv::bytes::Bytes(r.data));
    }
    w.Append(std::string_view("\x1B|10$", 5));
    w.Zeros(3);
    w.BE32(id);
    w.Zeros(4 + padding);
    // The network frame is the two 0x40 bytes and two zeros, then the packet length as a
    // big-endian 32-bit value. The writer appends that length after the four bytes, so the frame
    // header is 8 bytes and the packet follows it.
    Bytes frame = {0x40, 0x40, 0, 0};
    hv::bytes::Writer(frame).BE32(static_cast<std::uint32_t>(packet.size()));
    frame.insert(frame.end(), packet.begin(), packet.end());
    return frame;
}

// Holds one TCP connection to a printer port. A failed connect is only recorded in connected_, so
// each test decides whether that is fatal. The public flags describe how the last Read ended.
class Client {
  public:
    explicit Client(const std::string& address, std::uint16_t port = FakePrinter::kCommandPort)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &in.sin_addr);
        connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
    }
    bool connected() const { return connected_; }
    int fd() const { return fd_.get(); }
    void Send(const Bytes& bytes) {
        // MSG_NOSIGNAL makes a send to a peer that has already closed return an error instead of
        // raising SIGPIPE. The whole buffer must go in one call.
        ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `want` bytes have come, the peer closes, or nothing arrives for `quiet`.
    Bytes Read(std::size_t want, int quiet_ms = 5000) {
        // The recv size is capped at what is still wanted, so a read never takes bytes that belong
        // to a later call. A zero return leaves error at 0, which marks an orderly close. A
        // negative return keeps errno, for example ECONNRESET after a reset.
        Bytes out;
        while (out.size() < want) {
            pollfd p{fd_.get(), POLLIN, 0};
            // A zero or negative poll result means nothing arrived within quiet_ms. The bytes
            // gathered so far are returned, and the test checks timed_out.
            if (::poll(&p, 1, quiet_ms) <= 0) {
                timed_out = true;
                break;
            }
            std::uint8_t buffer[65536];
            const ssize_t n =
                ::recv(fd_.get(), buffer, std::min(sizeof buffer, want - out.size()), 0);
            if (n <= 0) {
                closed = true;
                error = n < 0 ? errno : 0;
                break;
            }
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    bool timed_out = false;
    bool closed = false;
    int error = 0;

  private:
    hv::UniqueFd fd_;
    bool connected_ = false;
};

// Holds the packet id and the records of one parsed reply frame.
struct ParsedReply {
    std::uint32_t id = 0;
    std::vector<Record> records;
};

// Takes one frame from the front of `bytes` and parses the packet in it, skipping what comes
// before the header marker.
bool TakeFrame(Bytes& bytes, ParsedReply& out) {
    // Returns false when fewer than the 8 header bytes or the whole announced payload have
    // arrived. Nothing is consumed before the length check passes.
    if (bytes.size() < 8 || bytes[0] != 0x40 || bytes[1] != 0x40) {
        return false;
    }
    const std::uint32_t length = hv::bytes::LoadBE32(bytes.data() + 4);
    if (bytes.size() - 8 < length) {
        return false;
    }
    const Bytes payload(bytes.begin() + 8, bytes.begin() + 8 + length);
    // The frame is removed from the front of the buffer before parsing. A caller can therefore
    // take several frames from one read in a row, and anything left over stays visible to a later
    // emptiness check.
    bytes.erase(bytes.begin(), bytes.begin() + 8 + length);
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    // Bytes placed ahead of the header inside the payload, such as the garbage fault, are skipped
    // by searching for the marker instead of expecting it at offset 0.
    const std::size_t header = text.find("\x1B|10@");
    if (header == std::string_view::npos) {
        return false;
    }
    // Adding 8 skips the five-byte marker and the three bytes after it. Reading then starts at the
    // 32-bit id.
    hv::bytes::Reader r(hv::bytes::Bytes(payload).subspan(header + 8));
    out.id = r.BE32();
    r.Skip(20);
    out.records.clear();
    // Records are read while the next byte is '#'. A reply with no records therefore goes straight
    // to the trailer.
    while (r.ok() && r.remaining() > 0 && r.rest()[0] == '#') {
        r.Skip(2);
        Record rec;
        rec.tag = r.BE16();
        const auto data = r.Span(r.BE32());
        rec.data.assign(data.begin(), data.end());
        out.records.push_back(rec);
    }
    // The trailer is 16 bytes: the marker with '$' at index 4, 3 zeros, the id at index 8 and 4
    // zeros. Requiring remaining() == 0 means a reply carries no further padding.
    const auto trailer = r.Span(16);
    return r.ok() && trailer[4] == '$' && hv::bytes::LoadBE32(trailer.data() + 8) == out.id &&
           r.remaining() == 0;
}

// Gives the expected byte count of one reply frame, used as the read target. For example, one
// record with 4 data bytes gives 8 + 32 + 16 + (8 + 4) = 68. The extra argument covers bytes a
// fault puts ahead of the packet.
std::size_t ReplySize(const std::vector<Record>& records, std::size_t extra = 0) {
    std::size_t n = 8 + 32 + 16 + extra;
    for (const Record& r : records) {
        n += 8 + r.data.size();
    }
    return n;
}

// The record placed first in most requests here, tag 22 with 8 zero bytes. Scripted replies are
// keyed on its tag.
const Record kQuery{22, Bytes(8, 0)};

}  // namespace

TEST(FakePrinter, AnswersAnUnscriptedTagWithResultZeroAndRecordsTheRequest) {
    FakePrinter printer;
    Client client(printer.address());
    ASSERT_TRUE(client.connected());
    client.Send(RequestFrame(7, {kQuery, Record{29, {1, 2, 3}}}));
    // Each unscripted request record is answered with a record of the same tag holding only a zero
    // result code, which is 4 zero bytes.
    const std::vector<Record> expected = {Record{22, {0, 0, 0, 0}}, Record{29, {0, 0, 0, 0}}};
    Bytes bytes = client.Read(ReplySize(expected));
    ParsedReply reply;
    ASSERT_TRUE(TakeFrame(bytes, reply));
    EXPECT_EQ(reply.id, 7u);
    EXPECT_EQ(reply.records, expected);

    const auto requests = printer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command_id, 7u);
    EXPECT_EQ(requests[0].type, 0x0C);
    EXPECT_EQ(requests[0].kind, 0x43);
    // The fake counts the zeros ahead of the header, so this must match the 2432 written by
    // RequestFrame.
    EXPECT_EQ(requests[0].leading_zeros, 2432u);
    EXPECT_EQ(requests[0].records, (std::vector<Record>{kQuery, Record{29, {1, 2, 3}}}));
    EXPECT_TRUE(printer.errors().empty());
}

TEST(FakePrinter, OneShotRepliesComeBeforeTheStandingOneAndServeSeveralRequests) {
    FakePrinter printer;
    // The standing reply pads "HVQ" with zeros to 6 bytes after the 4-byte result, giving the
    // 10-byte record expected for id 2.
    printer.On(22, Reply{{RecordBuilder(33).Result(0).FixedText("HVQ", 6)}, {}});
    printer.Once(22, Reply{{RecordBuilder(33).Result(5)}, {}});
    Client client(printer.address());
    std::vector<std::vector<Record>> seen;
    // Both requests use one connection. The first is answered by the one-shot reply with result 5,
    // the second by the standing one, and the connection count stays at 1.
    for (std::uint32_t id = 1; id <= 2; ++id) {
        client.Send(RequestFrame(id, {kQuery}));
        const std::vector<Record> want =
            id == 1 ? std::vector<Record>{Record{33, {0, 0, 0, 5}}}
                    : std::vector<Record>{Record{33, {0, 0, 0, 0, 'H', 'V', 'Q', 0, 0, 0}}};
        Bytes bytes = client.Read(ReplySize(want));
        ParsedReply reply;
        ASSERT_TRUE(TakeFrame(bytes, reply));
        EXPECT_EQ(reply.id, id);
        EXPECT_EQ(reply.records, want);
    }
    EXPECT_EQ(printer.connections(), 1u);
}

TEST(FakePrinter, FaultsShapeTheAnswer) {
    const std::vector<Record> records = {RecordBuilder(22).Result(0).BE16(0x1234),
                                         RecordBuilder(23).Result(0)};
    struct Row {
        const char* name;
        Fault fault;
        std::vector<std::uint32_t> ids;           // expected frames' ids
        std::vector<std::vector<Record>> frames;  // expected records per frame
        std::size_t extra = 0;                    // bytes ahead of the packet
    };
    Fault wrong_id;
    wrong_id.command_id = 99;
    Fault result;
    result.result_code = 1234;
    Fault two;
    two.two_frames = true;
    Fault garbage;
    garbage.before_packet = Fault::Garbage();
    Fault segments;
    segments.segment_size = 7;
    segments.segment_pause = hvtest::Milliseconds(1);
    // The result-code fault puts 1234 (0x04D2) as the whole data of every reply record, including
    // the one whose reply did not carry the fault. The BE16 that followed the result is gone.
    const std::vector<Record> coded = {Record{22, {0, 0, 0x04, 0xD2}},
                                       Record{23, {0, 0, 0x04, 0xD2}}};
    // With the two-frames fault, each record goes in its own frame with the same id. With
    // segments, the reply is sent 7 bytes at a time with 1 ms pauses and must still parse as one
    // frame.
    const std::vector<Row> rows = {
        {"wrong id", wrong_id, {99}, {records}},
        {"result code", result, {5}, {coded}},
        {"two frames", two, {5, 5}, {{records[0]}, {records[1]}}},
        {"garbage", garbage, {5}, {records}, Fault::Garbage().size()},
        {"segments", segments, {5}, {records}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakePrinter printer;
        printer.On(22, Reply{{records[0]}, row.fault});
        printer.On(23, Reply{{records[1]}, {}});
        Client client(printer.address());
        client.Send(RequestFrame(5, {kQuery, Record{23, {}}}));
        std::size_t want = row.extra;
        for (const auto& frame : row.frames) {
            want += ReplySize(frame);
        }
        Bytes bytes = client.Read(want);
        for (std::size_t i = 0; i < row.frames.size(); ++i) {
            ParsedReply reply;
            ASSERT_TRUE(TakeFrame(bytes, reply));
            EXPECT_EQ(reply.id, row.ids[i]);
            EXPECT_EQ(reply.records, row.frames[i]);
        }
        // Checks that the read held nothing past the expected frames.
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(FakePrinter, FaultsThatEndTheConnection) {
    FakePrinter printer;
    Client full(printer.address());
    full.Send(RequestFrame(1, {kQuery}));
    // A plain request on the same printer first shows that a full reply arrives before any fault
    // is set.
    ASSERT_EQ(full.Read(ReplySize({Record{22, {0, 0, 0, 0}}})).size(),
              ReplySize({Record{22, {0, 0, 0, 0}}}));

    Fault cut;
    // The cut falls in the first record's data: 8 bytes of frame header, 32 bytes of packet
    // header, id and zeros, 8 bytes of record header, then 2 of its 4 data bytes.
    cut.close_after = 8 + 32 + 8 + 2;  // in the middle of the record's data
    printer.FaultNext(cut);
    Client cut_client(printer.address());
    cut_client.Send(RequestFrame(2, {kQuery}));
    // Asking for 1 MiB makes the read end only because the printer closed. The received count then
    // shows exactly where the cut fell.
    EXPECT_EQ(cut_client.Read(1 << 20).size(), 8u + 32 + 8 + 2);
    EXPECT_TRUE(cut_client.closed);

    Fault drop;
    drop.close_without_reply = true;
    printer.FaultNext(drop);
    Client drop_client(printer.address());
    drop_client.Send(RequestFrame(3, {kQuery}));
    EXPECT_TRUE(drop_client.Read(1).empty());
    EXPECT_TRUE(drop_client.closed);
    // An error of 0 means an orderly close, in contrast with the reset case below.
    EXPECT_EQ(drop_client.error, 0);

    Fault reset;
    reset.close_without_reply = true;
    reset.reset = true;
    printer.FaultNext(reset);
    Client reset_client(printer.address());
    reset_client.Send(RequestFrame(4, {kQuery}));
    reset_client.Read(1);
    EXPECT_EQ(reset_client.error, ECONNRESET);

    Fault silent;
    silent.silent = true;
    printer.FaultNext(silent);
    Client silent_client(printer.address());
    silent_client.Send(RequestFrame(5, {kQuery}));
    // The 200 ms quiet time keeps this short. The silent fault keeps the connection open without
    // sending anything.
    EXPECT_TRUE(silent_client.Read(1, 200).empty());
    EXPECT_TRUE(silent_client.timed_out);
    // Every request is recorded, even those whose answer was cut, dropped, reset or withheld.
    EXPECT_EQ(printer.requests().size(), 5u);
}

TEST(FakePrinter, DelayedAnswerStillArrives) {
    FakePrinter printer;
    Fault late;
    late.delay = hvtest::Milliseconds(50);
    printer.FaultNext(late);
    Client client(printer.address());
    client.Send(RequestFrame(1, {kQuery}));
    Bytes bytes = client.Read(ReplySize({Record{22, {0, 0, 0, 0}}}));
    ParsedReply reply;
    EXPECT_TRUE(TakeFrame(bytes, reply));
}

TEST(FakePrinter, MalformedRequestsAreReportedAndEndTheConnection) {
    struct Row {
        const char* name;
        Bytes frame;
        const char* error;
    };
    Bytes bad_trailer = RequestFrame(1, {kQuery});
    // The offset is frame header, leading zeros, packet header and kQuery's 16 bytes, which gives
    // the trailer start. Index 4 in the trailer is its '$'.
    bad_trailer[8 + 2432 + 32 + 16 + 4] = 'X';  // '$' of the trailer marker
    Bytes bad_id = RequestFrame(1, {kQuery});
    // Index 11 in the trailer is the low byte of the trailer's id. Setting it to 2 makes the
    // trailer id differ from the header id 1.
    bad_id[8 + 2432 + 32 + 16 + 11] = 2;
    Bytes long_record = RequestFrame(1, {kQuery}, 0);
    // The index is the low byte of kQuery's 32-bit length. With padding 0, only 8 data bytes, a
    // 12-byte trailer and 4 zeros remain after the record header. That is 24 bytes, fewer than 64.
    long_record[8 + 2432 + 32 + 7] = 0x40;  // record length 64, more than is left
    Bytes padding = RequestFrame(1, {kQuery});
    // Only the last padding byte is made non-zero.
    padding.back() = 1;
    const std::vector<Row> rows = {
        {"no frame marker", Bytes{0x41, 0x40, 0, 0, 0, 0, 0, 0}, "no network frame marker"},
        {"huge frame", Bytes{0x40, 0x40, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "network frame longer"},
        {"no header", Bytes{0x40, 0x40, 0, 0, 0, 0, 0, 4, 0, 0, 1, 2}, "no packet header"},
        {"trailer marker", bad_trailer, "no packet trailer"},
        {"trailer id", bad_id, "trailer id differs"},
        {"record length", long_record, "record longer than the packet"},
        {"padding", padding, "non-zero bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakePrinter printer;
        Client client(printer.address());
        client.Send(row.frame);
        // In each row the printer records exactly one error, sends nothing and closes. No request
        // is recorded for a frame that fails to parse.
        EXPECT_TRUE(client.Read(1).empty());
        EXPECT_TRUE(client.closed);
        const auto errors = printer.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];
        EXPECT_TRUE(printer.requests().empty());
    }
}

TEST(FakePrinter, EveryPrinterTakesItsOwnAddressAndATakenOneIsRefused) {
    std::set<std::string> addresses;
    std::vector<std::unique_ptr<FakePrinter>> printers;
    for (int i = 0; i < 4; ++i) {
        printers.push_back(std::make_unique<FakePrinter>());
        addresses.insert(printers.back()->address());
        // Each address must start with 127. but not with 127.0.0.
        EXPECT_EQ(printers.back()->address().rfind("127.", 0), 0u);
        EXPECT_NE(printers.back()->address().rfind("127.0.0.", 0), 0u);
    }
    EXPECT_EQ(addresses.size(), 4u);
    // A second printer on an address already held by a printer throws std::runtime_error.
    EXPECT_THROW(FakePrinter{printers[0]->address()}, std::runtime_error);

    // Holding the command port on a fresh address makes a printer on that address throw. The
    // reserved port is not listening, so a plain connect to it is refused.
    hvtest::ReservedPort reserved(FakePrinter::kCommandPort);
    EXPECT_THROW(FakePrinter{reserved.address()}, std::runtime_error);
    Client refused(reserved.address());
    EXPECT_FALSE(refused.connected());
}

TEST(FakePrinter, StopsWhileAClientHoldsASilentConnection) {
    auto printer = std::make_unique<FakePrinter>();
    Fault silent;
    silent.silent = true;
    printer->FaultNext(silent);
    Client client(printer->address());
    client.Send(RequestFrame(1, {kQuery}));
    ASSERT_TRUE(client.Read(1, 100).empty());
    // Destroying the printer must end its connections even while a client is waiting. The client's
    // next read then sees the close.
    printer.reset();  // must not wait for the client
    client.Read(1);
    EXPECT_TRUE(client.closed);
}

// With too few descriptors left a printer does not start, and closes what it opened so far: the
// network printer takes a socket and an event per port, the USB one a terminal's two sides and
// an event. The last count is enough for each.
TEST(FakePrinter, AStartThatRunsOutOfDescriptorsLeavesNoneOpen) {
    // Once without a limit first: the sanitizer's type check opens a pipe when it first meets a
    // type, which it could not do under the limit.
    { FakePrinter warm; }
    { hvtest::FakeUsbPrinter warm; }
    // This count is taken after the warm-ups, so each iteration can compare against it. That
    // checks both a failed start and a good start for leaked descriptors.
    const std::size_t before = hvtest::OpenDescriptorCount();
    for (std::size_t free = 0; free <= 4; ++free) {
        SCOPED_TRACE(free);
        {
            hvtest::DescriptorLimit limit(free);
            // The network printer starts only with 4 free descriptors and the USB printer with 3.
            // Each failure below that must be a std::runtime_error.
            if (free < 4) {
                EXPECT_THROW(FakePrinter{}, std::runtime_error);
            } else {
                EXPECT_NO_THROW(FakePrinter{});
            }
            if (free < 3) {
                EXPECT_THROW(hvtest::FakeUsbPrinter{}, std::runtime_error);
            } else {
                EXPECT_NO_THROW(hvtest::FakeUsbPrinter{});
            }
        }
        EXPECT_EQ(hvtest::OpenDescriptorCount(), before);
    }
}

// ---- What the printer keeps ----

namespace {

// One request of the given records, as the command port hands it to the script.
hvtest::Request Ask(std::vector<Record> records) {
    // Only the records are set, and the other request fields keep their defaults. Script::Answer
    // reads the records.
    hvtest::Request request;
    request.records = std::move(records);
    return request;
}

// The first reply record of that tag in the answer to a lone request record.
Bytes AnswerOf(hvtest::Script& script, Record asked, std::uint16_t reply_tag) {
    // kQuery is put first, as in the network requests. The first record with the given tag is
    // returned, and empty data is returned when the reply has none.
    const Reply reply = script.Answer(Ask({kQuery, std::move(asked)}));
    for (const Record& r : reply.records) {
        if (r.tag == reply_tag) {
            return r.data;
        }
    }
    return {};
}

// An encoded firmware part: type, reserved, zeros, size, version, the data, the word sum.
Record FirmwarePart(std::uint8_t type, std::uint32_t version, const Bytes& data,
                    std::uint32_t checksum_offset = 0) {
    // The record is tag 26: type, 3 zeros, data size, version, the data and the checksum. Each
    // field after the type is big-endian 32-bit.
    RecordBuilder b(26);
    b.U8(type).Zeros(3).BE32(static_cast<std::uint32_t>(data.size())).BE32(version).Append(data);
    std::uint32_t sum = 0;
    // The sum treats the data as big-endian 32-bit words, zero-fills the last word and wraps at 32
    // bits. For {1,2,3,4,5} that is 0x01020304 + 0x05000000 = 0x06020304. A nonzero
    // checksum_offset gives a part whose sum does not match.
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = word << 8 | (i + k < data.size() ? data[i + k] : 0u);
        }
        sum += word;
    }
    return b.BE32(sum + checksum_offset);
}

// The version the versions record gives the part identifier; 0 when it is not there.
std::uint32_t VersionOf(const Bytes& versions, std::uint16_t part) {
    // The versions record holds a 4-byte result, then 16-byte entries. Each entry has the part
    // identifier as a BE16 at offset 0 and its version as a BE32 at offset 4.
    for (std::size_t at = 4; at + 16 <= versions.size(); at += 16) {
        if (hv::bytes::LoadBE16(versions.data() + at) == part) {
            return hv::bytes::LoadBE32(versions.data() + at + 4);
        }
    }
    return 0;
}

}  // namespace

TEST(FakePrinterScript, AnEffectRunsOnlyForARequestCarriedOut) {
    hvtest::Script script;
    int runs = 0;
    // The effect for tag 40 stores a standing reply for tag 41. That reply echoes the written data
    // after a zero result, under reply tag 42.
    script.OnCarriedOut(40, [&](const Record& asked, hvtest::StandingAnswers& standing) {
        ++runs;
        standing.Set(41, Reply{{RecordBuilder(42).Result(0).Append(asked.data)}, {}});
    });
    const Record write{40, {7, 8}};
    // Refused: a result code in a reply record, a fault on the answer.
    script.Once(22, Reply{{RecordBuilder(48).Result(14)}, {}});
    // The first answer carries a one-shot record with result 14, and the second carries the fault
    // set just before it. Neither may run the effect.
    script.Answer(Ask({kQuery, write}));
    Fault slow;
    slow.delay = Milliseconds(1);
    script.FaultNext(slow);
    script.Answer(Ask({kQuery, write}));
    EXPECT_EQ(runs, 0);
    // Until the effect runs, tag 41 gets the default answer, a zero result under its own tag.
    EXPECT_EQ(AnswerOf(script, {41, {}}, 41), (Bytes{0, 0, 0, 0}));  // nothing kept yet

    script.Answer(Ask({kQuery, write}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(AnswerOf(script, {41, {}}, 42), (Bytes{0, 0, 0, 0, 7, 8}));
    // Clear also drops the effect, so the next write does not run it again.
    script.Clear();
    script.Answer(Ask({kQuery, write}));
    EXPECT_EQ(runs, 1);
}

TEST(FakePrinterScript, TheRestingPrinterIsAnHvq9AndAnswersTheUpdateInFull) {
    hvtest::Script script;
    hvtest::LoadPrinterState(script);
    // The answer to request 108 comes under reply tag 60 and holds 46 bytes. Bytes 4 to 21 hold
    // the text compared below.
    const Bytes ids = AnswerOf(script, {108, Bytes(8, 0)}, 60);
    ASSERT_EQ(ids.size(), 46u);
    EXPECT_EQ(std::string(ids.begin() + 4, ids.begin() + 22), "OHV90NBJ2000032F01");
    // The update's answer to the maintenance-mode record holds 16 bytes; its parts get none.
    const Reply update = script.Answer(Ask({kQuery, FirmwarePart(1, 0x01020003, {1, 2, 3})}));
    ASSERT_EQ(update.records.size(), 1u);
    EXPECT_EQ(update.records[0].tag, 48);
    EXPECT_EQ(update.records[0].data, Bytes(16, 0));
}

// A part is installed under every identifier of its type, and only when it arrived whole.
TEST(FakePrinterScript, AnInstalledPartIsReportedUnderItsType) {
    hvtest::Script script;
    hvtest::LoadPrinterState(script);
    const Bytes data = {1, 2, 3, 4, 5};
    // Removing the last byte cuts the checksum short, so this part arrives incomplete.
    Record cut = FirmwarePart(7, 0x02000000, data);
    cut.data.pop_back();
    // Types 2 and 6 arrive whole with matching sums. Type 3 has a wrong sum and type 7 is cut, so
    // those identifiers keep their earlier version.
    script.Answer(Ask({kQuery, FirmwarePart(2, 0x01050000, data), FirmwarePart(6, 0x01060000, data),
                       FirmwarePart(3, 0x02000000, data, 1), cut}));
    const Bytes versions = AnswerOf(script, {27, {5, 0, 0, 0, 0, 0, 0, 0}}, 4);
    // The high byte of an identifier is its part type. Both 0x0200 and 0x0203 take the type-2
    // version, and 0x0600 and 0x0605 take the type-6 version, while 0x0100, 0x0300 and 0x0700 keep
    // 0x01000001.
    const std::pair<std::uint16_t, std::uint32_t> want[] = {
        {0x0100, 0x01000001}, {0x0200, 0x01050000}, {0x0203, 0x01050000}, {0x0300, 0x01000001},
        {0x0600, 0x01060000}, {0x0605, 0x01060000}, {0x0700, 0x01000001}};
    for (const auto& [part, version] : want) {
        EXPECT_EQ(VersionOf(versions, part), version) << std::hex << part;
    }
}

// The humidification schedule comes back one entry per day in day order; an entry with no day
// cancels it.
TEST(FakePrinterScript, AHumidifyScheduleIsReportedByDay) {
    hvtest::Script script;
    hvtest::LoadPrinterState(script);
    // Record 153 holds a count byte, 7 zeros, then 8-byte entries. The entry's second byte is its
    // day, here 4 and then 1, sent out of order.
    Record two = RecordBuilder(153)
                     .U8(2)
                     .Zeros(7)
                     .Append({1, 4, 9, 30, 11, 0, 0, 0})
                     .Append({1, 1, 6, 0, 255, 255, 0, 0});
    script.Answer(Ask({kQuery, two}));
    // The answer starts with 8 zero bytes, then one entry for each day from 0 to 6. A day with no
    // entry reads {1, d, 255, 255, 255, 255, 0, 0}.
    Bytes want = {0, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint8_t d = 0; d < 7; ++d) {
        const Bytes entry = d == 1   ? Bytes{1, 1, 6, 0, 255, 255, 0, 0}
                            : d == 4 ? Bytes{1, 4, 9, 30, 11, 0, 0, 0}
                                     : Bytes{1, d, 255, 255, 255, 255, 0, 0};
        want.insert(want.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(AnswerOf(script, {154, Bytes(8, 0)}, 100), want);

    script.Answer(
        Ask({kQuery, RecordBuilder(153).U8(1).Zeros(7).Append({1, 255, 0, 0, 0, 0, 0, 0})}));
    const Bytes cancelled = AnswerOf(script, {154, Bytes(8, 0)}, 100);
    // The answer stays 64 bytes, which is 8 + 7 × 8. Byte 9, the day byte of the first entry,
    // reads 255 here, where day 0 would otherwise show 0.
    ASSERT_EQ(cancelled.size(), 64u);
    EXPECT_EQ(cancelled[9], 255);
}

// Requests answered at once on many threads, as overlapping connections are: every write is
// kept whole.
TEST(FakePrinterScript, WritesFromOverlappingConnectionsAreKeptWhole) {
    hvtest::Script script;
    hvtest::LoadPrinterState(script);
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    std::atomic<int> torn{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const auto v = static_cast<std::uint8_t>(t);
            // Each thread writes 8 data bytes whose last two both equal its index. A reply of 12
            // bytes (4 result + 8) with unequal or out-of-range bytes 10 and 11 would show two
            // writes mixed.
            const Record write = RecordBuilder(130).U8(1).Zeros(3).Append({1, 0, v, v});
            for (int r = 0; r < kRounds; ++r) {
                script.Answer(Ask({kQuery, write}));
                const Bytes got = AnswerOf(script, {131, Bytes(8, 0)}, 83);
                if (got.size() != 12 || got[10] != got[11] || got[10] >= kThreads) {
                    ++torn;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(torn.load(), 0);
}

TEST(ScriptJson, EntriesAndFaultsAreReadAndBadScriptsRefused) {
    hvtest::Script script;
    hvtest::ControlScript control;
    // The hex value mixes upper and lower case. The second entry is a one-shot with no hex, so its
    // record carries empty data.
    hvtest::LoadScriptJson(script, control, R"({"replies": [
        {"request": 22, "records": [{"tag": 33, "hex": "0000000aFF"}],
         "fault": {"result_code": 3, "command_id": 9, "garbage": true, "segment_size": 4,
                   "two_frames": true, "close_after": 12, "delay_ms": 5}},
        {"request": 22, "once": true, "records": [{"tag": 34}]}]})");
    hvtest::Request request;
    request.records.push_back(Record{22, {}});
    // The one-shot entry is answered first, with no fault. The standing entry then carries every
    // fault field given in the JSON.
    const Reply first = script.Answer(request);
    EXPECT_EQ(first.records, (std::vector<Record>{Record{34, {}}}));
    EXPECT_TRUE(first.fault.empty());
    const Reply standing = script.Answer(request);
    EXPECT_EQ(standing.records, (std::vector<Record>{Record{33, {0, 0, 0, 0x0A, 0xFF}}}));
    EXPECT_EQ(standing.fault.result_code, 3);
    EXPECT_EQ(standing.fault.command_id, 9u);
    EXPECT_EQ(standing.fault.before_packet, Fault::Garbage());
    EXPECT_EQ(standing.fault.segment_size, 4u);
    EXPECT_TRUE(standing.fault.two_frames);
    EXPECT_EQ(standing.fault.close_after, 12u);
    EXPECT_EQ(standing.fault.delay, hvtest::Milliseconds(5));

    // Refused inputs: broken JSON, an entry without a request, odd-length or non-hex data, a
    // request outside 16 bits, non-integer or out-of-range numbers, a negative or too-large delay,
    // an id past 32 bits, a result code below the 32-bit minimum, a fractional size, a string
    // where a number belongs, and a top-level array.
    for (const char* bad :
         {"{", R"({"replies": [{"records": []}]})",
          R"({"replies": [{"request": 1, "records": [{"tag": 1, "hex": "abc"}]}]})",
          R"({"replies": [{"request": 1, "records": [{"tag": 1, "hex": "zz"}]}]})",
          R"({"replies": [{"request": 70000}]})", R"({"replies": [{"request": 1e300}]})",
          R"({"replies": [{"request": 1, "fault": {"delay_ms": 1e300}}]})",
          R"({"replies": [{"request": 1, "fault": {"delay_ms": -1}}]})",
          R"({"replies": [{"request": 1, "fault": {"delay_ms": 86400001}}]})",
          R"({"replies": [{"request": 1, "fault": {"command_id": 4294967296}}]})",
          R"({"replies": [{"request": 1, "fault": {"result_code": -2147483649}}]})",
          R"({"replies": [{"request": 1, "fault": {"segment_size": 2.5}}]})",
          R"({"replies": [{"request": 1, "fault": {"close_after": "9"}}]})", "[]"}) {
        EXPECT_THROW(hvtest::LoadScriptJson(script, control, bad), std::runtime_error) << bad;
    }
    // Nesting 1000 arrays deep must be refused with std::runtime_error, even inside a key the
    // loader does not use.
    const std::string deep =
        R"({"replies": [], "x": )" + std::string(1000, '[') + std::string(1000, ']') + "}";
    EXPECT_THROW(hvtest::LoadScriptJson(script, control, deep), std::runtime_error);
    EXPECT_THROW(hvtest::LoadScriptFile(script, control, "/nonexistent/script.json"),
                 std::runtime_error);
}

// ---- Control port ----

namespace {

using hvtest::BuildControlFrame;
using hvtest::ControlAnswer;
using hvtest::ControlFault;
using hvtest::ControlRequest;

// A status request as the library sends it: code, four zero bytes.
Bytes ControlRequestFrame(std::uint16_t code, const Bytes& payload = Bytes(4, 0)) {
    // BuildControlFrame lays out two 0x40 bytes, a BE16 code, a BE32 payload length and the
    // payload, as the malformed-request rows below spell out byte by byte.
    return BuildControlFrame(code, payload);
}

// Sends one request on a fresh connection and reads what comes back until the printer closes
// or goes quiet for `quiet_ms`.
struct ControlExchange {
    Bytes bytes;
    bool closed = false;
};
// EXPECT is used rather than ASSERT because a gtest ASSERT can only return from a void function.
// The 1 MiB target makes the read end on close or quiet time.
ControlExchange Ask(const FakePrinter& printer, const Bytes& frame, int quiet_ms = 5000) {
    Client client(printer.address(), FakePrinter::kControlPort);
    EXPECT_TRUE(client.connected());
    client.Send(frame);
    ControlExchange out;
    out.bytes = client.Read(1 << 20, quiet_ms);
    out.closed = client.closed;
    return out;
}

}  // namespace

TEST(FakePrinterControl, UnscriptedRequestIsAnsweredWithCodePlus256AndRecorded) {
    FakePrinter printer;
    // An unscripted code is answered with the code plus 256 and 4 zero bytes. Here 7 gives 263,
    // and the printer closes after one answer.
    const ControlExchange got = Ask(printer, ControlRequestFrame(7));
    EXPECT_EQ(got.bytes, BuildControlFrame(263, Bytes(4, 0)));
    EXPECT_TRUE(got.closed);
    // Another code, another payload: both kept as sent.
    Ask(printer, ControlRequestFrame(11, {0, 0, 0, 0x1E, 0, 0, 0, 5}));
    EXPECT_EQ(printer.control_requests(),
              (std::vector<ControlRequest>{{7, Bytes(4, 0)}, {11, {0, 0, 0, 0x1E, 0, 0, 0, 5}}}));
    // Each Ask opens a fresh connection, so two requests count as two connections.
    EXPECT_EQ(printer.control_connections(), 2u);
    EXPECT_TRUE(printer.control_errors().empty());
    EXPECT_TRUE(printer.requests().empty());  // the command port saw nothing
}

TEST(FakePrinterControl, OneShotAnswersComeBeforeTheStandingOneWhateverTheirCode) {
    FakePrinter printer;
    // The 5000-byte payload shows that a large standing answer comes back whole each time it is
    // asked for.
    Bytes log(5000);
    for (std::size_t i = 0; i < log.size(); ++i) {
        log[i] = static_cast<std::uint8_t>(i * 7);
    }
    printer.OnControl(11, ControlAnswer{267, log, {}});
    printer.OnceControl(11, ControlAnswer{266, {1, 2}, {}});
    EXPECT_EQ(Ask(printer, ControlRequestFrame(11)).bytes, BuildControlFrame(266, {1, 2}));
    EXPECT_EQ(Ask(printer, ControlRequestFrame(11)).bytes, BuildControlFrame(267, log));
    EXPECT_EQ(Ask(printer, ControlRequestFrame(11)).bytes, BuildControlFrame(267, log));
    printer.control_script().Clear();
    // After Clear, the unscripted answer is back: 11 + 256 = 267 with 4 zero bytes.
    EXPECT_EQ(Ask(printer, ControlRequestFrame(11)).bytes, BuildControlFrame(267, Bytes(4, 0)));
}

TEST(FakePrinterControl, FaultsShapeTheAnswer) {
    const Bytes payload = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes frame = BuildControlFrame(263, payload);
    Bytes stray = {0x78, 0x40, 0x79};
    Bytes stray_frame = stray;
    stray_frame.insert(stray_frame.end(), frame.begin(), frame.end());
    struct Row {
        const char* name;
        ControlFault fault;
        Bytes want;
        bool closed;
    };
    // The cut keeps the 8-byte frame header and 4 payload bytes. Rows where the printer keeps the
    // connection open or stays silent use a 200 ms quiet time, since their reads end only by
    // timeout.
    const std::vector<Row> rows = {
        {"stray bytes", ControlFault{.before_frame = stray}, stray_frame, true},
        {"cut in the payload", ControlFault{.close_after = 8 + 4},
         Bytes(frame.begin(), frame.begin() + 12), true},
        {"kept open", ControlFault{.keep_open = true}, frame, false},
        {"late", ControlFault{.delay = hvtest::Milliseconds(50)}, frame, true},
        {"silent", ControlFault{.silent = true}, Bytes{}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakePrinter printer;
        printer.OnControl(7, ControlAnswer{263, payload, row.fault});
        const ControlExchange got = Ask(printer, ControlRequestFrame(7), row.closed ? 5000 : 200);
        EXPECT_EQ(got.bytes, row.want);
        EXPECT_EQ(got.closed, row.closed);
        EXPECT_EQ(printer.control_requests().size(), 1u);
    }
}

TEST(FakePrinterControl, FaultNextReplacesTheAnswersOwnFaultOnce) {
    FakePrinter printer;
    printer.OnControl(9, ControlAnswer{265, {5}, ControlFault{.before_frame = {0x13}}});
    printer.FaultNextControl(ControlFault{.close_after = 3});
    // The one-shot fault replaces the answer's own stray byte, so only 3 bytes of the frame
    // arrive. The third is the high byte of 265, which is 0x0109.
    EXPECT_EQ(Ask(printer, ControlRequestFrame(9)).bytes, (Bytes{0x40, 0x40, 0x01}));
    Bytes stray_frame = {0x13};
    const Bytes frame = BuildControlFrame(265, {5});
    stray_frame.insert(stray_frame.end(), frame.begin(), frame.end());
    // On the next request the answer's own fault applies again, and 0x13 comes before the frame.
    EXPECT_EQ(Ask(printer, ControlRequestFrame(9)).bytes, stray_frame);
}

TEST(FakePrinterControl, MalformedRequestsAreReportedAndEndTheConnection) {
    const struct {
        const char* name;
        Bytes frame;
        const char* error;
    } rows[] = {
        {"no marker", Bytes{0x40, 0x41, 0, 7, 0, 0, 0, 0}, "no control frame marker"},
        {"huge", Bytes{0x40, 0x40, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF}, "longer than any request"},
        {"cut", Bytes{0x40, 0x40, 0, 7, 0, 0, 0, 4, 0, 0}, "cut short"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakePrinter printer;
        Client client(printer.address(), FakePrinter::kControlPort);
        client.Send(row.frame);
        // The cut frame announces 4 payload bytes but sends 2. Shutting the write side gives the
        // printer end-of-stream, and only then can it report the cut.
        if (std::string_view(row.name) == "cut") {
            ::shutdown(client.fd(), SHUT_WR);
        }
        EXPECT_TRUE(client.Read(1).empty());
        EXPECT_TRUE(client.closed);
        const auto errors = printer.control_errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];
        // Each row yields one error and a close, with no request recorded.
        EXPECT_TRUE(printer.control_requests().empty());
    }
}

TEST(ScriptJson, ControlEntriesAreRead) {
    hvtest::Script script;
    hvtest::ControlScript control;
    hvtest::LoadScriptJson(script, control, R"({"control": [
        {"request": 11, "reply": 267, "hex": "00000000ff",
         "fault": {"delay_ms": 5, "before_frame_hex": "784079", "close_after": 9,
                   "keep_open": true, "silent": true}},
        {"request": 11, "once": true, "reply": 300}]})");
    // The one-shot entry is answered first, with no payload and no fault. The standing entry
    // carries each control fault field.
    const ControlAnswer first = control.Answer(11);
    EXPECT_EQ(first.code, 300);
    EXPECT_TRUE(first.payload.empty());
    EXPECT_TRUE(first.fault.empty());
    const ControlAnswer standing = control.Answer(11);
    EXPECT_EQ(standing.code, 267);
    EXPECT_EQ(standing.payload, (Bytes{0, 0, 0, 0, 0xFF}));
    EXPECT_EQ(standing.fault.delay, hvtest::Milliseconds(5));
    EXPECT_EQ(standing.fault.before_frame, (Bytes{0x78, 0x40, 0x79}));
    EXPECT_EQ(standing.fault.close_after, 9u);
    EXPECT_TRUE(standing.fault.keep_open);
    EXPECT_TRUE(standing.fault.silent);
    // Refused inputs: an entry without a reply code, a reply code outside 16 bits, odd-length hex,
    // a delay out of range and a negative close_after.
    for (const char* bad :
         {R"({"control": [{"request": 11}]})", R"({"control": [{"request": 11, "reply": 70000}]})",
          R"({"control": [{"request": 11, "reply": 267, "hex": "0"}]})",
          R"({"control": [{"request": 11, "reply": 267, "fault": {"delay_ms": 1e300}}]})",
          R"({"control": [{"request": 11, "reply": 267, "fault": {"close_after": -3}}]})"}) {
        EXPECT_THROW(hvtest::LoadScriptJson(script, control, bad), std::runtime_error) << bad;
    }
}

namespace {

// Waits until the port has ended `count` jobs (each ends when its sender closes).
bool WaitForJobs(const hvtest::RawPortHandler& raw, std::size_t count) {
    // The wait polls every 10 ms for at most 500 rounds, about 5 seconds. It returns whether the
    // count was reached.
    for (int i = 0; i < 500 && raw.received().size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return raw.received().size() >= count;
}

void SendJob(const std::string& address, const Bytes& job) {
    // The client is destroyed on return, which closes the connection and so ends the job.
    Client c(address, hvtest::RawPortHandler::kPort);
    ASSERT_TRUE(c.connected());
    c.Send(job);
}

}  // namespace

TEST(FakePrinterRawPort, KeepsEveryJobWholeInMemoryOrAsItsOwnFile) {
    const Bytes big(300 * 1024, 0x5A);
    const Bytes small{1, 2, 3};
    hvtest::TempRoot root;
    std::filesystem::create_directories(root.path() / "jobs");
    // A file already there keeps its contents and its name.
    std::ofstream(root.path() / "jobs/raw-job-1.prn") << "earlier";
    for (const bool toFiles : {false, true}) {
        SCOPED_TRACE(toFiles ? "files" : "memory");
        hvtest::RawPortHandler raw =
            toFiles ? hvtest::RawPortHandler(root.path() / "jobs") : hvtest::RawPortHandler();
        // Each pass takes a fresh loopback address, so the second listener can bind the same port.
        const std::string address = hvtest::NextLoopbackAddress();
        int error = 0;
        hv::UniqueFd fd = hvtest::ListenTcp(address, hvtest::RawPortHandler::kPort, error);
        ASSERT_TRUE(fd) << error;
        hvtest::Listener listener(std::move(fd), raw);
        SendJob(address, big);
        // The second job is sent only after the first has ended. That fixes the order of
        // received() and of the file numbers.
        ASSERT_TRUE(WaitForJobs(raw, 1));
        SendJob(address, small);
        ASSERT_TRUE(WaitForJobs(raw, 2));
        const auto got = raw.received();
        EXPECT_EQ(got[0].bytes, big.size());
        EXPECT_EQ(got[1].bytes, small.size());
        if (!toFiles) {
            EXPECT_EQ(raw.jobs(), (std::vector<Bytes>{big, small}));
            EXPECT_TRUE(got[0].file.empty());
            continue;
        }
        EXPECT_TRUE(raw.jobs().empty());
        EXPECT_EQ(got[0].file, root.path() / "jobs/raw-job-2.prn");
        EXPECT_EQ(got[1].file, root.path() / "jobs/raw-job-3.prn");
        for (const auto& [file, want] :
             {std::pair{got[0].file, big}, std::pair{got[1].file, small}}) {
            std::ifstream in(file, std::ios::binary);
            // Each file is read back in binary mode and must equal the job byte for byte,
            // including the 300 KiB one.
            EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), want) << file;
        }
        std::ifstream earlier(root.path() / "jobs/raw-job-1.prn");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
    }
}
