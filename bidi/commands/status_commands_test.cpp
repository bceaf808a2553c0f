/*
 * Tests the status command family at two levels: the record decoders called directly on hand-built
 * byte records, and the Bidi methods run end to end against a scripted printer that keeps each
 * sent request and answers with a scripted list of tagged records. Helpers build records with
 * marker bytes, big-endian 32-bit values, identifiers texts at offsets 4, 22 and 40, and 16-byte
 * firmware-version entries. Most tests are tables of rows compared through CodeOf, where 0 means
 * the call returned and any other value is the code it raised. The wire tests reset the scripted
 * device's sent list and responder before each call.
 */
#include "commands/status_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "commands/bidi.h"
#include "error/error.h"
#include "testing/bidi_harness.h"
#include "testing/scripted_printer.h"

namespace HvBidi {
namespace {

using namespace hvtest::bidi;

// Byte i holds 0x40 + i, so a field read from a wrong offset shows.
Bytes Marker(std::size_t size) {
    // Sizes stay small (at most 40 here), so 0x40 + i never wraps. Offsets 0 to 3 then read
    // big-endian as 0x40414243, and every wider field shows which four bytes it came from.
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(0x40 + i);
    }
    return b;
}

// Writes big-endian, most significant byte first: v = 0x01020304 at 4 gives bytes 4..7 = 01 02 03
// 04. It takes the buffer by value and returns the changed copy, and at() throws rather than
// writing past the end.
Bytes Put32(Bytes b, std::size_t at, std::uint32_t v) {
    b.at(at) = static_cast<std::uint8_t>(v >> 24);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 16);
    b.at(at + 2) = static_cast<std::uint8_t>(v >> 8);
    b.at(at + 3) = static_cast<std::uint8_t>(v);
    return b;
}

// Layout as the decoder reads it: code in bytes 4..21 (18 bytes), serial in 22..39 (18 bytes), MAC
// in 40..45. Each loop stops at size, so a smaller size gives a cut record for the length tests
// instead of writing out of range.
Bytes IdentifiersRecord(std::int32_t result, std::string_view code, std::string_view serial,
                        std::size_t size = 46) {
    Bytes b = ResultData(result, size);
    for (std::size_t i = 0; i < code.size() && 4 + i < size; ++i) {
        b[4 + i] = static_cast<std::uint8_t>(code[i]);
    }
    for (std::size_t i = 0; i < serial.size() && 22 + i < size; ++i) {
        b[22 + i] = static_cast<std::uint8_t>(serial[i]);
    }
    const std::uint8_t mac[] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    for (std::size_t i = 0; i < 6 && 40 + i < size; ++i) {
        b[40 + i] = mac[i];
    }
    return b;
}

// ---- Printer status ----

TEST(PrinterStatusTest, FieldsComeFromTheirOffsets) {
    // With Marker every expected value is 0x40 plus its offset, e.g. maintenance_parts_error from
    // bytes 16..19 is 0x50515253, so a swapped or shifted field fails at once.
    const Bytes record = Marker(32);
    const PrinterStatus s = ParsePrinterStatus(record);
    EXPECT_EQ(s.result, 0x40414243);
    EXPECT_EQ(s.machine_type, 0x44);
    EXPECT_EQ(s.optional_equipment, 0x45);
    EXPECT_EQ(s.wiper_sensor_1, 0x46);
    EXPECT_EQ(s.wiper_sensor_2, 0x47);
    EXPECT_EQ(s.inkcartridge_sensor_white_1, 0x48);
    EXPECT_EQ(s.inkcartridge_sensor_white_4, 0x49);
    EXPECT_EQ(s.inkcartridge_sensor_white_3, 0x4A);
    EXPECT_EQ(s.inkcartridge_sensor_white_2, 0x4B);
    EXPECT_EQ(s.inkcartridge_sensor_black, 0x4C);
    EXPECT_EQ(s.inkcartridge_sensor_magenta, 0x4D);
    EXPECT_EQ(s.inkcartridge_sensor_cyan, 0x4E);
    EXPECT_EQ(s.inkcartridge_sensor_yellow, 0x4F);
    EXPECT_EQ(s.maintenance_parts_error, 0x50515253u);
    EXPECT_EQ(s.maintenance_parts_warning, 0x54555657u);
    EXPECT_EQ(s.lcd_displayed_error_code, 0x58595A5Bu);
    EXPECT_EQ(s.system_status_flag, 0x5C5D5E5Fu);
}

