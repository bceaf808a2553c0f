// The status, firmware, identifier and ink exports end to end: the shared library loaded with
// dlopen, a network handle on the fake printer over loopback TCP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/status_documents.h"
#include "reports/documents.h"
#include "testing/export_testing.h"

namespace {

using hvtest::Bytes;
using hvtest::Record;
using hvtest::RecordBuilder;
using hvtest::Reply;
using hvtest::api::Answer;
using hvtest::api::kInvalidReply;
using hvtest::api::Outcome;
using nlohmann::json;

// The six MAC bytes every identifiers record ends with; the document shows them as
// "00:1b:2c:3d:4e:5f".
const std::uint8_t kMac[] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

// An identifiers record under tag 60: a four-byte result, the code and the serial in 18-byte
// fields, then the MAC, for 46 bytes in all.
Record Identifiers(std::int32_t result, std::string_view code, std::string_view serial) {
    return RecordBuilder(60)
        .Result(result)
        .FixedText(code, 18)
        .FixedText(serial, 18)
        .Append(Bytes(std::begin(kMac), std::end(kMac)));
}

// Resizes the data to the given size; the tests only shorten it, so the tail of the layout goes
// missing.
Record Cut(Record r, std::size_t size) {
    r.data.resize(size);
    return r;
}

// Entries of the firmware-version record: part identifier and packed version.
Record Versions(std::int32_t result,
                std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> entries) {
    // Tag 4 with a four-byte result, then 16 bytes per entry: a big-endian part identifier, two
    // zero bytes, the big-endian version and eight zero bytes.
    RecordBuilder b(4);
    b.Result(result);
    for (const auto& [part, version] : entries) {
        b.BE16(part).Zeros(2).BE32(version).Zeros(8);
    }
    return b;
}

// Every part the printer family knows, each with version 01.00.<its identifier>.
Record AllVersions() {
    RecordBuilder b(4);
    b.Result(0);
    // The same part identifier means a different key in each layout: 0x0200 is
    // maintenance_pcb_firmware_color in the base document, actuator_pcb_firmware_1 for HVQ9 and
    // maintenance_pcb_fpga for HVQ500.
    for (int part : {0x0100, 0x0200, 0x0201, 0x0202, 0x0203, 0x0300, 0x0400, 0x0500, 0x0600, 0x0601,
                     0x0602, 0x0603, 0x0604, 0x0605, 0x0700, 0x0800, 0x0900, 0x0A00}) {
        b.BE16(static_cast<std::uint16_t>(part))
            .Zeros(2)
            .BE32(0x01000000u | static_cast<std::uint32_t>(part))
            .Zeros(8);
    }
    return b;
}

// Status exports against the fixture's fake printer, with helpers for the last request and for
// failures that carry only a code.
class StatusExportsTest : public hvtest::api::ExportFixture {
  protected:
    // The records of the last request the printer received.
    std::vector<Record> LastRequest() const {
        const auto requests = printer_.requests();
        return requests.empty() ? std::vector<Record>{} : requests.back().records;
    }
    // A failure of this kind names no detail and returns null; the name labels the case in any
    // failure message.
    void ExpectFailure(const Outcome& o, std::int32_t code, const char* name) {
        EXPECT_EQ(o.code, code) << name;
        EXPECT_EQ(o.detail, nullptr) << name;
        EXPECT_TRUE(o.null_result) << name;
    }
};

// Checks the hex formatting: lowercase, zero padding and the 2, 2, 4 split at the byte boundaries.
TEST(StatusDocumentsTest, VersionText) {
    const struct {
        std::uint32_t packed;
        const char* want;
    } rows[] = {{0x01020034, "01.02.0034"},
                {0, "00.00.0000"},
                {0xFFFFFFFF, "ff.ff.ffff"},
                {0x0A0B0C0D, "0a.0b.0c0d"},
                {0x01000002, "01.00.0002"}};
    for (const auto& r : rows) {
        EXPECT_EQ(HvBidi::FirmwareVersionText(r.packed), r.want);
    }
}

TEST_F(StatusExportsTest, PrinterStatus) {
    // A 32-byte status record: four result bytes, twelve single bytes and four big-endian words.
    // Bytes 1 to 12 land as machine_type, optional_equipment, both wiper sensors, then white_1,
    // white_4, white_3, white_2, black, magenta, cyan and yellow, so the white sensors come in
    // reverse order. The words become the parts error 0x01020304 = 16909060, the parts warning,
    // the LCD code and the flag word 0x80000000 = 2147483648.
    printer_.On(27, Answer({RecordBuilder(0)
                                .Result(0)
                                .Append({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
                                .BE32(0x01020304)
                                .BE32(5)
                                .BE32(6)
                                .BE32(0x80000000)}));
    const Outcome o = Document("hvbidi_fetch_printer_status");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.detail, nullptr);
    EXPECT_EQ(o.text,
              R"({"inkcartridge_sensor_black":9,"inkcartridge_sensor_cyan":11,)"
              R"("inkcartridge_sensor_magenta":10,"inkcartridge_sensor_white_1":5,)"
              R"("inkcartridge_sensor_white_2":8,"inkcartridge_sensor_white_3":7,)"
              R"("inkcartridge_sensor_white_4":6,"inkcartridge_sensor_yellow":12,)"
              R"("lcd_displayed_error_code":6,"machine_type":1,)"
              R"("maintenance_parts_error":16909060,"maintenance_parts_warning":5,)"
              R"("optional_equipment":2,"system_status_flag":2147483648,"wiper_sensor_1":3,)"
              R"("wiper_sensor_2":4})");
    // The printer status query sends record 22 and then record 27, each with eight zero bytes, in
    // one request.
    EXPECT_EQ(LastRequest(), (std::vector<Record>{{22, Bytes(8, 0)}, {27, Bytes(8, 0)}}));

    // At full size, result 5 fails with code 5; four result bytes and 27 more make 31 bytes, one
    // short, which fails as an invalid reply.
    printer_.On(27, Answer({RecordBuilder(0).Result(5).Zeros(28)}));
    ExpectFailure(Document("hvbidi_fetch_printer_status"), 5, "printer code");
    printer_.On(27, Answer({RecordBuilder(0).Result(0).Zeros(27)}));
    ExpectFailure(Document("hvbidi_fetch_printer_status"), kInvalidReply, "31 bytes");
}

// All three layouts read the same query. A part missing from the record shows as 00.00.0000, and a
// zero bottle version keeps bottle_firmware out.
TEST_F(StatusExportsTest, FirmwareVersionDocuments) {
    const struct {
        const char* name;
        const char* export_name;
        Record record;
        const char* want;
    } rows[] = {
        {"base, no bottle", "hvbidi_fetch_firmware_version",
         Versions(0, {{0x0100, 0x01020034}, {0x0800, 0}}),
         R"({"font_data":"00.00.0000","head_firmware_color":"00.00.0000",)"
         R"("head_firmware_white":"00.00.0000","lcd_firmware":"00.00.0000",)"
         R"("main_pcb_firmware":"01.02.0034","maintenance_pcb_firmware_color":"00.00.0000",)"
         R"("maintenance_pcb_firmware_white":"00.00.0000","message_data":"00.00.0000",)"
         R"("test_print_data":"00.00.0000"})"},
        {"base, bottle", "hvbidi_fetch_firmware_version", Versions(0, {{0x0800, 0x01000002}}),
         R"({"bottle_firmware":"01.00.0002","font_data":"00.00.0000",)"
         R"("head_firmware_color":"00.00.0000","head_firmware_white":"00.00.0000",)"
         R"("lcd_firmware":"00.00.0000","main_pcb_firmware":"00.00.0000",)"
         R"("maintenance_pcb_firmware_color":"00.00.0000",)"
         R"("maintenance_pcb_firmware_white":"00.00.0000","message_data":"00.00.0000",)"
         R"("test_print_data":"00.00.0000"})"},
        {"base, every part", "hvbidi_fetch_firmware_version", AllVersions(),
         R"({"bottle_firmware":"01.00.0800","font_data":"01.00.0400",)"
         R"("head_firmware_color":"01.00.0600","head_firmware_white":"01.00.0601",)"
         R"("lcd_firmware":"01.00.0700","main_pcb_firmware":"01.00.0100",)"
         R"("maintenance_pcb_firmware_color":"01.00.0200",)"
         R"("maintenance_pcb_firmware_white":"01.00.0201","message_data":"01.00.0300",)"
         R"("test_print_data":"01.00.0500"})"},
        {"hvq9, every part", "hvbidi_fetch_firmware_version_for_hvq9", AllVersions(),
         R"({"actuator_pcb_firmware_1":"01.00.0200","actuator_pcb_firmware_2":"01.00.0201",)"
         R"("actuator_pcb_firmware_3":"01.00.0202","actuator_pcb_firmware_4":"01.00.0203",)"
         R"("font_data":"01.00.0400","head_firmware_color_a":"01.00.0600",)"
         R"("head_firmware_color_b":"01.00.0601","head_firmware_special_a":"01.00.0604",)"
         R"("head_firmware_special_b":"01.00.0605","head_firmware_white_a":"01.00.0602",)"
         R"("head_firmware_white_b":"01.00.0603","lcd_firmware":"01.00.0700",)"
         R"("main_pcb_firmware":"01.00.0100","message_data":"01.00.0300",)"
         R"("test_print_data":"01.00.0500"})"},
        {"hvq500, every part", "hvbidi_fetch_firmware_version_for_hvq500", AllVersions(),
         R"({"bottle_fpga":"01.00.0202","carriage_firmware":"01.00.0900",)"
         R"("font_data":"01.00.0400","head_firmware_color":"01.00.0600",)"
         R"("head_firmware_white":"01.00.0601","ink_supply_fpga":"01.00.0201",)"
         R"("lcd_firmware":"01.00.0700","main_pcb_firmware":"01.00.0100",)"
         R"("maintenance_pcb_fpga":"01.00.0200","message_data":"01.00.0300",)"
         R"("platen_firmware":"01.00.0a00","test_print_data":"01.00.0500"})"},
        {"hvq500, no bottle", "hvbidi_fetch_firmware_version_for_hvq500", Versions(0, {}),
         R"({"carriage_firmware":"00.00.0000","font_data":"00.00.0000",)"
         R"("head_firmware_color":"00.00.0000","head_firmware_white":"00.00.0000",)"
         R"("ink_supply_fpga":"00.00.0000","lcd_firmware":"00.00.0000",)"
         R"("main_pcb_firmware":"00.00.0000","maintenance_pcb_fpga":"00.00.0000",)"
         R"("message_data":"00.00.0000","platen_firmware":"00.00.0000",)"
         R"("test_print_data":"00.00.0000"})"},
    };
    for (const auto& r : rows) {
        // Scripted again for each row, so every row's export reads its own record.
        printer_.On(27, Answer({r.record}));
        const Outcome o = Document(r.export_name);
        EXPECT_EQ(o.code, 0) << r.name;
        EXPECT_EQ(o.text, r.want) << r.name;
        // Record 27 of the firmware query carries 5 in its first byte, where the status query
        // sends zeros.
        EXPECT_EQ(LastRequest(),
                  (std::vector<Record>{{22, Bytes(8, 0)}, {27, Bytes{5, 0, 0, 0, 0, 0, 0, 0}}}))
            << r.name;
    }
}

// The first row sets only the fourth actuator and still gets twelve keys; a special head alone
// adds both special keys for fourteen; a special head with the fourth actuator gives fifteen.
TEST_F(StatusExportsTest, Hvq9SpecialHeadsDecideTheOptionalKeys) {
    const struct {
        const char* name;
        Record record;
        std::size_t keys;
        bool actuator_4;
        bool special;
    } rows[] = {
        {"no special heads, actuator 4 set", Versions(0, {{0x0203, 5}}), 12, false, false},
        {"special head a, actuator 4 unset", Versions(0, {{0x0604, 1}}), 14, false, true},
        {"special head b and actuator 4", Versions(0, {{0x0605, 1}, {0x0203, 2}}), 15, true, true},
    };
    for (const auto& r : rows) {
        printer_.On(27, Answer({r.record}));
        const Outcome o = Document("hvbidi_fetch_firmware_version_for_hvq9");
        ASSERT_EQ(o.code, 0) << r.name;
        const json doc = json::parse(o.text);
        EXPECT_EQ(doc.size(), r.keys) << r.name;
        EXPECT_EQ(doc.contains("actuator_pcb_firmware_4"), r.actuator_4) << r.name;
        EXPECT_EQ(doc.contains("head_firmware_special_a"), r.special) << r.name;
        EXPECT_EQ(doc.contains("head_firmware_special_b"), r.special) << r.name;
    }
    // Twelve bytes hold the result and part of one 16-byte entry. The empty HVQ500 list above is
    // four bytes and succeeds, so only the partial entry fails.
    printer_.On(27, Answer({RecordBuilder(4).Result(0).Zeros(8)}));
    ExpectFailure(Document("hvbidi_fetch_firmware_version_for_hvq9"), kInvalidReply, "12 bytes");
}

TEST_F(StatusExportsTest, FirmwareVersionResultCodeFailsEveryLayout) {
    // Result 21 fails every layout even though the record holds a valid entry.
    printer_.On(27, Answer({Versions(21, {{0x0100, 1}})}));
    for (const char* name :
         {"hvbidi_fetch_firmware_version", "hvbidi_fetch_firmware_version_for_hvq9",
          "hvbidi_fetch_firmware_version_for_hvq500"}) {
        ExpectFailure(Document(name), 21, name);
    }
}

TEST_F(StatusExportsTest, IdentifiersAndSerialNumber) {
    // The query goes out under tag 108 while the answer record is tagged 60.
    printer_.On(108, Answer({Identifiers(0, "CODE-18", "SN-0001")}));
    Outcome o = Document("hvbidi_fetch_identifiers");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, R"({"digits_18_code":"CODE-18","mac_address":"00:1b:2c:3d:4e:5f",)"
                      R"("serial_number":"SN-0001"})");
    // The identifiers query sends record 22, then record 108.
    EXPECT_EQ(LastRequest(), (std::vector<Record>{{22, Bytes(8, 0)}, {108, Bytes(8, 0)}}));
    // The serial number export reads the same scripted answer and returns only the serial as plain
    // text.
    o = Document("hvbidi_fetch_serial_number");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, "SN-0001");

