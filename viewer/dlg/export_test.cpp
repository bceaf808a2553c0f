// The built library as its callers see it: one entry by its plain name, nothing else.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "viewer/viewer_request.h"

namespace {

TEST(ViewerLibrary, ExportsOnlyItsEntry) {
    void* handle = ::dlopen(HVQ9QDLG_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<HVQ9QuickFn>(::dlsym(handle, viewer::kViewerEntryName));
    ASSERT_NE(entry, nullptr);
    for (const char* hidden : {"_ZN6viewer3dlg6TheAppEv",
                               "_ZN6viewer3dlg16CheckPreviewFileERKNSt7__cxx1112basic_"
                               "stringIDsSt11char_traitsIDsESaIDsEEE",
                               "ViewerStrings"})
        EXPECT_EQ(::dlsym(handle, hidden), nullptr) << hidden;
    // An unknown mode shows nothing and needs no window.
    ViewerRequest request{};
    request.mode = 2;
    EXPECT_EQ(entry(&request), viewer::kViewerNotShown);
    EXPECT_EQ(entry(nullptr), viewer::kViewerNotShown);
    ::dlclose(handle);
}

}  // namespace
