/*
 * Checks the base and HVQ500 status decoders and their document functions against marker records
 * and golden documents. Each full live document must equal its golden, and the shorter layouts cut
 * from the same bytes must equal the golden minus the tails' keys. Tests walk every length around
 * each minimum for documents and decoders, and cover an all-zero record, unknown enumerations,
 * signed and bit-word readings, unread bytes, invalid UTF-8 texts, key order and the combined
 * status document. Records are cut and wrapped with the hvtest helpers, and outcomes are reduced
 * to error codes or outcome letters.
 */
#include "reports/status_base.h"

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
using hvtest::Ref;
using hvtest::Without;
using nlohmann::json;

// Keys the extended layouts add over the realtime ones: 55 realtime keys plus these three give the
// 58 of an extended document.
constexpr std::initializer_list<const char*> kExKeys = {"platen_status", "current_job",
                                                        "reserved_job"};
// Keys the live layout adds over the extended one: 58 plus these six give the 64 of the live
// golden.
constexpr std::initializer_list<const char*> kLiveKeys = {
    "maintaining_status", "ink_cartridge_status", "digits_18_code",
    "serial_number",      "temperature",          "humidity"};

// The live golden holds every member; the realtime and extended documents of the same bytes
// are the golden without the tails' members.
TEST(BaseDocumentsTest, GoldenFromMarkerRecord) {
    const auto record = hvtest::BaseLiveMarker();
    const json golden = hvtest::Golden("live_status.json");
    // 64 = 55 realtime + 3 extended + 6 live keys.
    ASSERT_EQ(golden.size(), 64u);
    const json live = LiveStatusDocument(Ref(record));
    EXPECT_EQ(live.dump(), golden.dump());

    // Cut at 696 rather than the 692 minimum so that the reserved job's four-byte id at 692 is
    // whole and matches the golden; at 692 it would read 0.
    json ex = RealtimeStatusExDocument(Ref(Cut(record, 696)));
    EXPECT_EQ(ex.size(), 58u);
    EXPECT_EQ(ex.dump(), Without(golden, kLiveKeys).dump());

    // 428 is the realtime layout's exact size, so nothing after it is needed.
    json realtime = RealtimeStatusDocument(Ref(Cut(record, 428)));
    EXPECT_EQ(realtime.size(), 55u);
    const json expected_realtime = Without(Without(golden, kLiveKeys), kExKeys);
    EXPECT_EQ(realtime.dump(), expected_realtime.dump());
    // Bytes after the layout are ignored.
    EXPECT_EQ(RealtimeStatusDocument(Ref(record)).dump(), expected_realtime.dump());
}

TEST(Hvq500DocumentsTest, GoldenFromMarkerRecord) {
    const auto record = hvtest::Hvq500LiveMarker();
    const json golden = hvtest::Golden("live_status_hvq500.json");
    // 63 = 54 realtime + 3 extended + 6 live-tail keys of the HVQ500 layout.
    ASSERT_EQ(golden.size(), 63u);
    EXPECT_EQ(LiveStatusHvq500Document(Ref(record)).dump(), golden.dump());
    // 704 rather than the 700 minimum keeps the reserved job id at 700 to 703 whole.
    const json ex = RealtimeStatusHvq500ExDocument(Ref(Cut(record, 704)));
    EXPECT_EQ(ex.size(), 57u);
    EXPECT_EQ(ex.dump(), Without(golden, kLiveKeysHvq500).dump());
    const json realtime = RealtimeStatusHvq500Document(Ref(Cut(record, 436)));
    EXPECT_EQ(realtime.size(), 54u);
    EXPECT_EQ(realtime.dump(), Without(Without(golden, kLiveKeysHvq500), kExKeys).dump());
}

