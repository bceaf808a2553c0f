// The page's procedure on the headless host inside a tabbed sheet: the parameter block check,
// the filled controls, clicks, hover help, Apply, Default, and the advanced library by path.
#include "settings_page/settings_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/folders.h"
#include "platform/ui/host.h"
#include "testing/temp_root.h"

namespace settings_page {
namespace {

using namespace hv::ui;
namespace dm = drvcommon::dm;

// Copies the pointer's own bytes, so the published data block carries the address of params_.
std::vector<std::uint8_t> AddressBytes(const void* p) {
    std::vector<std::uint8_t> b(sizeof p);
    std::memcpy(b.data(), &p, sizeof p);
    return b;
}

// Each test gets a temporary root holding a five-platen list file, a DEVMODE with UI language 1033
// that the parameter block points at, a core form selection of 5, and the page added to a tabbed
// sheet.
class SettingsPageTest : public ::testing::Test {
  protected:
    SettingsPageTest()
        : scoped_(host_), sheet_(u"Printing Preferences", PropertySheet::Mode::Tabbed) {
        // The list skips 204, so form index 5 falls on list entry 4.
        hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9.znpi",
                          "list\nNum:5\n200,10 x 12,1,2,3,4\n201,14 x 16,1,2,3,4\n"
                          "202,16 x 18,1,2,3,4\n203,16 x 21,1,2,3,4\n205,7 x 8,1,2,3,4\n");
        devmode_.SetU32(dm::kUiLanguage, 1033);
        params_.devmode = &devmode_;
        SetCoreFormSelection(5);
        sheet_.AddPage(page_);
    }
    // Clears the core form selection so it does not carry over into the next test.
    ~SettingsPageTest() override { SetCoreFormSelection(std::nullopt); }

    void Open() {
        // The parameter block is published before Create, so the page can find it when its window
        // is made.
        sheet_.PublishData(kParamDataBlock, AddressBytes(&params_));
        ASSERT_TRUE(sheet_.Create());
    }

    hvtest::TempRoot root_;
    HeadlessHost host_;
    ScopedHost scoped_;
    drvcommon::OemPrivateDevMode devmode_ = drvcommon::OemPrivateDevMode::Defaults();
    PageParamBlock params_;
    PropertySheet sheet_;
    SettingsPage page_;
};

// A missing, short, null or wrongly sized parameter block leaves the page without state: clicks do
// nothing, the controls keep their resource text, and a store returns 0.
TEST_F(SettingsPageTest, WithoutAGoodParameterBlockThePageStaysUninitialised) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::uint32_t size;
    };
    const Case cases[] = {
        {"no block", {}, 88},
        {"4 bytes", {1, 2, 3, 4}, 88},
        {"null address", AddressBytes(nullptr), 88},
        {"wrong size field", AddressBytes(&params_), 80},
    };
    for (const auto& c : cases) {
        PropertySheet sheet(u"S", PropertySheet::Mode::Tabbed);
        SettingsPage page;
        sheet.AddPage(page);
        params_.size = c.size;
        if (!c.data.empty()) {
            sheet.PublishData(kParamDataBlock, c.data);
        }
        // The sheet is still created; only the page stays uninitialised.
        ASSERT_TRUE(sheet.Create()) << c.what;
        EXPECT_EQ(StateOf(page), nullptr) << c.what;
        page.UserClick(1060);  // no reactions
        EXPECT_EQ(page.ItemText(1053), u"3") << c.what;
        EXPECT_EQ(StoreSettingsPage(page), 0u) << c.what;
        sheet.DestroyWindow();
    }
    // Restores the size field for the fixture's own params_.
    params_.size = sizeof(PageParamBlock);
}

TEST_F(SettingsPageTest, FillsTheControlsFromTheDevMode) {
    devmode_.SetI32(dm::kResolution, 4);
    devmode_.SetI32(dm::kHighlight, 4);
    Open();
    ASSERT_NE(StateOf(page_), nullptr);
    EXPECT_EQ(page_.Item(1006)->count(), 5);
    EXPECT_EQ(page_.Item(1006)->ItemText(4), u"7 x 8");
    // Form index 5 selects entry 4, platen 205, because 204 is not in the list.
    EXPECT_EQ(page_.Item(1006)->curSel(), 4);  // form index 5: platen 205
    EXPECT_EQ(devmode_.I32(dm::kFormIndex), 5);
    EXPECT_EQ(page_.Item(1009)->count(), 9);
    EXPECT_EQ(page_.Item(1009)->ItemText(8), u"H");
    EXPECT_EQ(page_.Item(1069)->ItemText(3), u"Black Ink Only");
    // A stored resolution code of 4 checks 1097, the HQ radio.
    EXPECT_EQ(page_.IsChecked(1097), 1);
    EXPECT_EQ(page_.ItemText(1014), u"White Ink Settings :");
    EXPECT_EQ(page_.ItemText(1038), u"4");
    EXPECT_EQ(page_.ItemText(1056).substr(0, 2), u"x ");
    EXPECT_EQ(page_.ItemText(1067), u"Advanced");
    // The default inks use white, so ink volume is hidden and the highlight slider is shown.
    EXPECT_FALSE(page_.Item(1036)->visible());
    EXPECT_TRUE(page_.Item(1035)->visible());
}

