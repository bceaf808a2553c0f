// The maintenance exports end to end: the shared library loaded as a caller loads it, a fake
// printer on a loopback address, reached by address and through a spooler printer's TCP/IP port.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hvbidi.h"
#include "platform/spooler.h"
#include "testing/export_testing.h"
#include "testing/fake_printer.h"
#include "testing/snmpd.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace {

using hvtest::Bytes;
using hvtest::RecordBuilder;
using hvtest::Reply;
using hvtest::api::ExportCall;
using hvtest::api::Library;

// Spooler name of the printer SetUp creates on the kSpooler route, and the name
// hvbidiprv_open_printer is given there; the two uses must stay equal or opening finds no such
// printer.
constexpr char kPrinterName[] = "HVQ-9 Service";

using Handle = hvbidi_printer_tag;
using Err = hvbidi_error_tag;

// One result-code export per row, with what the fake printer must receive and answer. SetUp
// scripts each request_tag to answer with reply_tag and result 0. The tests compare the last
// request against an optional tag-22 record followed by request_tag with payload.
struct MaintenanceRow {
    const char* name;
    // Calls the export through the loaded library with the handle and error record the test
    // passes; the arguments are fixed inside the lambda so that their bytes can be matched against
    // payload.
    ExportCall call;
    // True when the export is expected to send a tag-22 record of eight zero bytes ahead of its
    // own record; the input/output check rows are false and send their record alone.
    bool maintenance_mode;
    std::uint16_t request_tag;
    // The exact bytes of the command record, padding included; rows use 8, 16 or 32 bytes.
    Bytes payload;
    // Tag of the scripted answer; it differs from request_tag for maintenance commands and equals
    // it for the check-mode rows.
    std::uint16_t reply_tag;
};

