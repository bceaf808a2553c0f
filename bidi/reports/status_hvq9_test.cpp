/*
 * Checks the HVQ-9 family's document functions against marker records, in which every field holds
 * a value derived from its offset. A table of the three models drives most tests. Each row holds
 * the block end, the block document's member count, the three document functions, a wrapper that
 * reports the live decoder's ok flag, and a golden file. The tests compare documents with the
 * golden files, sweep every record length around each minimum, and overwrite single bytes to check
 * flag words, signed values and text fields.
 */
#include "reports/status_hvq9.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "error/error.h"
#include "reports/documents.h"
#include "reports/test_records.h"

namespace HvBidi {
namespace {

using hvtest::Cut;
using hvtest::DecoderOutcome;
using hvtest::DocumentResult;
using hvtest::kLiveKeysHvq500;
using hvtest::MarkerBE;
using hvtest::Ref;
using hvtest::Without;
using nlohmann::json;

// Returns the marker value of a 4-byte field reinterpreted as signed, which is how the decoders
// report signed fields.
std::int32_t MarkerS32(std::size_t offset) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(MarkerBE(offset, 4)));
}

struct Model {
    const char* name;
    std::size_t end;  // block end: also where the realtime and live tails start
    // The live golden has six more members than this (the live-only keys), and the realtime
    // document has three more.
    std::size_t block_members;
    hvtest::DocumentFn block;
    hvtest::DocumentFn realtime;
    hvtest::DocumentFn live;
    // Calls the live decoder directly, so a std::out_of_range it raises reaches DecoderOutcome
    // instead of being turned into an Error.
    std::function<bool(hv::bytes::Bytes)> live_ok;
    const char* golden;
};

// The member counts grow by two per model: 55 for the HVQ-9, 57 with the two special levels, and
// 59 with the two finishing levels as well.
const Model kModels[] = {
    {"hvq9", 696, 55, StatusHvq9Document, RealtimeStatusHvq9Document, LiveStatusHvq9Document,
     [](hv::bytes::Bytes r) {
         bool ok = false;
         (void)ParseLiveStatusHvq9(r, ok);
         return ok;
     },
     "live_status_hvq9.json"},
    {"hvq9lx", 700, 57, StatusHvq9lxDocument, RealtimeStatusHvq9lxDocument,
     LiveStatusHvq9lxDocument,
     [](hv::bytes::Bytes r) {
         bool ok = false;
         (void)ParseLiveStatusHvq9lx(r, ok);
         return ok;
     },
     "live_status_hvq9lx.json"},
    {"hvq9lx_enhance", 768, 59, StatusHvq9lxEnhanceDocument, RealtimeStatusHvq9lxEnhanceDocument,
     LiveStatusHvq9lxEnhanceDocument,
     [](hv::bytes::Bytes r) {
         bool ok = false;
         (void)ParseLiveStatusHvq9lxEnhance(r, ok);
         return ok;
     },
     "live_status_hvq9lx_enhance.json"},
};

TEST(Hvq9DocumentsTest, GoldenFromMarkerRecord) {
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        // The full marker record is block end + 64 bytes long, so the live document reads a
        // complete tail.
        const auto record = hvtest::Hvq9LiveMarker(m.end);
        const json golden = hvtest::Golden(m.golden);
        ASSERT_EQ(golden.size(), m.block_members + 6);
        EXPECT_EQ(m.live(Ref(record)).dump(), golden.dump());

        // The expected block document is the live golden minus the six live-only keys, decoded
        // from a record cut exactly at the block end.
        const json block = Without(golden, kLiveKeysHvq500);
        EXPECT_EQ(m.block(Ref(Cut(record, m.end))).dump(), block.dump());

        // The three remaining times follow the block directly.
        json realtime = block;
        // (the marker record's code text starts at the third of them)
        const auto s32 = [&](std::size_t at) {
            return static_cast<std::int32_t>(hv::bytes::LoadBE32(&record[at]));
        };
        realtime["white_ink_circulation_time_until_next_run"] = s32(m.end);
        realtime["long_time_maintenance_time_remaining"] = s32(m.end + 4);
        realtime["printing_time_remaining"] = s32(m.end + 8);
        // Guards the expectation itself: the middle time must still be untouched marker bytes, so
        // a decoder reading a shifted offset would not match.
        EXPECT_EQ(s32(m.end + 4), MarkerS32(m.end + 4));
        // A cut at block end + 12 holds all three times and nothing beyond them.
        const json got = m.realtime(Ref(Cut(record, m.end + 12)));
        EXPECT_EQ(got.size(), m.block_members + 3);
        EXPECT_EQ(got.dump(), realtime.dump());
    }
}

