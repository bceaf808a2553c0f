// The engine handle's lifecycle: open a page, take its bands, end it and close it, driving the
// stages through the seams of stages.h. The exported C functions are thin calls of these.
#pragma once

#include <cstdint>

#include "imgprcs/records.h"
#include "imgprcs/stages.h"

namespace imgprcs {

inline constexpr std::int32_t kEngineVersion = 5;
// Tallest band accepted; the render plug-in's bands are far lower.
inline constexpr std::int32_t kMaxBandHeight = 4096;
// Lines of a raw ink raster page.
inline constexpr std::int32_t kRasterPageLines = 28800;

// True for 0 and -1, the two values no handle ever has.
bool IsInvalidHandle(const ImgProcessParam* handle);

// The handle, or ZN_INVALID_HANDLE with *error negative (error may be null). A failed open
// releases everything it built and writes nothing more.
ImgProcessParam* OpenPage(const Stages& stages, const ImgJobParams& job,
                          const ImgProcessSettings* settings, std::int32_t pageWidth, void* context,
                          WriteCallback callback, std::int32_t* error);

// One band; rgba selects 4 bytes per pixel with the mask in the fourth byte. After a failed
// band every later band returns the stored code and writes nothing.
std::int32_t ProcessBand(ImgProcessParam* handle, const std::uint8_t* rows,
                         const BandInfoHeader* header, std::int32_t firstLine,
                         std::int32_t lineOption, std::int32_t solidSeparation, bool rgba);

std::int32_t EndPage(ImgProcessParam* handle, std::int32_t lineOption);
std::int32_t ClosePage(ImgProcessParam* handle);

// For the transfer-file maker: the page's output (null for an invalid handle), its width.
PageOutput* OutputOf(ImgProcessParam* handle);
std::int32_t PageWidthOf(const ImgProcessParam* handle);
// The handle's settings copy as the stages see it (null for an invalid handle).
const ImgProcessSettings* SettingsOf(const ImgProcessParam* handle);
std::int32_t ChannelCountOf(const ImgProcessParam* handle);

}  // namespace imgprcs