// n zero bytes, used to pad payloads to their fixed record sizes.
Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}
// Takes a by value and appends b to that copy, so nested calls such as Cat(Cat({7}, Zeros(15)),
// ...) build a payload left to right.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The characters of s without a terminating NUL, as fixed text fields carry them.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Every result-code export, with arguments whose bytes show in the payload.
const std::vector<MaintenanceRow>& MaintenanceRows() {
    // Built once on first use and then shared by every test on both routes; the tests issue
    // commands in row order.
    static const std::vector<MaintenanceRow> rows = {
        {"hvbidiprv_update_realtime_clock",
         [](const Library& lib, Handle* h, Err* e) {
             // 0x1000000FF is expected on the wire as 00 00 00 FF and then four zeros: the low 32
             // bits, most significant byte first, with bit 32 not sent.
             CALL(hvbidiprv_update_realtime_clock, h, 0x1000000FFll, e);
         },
         true,
         29,
         {0, 0, 0, 0xFF, 0, 0, 0, 0},
         33},
        {"hvbidiprv_backup_eeprom",
         [](const Library& lib, Handle* h, Err* e) { CALL(hvbidiprv_backup_eeprom, h, e); }, true,
         69, Zeros(8), 49},
        {"hvbidiprv_restore_eeprom",
         [](const Library& lib, Handle* h, Err* e) { CALL(hvbidiprv_restore_eeprom, h, e); }, true,
         70, Zeros(8), 50},
        {"hvbidiprv_update_temperature_sensor_correction",
         [](const Library& lib, Handle* h, Err* e) {
             // Unlike the clock, this short is expected least significant byte first, so 0x1234
             // becomes 34 12.
             CALL(hvbidiprv_update_temperature_sensor_correction, h, short{0x1234}, e);
         },
         true,
         54,
         {0x34, 0x12, 0, 0, 0, 0, 0, 0},
         41},
        {"hvbidiprv_execute_cap_operation_hvq2",
         [](const Library& lib, Handle* h, Err* e) {
             // The two arguments fill the first two bytes of a 16-byte payload; the hvq9 variant
             // below sends the same layout under tag 55 instead of 47, with the same reply tag 44.
             CALL(hvbidiprv_execute_cap_operation_hvq2, h, 1, 2, e);
         },
         true, 47, Cat({1, 2}, Zeros(14)), 44},
        {"hvbidiprv_execute_cap_operation_hvq9",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_execute_cap_operation_hvq9, h, 3, 4, e);
         },
         true, 55, Cat({3, 4}, Zeros(14)), 44},
        {"hvbidiprv_move_carriage_unit",
         [](const Library& lib, Handle* h, Err* e) {
             // The flag is expected inverted on the wire: true gives third byte 0, and the next
             // row shows false giving 1.
             CALL(hvbidiprv_move_carriage_unit, h, 5, 6, true, e);
         },
         true, 41, Cat({5, 6, 0}, Zeros(13)), 43},
        {"hvbidiprv_move_carriage_unit flag false",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_move_carriage_unit, h, 5, 6, false, e);
         },
         true, 41, Cat({5, 6, 1}, Zeros(13)), 43},
        {"hvbidiprv_reset_history_information",
         [](const Library& lib, Handle* h, Err* e) {
             // The argument byte is padded to 16 bytes and the fixed text InitializeRecord
             // follows, 32 bytes in all.
             CALL(hvbidiprv_reset_history_information, h, 7, e);
         },
         true, 66, Cat(Cat({7}, Zeros(15)), Text("InitializeRecord")), 36},
        {"hvbidiprv_update_assembly_flag",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_update_assembly_flag, h, 0xA1, e);
         },
         true, 102, Cat({0xA1}, Zeros(15)), 54},
        {"hvbidiprv_update_white_ink_pause_flags",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_update_white_ink_pause_flags, h, 0xB2, e);
         },
         true, 103, Cat({0xB2}, Zeros(15)), 55},
        {"hvbidiprv_update_initial_ink_installation_flags",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_update_initial_ink_installation_flags, h, 1, 2, 3, 4, e);
         },
         true, 104, Cat({1, 2, 3, 4}, Zeros(12)), 56},
        {"hvbidiprv_update_18digit_code",
         [](const Library& lib, Handle* h, Err* e) {
             // All 18 characters, then 14 zeros to fill a 32-byte field.
             CALL(hvbidiprv_update_18digit_code, h, "123456789012345678", e);
         },
         true, 105, Cat(Text("123456789012345678"), Zeros(14)), 57},
        {"hvbidiprv_update_serial_number",
         [](const Library& lib, Handle* h, Err* e) {
             // Five characters padded with 27 zeros, the same 32-byte field size as the 18-digit
             // code.
             CALL(hvbidiprv_update_serial_number, h, "SN-42", e);
         },
         true, 106, Cat(Text("SN-42"), Zeros(27)), 58},
        {"hvbidiprv_update_mac_address",
         [](const Library& lib, Handle* h, Err* e) {
             // Zero bytes at positions 0 and 3 show that all six bytes are copied rather than
             // stopping at the first NUL; the payload pads them to eight.
             const char mac[6] = {0, 0x1B, 0x2C, 0, 0x4E, 0x5F};
             CALL(hvbidiprv_update_mac_address, h, mac, e);
         },
         true,
         107,
         {0, 0x1B, 0x2C, 0, 0x4E, 0x5F, 0, 0},
         59},
        {"hvbidiprv_activate_preventive_maintenance",
         [](const Library& lib, Handle* h, Err* e) {
             // With the flag false, the second payload byte is expected to be 2.
             CALL(hvbidiprv_activate_preventive_maintenance, h, 8, false, e);
         },
         true,
         138,
         {8, 2, 0, 0, 0, 0, 0, 0},
         90},
        {"hvbidiprv_show_preventive_maintenance_menu",
         [](const Library& lib, Handle* h, Err* e) {
             // 0x1FF reaches the printer as 0xFF alone: only the low byte is expected.
             CALL(hvbidiprv_show_preventive_maintenance_menu, h, 0x1FF, e);
         },
         true,
         139,
         {0xFF, 0, 0, 0, 0, 0, 0, 0},
         91},
        {"hvbidiprv_reset_cleaning_replacement_parts",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_reset_cleaning_replacement_parts, h, 9, 10, e);
         },
         true, 170, Cat({9, 10}, Zeros(14)), 113},
        {"hvbidiprv_reset_preventive_maintenance",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_reset_preventive_maintenance, h, 11, e);
         },
         true,
         140,
         {11, 0, 0, 0, 0, 0, 0, 0},
         92},
        {"hvbidiprv_update_printer_model_hvq9",
         [](const Library& lib, Handle* h, Err* e) {
             // Expected as 78 00 00 12: the lowest byte first and the highest byte fourth, with
             // zeros where 0x56 and 0x34 would sit.
             CALL(hvbidiprv_update_printer_model_hvq9, h, 0x12345678, e);
         },
         true, 163, Cat({0x78, 0, 0, 0x12}, Zeros(12)), 109},
        {"hvbidiprv_update_input_output_check_mode",
         [](const Library& lib, Handle* h, Err* e) {
             // Check-mode rows send no tag-22 record and are answered under their own request tag.
             CALL(hvbidiprv_update_input_output_check_mode, h, 1, e);
         },
         false,
         177,
         {1, 0, 0, 0, 0, 0, 0, 0},
         177},
        {"hvbidiprv_update_output_check",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_update_output_check, h, 2, 3, e);
         },
         false,
         179,
         {2, 3, 0, 0, 0, 0, 0, 0},
         179},
        {"hvbidiprv_execute_cap_operation_output_check",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_execute_cap_operation_output_check, h, 4, e);
         },
         false,
         180,
         {4, 0, 0, 0, 0, 0, 0, 0},
         180},
        {"hvbidiprv_move_platen_unit",
         [](const Library& lib, Handle* h, Err* e) { CALL(hvbidiprv_move_platen_unit, h, 12, e); },
         true, 68, Cat({12}, Zeros(15)), 47},
        {"hvbidiprv_execute_flushing_hvq9",
         [](const Library& lib, Handle* h, Err* e) {
             // Mixed layouts in one 16-byte payload. 0x030201 fills bytes 0 to 2 least significant
             // first as 1 2 3, and 4 sits at byte 3. The shorts 0x0506 and 0x0809 land at bytes
             // 6–7 and 14–15 most significant first, and 7 sits at byte 11.
             CALL(hvbidiprv_execute_flushing_hvq9, h, 0x030201, 4, short{0x0506}, 7, short{0x0809},
                  e);
         },
         true,
         21,
         {1, 2, 3, 4, 0, 0, 5, 6, 0, 0, 0, 7, 0, 0, 8, 9},
         42},
        {"hvbidiprv_update_head_voltage",
         [](const Library& lib, Handle* h, Err* e) {
             // 1 is expected as four bytes most significant first (00 00 00 01), then two zero
             // bytes and short 0x0203 as 02 03, padded to 16.
             CALL(hvbidiprv_update_head_voltage, h, 1, short{0x0203}, e);
         },
         true, 73, Cat({0, 0, 0, 1, 0, 0, 2, 3}, Zeros(8)), 53},
        {"hvbidiprv_update_input_output_check_mode_hvq500",
         [](const Library& lib, Handle* h, Err* e) {
             // Same shape as the check-mode rows above, under tag 197 and answered under 197.
             CALL(hvbidiprv_update_input_output_check_mode_hvq500, h, 5, e);
         },
         false,
         197,
         {5, 0, 0, 0, 0, 0, 0, 0},
         197},
        {"hvbidiprv_update_output_check_hvq500",
         [](const Library& lib, Handle* h, Err* e) {
             CALL(hvbidiprv_update_output_check_hvq500, h, 6, 7, e);
         },
         false,
         199,
         {6, 7, 0, 0, 0, 0, 0, 0},
         199},
    };
    return rows;
}

