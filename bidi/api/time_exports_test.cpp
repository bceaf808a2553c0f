// The clock and schedule exports end to end: the shared library against a fake printer on
// loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hvbidi.h"
#include "testing/export_testing.h"
#include "testing/fake_printer.h"

namespace {

using hvtest::Bytes;
using hvtest::RecordBuilder;
using hvtest::api::Answer;
using hvtest::api::Library;

constexpr std::int64_t kY2k = 946'684'800;  // 2000-01-01 00:00:00 UTC

using L = const Library&;
using H = hvbidi_printer_tag*;
using E = hvbidi_error_tag*;
// One export call; a fetch gives back its text (freed here) or its integer as text, and
// "null" for a null text.
using Call = std::function<std::string(L, H, E)>;

// Copies a fetched text and releases it through the library's hvbidi_free_string, so each fetch
// row compares a std::string. A null text is spelled "null" so the rows can compare it as plain
// text.
std::string Text(L lib, const char* text) {
    if (text == nullptr) {
        return "null";
    }
    std::string copy = text;
    CALL(hvbidi_free_string, text);
    return copy;
}

// Two circulation entries, each hour, minute and kind. The update row expects the count, three
// zero bytes, then kind, zero, hour, minute per entry, so {6, 30, 1} is sent as 1, 0, 6, 30.
const hvbidi_circulation_schedule_tag kCirculation = {2, {{6, 30, 1}, {18, 5, 2}}};
// One humidify entry. Its update row expects the count in four bytes, four zero bytes, then a
// leading 1, the entry's five bytes and two zeros: 1, 3, 8, 0, 255, 255, 0, 0.
const hvbidi_humidify_schedule_tag kHumidify = {1, {{3, 8, 0, 255, 255}}};

// One row per export: how to call it, the request tag it must send, the reply tag the fake printer
// answers with, the payload expected on the wire, and the text the call gives back against the
// fixture's answers (empty for updates).
struct Export {
    const char* name;
    Call call;
    std::uint16_t request_tag;
    std::uint16_t reply_tag;
    Bytes payload;       // sent after the maintenance-mode record
    std::string result;  // for the fixture's standing answers
};

// Every export once, with arguments the command layer accepts.
const std::vector<Export>& Exports() {
    static const std::vector<Export> rows = {
        {"update local time",
         [](L lib, H h, E e) {
             // 0x01020304 seconds after 2000 is expected on the wire as 1, 2, 3, 4, the count
             // since 2000 in big-endian order, followed by four zero bytes.
             CALL(hvbidi_update_local_time, h, kY2k + 0x01020304, e);
             return std::string();
         },
         128,
         80,
         {1, 2, 3, 4, 0, 0, 0, 0},
         ""},
        // The low 32 bits of a count before 2000.
        {"update local time before 2000",
         [](L lib, H h, E e) {
             CALL(hvbidi_update_local_time, h, kY2k - 1, e);
             return std::string();
         },
         128,
         80,
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         ""},
        {"fetch local time",
         [](L lib, H h, E e) { return Text(lib, CALL(hvbidi_fetch_local_time, h, e)); }, 129, 81,
         Bytes(8, 0), "{\"utc_offset\":32400,\"utc_time\":\"Sat Jan 01 00:00:00 2000\\n\"}"},
        {"update circulation",
         [](L lib, H h, E e) {
             CALL(hvbidi_update_circulation_schedule, h, &kCirculation, e);
             return std::string();
         },
         130,
         82,
         {2, 0, 0, 0, 1, 0, 6, 30, 2, 0, 18, 5},
         ""},
        {"fetch circulation",
         [](L lib, H h, E e) { return Text(lib, CALL(hvbidi_fetch_circulation_schedule, h, e)); },
         131, 83, Bytes(8, 0), R"({"06:30":"normal","18:05":"long"})"},
        {"update humidify",
         [](L lib, H h, E e) {
             CALL(hvbidi_update_humidify_schedule, h, &kHumidify, e);
             return std::string();
         },
         153,
         99,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 3, 8, 0, 255, 255, 0, 0},
         ""},
        {"fetch humidify",
         [](L lib, H h, E e) { return Text(lib, CALL(hvbidi_fetch_humidify_schedule, h, e)); }, 154,
         100, Bytes(8, 0), R"({"3":"08:00,","5":","})"},
        {"update extension",
         [](L lib, H h, E e) {
             CALL(hvbidi_update_humidify_extension, h, 2, e);
             return std::string();
         },
         155,
         101,
         {2, 0, 0, 0, 0, 0, 0, 0},
         ""},
        {"fetch extension",
         [](L lib, H h, E e) {
             // The integer is turned into text so this row fits the same Call type as the text
             // fetches.
             return std::to_string(CALL(hvbidi_fetch_humidify_extension, h, e));
         },
         156, 102, Bytes(8, 0), "3"},
        {"update polyester",
         [](L lib, H h, E e) {
             // 0x100 seconds after 2000 is expected as 0, 0, 1, 0, and the printer time, exactly
             // 2000, as four zeros.
             CALL(hvbidi_update_polyester_printing_expiration_time, h, kY2k + 0x100, kY2k, e);
             return std::string();
         },
         145,
         95,
         {0, 0, 1, 0, 0, 0, 0, 0},
         ""},
        {"fetch polyester",
         [](L lib, H h, E e) {
             return Text(lib, CALL(hvbidi_fetch_polyester_printing_expiration_time, h, e));
         },
         146, 96, Bytes(8, 0),
         R"({"expiration_time":"1931-12-13T20:45:52Z","polyester_disabled":true,)"
         R"("printer_time":"2030-06-15T08:00:00Z"})"},
    };
    return rows;
}