TEST(BaseDocumentsTest, ZeroRecord) {
    // 864 bytes reach past the base live minimum of 860, so every field, humidity included, is
    // read from zeros.
    const std::vector<std::uint8_t> zeros(864, 0);
    const json doc = LiveStatusDocument(Ref(zeros));
    for (const auto& [key, value] : doc.at("printer_status").items()) {
        EXPECT_FALSE(value.get<bool>()) << key;
    }
    for (const char* key : {"errors_fatal", "errors_fatal_2", "errors_usual", "errors_wait_ok",
                            "errors_wait_ok_2", "warnings"}) {
        // Each zero code list is written as twenty zero entries.
        EXPECT_EQ(doc.at(key), json(std::vector<int>(20, 0))) << key;
    }
    // These enumeration names are what a zero byte maps to in each enumeration.
    EXPECT_EQ(doc.at("print_direction"), "bidirectional");
    EXPECT_EQ(doc.at("screen_timeout"), "none");
    EXPECT_EQ(doc.at("menu_timeout"), "after_a_minute");
    EXPECT_EQ(doc.at("temperature_in"), "fahrenheit");
    EXPECT_EQ(doc.at("auto_cleaning_start_timing"), "conduct_before_printing");
    EXPECT_EQ(doc.at("hostname"), "");
    for (const char* key : {"ip_address", "subnet_mask", "default_gateway"}) {
        EXPECT_EQ(doc.at(key), "0.0.0.0") << key;
    }
    for (const char* key : {"main_firmware_version", "maintenance_firmware_version",
                            "lcd_firmware_version", "head_firmware_version", "message_data_version",
                            "font_data_version", "test_print_data_version"}) {
        // Every zero version number is written in this dotted form.
        EXPECT_EQ(doc.at(key), "0.00.0000") << key;
    }
    // Every time text in the document is the printer epoch.
    int times = 0;
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_object()) {
            continue;
        }
        for (const auto& [inner, v] : value.items()) {
            if (inner.ends_with("_at")) {
                EXPECT_EQ(v, "2000-01-01T00:00:00Z") << key;
                ++times;
            }
        }
    }
    EXPECT_EQ(times, 12);  // seven part histories with a time, five adjustments
    // A zero platen word reads as stopping, with no other flag needed.
    EXPECT_EQ(doc.at("platen_status").at("stopping"), true);
    EXPECT_EQ(doc.at("maintaining_status").at("under_maintenance"), false);
    // A zero cartridge entry has an empty capacity, no cartridge, zero remaining and normal
    // status.
    EXPECT_EQ(doc.at("ink_cartridge_status").at("black"),
              json({{"capacity", ""}, {"exists", false}, {"remain", 0}, {"status", "normal"}}));
    EXPECT_EQ(doc.at("current_job"), json({{"job_id", 0}, {"name", ""}}));

    // 768 bytes reach past the HVQ500 live minimum of 764, so the left side's humidity is read
    // whole.
    const json hvq500 = LiveStatusHvq500Document(Ref(Cut(zeros, 768)));
    EXPECT_EQ(hvq500.at("common_fpga_firmware_version"), "0000.0000");
    EXPECT_EQ(hvq500.at("left_side"), json({{"humidity", 0}, {"temperature", 0}}));
    EXPECT_EQ(hvq500.size(), 63u);
}

// One document function, the record it reads and the smallest length it must accept.
struct LengthCase {
    const char* name;
    hvtest::DocumentFn fn;
    std::vector<std::uint8_t> record;
    std::size_t minimum;
};

// Every length from well below the minimum to the full record: a document exactly from the
// minimum on, Error 1006 below it (also where the live tails' reads run out).
TEST(StatusLengthsTest, DocumentsFailWithInvalidReplyBelowTheirMinimum) {
    const auto base = hvtest::BaseLiveMarker();
    const auto hvq500 = hvtest::Hvq500LiveMarker();
    const LengthCase cases[] = {
        {"realtime", RealtimeStatusDocument, base, 428},
        {"realtime_ex", RealtimeStatusExDocument, base, 692},
        {"live", LiveStatusDocument, base, 860},
        {"realtime_hvq500", RealtimeStatusHvq500Document, hvq500, 436},
        {"realtime_hvq500_ex", RealtimeStatusHvq500ExDocument, hvq500, 700},
        {"live_hvq500", LiveStatusHvq500Document, hvq500, 764},
    };
    for (const LengthCase& c : cases) {
        // Lengths far below every minimum, the empty record included, must fail too.
        for (const std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{311}}) {
            EXPECT_EQ(DocumentResult(c.fn, c.record, n), Error::kInvalidReply) << c.name << n;
        }
        // From 70 below the minimum up to the full record, e.g. 790 to the marker's length for the
        // base live document.
        for (std::size_t n = c.minimum - 70; n <= c.record.size(); ++n) {
            const int expected = n < c.minimum ? Error::kInvalidReply : 0;
            EXPECT_EQ(DocumentResult(c.fn, c.record, n), expected) << c.name << " length " << n;
        }
    }
}

