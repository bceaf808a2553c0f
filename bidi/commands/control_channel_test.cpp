/*
 * Tests NetworkControl against a scripted device that records each frame sent and answers with one
 * scripted reply frame. The fixture builds an HVQ-9 printer whose connectors come from that
 * device, set to the network kind, and Answering replaces the reply before each call. The tests
 * cover the request and reply code of every raw fetch, refusal of a USB printer, payloads too
 * short for their layout, the extended request behind the HVQ-9 document, and the parts log's
 * streaming and failure paths. Streams opened during an exchange must all be closed again by its
 * end.
 */
#include "commands/control_channel.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/printer_testing.h"
#include "error/error.h"
#include "testing/bidi_harness.h"

namespace {

using HvBidi::NetworkControl;
using hvtest::bidi::Answer;
using hvtest::bidi::Bytes;
using hvtest::bidi::ScriptedDevice;

// Frame layout as built here: two 0x40 bytes, a big-endian 16-bit code, a big-endian 32-bit
// payload length, then the payload; code 263 with three bytes gives 40 40 01 07 00 00 00 03
// followed by them.
Bytes ReplyFrame(std::uint16_t code, const Bytes& payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    Bytes f{0x40,
            0x40,
            static_cast<std::uint8_t>(code >> 8),
            static_cast<std::uint8_t>(code),
            static_cast<std::uint8_t>(n >> 24),
            static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// The frame each zero-request fetch must send: length 4 and a 32-bit zero payload.
Bytes Request(std::uint16_t code) {
    return Bytes{0x40,
                 0x40,
                 static_cast<std::uint8_t>(code >> 8),
                 static_cast<std::uint8_t>(code),
                 0,
                 0,
                 0,
                 4,
                 0,
                 0,
                 0,
                 0};
}

class ControlChannel : public ::testing::Test {
  protected:
    // device_ is declared before printer_, so it is built before the printer that makes connectors
    // from it and destroyed after it.
    ControlChannel()
        : printer_(
              HvBidi::testing::MakePrinter("HVQ-9", [this] { return device_.MakeConnector(); })) {
        // Set after construction; tests switch it to USB before a call to reach the unsupported
        // path.
        device_.kind = HvBidi::communications::kProtocolNetwork;
    }
    void Answering(std::uint16_t code, Bytes payload) {
        // The responder ignores what was sent and always answers with the same frame, then goes
        // silent.
        device_.responder = [code, payload](hvtest::bidi::ByteView) {
            return Answer(ReplyFrame(code, payload), 0, hvtest::bidi::End::kSilent);
        };
    }
    // Returns 0 on a normal return and the code of a thrown HvBidi::Error otherwise; any other
    // exception passes through.
    template <typename F>
    int CodeOf(F f) {
        try {
            f();
            return 0;
        } catch (const HvBidi::Error& e) {
            return e.code();
        }
    }

    ScriptedDevice device_;
    std::unique_ptr<HvBidi::Printer> printer_;
};

using RawFetch = std::vector<std::uint8_t> (NetworkControl::*)();

TEST_F(ControlChannel, RawRequestsAndTheirReplyCodes) {
    struct Row {
        const char* name;
        RawFetch fetch;
        std::uint16_t request;
        std::uint16_t reply;
    } rows[] = {
        {"realtime", &NetworkControl::FetchRealtimeStatus, 7, 263},
        {"realtime ex", &NetworkControl::FetchRealtimeStatusEx, 10, 266},
        {"live", &NetworkControl::FetchLiveStatus, 12, 268},
        {"realtime hvq9", &NetworkControl::FetchRealtimeStatusHvq9, 13, 269},
        {"live hvq9", &NetworkControl::FetchLiveStatusHvq9, 14, 270},
        {"realtime hvq9lx", &NetworkControl::FetchRealtimeStatusHvq9lx, 19, 275},
        {"live hvq9lx", &NetworkControl::FetchLiveStatusHvq9lx, 20, 276},
        {"live hvq9lx enhance", &NetworkControl::FetchLiveStatusHvq9lxEnhance, 22, 278},
        {"enhance block", &NetworkControl::FetchRealtimeStatusHvq9lxEnhanceEx, 23, 279},
        {"realtime hvq500", &NetworkControl::FetchRealtimeStatusHvq500, 32, 311},
        {"realtime hvq500 ex", &NetworkControl::FetchRealtimeStatusHvq500Ex, 33, 314},
        {"live hvq500", &NetworkControl::FetchLiveStatusHvq500, 35, 318},
    };
    NetworkControl control(*printer_);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared for each row, so sent[0] is this row's request.
        device_.sent.clear();
        Answering(r.reply, {1, 2, 3});
        EXPECT_EQ((control.*r.fetch)(), (Bytes{1, 2, 3}));
        ASSERT_EQ(device_.sent.size(), 1u);
        EXPECT_EQ(device_.sent[0], Request(r.request));
        // The plain request+0x100 rule is wrong for the HVQ500 codes, and any other code is
        // refused.
        Answering(static_cast<std::uint16_t>(r.request + 0x100 == r.reply ? r.reply + 1
                                                                          : r.request + 0x100),
                  {1, 2, 3});
        // Where the reply is request + 0x100, the refused code is reply + 1, e.g. 264 for request
        // 7; for the HVQ500 rows it is request + 0x100, e.g. 288 for request 32 instead of 311.
        EXPECT_EQ(CodeOf([&] { (control.*r.fetch)(); }), 1006);
    }
    // Every connector opened in the loop must have been closed.
    EXPECT_EQ(device_.open_streams, 0);
}

TEST_F(ControlChannel, UsbPrinterIsNotSupported) {
    device_.kind = HvBidi::communications::kProtocolUsb;
    Answering(263, {1});
    NetworkControl control(*printer_);
    // 1002 is raised before any stream is opened, since opened_streams stays 0.
    EXPECT_EQ(CodeOf([&] { control.FetchRealtimeStatus(); }), 1002);
    EXPECT_EQ(device_.opened_streams, 0);
}

TEST_F(ControlChannel, ShortPayloadsAreInvalidReplies) {
    NetworkControl control(*printer_);
    struct Row {
        const char* name;
        std::uint16_t reply;
        std::size_t size;
        std::function<void()> call;
    } rows[] = {
        {"cartridges", 265, 123, [&] { control.FetchInkCartridgeStatus(); }},
        {"ink versions", 281, 5, [&] { control.FetchInkVersions(); }},
        {"realtime document", 263, 427, [&] { control.FetchRealtimeStatusJson(); }},
        {"hvq500 live document", 318, 10, [&] { control.FetchLiveStatusHvq500Json(); }},
    };
    // Each row is tried one byte short of its layout, e.g. 123 bytes for the 124-byte cartridge
    // record, and then with 2048 bytes, which must succeed.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answering(r.reply, Bytes(r.size, 0));
        EXPECT_EQ(CodeOf(r.call), 1006);
        Answering(r.reply, Bytes(2048, 0));
        EXPECT_EQ(CodeOf(r.call), 0);
    }
}

TEST_F(ControlChannel, Hvq9RealtimeDocumentUsesTheExtendedRequest) {
    Answering(266, Bytes(2048, 0));
    NetworkControl control(*printer_);
    const std::string doc = control.FetchRealtimeStatusHvq9Json();
    EXPECT_FALSE(doc.empty());
    // No space anywhere shows the JSON is dumped compact.
    EXPECT_EQ(doc.find(' '), std::string::npos);
    ASSERT_EQ(device_.sent.size(), 1u);
    EXPECT_EQ(device_.sent[0], Request(10));
}

// 2000-01-01 00:00:30 UTC in 100 ns ticks.
const HvBidi::PartsLogTime kThirtySeconds(HvBidi::PartsLogTicks(9'466'848'300'000'000));

// A 36-byte header with the result in byte 3 (its low byte only, so results 0-255), 'C' at 4 and
// 'S' at 24, followed by log_size bytes of i*3 cut to 8 bits.
Bytes PartsLogReply(std::int32_t result, std::size_t log_size) {
    Bytes p(36, 0);
    p[3] = static_cast<std::uint8_t>(result);
    p[4] = 'C';
    p[24] = 'S';
    for (std::size_t i = 0; i < log_size; ++i) {
        p.push_back(static_cast<std::uint8_t>(i * 3));
    }
    return p;
}

TEST_F(ControlChannel, PartsLogStreamsThePayloadAfterItsHeader) {
    // The 36-byte header plus 1464 log bytes makes a 1500-byte payload.
    Answering(267, PartsLogReply(0, 1464));
    std::vector<std::size_t> sizes;
    Bytes log;
    const std::string doc = NetworkControl(*printer_).FetchPartsLog(
        kThirtySeconds, 5, [&](const std::uint8_t* data, std::uint64_t size) {
            sizes.push_back(data == nullptr ? 0 : size);
            if (data != nullptr) {
                log.insert(log.end(), data, data + size);
            }
            return false;  // not honoured: the parts log is always read whole
        });
    EXPECT_EQ(doc, R"({"digits_18_code":"C","log_size":1464,"serial_number":"S"})");
    // Chunks of 1024 and 476: the first without the header, then the end call.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{988, 476, 0}));
    const Bytes reply = PartsLogReply(0, 1464);
    EXPECT_EQ(log, Bytes(reply.begin() + 36, reply.end()));
    ASSERT_EQ(device_.sent.size(), 1u);
    // Request code 11 with an 8-byte payload: 0x1E is 30, matching the thirty-second start time,
    // and 5 is the count.
    EXPECT_EQ(device_.sent[0], (Bytes{0x40, 0x40, 0, 11, 0, 0, 0, 8, 0, 0, 0, 0x1E, 0, 0, 0, 5}));
    EXPECT_EQ(device_.open_streams, 0);
}

TEST_F(ControlChannel, PartsLogFailuresReachNoCallback) {
    struct Row {
        const char* name;
        std::uint16_t reply;
        Bytes payload;
        int code;
    } rows[] = {
        {"another reply code", 266, PartsLogReply(0, 10), 1006},
        {"header result 3", 267, PartsLogReply(3, 10), 3},
        {"20 bytes", 267, Bytes(20, 0), 1006},
    };
    NetworkControl control(*printer_);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answering(r.reply, r.payload);
        int calls = 0;
        // A wrong reply code, a non-zero header result (raised as that result, 3) and a 20-byte
        // payload shorter than the header all fail before any callback call.
        EXPECT_EQ(CodeOf([&] {
                      control.FetchPartsLog(kThirtySeconds, 1,
                                            [&](const std::uint8_t*, std::uint64_t) {
                                                ++calls;
                                                return true;
                                            });
                  }),
                  r.code);
        EXPECT_EQ(calls, 0);
    }
    // Switching to USB makes the parts log raise 1002 as well.
    device_.kind = HvBidi::communications::kProtocolUsb;
    EXPECT_EQ(CodeOf([&] {
                  control.FetchPartsLog(kThirtySeconds, 1,
                                        [](const std::uint8_t*, std::uint64_t) { return true; });
              }),
              1002);
}

}  // namespace