// The input-check fetches, which return a document.
struct Fetch {
    const char* name;
    // Returns the export's text, which the caller frees with hvbidiprv_free_string, or null on
    // failure.
    std::function<const char*(const Library&, hvbidi_printer_tag*, hvbidi_error_tag*)> call;
    // Tag of both the request and its answer.
    std::uint16_t tag;
    // Size in bytes of a complete answer record; one byte less is treated as a cut report in
    // FetchesReturnTheirDocumentOrNull.
    std::size_t complete;
    // Number of top-level members expected in the parsed JSON document.
    std::size_t members;
};

const std::vector<Fetch>& Fetches() {
    static const std::vector<Fetch> fetches = {
        {"hvbidiprv_fetch_input_check",
         [](const Library& lib, Handle* h, Err* e) {
             // Argument 0x102 is expected on the wire as its low byte 2 followed by seven zeros.
             return CALL(hvbidiprv_fetch_input_check, h, 0x102, e);
         },
         178, 170, 76},
        {"hvbidiprv_fetch_input_check_hvq500",
         [](const Library& lib, Handle* h, Err* e) {
             // 0x103 likewise appears as the single byte 3.
             return CALL(hvbidiprv_fetch_input_check_hvq500, h, 0x103, e);
         },
         198, 121, 44},
    };
    return fetches;
}

