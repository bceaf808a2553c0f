// The three-page test wizard that the headless and the window tests both drive.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/sheet.h"

namespace hv::ui::test_wizard {

namespace rs = hv::resources;

// While this box is checked, OnWizardNext returns jump instead of next.
inline constexpr int kJumpCheck = 1100;
// One control list serves all three pages, in dialog units. The check box is the first control
// with kTabStop, so a page's focus starts there.
inline constexpr rs::ControlTemplate kPageControls[] = {
    {1099, ControlKind::Static, 7, 7, 100, 8, 0, u"Step"},
    {kJumpCheck, ControlKind::CheckBox, 7, 20, 100, 10, style::kTabStop, u"Skip"},
    {1101, ControlKind::Edit, 7, 34, 80, 12, style::kTabStop | style::kBorder, u"HVQ-9"},
    {1102, ControlKind::ComboDropList, 95, 34, 90, 60, style::kTabStop, nullptr},
    {1103, ControlKind::Slider, 7, 52, 120, 15, style::kTabStop, nullptr},
    {1104, ControlKind::Progress, 7, 70, 120, 8, 0, nullptr},
    {1105, ControlKind::RadioButton, 135, 52, 50, 10, style::kGroup | style::kTabStop, u"Normal"},
    {1106, ControlKind::RadioButton, 135, 64, 50, 10, 0, u"Eco"},
    {1107, ControlKind::IpAddress, 7, 84, 80, 12, style::kTabStop | style::kGroup, nullptr},
    {1108, ControlKind::ColorSwatch, 95, 84, 20, 12, 0, nullptr},
    {1109, ControlKind::ListView, 120, 78, 75, 36, style::kGridLines, nullptr},
};
inline constexpr rs::DialogTemplate kPage1{201,     200, 120,          dialog_style::kChild,
                                           nullptr, 8,   kPageControls};
// The three pages differ only in id and size. At 220 by 140 this is the largest, so it sets the
// sheet's page area.
inline constexpr rs::DialogTemplate kPage2{202,     220, 140,          dialog_style::kChild,
                                           nullptr, 8,   kPageControls};
inline constexpr rs::DialogTemplate kPage3{203,     200, 100,          dialog_style::kChild,
                                           nullptr, 8,   kPageControls};

using Trace = std::vector<std::string>;

// A page whose answers the test sets; every call is traced as "<id> <event>".
class TestPage : public PropertyPage {
  public:
    // Keeps a reference to the trace, which must outlive the page.
    TestPage(const rs::DialogTemplate& t, Trace& trace) : PropertyPage(&t), trace_(trace) {}

    // The label gets the last digit of the template id, so 201 shows "Step 1".
    bool OnInitDialog() override {
        Log("init");
        SetItemText(1099,
                    u"Step " + std::u16string(1, static_cast<char16_t>(u'0' + templateId() % 10)));
        return true;
    }
    // An accepting page pushes its own button flags, so the row changes on every arrival. A
    // refusing page logs "refuse" and leaves the row as it was.
    bool OnSetActive() override {
        Log(refuse ? "refuse" : "active");
        if (!refuse) {
            sheet()->SetWizardButtons(buttons);
        }
        return !refuse;
    }
    // keep makes leaving, finishing and cancelling all refuse.
    bool OnKillActive() override {
        Log("kill");
        return !keep;
    }
    // With jump at its default of 203, a checked box sends Next straight to the third page.
    int OnWizardNext() override {
        Log("next");
        return IsChecked(kJumpCheck) != 0 ? jump : next;
    }
    int OnWizardBack() override {
        Log("back");
        return back;
    }
    bool OnWizardFinish() override {
        Log("finish");
        return !keep;
    }
    bool OnApply() override {
        Log("apply");
        return true;
    }
    bool OnQueryCancel() override {
        Log("cancel?");
        return !keep;
    }

    // Public, so a test can change answers before Create or between clicks.
    bool refuse = false;
    bool keep = false;
    int next = 0;
    int back = 0;
    int jump = 203;
    // Back and Next by default. The fixture gives the third page Back and Finish.
    unsigned buttons = wizard::kBack | wizard::kNext;

  private:
    // Each entry reads like "201 init", in call order.
    void Log(const char* what) { trace_.push_back(std::to_string(templateId()) + " " + what); }
    Trace& trace_;
};

}  // namespace hv::ui::test_wizard
