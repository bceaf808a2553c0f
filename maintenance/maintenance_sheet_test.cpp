// The wizard sheet on the headless host with the library's double: the wrapper pattern, what
// each wrapper passes and stores, messages for result codes, buttons, jumps and the About box.
#include "maintenance_sheet.h"
#include "assets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "app.h"
#include "pages.h"
#include "platform/ui/control.h"
#include "platform/ui/headless_windows.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "testing/temp_root.h"
#include "testing/tool_double.h"

namespace maintenance {
namespace {

using hvtest::tool::Answer;
using hvtest::tool::Bytes;
using hvtest::tool::Call;
using Ints = std::vector<std::int64_t>;
namespace wiz = hv::ui::wizard;

// Fixture building a full sheet on the headless host with the library double installed; each test
// inspects the double's recorded calls.
class SheetTest : public ::testing::Test {
  protected:
    // The printer name carries a non-ASCII letter so the tests can check that wrappers pass it to
    // the library as UTF-8.
    void SetUp() override {
        app_.Configure("/opt/hvq9/HVQ9Maintenance", u"");
        sheet_.State().printerName = u"HVQ-9 \u00C4";
    }
    // The calls of the last wrapper, without open and close.
    std::vector<Call> Operations() const {
        // Keeps only the operation itself: open and close are dropped, and so are the two calls
        // that hand library strings and EEPROM blocks back.
        std::vector<Call> out;
        for (const Call& c : double_->calls()) {
            if (c.function != "hvbidi_open_printer" && c.function != "hvbidi_close_printer" &&
                c.function != "hvbidi_free_string" &&
                c.function != "hvbidi_free_eeprom_block_data") {
                out.push_back(c);
            }
        }
        return out;
    }
    // Every recorded function name in call order, open and close included.
    std::vector<std::string> Functions() const {
        std::vector<std::string> out;
        for (const Call& c : double_->calls()) {
            out.push_back(c.function);
        }
        return out;
    }

