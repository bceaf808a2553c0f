// The band core: a page's RGB bands become halftoned printer lines through the colour stage
// (three threads), the line ring with the white-outline cutter, and the halftone stage.
#pragma once

#include <cstdint>
#include <memory>

#include "imgprcs/stages.h"

namespace imgprcs::band {

// Band core codes.
inline constexpr std::int32_t kErrReleaseMissing = -40;
inline constexpr std::int32_t kErrStageMissing = -41;
inline constexpr std::int32_t kErrRasterMissing = -44;
inline constexpr std::int32_t kErrRingNoMemory = -46;
inline constexpr std::int32_t kErrNoMemory = -47;
// A worker thread could not be started; nothing of the stage is left running.
inline constexpr std::int32_t kErrWorkerStart = -48;
inline constexpr std::int32_t kErrFlushStartMissing = -52;
inline constexpr std::int32_t kErrFlushMissing = -53;
inline constexpr std::int32_t kErrFlushEmpty = -54;

struct Options {
    // 3: the colour and halftone stages use two workers beside the caller; 1: everything runs
    // on the calling thread (same output, for tests and comparison).
    int threads = 3;
};

// The page's line processor, or null with `code` negative.
std::unique_ptr<BandCore> MakeLineProcessor(const PageContext& page, std::int32_t& code,
                                            Options options = {});

// Replaces each pixel of an RGB row by its grey (3 r + 6 g + b) / 10 in all three bytes.
void GreyRow(const std::uint8_t* in, std::uint8_t* out, std::int32_t pixels);

}  // namespace imgprcs::band
