// Drives the library through its C exports only, as the render plug-in does.
#include "HVQ9ImgPrcs.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "testing/temp_root.h"

namespace {

// Write callback that ignores each band it is given and reports success, so the open call has a
// callback to hold.
int32_t Sink(const void*, uint32_t, void*, int32_t, int32_t, int32_t) {
    return 0;
}

TEST(Exports, VersionAndInvalidHandles) {
    EXPECT_EQ(GetInfoVersion(), 5);
    BandInfoHeader header{};
    header.biWidth = 8;
    header.biHeight = 1;
    // A null handle and ZN_INVALID_HANDLE are each rejected, and each entry point returns its own
    // code: -21 from both band calls, -23 from ending a page, -20 from closing.
    for (ImgProcessParam* h : {static_cast<ImgProcessParam*>(nullptr), ZN_INVALID_HANDLE}) {
        EXPECT_EQ(ZNImgProcess(h, nullptr, &header, 0, 0, 0), -21);
        EXPECT_EQ(ZNImgProcess_RGBA(h, nullptr, &header, 0, 0, 0), -21);
        EXPECT_EQ(ZNEndPage(h, 0), -23);
        EXPECT_EQ(CloseZNImgProcessParam(h), -20);
    }
}

TEST(Exports, OpenWithoutColourFilesFailsWithTheStageCode) {
    hvtest::TempRoot root;
    // Zeroed job and settings, so the open can only get as far as loading colour files; on failure
    // it returns ZN_INVALID_HANDLE, not null, and writes the code through `error`.
    ImgJobParams job{};
    ImgProcessSettings settings{};
    int32_t error = 0;
    ImgProcessParam* h = OpenZNImgProcessParam(job, &settings, 64, nullptr, Sink, &error);
    EXPECT_EQ(h, ZN_INVALID_HANDLE);
    // No calibration table in the (empty) driver folder.
    EXPECT_LE(error, -100);
    // Any code from -107 to -100 passes, so whichever of those failures the open reports is
    // accepted.
    EXPECT_GE(error, -107);
}

TEST(Exports, OnlyTheListedFunctionsAreVisible) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetInfoVersion), &info), 0);
    // RTLD_NOLOAD returns a handle only to the already loaded object that holds GetInfoVersion; it
    // never loads a second copy.
    void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    for (const char* name :
         {"OpenZNImgProcessParam", "ZNImgProcess", "ZNImgProcess_RGBA", "ZNEndPage",
          "CloseZNImgProcessParam", "GetInfoVersion", "OpenZNMakeTransFileParam", "ZNMakeTransFile",
          "CloseZNMakeTransFileParam"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // A mangled C++ engine symbol must not resolve: only the C names above are visible.
    EXPECT_EQ(dlsym(lib,
                    "_ZN7imgprcs8OpenPageERKNS_"
                    "6StagesERK12ImgJobParamsPK18ImgProcessSettingsiPvPFiPKvjS9_iiiEPi"),
              nullptr);
    dlclose(lib);
}

}  // namespace
