/*
 * Exercises the time commands both end to end and one function at a time. TimeCommandsTest drives
 * each Bidi method against a ScriptedDevice whose responder builds the reply records, then
 * inspects the single request the device received. The request tables check that each method sends
 * its exact records, reads its own reply among decoys, and sends nothing and opens no stream when
 * an argument is refused. The clock tests set the process's TZ through ScopedTimeZone so that
 * PrinterClockValue sees known offsets and daylight-saving changes. The parser and document tests
 * call the free functions directly with hand-built byte records.
 */
#include "commands/time_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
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
using hvtest::bidi::ResultData;
using hvtest::bidi::ScriptedDevice;

// Central European time with its daylight saving rules, written out so that no zone database
// is needed: the clocks go forward at 01:00 UTC on the last Sunday of March and back at 01:00 UTC
// on the last Sunday of October.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// POSIX TZ strings: UTC with no offset, and a zone nine hours east of UTC with no daylight saving.
constexpr char kUtc[] = "UTC0";
constexpr char kNineEast[] = "JST-9";

constexpr std::int64_t kY2k = 946'684'800;  // 2000-01-01 00:00:00 UTC
// Largest unsigned 32-bit clock count, the printer's last second.
constexpr std::int64_t kMaxClock = 0xFFFFFFFFll;
constexpr TimePoint kY2kTicks = kY2k * kTicksPerSecond;

// The process's time zone for one scope, the earlier setting restored after it.
class ScopedTimeZone {
  public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // tzset makes the C library take the new TZ at once.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores the saved TZ, or removes TZ if none was set, then calls tzset again so later
    // local-time conversions follow the restored zone.
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore the same setting twice.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> old_;
};

// The code of the Error a call raises; 0 when it returns.
using hvtest::bidi::CodeOf;

// Zero-extends a byte string to size, for payloads such as the extension's one value byte in
// eight.
Bytes Pad(Bytes b, std::size_t size) {
    b.resize(size, 0);
    return b;
}

// A schedule of these entries with their count; `count` overrides it.
hvbidi_circulation_schedule_tag Circulation(
    std::initializer_list<hvbidi_circulation_schedule_entry_tag> entries,
    std::optional<std::uint8_t> count = std::nullopt) {
    hvbidi_circulation_schedule_tag s{};
    for (const auto& e : entries) {
        s.entries[s.count++] = e;
    }
    // A given count replaces the filled count even when it disagrees with the entries, as in count
    // 9 with one entry or count 0 with one entry.
    s.count = count.value_or(s.count);
    return s;
}

hvbidi_humidify_schedule_tag Humidify(
    std::initializer_list<hvbidi_humidify_schedule_entry_tag> entries,
    std::optional<std::uint8_t> count = std::nullopt) {
    hvbidi_humidify_schedule_tag s{};
    for (const auto& e : entries) {
        s.entries[s.count++] = e;
    }
    s.count = count.value_or(s.count);
    return s;
}

// The printer's clock value that the update would send for `time`.
std::uint32_t ClockSent(std::int64_t time) {
    // fields.at(1) is the command record that follows the tag-22 record; its first four bytes are
    // the clock value, big-endian.
    const Packet p = MakeUpdateLocalTimeCommand(time, 1);
    return hv::bytes::LoadBE32(p.fields.at(1).command.data.data());
}

class TimeCommandsTest : public ::testing::Test {
  protected:
    // The connector lambda reads device_ each time it is called, so replacing device_ in a loop
    // takes effect for the next call.
    TimeCommandsTest()
        : printer_(testing::MakePrinter("HVQ-9", [this] { return device_.MakeConnector(); })) {}

    // Every reply carries the maintenance-mode answer and then this one record.
    void AnswerWith(std::uint16_t tag, Bytes data) {
        // The responder captures tag and data by value, so the caller's bytes need not outlive
        // this call.
        device_.responder = Answering([tag, data](const RequestView& v) {
            return ReplyBuilder(v.id).Record(48, ResultData(0, 16)).Record(tag, data).Build();
        });
    }

    ScriptedDevice device_;
    std::unique_ptr<Printer> printer_;
};

// ---- Requests ----

// Every reply tag of the family, so that each command sees the others' answers as decoys.
const std::uint16_t kTimeReplyTags[] = {80, 81, 82, 83, 95, 96, 99, 100, 101, 102};

// Distinct codes: a method that returns or raises 99 read a decoy record instead of its own
// answer.
constexpr std::int32_t kTimeAnswerCode = 7;
constexpr std::int32_t kTimeDecoyCode = 99;

// One request case: the call, the request tag and payload it must send, and the reply tag and
// answer it must read.
struct RequestRow {
    const char* name;
    std::function<std::int32_t(const Bidi&)> call;  // the result code, returned or raised
    std::uint16_t request_tag;
    Bytes payload;
    std::uint16_t reply_tag;
    // Default answer: result 7 in a 16-byte record.
    Bytes answer = ResultData(kTimeAnswerCode, 16);
};

