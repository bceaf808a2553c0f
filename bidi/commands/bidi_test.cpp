/*
 * Tests Bidi's generic run against a scripted device. The cases cover which reply record answers a
 * command, how an exchange ends when the answer never comes, how command ids follow the clock, and
 * that each command creates and releases its own connector. The fixture's printer wraps every
 * device connector in a counting wrapper, so created_ counts connectors made and live_ counts
 * those still alive.
 */
#include "commands/bidi.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/printer_testing.h"
#include "error/error.h"
#include "testing/bidi_harness.h"

namespace HvBidi {
namespace {

using hvtest::bidi::Answer;
using hvtest::bidi::Answering;
using hvtest::bidi::AnswerRecords;
using hvtest::bidi::Bytes;
using hvtest::bidi::ByteView;
using hvtest::bidi::Concat;
using hvtest::bidi::End;
using hvtest::bidi::ParseRequest;
using hvtest::bidi::Record;
using hvtest::bidi::ReplyBuilder;
using hvtest::bidi::RequestView;
using hvtest::bidi::ResultData;
using hvtest::bidi::ScriptedDevice;

// Counts live connectors, to see that every way out of a command releases its own.
class CountedConnector : public communications::Connector {
  public:
    // The base is initialised before inner_, so `inner` is still owned here when its name is read.
    // `live` is a reference to a fixture counter and must outlive the connector.
    CountedConnector(std::unique_ptr<communications::Connector> inner, int& live)
        : Connector(inner->Name()), inner_(std::move(inner)), live_(live) {
        ++live_;
    }
    ~CountedConnector() override { --live_; }
    // The remaining overrides forward to the wrapped connector unchanged, so the exchange talks to
    // the scripted device.
    std::string GetDeviceId() override { return inner_->GetDeviceId(); }
    std::unique_ptr<communications::Stream> OpenUsbStream() override {
        return inner_->OpenUsbStream();
    }
    std::unique_ptr<communications::Stream> OpenNetworkStream(std::uint16_t port) override {
        return inner_->OpenNetworkStream(port);
    }
    bool IsReachable() override { return inner_->IsReachable(); }
    std::int32_t ProtocolKind() override { return inner_->ProtocolKind(); }
    std::uint32_t MaxPacketSize() override { return inner_->MaxPacketSize(); }
    std::string ModelName() override { return inner_->ModelName(); }

  private:
    std::unique_ptr<communications::Connector> inner_;
    int& live_;
};

// A command of the usual shape: the maintenance-mode record, then one of its own.
Packet ClockCommand(std::uint32_t id) {
    // A maintenance-mode record followed by a tag-29 record, whose 8 requested zero bytes
    // ZeroPayload raises to at least kMinimumPayload.
    Packet p = Packet::Request(id);
    AddMaintenanceMode(p);
    return p.Add(29, ZeroPayload(8));
}

class BidiTest : public ::testing::Test {
  protected:
    BidiTest()
        : printer_(testing::MakePrinter("HVQ-9", [this] {
              ++created_;
              return std::make_unique<CountedConnector>(device_.MakeConnector(), live_);
          })) {}

    // The outcome of a result-code run: the code, or the error's code.
    std::int32_t Outcome(std::uint16_t reply_tag, std::size_t minimum = kResultReplyMinimum) {
        // Folds a result code and an error code into one int, so a table row can expect either.
        try {
            return Bidi(*printer_).RunForResult(ClockCommand, reply_tag, minimum);
        } catch (const Error& e) {
            return e.code();
        }
    }