// The decoders keep the layout's own outcome for the short live tails: false, or the view's
// range error at the lengths that end inside a temperature or humidity field.
TEST(StatusLengthsTest, LiveDecoderOutcomes) {
    const auto base = hvtest::BaseLiveMarker();
    // Range starts below the extended minimum of 692, where even the extended step fails.
    for (std::size_t n = 690; n <= base.size(); ++n) {
        const auto cut = Cut(base, n);
        const char got = DecoderOutcome([&] { return ParseLiveStatus(Ref(cut)).second; });
        // F below 856, R while the record ends within the temperature bytes 856 to 859, T from 860
        // on, where humidity reads zero.
        const char expected = n < 856 ? 'F' : n < 860 ? 'R' : 'T';
        EXPECT_EQ(got, expected) << n;
    }
    const auto hvq500 = hvtest::Hvq500LiveMarker();
    for (std::size_t n = 698; n <= hvq500.size(); ++n) {
        const auto cut = Cut(hvq500, n);
        const char got = DecoderOutcome([&] { return ParseLiveStatusHvq500(Ref(cut)).second; });
        char expected = 'T';
        // The tail's environments begin at 744, 752 and 760. A record that ends inside a
        // temperature range raises (R). One that stops after a temperature but short of the next
        // environment returns false (F). From 764 on the outcome is true (T).
        if (n < 744 || (n >= 748 && n < 752) || (n >= 756 && n < 760)) {
            expected = 'F';
        } else if (n < 764) {
            expected = 'R';
        }
        EXPECT_EQ(got, expected) << n;
    }
}

// A field whose bytes are only partly present reads zero, while the document still succeeds.
TEST(StatusLengthsTest, PartlyPresentLastFieldsReadZero) {
    const auto base = hvtest::BaseLiveMarker();
    json doc;
    // At 692 and 695 the reserved job id at 692 has fewer than four bytes and reads 0; at 696 it
    // holds the marker's bytes.
    ASSERT_EQ(DocumentResult(RealtimeStatusExDocument, base, 692, &doc), 0);
    EXPECT_EQ(doc.at("reserved_job").at("job_id"), 0);
    ASSERT_EQ(DocumentResult(RealtimeStatusExDocument, base, 695, &doc), 0);
    EXPECT_EQ(doc.at("reserved_job").at("job_id"), 0);
    ASSERT_EQ(DocumentResult(RealtimeStatusExDocument, base, 696, &doc), 0);
    EXPECT_EQ(doc.at("reserved_job").at("job_id"), hvtest::MarkerBE(692, 4));
    // Humidity starts at 860, so 860 or 863 bytes leave it short and zero while temperature is
    // whole.
    for (const std::size_t n : {860u, 863u}) {
        ASSERT_EQ(DocumentResult(LiveStatusDocument, base, n, &doc), 0);
        EXPECT_EQ(doc.at("humidity"), 0) << n;
        EXPECT_EQ(doc.at("temperature"), hvtest::MarkerBE(856, 4)) << n;
    }
    const auto hvq500 = hvtest::Hvq500LiveMarker();
    ASSERT_EQ(DocumentResult(RealtimeStatusHvq500ExDocument, hvq500, 700, &doc), 0);
    EXPECT_EQ(doc.at("reserved_job").at("job_id"), 0);
    // At 764 the left side's humidity at 764 is absent and reads 0, while the right side's at 756
    // is whole.
    ASSERT_EQ(DocumentResult(LiveStatusHvq500Document, hvq500, 764, &doc), 0);
    EXPECT_EQ(doc.at("left_side").at("humidity"), 0);
    EXPECT_EQ(doc.at("right_side").at("humidity"), hvtest::MarkerBE(756, 4));
}