    // Empty fields come back as empty strings, and the serial number is still a text, not null.
    printer_.On(108, Answer({Identifiers(0, "", "")}));
    o = Document("hvbidi_fetch_serial_number");
    EXPECT_EQ(o.code, 0);
    EXPECT_FALSE(o.null_result) << "an empty serial number is a text";
    EXPECT_EQ(o.text, "");

    // Bytes that are not UTF-8 pass through the plain text but fail the document.
    printer_.On(108, Answer({Identifiers(0, "OK", "\xff\xfe")}));
    o = Document("hvbidi_fetch_serial_number");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, "\xff\xfe");
    o = Document("hvbidi_fetch_identifiers");
    // The code -1 with the generic detail is what a thrown exception becomes, here from dumping a
    // non-UTF-8 string.
    EXPECT_EQ(o.code, -1);
    EXPECT_STREQ(o.detail, "Unexpected exception was thrown");
    EXPECT_TRUE(o.null_result);

    // A non-zero result fails both exports with that code.
    printer_.On(108, Answer({Identifiers(9, "A", "B")}));
    ExpectFailure(Document("hvbidi_fetch_identifiers"), 9, "identifiers code");
    ExpectFailure(Document("hvbidi_fetch_serial_number"), 9, "serial code");
    // Dropping the last MAC byte fails the serial number too, even though the serial itself is
    // whole.
    printer_.On(108, Answer({Cut(Identifiers(0, "A", "B"), 45)}));
    ExpectFailure(Document("hvbidi_fetch_identifiers"), kInvalidReply, "45 bytes");
    ExpectFailure(Document("hvbidi_fetch_serial_number"), kInvalidReply, "45 bytes");
}

