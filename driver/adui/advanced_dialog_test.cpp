// CAdvancedDlg on the headless host: what the controls start with, OK and Cancel, the custom
// colour through the colour dialog, the whiteness ticks and the hover help.
#include "driver/adui/advanced_dialog.h"

#include <gtest/gtest.h>

#include "common/setup.h"
#include "platform/ui/app.h"
#include "platform/ui/draw.h"
#include "platform/ui/prompts.h"

namespace adui {
namespace {

using namespace hv::ui;

// Members are built in declaration order, so the host and prompts exist before the scoped objects
// that install them, and all of them live for the whole test. The string module and language are
// set so SetTexts and the hover help load this module's strings, and the destructor unsets the
// module again.
class AdvancedDialogTest : public ::testing::Test {
  protected:
    AdvancedDialogTest() : scoped_(host_), prompts_(prompts) {
        hvcommon::SetStringModule(&AdUiStrings());
        hvcommon::SetUiLanguage(1033);
        // Sets the first five record entries to 1; the OK test checks that they come back
        // unchanged.
        in[0] = in[1] = in[3] = in[4] = 1;
        in[rec::kTransparentOn] = 1;
        in[rec::kPosition] = 1;
        in[rec::kTransparentColour] = 0x123456;
        in[rec::kMinWhiteness] = 2;
        in[rec::kChokeWidth] = 3;
        in[rec::kSaturation] = 7;
        // Entry 20 opens as -2 on the slider whose value static is 1087.
        in[20] = -2;
    }
    ~AdvancedDialogTest() override { hvcommon::SetStringModule(nullptr); }

    // Runs the dialog modally; `act` plays the user once it is open.
    int Run(CAdvancedDlg& d, std::function<void(CAdvancedDlg&)> act) {
        // Plays act at the first idle and then returns false on later idles. Each test's act ends
        // with a click on OK or Cancel, which ends DoModal.
        bool done = false;
        host_.SetIdleScript([&](Dialog&) {
            if (done) {
                return false;
            }
            done = true;
            act(d);
            return true;
        });
        return d.DoModal();
    }