TEST_F(SettingsPageTest, ClicksFollowTheRules) {
    Open();
    // At the bottom the mask shows 5, the top of its range; the click on 1060 brings the slider
    // back to 3, as ClickBlackBackground resets the mask level.
    page_.UserScroll(1050, sb::kBottom);
    EXPECT_EQ(page_.ItemText(1053), u"5");
    page_.UserClick(1060);
    EXPECT_EQ(page_.Item(1050)->pos(), 3);
    EXPECT_EQ(page_.ItemText(1053), u"3");
    page_.UserClick(1097);
    // Colour only moves the HQ radio to 1096, and choosing colour and white again brings 1097
    // back.
    page_.UserSelect(1069, kColourOnly);
    EXPECT_EQ(page_.IsChecked(1096), 1);
    EXPECT_EQ(page_.ItemText(1014), u"Color Ink Settings :");
    EXPECT_TRUE(page_.Item(1036)->visible());
    EXPECT_FALSE(page_.Item(1077)->visible());
    page_.UserSelect(1069, kColourWhite);
    EXPECT_EQ(page_.IsChecked(1097), 1);
    // This radio lowers the highlight limit to 1, so the slider drops to 1, tick 1027 is greyed
    // and the high-resolution two-layer box is disabled.
    page_.UserClick(1099);
    EXPECT_EQ(page_.Item(1035)->pos(), 1);
    EXPECT_FALSE(page_.Item(1027)->enabled());
    EXPECT_FALSE(page_.Item(1061)->enabled());
}

TEST_F(SettingsPageTest, HoverShowsHelpAndThePosition) {
    Open();
    const Rect pause = page_.Item(1077)->rect();
    // The pause checkbox lies in hover region 20, which fills the help text and the position text.
    page_.UserMouse(Msg::MouseMove, {pause.left + 2, pause.top + 2});
    EXPECT_EQ(StateOf(page_)->hover, 20);
    EXPECT_EQ(page_.ItemText(1064).substr(0, 17), u"White/Color Pause");
    EXPECT_EQ(page_.ItemText(1065).substr(0, 4), u"X = ");
    // The mode radios lie where the ink-version combo's list drops: they are region 3.
    const Rect normal = page_.Item(1071)->rect();
    page_.UserMouse(Msg::MouseMove, {normal.left + 2, normal.top + 2});
    EXPECT_EQ(StateOf(page_)->hover, 3);
    page_.UserSelect(1069, kWhiteOnly);
    // With white ink only, the pause controls are hidden, so the region has no help and the text
    // is cleared.
    page_.UserMouse(Msg::MouseMove, {pause.left + 3, pause.top + 2});
    EXPECT_EQ(StateOf(page_)->hover, kHoverNone);
    EXPECT_EQ(page_.ItemText(1064), u"");
    const Rect volume = page_.Item(1015)->rect();
    page_.UserSelect(1069, kColourOnly);
    // Under colour only, the ink-volume region 13 maps to help 33.
    page_.UserMouse(Msg::MouseMove, {volume.left + 1, volume.top + 1});
    EXPECT_EQ(StateOf(page_)->hover, 33);
    EXPECT_EQ(page_.ItemText(1064).substr(0, 10), u"Ink Volume");
}

// Apply writes the two-layer, platen height and form index fields; Default unchecks two-layer,
// reselects platen 3 and zeroes the advanced size. A later store keeps uni-directional and writes
// the tolerance default.
TEST_F(SettingsPageTest, ApplyStoresAndDefaultResets) {
    devmode_.SetI32(dm::kUniDirectional, 1);
    devmode_.SetI32(dm::kAdvancedSize, 1760);
    Open();
    page_.UserClick(1061);
    page_.UserSelect(1009, 3);
    page_.UserSelect(1006, 1);
    EXPECT_EQ(StoreSettingsPage(page_), kStoreResult);
    EXPECT_EQ(devmode_.I32(dm::kTwoLayerWhite), 1);
    EXPECT_EQ(devmode_.I32(dm::kPlatenHeightSet), 1);
    EXPECT_EQ(devmode_.I32(dm::kPlatenHeightIndex), 2);
    EXPECT_EQ(devmode_.I32(dm::kFormIndex), 1);
    page_.UserClick(1066);
    EXPECT_EQ(page_.IsChecked(1061), 0);
    EXPECT_EQ(page_.Item(1006)->curSel(), 3);
    EXPECT_EQ(devmode_.I32(dm::kAdvancedSize), 0);
    StoreSettingsPage(page_);
    EXPECT_EQ(devmode_.I32(dm::kUniDirectional), 1);
    EXPECT_EQ(devmode_.I32(dm::kTolerancePlusOne), 31);
}