// The row of the export with this name.
const Export& Named(std::string_view name) {
    // Linear lookup by name; an unknown name throws std::invalid_argument, which fails the calling
    // test.
    for (const Export& row : Exports()) {
        if (row.name == name) {
            return row;
        }
    }
    throw std::invalid_argument(std::string(name));
}

class TimeExports : public hvtest::api::Fixture {
  protected:
    // The clock update converts through the local time zone; this process runs in UTC.
    static void SetUpTestSuite() {
        // TZ is set to UTC0 and applied with tzset before any test runs, so the clock update's
        // local conversion adds no offset and the expected payloads hold on any machine.
        setenv("TZ", "UTC0", 1);
        tzset();
    }

    TimeExports() {
        // Every request first gets a record with result 0 and twelve zero bytes, which the updates
        // accept. The fetch tags are registered again below with the records their expected texts
        // come from.
        for (const Export& row : Exports()) {
            printer_.On(row.request_tag,
                        Answer({RecordBuilder(row.reply_tag).Result(0).Zeros(12)}));
        }
        // Seconds 0 give utc_time at the start of 2000, and U8(9) gives utc_offset 32400, that is
        // 9 × 3600.
        printer_.On(129, Answer({RecordBuilder(81).Result(0).BE32(0).U8(0).U8(9).BE16(0)}));
        // Count 2 with entries 18:05 kind 2 and 06:30 kind 1 comes back as keys "06:30" and
        // "18:05", kind 1 read as normal and kind 2 as long. The keys appear in time order, not in
        // the order received.
        printer_.On(131, Answer({RecordBuilder(83).Result(0).U8(2).Zeros(3).Append(
                             {2, 0, 18, 5, 1, 0, 6, 30})}));
        // Seven entries: day 3 from 08:00 with no end, then day 5 with no times six times over.
        RecordBuilder humidify(100);
        humidify.Result(0).Zeros(4).Append({1, 3, 8, 0, 255, 255, 0, 0});
        // The six day-5 entries all map to key "5", so the document holds one "5" member with both
        // times empty, shown as ",".
        for (int i = 0; i < 6; ++i) {
            humidify.Append({1, 5, 255, 255, 255, 255, 0, 0});
        }
        printer_.On(154, Answer({humidify}));
        printer_.On(156, Answer({RecordBuilder(102).Result(0).U8(3).Zeros(3)}));
        // The most negative seconds, and 2030-06-15 08:00:00 UTC.
        printer_.On(
            146,
            Answer(
                {RecordBuilder(96).Result(0).BE32(0x80000000u).BE32(961'056'000).U8(1).Zeros(3)}));
    }

    // The error record and result of one call, from a record holding stale values.
    std::pair<hvbidi_error_tag, std::string> Run(const Call& call, H handle) {
        // The error record starts with code -5 and detail "stale", so checking for code 0 and a
        // null detail proves the call wrote both fields.
        hvbidi_error_tag error{-5, "stale"};
        std::string result = call(lib_, handle, &error);
        return {error, result};
    }
};

TEST_F(TimeExports, EveryExportSendsItsRecordAndGivesBackItsValue) {
    for (const Export& row : Exports()) {
        SCOPED_TRACE(row.name);
        const auto [error, result] = Run(row.call, handle_);
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.detail, nullptr);
        EXPECT_EQ(result, row.result);
        // Each call must send exactly two records: tag 22 with eight zero bytes, then the export's
        // own request.
        EXPECT_EQ(LastRecords(),
                  (std::vector<hvtest::Record>{{22, Bytes(8, 0)}, {row.request_tag, row.payload}}));
    }
    EXPECT_TRUE(printer_.errors().empty());
}

TEST_F(TimeExports, EmptySchedulesAreEmptyObjects) {
    // A circulation reply whose one entry has 255 for hour and minute, and a humidify reply whose
    // only entry is 1, 255 followed by zeros, both decode to no times, so each document is an
    // empty object.
    printer_.Once(131,
                  Answer({RecordBuilder(83).Result(0).U8(1).Zeros(3).Append({1, 0, 255, 255})}));
    printer_.Once(154, Answer({RecordBuilder(100).Result(0).Zeros(4).Append({1, 255}).Zeros(54)}));
    EXPECT_EQ(Run(Named("fetch circulation").call, handle_).second, "{}");
    EXPECT_EQ(Run(Named("fetch humidify").call, handle_).second, "{}");
}

