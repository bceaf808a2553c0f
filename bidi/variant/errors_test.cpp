// The error record of the maintenance tool's archive: every export reports a null printer, and
// a failing operation reports the library's code or the printer's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hvbidi.h"
#include "platform/spooler.h"
#include "testing/fake_printer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace {

// Tests the error record that the maintenance tool's exports fill in. A table of lambdas calls
// each printer export with a null handle, and each lambda reports whether the export's failure
// value came back. Every call runs twice: once with a record that must end up holding code 1000
// and detail "printer", and once with no record at all. A fixture opens a printer by name and
// updates its host name, so codes raised by the library (1001, 1002, 1006) can be told apart from
// a result code the printer sends back (7). Every record starts as {-5, "stale"}, so a passing
// check shows that the export wrote both fields.
struct NullCase {
    const char* name;
    std::function<bool(hvbidi_error_tag*)> call;  // true when the failure value came back
};

// Used by exports that return a pointer, where null is their failure value.
bool Null(const void* p) {
    return p == nullptr;
}

// Built once as a function-local static and returned by reference, so both runs of the test walk
// the same table.
const std::vector<NullCase>& NullCases() {
    // The schedules and the address bytes are static and zero-filled, so the pointers the lambdas
    // pass stay valid for the whole program; with a null printer their contents do not matter.
    static const hvbidi_circulation_schedule_tag circulation{};
    static const hvbidi_humidify_schedule_tag humidify{};
    static const unsigned char ipv4[12] = {};
    static const std::vector<NullCase> cases = {
        {"fetch_identifiers", [](auto e) { return Null(hvbidi_fetch_identifiers(nullptr, e)); }},
        {"fetch_hostname", [](auto e) { return Null(hvbidi_fetch_hostname(nullptr, e)); }},
        {"update_hostname",
         [](auto e) {
             // A void export has no return value to test, so the lambda returns true and the check
             // rests on the error record alone.
             hvbidi_update_hostname(nullptr, "h", e);
             return true;
         }},
        {"fetch_ip_address_configuration",
         [](auto e) { return hvbidi_fetch_ip_address_configuration(nullptr, e) == 0; }},
        {"update_ip_address_configuration",
         [](auto e) {
             hvbidi_update_ip_address_configuration(nullptr, 1, e);
             return true;
         }},
        {"update_ipv4_address",
         [](auto e) {
             hvbidi_update_ipv4_address(nullptr, ipv4, e);
             return true;
         }},
        {"update_white_color_alignment",
         [](auto e) {
             hvbidi_update_white_color_alignment(nullptr, 1, 2, 3, e);
             return true;
         }},
        {"reset_white_color_alignment",
         [](auto e) {
             hvbidi_reset_white_color_alignment(nullptr, 1, e);
             return true;
         }},
        {"update_carriage_round_trip",
         [](auto e) {
             // The table's name is shorter than the export's; SCOPED_TRACE prints only the name.
             hvbidi_update_carriage_round_trip_misalignment_correction(nullptr, 1, 2, e);
             return true;
         }},
        {"reset_carriage_round_trip",
         [](auto e) {
             hvbidi_reset_carriage_round_trip_misalignment_correction(nullptr, e);
             return true;
         }},
        {"update_belt_pitch",
         [](auto e) {
             hvbidi_update_belt_pitch_print_head_length_correction(nullptr, 1, 2, 3, 4, e);
             return true;
         }},
        {"update_local_time",
         [](auto e) {
             hvbidi_update_local_time(nullptr, 0, e);
             return true;
         }},
        {"update_circulation_schedule",
         [](auto e) {
             hvbidi_update_circulation_schedule(nullptr, &circulation, e);
             return true;
         }},
        {"fetch_circulation_schedule",
         [](auto e) { return Null(hvbidi_fetch_circulation_schedule(nullptr, e)); }},
        {"fetch_log",
         [](auto e) {
             // Both output arguments are null as well, yet the test still expects detail "printer"
             // for this call.
             hvbidi_fetch_log(nullptr, nullptr, nullptr, e);
             return true;
         }},
        {"load_eeprom_block_data",
         [](auto e) { return Null(hvbidi_load_eeprom_block_data(nullptr, 0x8011, e)); }},
        {"update_print_head_serial",
         [](auto e) {
             hvbidi_update_print_head_serial_number_with_index(nullptr, 0, 1, "S", e);
             return true;
         }},
        {"update_v_rating",
         [](auto e) {
             hvbidi_update_v_rating_with_index(nullptr, 0, 1, 2, e);
             return true;
         }},
        {"update_v_rating_adjustment",
         [](auto e) {
             hvbidi_update_v_rating_adjustment(nullptr, 0, 1, 2, e);
             return true;
         }},
        {"reset_v_rating_adjustment",
         [](auto e) {
             hvbidi_reset_v_rating_adjustment(nullptr, 0, e);
             return true;
         }},
        {"update_color_firing",
         [](auto e) {
             hvbidi_update_color_firing_adjustment_with_index(nullptr, 0, 1, 2, 4, 6, 8, e);
             return true;
         }},
        {"reset_color_firing",
         [](auto e) {
             hvbidi_reset_color_firing_adjustment_with_index(nullptr, 0, 1, e);
             return true;
         }},
        {"update_white_firing",
         [](auto e) {
             hvbidi_update_white_firing_adjustment_with_index(nullptr, 0, 1, 2, 4, 6, 8, e);
             return true;
         }},
        {"reset_white_firing",
         [](auto e) {
             hvbidi_reset_white_firing_adjustment_with_index(nullptr, 0, 1, e);
             return true;
         }},
        {"update_special_firing",
         [](auto e) {
             hvbidi_update_special_firing_adjustment_with_index(nullptr, 0, 1, 2, 4, 6, 8, e);
             return true;
         }},
        {"reset_special_firing",
         [](auto e) {
             hvbidi_reset_special_firing_adjustment_with_index(nullptr, 0, 1, e);
             return true;
         }},
        {"update_color_heads",
         [](auto e) {
             hvbidi_update_color_heads_alignment(nullptr, 1, 3, e);
             return true;
         }},
        {"update_white_heads",
         [](auto e) {
             hvbidi_update_white_heads_alignment(nullptr, 1, 3, e);
             return true;
         }},
        {"update_special_heads",
         [](auto e) {
             hvbidi_update_special_heads_alignment(nullptr, 1, 3, e);
             return true;
         }},
        {"reset_color_heads",
         [](auto e) {
             hvbidi_reset_color_heads_alignment(nullptr, 1, e);
             return true;
         }},
        {"reset_white_heads",
         [](auto e) {
             hvbidi_reset_white_heads_alignment(nullptr, 1, e);
             return true;
         }},
        {"reset_special_heads",
         [](auto e) {
             hvbidi_reset_special_heads_alignment(nullptr, 1, e);
             return true;
         }},
        {"update_humidify_schedule",
         [](auto e) {
             hvbidi_update_humidify_schedule(nullptr, &humidify, e);
             return true;
         }},
        {"fetch_humidify_schedule",
         [](auto e) { return Null(hvbidi_fetch_humidify_schedule(nullptr, e)); }},
        {"update_humidify_extension",
         [](auto e) {
             hvbidi_update_humidify_extension(nullptr, 1, e);
             return true;
         }},
        {"fetch_humidify_extension",
         [](auto e) { return hvbidi_fetch_humidify_extension(nullptr, e) == 0; }},
    };
    return cases;
}