TEST(Hvq9DocumentsTest, ZeroRecord) {
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        // An all-zero record of full live length; the checks below pin what zero bytes decode to,
        // for example the 2000-01-01 date and bidirectional printing.
        const std::vector<std::uint8_t> zeros(m.end + 64, 0);
        const json live = m.live(Ref(zeros));
        EXPECT_EQ(live.at("platen_status"), json({{"line_feeding", false},
                                                  {"loading", false},
                                                  {"unloading", false},
                                                  {"stopping_at_unload_position", false}}));
        EXPECT_EQ(live.at("maintaining_status").at("under_maintenance"), false);
        EXPECT_EQ(live.at("errors_usual"), json(std::vector<int>(20, 0)));
        EXPECT_EQ(live.at("actuator_firmware_version"), "0.00.0000");
        EXPECT_EQ(live.at("mist_fan_filter"), json({{"prints_since_last_replaced", 0}}));
        EXPECT_EQ(live.at("maintenance_unit_parts").at("last_replaced_at"), "2000-01-01T00:00:00Z");
        EXPECT_EQ(live.at("serial_number"), "");
        EXPECT_EQ(live.at("left_side"), json({{"humidity", 0}, {"temperature", 0}}));
        EXPECT_EQ(live.at("print_direction"), "bidirectional");
        const json realtime = m.realtime(Ref(zeros));
        EXPECT_EQ(realtime.at("printing_time_remaining"), 0);
    }
}

TEST(Hvq9DocumentsTest, ModelsDifferInTheirInkLevels) {
    // Each model gets a record built for its own block end, so its extra levels hold marker values
    // at 352 to 358.
    const auto hvq9 = hvtest::Hvq9LiveMarker(696);
    const auto lx = hvtest::Hvq9LiveMarker(700);
    const auto enhance = hvtest::Hvq9LiveMarker(768);
    const json a = StatusHvq9Document(Ref(hvq9));
    const json b = StatusHvq9lxDocument(Ref(lx));
    const json c = StatusHvq9lxEnhanceDocument(Ref(enhance));
    EXPECT_FALSE(a.contains("ink_level_special1"));
    EXPECT_EQ(b.at("ink_level_special1"), MarkerBE(352, 2));
    EXPECT_EQ(b.at("ink_level_special2"), MarkerBE(354, 2));
    EXPECT_FALSE(b.contains("ink_level_finishing_fluid1"));
    EXPECT_EQ(c.at("ink_level_finishing_fluid1"), MarkerBE(356, 2));
    EXPECT_EQ(c.at("ink_level_finishing_fluid2"), MarkerBE(358, 2));
    // An HVQ9LX record read with the HVQ-9 layout (the control channel's shared body).
    const json as_hvq9 = RealtimeStatusHvq9Document(Ref(lx));
    EXPECT_FALSE(as_hvq9.contains("ink_level_special1"));
    // 58 is the HVQ-9 block's 55 members plus three times. The times are read from 696 even though
    // the HVQ9LX block runs to 700.
    EXPECT_EQ(as_hvq9.size(), 58u);
    EXPECT_EQ(as_hvq9.at("white_ink_circulation_time_until_next_run"), MarkerS32(696));
    EXPECT_EQ(RealtimeStatusHvq9lxDocument(Ref(lx)).at("white_ink_circulation_time_until_next_run"),
              MarkerS32(700));
}

// Every length from well below the block end to the full record.
TEST(Hvq9LengthsTest, DocumentsFailWithInvalidReplyBelowTheirMinimum) {
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        const auto record = hvtest::Hvq9LiveMarker(m.end);
        // The minimum lengths: the block end for the block document, block end + 8 for realtime,
        // and block end + 60 for live.
        const std::pair<const hvtest::DocumentFn*, std::size_t> docs[] = {
            {&m.block, m.end}, {&m.realtime, m.end + 8}, {&m.live, m.end + 60}};
        for (const auto& [fn, minimum] : docs) {
            for (std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{351}}) {
                EXPECT_EQ(DocumentResult(*fn, record, n), Error::kInvalidReply) << n;
            }
            // Every length from 70 below the block end up to the full record is tried. Below each
            // minimum the document raises kInvalidReply, including the live lengths where the
            // decoder raises std::out_of_range. At or above the minimum it returns a document.
            for (std::size_t n = m.end - 70; n <= record.size(); ++n) {
                const int expected = n < minimum ? Error::kInvalidReply : 0;
                EXPECT_EQ(DocumentResult(*fn, record, n), expected) << "length " << n;
            }
        }
    }
}

