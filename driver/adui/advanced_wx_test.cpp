// The advanced dialog as a real window under Xvfb with a default record, photographed.
#include <gtest/gtest.h>

#include <wx/combo.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/setup.h"
#include "driver/adui/advanced_dialog.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"

namespace {

using namespace hv::ui;

std::filesystem::path Folder(const char* variable) {
    const char* dir = std::getenv(variable);
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// What the page hands over for the default settings with Color+White ink at 1200 x 1200.
adui::AdvancedDialogRecord DefaultRecord() {
    adui::AdvancedDialogRecord r{};
    r[0] = r[1] = r[3] = r[4] = 1;
    r[adui::rec::kTolerancePlusOne] = 31;
    r[adui::rec::kChokeWidth] = 2;
    r[adui::rec::kMinWhiteness] = 1;
    r[14] = r[15] = r[16] = 5;
    return r;
}

class PhotographedDialog : public shots::Photographed<adui::CAdvancedDlg> {
  public:
    explicit PhotographedDialog(hv::resources::LangId language,
                                const adui::AdvancedDialogRecord& record = DefaultRecord(),
                                std::string file = "HVQ9AdUi_101.png")
        : Photographed({.stalled = "the dialog did not end"}, record, 0,
                       Folder("HVQ9_ADUI_TESTDATA")),
          language_(language),
          file_(std::move(file)) {}
    void OnShown() override {
        auto& host = static_cast<WxHost&>(CurrentHost());
        for (int id : {1003, 1012, 1023, 1085, 1088, 1091, 1092}) {
            wxWindow* w = host.WidgetOf(*this, id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->IsShownOnScreen()) << id;
        }
        if (language_ == 1033) {
            EXPECT_EQ(host.WindowOf(*this)->GetLabel(), "Orvanta HVQ-9 Advanced menu");
        }
        shot = shots::Take(*this, file_, language_);
        EXPECT_FALSE(shot.empty());
        EndDialog(kIdCancel);
    }
    std::filesystem::path shot;

  private:
    hv::resources::LangId language_;
    std::string file_;
};

class AdvancedDialogWindow : public shots::WindowTestWithParam<hv::resources::LangId> {};

TEST_P(AdvancedDialogWindow, OpensWithDefaultsAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvcommon::SetStringModule(&adui::AdUiStrings());
    hvcommon::SetUiLanguage(GetParam());
    {
        shots::Windows windows(&adui::AdUiAssets());
        PhotographedDialog dialog(GetParam());
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
        EXPECT_TRUE(std::filesystem::exists(dialog.shot)) << dialog.shot;
    }
    hvcommon::SetStringModule(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, AdvancedDialogWindow,
                         ::testing::ValuesIn(shots::kShotLanguages), shots::NumberOf);

// The dialog with a custom colour (the combo's widest entry) and the special minimum
// whiteness, whose tick labels run to 6.
struct VariantShot {
    const char* kind;
    adui::AdvancedDialogRecord (*record)();
};
constexpr VariantShot kVariantShots[] = {{"custom_colour_special", [] {
                                              adui::AdvancedDialogRecord r = DefaultRecord();
                                              r[adui::rec::kCustomDefined] = 1;
                                              r[adui::rec::kCustomColour] = 0xFFFFFF;
                                              r[adui::rec::kMinWhiteness] = 4;
                                              return r;
                                          }}};
struct ShotLanguage {
    const char* name;  // the test's name, which the test list filters by
    hv::resources::LangId language;
};
constexpr ShotLanguage kKindLanguages[] = {
    {"English", 1033}, {"German", 1031}, {"Japanese", 1041}, {"Russian", 1049}};

class AdvancedDialogVariants
    : public shots::WindowTestWithParam<std::tuple<VariantShot, ShotLanguage>> {};

TEST_P(AdvancedDialogVariants, ArePhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    const auto& [shot, lang] = GetParam();
    hvcommon::SetStringModule(&adui::AdUiStrings());
    hvcommon::SetUiLanguage(lang.language);
    {
        shots::Windows windows(&adui::AdUiAssets());
        PhotographedDialog dialog(lang.language, shot.record(),
                                  std::string("HVQ9AdUi_101_") + shot.kind + ".png");
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
        EXPECT_TRUE(dialog.model().special);
        EXPECT_TRUE(std::filesystem::exists(dialog.shot)) << dialog.shot;
    }
    hvcommon::SetStringModule(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AdvancedDialogVariants,
                         ::testing::Combine(::testing::ValuesIn(kVariantShots),
                                            ::testing::ValuesIn(kKindLanguages)),
                         shots::KindInLanguage{});

// The minimum-whiteness modes: each places its own tick labels over its own range.
struct WhitenessVisit {
    const char* name;
    int radio;
};
constexpr WhitenessVisit kWhitenessVisits[] = {{"normal", adui::ctl::kNormal},
                                               {"special", adui::ctl::kSpecial}};

// Each minimum-whiteness mode, then (`helps`) the help text of every hover region.
void VisitDialog(Dialog& window, bool helps, const std::function<void(std::string_view)>& check) {
    auto& dialog = static_cast<adui::CAdvancedDlg&>(window);
    for (const WhitenessVisit& visit : kWhitenessVisits) {
        dialog.UserClick(visit.radio);
        EXPECT_EQ(dialog.model().special, visit.radio == adui::ctl::kSpecial) << visit.name;
        check(std::string("minimum whiteness ") + visit.name);
    }
    for (const adui::HoverGroup& group : adui::kHoverGroups) {
        if (!helps) {
            break;
        }
        Rect area{};
        for (const int id : group.controls) {
            if (const Control* c = dialog.Item(id); id != 0 && c != nullptr) {
                area = area.Union(c->FieldRect());
            }
        }
        dialog.UserMouse(Msg::MouseMove,
                         {(area.left + area.right) / 2, (area.top + area.bottom) / 2});
        EXPECT_EQ(dialog.hoverRegion(), group.region) << "no visit shows its help text";
        check("help " + std::to_string(group.region));
    }
}

// The layout check in every language the dialog ships: both setup modes, with and without a
// custom colour (the combo's widest entry), each minimum-whiteness mode and every help text.
class AdvancedDialogLayout : public shots::WindowTest {};

TEST_F(AdvancedDialogLayout, FitsItsTextsInEveryVariantAndLanguage) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvcommon::SetStringModule(&adui::AdUiStrings());
    {
        shots::Windows windows(&adui::AdUiAssets());
        const auto make = [](int setupMode, bool custom) {
            return [setupMode, custom](hv::resources::LangId language) {
                hvcommon::SetUiLanguage(language);
                adui::AdvancedDialogRecord r = DefaultRecord();
                if (custom) {
                    r[adui::rec::kCustomDefined] = 1;
                    r[adui::rec::kCustomColour] = 0xFFFFFF;
                }
                return std::make_shared<adui::CAdvancedDlg>(r, setupMode,
                                                            Folder("HVQ9_ADUI_TESTDATA"));
            };
        };
        const auto visit = [](bool helps) {
            return [helps](Dialog& d, const std::function<void(std::string_view)>& check) {
                VisitDialog(d, helps, check);
            };
        };
        const layout::Case cases[] = {
            {"101", make(0, false), visit(true)},
            {"101 setup mode 2", make(2, false), visit(false)},
            {"101 custom colour", make(0, true), {}},
        };
        layout::Checker checker("HVQ9AdUi");
        checker.RunAll(cases);
        EXPECT_TRUE(checker.findings().empty()) << checker.Report();
    }
    hvcommon::SetStringModule(nullptr);
}

}  // namespace

namespace {

// The colour list from a keyboard through the X server, as a user types and as a plain list
// takes it: with the list closed Down, Up, End and Home move the choice; Alt+Down opens the list,
// Down moves its highlight, Return chooses and closes the list alone; opened again, Down and
// Escape close it and keep the choice; then Return, with no list open, presses OK. A toolkit
// assertion on the way fails the test.
struct ColourKey {
    int key;
    int modifiers;
    bool open;   // whether the list is open after it
    int choice;  // the stored choice after it
};
constexpr ColourKey kColourKeys[] = {
    {WXK_DOWN, 0, false, 2}, {WXK_UP, 0, false, 1},     {WXK_END, 0, false, 3},
    {WXK_HOME, 0, false, 0}, {WXK_DOWN, 0, false, 1},   {WXK_DOWN, wxMOD_ALT, true, 1},
    {WXK_DOWN, 0, true, 1},  {WXK_RETURN, 0, false, 2}, {WXK_DOWN, wxMOD_ALT, true, 2},
    {WXK_DOWN, 0, true, 2},  {WXK_ESCAPE, 0, false, 2},
};

class TypedDialog : public adui::CAdvancedDlg {
  public:
    explicit TypedDialog(const adui::AdvancedDialogRecord& record)
        : CAdvancedDlg(record, 0, Folder("HVQ9_ADUI_TESTDATA")),
          script_(*this, {.period = 150, .stalled = "the keys were not all taken"}),
          keys_(*this) {}
    bool OnInitDialog() override {
        const bool r = CAdvancedDlg::OnInitDialog();
        script_.Start([this](int) { Step(); });
        return r;
    }
    int steps = 0;  // the keys the dialog lived through

  private:
    // One key a tick; what it did is read on the next (the open list reports its choice a tick
    // after it closes, and the keys come through the X server).
    void Step() {
        auto* combo = dynamic_cast<wxComboCtrl*>(
            static_cast<WxHost&>(CurrentHost()).WidgetOf(*this, adui::ctl::kColourCombo));
        ASSERT_NE(combo, nullptr) << "the colour list is not an owner-drawn combo";
        const int step = steps++;
        constexpr int kKeys = static_cast<int>(std::size(kColourKeys));
        if (step == 0) {
            combo->SetFocus();
        } else if (step <= kKeys) {
            const ColourKey& last = kColourKeys[step - 1];
            EXPECT_EQ(combo->IsPopupShown(), last.open) << "after key " << step;
            EXPECT_EQ(Item(adui::ctl::kColourCombo)->curSel(), last.choice) << "after key " << step;
        } else {
            ADD_FAILURE() << "Return with no list open did not press OK";
            EndDialog(kModalFailed);
            return;
        }
        if (step < kKeys) {
            keys_.Press(kColourKeys[step].key, kColourKeys[step].modifiers);
        } else {
            keys_.Press(WXK_RETURN);
        }
    }
    shots::Script script_;
    shots::Keyboard keys_;
};

TEST_F(AdvancedDialogLayout, ColourListTakesTheKeysOfTheKeyboard) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvcommon::SetStringModule(&adui::AdUiStrings());
    hvcommon::SetUiLanguage(1033);
    {
        shots::Windows windows(&adui::AdUiAssets());
        adui::AdvancedDialogRecord r = DefaultRecord();
        r[adui::rec::kTransparentOn] = 1;
        r[adui::rec::kPosition] = 1;  // Black
        TypedDialog dialog(r);
        EXPECT_EQ(dialog.DoModal(), kIdOk);
        EXPECT_GT(dialog.steps, static_cast<int>(std::size(kColourKeys)))
            << "the dialog closed while a list was open";
        // Four entries in the list file: Return in the list chose the third; Escape kept it.
        ASSERT_TRUE(dialog.result().has_value());
        EXPECT_EQ((*dialog.result())[adui::rec::kPosition], 2);
        EXPECT_EQ((*dialog.result())[adui::rec::kTransparentColour], 12 | 34 << 8 | 56 << 16);
    }
    hvcommon::SetStringModule(nullptr);
}

}  // namespace