TEST(BaseDecodersTest, ShortRecordLeavesTargetUntouched) {
    const auto base = hvtest::BaseLiveMarker();
    RealtimeStatus status;
    status.hostname = "kept";
    status.total_prints = 5;
    // 427 is one below the realtime size, so the step fails before writing any member.
    EXPECT_FALSE(ParseRealtimeStatus(Ref(Cut(base, 427)), status));
    EXPECT_EQ(status.hostname, "kept");
    EXPECT_EQ(status.total_prints, 5u);
    RealtimeStatusHvq500 hvq500;
    hvq500.hostname = "kept";
    // 435 is one below the HVQ500 realtime size of 436.
    EXPECT_FALSE(ParseRealtimeStatusHvq500(Ref(Cut(base, 435)), hvq500));
    EXPECT_EQ(hvq500.hostname, "kept");
}

// An unknown enumeration value stays null through both merges.
TEST(BaseDocumentsTest, UnknownEnumerationsStayNullInExtendedDocuments) {
    auto record = hvtest::BaseLiveMarker();
    // Offsets 248, 250, 251, 253 and 256 hold the five enumeration bytes; these values match no
    // enumerator.
    record[248] = 1;
    record[250] = 5;
    record[251] = 3;
    record[253] = 2;
    record[256] = 2;
    const json docs[] = {RealtimeStatusDocument(Ref(record)), RealtimeStatusExDocument(Ref(record)),
                         LiveStatusDocument(Ref(record))};
    for (const json& doc : docs) {
        for (const char* key : {"print_direction", "screen_timeout", "menu_timeout",
                                "temperature_in", "auto_cleaning_start_timing"}) {
            ASSERT_TRUE(doc.contains(key)) << key;
            EXPECT_TRUE(doc.at(key).is_null()) << key;
        }
    }
    // The key is written with an explicit null rather than dropped.
    EXPECT_NE(docs[2].dump().find("\"print_direction\":null"), std::string::npos);
}

TEST(BaseDocumentsTest, WordsAndSignedReadings) {
    auto record = hvtest::BaseLiveMarker();
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        hv::bytes::StoreBE32(&record[at], v);
    };
    // 0x20 sets no platen flag the document knows, so all six read false.
    put32(428, 0x20);
    // 0xFFFFFFF6 is -10 in two's complement, read through the signed temperature reader.
    put32(856, 0xFFFFFFF6);
    // The eight-byte maintaining word at 696 is cleared and given only 0x40 in its last byte,
    // which sets under_maintenance alone.
    std::fill(record.begin() + 696, record.begin() + 704, 0);
    record[703] = 0x40;
    // 0xFFFF as a signed 16-bit ink level is -1.
    hv::bytes::StoreBE16(&record[340], 0xFFFF);
    json doc = LiveStatusDocument(Ref(record));
    for (const auto& [key, value] : doc.at("platen_status").items()) {
        EXPECT_FALSE(value.get<bool>()) << key;
    }
    EXPECT_EQ(doc.at("temperature"), -10);
    EXPECT_EQ(doc.at("ink_level_black"), -1);
    EXPECT_EQ(doc.at("maintaining_status"), json({{"under_maintenance", true},
                                                  {"auto_cleaning", false},
                                                  {"white_ink_circulation", false},
                                                  {"white_tank_agitation", false},
                                                  {"closure_cleaning", false},
                                                  {"subtank_refill", false},
                                                  {"white_ink_refill", false}}));
    // A zero platen word reads as stopping.
    put32(428, 0);
    doc = RealtimeStatusExDocument(Ref(record));
    EXPECT_EQ(doc.at("platen_status").at("stopping"), true);
    // Bits 0x01 and 0x02 set operating and line feeding.
    put32(428, 0x03);
    doc = RealtimeStatusExDocument(Ref(record));
    EXPECT_EQ(doc.at("platen_status"), json({{"stopping", false},
                                             {"operating", true},
                                             {"line_feeding", true},
                                             {"loading", false},
                                             {"unloading", false},
                                             {"settling", false}}));
}

