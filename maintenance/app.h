// The maintenance tool's application object: demonstration mode, the UI language, the one-copy
// lock and the wizard sheet run modally. It sits above the sheet, which never knows it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "demo_mode.h"
#include "lang.h"
#include "platform/ui/app.h"
#include "wizard/wizard_program.h"

namespace maintenance {

class CYuktToolApp : public hv::ui::App {
  public:
    bool InitInstance() override;

    bool IsDemoMode() const { return demo_.IsOn(); }
    void EnableDemoMode() { demo_.Enable(); }
    // The mode the sheet and its printer operations consult.
    DemoMode& demoMode() { return demo_; }
    LANGID GetLanguageId() const { return language_; }

    // Steps 2 to 5 of the start: demonstration mode from the program's file name (never its
    // folder) and from the arguments, the language from the name's tag or the setup key.
    void Configure(const std::filesystem::path& program, std::u16string_view commandLine);

  private:
    DemoMode demo_;
    LANGID language_ = 1033;
    std::optional<wizard::InstanceLock> lock_;
};

}  // namespace maintenance