// A record under 32 bytes must raise kInvalidReply rather than yield zeroed fields; bytes past 32
// (the 40 row) are ignored.
TEST(PrinterStatusTest, ACutRecordIsInvalidNotAnEmptyStatus) {
    const struct {
        std::size_t size;
        std::int32_t want;
    } rows[] = {{0, Error::kInvalidReply},
                {4, Error::kInvalidReply},
                {20, Error::kInvalidReply},
                {31, Error::kInvalidReply},
                {32, 0},
                {40, 0}};
    for (const auto& r : rows) {
        const Bytes record = Marker(r.size);
        EXPECT_EQ(CodeOf([&] { ParsePrinterStatus(record); }), r.want) << r.size;
    }
}

// ---- Firmware versions ----

Bytes VersionRecord(std::int32_t result,
                    std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> entries) {
    // Result header of 4 bytes, then one 16-byte entry per pair with the part number big-endian in
    // bytes 0..1 and the version in bytes 4..7. The rest is 0xEE, so reading a wrong offset gives
    // a visible value. The total is always 4 + 16 n, the only lengths the decoders accept.
    Bytes b = ResultData(result, 4);
    for (const auto& [part, version] : entries) {
        Bytes entry(16, 0xEE);  // bytes not read by the decoder
        entry[0] = static_cast<std::uint8_t>(part >> 8);
        entry[1] = static_cast<std::uint8_t>(part);
        entry = Put32(entry, 4, version);
        b.insert(b.end(), entry.begin(), entry.end());
    }
    return b;
}

// Field order matches the struct's declaration order; the row tables index into these vectors, so
// reordering here changes every expected index.
std::vector<std::uint32_t> Fields(const FirmwareVersion& v) {
    return {v.main_pcb_firmware,
            v.maintenance_pcb_firmware_color,
            v.maintenance_pcb_firmware_white,
            v.message_data,
            v.font_data,
            v.test_print_data,
            v.head_firmware_color,
            v.head_firmware_white,
            v.lcd_firmware,
            v.bottle_firmware};
}
std::vector<std::uint32_t> Fields(const FirmwareVersionHvq9& v) {
    return {v.main_pcb_firmware,
            v.actuator_pcb_firmware_1,
            v.actuator_pcb_firmware_2,
            v.actuator_pcb_firmware_3,
            v.actuator_pcb_firmware_4,
            v.message_data,
            v.font_data,
            v.test_print_data,
            v.head_firmware_color_a,
            v.head_firmware_color_b,
            v.head_firmware_white_a,
            v.head_firmware_white_b,
            v.head_firmware_special_a,
            v.head_firmware_special_b,
            v.lcd_firmware};
}
std::vector<std::uint32_t> Fields(const FirmwareVersionHvq500& v) {
    return {v.main_pcb_firmware, v.maintenance_pcb_fpga, v.message_data,        v.font_data,
            v.test_print_data,   v.head_firmware_color,  v.head_firmware_white, v.lcd_firmware,
            v.bottle_fpga,       v.carriage_firmware,    v.platen_firmware,     v.ink_supply_fpga};
}

// The only field set, as an index into Fields(), or -1 when none is.
template <class Record>
int SetField(const Record& r) {
    // Every field defaults to 0 and the test version is non-zero, so exactly one entry should be
    // non-zero. A second one fails the test, yet the loop still returns the later index.
    const auto f = Fields(r);
    int at = -1;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != 0) {
            EXPECT_EQ(at, -1) << "two fields set";
            at = static_cast<int>(i);
        }
    }
    return at;
}