    // Members are built in this order and destroyed in reverse: the double and the headless
    // windows exist before the app and sheet, and sheet_ takes app_'s demo mode, so app_ must stay
    // declared before it.
    hvtest::TempRoot root_;
    hvtest::tool::ScopedDouble double_;
    hv::ui::HeadlessWindows ui_;
    CYuktToolApp app_;
    CYuktSheet sheet_{app_.demoMode(), u"HVQ9Maintenance"};
};

// One wrapper call opens the printer, runs one operation and closes, even when the operation
// fails; a failed open returns its code without a close, and demo mode makes no library call at
// all.
TEST_F(SheetTest, WrapperOpensByUtf8NameRunsOneOperationAndAlwaysCloses) {
    EXPECT_EQ(sheet_.Printer().UpdateLocalTime(1700000000), 0);
    EXPECT_EQ(Functions(),
              (std::vector<std::string>{"hvbidi_open_printer", "hvbidi_update_local_time",
                                        "hvbidi_close_printer"}));
    // The UTF-16 name with the letter U+00C4 must reach the library as its two-byte UTF-8 form.
    EXPECT_EQ(double_->calls()[0].printer, "HVQ-9 \xC3\x84");
    EXPECT_EQ(double_->calls()[1].ints, (Ints{1700000000}));

    double_->Reset();
    // ScriptOnce gives only the next call to this function the scripted result; here 19 is
    // returned and the close still follows.
    double_->ScriptOnce("hvbidi_update_local_time", {19, std::nullopt, 0});
    EXPECT_EQ(sheet_.Printer().UpdateLocalTime(5), 19);
    EXPECT_EQ(Functions().back(), "hvbidi_close_printer");

    double_->Reset();
    // Open answers 1000, so the wrapper returns that code and never reaches the operation or the
    // close.
    double_->ScriptOnce("hvbidi_open_printer", {1000, std::nullopt, 0});
    EXPECT_EQ(sheet_.Printer().UpdateLocalTime(5), 1000);
    EXPECT_EQ(Functions(), (std::vector<std::string>{"hvbidi_open_printer"}));

    double_->Reset();
    // After demo mode is on, both wrappers report success and the double stays empty.
    app_.EnableDemoMode();
    EXPECT_EQ(sheet_.Printer().UpdateLocalTime(5), 0);
    EXPECT_EQ(sheet_.Printer().ResetWhiteColorAlignment(), 0);
    EXPECT_TRUE(double_->calls().empty());
}

// One table row: a label for the trace, the wrapper call with any head chosen first, and the
// single library function, integer arguments and text it must produce.
struct Marshal {
    const char* name;
    std::function<int(CYuktSheet&)> run;
    const char* function;
    Ints ints;
    std::string text = {};
};

// Each row checks one wrapper against its library call. Firing values are doubled and kept to a
// byte, and the head picks both the function (colour, white or special) and an index that is 0 for
// even heads and 1 for odd ones. For white and special heads the four values are passed in reverse
// order.
TEST_F(SheetTest, EachWrapperPassesItsValuesInTheLibrarysOrder) {
    const std::vector<Marshal> rows = {
        {"firing colour B",
         [](CYuktSheet& s) {
             s.State().firingHead = 1;
             return s.Printer().UpdateFiringAdjustment(1, 2, 3, 4);
         },
         "hvbidi_update_color_firing_adjustment_with_index",
         {1, 1, 2, 4, 6, 8}},
        {"firing colour A",
         [](CYuktSheet& s) {
             s.State().firingHead = 0;
             return s.Printer().UpdateFiringAdjustment(1, 2, 3, 4);
         },
         "hvbidi_update_color_firing_adjustment_with_index",
         {0, 1, 2, 4, 6, 8}},
        {"firing white A",
         [](CYuktSheet& s) {
             s.State().firingHead = 2;
             return s.Printer().UpdateFiringAdjustment(1, 2, 3, 4);
         },
         "hvbidi_update_white_firing_adjustment_with_index",
         {0, 1, 8, 6, 2, 4}},
        {"firing special B",
         [](CYuktSheet& s) {
             s.State().firingHead = 5;
             return s.Printer().UpdateFiringAdjustment(1, 2, 3, 4);
         },
         "hvbidi_update_special_firing_adjustment_with_index",
         {1, 1, 8, 6, 2, 4}},
        {"firing doubled to a byte",
         [](CYuktSheet& s) {
             // Doubling wraps to a byte: -1 becomes -2, sent as 254; 128 becomes 256, sent as 0; 5
             // becomes 10.
             s.State().firingHead = 0;
             return s.Printer().UpdateFiringAdjustment(-1, 128, 0, 5);
         },
         "hvbidi_update_color_firing_adjustment_with_index",
         {0, 1, 254, 0, 0, 10}},
        {"firing reset white B",
         [](CYuktSheet& s) {
             s.State().firingHead = 3;
             return s.Printer().ResetFiringAdjustment();
         },
         "hvbidi_reset_white_firing_adjustment_with_index",
         {1, 1}},
        {"heads colour",
         [](CYuktSheet& s) {
             s.State().positionHead = 1;
             return s.Printer().UpdateHeadsAlignment(5);
         },
         "hvbidi_update_color_heads_alignment",
         {1, 5}},
        {"heads white",
         [](CYuktSheet& s) {
             // Head alignment is not doubled: -3 is sent as the byte 253.
             s.State().positionHead = 2;
             return s.Printer().UpdateHeadsAlignment(-3);
         },
         "hvbidi_update_white_heads_alignment",
         {1, 253}},
        {"heads special",
         [](CYuktSheet& s) {
             s.State().positionHead = 4;
             return s.Printer().ResetHeadsAlignment();
         },
         "hvbidi_reset_special_heads_alignment",
         {1}},
        {"white/colour",
         [](CYuktSheet& s) { return s.Printer().UpdateWhiteColorAlignment(3, -2); },
         "hvbidi_update_white_color_alignment",
         {1, 252, 6}},
        {"carriage",
         [](CYuktSheet& s) { return s.Printer().UpdateCarriageRoundTripCorrection(7, 9); },
         "hvbidi_update_carriage_round_trip_misalignment_correction",
         {9, 7}},
        {"belt pitch",
         [](CYuktSheet& s) { return s.Printer().UpdateBeltPitchCorrection(1, 2, 3, 4); },
         "hvbidi_update_belt_pitch_print_head_length_correction",
         {1, 2, 3, 4}},
        {"V-rating adjustment",
         [](CYuktSheet& s) { return s.Printer().UpdateVRatingAdjustment(5, 6); },
         "hvbidi_update_v_rating_adjustment",
         {0, 5, 6}},
        {"V-rating white A",
         [](CYuktSheet& s) {
             s.State().replacementHead = 2;
             return s.Printer().UpdateVRating(9);
         },
         "hvbidi_update_v_rating_with_index",
         {1, 0, 9}},
        {"serial white B",
         [](CYuktSheet& s) {
             s.State().replacementHead = 3;
             return s.Printer().UpdatePrintHeadSerialNumber(u"6WA1234");
         },
         "hvbidi_update_print_head_serial_number_with_index",
         {1, 1},
         "6WA1234"},
        {"IP configuration",
         [](CYuktSheet& s) { return s.Printer().UpdateIpAddressConfiguration(1); },
         "hvbidi_update_ip_address_configuration",
         {1}},
        {"humidify extension",
         [](CYuktSheet& s) { return s.Printer().UpdateHumidifyExtension(3); },
         "hvbidi_update_humidify_extension",
         {3}},
        {"host name",
         [](CYuktSheet& s) { return s.Printer().UpdateHostname(u"Drucker-\u00C4"); },
         "hvbidi_update_hostname",
         {},
         "Drucker-\xC3\x84"},
    };
    // The double is reset per row so exactly one operation is left after filtering.
    for (const Marshal& r : rows) {
        SCOPED_TRACE(r.name);
        double_->Reset();
        EXPECT_EQ(r.run(sheet_), 0);
        const std::vector<Call> ops = Operations();
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].function, r.function);
        EXPECT_EQ(ops[0].ints, r.ints);
        EXPECT_EQ(ops[0].text, r.text);
    }
}