TEST_F(TimeExports, APrinterResultCodeIsTheErrorCodeAndTheFailureValue) {
    for (const Export& row : Exports()) {
        // Result 5 in a record every decoder takes: extension value 1, empty schedules.
        const std::uint8_t byte4 = row.reply_tag == 102 ? std::uint8_t{1} : std::uint8_t{0};
        printer_.Once(row.request_tag,
                      Answer({RecordBuilder(row.reply_tag).Result(5).U8(byte4).Zeros(59)}));
        const auto [error, result] = Run(row.call, handle_);
        EXPECT_EQ(error.code, 5) << row.name;
        EXPECT_EQ(error.detail, nullptr) << row.name;
        // On failure an update gives the empty string, a text fetch "null" and the extension fetch
        // its failure value 0.
        EXPECT_TRUE(result.empty() || result == "null" || result == "0")
            << row.name << ": " << result;
    }
}

TEST_F(TimeExports, ABadFetchedValueFails) {
    // An extension value of 0 fails with 1006 while the call still returns 0, the same value as
    // any other failure.
    printer_.Once(156, Answer({RecordBuilder(102).Result(0).U8(0).Zeros(3)}));
    const auto [error, result] = Run(Named("fetch extension").call, handle_);
    EXPECT_EQ(error.code, 1006);
    EXPECT_EQ(result, "0");
    // Kind 3 is not taken by the circulation decoder, so the fetch fails with 1000.
    printer_.Once(131, Answer({RecordBuilder(83).Result(0).U8(1).Zeros(3).Append({3, 0, 6, 30})}));
    EXPECT_EQ(Run(Named("fetch circulation").call, handle_).first.code, 1000);
    // A local-time record this short decodes to no text, which reaches the caller as null.
    printer_.Once(129, Answer({RecordBuilder(81).Result(0).Zeros(3)}));
    EXPECT_EQ(Run(Named("fetch local time").call, handle_).second, "null");
}

TEST_F(TimeExports, RefusedArgumentsSendNothing) {
    // Hour 24 is refused with 1006 rather than the 1000 the other rows expect; a circulation count
    // of 9 is refused with 1000.
    const hvbidi_humidify_schedule_tag bad_hour = {1, {{0, 24, 0, 255, 255}}};
    const hvbidi_circulation_schedule_tag nine = {9, {}};
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* name;
        std::function<void(L, E)> call;
        std::int32_t code;
    } rows[] = {
        {"clock too far out to break down",
         [this](L lib, E e) { CALL(hvbidi_update_local_time, handle_, kMax, e); }, 1000},
        {"null circulation",
         [this](L lib, E e) { CALL(hvbidi_update_circulation_schedule, handle_, nullptr, e); },
         1000},
        {"circulation count 9",
         [&](L lib, E e) { CALL(hvbidi_update_circulation_schedule, handle_, &nine, e); }, 1000},
        {"null humidify",
         [this](L lib, E e) { CALL(hvbidi_update_humidify_schedule, handle_, nullptr, e); }, 1000},
        {"humidify hour 24",
         [&](L lib, E e) { CALL(hvbidi_update_humidify_schedule, handle_, &bad_hour, e); }, 1006},
        {"extension 4",
         [this](L lib, E e) { CALL(hvbidi_update_humidify_extension, handle_, 4, e); }, 1000},
        {"polyester a second before 2000",
         [this](L lib, E e) {
             // A second before 2000 fits in ticks, so this refusal comes from the command layer,
             // not from Ticks.
             CALL(hvbidi_update_polyester_printing_expiration_time, handle_, kY2k - 1, kY2k, e);
         },
         1000},
        {"polyester ticks overflow",
         [this](L lib, E e) {
             // INT64_MAX here and -INT64_MAX in the next row lie outside Ticks' bound on either
             // side.
             CALL(hvbidi_update_polyester_printing_expiration_time, handle_, kY2k, kMax, e);
         },
         1000},
        {"polyester ticks overflow below",
         [this](L lib, E e) {
             CALL(hvbidi_update_polyester_printing_expiration_time, handle_, -kMax, kY2k, e);
         },
         1000},
    };
    // No refused argument may open a connection; the count is compared before and after the loop.
    const std::size_t before = printer_.connections();
    for (const auto& row : rows) {
        hvbidi_error_tag error{-5, "stale"};
        row.call(lib_, &error);
        EXPECT_EQ(error.code, row.code) << row.name;
        EXPECT_EQ(error.detail, nullptr) << row.name;
    }
    EXPECT_EQ(printer_.connections(), before);
}

TEST_F(TimeExports, ANullHandleIsRefusedWithoutTalkingToThePrinter) {
    const std::size_t before = printer_.connections();
    for (const Export& row : Exports()) {
        const auto [error, result] = Run(row.call, nullptr);
        EXPECT_EQ(error.code, 1000) << row.name;
        EXPECT_STREQ(error.detail, "printer") << row.name;
        EXPECT_TRUE(result.empty() || result == "null" || result == "0") << row.name;
        // Each export is called again with a null error record; the test only passes if that call
        // returns normally.
        row.call(lib_, nullptr, nullptr);
    }
    EXPECT_EQ(printer_.connections(), before);
}

}  // namespace