// Example row 0x0201: base index 2 (maintenance_pcb_firmware_white), hvq9 index 2
// (actuator_pcb_firmware_2), hvq500 index 11 (ink_supply_fpga). Parts 0x0001 and 0x0B00 are kept
// by no layout and must leave every field 0.
TEST(FirmwareVersionTest, EachLayoutKeepsItsOwnParts) {
    // Index into Fields() of each layout; -1: the layout does not keep the part.
    const struct {
        std::uint16_t part;
        int base, hvq9, hvq500;
    } rows[] = {
        {0x0100, 0, 0, 0},    {0x0200, 1, 1, 1},    {0x0201, 2, 2, 11},   {0x0202, -1, 3, 8},
        {0x0203, -1, 4, -1},  {0x0300, 3, 5, 2},    {0x0400, 4, 6, 3},    {0x0500, 5, 7, 4},
        {0x0600, 6, 8, 5},    {0x0601, 7, 9, 6},    {0x0602, -1, 10, -1}, {0x0603, -1, 11, -1},
        {0x0604, -1, 12, -1}, {0x0605, -1, 13, -1}, {0x0700, 8, 14, 7},   {0x0800, 9, -1, -1},
        {0x0900, -1, -1, 9},  {0x0A00, -1, -1, 10}, {0x0001, -1, -1, -1}, {0x0B00, -1, -1, -1},
    };
    for (const auto& r : rows) {
        const Bytes record = VersionRecord(0, {{r.part, 0x01020304}});
        EXPECT_EQ(SetField(ParseFirmwareVersion(record)), r.base) << std::hex << r.part;
        EXPECT_EQ(SetField(ParseFirmwareVersionHvq9(record)), r.hvq9) << std::hex << r.part;
        EXPECT_EQ(SetField(ParseFirmwareVersionHvq500(record)), r.hvq500) << std::hex << r.part;
    }
}

// The 4-byte result is required (0 and 3 fail) and the remainder must be whole 16-byte entries: 19
// and 21 fail, while 4, 20, 36 and 52 pass for all three layouts.
TEST(FirmwareVersionTest, LengthIsFourPlusWholeEntries) {
    const struct {
        std::size_t size;
        std::int32_t want;
    } rows[] = {{0, Error::kInvalidReply},
                {3, Error::kInvalidReply},
                {4, 0},
                {19, Error::kInvalidReply},
                {20, 0},
                {21, Error::kInvalidReply},
                {36, 0},
                {52, 0}};
    for (const auto& r : rows) {
        const Bytes record(r.size, 0);
        EXPECT_EQ(CodeOf([&] { ParseFirmwareVersion(record); }), r.want) << r.size;
        EXPECT_EQ(CodeOf([&] { ParseFirmwareVersionHvq9(record); }), r.want) << r.size;
        EXPECT_EQ(CodeOf([&] { ParseFirmwareVersionHvq500(record); }), r.want) << r.size;
    }
}

TEST(FirmwareVersionTest, ResultFirstAndTheLaterEntryOfAPartWins) {
    // Part 0x0100 appears twice, with 7 then 9; the decoder keeps 9. The result -1 is copied out
    // without raising.
    const Bytes record = VersionRecord(-1, {{0x0100, 7}, {0x0300, 8}, {0x0100, 9}});
    const FirmwareVersion v = ParseFirmwareVersion(record);
    EXPECT_EQ(v.result, -1);
    EXPECT_EQ(v.main_pcb_firmware, 9u);
    EXPECT_EQ(v.message_data, 8u);
    // A record with no entries leaves every version at its 0 default.
    EXPECT_EQ(ParseFirmwareVersion(VersionRecord(0, {})).main_pcb_firmware, 0u);
}

// ---- Identifiers ----

