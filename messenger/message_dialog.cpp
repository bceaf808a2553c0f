// Dialog 129, the messenger's own message window, and the module's assets.
#include "messenger.h"
#include "platform/ui/app.h"

HV_DECLARE_BINARY_RESOURCES(MessengerBinaries);

namespace hvmsg {

namespace {

namespace rs = hv::resources;

constexpr rs::ControlTemplate kMessageControls[] = {
    {0, rs::ControlKind::Picture, 10, 10, 21, 20, 0, nullptr, kErrorIconId},
    {kMessageTextId, rs::ControlKind::Static, 40, 10, 190, 48, 0, u"Missing HVQuick Dll module."},
    {hv::ui::kIdOk, rs::ControlKind::PushButton, 95, 66, 50, 14,
     rs::style::kDefault | rs::style::kTabStop, u"OK"},
};

constexpr rs::DialogTemplate kDialogs[] = {
    {kMessageDialogId, 240, 88, rs::dialog_style::kCaption | rs::dialog_style::kSysMenu,
     u"Orvanta HV Printer", 8, kMessageControls},
};

}  // namespace

const rs::ModuleAssets& MessengerAssets() {
    static const rs::ModuleAssets assets{"hvq9msg", kDialogs, MessengerBinaries()};
    return assets;
}

MessageDialog::MessageDialog(std::u16string text)
    : Dialog(MessengerAssets(), kMessageDialogId), text_(std::move(text)) {}

bool MessageDialog::OnInitDialog() {
    SetItemText(kMessageTextId, text_);
    // The messenger has no window of its own: the dialog must not open behind another one.
    SetTopmost(true);
    CenterWindow();
    BringToFront();
    SetFocus(hv::ui::kIdOk);
    return false;
}

int ShowMessageDialog(std::string_view text) {
    MessageDialog dialog(hv::ui::FromUtf8(text));
    return dialog.DoModal();
}

}  // namespace hvmsg
