#include "launcher.h"

#include <dlfcn.h>

#include "hv/ui/prompts.h"
#include "hvviewer/viewer_request.h"

namespace hvlauncher {

std::vector<std::filesystem::path> DefaultLibraryPaths() {
    return {hv::ui::ModulePath().parent_path() / hvviewer::kViewerLibraryName,
            std::filesystem::path(HVQ9_INSTALL_LIBDIR) / hvviewer::kViewerLibraryName};
}

int RunViewerLibrary(const std::vector<std::filesystem::path>& libraries) {
    void* handle = nullptr;
    for (const auto& path : libraries) {
        // Only absolute paths: a bare name would let the loader's search path pick the code.
        if (path.is_absolute()) {
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (handle != nullptr) {
            break;
        }
    }
    if (handle == nullptr) {
        hv::ui::ShowMessageBox(nullptr, kMissingLibraryText, kLauncherCaption, hv::ui::mb::kOk);
        return 1;
    }
    if (auto entry = reinterpret_cast<HVQ9QuickFn>(::dlsym(handle, hvviewer::kViewerEntryName))) {
        ViewerRequest request{};
        request.mode = hvviewer::kModeStandalone;
        request.flag = 0;
        request.path[0] = 0;
        entry(&request);
    }
    ::dlclose(handle);
    return 0;
}

bool CHVQuickApp::InitInstance() {
    SetExitCode(RunViewerLibrary(libraries_));
    return false;
}

}  // namespace hvlauncher