TEST(Hvq500DocumentsTest, UnreadBytesAndFpgaVersion) {
    auto record = hvtest::Hvq500LiveMarker();
    const std::string before = LiveStatusHvq500Document(Ref(record)).dump();
    // Bytes 400 to 407 and 412 to 419 lie in the HVQ500 layout but are read by no field, so the
    // document must not change.
    for (std::size_t i = 400; i < 408; ++i) {
        record[i] = 0xEE;
    }
    for (std::size_t i = 412; i < 420; ++i) {
        record[i] = 0xDD;
    }
    EXPECT_EQ(LiveStatusHvq500Document(Ref(record)).dump(), before);
    // The four FPGA bytes are written as two hex pairs per half, lower case, e.g. 00 01 0A 0B
    // gives "0001.0a0b".
    const std::uint8_t fpga[] = {0x00, 0x01, 0x0A, 0x0B};
    std::copy(std::begin(fpga), std::end(fpga), record.begin() + 316);
    EXPECT_EQ(RealtimeStatusHvq500Document(Ref(record)).at("common_fpga_firmware_version"),
              "0001.0a0b");
}

// Texts are copied byte for byte; one that is not UTF-8 fails serialisation, not decoding.
TEST(BaseDocumentsTest, InvalidUtf8TextFailsSerialisation) {
    struct Case {
        const char* key;
        std::size_t offset;
    };
    // Offsets of the first byte of each text in the base live record.
    const Case cases[] = {{"hostname", 264},
                          {"current_job", 432},
                          {"reserved_job", 564},
                          {"digits_18_code", 824},
                          {"serial_number", 844}};
    for (const Case& c : cases) {
        auto record = hvtest::BaseLiveMarker();
        // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue.
        record[c.offset] = 0xC3;
        record[c.offset + 1] = 0x28;
        const json doc = LiveStatusDocument(Ref(record));
        try {
            (void)doc.dump();
            ADD_FAILURE() << c.key;
        } catch (const json::type_error& e) {
            // nlohmann::json reports invalid UTF-8 during dump as type_error 316.
            EXPECT_EQ(e.id, 316) << c.key;
        }
    }
}

TEST(BaseDocumentsTest, SortedKeysAndEmbeddedCartridgeDocument) {
    const auto record = hvtest::BaseLiveMarker();
    const json live = LiveStatusDocument(Ref(record));
    const std::string text = live.dump();
    // A compact dump has no spaces of its own, so the first space is the one after "current" in
    // the job name.
    EXPECT_EQ(text.find(' '), text.find("current job") + 7);  // the only space is in a text
    // Keys come out in sorted order, e.g. "ink_level_white_12" before "ink_level_yellow".
    EXPECT_LT(text.find("\"errors_fatal\""), text.find("\"errors_fatal_2\""));
    EXPECT_LT(text.find("\"ink_level_white_12\""), text.find("\"ink_level_yellow\""));
    // The six cartridges are written exactly as the ink-cartridge reply's document.
    std::vector<std::uint8_t> reply(4, 0);
    reply.insert(reply.end(), record.begin() + 704, record.begin() + 824);
    EXPECT_EQ(live.at("ink_cartridge_status"),
              InkCartridgeStatusToJson(ParseInkCartridgeStatus(Ref(reply))));
}

// The serial number is set by hand, as it comes from the identifiers, not from the status record.
TEST(CombinedStatusTest, Document) {
    Status status;
    status.serial_number = "SN1";
    const auto record = hvtest::BaseLiveMarker();
    ASSERT_TRUE(ParseRealtimeStatus(Ref(record), status.realtime));
    const json doc = StatusToJson(status);
    // Only two keys: the serial number and the nested realtime document.
    EXPECT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc.at("serial_number"), "SN1");
    EXPECT_EQ(doc.at("realtime_status"), RealtimeStatusDocument(Ref(record)));
    // "realtime_status" sorts before "serial_number", so the dump opens with the nested document.
    EXPECT_EQ(doc.dump().rfind("{\"realtime_status\":{", 0), 0u);
}

}  // namespace
}  // namespace HvBidi