TEST_F(StatusExportsTest, CombinedStatus) {
    // A full-size realtime record with result byte 0 and bytes 1 onward cycling through 0 to 12.
    Bytes realtime(HvBidi::kRealtimeStatusSize);
    for (std::size_t i = 1; i < realtime.size(); ++i) {
        realtime[i] = static_cast<std::uint8_t>(i % 13);
    }
    printer_.On(108, Answer({Identifiers(0, "C", "SN-77")}));
    printer_.On(135, Answer({Record{87, realtime}}));
    // The expected text nests the realtime document under realtime_status next to the serial
    // number.
    const json want = {{"realtime_status", HvBidi::RealtimeStatusDocument(
                                               hv::bytes::Bytes(realtime.data(), realtime.size()))},
                       {"serial_number", "SN-77"}};
    Outcome o = Document("hvbidi_fetch_status");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, want.dump());
    // One request carries records 22, 108 and 135.
    EXPECT_EQ(LastRequest(),
              (std::vector<Record>{{22, Bytes(8, 0)}, {108, Bytes(8, 0)}, {135, Bytes(8, 0)}}));

    // A realtime result of 5 fails the combined status with code 5.
    realtime[0] = 5;
    printer_.On(135, Answer({Record{87, realtime}}));
    ExpectFailure(Document("hvbidi_fetch_status"), 5, "realtime result byte");
    // The realtime answer still has result 5 here, yet the code is 9, so the identifiers result is
    // checked first.
    printer_.On(108, Answer({Identifiers(9, "C", "SN-77")}));
    ExpectFailure(Document("hvbidi_fetch_status"), 9, "identifiers result first");
    printer_.On(108, Answer({Identifiers(0, "C", "SN-77")}));
    // With both results zero, a 100-byte realtime record fails as an invalid reply.
    printer_.On(135, Answer({Record{87, Bytes(100, 0)}}));
    ExpectFailure(Document("hvbidi_fetch_status"), kInvalidReply, "short realtime record");
}