// A script entry answering with these records and no fault.
Reply Answering(std::vector<hvtest::Record> records) {
    Reply r;
    r.records = std::move(records);
    return r;
}

// A 16-byte answer record with a result code.
hvtest::Record Answer(std::uint16_t tag, std::int32_t code, std::size_t size = 16) {
    // RecordBuilder writes the four-byte result and then size - 4 zeros, so the record is exactly
    // size bytes; Answer(33, 0, 15) gives the one-byte-short record used below. size must be at
    // least 4, since the subtraction is unsigned.
    return RecordBuilder(tag).Result(code).Zeros(size - 4);
}

// How a test opens the fake printer.
enum class Route { kAddress, kSpooler };

// Each test runs once per Route, opening the same fake printer either by its address or through a
// spooler printer, and expects the same command traffic either way.
class MaintenanceExports : public ::testing::TestWithParam<Route> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lib_.loaded());
        // Tag 22 is the record that maintenance-mode commands send first; its answer, tag 48 with
        // result 0, is scripted here so that every such row passes that step.
        printer_.On(22, Answering({Answer(48, 0)}));
        // Persistent answers let one test issue every row in a loop; tests that need a different
        // result override a single request with Once.
        for (const MaintenanceRow& row : MaintenanceRows()) {
            printer_.On(row.request_tag, Answering({Answer(row.reply_tag, 0)}));
        }
        // Opening by name needs the spooler to know the driver, a TCP/IP port pointing at the fake
        // printer's address, and a printer joining the two. Each step is asserted, so a failure
        // stops before the open.
        if (GetParam() == Route::kSpooler) {
            hv::spooler::Api& spooler = hv::spooler::System();
            const hv::spooler::PortInfo port = hvtest::TcpPort(printer_.address());
            ASSERT_TRUE(spooler.AddDriver({"Orvanta HVQ-9"}));
            ASSERT_TRUE(spooler.AddPort(port));
            hv::spooler::PrinterInfo info;
            info.name = kPrinterName;
            info.port = port.name;
            info.driver = "Orvanta HVQ-9";
            ASSERT_TRUE(spooler.AddPrinter(info));
        }
        const Library& lib = lib_;
        // Prefilled with a nonzero code and text, so the check below proves that the open
        // overwrote the record with 0.
        hvbidi_error_tag error{-5, "stale"};
        handle_ = GetParam() == Route::kAddress
                      ? CALL(hvbidi_open_network_printer, printer_.address().c_str(), &error)
                      : CALL(hvbidiprv_open_printer, kPrinterName, &error);
        // An assertion failure here ends SetUp with handle_ still null, which TearDown relies on.
        ASSERT_NE(handle_, nullptr);
        EXPECT_EQ(error.code, 0);
    }
    void TearDown() override {
        const Library& lib = lib_;
        // Closes only a handle that SetUp obtained; a failed open leaves handle_ null.
        if (handle_ != nullptr) {
            CALL(hvbidiprv_close_printer, handle_);
        }
    }

    // The records of the last request the printer received.
    std::vector<hvtest::Record> LastRecords() const {
        // A copy of every request so far, of which only the last is compared; with no request, an
        // empty list is returned so the comparison fails instead of reading past the end.
        const auto requests = printer_.requests();
        return requests.empty() ? std::vector<hvtest::Record>{} : requests.back().records;
    }

    // Declared first, so it is constructed before and destroyed after every other member.
    hvtest::TempRoot root_;
    const Library& lib_ = Library::Shared();
    hvtest::FakePrinter printer_;
    // Constructed after printer_, following declaration order, because it is built from
    // printer_.address().
    hvtest::NoDeviceIdAgent snmp_{printer_.address()};
    hvbidi_printer_tag* handle_ = nullptr;
};

