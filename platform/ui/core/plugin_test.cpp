// A plug-in loaded at run time sees the program's host: one layer state per process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"

namespace hv::ui {
namespace {

TEST(Plugin, DialogsOfALoadedModuleRunInTheProgramsHost) {
    HeadlessHost host;
    ScopedHost scoped(host);
    int idles = 0;
    host.SetIdleScript([&](Dialog& top) {
        ++idles;
        top.UserClick(kIdOk);
        return true;
    });
    void* module = dlopen(HVQ9_UI_FIXTURE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Entry = int (*)();
    auto run = reinterpret_cast<Entry>(dlsym(module, "hvq9_ui_fixture_run"));
    ASSERT_NE(run, nullptr);
    // A copy of the layer inside the module would find no script and fail the run.
    EXPECT_EQ(run(), kIdOk);
    EXPECT_EQ(idles, 1);
    dlclose(module);
}

}  // namespace
}  // namespace hv::ui
