#include "copying_dialog.h"

#include <algorithm>

HV_DECLARE_BINARY_RESOURCES(InstallerBinaries);

namespace drvinst {

namespace {

namespace rs = hv::resources;

// No buttons and no system menu: the window cannot take input while it shows.
constexpr rs::ControlTemplate kCopyingControls[] = {
    {kCopyingIconId, rs::ControlKind::Picture, 10, 10, 21, 20, 0, nullptr, kCopyingIcon},
    {kCopyingTextId, rs::ControlKind::Static, 40, 15, 130, 10, 0, u"Copying Files..."},
};

constexpr rs::DialogTemplate kDialogs[] = {
    {static_cast<std::uint16_t>(kCopyingDialogId), 180, 40, rs::dialog_style::kCaption,
     u"Orvanta HVQ-9", 8, kCopyingControls},
};

}  // namespace

const rs::ModuleAssets& InstallerAssets() {
    static const rs::ModuleAssets assets{"DrvInst9", kDialogs, InstallerBinaries()};
    return assets;
}

CCopyingDlg::CCopyingDlg(LANGID language)
    : Dialog(InstallerAssets(), kCopyingDialogId), language_(language) {}

bool CCopyingDlg::OnInitDialog() {
    SetIcon(kCopyingIcon);
    std::u16string text;
    LoadInstallerString(kStrCopying, language_, text);
    SetItemText(kCopyingTextId, text);
    CenterWindow();
    // Kept inside the desktop, also when the desktop is smaller than the window.
    const hv::ui::Rect desktop = hv::ui::CurrentHost().Desktop();
    hv::ui::Rect r = windowRect();
    const int dx = std::max(desktop.left - r.left, std::min(0, desktop.right - r.right));
    const int dy = std::max(desktop.top - r.top, std::min(0, desktop.bottom - r.bottom));
    MoveWindow({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    Show(true);
    return true;
}

}  // namespace drvinst
