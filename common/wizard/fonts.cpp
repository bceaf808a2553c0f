/*
 * CFontSize derives its three fonts from whichever control first asks for any of them. It then
 * hands the stored copies to that control and every later one, so all of them share the first
 * control's base font.
 */
#include "wizard/fonts.h"

#include "platform/ui/control.h"

namespace wizard {
namespace {

// The height moved by `units` away from zero (negative: towards it), keeping its sign.
int Grown(int height, int units) {
    // Height -12 grown by 3 gives -15, and 12 gives 15; a height of 0 counts as positive.
    return height < 0 ? height - units : height + units;
}

}  // namespace

void CFontSize::CreateFonts(const hv::ui::Font& first) {
    if (created_ != 0) {
        return;
    }
    small_ = first;
    small_.height = Grown(first.height, -1);
    bold_ = first;
    bold_.weight = hv::ui::kWeightSemiBold;
    largeBold_ = first;
    largeBold_.height = Grown(first.height, 3);
    largeBold_.weight = hv::ui::kWeightSemiBold;
    created_ = 1;
}

void CFontSize::SetBoldFont(hv::ui::Control& control) {
    CreateFonts(control.font());
    control.SetFont(bold_);
}

void CFontSize::SetLargeBoldFont(hv::ui::Control& control) {
    CreateFonts(control.font());
    control.SetFont(largeBold_);
}

void CFontSize::SetSmallFont(hv::ui::Control& control) {
    CreateFonts(control.font());
    control.SetFont(small_);
}

}  // namespace wizard
