// The firmware wizard as windows: the application object (demonstration mode, language, the
// one-copy lock) and the sheet with its six pages. The pages only carry out what the package
// reader and the printer steps decide; the sheet owns both and hands them to the pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmup/package.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"
#include "platform/ui/sheet.h"
#include "update.h"
#include "wizard/fonts.h"           // the wizard base: CFontSize
#include "wizard/wizard_program.h"  // the wizard base: language, lock

namespace firmup {

inline constexpr std::uintptr_t kButtonsTimerBase = 0;
inline constexpr unsigned kDeferredButtonsDelay = 20;
inline constexpr std::string_view kLockName = "HVQ9UPDATE";

class CHVFirmUpApp : public hv::ui::App {
  public:
    bool InitInstance() override;
    // Demonstration mode from "-demo" anywhere in the command line or "demo" in the program's
    // file name (never its folder), in any case; the language from the name or the setup key.
    void Configure(const std::filesystem::path& program, std::u16string_view commandLine);
    bool IsDemoMode() const { return demo_ != 0; }
    void EnableDemoMode() { demo_ = 1; }
    wizard::LANGID GetUiLangId() const { return language_; }

  private:
    int demo_ = 0;
    wizard::LANGID language_ = 1033;
    std::optional<wizard::InstanceLock> lock_;
};

// What the pages share beyond the package and the printer steps: how the wizard ended.
struct FirmUpState {
    std::u16string finishText;  // empty: the success text
    int finishFailure = 0;      // 1: the wizard ended in failure
};

class CFirmUpSheet : public hv::ui::PropertySheet {
  public:
    CFirmUpSheet(CHVFirmUpApp& app, std::u16string_view caption);
    ~CFirmUpSheet() override;
    bool OnInitDialog() override;

    // The owners the pages work with.
    CHVFirmUpApp& app() const { return app_; }
    FirmwarePackage& package() { return package_; }
    // The printer steps with the application's demonstration flag.
    FirmwareUpdate& update();

    // Buttons off at once, the wanted set after 20 ms; a later request replaces a pending one.
    void SetWizardButtonsDeferred(unsigned flags);
    void EnableCancelButton(bool enable) { EnableCancel(enable); }
    void SetFinishMessage(std::uint32_t id, int failure);
    void ResetFinishState();
    std::pair<std::u16string, int> GetFinishState() const {
        return {state_.finishText, state_.finishFailure};
    }
    void SetControlLargeBoldFont(hv::ui::Control& control) { fonts_.SetLargeBoldFont(control); }
    void SetRestartNote(hv::ui::Control* control);
    void ShowAbout();
    // Carries out a Next handler's outcome: the dialog id to go to or kStay.
    int Follow(const PageOutcome& outcome);

  private:
    CHVFirmUpApp& app_;
    FirmwarePackage package_;
    FirmwareUpdate update_{package_};
    wizard::CFontSize fonts_;
    FirmUpState state_;
    std::uintptr_t pendingTimer_ = 0;
    std::vector<std::unique_ptr<hv::ui::PropertyPage>> pages_;
};

// Holding Ctrl and Shift together.
bool IsCtrlShiftHeld();
// The Browse dialog of the file page.
hv::ui::FileDialogRequest PackageFileRequest(hv::ui::Dialog* owner, std::u16string_view current);
// The dialog templates of the sheet's pages and the About box.
const hv::resources::ModuleAssets& FirmUpAssets();

// Control ids.
inline constexpr int kIdPath = 1031;
inline constexpr int kIdBrowse = 1032;
inline constexpr int kIdPrinters = 1001;
inline constexpr int kIdResearch = 1002;
inline constexpr int kIdConfirm = 1027;

}  // namespace firmup