TEST(Hvq9LengthsTest, LiveDecoderOutcomes) {
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        const auto record = hvtest::Hvq9LiveMarker(m.end);
        const std::size_t t = m.end;
        for (std::size_t n = t - 2; n <= record.size(); ++n) {
            const auto cut = Cut(record, n);
            char expected = 'T';
            // Below t + 40 the decoder returns false; from there up to t + 60 it alternates in
            // 4-byte steps between range errors and false. For t = 696 this gives 736–739 R,
            // 740–743 F, 744–747 R, 748–751 F, 752–755 R, and T from 756 on.
            if (n < t + 40 || (n >= t + 44 && n < t + 48) || (n >= t + 52 && n < t + 56)) {
                expected = 'F';
            } else if (n < t + 60) {
                expected = 'R';
            }
            EXPECT_EQ(DecoderOutcome([&] { return m.live_ok(Ref(cut)); }), expected) << n;
        }
    }
}

TEST(Hvq9LengthsTest, PartlyPresentLastFieldsReadZero) {
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        const auto record = hvtest::Hvq9LiveMarker(m.end);
        json doc;
        // Lengths end + 8 to end + 11 hold the first two times but not all of the third. The third
        // then reads 0, while the second keeps its marker value.
        for (std::size_t n = m.end + 8; n < m.end + 12; ++n) {
            ASSERT_EQ(DocumentResult(m.realtime, record, n, &doc), 0);
            EXPECT_EQ(doc.at("printing_time_remaining"), 0) << n;
            EXPECT_EQ(doc.at("long_time_maintenance_time_remaining"), MarkerS32(m.end + 4));
        }
        // The same holds for the live tail: left_side humidity, cut short from end + 60, reads 0,
        // while the temperature at end + 56 is whole.
        for (std::size_t n = m.end + 60; n < m.end + 64; ++n) {
            ASSERT_EQ(DocumentResult(m.live, record, n, &doc), 0);
            EXPECT_EQ(doc.at("left_side").at("humidity"), 0) << n;
            EXPECT_EQ(doc.at("left_side").at("temperature"), MarkerS32(m.end + 56));
        }
        // ok starts true, so the check below shows that the realtime parser itself cleared it for
        // a block-only record.
        bool ok = true;
        const auto block_only = Cut(record, m.end);
        if (m.end == 696) {
            (void)ParseRealtimeStatusHvq9(Ref(block_only), ok);
        } else if (m.end == 700) {
            (void)ParseRealtimeStatusHvq9lx(Ref(block_only), ok);
        } else {
            (void)ParseRealtimeStatusHvq9lxEnhance(Ref(block_only), ok);
        }
        EXPECT_FALSE(ok);
    }
}

