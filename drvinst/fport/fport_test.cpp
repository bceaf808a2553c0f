// The port monitor modules as the installer takes them from a package: their entries name the
// installer's port and libraries, and each carries the project's version for the newer-version
// check.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "fport.h"
#include "installer.h"

namespace {

struct Module {
    void* handle = nullptr;
    explicit Module(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle != nullptr)
            ::dlclose(handle);
    }
    template <typename Fn>
    Fn Entry(const char* name) const {
        return reinterpret_cast<Fn>(::dlsym(handle, name));
    }
};

TEST(FilePortModules, EntriesNameTheInstallersPortAndLibraries) {
    const Module monitor(HVQ9_FPORT_MONITOR);
    ASSERT_NE(monitor.handle, nullptr) << ::dlerror();
    const auto init = monitor.Entry<const Hvq9FilePortMonitor* (*)()>("InitializePrintMonitor2");
    ASSERT_NE(init, nullptr);
    const Hvq9FilePortMonitor* m = init();
    ASSERT_EQ(m->size, sizeof(Hvq9FilePortMonitor));
    EXPECT_EQ(m->monitorName, drvinst::kPortName);
    EXPECT_EQ(m->portName, drvinst::kPortName);
    EXPECT_EQ(m->outputFile, drvinst::kPortOutputFile);
    EXPECT_EQ(m->environment, drvinst::kEnvironment);
    // Nothing but the entry is visible.
    EXPECT_EQ(monitor.Entry<void*>("InitializePrintMonitorUI"), nullptr);

    const Module ui(HVQ9_FPORT_UI);
    ASSERT_NE(ui.handle, nullptr) << ::dlerror();
    const auto initUi = ui.Entry<const Hvq9FilePortUi* (*)()>("InitializePrintMonitorUI");
    ASSERT_NE(initUi, nullptr);
    const Hvq9FilePortUi* u = initUi();
    ASSERT_EQ(u->size, sizeof(Hvq9FilePortUi));
    EXPECT_EQ(u->monitorName, drvinst::kPortName);
    EXPECT_EQ(u->monitorLibrary, drvinst::kMonitorLibrary);
    EXPECT_EQ(hvfport::kUiLibrary, drvinst::kMonitorUiLibrary);
}

TEST(FilePortModules, CarryTheProjectsVersion) {
    for (const char* file : {HVQ9_FPORT_MONITOR, HVQ9_FPORT_UI}) {
        drvinst::CFVerInfo info;
        ASSERT_TRUE(info.LoadVersionInfo(file)) << file;
        EXPECT_EQ(info.GetFileVersionString(), std::string(HVQ9_VERSION) + ".0") << file;
        // The same module again is not newer: an installed copy stays.
        EXPECT_FALSE(drvinst::IsNewerVersion(file, file));
    }
}

}  // namespace
