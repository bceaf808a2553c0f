// Test helper for the wizard's windows under Xvfb: where the pictures go, the timers that
// script a run, Cancel pressed as a person would, and the window system once per process.
#pragma once

#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app.h"
#include "hv/ui/dialog.h"
#include "hv/ui/prompts.h"
#include "hv/ui/wx_host.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "pages.h"

namespace maintenance::shots {

inline constexpr std::uintptr_t kStepTimer = 900;
inline constexpr std::uintptr_t kWatchdog = 901;

inline std::filesystem::path Folder() {
    const char* dir = std::getenv("HVQ9_UI_SHOTS");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

inline hv::ui::WxHost& Host() {
    return static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
}

// Runs `step` every 300 ms from the dialog's initialisation; after 20 s the run fails.
inline void Script(hv::ui::Dialog& dialog, std::function<void()> step) {
    dialog.On(hv::ui::Msg::Timer, static_cast<int>(kStepTimer),
              [step = std::move(step)](const hv::ui::Message&) { step(); });
    dialog.On(hv::ui::Msg::Timer, static_cast<int>(kWatchdog), [&dialog](const hv::ui::Message&) {
        ADD_FAILURE() << "the script did not finish";
        dialog.EndDialog(hv::ui::kModalFailed);
    });
    dialog.SetTimer(kStepTimer, 300);
    dialog.SetTimer(kWatchdog, 20000);
}

// Ends the script and closes the sheet through its Cancel button's window.
inline void PressCancel(hv::ui::Dialog& sheet) {
    sheet.KillTimer(kStepTimer);
    wxWindow* cancel = Host().WidgetOf(sheet, hv::ui::kIdCancel);
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent e(wxEVT_BUTTON, cancel->GetId());
    e.SetEventObject(cancel);
    cancel->ProcessWindowEvent(e);
}

// What a photographed sheet runs in: a fresh root, the library's double, the window host with
// the tool's assets, scripted prompts and the application in demonstration mode, so that the
// start page lists its one printer.
struct SheetEnvironment {
    SheetEnvironment() {
        host.SetAssets(&MaintenanceAssets());
        app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
        app.EnableDemoMode();
        LoadLangString(258, caption);
    }
    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble library;
    hv::ui::WxHost host;
    hv::ui::ScopedHost scopedHost{host};
    hv::ui::ScriptedPrompts prompts;
    hv::ui::ScopedPrompts scopedPrompts{prompts};
    CYuktToolApp app;
    std::u16string caption;
};

class Windows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        int argc = 1;
        static char name[] = "maintenance_wx_test";
        char* argv[] = {name, nullptr};
        started_ = hv::ui::StartWindowSystem(argc, argv);
    }
    static void TearDownTestSuite() { hv::ui::StopWindowSystem(); }
    inline static bool started_ = false;
};

}  // namespace maintenance::shots
