// The three emphasis fonts of the wizard pages, derived once from the first control that asks.
#pragma once

#include <cstdint>

#include "platform/ui/types.h"

namespace hv::ui {
class Control;
}

namespace wizard {

class CFontSize {
  public:
    // Only the first call derives the fonts: one unit smaller, weight 600, three units larger at
    // weight 600 (heights move towards or away from zero whatever their sign).
    void CreateFonts(const hv::ui::Font& first);
    void SetBoldFont(hv::ui::Control& control);
    void SetLargeBoldFont(hv::ui::Control& control);
    void SetSmallFont(hv::ui::Control& control);

    bool created() const { return created_ != 0; }
    const hv::ui::Font& smallFont() const { return small_; }
    const hv::ui::Font& boldFont() const { return bold_; }
    const hv::ui::Font& largeBoldFont() const { return largeBold_; }

  private:
    std::int32_t created_ = 0;
    hv::ui::Font small_;
    hv::ui::Font bold_;
    hv::ui::Font largeBold_;
};

}  // namespace wizard
