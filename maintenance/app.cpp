/*
 * Starts the maintenance tool. Configure switches on demonstration mode when the lowercased file
 * name or the arguments contain it. It also sets the detected UI language for this module and the
 * common string module. InitInstance then takes the one-copy lock and refuses a second copy. It
 * runs the wizard sheet modally, with built-in jobs sent through SendBuiltInJob.
 */
#include "app.h"

#include <cstdio>

#include "builtin_jobs.h"
#include "common/setup.h"
#include "maintenance_sheet.h"
#include "platform/folders.h"
#include "platform/ui/control.h"

namespace maintenance {
namespace {

constexpr std::uint32_t kAlreadyRunning = 214;
constexpr std::uint32_t kSheetCaption = 258;

}  // namespace

void CYuktToolApp::Configure(const std::filesystem::path& program,
                             std::u16string_view commandLine) {
    const std::string name = wizard::LowerAscii(program.filename().string());
    // Only filename() is searched, so a folder named demo does not count.
    if (name.find("demo") != std::string::npos) {
        EnableDemoMode();
    }
    language_ = wizard::DetectUiLanguage(name);
    SetLanguage(language_);
    hvcommon::SetStringModule(&MaintenanceStrings());
    hvcommon::SetUiLanguage(language_);
    // A case-insensitive substring match, so "--demo-run" counts but a bare "demo" does not.
    if (wizard::LowerAscii(hv::ui::ToUtf8(commandLine)).find("-demo") != std::string::npos) {
        EnableDemoMode();
    }
}

bool CYuktToolApp::InitInstance() {
    Configure(modulePath(), commandLine());
    wizard::InstanceLock lock = wizard::InstanceLock::Acquire("HVQ9MAINTENANCE");
    // A lock that cannot be taken ends the start with no message. A second copy shows message 214
    // without a code.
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
    CYuktSheet sheet(demo_, caption);
    sheet.Printer().SetJobSender([](const std::u16string& printer, std::uint16_t id) {
        return SendBuiltInJob(printer, id);
    });
    sheet.DoModal();
    return false;
}

}  // namespace maintenance