TEST_P(MaintenanceExports, EveryCommandReachesThePrinterAndReportsSuccess) {
    for (const MaintenanceRow& row : MaintenanceRows()) {
        SCOPED_TRACE(row.name);
        // Prefilled so that a success must reset both the code and the detail, not merely leave
        // them untouched.
        hvbidi_error_tag error{-5, "stale"};
        row.call(lib_, handle_, &error);
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.detail, nullptr);
        std::vector<hvtest::Record> want;
        // Maintenance-mode rows expect the tag-22 record of eight zeros first in the same request,
        // then the command's own record.
        if (row.maintenance_mode) {
            want.push_back({22, Zeros(8)});
        }
        want.push_back({row.request_tag, row.payload});
        EXPECT_EQ(LastRecords(), want);
    }
    // Across all rows, the fake printer recorded no error.
    EXPECT_TRUE(printer_.errors().empty());
}

TEST_P(MaintenanceExports, APrinterResultCodeReachesTheErrorRecord) {
    const Library& lib = lib_;
    for (const MaintenanceRow& row : MaintenanceRows()) {
        SCOPED_TRACE(row.name);
        // A one-off answer carrying result 0x105 replaces the scripted success for this row; the
        // code must come through unchanged and with no detail text.
        printer_.Once(row.request_tag, Answering({Answer(row.reply_tag, 0x105)}));
        hvbidi_error_tag error{};
        row.call(lib_, handle_, &error);
        EXPECT_EQ(error.code, 0x105);
        EXPECT_EQ(error.detail, nullptr);
    }
    // All bits set is the library's own -1, but still without a detail text.
    printer_.Once(69, Answering({Answer(49, -1)}));
    hvbidi_error_tag error{};
    CALL(hvbidiprv_backup_eeprom, handle_, &error);
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.detail, nullptr);
}

TEST_P(MaintenanceExports, MissingOrShortAnswersAreInvalidReplies) {
    const Library& lib = lib_;
    struct Case {
        const char* name;
        std::vector<hvtest::Record> records;  // the answer to the command's own record
    } cases[] = {
        {"15 bytes", {Answer(33, 0, 15)}},
        {"another tag", {Answer(34, 0)}},
    };
    for (const auto& c : cases) {
        // Each case answers the clock command (tag 29) once; a 15-byte record and one tagged 34
        // instead of the expected 33 both come back as 1006.
        printer_.Once(29, Answering(c.records));
        hvbidi_error_tag error{};
        CALL(hvbidiprv_update_realtime_clock, handle_, 1, &error);
        EXPECT_EQ(error.code, 1006) << c.name;
        EXPECT_EQ(error.detail, nullptr) << c.name;
    }
    // A success afterwards clears the record again.
    hvbidi_error_tag error{1006, "stale"};
    CALL(hvbidiprv_update_realtime_clock, handle_, 1, &error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);
}