const std::vector<RequestRow>& RequestRows() {
    static const std::vector<RequestRow> rows = {
        {"clock at 2000-01-01", [](const Bidi& b) { return b.UpdateLocalTime(kY2k); }, 128,
         Bytes(8, 0), 80},
        {"clock bytes big-endian",
         [](const Bidi& b) { return b.UpdateLocalTime(kY2k + 0x01020304); },
         128,
         {1, 2, 3, 4, 0, 0, 0, 0},
         80},
        {"clock at its last second",
         [](const Bidi& b) { return b.UpdateLocalTime(kY2k + kMaxClock); },
         128,
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         80},
        // The low 32 bits of the count, on either side of the printer's range.
        {"clock a second before 2000",
         [](const Bidi& b) { return b.UpdateLocalTime(kY2k - 1); },
         128,
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         80},
        {"clock a second past the printer's 32 bits",
         [](const Bidi& b) { return b.UpdateLocalTime(kY2k + kMaxClock + 1); }, 128, Bytes(8, 0),
         80},
        {"clock in 1970",
         [](const Bidi& b) { return b.UpdateLocalTime(0); },
         128,
         {0xC7, 0x92, 0xBC, 0x80, 0, 0, 0, 0},
         80},
        {"clock fetch raises the result",
         [](const Bidi& b) { return CodeOf([&] { b.FetchLocalTime(); }); }, 129, Bytes(8, 0), 81,
         ResultData(kTimeAnswerCode, 8)},
        {"circulation cancelled",
         [](const Bidi& b) { return b.UpdateCirculationSchedule(Circulation({})); },
         130,
         {1, 0, 0, 0, 1, 0, 0xFF, 0xFF},
         82,
         ResultData(kTimeAnswerCode, 8)},
        {"circulation one long entry",
         [](const Bidi& b) {
             // Kind 2, a zero byte, then hour 23 and minute 59 as 0x17 and 0x3B.
             return b.UpdateCirculationSchedule(Circulation({{23, 59, 2}}));
         },
         130,
         {1, 0, 0, 0, 2, 0, 0x17, 0x3B},
         82,
         ResultData(kTimeAnswerCode, 8)},
        {"circulation reads only count entries, not padded to 16",
         [](const Bidi& b) {
             // Count 2 keeps the third, invalid entry from being checked or sent, so 4 + 4 * 2 =
             // 12 bytes go out.
             return b.UpdateCirculationSchedule(
                 Circulation({{6, 30, 1}, {0, 0, 2}, {99, 99, 0}}, 2));
         },
         130,
         {2, 0, 0, 0, 1, 0, 6, 30, 2, 0, 0, 0},
         82,
         ResultData(kTimeAnswerCode, 8)},
        {"circulation fetch", [](const Bidi& b) { return b.FetchCirculationSchedule().result; },
         131, Bytes(8, 0), 83, ResultData(kTimeAnswerCode, 8)},
        {"humidify cancelled",
         [](const Bidi& b) { return b.UpdateHumidifySchedule(Humidify({})); },
         153,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0, 0, 0, 0, 0, 0},
         99,
         ResultData(kTimeAnswerCode, 8)},
        {"humidify unset times and day are sent as they are",
         [](const Bidi& b) {
             // Count 2 leaves the day-6 entry out. The first entry's unset end and the second
             // entry's unset day go out as 0xFF.
             return b.UpdateHumidifySchedule(
                 Humidify({{3, 8, 0, 255, 255}, {255, 255, 0, 23, 59}, {6, 0, 0, 0, 0}}, 2));
         },
         153,
         Concat({{2, 0, 0, 0, 0, 0, 0, 0},
                 {1, 3, 8, 0, 0xFF, 0xFF, 0, 0, 1, 0xFF, 0xFF, 0, 23, 59, 0, 0}}),
         99, ResultData(kTimeAnswerCode, 8)},
        {"humidify fetch", [](const Bidi& b) { return b.FetchHumidifySchedule().result; }, 154,
         Bytes(8, 0), 100, ResultData(kTimeAnswerCode, 64)},
        {"extension 1", [](const Bidi& b) { return b.UpdateHumidifyExtension(1); }, 155,
         Pad({1}, 8), 101, ResultData(kTimeAnswerCode, 8)},
        {"extension 3", [](const Bidi& b) { return b.UpdateHumidifyExtension(3); }, 155,
         Pad({3}, 8), 101, ResultData(kTimeAnswerCode, 8)},
        {"extension fetch",
         [](const Bidi& b) { return b.FetchHumidifyExtension().result; },
         156,
         Bytes(8, 0),
         102,
         {0, 0, 0, kTimeAnswerCode, 2, 0, 0, 0}},
        {"polyester raises the result",
         [](const Bidi& b) {
             // The expiration at 2000 is 0 seconds, and the printer time is 0x7FFFFFFF seconds,
             // the largest count the builder accepts. CodeOf yields the raised result 7.
             return CodeOf([&] {
                 b.UpdatePolyesterPrintingExpirationTime(
                     {kY2kTicks, kY2kTicks + 0x7FFFFFFFll * kTicksPerSecond});
             });
         },
         145,
         {0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF},
         95},
        {"polyester whole seconds",
         [](const Bidi& b) {
             // 15,000,000 ticks is 1.5 s and goes out as 1. The extra 9,999,999 ticks after
             // 0x01020304 seconds are dropped.
             return CodeOf([&] {
                 b.UpdatePolyesterPrintingExpirationTime(
                     {kY2kTicks + 15'000'000,
                      kY2kTicks + 0x01020304ll * kTicksPerSecond + 9'999'999});
             });
         },
         145,
         {0, 0, 0, 1, 1, 2, 3, 4},
         95},
        {"polyester fetch raises the result",
         [](const Bidi& b) { return CodeOf([&] { b.FetchPolyesterPrintingExpirationTime(); }); },
         146, Bytes(8, 0), 96},
    };
    return rows;
}