// The schedule and address wrappers pass byte records, checked here byte by byte.
TEST_F(SheetTest, RecordsOfTheScheduleAndAddressUpdates) {
    // Only the first two slots are used; the count of 2 passed below tells the wrapper how many to
    // send.
    const std::array<std::int32_t, 8> times{0x0600, 0x121E};
    const std::array<std::int32_t, 8> flags{0, 1};
    ASSERT_EQ(sheet_.Printer().UpdateCirculationSchedule(2, times, flags), 0);
    std::array<std::int32_t, 7> starts;
    std::array<std::int32_t, 7> ends;
    starts.fill(kNoTime);
    ends.fill(kNoTime);
    starts[3] = 0x0900;
    ends[3] = 0x113B;
    ASSERT_EQ(sheet_.Printer().UpdateHumidifySchedule(7, starts, ends), 0);
    ASSERT_EQ(sheet_.Printer().UpdateIpv4Address(0xC0A80007u, 0xFFFFFF00u, 0xC0A800FEu), 0);
    const std::vector<Call> ops = Operations();
    ASSERT_EQ(ops.size(), 3u);
    ASSERT_EQ(ops[0].bytes.size(), 68u);
    // The 68-byte record starts with the count 2 as a little-endian 32-bit value; each entry then
    // holds the time's high and low bytes (0x0600 gives 6, 0 and 0x121E gives 18, 30) and its flag
    // plus one.
    EXPECT_EQ(Bytes(ops[0].bytes.begin(), ops[0].bytes.begin() + 20),
              (Bytes{2, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 18, 30, 0, 0, 2, 0, 0, 0}));
    ASSERT_EQ(ops[1].bytes.size(), 68u);
    EXPECT_EQ(ops[1].bytes[0], 7);
    // Day 3's 8-byte entry at offset 4 + 3 * 8 holds the day index, then start 0x0900 as 9, 0 and
    // end 0x113B as 17, 59.
    EXPECT_EQ(Bytes(ops[1].bytes.begin() + 4 + 3 * 8, ops[1].bytes.begin() + 4 + 4 * 8),
              (Bytes{3, 0, 0, 0, 9, 0, 17, 59}));
    // A day set to kNoTime keeps its index and has all four time bytes 0xFF.
    EXPECT_EQ(Bytes(ops[1].bytes.begin() + 4, ops[1].bytes.begin() + 12),
              (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Seven 8-byte entries after the 4-byte header end at byte 60, so the last 8 bytes of the 68
    // stay zero.
    EXPECT_EQ(Bytes(ops[1].bytes.end() - 8, ops[1].bytes.end()), Bytes(8, 0));
    // Address, mask and gateway each go high byte first: 0xC0A80007 becomes 192, 168, 0, 7.
    EXPECT_EQ(ops[2].bytes, (Bytes{192, 168, 0, 7, 255, 255, 255, 0, 192, 168, 0, 254}));
    // A count of 9 is out of range and is refused with kInvalidArgument.
    EXPECT_EQ(sheet_.Printer().UpdateCirculationSchedule(9, times, flags), kInvalidArgument);
}

// These four updates write the new value into the wizard state whether or not the printer accepts
// it.
TEST_F(SheetTest, UpdatesStoreTheirValueEvenWhenThePrinterFails) {
    for (const char* f : {"hvbidi_update_hostname", "hvbidi_update_ip_address_configuration",
                          "hvbidi_update_ipv4_address", "hvbidi_update_humidify_extension"}) {
        // Script, unlike ScriptOnce, makes every call to the function fail with 1011 for the rest
        // of the test.
        double_->Script(f, {1011, std::nullopt, 0});
    }
    EXPECT_EQ(sheet_.Printer().UpdateHostname(u"printer-2"), 1011);
    EXPECT_EQ(sheet_.Printer().UpdateIpAddressConfiguration(1), 1011);
    EXPECT_EQ(sheet_.Printer().UpdateIpv4Address(1, 2, 3), 1011);
    EXPECT_EQ(sheet_.Printer().UpdateHumidifyExtension(4), 1011);
    EXPECT_EQ(sheet_.State().hostName, u"printer-2");
    EXPECT_EQ(sheet_.State().ipConfiguration, 1);
    EXPECT_EQ(sheet_.State().humidifyExtension, 4);
    const Ipv4Settings& ip = sheet_.State().ipv4;
    EXPECT_EQ((std::array<std::uint32_t, 3>{ip.address, ip.mask, ip.gateway}),
              (std::array<std::uint32_t, 3>{1, 2, 3}));
}

// A fetch writes into the state only when it succeeds, except the humidify schedule, whose times
// are cleared before the fetch runs.
TEST_F(SheetTest, FetchesStoreOnSuccessOnlyAndTheHumidifyTimesAreClearedFirst) {
    // The host name starts as the state's own value, which the failing fetch must leave in place.
    EXPECT_EQ(sheet_.State().hostName, u"HVQ-9");
    double_->ScriptOnce("hvbidi_fetch_hostname", {1005, std::nullopt, 0});
    EXPECT_EQ(sheet_.Printer().FetchHostname(), 1005);
    EXPECT_EQ(sheet_.State().hostName, u"HVQ-9");
    double_->ScriptOnce("hvbidi_fetch_hostname", {0, "Drucker-\xC3\x84", 0});
    EXPECT_EQ(sheet_.Printer().FetchHostname(), 0);
    EXPECT_EQ(sheet_.State().hostName, u"Drucker-\u00C4");

    double_->ScriptOnce("hvbidi_fetch_circulation_schedule",
                        {0, R"({"06:00":"normal","18:30":"long"})", 0});
    ASSERT_EQ(sheet_.Printer().FetchCirculationSchedule(), 0);
    // A time not written as two-digit hours and minutes makes the reply invalid, and the schedule
    // from the earlier good fetch stays.
    double_->ScriptOnce("hvbidi_fetch_circulation_schedule", {0, R"({"6:0":"normal"})", 0});
    EXPECT_EQ(sheet_.Printer().FetchCirculationSchedule(), kInvalidReply);
    std::uint32_t count = 0;
    std::array<std::int32_t, 8> times{};
    std::array<std::int32_t, 8> flags{};
    EXPECT_EQ(CopyCirculationSchedule(sheet_.State().circulation, count, times, flags), 2u);
    // The second entry of the kept schedule: 18:30 as 0x121E, with its flag 1.
    EXPECT_EQ(times[1], 0x121E);
    EXPECT_EQ(flags[1], 1);

    // The first fetch succeeds and gives day 1 an end time; the failed fetch after it must still
    // have wiped that time.
    double_->ScriptOnce("hvbidi_fetch_humidify_schedule", {0, R"({"1":",17:00"})", 0});
    ASSERT_EQ(sheet_.Printer().FetchHumidifySchedule(), 0);
    double_->ScriptOnce("hvbidi_fetch_humidify_schedule", {1006, std::nullopt, 0});
    EXPECT_EQ(sheet_.Printer().FetchHumidifySchedule(), 1006);
    std::int32_t days = 0;
    std::array<std::int32_t, 7> starts{};
    std::array<std::int32_t, 7> ends{};
    EXPECT_EQ(CopyHumidifySchedule(sheet_.State().humidify, days, starts, ends), 7);
    EXPECT_EQ(ends[1], kNoTime);  // cleared before the failed fetch

    // The reply's integer is 0x105; only its low byte 5 is kept.
    double_->ScriptOnce("hvbidi_fetch_humidify_extension", {0, std::nullopt, 0x105});
    EXPECT_EQ(sheet_.Printer().FetchHumidifyExtension(), 0);
    const std::uint8_t ext = sheet_.State().humidifyExtension;
    EXPECT_EQ(ext, 5);  // the low byte
}

// Each EEPROM fetch reads its fields only if the block is long enough; a short block gives
// kInvalidReply, leaves the state and output arguments unchanged, and is still handed back to the
// library.
TEST_F(SheetTest, EepromFieldsAreReadOnlyFromABlockLongEnough) {
    Bytes ipv4(72, 0);
    // Address, mask and gateway are read high byte first from offsets 60, 64 and 68, so the IPv4
    // block needs 72 bytes; here 10, 0, 0, 7 at 60 gives 0x0A000007.
    ipv4[60] = 10, ipv4[63] = 7, ipv4[64] = 255, ipv4[68] = 10, ipv4[71] = 1;
    double_->SetEepromBlock(0x8011, {0, 0, ipv4});
    ASSERT_EQ(sheet_.Printer().FetchIpv4FromEeprom(), 0);
    const Ipv4Settings& ip = sheet_.State().ipv4;
    EXPECT_EQ(ip.address, 0x0A000007u);
    EXPECT_EQ(ip.mask, 0xFF000000u);
    EXPECT_EQ(ip.gateway, 0x0A000001u);

    // Each block set here is one byte shorter than its fetch accepts (71 is one short of the 72
    // the IPv4 fetch reads).
    double_->SetEepromBlock(0x8011, {0, 0, Bytes(71, 0xEE)});
    double_->SetEepromBlock(0x8013, {0, 0, Bytes(51, 0xEE)});
    double_->SetEepromBlock(0x8016, {0, 0, Bytes(437, 0xEE)});
    EXPECT_EQ(sheet_.Printer().FetchIpv4FromEeprom(), kInvalidReply);
    std::int16_t first = 11, second = 12;
    EXPECT_EQ(sheet_.Printer().FetchWhiteColorAlignmentValues(first, second), kInvalidReply);
    std::array<std::uint8_t, 6> ratings{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(sheet_.Printer().FetchVRatingValues(ratings), kInvalidReply);
    EXPECT_EQ(ip.address, 0x0A000007u);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(ratings[0], 1);
    // Every block went back to the library (the double checks at the end).
    EXPECT_EQ(double_->calls("hvbidi_free_eeprom_block_data").size(), 4u);
}

// In demo mode the wrappers answer with fixed values, send no job and make no library call.
TEST_F(SheetTest, DemonstrationAnswers) {
    app_.EnableDemoMode();
    bool sent = false;
    sheet_.Printer().SetJobSender([&](const std::u16string&, std::uint16_t) {
        sent = true;
        return 0;
    });
    std::u16string code, serial, mac;
    EXPECT_EQ(sheet_.Printer().FetchIdentifiers(code, serial, mac), 0);
    EXPECT_EQ(code, u"OHVQ224H0000000");
    EXPECT_EQ(serial, u"A0000000");
    EXPECT_EQ(mac, u"00-00-00-00-00-00");
    EXPECT_EQ(sheet_.Printer().PrintCheckPattern(178), 0);
    EXPECT_FALSE(sent);
    EXPECT_EQ(sheet_.Printer().FetchHumidifySchedule(), 0);
    std::int32_t days = 0;
    std::array<std::int32_t, 7> starts{};
    std::array<std::int32_t, 7> ends{};
    CopyHumidifySchedule(sheet_.State().humidify, days, starts, ends);
    // The demo humidify schedule fills days 1 and 3 with 0x0900 to 0x113B and leaves the other
    // days at -1.
    EXPECT_EQ(starts, (std::array<std::int32_t, 7>{-1, 0x0900, -1, 0x0900, -1, -1, -1}));
    EXPECT_EQ(ends, (std::array<std::int32_t, 7>{-1, 0x113B, -1, 0x113B, -1, -1, -1}));
    EXPECT_EQ(sheet_.Printer().FetchHumidifyExtension(), 0);
    const std::uint8_t ext = sheet_.State().humidifyExtension;
    EXPECT_EQ(ext, 2);
    sheet_.State().firingHead = 2;
    // Marks head 2 done so the demo reset can be seen to clear its flag.
    SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
    EXPECT_EQ(sheet_.Printer().ResetFiringAdjustment(), 0);
    EXPECT_FALSE(HeadFlag(sheet_.State().firingDone, 2));  // cleared before the demonstration test
    EXPECT_TRUE(double_->calls().empty());
}

// Heads outside 0 to 5 are refused with kInvalidArgument, give a V-rating of 0, set no flag and
// make no library call.
TEST_F(SheetTest, HeadIndexesOutsideTheTablesNeverWritePastThem) {
    for (const int head : {-1, 6, 1000}) {
        SCOPED_TRACE(head);
        sheet_.State().firingHead = head;
        SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
        EXPECT_EQ(sheet_.Printer().ResetFiringAdjustment(), kInvalidArgument);
        EXPECT_EQ(sheet_.Printer().UpdateFiringAdjustment(1, 2, 3, 4), kInvalidArgument);
        sheet_.State().replacementHead = head;
        SetHeadFlag(sheet_.State().replacementDone, sheet_.State().replacementHead, true);
        EXPECT_EQ(ReplacementHeadVRating(sheet_.State()), 0);
        EXPECT_EQ(sheet_.Printer().UpdateVRating(5), kInvalidArgument);
        sheet_.State().positionHead = head;
        SetHeadFlag(sheet_.State().positionDone, sheet_.State().positionHead, true);
    }
    EXPECT_TRUE(double_->calls().empty());
    // None of the three flag sets may have been touched by the bad indexes.
    for (int h = 0; h < 6; ++h) {
        EXPECT_FALSE(HeadFlag(sheet_.State().firingDone, h) ||
                     HeadFlag(sheet_.State().replacementDone, h) ||
                     HeadFlag(sheet_.State().positionDone, h));
    }
}

// Completion depends on the white heads: without them, firing heads 0 and 1 and position head 0
// suffice; with them, firing needs heads 0 to 3 and positions need heads 0 and 2.
TEST_F(SheetTest, CompletionChecksAndClassifiers) {
    struct Row {
        std::set<int> firing;
        std::set<int> position;
        int white;
        bool allFiring, allPositions;
    } rows[] = {
        {{0, 1}, {0}, 0, true, true},          {{0, 1}, {0}, 1, false, false},
        {{0, 1, 2, 3}, {0, 2}, 1, true, true}, {{0, 2, 3}, {2}, 1, false, false},
        {{1, 2, 3}, {0}, 0, false, true},
    };
    for (const Row& r : rows) {
        // Progress is cleared per row so flags from the row before do not carry over.
        ClearHeadProgress(sheet_.State());
        sheet_.State().hasWhiteHeads = r.white;
        for (int h : r.firing) {
            sheet_.State().firingHead = h;
            SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
        }
        for (int h : r.position) {
            sheet_.State().positionHead = h;
            SetHeadFlag(sheet_.State().positionDone, sheet_.State().positionHead, true);
        }
        EXPECT_EQ(AllFiringHeadsDone(sheet_.State()), r.allFiring);
        EXPECT_EQ(AllHeadPositionsDone(sheet_.State()), r.allPositions);
    }
    ClearHeadProgress(sheet_.State());
    EXPECT_FALSE(HeadFlag(sheet_.State().firingDone, 0));
    // Even heads are A; heads 0 and 1 are colour, 2 and 3 white, and 4 and 5 are neither.
    const struct {
        int head;
        bool a, colour, white;
    } heads[] = {{0, true, true, false},  {1, false, true, false}, {2, true, false, true},
                 {3, false, false, true}, {4, true, false, false}, {5, false, false, false}};
    for (const auto& h : heads) {
        sheet_.State().firingHead = h.head;
        sheet_.State().positionHead = h.head;
        sheet_.State().replacementHead = h.head;
        EXPECT_EQ(IsHeadA(sheet_.State().firingHead), h.a) << h.head;
        EXPECT_EQ(IsColorHead(sheet_.State().firingHead), h.colour) << h.head;
        EXPECT_EQ(IsWhiteHead(sheet_.State().firingHead), h.white) << h.head;
        EXPECT_EQ(IsColorHead(sheet_.State().positionHead), h.colour) << h.head;
        EXPECT_EQ(IsWhiteHead(sheet_.State().replacementHead), h.white) << h.head;
    }
    // The test pins the head count to 4.
    EXPECT_EQ(kHeadCount, 4);
}

// Code 0 shows no box, so six codes give five message boxes, each ending with its code in
// parentheses.
TEST_F(SheetTest, PrinterErrorsAreShownWithTheirCode) {
    for (const int code : {0, 1004, 5, 12, -223, 1009}) {
        sheet_.ShowPrinterError(code);
    }
    ASSERT_EQ(ui_.prompts.boxes().size(), 5u);
    auto ends = [](const std::u16string& text, std::u16string_view tail) {
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(ui_.prompts.boxes()[0].text.starts_with(u"An unexpected error has occurred."));
    EXPECT_TRUE(ends(ui_.prompts.boxes()[0].text, u"dealer or us. (1004)"));
    EXPECT_TRUE(ui_.prompts.boxes()[1].text.starts_with(u"Internal Error."));
    EXPECT_TRUE(ends(ui_.prompts.boxes()[1].text, u" (5)"));
    EXPECT_EQ(ui_.prompts.boxes()[2].text,
              u"Assignment Failure of IP address and Subnet Mask to the Printer. (12)");
    EXPECT_TRUE(ends(ui_.prompts.boxes()[3].text, u"try again. (-223)"));
    EXPECT_TRUE(ui_.prompts.boxes()[4].text.starts_with(u"A communication error has occurred."));
}

// Every page of the table comes from its procedure's maker; a page without one is refused, not
// stood in for.
TEST_F(SheetTest, EveryPageHasItsMaker) {
    // Every table entry must make a page with the entry's template id and a template behind it.
    for (const PageEntry& e : PageTable()) {
        const auto page = MakePage(e, sheet_.Context());
        ASSERT_NE(page, nullptr) << e.className;
        EXPECT_EQ(page->templateId(), e.dialogId) << e.className;
        EXPECT_NE(page->dialogTemplate(), nullptr) << e.className;
    }
    // An entry with no maker gives no page at all.
    const PageEntry unknown{"CNoSuchPage", 999};
    EXPECT_EQ(MakePage(unknown, sheet_.Context()), nullptr);
    EXPECT_EQ(hv::resources::FindDialog(MaintenanceAssets(), 103), nullptr);  // no stand-in left
}

// The sheet builds one page per table entry, all 50 ids distinct, in table order.
TEST_F(SheetTest, SheetPagesButtonsJumpsAndAbout) {
    ASSERT_EQ(PageTable().size(), 50u);
    std::set<int> ids;
    for (const PageEntry& e : PageTable()) {
        ids.insert(e.dialogId);
    }
    EXPECT_EQ(ids.size(), 50u);
    ASSERT_EQ(sheet_.pages().size(), 50u);
    EXPECT_EQ(sheet_.pages()[0]->templateId(), 101);
    EXPECT_EQ(sheet_.pages()[7]->templateId(), 103);
    EXPECT_EQ(sheet_.pages()[49]->templateId(), 155);

    // Demo mode is turned on before Create so the start page finds its printer without the
    // library.
    app_.EnableDemoMode();  // the start page then lists its one printer
    ASSERT_TRUE(sheet_.Create());
    EXPECT_EQ(sheet_.activePage()->templateId(), 101);
    // The start page asked for Next: disabled at once, Next after 50 ms.
    hv::ui::DeliverPostedMessages();
    EXPECT_EQ(sheet_.wizardButtons(), 0u);
    ui_.host.Advance(50);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kNext);

    // The last request wins and restarts the wait, "none" included.
    sheet_.SetWizardButtonsDeferred(wiz::kBack | wiz::kNext);
    ui_.host.Advance(30);
    sheet_.SetWizardButtonsDeferred(wiz::kBack | wiz::kFinish);
    hv::ui::DeliverPostedMessages();
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kDisabledFinish);
    ui_.host.Advance(30);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kDisabledFinish);
    ui_.host.Advance(20);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack | wiz::kFinish);
    // A request for no buttons still replaces the pending Next.
    sheet_.SetWizardButtonsDeferred(wiz::kNext);
    sheet_.SetWizardButtonsDeferred(0);
    ui_.host.Advance(100);
    EXPECT_EQ(sheet_.wizardButtons(), 0u);

    // Jumping to an id no page has leaves the active page as it is.
    sheet_.JumpToPage(140);
    EXPECT_EQ(sheet_.activePage()->templateId(), 140);
    sheet_.JumpToPage(177);
    EXPECT_EQ(sheet_.activePage()->templateId(), 140);
    sheet_.JumpToPage(0x10000 | 101);  // only the low 16 bits name the page
    EXPECT_EQ(sheet_.activePage()->templateId(), 101);

    sheet_.SetCancelButtonText(260);
    EXPECT_EQ(sheet_.ItemText(hv::ui::kIdCancel), u"Close");
    // An unknown string id leaves the button text unchanged.
    sheet_.SetCancelButtonText(9999);
    EXPECT_EQ(sheet_.ItemText(hv::ui::kIdCancel), u"Close");

    // The sheet adds its About item as the second system-menu entry, command 16.
    ASSERT_EQ(sheet_.systemMenu().size(), 2u);
    EXPECT_EQ(sheet_.systemMenu()[1].command, 16);
    EXPECT_EQ(sheet_.systemMenu()[1].text, u"About HVQ-9 Maintenance...");
    std::u16string caption, version;
    // The idle script runs while a modal dialog is on top; it reads the About box (template 100)
    // and closes it with OK, and lets any other dialog be.
    ui_.host.SetIdleScript([&](hv::ui::Dialog& top) {
        if (top.templateId() != 100) {
            return false;
        }
        caption = top.caption();
        version = top.ItemText(kAboutVersion);
        top.EndDialog(hv::ui::kIdOk);
        return true;
    });
    sheet_.UserSysCommand(16);
    EXPECT_EQ(caption, u"HVQ9Maintenance");
    EXPECT_EQ(version, u"HVQ-9 Maintenance  Version 4.0.0");
    // The window is destroyed before the fixture's members go away.
    sheet_.DestroyWindow();
}

