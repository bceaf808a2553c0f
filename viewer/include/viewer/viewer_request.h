// The viewer library's one entry, HVQ9Quick, and the request record its callers own: the
// launcher (mode 0) and the messenger (mode 1, a print file to preview and perhaps save).
#pragma once

#include <cstddef>
#include <cstdint>

namespace viewer {

inline constexpr std::int32_t kModeStandalone = 0;
inline constexpr std::int32_t kModePreview = 1;
inline constexpr std::size_t kRequestPathUnits = 260;

// Result of HVQ9Quick.
inline constexpr std::intptr_t kViewerSave = 1;    // mode 1: closed with its Save button
inline constexpr std::intptr_t kViewerClosed = 2;  // closed in any other way
inline constexpr std::intptr_t kViewerNotShown = -1;

// The library file's name; callers load it by absolute path only.
inline constexpr const char* kViewerLibraryName = "HVQ9QDlg.so";
inline constexpr const char* kViewerEntryName = "HVQ9Quick";

}  // namespace viewer

// 528 bytes, little-endian; the viewer reads it during the call and keeps no pointer to it.
struct ViewerRequest {
    std::int32_t mode;  // viewer::kModeStandalone or kModePreview
    std::int32_t flag;  // reserved: the messenger sets 1, the launcher 0; never read
    char16_t path[viewer::kRequestPathUnits];  // mode 1: the file, NUL-terminated
};
static_assert(sizeof(ViewerRequest) == 528);
static_assert(offsetof(ViewerRequest, mode) == 0);
static_assert(offsetof(ViewerRequest, flag) == 4);
static_assert(offsetof(ViewerRequest, path) == 8);

extern "C" {
using HVQ9QuickFn = std::intptr_t (*)(ViewerRequest* request);
std::intptr_t HVQ9Quick(ViewerRequest* request);
}