// Shift and Control held while clicking 1066 without the debug library present do nothing: no
// reset and no advanced block.
TEST_F(SettingsPageTest, DebugKeysWithoutTheLibraryDoNothing) {
    devmode_.SetI32(dm::kAdvancedSize, 0);
    devmode_.SetI32(dm::kTwoLayerWhite, 1);
    Open();
    host_.SetKeyDown(vk::kShift, true);
    host_.SetKeyDown(vk::kControl, true);
    page_.UserClick(1066);
    EXPECT_EQ(page_.IsChecked(1061), 1);  // no reset either
    EXPECT_EQ(devmode_.I32(dm::kAdvancedSize), 0);
}

// With the debug stub in the driver folder, Left Shift and Control on 1066 write the advanced
// block instead of resetting the page.
TEST_F(SettingsPageTest, DebugKeysHandTheAdvancedBlockToTheOutsideDialog) {
    std::filesystem::copy_file(HVQ9_DEBUG_STUB, hv::folders::DriverDir() / "HVQ9ddlg.so");
    devmode_.SetI32(dm::kResolution, 2);
    devmode_.SetI32(dm::kBlackBackground, 1);
    devmode_.SetI32(dm::kTransparentOn, 1);
    devmode_.SetI32(dm::kTransparentColour, 0x112233);
    devmode_.SetI32(dm::kTolerancePlusOne, 21);
    devmode_.SetI32(dm::kChokeWidth, 4);
    devmode_.SetI32(dm::kTwoLayerWhite, 1);
    Open();
    host_.SetKeyDown(vk::kLeftShift, true);
    host_.SetKeyDown(vk::kControl, true);
    page_.UserClick(1066);
    EXPECT_EQ(page_.IsChecked(1061), 1);  // not reset
    EXPECT_EQ(devmode_.I32(dm::kAdvancedSize), 1760);
    const auto r = StateOf(page_)->model.Record(devmode_);
    const std::int32_t want[8] = {drvcommon::kColourWhiteInk,    2, 1, 1, 0x112233, 21, 4,
                                  drvcommon::WhitenessPercent(r)};
    // Eight 32-bit values from offset 748 in 4-byte steps, the last being the computed whiteness.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(devmode_.I32({748 + 4 * i, 4}), want[i]) << i;
    }
    // The record's ink mode, white-ink version and resolution bytes.
    EXPECT_EQ(devmode_.U8({780, 1}), drvcommon::kColourWhiteInk);
    EXPECT_EQ(devmode_.U8({782, 1}), 2);

    // A record of another size has no advanced block to hand over.
    devmode_.SetU32(dm::kAdvancedSize, 0);
    devmode_.SetU32(dm::kSize, 1000);
    page_.UserClick(1066);
    EXPECT_EQ(devmode_.I32(dm::kAdvancedSize), 0);
}

// Advanced loads a library only from the driver folder. Without it the click still prepares the
// inputs, such as colour used at entry 1, but leaves entries from 5 onward unchanged.
TEST_F(SettingsPageTest, AdvancedOpensTheLibraryOfTheDriverFolderOnly) {
    Open();
    const auto before = StateOf(page_)->model.advanced;
    page_.UserClick(1067);                            // not there: nothing happens
    EXPECT_EQ(StateOf(page_)->model.advanced[1], 1);  // the inputs are set
    EXPECT_EQ(std::vector<int>(before.begin() + 5, before.end()),
              std::vector<int>(StateOf(page_)->model.advanced.begin() + 5,
                               StateOf(page_)->model.advanced.end()));
#ifdef HVQ9_ADUI_PATH
    // The real library, run without a window system, ends at once and changes nothing.
    std::filesystem::copy_file(HVQ9_ADUI_PATH, hv::folders::DriverDir() / "HVQ9AdUi.so");
    page_.UserClick(1067);
    EXPECT_EQ(std::vector<int>(before.begin() + 5, before.end()),
              std::vector<int>(StateOf(page_)->model.advanced.begin() + 5,
                               StateOf(page_)->model.advanced.end()));
#endif
}

}  // namespace
}  // namespace settings_page
