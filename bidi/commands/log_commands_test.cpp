/*
 * Checks how log records are parsed, put in order and handed to a data callback, how a parts-log
 * answer is split into its header and a streamed body, and how the request bytes are built. Small
 * helpers build the wire bytes: big-endian header fields followed by data. A Sink records every
 * callback call, and keeps the null-pointer end call as nullopt. The collector and the parts-log
 * state are driven directly. The last suite runs FetchLog and FetchPartsLogGeneric through a
 * scripted device, once over USB and once over the network, so each reply path is tried on both
 * transports.
 */
#include "commands/log_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands/bidi.h"
#include "commands/printer_testing.h"
#include "error/error.h"
#include "testing/bidi_harness.h"
#include "testing/error_code.h"

namespace HvBidi {
namespace {

using hvtest::bidi::Answering;
using hvtest::bidi::Bytes;
using hvtest::bidi::Concat;
using hvtest::bidi::ParseRequest;
using hvtest::bidi::ReplyBuilder;
using hvtest::bidi::RequestView;
using hvtest::bidi::ScriptedDevice;

using hvtest::bidi::CodeOf;

// Writes v as four big-endian bytes at out[at..at+3], so 0x01020304 becomes 01 02 03 04. There is
// no bounds check, so out must already hold at least at + 4 bytes.
void PutBE(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

// Bytes that differ from record to record, so that a mix-up shows.
Bytes Filler(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Seed 2 gives 2, 9, 16 and so on. Each value is cut to 8 bits, so long fillers repeat.
        // Different seeds give different bytes, which lets a test spot data delivered in the wrong
        // place.
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

// The data of one log record; `declared` defaults to the data's length.
Bytes LogData(std::uint32_t sequence, const Bytes& data, bool last,
              std::optional<std::uint32_t> declared = std::nullopt) {
    // Builds a 16-byte header: a fixed constant in bytes 0-3, the sequence in 4-7, the declared
    // length in 8-11, and the last-record flag as the top bit of byte 12, with 13-15 left zero.
    // The data follows the header. Passing a declared length that differs from data.size() builds
    // a record whose length field disagrees with its data.
    Bytes out(16, 0);
    PutBE(out, 0, 0xDEADBEEF);
    PutBE(out, 4, sequence);
    PutBE(out, 8, declared.value_or(static_cast<std::uint32_t>(data.size())));
    out[12] = last ? 0x80 : 0;
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Command LogCommand(std::uint32_t sequence, const Bytes& data, bool last = false) {
    return Command{kLogRecordTag, LogData(sequence, data, last)};
}

// A parts-log header: result, 18-digit code, two unused bytes, serial number.
Bytes PartsHeader(std::int32_t result, const std::string& code, const std::string& serial) {
    // Bytes 22-23 are unused and 24 onward hold the serial. A text shorter than its field leaves
    // zero bytes after it. The cases below that feed exactly 36 bytes show that the header is 36
    // bytes long.
    Bytes h(kPartsLogHeaderSize, 0);
    PutBE(h, 0, static_cast<std::uint32_t>(result));
    std::copy(code.begin(), code.end(), h.begin() + 4);
    // Filling the unused bytes with non-zero values means a parser that ran an 18-byte code on
    // past its field would pick them up, and the test would catch it.
    h[22] = 'x';
    h[23] = 'y';
    std::copy(serial.begin(), serial.end(), h.begin() + 24);
    return h;
}

// What a data callback was given: each call's bytes, the end call (null pointer) as nullopt.
struct Sink {
    // Holds one entry per call, in call order: the bytes for a data call, or nullopt for the end
    // call.
    std::vector<std::optional<Bytes>> calls;
    // Every call returns this value. Set it to false to see how the caller treats a callback that
    // asks to stop.
    bool keep_going = true;

    LogDataCallback Callback() {
        // The lambda captures this, so the Sink must stay at one address for as long as the
        // callback is kept. The fixtures keep it as a member for that reason.
        return [this](const std::uint8_t* data, std::uint64_t size) {
            if (data == nullptr) {
                // The end call must pass size 0 along with its null pointer.
                EXPECT_EQ(size, 0u);
                calls.emplace_back(std::nullopt);
            } else {
                calls.emplace_back(Bytes(data, data + size));
            }
            return keep_going;
        };
    }
    // Returns the sizes of the data calls only, skipping end calls. An empty chunk passed as data
    // would still show up here as a 0.
    std::vector<std::size_t> Sizes() const {
        std::vector<std::size_t> sizes;
        for (const auto& c : calls) {
            if (c) {
                sizes.push_back(c->size());
            }
        }
        return sizes;
    }
    // Joins all data bytes in order, so the result can be compared with the log that was sent
    // however it was split.
    Bytes Joined() const {
        Bytes all;
        for (const auto& c : calls) {
            if (c) {
                all = Concat({all, *c});
            }
        }
        return all;
    }
    // Counts the end calls. A complete stream has exactly one.
    std::size_t Ends() const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), std::nullopt));
    }
};

// ---- Log records ----

TEST(LogRecord, LengthsAreCheckedBeforeTheDataIsViewed) {
    // Each case gives the code expected from ParseLogRecord (0 for none) and, on success, the data
    // size. Fifteen bytes is one short of the header. A declared length of 10 with 9 bytes present
    // fails. A declared length of 4 with 9 bytes present keeps only the first 4 and ignores the
    // rest. A length whose sum with 16 wraps must still fail, rather than pass as a tiny record.
    struct Case {
        const char* name;
        Bytes record;
        int code;
        std::size_t data_size;
    } cases[] = {
        {"15 bytes", Bytes(15, 0), 1006, 0},
        {"header only", LogData(3, {}, true), 0, 0},
        {"one byte short", LogData(0, Bytes(9, 1), false, 10), 1006, 0},
        {"extra bytes ignored", LogData(0, Bytes(9, 1), false, 4), 0, 4},
        // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits.
        {"length near 2^32", LogData(0, Bytes(8, 1), false, 0xFFFFFFF0u), 1006, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecord r;
        EXPECT_EQ(
            CodeOf([&] { r = ParseLogRecord(hv::bytes::Bytes(c.record.data(), c.record.size())); }),
            c.code);
        if (c.code == 0) {
            EXPECT_EQ(r.data.size(), c.data_size);
            // The data is a view into the record itself, starting right after the 16-byte header;
            // it is not a copy.
            EXPECT_TRUE(r.data.empty() || r.data.data() == c.record.data() + 16);
        }
    }
    // 0x01020304 comes back unchanged only if the sequence is read big-endian. The declared length
    // 2 and the set top bit are read back as well.
    const Bytes full = LogData(0x01020304, {9, 8}, true);
    const LogRecord r = ParseLogRecord(hv::bytes::Bytes(full.data(), full.size()));
    EXPECT_EQ(r.sequence, 0x01020304u);
    EXPECT_EQ(r.length, 2u);
    EXPECT_TRUE(r.last);
}

// ---- The collector ----

class Collector : public ::testing::Test {
  protected:
    // Hands the records to the collector one at a time, in the order listed, as a reply would.
    void Feed(std::initializer_list<Command> records) {
        for (const Command& c : records) {
            collector_.OnRecord(c);
        }
    }
    Sink sink_;
    // Declared after sink_, so the sink already exists when its callback is built into the
    // collector.
    LogCollector collector_{sink_.Callback()};
};

// Record 2 is the last one but arrives before record 1, so the collector holds it and is not yet
// done. When record 1 arrives, 1 and then 2 are released. The expected calls contain no nullopt,
// so the collector makes no end call of its own.
TEST_F(Collector, EarlyRecordsAreHeldBackAndReleasedInTurn) {
    Feed({LogCommand(0, Filler(5, 0))});
    EXPECT_EQ(sink_.calls.size(), 1u);
    Feed({LogCommand(2, Filler(7, 2), true)});
    EXPECT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(collector_.held(), 1u);
    EXPECT_FALSE(collector_.done());
    Feed({LogCommand(1, Filler(6, 1))});
    EXPECT_EQ(sink_.calls,
              (std::vector<std::optional<Bytes>>{Filler(5, 0), Filler(6, 1), Filler(7, 2)}));
    EXPECT_TRUE(collector_.done());
    EXPECT_EQ(collector_.held(), 0u);
}

// The second copy of 0 arrives after 0 was already delivered, so it is dropped rather than held.
// The second copy of 2 is dropped too. The held count stays at 1 and the first copy's bytes are
// kept, as the expected Filler(3, 2) shows.
TEST_F(Collector, StaleRecordsAndSecondCopiesAreDroppedAtOnce) {
    Feed({LogCommand(0, Filler(3, 0)), LogCommand(0, Filler(3, 9))});
    EXPECT_EQ(collector_.held(), 0u);
    Feed({LogCommand(2, Filler(3, 2)), LogCommand(2, Filler(3, 9))});
    EXPECT_EQ(collector_.held(), 1u);
    // A second copy left in the list would block the release of 3.
    Feed({LogCommand(3, Filler(3, 3), true), LogCommand(1, Filler(3, 1))});
    EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{Filler(3, 0), Filler(3, 1),
                                                              Filler(3, 2), Filler(3, 3)}));
    EXPECT_TRUE(collector_.done());
}

