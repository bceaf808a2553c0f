#include "result_page.h"

#include "hv/ui/sheet.h"

namespace maintenance {

namespace wiz = hv::ui::wizard;

unsigned ResultPageState::OnSetActive() {
    yes_ = no_ = reAdjust_ = hint_ = false;
    return wiz::kBack;
}

unsigned ResultPageState::OnYes() {
    yes_ = true;
    no_ = false;
    reAdjust_ = false;
    hint_ = true;
    return wiz::kBack | wiz::kNext;
}

unsigned ResultPageState::OnNo() {
    yes_ = false;
    no_ = true;
    reAdjust_ = true;
    hint_ = false;
    return wiz::kBack;
}

}  // namespace maintenance