TEST_F(StatusExportsTest, InkVersions) {
    // Tag 168 is used for both query and answer. The first four bytes are a header, and the bytes
    // after it, 7 and 9, are the data that the document lists and the raw export returns.
    printer_.On(168, Answer({Record{168, {0, 0xAA, 0xBB, 0xCC, 7, 9}}}));
    Outcome o = Document("hvbidi_fetch_ink_versions");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, "[7,9]");
    EXPECT_EQ(LastRequest(), (std::vector<Record>{{22, Bytes(8, 0)}, {168, Bytes(8, 0)}}));
    o = Raw("hvbidi_fetch_ink_versions_raw");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.bytes, (Bytes{7, 9}));

    // The result is the first byte alone.
    printer_.On(168, Answer({Record{168, {3, 0, 0, 0, 7, 9}}}));
    ExpectFailure(Document("hvbidi_fetch_ink_versions"), 3, "document");
    ExpectFailure(Raw("hvbidi_fetch_ink_versions_raw"), 3, "raw");
    // One data byte after the header fails both exports as an invalid reply.
    printer_.On(168, Answer({Record{168, {0, 0, 0, 0, 7}}}));
    ExpectFailure(Document("hvbidi_fetch_ink_versions"), kInvalidReply, "5 bytes");
    ExpectFailure(Raw("hvbidi_fetch_ink_versions_raw"), kInvalidReply, "5 bytes raw");
}

