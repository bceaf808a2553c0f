// HVQ9Quick, the viewer's launcher: loads the viewer library and runs it in mode 0; the viewer
// reads the command line itself through the application object.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/ui/app.h"

namespace hvlauncher {

// Shown when no viewer library can be loaded.
inline constexpr const char16_t* kMissingLibraryText =
    u"missing Dll module\nHVQ9Quick cannot open.";
inline constexpr const char16_t* kLauncherCaption = u"HVQ9Quick";

// Where the library is looked for, in order: beside the program, then relative to the program's
// folder in the install's library folder and where the build tree makes it.
std::vector<std::filesystem::path> DefaultLibraryPaths();

// The first library of the list that loads and has the viewer's entry; empty when none does.
std::filesystem::path LoadableViewerLibrary(const std::vector<std::filesystem::path>& libraries);

// Loads the first library of the list that loads and calls its entry with a mode-0 request.
// 0 when a library was loaded (with or without the entry), 1 after the missing-library message.
int RunViewerLibrary(const std::vector<std::filesystem::path>& libraries);

class CHVQuickApp : public hv::ui::App {
  public:
    explicit CHVQuickApp(std::vector<std::filesystem::path> libraries)
        : libraries_(std::move(libraries)) {}
    bool InitInstance() override;

  private:
    std::vector<std::filesystem::path> libraries_;
};

}  // namespace hvlauncher