TEST(IdentifiersTest, TextsStopAtTheirNulOrTheirField) {
    const struct {
        const char* name;
        std::string code;
        std::string serial;
        std::string want_code;
        std::string want_serial;
    } rows[] = {
        {"short texts", "ABC", "S1", "ABC", "S1"},
        {"full fields without NUL", "123456789012345678", "ABCDEFGHIJKLMNOPQR",
         "123456789012345678", "ABCDEFGHIJKLMNOPQR"},
        {"empty", "", "", "", ""},
    };
    for (const auto& r : rows) {
        const Identifiers ids = ParseIdentifiers(IdentifiersRecord(3, r.code, r.serial));
        EXPECT_EQ(ids.result, 3) << r.name;
        EXPECT_EQ(ids.digits_18_code, r.want_code) << r.name;
        EXPECT_EQ(ids.serial_number, r.want_serial) << r.name;
        EXPECT_EQ(ids.mac_address, "00:1b:2c:3d:4e:5f") << r.name;
    }
}

TEST(IdentifiersTest, ARecordWithoutTheWholeMacAddressIsInvalid) {
    // Every size below 46 lacks at least one MAC byte (bytes 40..45) and raises. A longer record
    // of 60 bytes decodes, since the extra bytes are ignored.
    for (std::size_t size : {0, 15, 16, 40, 45}) {
        const Bytes record = IdentifiersRecord(0, "A", "B", size);
        EXPECT_EQ(CodeOf([&] { ParseIdentifiers(record); }), Error::kInvalidReply) << size;
    }
    EXPECT_EQ(CodeOf([] { ParseIdentifiers(IdentifiersRecord(0, "A", "B", 60)); }), 0);
}