TEST_P(MaintenanceExports, FetchesReturnTheirDocumentOrNull) {
    const Library& lib = lib_;
    for (const Fetch& f : Fetches()) {
        SCOPED_TRACE(f.name);
        // Complete: a document the caller frees.
        Bytes data = Zeros(f.complete);
        // Byte 8 is set to 42 so that the one named member read below can be checked; every other
        // byte of the record is zero.
        data[8] = 0x2A;
        printer_.Once(f.tag, Answering({hvtest::Record{f.tag, data}}));
        hvbidi_error_tag error{-5, "stale"};
        const char* text = f.call(lib_, handle_, &error);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.detail, nullptr);
        const nlohmann::json doc = nlohmann::json::parse(text);
        // doc.size counts top-level members: 76 for tag 178 and 44 for tag 198.
        EXPECT_EQ(doc.size(), f.members);
        // No space anywhere in the text: the document is expected in compact form.
        EXPECT_EQ(std::string(text).find(' '), std::string::npos);
        EXPECT_EQ(doc.value(f.tag == 178 ? "wiper_color_a" : "platen_sensor_obstacle", 0), 0x2A);
        CALL(hvbidiprv_free_string, text);
        // A fetch sends a single record with no tag-22 record ahead of it, which is why the
        // expected list holds one entry.
        EXPECT_EQ(LastRecords(), (std::vector<hvtest::Record>{
                                     {f.tag, Bytes{f.tag == 178 ? std::uint8_t{2} : std::uint8_t{3},
                                                   0, 0, 0, 0, 0, 0, 0}}}));

        struct Case {
            const char* name;
            hvtest::Record answer;
            std::int32_t code;
        } cases[] = {
            {"printer error", Answer(f.tag, 9, 16), 9},
            {"cut report", Answer(f.tag, 0, f.complete - 1), 1006},
            {"below the minimum", Answer(f.tag, 9, 15), 1006},
        };
        // Result 9 in a 16-byte record is reported as 9. A record one byte short of complete gives
        // 1006 even with result 0. A 15-byte record gives 1006 despite result 9, so a record under
        // 16 bytes is not read for its result.
        for (const auto& c : cases) {
            printer_.Once(f.tag, Answering({c.answer}));
            hvbidi_error_tag e{};
            EXPECT_EQ(f.call(lib_, handle_, &e), nullptr) << c.name;
            EXPECT_EQ(e.code, c.code) << c.name;
            EXPECT_EQ(e.detail, nullptr) << c.name;
        }
    }
}