TEST(ToolErrors, EveryPrinterExportReportsANullPrinter) {
    for (const NullCase& c : NullCases()) {
        SCOPED_TRACE(c.name);
        // A fresh stale record for each case, so one export's write cannot satisfy the next one's
        // checks.
        hvbidi_error_tag error{-5, "stale"};
        EXPECT_TRUE(c.call(&error));
        EXPECT_EQ(error.code, 1000);
        ASSERT_NE(error.detail, nullptr);
        EXPECT_STREQ(error.detail, "printer");
        EXPECT_TRUE(c.call(nullptr));  // no record: nothing reported, nothing crashes
    }
}

TEST(ToolErrors, OpenCloseAndFreeAcceptNulls) {
    hvbidi_error_tag error{-5, "stale"};
    // A null name fails the open itself with code 1000, and the detail names the argument as
    // "printer_name", not "printer".
    EXPECT_EQ(hvbidi_open_printer(nullptr, &error), nullptr);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer_name");
    // These three calls take no error record; the test passes as long as none of them crashes.
    hvbidi_close_printer(nullptr);
    hvbidi_free_string(nullptr);
    hvbidi_free_eeprom_block_data(nullptr);
}

// Failures of a real operation: the spooler lookup at the operation, the port's monitor, and the
// printer's own refusal.
class ToolFailures : public ::testing::Test {
  protected:
    // The code and detail of one host-name update on the named printer.
    std::pair<std::int32_t, std::string> Update(const char* name) {
        // Open and update share one record, so the code returned by this method comes from the
        // update unless the open fails first.
        hvbidi_error_tag error{-5, "stale"};
        hvbidi_printer_tag* p = hvbidi_open_printer(name, &error);
        EXPECT_NE(p, nullptr);  // nothing is looked up at the open
        EXPECT_EQ(error.code, 0);
        hvbidi_update_hostname(p, "HVQ-9", &error);
        hvbidi_close_printer(p);
        // A missing detail becomes an empty string, which lets the pair compare equal to {7, ""}
        // when the printer refuses without any text.
        return {error.code, error.detail != nullptr ? error.detail : ""};
    }
    hvtest::TempRoot root_;
    hvtest::FakePrinter printer_;
};

TEST_F(ToolFailures, CodesOfTheLibraryAndOfThePrinter) {
    // The port's monitor is "Local Port", not the standard TCP/IP monitor. The test expects the
    // update on this printer to fail with 1002.
    hv::spooler::PortInfo local;
    local.name = "LPT1:";
    local.monitor = "Local Port";
    ASSERT_TRUE(hvtest::AddSpoolerPrinter("On a local port", local));
    ASSERT_TRUE(hvtest::AddSpoolerPrinter("On the network", hvtest::TcpPort(printer_.address())));
    printer_.On(22, {{hvtest::RecordBuilder(48).Result(0)}, {}});
    printer_.On(74, {{hvtest::RecordBuilder(63).Result(0).Zeros(4)}, {}});
    // Once answers only the next 74 request, with result 7. Later 74 requests get the On reply
    // with result 0, so the first network update sees 7 and the second sees 0.
    printer_.Once(74, {{hvtest::RecordBuilder(63).Result(7).Zeros(4)}, {}});

    // This name is never added to the spooler, yet the open still succeeds. The lookup happens at
    // the update, which reports 1001.
    EXPECT_EQ(Update("Not installed").first, 1001);
    EXPECT_EQ(Update("On a local port").first, 1002);
    // The printer's own result code passes through as the record's code, with no detail.
    EXPECT_EQ(Update("On the network"), (std::pair<std::int32_t, std::string>{7, ""}));
    EXPECT_EQ(Update("On the network").first, 0);
    // With this fault, the printer closes the connection on the next request without replying, and
    // the update reports 1006.
    hvtest::Fault cut;
    cut.close_without_reply = true;
    printer_.FaultNext(cut);
    EXPECT_EQ(Update("On the network").first, 1006);
}

}  // namespace
