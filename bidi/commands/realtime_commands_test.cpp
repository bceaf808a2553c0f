/*
 * Table-driven tests of the twelve status queries. kQueries pairs each query's tags with its Fetch
 * and Json member pointers, its builder, and the shortest record its document accepts. The tests
 * check the packet each builder makes, and that a run sends one request and takes the first record
 * with its own reply tag. They also check how the result byte and record length decide between a
 * RawStatus, a JSON object and an error code. StatusQueryRunTest runs each call on a scripted
 * device whose responder each case replaces.
 */
#include "commands/realtime_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/bidi.h"
#include "error/error.h"
#include "testing/bidi_harness.h"
#include "testing/scripted_printer.h"

namespace HvBidi {
namespace {

using namespace hvtest::bidi;

// The tags are written as literals rather than copied from the header constants, so a changed
// constant makes these tests fail.
struct Query {
    const char* name;
    std::uint16_t request;
    std::uint16_t reply;
    RawStatus (Bidi::*fetch)() const;
    std::string (Bidi::*json)() const;
    Packet (*build)(std::uint32_t);
    std::size_t least;  // the shortest record its document accepts
};

const Query kQueries[] = {
    {"realtime", 135, 87, &Bidi::FetchRealtimeStatus, &Bidi::FetchRealtimeStatusJson,
     MakeFetchRealtimeStatusCommand, 428},
    {"realtime ex", 143, 94, &Bidi::FetchRealtimeStatusEx, &Bidi::FetchRealtimeStatusExJson,
     MakeFetchRealtimeStatusExCommand, 692},
    {"realtime hvq9", 164, 110, &Bidi::FetchRealtimeStatusHvq9, &Bidi::FetchRealtimeStatusHvq9Json,
     MakeFetchRealtimeStatusHvq9Command, 704},
    {"realtime hvq9lx", 184, 184, &Bidi::FetchRealtimeStatusHvq9lx,
     &Bidi::FetchRealtimeStatusHvq9lxJson, MakeFetchRealtimeStatusHvq9lxCommand, 708},
    {"realtime hvq9lx enhance", 187, 187, &Bidi::FetchRealtimeStatusHvq9lxEnhance,
     &Bidi::FetchRealtimeStatusHvq9lxEnhanceJson, MakeFetchRealtimeStatusHvq9lxEnhanceCommand, 776},
    {"realtime hvq500", 171, 114, &Bidi::FetchRealtimeStatusHvq500,
     &Bidi::FetchRealtimeStatusHvq500Json, MakeFetchRealtimeStatusHvq500Command, 436},
    {"realtime hvq500 ex", 172, 115, &Bidi::FetchRealtimeStatusHvq500Ex,
     &Bidi::FetchRealtimeStatusHvq500ExJson, MakeFetchRealtimeStatusHvq500ExCommand, 700},
    {"live", 152, 98, &Bidi::FetchLiveStatus, &Bidi::FetchLiveStatusJson,
     MakeFetchLiveStatusCommand, 860},
    {"live hvq9", 165, 111, &Bidi::FetchLiveStatusHvq9, &Bidi::FetchLiveStatusHvq9Json,
     MakeFetchLiveStatusHvq9Command, 756},
    {"live hvq9lx", 185, 185, &Bidi::FetchLiveStatusHvq9lx, &Bidi::FetchLiveStatusHvq9lxJson,
     MakeFetchLiveStatusHvq9lxCommand, 760},
    {"live hvq9lx enhance", 188, 188, &Bidi::FetchLiveStatusHvq9lxEnhance,
     &Bidi::FetchLiveStatusHvq9lxEnhanceJson, MakeFetchLiveStatusHvq9lxEnhanceCommand, 828},
    {"live hvq500", 173, 117, &Bidi::FetchLiveStatusHvq500, &Bidi::FetchLiveStatusHvq500Json,
     MakeFetchLiveStatusHvq500Command, 764},
};

// A record of `size` bytes with its result byte first; the rest is a counting pattern.
Bytes StatusRecord(std::size_t size, std::uint8_t result = 0) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        // i % 7 also writes b[0], which the result byte overwrites next.
        b[i] = static_cast<std::uint8_t>(i % 7);
    }
    // An empty record has no result byte to set.
    if (size > 0) {
        b[0] = result;
    }
    return b;
}

TEST(RawStatusTest, CopiesTheWholeRecordAndReadsOnlyItsFirstByte) {
    // The 3-byte record and the empty record both fall under the 4-byte floor.
    EXPECT_EQ(CodeOf([] { ParseRawStatus(Bytes(3, 0)); }), Error::kInvalidReply);
    EXPECT_EQ(CodeOf([] { ParseRawStatus(Bytes()); }), Error::kInvalidReply);
    // 0xFE reads back as 254, so the result byte is taken unsigned.
    const Bytes record = {0xFE, 1, 2, 3, 4};
    const RawStatus raw = ParseRawStatus(record);
    EXPECT_EQ(raw.result, 0xFE);
    EXPECT_EQ(raw.bytes, record);
}