TEST_F(TimeCommandsTest, EveryCommandSendsItsRecordsAndReadsItsOwnAnswer) {
    const ScopedTimeZone zone(kUtc);
    for (const RequestRow& row : RequestRows()) {
        SCOPED_TRACE(row.name);
        device_ = ScriptedDevice{};
        // Reply order: a decoy tag-48 record, a decoy for every other family tag, then this
        // command's tag twice, with the answer first. Reading any other record, or the later
        // duplicate, yields 99.
        device_.responder = Answering([&row](const RequestView& v) {
            ReplyBuilder b(v.id);
            b.Record(48, ResultData(kTimeDecoyCode, 16));
            for (const std::uint16_t tag : kTimeReplyTags) {
                if (tag != row.reply_tag) {
                    b.Record(tag, ResultData(kTimeDecoyCode, 64));
                }
            }
            b.Record(row.reply_tag, row.answer);
            b.Record(row.reply_tag, ResultData(kTimeDecoyCode, 64));
            return b.Build();
        });
        // With this clock function, both the request id and the trailer id are expected to be 123
        // below.
        const Bidi bidi(*printer_, [] { return std::chrono::milliseconds(1230); });
        EXPECT_EQ(row.call(bidi), kTimeAnswerCode);

        // Each command is exactly one request.
        ASSERT_EQ(device_.sent.size(), 1u);
        const RequestView v = ParseRequest(device_.sent[0]);
        EXPECT_EQ(v.id, 123u);
        EXPECT_EQ(v.trailer_id, 123u);
        // The request holds the tag-22 record with eight zero bytes, then the command's own
        // record.
        EXPECT_EQ(v.records, (std::vector<hvtest::bidi::Record>{{22, Bytes(8, 0)},
                                                                {row.request_tag, row.payload}}));
    }
}

