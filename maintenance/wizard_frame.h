// The wizard sheet as its pages see it: the deferred wizard buttons, the move to a page by its
// dialog id, the Cancel caption, the message of a printer operation's code and the page fonts.
// The sheet that owns the pages (maintenance_sheet.h) derives from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/sheet.h"
#include "wizard/fonts.h"

namespace maintenance {

inline constexpr std::uintptr_t kDeferredButtonsTimer = 0x4D42;
inline constexpr unsigned kDeferredButtonsDelay = 50;

class WizardFrame : public hv::ui::PropertySheet {
  public:
    explicit WizardFrame(std::u16string_view caption);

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

  private:
    wizard::CFontSize fonts_;
    unsigned pendingButtons_ = 0;
};

}  // namespace maintenance
