// HVQ9AdUi's one export: runs the advanced dialog over the caller's record.
#include <wx/app.h>

#include <memory>

#include "common/setup.h"
#include "driver/adui/advanced_dialog.h"
#include "driver/common/engine_records.h"
#include "platform/ui/words.h"
#include "platform/ui/wx_host.h"

namespace {

void RunAdvancedDialog(std::int32_t* record, std::uint16_t lang) {
    hvcommon::SetStringModule(&adui::AdUiStrings());
    hvcommon::SetUiLanguage(lang);
    hv::ui::SetUiLanguage(lang);  // the message boxes' buttons
    adui::AdvancedDialogRecord r{};
    std::copy(record, record + r.size(), r.begin());
    const auto folder = drvcommon::ModuleFolder(reinterpret_cast<const void*>(&RunAdvancedDialog));
    adui::CAdvancedDlg dialog(r, hvcommon::ReadSetupMode(hvcommon::kHvq9ModelBit), folder);
    // This module keeps its own dialog layer: inside a window program it shows its own windows.
    std::unique_ptr<hv::ui::WxHost> host;
    std::unique_ptr<hv::ui::ScopedHost> scoped;
    if (wxTheApp != nullptr) {
        host = std::make_unique<hv::ui::WxHost>();
        scoped = std::make_unique<hv::ui::ScopedHost>(*host);
    }
    if (dialog.DoModal() == hv::ui::kIdOk && dialog.result()) {
        std::copy(dialog.result()->begin(), dialog.result()->end(), record);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void AdvancedDlg(std::int32_t* record,
                                                                   std::uint16_t lang) {
    if (record == nullptr) {
        return;
    }
    try {
        RunAdvancedDialog(record, lang);
    } catch (...) {
        // Nothing crosses the module boundary; the record stays as it was.
    }
}
