/*
 * Takes the language from the command line, installs everything with it, and records exit code 1
 * when any install step failed.
 */
#include "app.h"

#include "copying_dialog.h"

namespace drvinst {

bool CPminstApp::InitInstance() {
    language_ = GetCmdLineLangId(commandLine());
    SetLanguage(language_);
    DriverSetup setup(services_, language_);
    InstallAll(setup);
    if (setup.failed != 0)
        exitCode_ = 1;
    return false;
}

int CPminstApp::ExitInstance() {
    const int platform = App::ExitInstance();
    return exitCode_ > 0 ? exitCode_ : platform;
}

}  // namespace drvinst