TEST_F(TimeCommandsTest, RefusedArgumentsSendNothing) {
    const ScopedTimeZone zone(kUtc);
    using E = hvbidi_humidify_schedule_entry_tag;
    // Each row must raise its code while the packet is being built.
    const struct {
        const char* name;
        std::function<void(const Bidi&)> call;
        std::int32_t code;
    } rows[] = {
        {"clock too far out to break down",
         [](const Bidi& b) { b.UpdateLocalTime(std::numeric_limits<std::int64_t>::max()); }, 1000},
        {"clock too far back to break down",
         [](const Bidi& b) { b.UpdateLocalTime(std::numeric_limits<std::int64_t>::min()); }, 1000},
        {"circulation count 9",
         [](const Bidi& b) {
             // Count 9 is more than the eight entries a schedule can hold.
             b.UpdateCirculationSchedule(Circulation({{1, 1, 1}}, 9));
         },
         1000},
        {"circulation kind 3",
         [](const Bidi& b) {
             b.UpdateCirculationSchedule(Circulation({{1, 1, 3}}));
         },
         1000},
        {"circulation kind 0",
         [](const Bidi& b) {
             b.UpdateCirculationSchedule(Circulation({{1, 1, 0}}));
         },
         1000},
        {"circulation kind 258",
         [](const Bidi& b) {
             // 258 has low byte 2, a valid kind, so this row shows the kind is checked whole.
             b.UpdateCirculationSchedule(Circulation({{1, 1, 258}}));
         },
         1000},
        {"circulation hour 24",
         [](const Bidi& b) {
             // The first entry is valid, but the bad second entry still stops the whole request.
             b.UpdateCirculationSchedule(Circulation({{1, 1, 1}, {24, 0, 1}}));
         },
         1000},
        {"circulation minute 60",
         [](const Bidi& b) {
             b.UpdateCirculationSchedule(Circulation({{0, 60, 2}}));
         },
         1000},
        {"humidify count 9",
         [](const Bidi& b) {
             b.UpdateHumidifySchedule(Humidify({{0, 1, 1, 1, 1}}, 9));
         },
         1000},
        {"humidify day 7",
         [](const Bidi& b) {
             b.UpdateHumidifySchedule(Humidify({E{7, 1, 1, 1, 1}}));
         },
         1000},
        {"humidify day -1",
         [](const Bidi& b) {
             b.UpdateHumidifySchedule(Humidify({E{-1, 1, 1, 1, 1}}));
         },
         1000},
        {"humidify day 259 is checked whole",
         [](const Bidi& b) {
             b.UpdateHumidifySchedule(Humidify({E{259, 1, 1, 1, 1}}));
         },
         1000},
        {"humidify day before hours",
         [](const Bidi& b) {
             // Both day and hour are bad; getting 1000 shows the day is checked first.
             b.UpdateHumidifySchedule(Humidify({E{7, 24, 1, 1, 1}}));
         },
         1000},
        {"humidify start hour 24",
         [](const Bidi& b) {
             // Bad humidification times raise 1006, because the encoder shares CheckHumidifyTimes
             // with the decoder.
             b.UpdateHumidifySchedule(Humidify({E{0, 24, 0, 1, 1}}));
         },
         1006},
        {"humidify start minute 60",
         [](const Bidi& b) {
             b.UpdateHumidifySchedule(Humidify({E{0, 0, 60, 1, 1}}));
         },
         1006},
        {"humidify end hour 254",
         [](const Bidi& b) {
             b.UpdateHumidifySchedule(Humidify({E{0, 0, 0, 254, 1}}));
         },
         1006},
        {"humidify end minute 60 in a later entry",
         [](const Bidi& b) {
             // An unset day does not exempt an entry's times from the check.
             b.UpdateHumidifySchedule(Humidify({E{0, 0, 0, 1, 1}, E{255, 0, 0, 1, 60}}));
         },
         1006},
        {"extension 0", [](const Bidi& b) { b.UpdateHumidifyExtension(0); }, 1000},
        {"extension 4", [](const Bidi& b) { b.UpdateHumidifyExtension(4); }, 1000},
        {"extension 257 is checked whole", [](const Bidi& b) { b.UpdateHumidifyExtension(257); },
         1000},
        {"extension -1", [](const Bidi& b) { b.UpdateHumidifyExtension(-1); }, 1000},
        {"polyester expiration a tick before 2000",
         [](const Bidi& b) {
             // One tick before the printer epoch is refused, not rounded up to 2000.
             b.UpdatePolyesterPrintingExpirationTime({kY2kTicks - 1, kY2kTicks});
         },
         1000},
        {"polyester printer time a second before 2000",
         [](const Bidi& b) {
             b.UpdatePolyesterPrintingExpirationTime({kY2kTicks, kY2kTicks - kTicksPerSecond});
         },
         1000},
        {"polyester past the printer's signed seconds",
         [](const Bidi& b) {
             // 0x80000000 seconds is one past the signed 32-bit maximum.
             b.UpdatePolyesterPrintingExpirationTime(
                 {kY2kTicks + 0x80000000ll * kTicksPerSecond, kY2kTicks});
         },
         1000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CodeOf([&] { row.call(Bidi(*printer_)); }), row.code) << row.name;
    }
    // Nothing reached the device, and no stream was opened.
    EXPECT_TRUE(device_.sent.empty());
    EXPECT_EQ(device_.opened_streams, 0);
}

// ---- The clock ----