TEST(StatusQueryTest, BuildersSendOneRecordOfEightZeroBytes) {
    for (const Query& q : kQueries) {
        // The id 0x01020304 has four distinct bytes, so a misplaced or reordered id would show in
        // both the header and the trailer.
        const Packet p = q.build(0x01020304);
        EXPECT_EQ(p.header, (PacketHeader{0x0C, 0x43, 0x01020304})) << q.name;
        EXPECT_EQ(p.trailer, (PacketTrailer{0, 0x01020304})) << q.name;
        ASSERT_EQ(p.fields.size(), 1u) << q.name;
        EXPECT_EQ(p.fields[0].command, (Command{q.request, Bytes(8, 0)})) << q.name;
        EXPECT_TRUE(p.fields[0].expects_reply) << q.name;
    }
}

class StatusQueryRunTest : public ScriptedPrinterTest {
  protected:
    RawStatus Fetch(const Query& q) { return (Bidi(*printer_).*q.fetch)(); }
    std::string Json(const Query& q) { return (Bidi(*printer_).*q.json)(); }
};

TEST_F(StatusQueryRunTest, EachQueryTakesTheFirstRecordOfItsOwnReplyTag) {
    for (const Query& q : kQueries) {
        // Decoys first: another query's reply tag, then the answer twice.
        const std::uint16_t decoy = q.reply == 110 ? 184 : 110;
        // 110 is the realtime hvq9 reply tag, so that row uses 184 as its decoy; a decoy must
        // never equal the query's own reply tag.
        device_.responder = AnswerRecords({{decoy, Bytes{9, 9, 9, 9}},
                                           {q.reply, Bytes{0, 1, 2, 3}},
                                           {q.reply, Bytes{0, 4, 5, 6}}});
        // Cleared so that sent holds only this fetch's request.
        device_.sent.clear();
        const RawStatus raw = Fetch(q);
        EXPECT_EQ(raw.result, 0) << q.name;
        // The second record with the same tag is ignored; the first match wins.
        EXPECT_EQ(raw.bytes, (Bytes{0, 1, 2, 3})) << q.name;
        ASSERT_EQ(device_.sent.size(), 1u) << q.name;
        EXPECT_EQ(ParseRequest(device_.sent[0]).records,
                  (std::vector<Record>{{q.request, Bytes(8, 0)}}))
            << q.name;

        // With only a decoy, even a full-length record under the wrong tag gives kInvalidReply.
        device_.responder = AnswerRecords({{decoy, StatusRecord(q.least)}});
        EXPECT_EQ(CodeOf([&] { Fetch(q); }), Error::kInvalidReply) << q.name << ": decoy only";
    }
}

// For each query the rows walk the length boundaries and result codes. Fetch needs only 4 bytes
// and never checks the result byte, while Json rejects a nonzero result first and then any record
// shorter than least. For example, a 3-byte record fails both calls, and an 8-byte record with
// result 5 fetches but makes Json raise 5.
TEST_F(StatusQueryRunTest, ResultByteAndLengthRules) {
    for (const Query& q : kQueries) {
        const struct {
            const char* name;
            Bytes record;
            std::int32_t fetch;  // error code of the method, 0 when it returns
            std::int32_t json;   // error code of the document operation
        } rows[] = {
            {"3 bytes", StatusRecord(3), Error::kInvalidReply, Error::kInvalidReply},
            {"4 bytes", StatusRecord(4), 0, Error::kInvalidReply},
            {"one byte short", StatusRecord(q.least - 1), 0, Error::kInvalidReply},
            {"least length", StatusRecord(q.least), 0, 0},
            {"longer", StatusRecord(q.least + 40), 0, 0},
            {"printer code, full length", StatusRecord(q.least, 5), 0, 5},
            {"printer code 255", StatusRecord(q.least + 40, 255), 0, 255},
            {"printer code, short record", StatusRecord(8, 5), 0, 5},
        };
        for (const auto& r : rows) {
            device_.responder = AnswerRecords({{q.reply, r.record}});
            RawStatus raw;
            // raw keeps its default when the fetch throws, so its fields are compared only when
            // r.fetch is 0.
            EXPECT_EQ(CodeOf([&] { raw = Fetch(q); }), r.fetch) << q.name << ": " << r.name;
            if (r.fetch == 0) {
                EXPECT_EQ(raw.result, r.record[0]) << q.name << ": " << r.name;
                EXPECT_EQ(raw.bytes, r.record) << q.name << ": " << r.name;
            }
            std::string text;
            EXPECT_EQ(CodeOf([&] { text = Json(q); }), r.json) << q.name << ": " << r.name;
            if (r.json == 0) {
                // A successful document must parse as a JSON object and, per the next check,
                // contain no space or newline.
                EXPECT_TRUE(nlohmann::json::parse(text).is_object()) << q.name;
                EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact " << q.name;
            }
        }
    }
}

}  // namespace
}  // namespace HvBidi