// The sink answers false to record 0, so no further data calls follow. The collector still orders
// the records: it reaches done, and expected() has moved on to 3, the number after the last
// record, 2.
TEST_F(Collector, AFalseResultStopsDeliveryButRecordsAreStillCounted) {
    sink_.keep_going = false;
    Feed({LogCommand(0, {1}), LogCommand(2, {3}, true), LogCommand(1, {2})});
    EXPECT_EQ(sink_.calls.size(), 1u);
    EXPECT_TRUE(collector_.stopped());
    EXPECT_TRUE(collector_.done());
    EXPECT_EQ(collector_.expected(), 3u);
}

// Tag 7 records are skipped even when they hold a valid last record, and the 3-byte tag 7 record
// raises nothing, so the tag is checked before any parsing. Once record 0 ends the log, a later
// record and even a malformed 3-byte log record are ignored without an error.
TEST_F(Collector, OtherTagsAndRecordsAfterTheEndAreIgnored) {
    Feed({Command{7, LogData(0, {1}, true)}, Command{7, Bytes(3, 0)}});
    EXPECT_TRUE(sink_.calls.empty());
    Feed({LogCommand(0, {1}, true), LogCommand(1, {2}), Command{kLogRecordTag, Bytes(3, 0)}});
    EXPECT_EQ(sink_.calls.size(), 1u);
    EXPECT_TRUE(collector_.done());
}