TEST(PrinterClockTest, IsTheLocalWallClockAcrossDaylightSavingChanges) {
    const ScopedTimeZone zone(kCentralEurope);
    // 2021-03-28 00:59:59 UTC is 01:59:59 CET; a second later it is 03:00:00 CEST.
    EXPECT_EQ(ClockSent(1'616'893'199), 670'211'999u);
    EXPECT_EQ(ClockSent(1'616'893'200), 670'215'600u);
    // 2021-10-31 00:59:59 UTC is 02:59:59 CEST; a second later it is 02:00:00 CET again.
    EXPECT_EQ(ClockSent(1'635'641'999), 688'964'399u);
    EXPECT_EQ(ClockSent(1'635'642'000), 688'960'800u);
    // In January the offset is one hour.
    EXPECT_EQ(ClockSent(kY2k), 3600u);
}

// The low 32 bits of the wall-clock count, whichever side of the printer's range it lies.
TEST(PrinterClockTest, SendsTheLow32BitsOfTheWallClockReading) {
    {
        const ScopedTimeZone zone(kNineEast);
        // In a zone nine hours east, kY2k is 09:00, which is 32,400 seconds past the printer
        // epoch.
        EXPECT_EQ(ClockSent(kY2k), 32'400u);
        EXPECT_EQ(ClockSent(kY2k - 32'400), 0u);
        // One second before local midnight the count is -1, which wraps to 0xFFFFFFFF.
        EXPECT_EQ(ClockSent(kY2k - 32'401), 0xFFFFFFFFu);
        // The count reaches kMaxClock, then 2^32, whose low 32 bits are 0.
        EXPECT_EQ(ClockSent(kY2k + kMaxClock - 32'400), 0xFFFFFFFFu);
        EXPECT_EQ(ClockSent(kY2k + kMaxClock - 32'399), 0u);
    }
    const ScopedTimeZone zone(kCentralEurope);
    // In CET the offset in winter is one hour, so local midnight of 2000 is kY2k - 3600, and one
    // second earlier is count -1.
    EXPECT_EQ(ClockSent(kY2k - 3601), 0xFFFFFFFFu);
    EXPECT_EQ(ClockSent(kY2k - 3600), 0u);
    // 1999-12-31 23:59:59 in UTC is 00:59:59 here: inside the range.
    EXPECT_EQ(ClockSent(kY2k - 1), 3599u);
    // Two's complement of a count a year and more before 2000.
    EXPECT_EQ(ClockSent(kY2k - 3600 - 400 * 86'400),
              static_cast<std::uint32_t>(-std::int64_t{400} * 86'400));
}

// ---- Replies ----

struct LocalTimeCase {
    const char* name;
    Bytes data;
    std::int32_t code;
    LocalTime want;
};

// Records hold the result in bytes 0-3, the seconds in bytes 4-7, then sign, hours, minutes and
// seconds. The 10-byte case reads 5 hours and treats the two missing bytes as 0, giving 18,000.
TEST(ParseLocalTimeTest, ReadsUnsignedSecondsAndAnOptionalOffset) {
    const LocalTimeCase cases[] = {
        {"7 bytes", Bytes(7, 0), 1006, {}},
        {"8 bytes have no offset", {0, 0, 0, 5, 0, 0, 0, 0}, 0, {5, kY2k, 0}},
        {"nine hours west", {0, 0, 0, 0, 0, 0, 0, 1, 1, 9, 0, 0}, 0, {0, kY2k + 1, -32'400}},
        {"all parts", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}, 0, {0, kY2k, 3723}},
        {"cut offset reads missing bytes as 0",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
         0,
         {0, kY2k, 18'000}},
        {"any non-zero sign", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1}, 0, {0, kY2k, -1}},
        {"seconds are unsigned",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0,
         {-1, kY2k + kMaxClock, 0}},
    };
    // For a case expected to raise, only the code is compared.
    for (const LocalTimeCase& c : cases) {
        LocalTime got;
        EXPECT_EQ(CodeOf([&] { got = ParseLocalTime(c.data); }), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(got.result, c.want.result) << c.name;
            EXPECT_EQ(got.time, c.want.time) << c.name;
            EXPECT_EQ(got.utc_offset, c.want.utc_offset) << c.name;
        }
    }
}

// A circulation reply: result 0, the count, then four bytes per entry (kind, unused, hour,
// minute); the unused byte is set so that reading it would show.
Bytes CirculationReply(std::uint8_t count, std::initializer_list<Bytes> entries) {
    // Result 3 lets the tests tell that the result field was read; bytes 5-7 stay zero.
    Bytes b = {0, 0, 0, 3, count, 0, 0, 0};
    for (const Bytes& e : entries) {
        // Each given entry is {kind, hour, minute}; 0xEE fills the ignored second byte.
        b = Concat({b, {e[0], 0xEE, e[1], e[2]}});
    }
    return b;
}

TEST(ParseCirculationScheduleTest, DecodesEntriesSentinelsAndRefusals) {
    // "count 1 in 11 bytes" is one byte short of 8 + 4. "count 9" is padded to 8 + 4 * 9 = 44
    // bytes, so only the count itself is at fault.
    const struct {
        const char* name;
        Bytes data;
        std::int32_t code;
        std::vector<hvbidi_circulation_schedule_entry_tag> want;
    } cases[] = {
        {"two entries", CirculationReply(2, {{2, 18, 5}, {1, 6, 30}}), 0, {{18, 5, 2}, {6, 30, 1}}},
        {"count 0", CirculationReply(0, {}), 0, {}},
        {"7 bytes", Bytes{0, 0, 0, 0, 0, 0, 0}, 1006, {}},
        {"count 1 in 11 bytes", Bytes{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, 1006, {}},
        {"count 9", Pad(CirculationReply(9, {}), 44), 1006, {}},
        {"no time set", CirculationReply(1, {{1, 255, 255}}), 0, {}},
        {"no time set drops the entries before it",
         CirculationReply(2, {{1, 6, 30}, {1, 255, 255}}),
         0,
         {}},
        {"no time set is seen before the kind", CirculationReply(1, {{3, 255, 255}}), 0, {}},
        {"kind 3", CirculationReply(1, {{3, 6, 30}}), 1000, {}},
        {"kind 0", CirculationReply(1, {{0, 6, 30}}), 1000, {}},
        {"hour 24", CirculationReply(1, {{1, 24, 0}}), 1006, {}},
        {"hour 255 alone", CirculationReply(1, {{1, 255, 0}}), 1006, {}},
        {"minute 60", CirculationReply(1, {{2, 0, 60}}), 1006, {}},
    };
    for (const auto& c : cases) {
        CirculationScheduleReply got;
        EXPECT_EQ(CodeOf([&] { got = ParseCirculationSchedule(c.data); }), c.code) << c.name;
        if (c.code != 0) {
            continue;
        }
        EXPECT_EQ(got.result, 3) << c.name;
        ASSERT_EQ(got.schedule.count, c.want.size()) << c.name;
        // All eight slots are compared, so entries decoded before an unset marker must have been
        // cleared back to zero.
        for (std::size_t i = 0; i < kScheduleEntries; ++i) {
            const auto want =
                i < c.want.size() ? c.want[i] : hvbidi_circulation_schedule_entry_tag{};
            EXPECT_EQ(got.schedule.entries[i].hour, want.hour) << c.name << " " << i;
            EXPECT_EQ(got.schedule.entries[i].minute, want.minute) << c.name << " " << i;
            EXPECT_EQ(got.schedule.entries[i].kind, want.kind) << c.name << " " << i;
        }
    }
}

// A humidification reply: result 0, four unused bytes, seven valid entries of day i from 8:00
// to 17:30 and an eighth entry that must not be read; each entry's unused bytes are set.
Bytes HumidifyReply() {
    // Result 4; each 0xEE marks a byte the parser must skip.
    Bytes b = {0, 0, 0, 4, 0xEE, 0xEE, 0xEE, 0xEE};
    for (std::uint8_t day = 0; day < 7; ++day) {
        b = Concat({b, {0xEE, day, 8, 0, 17, 30, 0xEE, 0xEE}});
    }
    // The eighth entry's day 9 and times 99 would raise if the parser read from byte 64 on.
    return Concat({b, {0xEE, 9, 99, 99, 99, 99, 0xEE, 0xEE}});
}

Bytes WithByte(Bytes b, std::size_t at, std::uint8_t value) {
    // at() raises std::out_of_range for an offset outside the record instead of writing past it.
    b.at(at) = value;
    return b;
}

TEST(ParseHumidifyScheduleTest, DecodesSevenEntriesSentinelsAndRefusals) {
    const Bytes full = HumidifyReply();
    // An entry starts at 8 + 8 * entry and its day is the next byte. Start hour, start minute, end
    // hour and end minute follow, so byte 10 is the first entry's start hour.
    const auto day = [](std::size_t entry) { return 9 + 8 * entry; };
    // Day 7 raises 1000 and bad times raise 1006. A 255 day in any entry empties the schedule
    // before that entry's times are checked.
    const struct {
        const char* name;
        Bytes data;
        std::int32_t code;
        std::size_t count;
    } cases[] = {
        {"seven entries, the eighth unread", full, 0, 7},
        {"64 bytes", Bytes(full.begin(), full.begin() + 64), 0, 7},
        {"63 bytes", Bytes(full.begin(), full.begin() + 63), 1006, 0},
        {"fourth entry with no day empties the schedule", WithByte(full, day(3), 255), 0, 0},
        {"no day in the first entry", WithByte(full, day(0), 255), 0, 0},
        {"no day is seen before a bad hour", WithByte(WithByte(full, day(0), 255), 10, 24), 0, 0},
        {"day 7", WithByte(full, day(5), 7), 1000, 0},
        {"unset times are accepted",
         WithByte(WithByte(WithByte(full, 10, 255), 11, 255), day(6) + 4, 255), 0, 7},
        {"start hour 24", WithByte(full, 10, 24), 1006, 0},
        {"start minute 60", WithByte(full, 11, 60), 1006, 0},
        {"end hour 200", WithByte(full, day(2) + 3, 200), 1006, 0},
        {"end minute 60", WithByte(full, day(6) + 4, 60), 1006, 0},
    };
    for (const auto& c : cases) {
        HumidifyScheduleReply got;
        EXPECT_EQ(CodeOf([&] { got = ParseHumidifySchedule(c.data); }), c.code) << c.name;
        if (c.code != 0) {
            continue;
        }
        EXPECT_EQ(got.result, 4) << c.name;
        EXPECT_EQ(got.schedule.count, c.count) << c.name;
        if (c.count == 0) {
            // Entry 1 of the full reply has day 1, so a day of 0 here shows that decoded entries
            // were discarded.
            EXPECT_EQ(got.schedule.entries[1].day, 0) << c.name << ": nothing decoded is kept";
        }
    }
    const HumidifyScheduleReply got = ParseHumidifySchedule(full);
    const hvbidi_humidify_schedule_entry_tag& last = got.schedule.entries[6];
    EXPECT_EQ(last.day, 6);
    EXPECT_EQ(last.start_hour, 8);
    EXPECT_EQ(last.start_minute, 0);
    EXPECT_EQ(last.end_hour, 17);
    EXPECT_EQ(last.end_minute, 30);
    // The eighth slot stays zero because the entry at byte 64 is never read.
    EXPECT_EQ(got.schedule.entries[7].day, 0);
}

TEST(ParsePolyesterTest, ReadsSignedSecondsAndTheFlag) {
    // The flag at byte 12 needs a 16-byte record, so 15 bytes are refused.
    EXPECT_EQ(CodeOf([] { ParsePolyesterPrintingExpirationTime(Bytes(15, 0)); }), 1006);
    // Result 6, expiration count 1, printer count 0xFFFFFFFF (which is -1), and flag byte 2.
    const Bytes reply = {0, 0, 0, 6, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0};
    const PolyesterPrintingExpirationTime t = ParsePolyesterPrintingExpirationTime(reply);
    EXPECT_EQ(t.result, 6);
    EXPECT_EQ(t.expiration_time, kY2kTicks + kTicksPerSecond);
    EXPECT_EQ(t.printer_time, kY2kTicks - kTicksPerSecond);
    EXPECT_TRUE(t.polyester_disabled);
    EXPECT_FALSE(ParsePolyesterPrintingExpirationTime(Bytes(16, 0)).polyester_disabled);
}

// Answers that the methods take or refuse, through the exchange.
TEST_F(TimeCommandsTest, AnswerLengthsAndFetchedValues) {
    // In UTC the clock rows build without trouble, so only the answers decide the outcome.
    const ScopedTimeZone zone(kUtc);
    const struct {
        const char* name;
        std::function<std::int32_t(const Bidi&)> call;  // a value, or the result code
        std::uint16_t reply_tag;
        Bytes answer;
        std::int32_t code;  // of the Error raised, or 0
        // value stays 0 for rows that raise, because the assignment never runs.
        std::int32_t value = 0;
    } rows[] = {
        {"clock 16 bytes", [](const Bidi& b) { return b.UpdateLocalTime(kY2k); }, 80,
         ResultData(5, 16), 0, 5},
        {"clock 15 bytes", [](const Bidi& b) { return b.UpdateLocalTime(kY2k); }, 80,
         ResultData(0, 15), 1006},
        {"circulation 8 bytes",
         [](const Bidi& b) { return b.UpdateCirculationSchedule(Circulation({})); }, 82,
         ResultData(5, 8), 0, 5},
        {"circulation 7 bytes",
         [](const Bidi& b) { return b.UpdateCirculationSchedule(Circulation({})); }, 82,
         ResultData(0, 7), 1006},
        {"humidify 7 bytes", [](const Bidi& b) { return b.UpdateHumidifySchedule(Humidify({})); },
         99, ResultData(0, 7), 1006},
        {"extension 7 bytes", [](const Bidi& b) { return b.UpdateHumidifyExtension(2); }, 101,
         ResultData(0, 7), 1006},
        {"polyester 15 bytes",
         [](const Bidi& b) {
             // This update returns nothing, so the lambda supplies its own value to show that the
             // call returned.
             b.UpdatePolyesterPrintingExpirationTime({kY2kTicks, kY2kTicks});
             return 0;
         },
         95, ResultData(0, 15), 1006},
        {"polyester 0 returns",
         [](const Bidi& b) {
             b.UpdatePolyesterPrintingExpirationTime({kY2kTicks, kY2kTicks});
             return 1;
         },
         95, ResultData(0, 16), 0, 1},
        {"extension value",
         [](const Bidi& b) { return b.FetchHumidifyExtension().value; },
         102,
         {0, 0, 0, 0, 2},
         0,
         2},
        {"extension result left to the caller",
         [](const Bidi& b) { return b.FetchHumidifyExtension().result; },
         102,
         {0, 0, 0, 5, 3, 0, 0, 0},
         0,
         5},
        {"extension 0",
         [](const Bidi& b) { return b.FetchHumidifyExtension().value; },
         102,
         {0, 0, 0, 0, 0, 0, 0, 0},
         1006},
        {"extension 4",
         [](const Bidi& b) { return b.FetchHumidifyExtension().value; },
         102,
         {0, 0, 0, 0, 4, 0, 0, 0},
         1006},
        {"extension without its byte",
         [](const Bidi& b) { return b.FetchHumidifyExtension().value; },
         102,
         {0, 0, 0, 0},
         1006},
        {"circulation result left to the caller",
         [](const Bidi& b) { return b.FetchCirculationSchedule().result; }, 83,
         CirculationReply(0, {}), 0, 3},
        {"humidify result left to the caller",
         [](const Bidi& b) { return b.FetchHumidifySchedule().result; }, 100, HumidifyReply(), 0,
         4},
        {"only the maintenance-mode answer",
         [](const Bidi& b) { return b.FetchHumidifySchedule().result; }, 48, ResultData(0, 64),
         1006},
    };
    // Each row replaces the responder. In the last row the answer tag is 48, so the reply holds
    // two tag-48 records and no humidification record, and the fetch raises 1006.
    for (const auto& row : rows) {
        AnswerWith(row.reply_tag, row.answer);
        std::int32_t value = 0;
        EXPECT_EQ(CodeOf([&] { value = row.call(Bidi(*printer_)); }), row.code) << row.name;
        EXPECT_EQ(value, row.value) << row.name;
    }
}

TEST_F(TimeCommandsTest, ClockAndPolyesterFetchesReturnTheirDocuments) {
    // Sign 0 with 9 hours gives 32,400. The text still shows the time in UTC, without the offset,
    // and no zone is set here.
    AnswerWith(81, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0});
    EXPECT_EQ(Bidi(*printer_).FetchLocalTime(),
              R"({"utc_offset":32400,"utc_time":"Sat Jan 01 00:00:00 2000\n"})");
    // 0x80000000 is -2^31 seconds from 2000, in 1931; 0x7FFFFFFF is the last signed second, in
    // 2068.
    AnswerWith(96, {0, 0, 0, 0, 0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_EQ(Bidi(*printer_).FetchPolyesterPrintingExpirationTime(),
              R"({"expiration_time":"1931-12-13T20:45:52Z","polyester_disabled":false,)"
              R"("printer_time":"2068-01-19T03:14:07Z"})");
}

// ---- Documents ----

TEST(TimeDocumentsTest, LocalTimeIsTheOffsetAndTheAsctimeTextInUtc) {
    // The -5 offset does not shift the text, so kY2k plus nine hours prints as 09:00:00.
    EXPECT_EQ(LocalTimeToJson({0, kY2k + 9 * 3600, -5}).dump(),
              R"({"utc_offset":-5,"utc_time":"Sat Jan 01 09:00:00 2000\n"})");
    EXPECT_EQ(LocalTimeToJson({0, 1'735'084'800 + 3'723, 0})["utc_time"],
              "Wed Dec 25 01:02:03 2024\n");
    // The last unsigned clock second counted from 2000 falls in 2136.
    EXPECT_EQ(LocalTimeToJson({0, kY2k + kMaxClock, 0})["utc_time"], "Tue Feb 07 06:28:15 2136\n");
}

TEST(TimeDocumentsTest, CirculationScheduleByTime) {
    // Members come out sorted by time text, not in entry order.
    EXPECT_EQ(CirculationScheduleToJson(Circulation({{18, 5, 2}, {6, 30, 1}})).dump(),
              R"({"06:30":"normal","18:05":"long"})");
    EXPECT_EQ(CirculationScheduleToJson(Circulation({{7, 0, 1}, {7, 0, 2}})).dump(),
              R"({"07:00":"long"})");
    EXPECT_EQ(CirculationScheduleToJson(Circulation({{7, 0, 1}}, 0)).dump(), "{}");
}

TEST(TimeDocumentsTest, HumidifyScheduleByDay) {
    using E = hvbidi_humidify_schedule_entry_tag;
    // Day 0 with every time unset gives ",". Day 6 with an unset start hour shows only its end
    // time.
    EXPECT_EQ(HumidifyScheduleToJson(
                  Humidify({E{3, 8, 0, 255, 255}, E{0, 255, 255, 255, 255}, E{6, 255, 0, 9, 5}}))
                  .dump(),
              R"({"0":",","3":"08:00,","6":",09:05"})");
    EXPECT_EQ(HumidifyScheduleToJson(Humidify({E{2, 1, 0, 2, 0}, E{2, 3, 0, 4, 0}})).dump(),
              R"({"2":"03:00,04:00"})");
    EXPECT_EQ(HumidifyScheduleToJson(Humidify({E{2, 1, 0, 2, 0}}, 0)).dump(), "{}");
}

TEST(TimeDocumentsTest, PolyesterTimesAsUtcTexts) {
    // 9,999,999 ticks past 08:00:00 still print as 08:00:00.
    EXPECT_EQ(PolyesterPrintingExpirationTimeToJson(
                  {0, 1'907'740'800 * kTicksPerSecond + 9'999'999, kY2kTicks, true})
                  .dump(),
              R"({"expiration_time":"2030-06-15T08:00:00Z","polyester_disabled":true,)"
              R"("printer_time":"2000-01-01T00:00:00Z"})");
    // Before 1970 a time names the second that holds it.
    EXPECT_EQ(FormatUtcTime(0), "1970-01-01T00:00:00Z");
    // One tick before 1970 and a whole second before both print as 23:59:59.
    EXPECT_EQ(FormatUtcTime(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(FormatUtcTime(-kTicksPerSecond), "1969-12-31T23:59:59Z");
}

TEST(TimeDocumentsTest, ScheduleTimes) {
    EXPECT_EQ(FormatScheduleTime(7, 5), "07:05");
    EXPECT_EQ(FormatScheduleTime(23, 59), "23:59");
    // Either field at 255 gives empty text.
    EXPECT_EQ(FormatScheduleTime(255, 0), "");
    EXPECT_EQ(FormatScheduleTime(0, 255), "");
}

}  // namespace
}  // namespace HvBidi
