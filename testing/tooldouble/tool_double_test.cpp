// The double answers as the library would (null handle, scripted failures, owned results) and
// records what the caller passed.
#include "testing/tool_double.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hvbidi.h"

namespace hvtest::tool {
namespace {

// The one-time 1011 answers the first fetch; the second fetch falls through to the standing
// "printer-1".
TEST(ToolDouble, RecordsArgumentsAndAnswersOnceBeforeTheStandingScript) {
    ScopedDouble d;
    d->Script("hvbidi_fetch_hostname", {0, "printer-1", 0});
    d->ScriptOnce("hvbidi_fetch_hostname", {1011, std::nullopt, 0});
    // Starts with stale values to show that a successful open overwrites them with code 0 and a
    // null detail.
    hvbidi_error_tag error{-5, "stale"};
    hvbidi_printer_tag* p = hvbidi_open_printer("HVQ-9 A", &error);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(hvbidi_fetch_hostname(p, &error), nullptr);
    EXPECT_EQ(error.code, 1011);
    const char* text = hvbidi_fetch_hostname(p, &error);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "printer-1");
    // Freed so the ScopedDouble destructor finds no outstanding result.
    hvbidi_free_string(text);
    const unsigned char ipv4[12] = {192, 168, 0, 7, 255, 255, 255, 0, 192, 168, 0, 254};
    hvbidi_update_ipv4_address(p, ipv4, &error);
    hvbidi_update_white_firing_adjustment_with_index(p, 1, 1, 8, 6, 2, 4, &error);
    hvbidi_close_printer(p);

    const auto ipv4Calls = d->calls("hvbidi_update_ipv4_address");
    ASSERT_EQ(ipv4Calls.size(), 1u);
    EXPECT_EQ(ipv4Calls[0].printer, "HVQ-9 A");
    EXPECT_EQ(ipv4Calls[0].bytes, Bytes(ipv4, ipv4 + 12));
    const auto firing = d->calls("hvbidi_update_white_firing_adjustment_with_index");
    ASSERT_EQ(firing.size(), 1u);
    EXPECT_EQ(firing[0].ints, (std::vector<std::int64_t>{1, 1, 8, 6, 2, 4}));
    EXPECT_EQ(d->calls().back().function, "hvbidi_close_printer");
}

TEST(ToolDouble, NullHandleFailedOpenAndBlocks) {
    ScopedDouble d;
    hvbidi_error_tag error{};
    // Needs no script: the null handle alone yields code 1000 with detail "printer".
    hvbidi_update_local_time(nullptr, 5, &error);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
    d->ScriptOnce("hvbidi_open_printer", {1001, std::nullopt, 0});
    EXPECT_EQ(hvbidi_open_printer("gone", &error), nullptr);
    EXPECT_EQ(error.code, 1001);

    // The failed open added no handle, so only this handle has to be closed.
    hvbidi_printer_tag* p = hvbidi_open_printer("HVQ-9 A", &error);
    // Run succeeds with the default answer, but no block is set yet, so the load reports 1006.
    EXPECT_EQ(hvbidi_load_eeprom_block_data(p, 0x8011, &error), nullptr);
    EXPECT_EQ(error.code, 1006);
    d->SetEepromBlock(0x8011, {3, 4, {1, 2, 3}});
    hvbidi_eeprom_block* b = hvbidi_load_eeprom_block_data(p, 0x8011, &error);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 3u);
    EXPECT_EQ(b->data[2], 3);
    // Checked before the free; the destructor then expects zero.
    EXPECT_EQ(d->outstandingResults(), 1);
    hvbidi_free_eeprom_block_data(b);
    hvbidi_close_printer(p);
}

TEST(ToolDouble, FirmwareUpdaterFunctions) {
    ScopedDouble d;
    hvbidi_error_tag error{};
    hvbidi_printer_tag* p = hvbidi_open_printer("HVQ-9 A", &error);
    // Unscripted, the default code 0 makes the check pass.
    EXPECT_TRUE(hvbidi_is_maintenance_mode_acceptable(p, &error));
    d->ScriptOnce("hvbidi_is_maintenance_mode_acceptable", {1009, std::nullopt, 0});
    EXPECT_FALSE(hvbidi_is_maintenance_mode_acceptable(p, &error));
    EXPECT_EQ(error.code, 1009);
    const unsigned char a[] = {1, 2};
    const unsigned char b[] = {3};
    const hvbidi_firmware_part parts[] = {{1, 0, 0x01020003u, 2, a}, {6, 0, 0x00010000u, 1, b}};
    hvbidi_update_firmware(p, parts, 2, &error);
    hvbidi_close_printer(p);
    const auto calls = d->calls("hvbidi_update_firmware");
    ASSERT_EQ(calls.size(), 1u);
    // The count 2 comes first, then type, reserved, version and size for each part.
    EXPECT_EQ(calls[0].ints, (std::vector<std::int64_t>{2, 1, 0, 0x01020003, 2, 6, 0, 0x10000, 1}));
    EXPECT_EQ(calls[0].bytes, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace hvtest::tool