TEST_P(MaintenanceExports, TextsAreNeverReadPastTheirEnd) {
    // Blocks of exactly the size the caller owns, so that AddressSanitizer sees an over-read.
    auto shortText = std::make_unique<char[]>(4);
    // Four bytes, the text and its NUL, with nothing after them.
    std::memcpy(shortText.get(), "SN1", 4);
    auto fullText = std::make_unique<char[]>(18);  // 18 characters and no NUL
    std::memcpy(fullText.get(), "ABCDEFGHIJKLMNOPQR", 18);
    auto mac = std::make_unique<char[]>(6);
    // Six bytes with no NUL, the exact length of the address field.
    std::memcpy(mac.get(), "\x01\x02\x03\x04\x05\x06", 6);

    hvbidi_error_tag error{};
    {
        const Library& lib = lib_;
        CALL(hvbidiprv_update_serial_number, handle_, shortText.get(), &error);
        EXPECT_EQ(error.code, 0);
        // The serial text ends at its NUL and is padded to 32 bytes with 29 zeros.
        EXPECT_EQ(LastRecords().back().data, Cat(Text("SN1"), Zeros(29)));
        CALL(hvbidiprv_update_18digit_code, handle_, fullText.get(), &error);
        EXPECT_EQ(error.code, 0);
        // All 18 characters are sent and nothing beyond them is read; 14 zeros pad the field to
        // 32.
        EXPECT_EQ(LastRecords().back().data, Cat(Text("ABCDEFGHIJKLMNOPQR"), Zeros(14)));
        CALL(hvbidiprv_update_mac_address, handle_, mac.get(), &error);
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(LastRecords().back().data, (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    }

    // A null text is refused before anything is sent.
    const std::size_t before = printer_.requests().size();
    // Each lambda passes null where the text goes; every one must answer 1000 with a null detail.
    const ExportCall nulls[] = {
        [](const Library& lib, Handle* h, Err* e) {
            CALL(hvbidiprv_update_serial_number, h, nullptr, e);
        },
        [](const Library& lib, Handle* h, Err* e) {
            CALL(hvbidiprv_update_18digit_code, h, nullptr, e);
        },
        [](const Library& lib, Handle* h, Err* e) {
            CALL(hvbidiprv_update_mac_address, h, nullptr, e);
        },
    };
    for (const ExportCall& call : nulls) {
        hvbidi_error_tag e{};
        call(lib_, handle_, &e);
        EXPECT_EQ(e.code, 1000);
        EXPECT_EQ(e.detail, nullptr);
    }
    EXPECT_EQ(printer_.requests().size(), before);
}

TEST_P(MaintenanceExports, ANullHandleIsRefusedWithoutTalkingToThePrinter) {
    // Connection count before the calls; a null handle must not open any connection.
    const std::size_t connections = printer_.connections();
    for (const MaintenanceRow& row : MaintenanceRows()) {
        hvbidi_error_tag error{};
        row.call(lib_, nullptr, &error);
        EXPECT_EQ(error.code, 1000) << row.name;
        // A null handle names the argument in the detail as "printer", unlike the null-text
        // refusals, which leave the detail null.
        EXPECT_STREQ(error.detail, "printer") << row.name;
        row.call(lib_, nullptr, nullptr);  // nothing to report into, and no crash
    }
    for (const Fetch& f : Fetches()) {
        hvbidi_error_tag error{};
        EXPECT_EQ(f.call(lib_, nullptr, &error), nullptr);
        EXPECT_EQ(error.code, 1000) << f.name;
        EXPECT_STREQ(error.detail, "printer") << f.name;
        EXPECT_EQ(f.call(lib_, nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(printer_.connections(), connections);
}

// Names the two instances ByAddress and BySpoolerName in test output.
INSTANTIATE_TEST_SUITE_P(Routes, MaintenanceExports,
                         ::testing::Values(Route::kAddress, Route::kSpooler),
                         [](const ::testing::TestParamInfo<Route>& param) {
                             return param.param == Route::kAddress ? "ByAddress" : "BySpoolerName";
                         });

// Opening by a name the spooler does not know still returns a handle; the failure shows only when
// a command is sent, as code 1001.
TEST(MaintenanceExportsSpooler, AnUnknownPrinterNameShowsAtTheFirstCommand) {
    hvtest::TempRoot root;
    const Library& lib = Library::Shared();
    ASSERT_TRUE(lib.loaded());
    hvbidi_error_tag error{};
    hvbidi_printer_tag* handle = CALL(hvbidiprv_open_printer, "No Such Printer", &error);
    ASSERT_NE(handle, nullptr);
    CALL(hvbidiprv_backup_eeprom, handle, &error);
    EXPECT_EQ(error.code, 1001);
    CALL(hvbidiprv_close_printer, handle);
}

}  // namespace
