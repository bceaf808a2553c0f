// The realtime and live status exports of the command channel end to end: the shared library
// loaded with dlopen, a network handle on the fake printer over loopback TCP.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "reports/documents.h"
#include "reports/test_records.h"
#include "testing/export_testing.h"

namespace {

using hvtest::Bytes;
using hvtest::Record;
using hvtest::Reply;
using hvtest::api::Answer;
using hvtest::api::Outcome;
using nlohmann::json;

// One query of the table: the export name, the tag the query goes out under, the reply tag it
// accepts, a maker of its record and the expected document. The raw export of each row shares the
// same tags.
struct RealtimeRow {
    const char* name;  // the document export; the raw export adds "_raw"
    // The tag of the single record the export sends; the fake printer is scripted on it, and the
    // last request must be exactly this tag with eight zero bytes.
    std::uint16_t request;
    // The tag of the record the printer answers with. Some queries use their own request tag as
    // reply tag and others a different one, and an answer under any other tag is refused.
    std::uint16_t reply;
    // Builds a fresh record on each call, so a case can change its own copy; byte 0 is the result
    // byte that the exports raise as their code.
    std::function<Bytes()> record;
    hvtest::ExpectedDocument want;  // the expected document of that record
};

using hvtest::From;
using hvtest::GoldenFile;

// The live records are the marker records whose documents the golden files hold; the realtime
// layouts read their prefixes.
const RealtimeRow kRealtimeRows[] = {
    {"hvbidi_fetch_realtime_status", 135, 87, hvtest::BaseLiveMarker,
     From(HvBidi::RealtimeStatusDocument)},
    {"hvbidi_fetch_realtime_status_ex", 143, 94, hvtest::BaseLiveMarker,
     From(HvBidi::RealtimeStatusExDocument)},
    {"hvbidi_fetch_realtime_status_hvq9", 164, 110, [] { return hvtest::Hvq9LiveMarker(696); },
     From(HvBidi::RealtimeStatusHvq9Document)},
    {"hvbidi_fetch_realtime_status_hvq9lx", 184, 184, [] { return hvtest::Hvq9LiveMarker(700); },
     From(HvBidi::RealtimeStatusHvq9lxDocument)},
    {"hvbidi_fetch_realtime_status_hvq9lx_enhance", 187, 187,
     [] { return hvtest::Hvq9LiveMarker(768); }, From(HvBidi::RealtimeStatusHvq9lxEnhanceDocument)},
    {"hvbidi_fetch_realtime_status_hvq500", 171, 114, hvtest::Hvq500LiveMarker,
     From(HvBidi::RealtimeStatusHvq500Document)},
    {"hvbidi_fetch_realtime_status_hvq500_ex", 172, 115, hvtest::Hvq500LiveMarker,
     From(HvBidi::RealtimeStatusHvq500ExDocument)},
    {"hvbidi_fetch_live_status", 152, 98, hvtest::BaseLiveMarker, GoldenFile("live_status.json")},
    {"hvbidi_fetch_live_status_hvq9", 165, 111, [] { return hvtest::Hvq9LiveMarker(696); },
     GoldenFile("live_status_hvq9.json")},
    {"hvbidi_fetch_live_status_hvq9lx", 185, 185, [] { return hvtest::Hvq9LiveMarker(700); },
     GoldenFile("live_status_hvq9lx.json")},
    {"hvbidi_fetch_live_status_hvq9lx_enhance", 188, 188,
     [] { return hvtest::Hvq9LiveMarker(768); }, GoldenFile("live_status_hvq9lx_enhance.json")},
    {"hvbidi_fetch_live_status_hvq500", 173, 117, hvtest::Hvq500LiveMarker,
     GoldenFile("live_status_hvq500.json")},
};

// Drives the exports through the fixture's fake printer and its Document and Raw calls, with one
// scripted answer per query.
class RealtimeExportsTest : public hvtest::api::ExportFixture {
  protected:
    // Answers the row's request tag with one record under the row's reply tag; each case scripts
    // again before it calls the exports.
    void Script(const RealtimeRow& row, Bytes record) {
        printer_.On(row.request, Answer({Record{row.reply, std::move(record)}}));
    }
    // Records of the most recent request the printer saw, or an empty list before any request, so
    // a comparison fails instead of reading past the end.
    std::vector<Record> LastRequest() const {
        const auto requests = printer_.requests();
        return requests.empty() ? std::vector<Record>{} : requests.back().records;
    }
};

// Every query succeeds with a zero result byte. The document must match the row's expected
// document of the same bytes, and the raw export hands those bytes back whole, result byte
// included.
TEST_F(RealtimeExportsTest, DocumentAndRawOfEachQuery) {
    for (const RealtimeRow& row : kRealtimeRows) {
        const std::string raw_name = std::string(row.name) + "_raw";
        // Built once so the expected document, the scripted answer and the raw comparison all use
        // the same bytes.
        const Bytes record = row.record();
        // A non-zero first byte would make the success checks below fail for the wrong reason, so
        // the row is stopped here.
        ASSERT_EQ(record[0], 0) << row.name;
        Script(row, record);

        const Outcome doc = Document(row.name);
        EXPECT_EQ(doc.code, 0) << row.name;
        EXPECT_EQ(doc.detail, nullptr) << row.name;
        // The text is compared with the expected document's dump, so key order and spacing must
        // equal nlohmann's compact output.
        EXPECT_EQ(doc.text, row.want(record).dump()) << row.name;
        // Unlike the status exports, a realtime query sends one record only, with no record 22
        // before it.
        EXPECT_EQ(LastRequest(), (std::vector<Record>{{row.request, Bytes(8, 0)}})) << row.name;

        const Outcome raw = Raw(raw_name);
        EXPECT_EQ(raw.code, 0) << raw_name;
        EXPECT_EQ(raw.bytes, record) << raw_name;
    }
}

// Failure cases for every query: a non-zero result byte fails both exports with that byte as code,
// three bytes fail both with 1006, and four bytes satisfy the raw export while the document still
// fails with 1006.
TEST_F(RealtimeExportsTest, ResultByteAndShortRecords) {
    for (const RealtimeRow& row : kRealtimeRows) {
        const std::string raw_name = std::string(row.name) + "_raw";
        const struct {
            const char* name;
            Bytes record;
            std::int32_t doc;
            std::int32_t raw;
        } cases[] = {
            {"printer code",
             [&] {
                 Bytes r = row.record();
                 // Only the result byte changes, so the rest of the record keeps its valid layout.
                 r[0] = 5;
                 return r;
             }(),
             5, 5},
            {"3 bytes", Bytes{0, 1, 2}, 1006, 1006},
            {"4 bytes", Bytes{0, 1, 2, 3}, 1006, 0},
        };
        for (const auto& c : cases) {
            Script(row, c.record);
            const Outcome doc = Document(row.name);
            EXPECT_EQ(doc.code, c.doc) << row.name << ": " << c.name;
            EXPECT_EQ(doc.detail, nullptr) << row.name << ": " << c.name;
            // Every case here fails the document, so it must return null each time.
            EXPECT_TRUE(doc.null_result) << row.name << ": " << c.name;
            const Outcome raw = Raw(raw_name);
            EXPECT_EQ(raw.code, c.raw) << raw_name << ": " << c.name;
            // The raw export returns bytes exactly when it reports success.
            EXPECT_EQ(raw.null_result, c.raw != 0) << raw_name << ": " << c.name;
            if (c.raw == 0) {
                EXPECT_EQ(raw.bytes, c.record) << raw_name;
            }
        }
    }
}

// Tag 110 is the HVQ-9 reply, so the HVQ9LX query, which takes only tag 184, finds no answer of
// its own and both exports fail with 1006.
TEST_F(RealtimeExportsTest, AnswerUnderAnotherQuerysTagIsNotTaken) {
    // The HVQ9LX query answered by the HVQ-9 reply tag only.
    printer_.On(184, Answer({Record{110, hvtest::Hvq9LiveMarker(700)}}));
    EXPECT_EQ(Document("hvbidi_fetch_realtime_status_hvq9lx").code, 1006);
    EXPECT_EQ(Raw("hvbidi_fetch_realtime_status_hvq9lx_raw").code, 1006);
}

// With a null handle every export reports code 1000 with detail "printer" and a null result, and
// the printer never receives a request.
TEST_F(RealtimeExportsTest, NullHandleIsReportedWithoutTraffic) {
    for (const RealtimeRow& row : kRealtimeRows) {
        const Outcome doc = Document(row.name, nullptr);
        EXPECT_EQ(doc.code, 1000) << row.name;
        EXPECT_STREQ(doc.detail, "printer") << row.name;
        EXPECT_TRUE(doc.null_result) << row.name;
        const Outcome raw = Raw(std::string(row.name) + "_raw", nullptr);
        EXPECT_EQ(raw.code, 1000) << row.name;
        EXPECT_STREQ(raw.detail, "printer") << row.name;
        EXPECT_TRUE(raw.null_result) << row.name;
    }
    EXPECT_TRUE(printer_.requests().empty());
}

}  // namespace
