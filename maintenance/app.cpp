#include "app.h"

#include <cstdio>

#include "builtin_jobs.h"
#include "common/setup.h"
#include "maintenance_sheet.h"
#include "platform/folders.h"
#include "platform/ui/control.h"
#include "platform/ui/prompts.h"

namespace maintenance {
namespace {

constexpr std::u16string_view kAppTitle = u"HVQ9Maintenance";
constexpr std::uint32_t kAlreadyRunning = 214;
constexpr std::uint32_t kSheetCaption = 258;

}  // namespace

void CYuktToolApp::Configure(const std::filesystem::path& program,
                             std::u16string_view commandLine) {
    const std::string name = wizard::LowerAscii(program.filename().string());
    if (name.find("demo") != std::string::npos) {
        EnableDemoMode();
    }
    language_ = wizard::DetectUiLanguage(name);
    SetLanguage(language_);
    hvcommon::SetStringModule(&MaintenanceStrings());
    hvcommon::SetUiLanguage(language_);
    if (wizard::LowerAscii(hv::ui::ToUtf8(commandLine)).find("-demo") != std::string::npos) {
        EnableDemoMode();
    }
}

bool CYuktToolApp::InitInstance() {
    Configure(modulePath(), commandLine());
    wizard::InstanceLock lock = wizard::InstanceLock::Acquire("HVQ9MAINTENANCE");
    if (lock.state() == wizard::InstanceLock::State::Failed) {
        return false;
    }
    if (lock.state() == wizard::InstanceLock::State::AlreadyRunning) {
        ShowLangMessageWithCode(kAlreadyRunning, 0);
        return false;
    }
    // Held until the process ends, as the system's mutex handle is.
    lock_.emplace(std::move(lock));
    std::u16string caption;
    LoadLangString(kSheetCaption, caption);
    CYuktSheet sheet(*this, caption);
    sheet.Printer().SetJobSender([](const std::u16string& printer, std::uint16_t id) {
        return SendBuiltInJob(printer, id);
    });
    sheet.DoModal();
    return false;
}

std::int32_t LoadLangString(std::uint32_t id, std::u16string& out) {
    return hvcommon::LoadLangString(id, out);
}

std::int32_t ShowLangMessage(std::uint32_t id, hv::ui::Dialog* page) {
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r != 0) {
        return r;
    }
    hv::ui::ShowMessageBox(page, text, kMessageCaption, hv::ui::mb::kOk);
    return 0;
}

std::int32_t ShowLangMessageWithCode(std::uint32_t id, std::int32_t code) {
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r != 0) {
        return r;
    }
    if (code != 0) {
        text += u" (";
        text += hv::ui::FromUtf8(std::to_string(code));
        text += u")";
    }
    hv::ui::ShowMessageBox(nullptr, text, kAppTitle, hv::ui::mb::kOk);
    return 0;
}

std::int32_t SetLangText(hv::ui::Control* control, std::uint32_t id) {
    if (control == nullptr) {
        return kNoControl;
    }
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r == 0) {
        control->SetText(text);
    }
    return r;
}

std::int32_t SetControlTextPair(hv::ui::Control* control, std::uint32_t first,
                                std::uint32_t second) {
    if (control == nullptr) {
        return kNoControl;
    }
    std::u16string a;
    std::u16string b;
    if (LoadLangString(first, a) != 0 || LoadLangString(second, b) != 0) {
        return kStringMissing;
    }
    control->SetText(a + u"\n" + b);
    return 0;
}

}  // namespace maintenance