// Fonts are derived once from the first control's font; a later control gets the derived small
// font, not one made from its own font.
TEST(Fonts, DerivedOnceFromTheFirstControl) {
    hv::ui::Dialog d;
    hv::ui::Control& first = d.AddControl(1, hv::ui::ControlKind::Static, {});
    hv::ui::Control& other = d.AddControl(2, hv::ui::ControlKind::Static, {});
    first.SetFont({-12, 400, u"Sans", false});
    other.SetFont({20, 700, u"Serif", false});
    wizard::CFontSize fonts;
    fonts.SetLargeBoldFont(first);
    fonts.SetSmallFont(other);
    // From height -12 weight 400: the small font is one unit smaller (-11), bold keeps the height
    // at weight 600, and large bold is -15 at weight 600.
    EXPECT_EQ(fonts.smallFont(), (hv::ui::Font{-11, 400, u"Sans", false}));
    EXPECT_EQ(fonts.boldFont(), (hv::ui::Font{-12, 600, u"Sans", false}));
    EXPECT_EQ(first.font(), (hv::ui::Font{-15, 600, u"Sans", false}));
    EXPECT_EQ(other.font(), fonts.smallFont());

    wizard::CFontSize positive;
    // A positive height scales the same way with the sign kept: 12 gives 11 and 15.
    positive.CreateFonts({12, 400, u"Sans", false});
    EXPECT_EQ(positive.smallFont().height, 11);
    EXPECT_EQ(positive.largeBoldFont().height, 15);
}

}  // namespace
}  // namespace maintenance
