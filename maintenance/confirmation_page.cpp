#include "confirmation_page.h"

#include "hv/ui/sheet.h"

namespace maintenance {

namespace wiz = hv::ui::wizard;

constexpr int kStartPage = 101;

std::optional<unsigned> ConfirmationPageState::OnSetActive(int previousPage) {
    if (previousPage != kStartPage) {
        return std::nullopt;
    }
    ticked_ = false;
    return wiz::kBack;
}

unsigned ConfirmationPageState::OnToggle(bool ticked) {
    ticked_ = ticked;
    return ticked ? wiz::kBack | wiz::kNext : wiz::kBack;
}

}  // namespace maintenance
