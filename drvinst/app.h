// The installer's application object: language from the command line, one install, exit code.
#pragma once

#include "installer.h"
#include "platform/ui/app.h"

namespace drvinst {

class CPminstApp : public hv::ui::App {
  public:
    explicit CPminstApp(InstallerServices services = DefaultServices())
        : services_(std::move(services)) {}

    bool InitInstance() override;
    // The platform's result, or the recorded code when it is above 0.
    int ExitInstance() override;

    LANGID languageId() const { return language_; }
    int recordedExitCode() const { return exitCode_; }

  private:
    InstallerServices services_;
    LANGID language_ = 1033;
    int exitCode_ = 0;
};

}  // namespace drvinst