// Each byte becomes two lowercase hex digits with a leading zero kept, e.g. 0x1B gives 1b and 0x01
// gives 01.
TEST(IdentifiersTest, MacAddressText) {
    const struct {
        std::array<std::uint8_t, 6> bytes;
        const char* want;
    } rows[] = {
        {{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, "00:1b:2c:3d:4e:5f"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "ff:ff:ff:ff:ff:ff"},
        {{0, 0, 0, 0, 0, 1}, "00:00:00:00:00:01"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FormatMacAddress(r.bytes), r.want);
    }
}

// ---- Combined status ----

ReplyPacket PacketOf(std::vector<Command> commands) {
    ReplyPacket p;
    p.commands = std::move(commands);
    return p;
}

// Defaults to the base realtime layout's size; the size > 0 guard lets a zero-length record be
// built without writing byte 0.
Bytes Realtime(std::uint8_t result, std::size_t size = kRealtimeStatusSize) {
    Bytes b(size, 0);
    if (size > 0) {
        b[0] = result;
    }
    return b;
}

// Rows follow the order of checks in ParseStatus. A non-zero identifiers result wins first: 7 even
// with realtime missing, and 9 over realtime 5. Next, a missing record raises kInvalidReply, then
// the realtime result byte, then a realtime record shorter than its layout.
TEST(CombinedStatusTest, OutcomeOfEachReplyShape) {
    const Bytes ids = IdentifiersRecord(0, "CODE", "SERIAL-1");
    const struct {
        const char* name;
        std::vector<ReplyPacket> replies;
        std::int32_t want;
    } rows[] = {
        {"both", {PacketOf({{60, ids}, {87, Realtime(0)}})}, 0},
        {"in two packets", {PacketOf({{60, ids}}), PacketOf({{87, Realtime(0)}})}, 0},
        {"identifiers result wins over a missing realtime record",
         {PacketOf({{60, IdentifiersRecord(7, "", "")}})},
         7},
        {"identifiers result wins over the realtime result",
         {PacketOf({{60, IdentifiersRecord(9, "", "")}, {87, Realtime(5)}})},
         9},
        {"no identifiers", {PacketOf({{87, Realtime(0)}})}, Error::kInvalidReply},
        {"no realtime", {PacketOf({{60, ids}})}, Error::kInvalidReply},
        {"realtime result byte", {PacketOf({{60, ids}, {87, Realtime(5)}})}, 5},
        {"realtime of 3 bytes",
         {PacketOf({{60, ids}, {87, Realtime(0, 3)}})},
         Error::kInvalidReply},
        {"realtime too short for its layout",
         {PacketOf({{60, ids}, {87, Realtime(0, kRealtimeStatusSize - 1)}})},
         Error::kInvalidReply},
        {"identifiers of 45 bytes",
         {PacketOf({{60, IdentifiersRecord(0, "", "", 45)}, {87, Realtime(0)}})},
         Error::kInvalidReply},
        {"a later realtime record replaces a failed one",
         {PacketOf({{87, Realtime(4)}, {60, ids}}), PacketOf({{87, Realtime(0)}})},
         0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(CodeOf([&] { ParseStatus(r.replies); }), r.want) << r.name;
    }
}

// The realtime record comes only from the first packet while identifiers arrive in both. The
// serial must come from the second, last identifiers record.
TEST(CombinedStatusTest, TheLaterIdentifiersGiveTheSerialNumber) {
    const std::vector<ReplyPacket> replies = {
        PacketOf({{60, IdentifiersRecord(0, "X", "FIRST")}, {87, Realtime(0)}}),
        PacketOf({{60, IdentifiersRecord(0, "Y", "SECOND")}})};
    const Status s = ParseStatus(replies);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.serial_number, "SECOND");
}

// ---- Every command on the wire ----

class StatusCommandsTest : public ScriptedPrinterTest {};

// Eight-byte request body with the sub-code in byte 0, as the tag-27 printer-info request expects
// (0 for printer status, 5 for firmware version).
Bytes SubCode(std::uint8_t code) {
    Bytes b(8, 0);
    b[0] = code;
    return b;
}

// 124 bytes is the length the ink-cartridge decoder accepts; the 123-byte row below raises
// kInvalidReply.
Bytes InkCartridgeRecord(std::int32_t result, std::size_t size = 124) {
    Bytes b = ResultData(result, size);
    if (size >= 8) {
        b[7] = 1;  // black exists
    }
    return b;
}

// For each row this checks the exact request records sent in a single packet of type 0x0C and kind
// 0x43. It then checks that moving the answers to other tags makes the method raise instead of
// returning defaults.
TEST_F(StatusCommandsTest, RequestRecordsAndReplyTags) {
    const Bytes zeros(8, 0);
    const hvbidi_firmware_part part{1, 0, 0x01000000, 4,
                                    reinterpret_cast<const unsigned char*>("\x00\x00\x00\x05")};
    const struct {
        const char* name;
        std::function<void(const Bidi&)> run;
        std::vector<Record> request;
        std::vector<Record> answer;  // besides the answer of the maintenance-mode record
    } rows[] = {
        {"printer status",
         [](const Bidi& b) { b.FetchPrinterStatus(); },
         {{22, zeros}, {27, SubCode(0)}},
         {{0, ResultData(0, 32)}}},
        {"firmware version",
         [](const Bidi& b) { b.FetchFirmwareVersion(); },
         {{22, zeros}, {27, SubCode(5)}},
         {{4, ResultData(0, 4)}}},
        {"firmware version hvq9",
         [](const Bidi& b) { b.FetchFirmwareVersionForHvq9(); },
         {{22, zeros}, {27, SubCode(5)}},
         {{4, ResultData(0, 4)}}},
        {"firmware version hvq500",
         [](const Bidi& b) { b.FetchFirmwareVersionForHvq500(); },
         {{22, zeros}, {27, SubCode(5)}},
         {{4, ResultData(0, 4)}}},
        {"status",
         [](const Bidi& b) { b.FetchStatus(); },
         {{22, zeros}, {108, zeros}, {135, zeros}},
         {{60, IdentifiersRecord(0, "", "")}, {87, Realtime(0)}}},
        {"serial number",
         [](const Bidi& b) { b.FetchSerialNumber(); },
         {{22, zeros}, {108, zeros}},
         {{60, IdentifiersRecord(0, "", "")}}},
        {"identifiers",
         [](const Bidi& b) { b.FetchIdentifiers(); },
         {{22, zeros}, {108, zeros}},
         {{60, IdentifiersRecord(0, "", "")}}},
        {"ink versions",
         [](const Bidi& b) { b.FetchInkVersions(); },
         {{22, zeros}, {168, zeros}},
         {{168, ResultData(0, 6)}}},
        {"ink cartridge status",
         [](const Bidi& b) { b.FetchInkCartridgeStatus(); },
         {{142, zeros}},
         {{93, InkCartridgeRecord(0)}}},
        {"firmware update",
         [&part](const Bidi& b) { b.UpdateFirmware(&part, 1); },
         {{22, zeros}, {26, Bytes{1, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 5}}},
         {}},
        {"firmware update hvq500",
         [&part](const Bidi& b) { b.UpdateFirmwareHvq500(&part, 1); },
         {{22, zeros}, {26, Bytes{1, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 5}}},
         {}},
    };
    for (const auto& r : rows) {
        // A tag-22 maintenance-mode record in the request means the printer also answers with tag
        // 48, 16 bytes, ahead of the command's own records. Only the ink-cartridge row lacks it.
        const bool has_mode = r.request.front().tag == 22;
        // The printer's reply: the answer of the maintenance-mode record, then the command's own.
        std::vector<Record> answer;
        if (has_mode) {
            answer.push_back({48, ResultData(0, 16)});
        }
        answer.insert(answer.end(), r.answer.begin(), r.answer.end());
        // Clearing sent keeps each row's single-packet check from counting packets left by an
        // earlier row.
        device_.sent.clear();
        device_.responder = AnswerRecords(answer);
        EXPECT_EQ(CodeOf([&] { r.run(Bidi(*printer_)); }), 0) << r.name;
        ASSERT_EQ(device_.sent.size(), 1u) << r.name;
        const auto request = ParseRequest(device_.sent[0]);
        EXPECT_EQ(request.type, 0x0C) << r.name;
        EXPECT_EQ(request.kind, 0x43) << r.name;
        EXPECT_EQ(request.records, r.request) << r.name;

        // The same reply with every answer under another tag: the command finds nothing.
        if (!r.answer.empty()) {
            // Tag 48 is kept so the maintenance-mode answer still passes, and the failure comes
            // only from the command's own record no longer being found. Update rows have no answer
            // of their own and skip this pass.
            std::vector<Record> wrong = answer;
            for (auto& rec : wrong) {
                if (rec.tag != 48) {
                    rec.tag = static_cast<std::uint16_t>(rec.tag + 1);
                }
            }
            device_.responder = AnswerRecords(wrong);
            EXPECT_EQ(CodeOf([&] { r.run(Bidi(*printer_)); }), Error::kInvalidReply) << r.name;
        }
    }
}

// The struct-returning fetches hand back a non-zero printer result (6) in their result field.
// FetchSerialNumber and FetchInkCartridgeStatus return plain text and raise that result as the
// error code instead. For ink versions the result is the first byte alone, and a record under 6
// bytes is invalid. An update answer raises its result (7) or, below 16 bytes, kInvalidReply.
TEST_F(StatusCommandsTest, WhichMethodsRaiseThePrinterResult) {
    const struct {
        const char* name;
        std::function<std::int32_t(const Bidi&)> run;  // the result the method hands back
        std::vector<Record> answer;
        std::int32_t want;  // error code raised, 0 when the method returned
        std::int32_t result;
    } rows[] = {
        {"printer status",
         [](const Bidi& b) { return b.FetchPrinterStatus().result; },
         {{48, ResultData(0, 16)}, {0, ResultData(6, 32)}},
         0,
         6},
        {"firmware version",
         [](const Bidi& b) { return b.FetchFirmwareVersion().result; },
         {{48, ResultData(0, 16)}, {4, ResultData(6, 4)}},
         0,
         6},
        {"identifiers",
         [](const Bidi& b) { return b.FetchIdentifiers().result; },
         {{48, ResultData(0, 16)}, {60, IdentifiersRecord(6, "", "")}},
         0,
         6},
        {"ink versions: the first byte alone",
         [](const Bidi& b) { return b.FetchInkVersions().result; },
         {{48, ResultData(0, 16)}, {168, Bytes{6, 1, 2, 3, 4, 5}}},
         0,
         6},
        {"serial number",
         [](const Bidi& b) { return static_cast<std::int32_t>(b.FetchSerialNumber().size()); },
         {{48, ResultData(0, 16)}, {60, IdentifiersRecord(6, "", "")}},
         6,
         0},
        {"ink cartridge status",
         [](const Bidi& b) {
             return static_cast<std::int32_t>(b.FetchInkCartridgeStatus().size());
         },
         {{93, InkCartridgeRecord(6)}},
         6,
         0},
        {"ink cartridge record of 123 bytes",
         [](const Bidi& b) {
             return static_cast<std::int32_t>(b.FetchInkCartridgeStatus().size());
         },
         {{93, InkCartridgeRecord(0, 123)}},
         Error::kInvalidReply,
         0},
        {"ink versions of 5 bytes",
         [](const Bidi& b) { return b.FetchInkVersions().result; },
         {{48, ResultData(0, 16)}, {168, Bytes(5, 0)}},
         Error::kInvalidReply,
         0},
        {"update answered with a result",
         [](const Bidi& b) {
             b.UpdateFirmware(nullptr, 0);
             return 0;
         },
         {{48, ResultData(7, 16)}},
         7,
         0},
        {"update answer of 15 bytes",
         [](const Bidi& b) {
             b.UpdateFirmwareHvq500(nullptr, 0);
             return 0;
         },
         {{48, ResultData(0, 15)}},
         Error::kInvalidReply,
         0},
    };
    for (const auto& r : rows) {
        device_.responder = AnswerRecords(r.answer);
        // The sentinel shows if run never assigned a value, which is only checked when no error
        // was expected.
        std::int32_t result = -12345;
        EXPECT_EQ(CodeOf([&] { result = r.run(Bidi(*printer_)); }), r.want) << r.name;
        if (r.want == 0) {
            EXPECT_EQ(result, r.result) << r.name;
        }
    }
}

TEST_F(StatusCommandsTest, TextResults) {
    device_.responder =
        AnswerRecords({{48, ResultData(0, 16)}, {60, IdentifiersRecord(0, "C", "SN-0042")}});
    EXPECT_EQ(Bidi(*printer_).FetchSerialNumber(), "SN-0042");

    Bytes ink = InkCartridgeRecord(0);
    ink = Put32(ink, 8, 3);      // black: error
    ink = Put32(ink, 12, 2);     // black: 500 cc pouch
    ink = Put32(ink, 20, 0x10);  // black: low word of remain
    device_.responder = AnswerRecords({{93, ink}});
    // Colors without the exists byte still appear, as cyan does, with exists false; the remain
    // word 0x10 shows as the number 16.
    const auto doc = nlohmann::json::parse(Bidi(*printer_).FetchInkCartridgeStatus());
    EXPECT_EQ(doc.at("black"),
              nlohmann::json::parse(
                  R"({"capacity":"pouch_500cc","exists":true,"remain":16,"status":"error"})"));
    EXPECT_EQ(doc.at("cyan").at("exists"), false);
}

TEST_F(StatusCommandsTest, CombinedStatusDocument) {
    device_.responder = AnswerRecords(
        {{48, ResultData(0, 16)}, {60, IdentifiersRecord(0, "C", "SN-7")}, {87, Realtime(0)}});
    const auto doc = nlohmann::json::parse(Bidi(*printer_).FetchStatus());
    EXPECT_EQ(doc.at("serial_number"), "SN-7");
    EXPECT_TRUE(doc.at("realtime_status").is_object());
    // The combined document carries exactly two keys, serial_number and realtime_status. The
    // identifiers code and MAC address are not included.
    EXPECT_EQ(doc.size(), 2u);
}

}  // namespace
}  // namespace HvBidi
