// The maintenance wizard's sheet: it owns every page, moves between them and shows what a
// printer operation's code means. The printer operations and the wizard state have owners of
// their own (printer_operations.h, wizard_state.h); the sheet hands them to the pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/sheet.h"
#include "printer_operations.h"
#include "wizard/fonts.h"
#include "wizard_state.h"

namespace maintenance {

class CYuktToolApp;

inline constexpr std::uintptr_t kDeferredButtonsTimer = 0x4D42;
inline constexpr unsigned kDeferredButtonsDelay = 50;
inline constexpr int kStartPage = 101;

class CYuktSheet : public hv::ui::PropertySheet {
  public:
    CYuktSheet(CYuktToolApp& app, std::u16string_view caption);
    ~CYuktSheet() override;

    bool OnInitDialog() override;

    // The owners the pages work with.
    PrinterOperations& Printer() { return printer_; }
    WizardState& State() { return state_; }
    const WizardState& State() const { return state_; }
    CYuktToolApp& app() const { return app_; }

    // Fonts every page applies: derived from the sheet's dialog font and released with it.
    void SetControlBoldFont(hv::ui::Control& control) { fonts_.SetBoldFont(control); }
    void SetControlLargeBoldFont(hv::ui::Control& control) { fonts_.SetLargeBoldFont(control); }
    void SetControlSmallFont(hv::ui::Control& control) { fonts_.SetSmallFont(control); }
    const wizard::CFontSize& fonts() const { return fonts_; }

    // The message for a result code; nothing for 0.
    void ShowPrinterError(int code);
    // Back and Next disabled at once (Finish disabled where Finish is wanted), the wanted set
    // after 50 ms. Only the last request counts; each restarts the wait.
    void SetWizardButtonsDeferred(unsigned buttons);
    // The first page of that dialog id; an unknown id leaves the current page.
    void JumpToPage(int dialogId);
    void SetCancelButtonText(std::uint32_t stringId);
    void ShowAbout();

  private:
    CYuktToolApp& app_;
    WizardState state_;
    PrinterOperations printer_{state_, app_};
    wizard::CFontSize fonts_;
    unsigned pendingButtons_ = 0;
    std::vector<std::unique_ptr<hv::ui::PropertyPage>> pages_;
};

}  // namespace maintenance
