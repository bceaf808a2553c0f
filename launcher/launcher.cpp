/*
 * Finds and runs the viewer library for the launcher. DefaultLibraryPaths builds the candidate
 * list: first the viewer library's name in the module's folder, then whatever BesideProgram
 * yields. LoadableViewerLibrary probes each absolute candidate by loading it, looking up the entry
 * and unloading it again. RunViewerLibrary loads the first absolute candidate that loads and calls
 * its entry once with a standalone request. CHVQuickApp keeps the list it was built with and runs
 * it from InitInstance.
 */
#include "launcher.h"

#include <dlfcn.h>

#include "platform/folders.h"
#include "platform/ui/prompts.h"
#include "viewer/viewer_request.h"

namespace hvlauncher {

std::vector<std::filesystem::path> DefaultLibraryPaths() {
    std::vector<std::filesystem::path> paths{hv::ui::ModulePath().parent_path() /
                                             viewer::kViewerLibraryName};
    for (auto& path : hv::folders::BesideProgram(HVQ9_VIEWER_LIBRARY))
        paths.push_back(std::move(path));
    return paths;
}

std::filesystem::path LoadableViewerLibrary(const std::vector<std::filesystem::path>& libraries) {
    for (const auto& path : libraries) {
        // Relative paths are skipped without any load attempt, the same rule RunViewerLibrary
        // keeps.
        void* handle = path.is_absolute() ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (handle == nullptr)
            continue;
        // The library is closed whether or not the entry exists, so probing leaves nothing loaded.
        const bool entry = ::dlsym(handle, viewer::kViewerEntryName) != nullptr;
        ::dlclose(handle);
        if (entry)
            return path;
    }
    return {};
}

int RunViewerLibrary(const std::vector<std::filesystem::path>& libraries) {
    void* handle = nullptr;
    // Unlike LoadableViewerLibrary, the search stops at the first library that loads, even one
    // without the entry; that case is closed silently and still returns 0.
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
    if (auto entry = reinterpret_cast<HVQ9QuickFn>(::dlsym(handle, viewer::kViewerEntryName))) {
        ViewerRequest request{};
        request.mode = viewer::kModeStandalone;
        request.flag = 0;
        // The path stays empty; the viewer takes the job file from the application's command line.
        request.path[0] = 0;
        entry(&request);
    }
    ::dlclose(handle);
    return 0;
}

bool CHVQuickApp::InitInstance() {
    // The exit code set here is what App::Run hands back, as the tests check: 0 after a load, 1
    // after the missing-library message.
    SetExitCode(RunViewerLibrary(libraries_));
    return false;
}

}  // namespace hvlauncher