    HeadlessHost host_;
    ScopedHost scoped_;
    ScriptedPrompts prompts;
    ScopedPrompts prompts_;
    AdvancedDialogRecord in{};
};

// Position 1 selects entry 1 of four list entries, since no custom colour is defined. The
// tolerance record entry is 0, so it opens at the default 30 and is written back as 31. Choke goes
// from 3 to 4 with one line step, and selecting entry 3 writes that list entry's colour.
TEST_F(AdvancedDialogTest, OpensWithTheRecordAndOkWritesTheControls) {
    CAdvancedDlg d(in, 0, HVQ9_ADUI_TESTDATA);
    const int code = Run(d, [](CAdvancedDlg& dlg) {
        EXPECT_EQ(dlg.caption(), u"Orvanta HVQ-9 Advanced menu");
        EXPECT_EQ(dlg.ItemText(1004), u"Custom...");
        EXPECT_EQ(dlg.Item(1003)->count(), 4);
        EXPECT_EQ(dlg.Item(1003)->curSel(), 1);
        EXPECT_EQ(dlg.Item(1012)->pos(), 30);  // [11] = 0
        EXPECT_EQ(dlg.ItemText(1014), u"30");
        EXPECT_EQ(dlg.IsChecked(1093), 1);
        EXPECT_EQ(dlg.Item(1023)->rangeMin(), 1);
        EXPECT_EQ(dlg.Item(1023)->pos(), 2);
        EXPECT_EQ(dlg.Item(1085)->rangeMin(), -5);
        EXPECT_EQ(dlg.ItemText(1087), u"-2");
        dlg.UserSelect(1003, 3);
        dlg.UserScroll(1038, sb::kLineDown);
        dlg.UserClick(1088);
        dlg.UserClick(1091);
    });
    EXPECT_EQ(code, kIdOk);
    ASSERT_TRUE(d.result());
    const auto& out = *d.result();
    EXPECT_EQ(out[rec::kPosition], 3);
    EXPECT_EQ(out[rec::kTransparentColour], 0x1E140A);  // Navy
    EXPECT_EQ(out[rec::kChokeWidth], 4);
    EXPECT_EQ(out[rec::kTolerancePlusOne], 31);
    EXPECT_EQ(out[rec::kUniDirectional], 1);
    EXPECT_EQ(out[rec::kSaturation], 7);
    for (std::size_t i = 0; i <= 4; ++i) {
        EXPECT_EQ(out[i], in[i]);
    }
}

// A page scroll followed by Cancel leaves no result.
TEST_F(AdvancedDialogTest, CancelWritesNothing) {
    CAdvancedDlg d(in, 0, HVQ9_ADUI_TESTDATA);
    const int code = Run(d, [](CAdvancedDlg& dlg) {
        dlg.UserScroll(1012, sb::kPageDown);
        dlg.UserClick(1092);
    });
    EXPECT_EQ(code, kIdCancel);
    EXPECT_FALSE(d.result());
}

// Prompt answers are used in order: the first click gets a cancel, the second gets a colour. With
// no list, the combo is empty until the custom entry arrives. 0x00C08040 reads as red 64, green
// 128 and blue 192, because red is the low byte.
TEST_F(AdvancedDialogTest, CustomColourIsAddedSelectedAndDrawn) {
    prompts.AnswerColor(std::nullopt);
    prompts.AnswerColor(0x00C08040);
    CAdvancedDlg d(in, 0, "/nonexistent-folder");  // no list: only the custom entry
    Run(d, [](CAdvancedDlg& dlg) {
        EXPECT_EQ(dlg.Item(1003)->count(), 0);
        dlg.UserClick(1004);  // cancelled
        EXPECT_EQ(dlg.Item(1003)->count(), 0);
        dlg.UserClick(1004);
        EXPECT_EQ(dlg.Item(1003)->count(), 1);
        EXPECT_EQ(dlg.Item(1003)->curSel(), 0);
        EXPECT_EQ(dlg.Item(1003)->ItemText(0), u"Custom (64,128,192)");
        RecordingDC dc;
        DrawItem item;
        item.controlId = 1003;
        item.item = 0;
        item.rect = {0, 0, 140, 20};
        item.dc = &dc;
        dlg.UserDrawItem(item);
        bool swatch = false;
        for (const auto& op : dc.ops()) {
            swatch = swatch || (op.what == "fill" && op.color == 0x00C08040);
        }
        EXPECT_TRUE(swatch);
        dlg.UserClick(1091);
    });
    ASSERT_TRUE(d.result());
    EXPECT_EQ((*d.result())[rec::kTransparentColour], 0x00C08040);
    EXPECT_EQ((*d.result())[rec::kCustomSelected], 1);
    EXPECT_EQ((*d.result())[rec::kCustomDefined], 1);
}

// An entry's swatch in its own colour while Transparent Color is on; off, in the inactive
// caption text colour, which is no longer black.
TEST_F(AdvancedDialogTest, SwatchFollowsTheTransparentColourSwitch) {
    CAdvancedDlg d(in, 0, HVQ9_ADUI_TESTDATA);
    Run(d, [](CAdvancedDlg& dlg) {
        // An unfocused item's operations are the background fill and then the swatch fill, so the
        // second operation's colour is the swatch. 0xFFFFFFFF marks a draw that stopped after the
        // background.
        const auto swatchFill = [&dlg](int entry) {
            RecordingDC dc;
            DrawItem item;
            item.controlId = 1003;
            item.item = entry;
            item.rect = {0, 0, 140, 20};
            item.dc = &dc;
            dlg.UserDrawItem(item);
            // The background first, then the swatch.
            return dc.ops().size() > 1 ? dc.ops()[1].color : ColorRef{0xFFFFFFFFu};
        };
        dlg.UserSelect(1003, 3);
        ASSERT_TRUE(dlg.Item(1003)->enabled());
        EXPECT_EQ(swatchFill(3), 0x1E140Au);  // Navy
        dlg.UserClick(1002);                  // Transparent Color off
        ASSERT_FALSE(dlg.Item(1003)->enabled());
        EXPECT_EQ(swatchFill(3), SysColor(sys_color::kInactiveCaptionText));
        EXPECT_EQ(SysColor(sys_color::kInactiveCaptionText), Rgb(212, 208, 200));
        dlg.UserClick(1092);
    });
}

// Setup mode 2 sets the whiteness-zero bit, so Normal spans 0 to 2 and shows labels 1015 to 1017
// but not 1018. Special widens the span to 0..6 and moves the slider to 1.
TEST_F(AdvancedDialogTest, SpecialWidensTheRangeAndPlacesTheTicks) {
    CAdvancedDlg d(in, 2, HVQ9_ADUI_TESTDATA);
    Run(d, [](CAdvancedDlg& dlg) {
        const int first = dlg.Item(1015)->rect().left;
        const int last = dlg.Item(1021)->rect().left;
        EXPECT_TRUE(dlg.Item(1015)->visible());  // SetupMode bit 1: 0 to 2
        EXPECT_FALSE(dlg.Item(1018)->visible());
        EXPECT_EQ(dlg.Item(1016)->rect().left, first + (last - first) / 2);
        EXPECT_EQ(dlg.Item(1017)->rect().left, last);
        dlg.UserClick(1094);
        EXPECT_EQ(dlg.Item(1023)->rangeMax(), 6);
        EXPECT_EQ(dlg.Item(1023)->pos(), 1);
        EXPECT_TRUE(dlg.Item(1021)->visible());
        EXPECT_EQ(dlg.Item(1017)->rect().left, first + 2 * (last - first) / 6);
        dlg.UserClick(1002);  // transparent off
        EXPECT_FALSE(dlg.Item(1003)->enabled());
        EXPECT_FALSE(dlg.Item(1012)->enabled());
        dlg.UserClick(1092);
    });
}

// Region numbers and help prefixes come from the hover groups and the module's strings. Moving to
// the dialog's corner leaves every region and empties the help.
TEST_F(AdvancedDialogTest, HoverShowsTheRegionsHelpOnce) {
    CAdvancedDlg d(in, 0, HVQ9_ADUI_TESTDATA);
    Run(d, [](CAdvancedDlg& dlg) {
        const Rect combo = dlg.Item(1003)->rect();
        dlg.UserMouse(Msg::MouseMove, {combo.left + 2, combo.top + 2});
        EXPECT_EQ(dlg.hoverRegion(), 1);
        EXPECT_EQ(dlg.ItemText(1089).substr(0, 18), u"Transparent color:");
        // Custom... and the tolerance lie where the combo's list drops: its closed field
        // alone is region 1.
        for (const auto& [id, region] : {std::pair{1004, 2}, std::pair{1011, 3}}) {
            const Rect r = dlg.Item(id)->rect();
            dlg.UserMouse(Msg::MouseMove, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            EXPECT_EQ(dlg.hoverRegion(), region) << id;
        }
        const Rect black = dlg.Item(1085)->rect();
        dlg.UserMouse(Msg::MouseMove, {black.left + 1, black.top + 1});
        EXPECT_EQ(dlg.hoverRegion(), 21);
        EXPECT_EQ(dlg.ItemText(1089).substr(0, 6), u"Black:");
        EXPECT_EQ(dlg.ItemText(1090), u"X = " + FromUtf8(std::to_string(black.left + 1)) +
                                          u"\nY = " + FromUtf8(std::to_string(black.top + 1)));
        dlg.UserMouse(Msg::MouseMove, {1, 1});
        EXPECT_EQ(dlg.hoverRegion(), kHoverNone);
        EXPECT_EQ(dlg.ItemText(1089), u"");
        dlg.UserClick(1092);
    });
}

}  // namespace
}  // namespace adui