    ScriptedDevice device_;
    int live_ = 0;
    int created_ = 0;
    // Declared last, so it is destroyed before the device and the counters that its connectors
    // refer to.
    std::unique_ptr<Printer> printer_;
};

// ResultData(n, size) is a record carrying result code n in `size` bytes. With the default
// minimum, the 15-byte rows fail and the 16-byte rows pass.
TEST_F(BidiTest, PicksTheFirstRecordWithTheReplyTagAcrossPackets) {
    struct Row {
        const char* name;
        std::vector<std::vector<Record>> packets;  // one reply packet per entry
        std::uint16_t reply_tag;
        std::int32_t want;
    } rows[] = {
        {"first of two in one packet",
         {{{48, ResultData(1, 16)}, {33, ResultData(7, 16)}, {33, ResultData(9, 16)}}},
         33,
         7},
        {"first across packets",
         {{{48, ResultData(1, 16)}, {33, ResultData(5, 16)}}, {{33, ResultData(6, 16)}}},
         33,
         5},
        {"answer in the second packet",
         {{{48, ResultData(1, 16)}}, {{33, ResultData(4, 16)}}},
         33,
         4},
        {"exactly 16 bytes", {{{48, {}}, {33, ResultData(3, 16)}}}, 33, 3},
        {"15 bytes", {{{48, {}}, {33, ResultData(3, 15)}}}, 33, Error::kInvalidReply},
        {"40 bytes", {{{48, {}}, {33, ResultData(0x01020304, 40)}}}, 33, 0x01020304},
        {"all bits set", {{{48, {}}, {33, ResultData(-1, 16)}}}, 33, -1},
        {"neither record has the tag",
         {{{48, ResultData(0, 16)}, {34, ResultData(0, 16)}}},
         33,
         Error::kInvalidReply},
        {"tag 0 is a real tag", {{{48, ResultData(1, 16)}, {0, ResultData(8, 16)}}}, 0, 8},
        {"a short record before the answer",
         {{{33, ResultData(2, 15)}, {33, ResultData(0, 16)}}},
         33,
         Error::kInvalidReply},
    };
    for (const auto& r : rows) {
        // Builds one reply packet per table entry, each stamped with the request's id, and joins
        // them into a single byte stream.
        device_.responder = Answering([&r](const RequestView& v) {
            Bytes out;
            for (const auto& records : r.packets) {
                ReplyBuilder b(v.id);
                for (const auto& rec : records) {
                    b.Record(rec.tag, rec.data);
                }
                out = Concat({out, b.Build()});
            }
            return out;
        });
        EXPECT_EQ(Outcome(r.reply_tag), r.want) << r.name;
    }
}

TEST_F(BidiTest, ReplyOfTheMaintenanceRecordOnlyEndsInTheTransportWait) {
    // The exchange waits for the second expected record: a closed connection is a cut reply,
    // a silent one the transport's time-out.
    struct Row {
        End end;
        std::int32_t want;
    } rows[] = {{End::kClosed, Error::kInvalidReply}, {End::kSilent, Error::kTimeout}};
    for (const auto& r : rows) {
        device_.responder = Answering(
            [](const RequestView& v) {
                return ReplyBuilder(v.id).Record(48, Bytes(16, 0)).Build();
            },
            0, r.end);
        EXPECT_EQ(Outcome(33), r.want);
        // Both ways of ending must still release the connector.
        EXPECT_EQ(live_, 0);
    }
}

TEST_F(BidiTest, CommandIdsComeFromTheClockInTenMillisecondTicksModuloAllOnes) {
    using std::chrono::nanoseconds;
    constexpr std::int64_t kTick = 10'000'000;
    // Each tick is 10,000,000 ns and the division truncates, so kTick - 1 ns is still tick 0. With
    // a modulus of 0xFFFFFFFF, (2 * 0xFFFFFFFF + 5) ticks gives id 5.
    struct Row {
        std::int64_t ns;
        std::uint32_t want;
    } rows[] = {
        {0, 0},
        {kTick - 1, 0},
        {kTick, 1},
        {0xFFFFFFFEll * kTick + kTick - 1, 0xFFFFFFFE},
        {0xFFFFFFFFll * kTick, 0},  // the modulus is 0xFFFFFFFF, not 2^32
        {0x100000000ll * kTick, 1},
        {(2 * 0xFFFFFFFFll + 5) * kTick, 5},
    };
    device_.responder = AnswerRecords({{48, Bytes(16, 0)}, {33, Bytes(16, 0)}});
    for (const auto& r : rows) {
        int reads = 0;
        Bidi bidi(*printer_, [&] {
            ++reads;
            return nanoseconds(r.ns);
        });
        device_.sent.clear();
        EXPECT_EQ(bidi.RunForResult(ClockCommand, 33), 0);
        EXPECT_EQ(reads, 1) << "the clock is read once per command";
        ASSERT_EQ(device_.sent.size(), 1u);
        const RequestView v = ParseRequest(device_.sent[0]);
        EXPECT_EQ(v.id, r.want) << r.ns;
        // The id appears twice in the request, in its header and in its trailer, and the two must
        // agree.
        EXPECT_EQ(v.trailer_id, r.want);
        EXPECT_EQ(CommandIdAt(nanoseconds(r.ns)), r.want);
    }
}

TEST_F(BidiTest, TwoCommandsInOneTickShareTheirId) {
    device_.responder = AnswerRecords({{48, Bytes(16, 0)}, {33, Bytes(16, 0)}});
    // 123,456,789 ns / 10,000,000 gives 12 whole ticks, so both commands carry id 12.
    Bidi bidi(*printer_, [] { return std::chrono::nanoseconds(123'456'789); });
    bidi.RunForResult(ClockCommand, 33);
    bidi.RunForResult(ClockCommand, 33);
    ASSERT_EQ(device_.sent.size(), 2u);
    EXPECT_EQ(ParseRequest(device_.sent[0]).id, 12u);
    EXPECT_EQ(ParseRequest(device_.sent[1]).id, 12u);
    EXPECT_EQ(created_, 2) << "every command makes its own connector";
}

TEST_F(BidiTest, ReleasesTheConnectorOnEveryWayOut) {
    struct Row {
        const char* name;
        std::function<void()> setup;
        // A want of 0 only checks that the run failed with some non-Error exception.
        std::int32_t want;  // error code, or 0 for a non-error exception
    } rows[] = {
        {"transport exception",
         [this] {
             Answer a;
             a.end = End::kRaise;
             a.raise = [] { throw std::runtime_error("stream broke"); };
             device_.responder = [a](ByteView) { return a; };
         },
         0},
        {"unreachable", [this] { device_.reachable = false; }, Error::kNotConnected},
        {"stream refuses to open",
         [this] { device_.open_raises = [] { throw Error::CommunicationError(); }; },
         Error::kCommunicationError},
    };
    for (const auto& r : rows) {
        // A fresh device for each row, so settings from earlier rows do not carry over.
        device_ = ScriptedDevice{};
        r.setup();
        std::int32_t got = -2;
        try {
            Bidi(*printer_).Run(ClockCommand);
        } catch (const Error& e) {
            got = e.code();
        } catch (const std::exception&) {
            got = 0;
        }
        EXPECT_NE(got, -2) << r.name << ": the run must fail";
        if (r.want != 0) {
            EXPECT_EQ(got, r.want) << r.name;
        }
        EXPECT_EQ(live_, 0) << r.name;
        // No stream may be left open either.
        EXPECT_EQ(device_.open_streams, 0) << r.name;
    }
    // A builder that throws is also a way out.
    device_ = ScriptedDevice{};
    // Run creates the connector before it calls the builder, so even this run has a connector to
    // release, yet nothing is sent.
    EXPECT_THROW(
        Bidi(*printer_).Run([](std::uint32_t) -> Packet { throw Error::InvalidArgument(); }),
        Error);
    EXPECT_EQ(live_, 0);
    EXPECT_TRUE(device_.sent.empty());
}

TEST_F(BidiTest, DecodesTheAnswerRecordOrRaisesWithoutOne) {
    device_.responder = AnswerRecords({{48, Bytes(16, 0)}, {33, Bytes{1, 2, 3}}});
    Bidi bidi(*printer_);
    // RunAndDecode checks no minimum length itself, so the 3-byte record reaches the decoder as it
    // is.
    EXPECT_EQ(bidi.RunAndDecode(ClockCommand, 33, [](hv::bytes::Bytes d) { return d.size(); }), 3u);
    try {
        bidi.RunAndDecode(ClockCommand, 34, [](hv::bytes::Bytes d) { return d.size(); });
        ADD_FAILURE() << "no record with the reply tag must raise";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::kInvalidReply);
    }
}

}  // namespace
}  // namespace HvBidi
