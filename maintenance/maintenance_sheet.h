// The maintenance wizard's sheet: it owns every page of the page table, the wizard state and the
// printer operations they share, and shows the About box. The printer operations and the wizard
// state have owners of their own (printer_operations.h, wizard_state.h); the sheet gives them to
// the pages, which see the sheet only as their frame (wizard_frame.h).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "demo_mode.h"
#include "page.h"
#include "platform/ui/dialog.h"
#include "printer_operations.h"
#include "wizard_frame.h"
#include "wizard_state.h"

namespace maintenance {

class CYuktSheet : public WizardFrame {
  public:
    // The mode is the application's: a page may turn it on, and it outlives the sheet.
    CYuktSheet(DemoMode& demo, std::u16string_view caption);
    ~CYuktSheet() override;

    bool OnInitDialog() override;

    // The owners the pages work with.
    PrinterOperations& Printer() { return printer_; }
    WizardState& State() { return state_; }
    const WizardState& State() const { return state_; }
    // What each page is given.
    const PageContext& Context() const { return context_; }

    void ShowAbout();

  private:
    WizardState state_;
    PrinterOperations printer_;
    PageContext context_;
    std::vector<std::unique_ptr<hv::ui::PropertyPage>> pages_;
};

class CAboutDlg : public hv::ui::Dialog {
  public:
    CAboutDlg();
    bool OnInitDialog() override;
};

}  // namespace maintenance
