// The band core: a page's RGB bands become halftoned printer lines through the colour stage
// (in parts, one per thread), the line ring with the white-outline cutter, and the halftone stage
// (a plane per task, or whole lines in one), on the page's workers.
#pragma once

#include <time.h>

#include <cstdint>
#include <memory>

#include "imgprcs/row_deflater.h"
#include "imgprcs/stages.h"

namespace imgprcs::band {

// Band core codes.
inline constexpr std::int32_t kErrReleaseMissing = -40;
inline constexpr std::int32_t kErrStageMissing = -41;
inline constexpr std::int32_t kErrRasterMissing = -44;
inline constexpr std::int32_t kErrRingNoMemory = -46;
inline constexpr std::int32_t kErrNoMemory = -47;
inline constexpr std::int32_t kErrFlushStartMissing = -52;
inline constexpr std::int32_t kErrFlushMissing = -53;
inline constexpr std::int32_t kErrFlushEmpty = -54;

// Processor seconds of each stage of a page, on the thread that runs it; the page benchmark
// reads them from a page on one thread, where they add up to the page.
struct StageTimes {
    double colour = 0;    // separation
    double ring = 0;      // line ring and outline cutter
    double halftone = 0;  // halftone stage and the page-end drain
    double writer = 0;    // channel outputs, with the zlib rows, and the page end
};

// Adds the thread's processor time from its making to its end to `*into`; nothing when `into`
// is null.
class StageTimer {
  public:
    explicit StageTimer(double* into) : into_(into) {
        if (into_ != nullptr) {
            start_ = Now();
        }
    }
    ~StageTimer() {
        if (into_ != nullptr) {
            *into_ += Now() - start_;
        }
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

  private:
    static double Now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double* into_;
    double start_ = 0;
};

struct Options {
    // Threads of a page, the caller's included: 0 one per processor the process may run on,
    // 1 everything on the calling thread; the output is the same on any number.
    int threads = 0;
    // Starts every worker of the page; empty: std::thread. Tests make a start fail with it.
    ThreadStart startThread;
    StageTimes* times = nullptr;  // the stages add their time here when set
};

// The page's line processor, or null with `code` negative.
std::unique_ptr<BandCore> MakeLineProcessor(const PageContext& page, std::int32_t& code,
                                            Options options = {});

// Replaces each pixel of an RGB row by its grey (3 r + 6 g + b) / 10 in all three bytes.
void GreyRow(const std::uint8_t* in, std::uint8_t* out, std::int32_t pixels);

}  // namespace imgprcs::band