TEST(Hvq9DocumentsTest, FlagsWordsAndSignedValues) {
    auto record = hvtest::Hvq9LiveMarker(696);
    const std::size_t t = 696;
    struct PlatenCase {
        std::uint8_t last;
        bool line_feeding, loading, unloading, stopping_at_unload_position;
    };
    // Only record[431], the last byte of the word at 428, is decoded. 0x01 and 0x70 set none of
    // the four flags, 0x80 sets only stopping_at_unload_position, and 0x0E sets the other three.
    const PlatenCase platen[] = {{0x01, false, false, false, false},
                                 {0x70, false, false, false, false},
                                 {0x80, false, false, false, true},
                                 {0x0E, true, true, true, false}};
    for (const PlatenCase& c : platen) {
        record[428] = 0xFF;  // only the last byte of the word counts
        record[431] = c.last;
        const json p = StatusHvq9Document(Ref(record)).at("platen_status");
        EXPECT_EQ(p, json({{"line_feeding", c.line_feeding},
                           {"loading", c.loading},
                           {"unloading", c.unloading},
                           {"stopping_at_unload_position", c.stopping_at_unload_position}}))
            << int{c.last};
    }
    // Bytes 259 to 261 set the three enable flags checked below. 340 is ink_level_black, 308 is
    // total_prints, and t + 40 is the outside temperature.
    record[259] = 0x02;
    record[260] = 0xFF;
    record[261] = 0;
    // 0xFFFF must read as -1 (signed), 0xFFFFFFFF as 4294967295 (unsigned), and 0xFFFFFFFE at t +
    // 40 as -2.
    hv::bytes::StoreBE16(&record[340], 0xFFFF);
    hv::bytes::StoreBE32(&record[308], 0xFFFFFFFF);
    hv::bytes::StoreBE32(&record[t + 40], 0xFFFFFFFE);
    // This is the 8-byte maintaining word at the block end; a set bit in its second byte reports
    // under_maintenance with every other flag false.
    const std::uint8_t word[] = {0, 1, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(word), std::end(word), record.begin() + static_cast<std::ptrdiff_t>(t));
    json live = LiveStatusHvq9Document(Ref(record));
    EXPECT_EQ(live.at("auto_job_delete_enabled"), true);
    EXPECT_EQ(live.at("receiving_print_enabled"), true);
    EXPECT_EQ(live.at("print_button_enabled"), false);
    EXPECT_EQ(live.at("ink_level_black"), -1);
    EXPECT_EQ(live.at("total_prints"), 4294967295u);
    EXPECT_EQ(live.at("outside").at("temperature"), -2);
    EXPECT_EQ(live.at("maintaining_status"), json({{"under_maintenance", true},
                                                   {"auto_cleaning", false},
                                                   {"white_ink_circulation", false},
                                                   {"white_tank_agitation", false},
                                                   {"closure_cleaning", false},
                                                   {"subtank_refill", false},
                                                   {"white_ink_refill", false}}));
    // 0x21 in the last byte sets two bits, which decode as auto_cleaning and white_ink_refill.
    const std::uint8_t word2[] = {0, 0, 0, 0, 0, 0, 0, 0x21};
    std::copy(std::begin(word2), std::end(word2), record.begin() + static_cast<std::ptrdiff_t>(t));
    live = LiveStatusHvq9Document(Ref(record));
    EXPECT_EQ(live.at("maintaining_status").at("auto_cleaning"), true);
    EXPECT_EQ(live.at("maintaining_status").at("white_ink_refill"), true);
    EXPECT_EQ(live.at("maintaining_status").at("white_ink_circulation"), false);

    // A fresh record is used because the bytes at t and after, read as realtime times, were
    // overwritten above; 0xFFFFFFFE at t + 4 must read as -2.
    auto times = hvtest::Hvq9LiveMarker(696);
    hv::bytes::StoreBE32(&times[t + 4], 0xFFFFFFFE);
    EXPECT_EQ(RealtimeStatusHvq9Document(Ref(times)).at("long_time_maintenance_time_remaining"),
              -2);
}

TEST(Hvq9DocumentsTest, TextFieldsWithoutAndWithLeadingNul) {
    // The host name, reserved job name and serial number marker texts fill their fields with no
    // NUL, so the full widths must come back.
    auto record = hvtest::Hvq9LiveMarker(768);
    json doc = LiveStatusHvq9lxEnhanceDocument(Ref(record));
    EXPECT_EQ(doc.at("hostname").get<std::string>().size(), 32u);
    EXPECT_EQ(doc.at("reserved_job").at("name").get<std::string>().size(), 128u);
    EXPECT_EQ(doc.at("serial_number").get<std::string>().size(), 12u);
    // Zeroing the first byte of each text field must give empty strings. The offsets are the host
    // at 264, the current job at 504 = 768 − 264, the reserved job at 636, the digits at 776 = t +
    // 8 and the serial at 796 = t + 28.
    for (const std::size_t at : {264u, 504u, 636u, 776u, 796u}) {
        record[at] = 0;
    }
    doc = LiveStatusHvq9lxEnhanceDocument(Ref(record));
    EXPECT_EQ(doc.at("hostname"), "");
    EXPECT_EQ(doc.at("current_job").at("name"), "");
    EXPECT_EQ(doc.at("reserved_job").at("name"), "");
    EXPECT_EQ(doc.at("digits_18_code"), "");
    EXPECT_EQ(doc.at("serial_number"), "");
}

}  // namespace
}  // namespace HvBidi