TEST_F(StatusExportsTest, InkCartridgeStatus) {
    // Tag 93: a four-byte result and six 20-byte blocks of five big-endian words, 124 bytes, in
    // the order black, yellow, cyan, magenta, white 1/2 and white 3/4.
    RecordBuilder b(93);
    b.Result(0);
    b.BE32(1).BE32(3).BE32(2).BE32(0).BE32(1000);  // black: exists, error, 500 cc, remain 1000
    b.Zeros(20);                                   // yellow
    b.BE32(1).BE32(0).BE32(8).BE32(0).BE32(5);     // cyan: exists, normal, 350 cc, remain 5
    b.Zeros(60);                                   // magenta, white 1/2, white 3/4
    const Record record = b;
    ASSERT_EQ(record.data.size(), 124u);
    printer_.On(142, Answer({record}));
    const Outcome o = Document("hvbidi_fetch_ink_cartridge_status");
    EXPECT_EQ(o.code, 0);
    // An all-zero block reads as absent, with status normal, an empty capacity and nothing
    // remaining.
    const std::string none = R"({"capacity":"","exists":false,"remain":0,"status":"normal"})";
    EXPECT_EQ(o.text,
              R"({"black":{"capacity":"pouch_500cc","exists":true,"remain":1000,"status":"error"},)"
              R"("cyan":{"capacity":"pouch_350cc","exists":true,"remain":5,"status":"normal"},)"
              R"("magenta":)" +
                  none + R"(,"white12":)" + none + R"(,"white34":)" + none + R"(,"yellow":)" +
                  none + "}");
    // This query sends record 142 alone, with no record 22 before it.
    EXPECT_EQ(LastRequest(), (std::vector<Record>{{142, Bytes(8, 0)}}));

    Record failed = record;
    // Setting the low byte of the big-endian result word gives code 4.
    failed.data[3] = 4;
    printer_.On(142, Answer({failed}));
    ExpectFailure(Document("hvbidi_fetch_ink_cartridge_status"), 4, "printer code");
    // At 123 bytes, one short, the record fails as an invalid reply.
    printer_.On(142, Answer({Cut(record, 123)}));
    ExpectFailure(Document("hvbidi_fetch_ink_cartridge_status"), kInvalidReply, "123 bytes");
}

