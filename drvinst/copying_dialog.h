// Dialog 129: the small modeless progress window that shows while the installer works.
#pragma once

#include "installer.h"
#include "platform/ui/dialog.h"

namespace drvinst {

inline constexpr std::uint32_t kCopyingDialogId = 129;
inline constexpr int kCopyingIconId = 1004;
inline constexpr int kCopyingTextId = 1003;
inline constexpr std::uint16_t kCopyingIcon = 128;

class CCopyingDlg : public hv::ui::Dialog {
  public:
    explicit CCopyingDlg(LANGID language);
    bool OnInitDialog() override;

  private:
    LANGID language_;
};

}  // namespace drvinst