// The 40 MiB record, the record of 24 MiB minus two entry costs, and the kHeldRecordCost charged
// per held entry add up to exactly 64 MiB, the bound the comment below names. One more empty early
// record adds only its entry cost and is refused with 1006. Record 0 is in turn, so it is never
// held, and its arrival releases 1 and 2, making three calls in all.
TEST_F(Collector, HeldBackBytesAreBounded) {
    constexpr std::size_t kMiB = 1u << 20;
    Command big = LogCommand(1, Bytes(40 * kMiB, 1));
    collector_.OnRecord(big);
    big = LogCommand(2, Bytes(24 * kMiB - 2 * kHeldRecordCost, 2));
    collector_.OnRecord(big);  // exactly at the bound with both entries' cost
    // Drops the test's own copy of the 24 MiB record before going on.
    big = Command{};
    EXPECT_EQ(CodeOf([&] { collector_.OnRecord(LogCommand(3, {})); }), 1006);
    // Records in turn are not held, whatever their size.
    collector_.OnRecord(LogCommand(0, {0}));
    EXPECT_EQ(sink_.calls.size(), 3u);
    EXPECT_EQ(collector_.held(), 0u);
}

// Each empty early record costs kHeldRecordCost and nothing more. With N = kMaxHeldLogBytes /
// kHeldRecordCost, records 1 to N fit exactly and record N + 1 throws. The throw leaves the loop
// before the increment, so sequence stays at the refused N + 1.
TEST_F(Collector, AFloodOfEmptyEarlyRecordsIsBoundedToo) {
    std::uint32_t sequence = 1;
    const int code = CodeOf([&] {
        for (; sequence <= kMaxHeldLogBytes / kHeldRecordCost + 1; ++sequence) {
            collector_.OnRecord(LogCommand(sequence, {}));
        }
    });
    EXPECT_EQ(code, 1006);
    EXPECT_EQ(sequence, kMaxHeldLogBytes / kHeldRecordCost + 1);
}