// Firmware updates through the loaded library, with the fake printer answering records 22 and 26.
class FirmwareUpdateExportTest : public StatusExportsTest {
  protected:
    using UpdateFn = void(hvbidi_printer_tag*, const hvbidi_firmware_part*, uint64_t,
                          hvbidi_error_tag*);

    // Every test starts with the printer accepting the update.
    FirmwareUpdateExportTest() {
        // The part records are sent without replies of their own.
        printer_.On(26, Answer({}));
        Accept(0);
    }
    // The answer to record 22 is a tag-48 record of a four-byte result and twelve zero bytes, 16
    // in all; its result becomes the update's code.
    void Accept(std::int32_t result) {
        printer_.On(22, Answer({RecordBuilder(48).Result(result).Zeros(12)}));
    }
    hvbidi_error_tag Update(const char* name, const hvbidi_firmware_part* parts,
                            std::uint64_t count) {
        // Prefilled with a code and detail that the export must overwrite; if the symbol is
        // missing, the stale values come back and the checks fail.
        hvbidi_error_tag error{4242, "stale"};
        auto* fn = lib_.Get<UpdateFn>(name);
        if (fn != nullptr) {
            fn(handle_, parts, count, &error);
        }
        return error;
    }
};

// Each part goes out as its own record 26 after record 22: the type in byte 0 and three zero
// bytes, the big-endian size, the big-endian version, the data, and four bytes equal to the sum of
// the data read as big-endian words with the last padded by zeros. For the second part that sum is
// 0x01020304 + 0xAA000000 = 0xAB020304. Both exports encode the same way.
TEST_F(FirmwareUpdateExportTest, PartsReachThePrinterEncoded) {
    const std::uint8_t main_data[] = {0, 0, 0, 5};
    const std::uint8_t lcd_data[] = {1, 2, 3, 4, 0xAA};
    const hvbidi_firmware_part parts[] = {{1, 0, 0x01020034, 4, main_data},
                                          {7, 0, 0x01020034, 5, lcd_data}};
    for (const char* name : {"hvbidi_update_firmware", "hvbidi_update_firmware_hvq500"}) {
        const hvbidi_error_tag e = Update(name, parts, 2);
        EXPECT_EQ(e.code, 0) << name;
        EXPECT_EQ(e.detail, nullptr) << name;
        EXPECT_EQ(
            LastRequest(),
            (std::vector<Record>{
                {22, Bytes(8, 0)},
                {26, {1, 0, 0, 0, 0, 0, 0, 4, 1, 2, 0, 0x34, 0, 0, 0, 5, 0, 0, 0, 5}},
                {26, {7, 0, 0, 0, 0, 0, 0, 5, 1, 2, 0, 0x34, 1, 2, 3, 4, 0xAA, 0xAB, 2, 3, 4}}}))
            << name;
    }
}