// ---- The parts-log state ----

// The bytes of a parts-log answer fed in chunks of the sizes given, then the end call.
void FeedAnswer(PartsLogState& state, const Bytes& answer, const std::vector<std::size_t>& chunks) {
    // An ASSERT failure returns from this helper only, not from the calling test. The chunk sizes
    // must add up to exactly the answer's size, and the end call comes after the last chunk.
    std::size_t at = 0;
    for (const std::size_t n : chunks) {
        ASSERT_LE(at + n, answer.size());
        state.Feed(answer.data() + at, n);
        at += n;
    }
    ASSERT_EQ(at, answer.size());
    state.Feed(nullptr, 0);
}

// The header is 36 bytes, so a first chunk of 1024 yields 988 data bytes. A header split over
// chunks of 10 and 30 is gathered first, and then its 4 data bytes follow in one call. An empty
// chunk makes no data call. log_size counts the bytes after the header, since the header built
// here has no length field. The document's keys come out in sorted order.
TEST(PartsLogState, TheBytesAfterTheHeaderGoToTheCallbackThenTheEnd) {
    struct Case {
        const char* name;
        std::size_t log_size;
        std::vector<std::size_t> chunks;
        std::vector<std::size_t> calls;
    } cases[] = {
        {"36 + 2000 as 1024 and 1012", 2000, {1024, 1012}, {988, 1012}},
        {"exactly the header", 0, {36}, {}},
        {"header over two chunks", 4, {10, 30}, {4}},
        {"an empty last chunk", 988, {1024, 0}, {988}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes log = Filler(c.log_size, 5);
        Sink sink;
        PartsLogState state(97, sink.Callback());
        FeedAnswer(state, Concat({PartsHeader(0, "ABC", "XYZ"), log}), c.chunks);
        EXPECT_EQ(sink.Sizes(), c.calls);
        EXPECT_EQ(sink.Joined(), log);
        ASSERT_FALSE(sink.calls.empty());
        EXPECT_EQ(sink.calls.back(), std::nullopt);
        EXPECT_EQ(sink.Ends(), 1u);
        EXPECT_EQ(state.log().log_size, c.log_size);
        EXPECT_EQ(state.Document(), "{\"digits_18_code\":\"ABC\",\"log_size\":" +
                                        std::to_string(c.log_size) + ",\"serial_number\":\"XYZ\"}");
    }
}

// A non-zero result such as 5 is raised by Document with its own code, even when only the 4 result
// bytes arrived, and the end call then raises nothing. A header cut short with result 0 gives 1006
// at the end call and again from Document. In every case the callback gets neither data nor an end
// call.
TEST(PartsLogState, AFailingOrCutHeaderReachesNoCallback) {
    struct Case {
        const char* name;
        Bytes answer;
        int at_end;    // raised by the end call
        int document;  // raised by Document afterwards
    } cases[] = {
        {"result 5", Concat({PartsHeader(5, "ABC", "XYZ"), Filler(100, 1)}), 0, 5},
        {"result 5 in 4 bytes", {0, 0, 0, 5}, 0, 5},
        {"20 bytes with result 0", Bytes(20, 0), 1006, 1006},
        {"3 bytes", {0, 0, 0}, 1006, 1006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sink sink;
        PartsLogState state(267, sink.Callback());
        state.Feed(c.answer.data(), c.answer.size());
        EXPECT_EQ(CodeOf([&] { state.Feed(nullptr, 0); }), c.at_end);
        EXPECT_EQ(CodeOf([&] { state.Document(); }), c.document);
        EXPECT_TRUE(sink.calls.empty());
    }
}

// With no bytes fed and no end call there is no header, so Document raises 1006.
TEST(PartsLogState, NothingFedIsAnInvalidReply) {
    const LogDataCallback accept = [](const std::uint8_t*, std::uint64_t) { return true; };
    PartsLogState state(97, accept);
    EXPECT_EQ(CodeOf([&] { state.Document(); }), 1006);
}

// After the first answer's end call, a whole second answer is ignored. No more calls reach the
// sink, and Document keeps the first header.
TEST(PartsLogState, ChunksAfterTheEndAreIgnored) {
    Sink sink;
    PartsLogState state(97, sink.Callback());
    FeedAnswer(state, Concat({PartsHeader(0, "A", "B"), {1, 2}}), {38});
    const Bytes more = Concat({PartsHeader(0, "C", "D"), {3}});
    FeedAnswer(state, more, {more.size()});
    EXPECT_EQ(sink.calls, (std::vector<std::optional<Bytes>>{Bytes{1, 2}, std::nullopt}));
    EXPECT_EQ(state.Document(), R"({"digits_18_code":"A","log_size":2,"serial_number":"B"})");
}

// An 18-byte code and a 12-byte serial fill their fields with no zero and are read whole, ending
// at the field's edge rather than running into the bytes after it. A shorter code ends at its
// first zero: byte 7 is set after the zero at byte 6, and it is still left out.
TEST(PartsLogHeader, TextsEndAtTheirFirstZeroOrTheirField) {
    const std::string code18 = "123456789012345678";
    const std::string serial12 = "SERIAL012345";
    const Bytes full = PartsHeader(0, code18, serial12);
    const PartsLog log = ParsePartsLogHeader(full.data(), full.size());
    EXPECT_EQ(log.digits_18_code, code18);
    EXPECT_EQ(log.serial_number, serial12);
    Bytes gap = PartsHeader(0, "12", "S1");
    gap[7] = '9';  // after the code's first zero
    const PartsLog cut = ParsePartsLogHeader(gap.data(), gap.size());
    EXPECT_EQ(cut.digits_18_code, "12");
    EXPECT_EQ(cut.serial_number, "S1");
    // The aggregate's second member is log_size, written as a JSON number, while the two texts are
    // written as strings.
    EXPECT_EQ(PartsLogHeaderToJson({0, 7, "a", "b"}).dump(),
              R"({"digits_18_code":"a","log_size":7,"serial_number":"b"})");
}

// ---- The parts-log request ----

PartsLogTime AtTicks(std::int64_t ticks) {
    // Turns a raw tick count into a time.
    return PartsLogTime(PartsLogTicks(ticks));
}

// The start of 2000 is 946684800 seconds after 1970. Multiplying by ten million turns this into
// 100-nanosecond ticks counted from 1970.
constexpr std::int64_t k2000 = 946'684'800ll * 10'000'000;

// The seconds are the time since k2000, truncated toward zero and kept as their low 32 bits. Half
// a second on either side gives 0, and 1.5 s before gives -1, which is 0xFFFFFFFF. At 99,999,999
// ticks the difference is -946,684,790.0000001 s, which truncates to -946,684,790. The extremes
// expect the low 32 bits of the exact truncated count, so the arithmetic must not overflow 64 bits
// even at the earliest time.
TEST(PartsLogRequest, SecondsSince2000TruncatedTowardZero) {
    struct Case {
        const char* name;
        PartsLogTime start;
        std::uint32_t seconds;
    } cases[] = {
        {"00:00:30", AtTicks(k2000 + 300'000'000), 30},
        {"half a second after", AtTicks(k2000 + 5'000'000), 0},
        {"half a second before", AtTicks(k2000 - 5'000'000), 0},
        {"1.5 s before", AtTicks(k2000 - 15'000'000), 0xFFFFFFFFu},
        {"1970", AtTicks(0), static_cast<std::uint32_t>(-946'684'800)},
        {"9.99 s after 1970", AtTicks(99'999'999), static_cast<std::uint32_t>(-946'684'790)},
        {"latest", AtTicks(std::numeric_limits<std::int64_t>::max()), 0x87279265u},
        {"earliest", AtTicks(std::numeric_limits<std::int64_t>::min()), 0x07FDE69Bu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PartsLogSeconds(c.start), c.seconds);
    }
    // The built request carries the given id and a single field that expects a reply. That field
    // is tag 151 holding the 30 seconds and then the 5, each as four big-endian bytes.
    const Packet p = MakeFetchPartsLogCommand(AtTicks(k2000 + 300'000'000), 5, 0xABCD);
    EXPECT_EQ(p.header.id, 0xABCDu);
    ASSERT_EQ(p.fields.size(), 1u);
    EXPECT_TRUE(p.fields[0].expects_reply);
    EXPECT_EQ(p.fields[0].command, (Command{151, {0, 0, 0, 0x1E, 0, 0, 0, 5}}));
}

// ---- The commands over a scripted printer ----

class LogCommands : public ::testing::TestWithParam<std::int32_t> {
  protected:
    // Each test runs once for each protocol kind given by the parameter. The printer reaches the
    // scripted device through the connector the device makes.
    LogCommands()
        : printer_(testing::MakePrinter("HVQ-9", [this] { return device_.MakeConnector(); })) {
        device_.kind = GetParam();
    }
    // One reply packet of the request's id with these records.
    void Answer(std::vector<Command> records) {
        // The records are copied into the responder, which answers every request with one packet
        // carrying that request's id and the records in order.
        device_.responder = Answering([records](const RequestView& v) {
            ReplyBuilder b(v.id);
            for (const Command& c : records) {
                b.Record(c.tag, c.data);
            }
            return b.Build();
        });
    }
    Bidi bidi() {
        return Bidi(*printer_, [] { return std::chrono::milliseconds(1230); });
    }
    // Checks that exactly one request went out, with id 123, and returns its records for
    // comparison.
    std::vector<hvtest::bidi::Record> SentRecords() {
        EXPECT_EQ(device_.sent.size(), 1u);
        const RequestView v = ParseRequest(device_.sent.at(0));
        EXPECT_EQ(v.id, 123u);
        return v.records;
    }

    ScriptedDevice device_;
    std::unique_ptr<Printer> printer_;
    Sink sink_;
};

// The reply mixes out-of-order log records with a tag 7 record. The sink gets the three log
// payloads in sequence order and nothing else. The request is a single tag 35 record of eight zero
// bytes, and no stream is left open afterwards.
TEST_P(LogCommands, TheLogIsAskedForAloneAndDeliveredInOrder) {
    Answer({LogCommand(0, Filler(4, 0)), Command{7, Bytes(3, 0)}, LogCommand(2, Filler(4, 2), true),
            LogCommand(1, Filler(4, 1))});
    bidi().FetchLog(sink_.Callback());
    EXPECT_EQ(sink_.calls,
              (std::vector<std::optional<Bytes>>{Filler(4, 0), Filler(4, 1), Filler(4, 2)}));
    EXPECT_EQ(SentRecords(), (std::vector<hvtest::bidi::Record>{{35, Bytes(8, 0)}}));
    EXPECT_EQ(device_.open_streams, 0);
}

// Without a last record, or with the last record stuck behind the missing 1, the fetch ends with
// 1006 after delivering whatever was in turn. A record whose declared length exceeds its data also
// gives 1006. A callback that returns false ends the fetch without an error after one call.
TEST_P(LogCommands, LogFailuresAndAStoppedCallback) {
    struct Case {
        const char* name;
        std::vector<Command> records;
        bool keep_going;
        int code;
        std::size_t calls;
    } cases[] = {
        {"no last record", {LogCommand(0, {1}), LogCommand(1, {2})}, true, 1006, 2},
        {"last record never in turn",
         {LogCommand(0, {1}), LogCommand(2, {2}, true)},
         true,
         1006,
         1},
        {"record shorter than its length",
         {LogCommand(0, {1}), Command{kLogRecordTag, LogData(1, {1, 2}, true, 3)}},
         true,
         1006,
         1},
        {"callback returns false", {LogCommand(0, {1}), LogCommand(1, {2}, true)}, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink is reset for each case, and Answer then replaces the responder, so cases share
        // neither calls nor replies.
        sink_ = Sink{};
        sink_.keep_going = c.keep_going;
        Answer(c.records);
        EXPECT_EQ(CodeOf([&] { bidi().FetchLog(sink_.Callback()); }), c.code);
        EXPECT_EQ(sink_.calls.size(), c.calls);
    }
}

TEST_P(LogCommands, OnlyTheFirstAnsweredPacketOrFrameIsRead) {
    // The request expects one answered record, so the exchange ends with the first packet (USB)
    // or the first frame (network), whatever follows with the same id.
    device_.responder = [](hvtest::bidi::ByteView request) {
        // Both packets use the request's id and are sent in one answer. On the network each packet
        // is wrapped as its own frame.
        const RequestView v = ParseRequest(request);
        Bytes first = ReplyBuilder(v.id).Record(kLogRecordTag, LogData(0, {1}, false)).Build();
        Bytes second = ReplyBuilder(v.id).Record(kLogRecordTag, LogData(1, {2}, true)).Build();
        if (v.framed) {
            first = hvtest::bidi::Frame(first);
            second = hvtest::bidi::Frame(second);
        }
        return hvtest::bidi::Answer(Concat({first, second}));
    };
    // Only record 0 from the first packet is seen, so the log never ends and the fetch reports
    // 1006.
    EXPECT_EQ(CodeOf([&] { bidi().FetchLog(sink_.Callback()); }), 1006);
    EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{Bytes{1}}));
}

// The request is tag 151 carrying the time and the 5; the expected tag 97 only picks which reply
// record is read. The body arrives in the same 988 and 1012 split as in the state test fed chunks
// of 1024 and 1012, followed by one end call. The header comes back as JSON.
TEST_P(LogCommands, ThePartsLogIsStreamedInChunksAndItsHeaderReturned) {
    const Bytes log = Filler(2000, 3);
    Answer({Command{97, Concat({PartsHeader(0, "ABC", "XYZ"), log})}});
    const std::string doc =
        bidi().FetchPartsLogGeneric(97, AtTicks(k2000 + 300'000'000), 5, sink_.Callback());
    EXPECT_EQ(doc, R"({"digits_18_code":"ABC","log_size":2000,"serial_number":"XYZ"})");
    EXPECT_EQ(sink_.Sizes(), (std::vector<std::size_t>{988, 1012}));
    EXPECT_EQ(sink_.Joined(), log);
    EXPECT_EQ(sink_.calls.back(), std::nullopt);
    EXPECT_EQ(SentRecords(),
              (std::vector<hvtest::bidi::Record>{{151, {0, 0, 0, 0x1E, 0, 0, 0, 5}}}));
}

// The expected tag picks which reply record feeds the parts-log state, so a decoy under another
// tag is ignored even when it comes first. No record with the expected tag gives 1006. A result of
// 5 is raised as its own code, and a 20-byte record gives 1006. In these failures the callback
// gets no call at all, not even an end call.
TEST_P(LogCommands, ThePartsLogTakesOnlyItsOwnTag) {
    const Bytes good = Concat({PartsHeader(0, "C", "S"), {1, 2, 3}});
    const Bytes decoy = Concat({PartsHeader(0, "X", "Y"), {9}});
    struct Case {
        const char* name;
        std::uint32_t expected;
        std::vector<Command> records;
        int code;
        std::size_t data_calls;
    } cases[] = {
        {"97 among others", 97, {Command{112, decoy}, Command{97, good}}, 0, 1},
        {"112 for the common log", 112, {Command{97, decoy}, Command{112, good}}, 0, 1},
        {"another tag only", 97, {Command{112, good}}, 1006, 0},
        {"result 5", 97, {Command{97, Concat({PartsHeader(5, "C", "S"), {1}})}}, 5, 0},
        {"20 bytes", 97, {Command{97, Bytes(20, 0)}}, 1006, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_ = Sink{};
        Answer(c.records);
        std::string doc;
        EXPECT_EQ(CodeOf([&] {
                      doc = bidi().FetchPartsLogGeneric(c.expected, AtTicks(k2000), 1,
                                                        sink_.Callback());
                  }),
                  c.code);
        EXPECT_EQ(sink_.Sizes().size(), c.data_calls);
        if (c.code == 0) {
            EXPECT_EQ(doc, R"({"digits_18_code":"C","log_size":3,"serial_number":"S"})");
            EXPECT_EQ(sink_.Joined(), (Bytes{1, 2, 3}));
        } else {
            EXPECT_TRUE(sink_.calls.empty());
        }
    }
}

// Names the two instances Usb and Network, so a failing test shows which transport it ran on.
INSTANTIATE_TEST_SUITE_P(Transports, LogCommands,
                         ::testing::Values(communications::kProtocolUsb,
                                           communications::kProtocolNetwork),
                         [](const auto& param_info) {
                             return param_info.param == communications::kProtocolUsb ? "Usb"
                                                                                     : "Network";
                         });

}  // namespace
}  // namespace HvBidi