TEST_F(FirmwareUpdateExportTest, CountZeroAndThePrintersAnswer) {
    // With no parts, only record 22 is sent and the update succeeds.
    EXPECT_EQ(Update("hvbidi_update_firmware", nullptr, 0).code, 0);
    EXPECT_EQ(LastRequest(), (std::vector<Record>{{22, Bytes(8, 0)}}));
    // A result of 7 in the printer's answer becomes the update's code.
    Accept(7);
    const hvbidi_error_tag e = Update("hvbidi_update_firmware_hvq500", nullptr, 0);
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.detail, nullptr);
    // An answer one byte short, 15 bytes, fails as an invalid reply.
    printer_.On(22, Answer({RecordBuilder(48).Result(0).Zeros(11)}));
    EXPECT_EQ(Update("hvbidi_update_firmware", nullptr, 0).code, kInvalidReply);
}

// Each invalid list fails with code 1000 and no detail before any request is sent, so even the
// valid first part of a list whose second part is bad never goes out.
TEST_F(FirmwareUpdateExportTest, InvalidPartsSendNothing) {
    const std::uint8_t data[] = {1, 2, 3, 4};
    const hvbidi_firmware_part type9[] = {{9, 0, 0, 4, data}};
    const hvbidi_firmware_part late_bad[] = {{1, 0, 0, 4, data}, {2, 0, 0, 0, data}};
    const hvbidi_firmware_part huge[] = {{1, 0, 0, 0xFFFFFFF0u, data}};
    const struct {
        const char* name;
        const char* export_name;
        const hvbidi_firmware_part* parts;
        std::uint64_t count;
    } rows[] = {
        {"type 9 on the base update", "hvbidi_update_firmware", type9, 1},
        {"a bad second part", "hvbidi_update_firmware_hvq500", late_bad, 2},
        {"a part too large for its record", "hvbidi_update_firmware", huge, 1},
        {"no list", "hvbidi_update_firmware", nullptr, 3},
    };
    for (const auto& r : rows) {
        const std::size_t before = printer_.requests().size();
        const hvbidi_error_tag e = Update(r.export_name, r.parts, r.count);
        EXPECT_EQ(e.code, 1000) << r.name;
        EXPECT_EQ(e.detail, nullptr) << r.name;
        EXPECT_EQ(printer_.requests().size(), before) << r.name;
    }
    // The HVQ500 update accepts type 9, so the type check belongs to the base update only.
    EXPECT_EQ(Update("hvbidi_update_firmware_hvq500", type9, 1).code, 0);
}

// Every export on a null handle reports 1000 with detail "printer" and sends nothing, unlike an
// invalid part list, which gives no detail.
TEST_F(StatusExportsTest, NullHandleIsReportedWithoutTraffic) {
    for (const char* name :
         {"hvbidi_fetch_printer_status", "hvbidi_fetch_firmware_version",
          "hvbidi_fetch_firmware_version_for_hvq9", "hvbidi_fetch_firmware_version_for_hvq500",
          "hvbidi_fetch_status", "hvbidi_fetch_serial_number", "hvbidi_fetch_identifiers",
          "hvbidi_fetch_ink_versions", "hvbidi_fetch_ink_cartridge_status"}) {
        const Outcome o = Document(name, nullptr);
        EXPECT_EQ(o.code, 1000) << name;
        EXPECT_STREQ(o.detail, "printer") << name;
        EXPECT_TRUE(o.null_result) << name;
    }
    const Outcome raw = Raw("hvbidi_fetch_ink_versions_raw", nullptr);
    EXPECT_EQ(raw.code, 1000);
    EXPECT_STREQ(raw.detail, "printer");
    for (const char* name : {"hvbidi_update_firmware", "hvbidi_update_firmware_hvq500"}) {
        // Starts zeroed; the checks below need the export to fill both fields.
        hvbidi_error_tag error{};
        lib_.Get<void(hvbidi_printer_tag*, const hvbidi_firmware_part*, uint64_t,
                      hvbidi_error_tag*)>(name)(nullptr, nullptr, 0, &error);
        EXPECT_EQ(error.code, 1000) << name;
        EXPECT_STREQ(error.detail, "printer") << name;
    }
    EXPECT_TRUE(printer_.requests().empty());
}

}  // namespace
