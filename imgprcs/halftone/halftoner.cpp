// Halftone dispatcher: creation by type, per-line dispatch, the three channel groups, reset and
// release.
#include "imgprcs/halftone/halftoner.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>

namespace imgprcs {
namespace {

// kColourA covers planes 0-1, kColourB planes 2-3, kHalves both pairs, kWhite plane 4 and kPlane
// one chosen plane; kAll follows the halftoner's hasColour and hasWhite.
enum class Group { kAll, kColourA, kColourB, kHalves, kWhite, kPlane };

// The live Halftoners. A handle is looked up, never read, so a freed or foreign pointer is
// refused without touching the memory it points at.
std::shared_mutex& LiveLock() {
    // Function-local statics are built on first use, so registration does not depend on the order
    // of static initialisation.
    static std::shared_mutex lock;
    return lock;
}
std::unordered_set<const Halftoner*>& Live() {
    static std::unordered_set<const Halftoner*> live;
    return live;
}

bool Valid(const Halftoner* h) {
    // A shared lock: lookups run side by side and wait only while a creation or free holds the
    // lock.
    std::shared_lock lock(LiveLock());
    return Live().contains(h);
}

// Rows of one line pair; false when the input has no 16-bit rows or the output no 8-bit rows.
bool Rows(const LineOrderingData* in, const LineOrderingData* out, HalftoneRows& rows) {
    // An 8-bit line passed as input fails here before any engine runs.
    if (in == nullptr || in->is16 == 0 || in->planeCount < 1 || out == nullptr || out->is16 != 0) {
        return false;
    }
    // Planes beyond either count are left null: an input with 3 planes gives rows.in[3] and
    // rows.in[4] null.
    const int inPlanes = in->planeCount < kHalftonePlanes ? in->planeCount : kHalftonePlanes;
    const int outPlanes = out->planeCount < kHalftonePlanes ? out->planeCount : kHalftonePlanes;
    for (int p = 0; p < kHalftonePlanes; ++p) {
        rows.in[p] = p < inPlanes ? in->planes16[static_cast<std::size_t>(p)] : nullptr;
        rows.out[p] = p < outPlanes ? out->planes8[static_cast<std::size_t>(p)] : nullptr;
    }
    // The pixel count comes from the input width and the byte count from the output width.
    rows.pixels = in->width;
    rows.outBytes = out->width;
    return true;
}

void DitherPlanes(const ScreenDither& d, const HalftoneRows& r, int first, int last,
                  std::int32_t line) {
    // first and last are inclusive plane indices.
    for (int p = first; p <= last; ++p) {
        DitherPlane(d, p, r.in[p], r.pixels, r.out[p], r.outBytes, line);
    }
}

void LevelPlanes(bool doubled, const HalftoneRows& r, int first, int last) {
    for (int p = first; p <= last; ++p) {
        PackLevels(r.in[p], r.pixels, r.out[p], r.outBytes, doubled);
    }
}

// Dot levels of the matrix diffusion types: type 2 two everywhere, 3 four everywhere, 5 four for
// colour and two for white.
int ColourLevels(std::int32_t type) {
    // Called only for types 2, 3 and 5; any other value gives 4.
    return type == 2 ? 2 : 4;
}
int WhiteLevels(std::int32_t type) {
    return type == 3 ? 4 : 2;
}

// One plane of a non-blank line.
std::int32_t RunPlane(Halftoner& h, int plane, const HalftoneRows& r, std::int32_t line) {
    // Only type 0's dither is checked; the other engines are used as built, since CreateHalftoner
    // fails when the engine its type needs is missing.
    switch (h.type) {
        case 0:
            if (!h.dither) {
                return kErrDitherMissing;
            }
            DitherPlanes(*h.dither, r, plane, plane, line);
            return 0;
        case 1:
        case 6:
            h.noise->PlaneLine(r, plane);
            return 0;
        case 2:
        case 3:
        case 5:
            // Plane 4 is the white plane and takes the white dot levels; planes 0-3 take the
            // colour levels.
            h.matrix->PlaneLine(r, plane, plane == 4 ? WhiteLevels(h.type) : ColourLevels(h.type));
            return 0;
        case 4:
            LevelPlanes(h.levelsDoubled, r, plane, plane);
            return 0;
        default:
            return 0;
    }
}

// Runs one group (or, for kAll, the configured groups) of a non-blank line.
std::int32_t Run(Halftoner& h, Group g, const HalftoneRows& r, std::int32_t line) {
    // Group entries ignore hasColour, and kWhite runs the white plane even when hasWhite is false.
    const bool colour = g == Group::kAll ? h.hasColour : false;
    const bool white = g == Group::kAll ? h.hasWhite : g == Group::kWhite;
    switch (h.type) {
        case 0:
            if (!h.dither) {
                return kErrDitherMissing;
            }
            if (colour) {
                DitherPlanes(*h.dither, r, 0, 3, line);
            }
            if (g == Group::kColourA || g == Group::kHalves) {
                DitherPlanes(*h.dither, r, 0, 1, line);
            }
            if (g == Group::kColourB || g == Group::kHalves) {
                DitherPlanes(*h.dither, r, 2, 3, line);
            }
            if (white) {
                DitherPlanes(*h.dither, r, 4, 4, line);
            }
            return 0;
        case 1:
        case 6:
            if (colour) {
                h.noise->ColourLine(r);
            }
            if (g == Group::kColourA) {
                h.noise->HalfALine(r);
            }
            if (g == Group::kColourB) {
                h.noise->HalfBLine(r);
            }
            if (g == Group::kHalves) {
                h.noise->HalvesLine(r);
            }
            if (white) {
                h.noise->WhiteLine(r);
            }
            return 0;
        case 2:
        case 3:
        case 5: {
            const int colourLevels = ColourLevels(h.type);
            const int whiteLevels = WhiteLevels(h.type);
            if (g == Group::kAll) {
                // Types 2 and 3 use one level count for colour and white (2 and 2, 4 and 4), so
                // one pass with one count covers both; type 5 needs 4 and 2 and takes both counts.
                if (colour && white && h.type != 5) {
                    h.matrix->ColourWhiteLine(r, colourLevels);
                } else if (colour && white) {
                    h.matrix->ColourThenWhiteLine(r, colourLevels, whiteLevels);
                } else {
                    if (colour) {
                        h.matrix->ColourLine(r, colourLevels);
                    }
                    if (white) {
                        h.matrix->WhiteLine(r, whiteLevels);
                    }
                }
            } else if (g == Group::kColourA) {
                h.matrix->HalfALine(r, colourLevels);
            } else if (g == Group::kColourB) {
                h.matrix->HalfBLine(r, colourLevels);
            } else if (g == Group::kHalves) {
                // Half A runs before half B on the same rows.
                h.matrix->HalfALine(r, colourLevels);
                h.matrix->HalfBLine(r, colourLevels);
            } else {
                h.matrix->WhiteLine(r, whiteLevels);
            }
            return 0;
        }
        case 4:
            if (colour) {
                LevelPlanes(h.levelsDoubled, r, 0, 3);
            }
            if (g == Group::kColourA || g == Group::kHalves) {
                LevelPlanes(h.levelsDoubled, r, 0, 1);
            }
            if (g == Group::kColourB || g == Group::kHalves) {
                LevelPlanes(h.levelsDoubled, r, 2, 3);
            }
            if (white) {
                LevelPlanes(h.levelsDoubled, r, 4, 4);
            }
            return 0;
        default:
            return 0;
    }
}

std::int32_t Dispatch(Halftoner* h, Group g, LineOrderingData* in, LineOrderingData* out,
                      std::int32_t line, int plane = 0) {
    // A null or failure handle makes a call a no-op returning 0; any other handle is used directly
    // and must be live.
    if (h == nullptr || h == HalftonerFailure()) {
        return 0;
    }
    HalftoneRows rows;
    if (!Rows(in, out, rows)) {
        return kErrHalftoneNoInput;
    }
    // A blank input gives a blank output without running any engine.
    if (in->Blank()) {
        out->SetBlank(true);
        // Only the whole-line entry resets: a reset touches every group's state, so it must not
        // run on one group's thread while the others work.
        if (g == Group::kAll && h->fresh.load(std::memory_order_relaxed) == 0) {
            // fresh is 0 only after a non-blank line and the reset sets it back to 1, so a run of
            // blank lines resets once, and a new halftoner skips the reset.
            return ResetHalftoner(h);
        }
        return 0;
    }
    const std::int32_t result =
        g == Group::kPlane ? RunPlane(*h, plane, rows, line) : Run(*h, g, rows, line);
    // Done whatever result holds, so the next blank whole line resets.
    out->SetBlank(false);
    h->fresh.store(0, std::memory_order_relaxed);
    return result;
}

}  // namespace

// An all-ones address, distinct from null and never registered, so the line entries treat it as no
// halftoner and Reset and Free refuse it.
Halftoner* HalftonerFailure() {
    return reinterpret_cast<Halftoner*>(~static_cast<std::uintptr_t>(0));
}

void SetHalftoneGroups(HalftoneConfig& config, const std::int32_t* carriesColour,
                       const std::int32_t* whiteCodeA, int channels) {
    // Both flags are cleared first; a null array, or channels of zero or less, leaves its flag
    // false.
    config.hasColour = false;
    config.hasWhite = false;
    for (int i = 0; i < channels; ++i) {
        if (carriesColour != nullptr && carriesColour[i] != 0) {
            config.hasColour = true;
        }
        if (whiteCodeA != nullptr && whiteCodeA[i] >= 0) {
            config.hasWhite = true;
        }
    }
}

Halftoner* CreateHalftoner(const HalftoneConfig& config, std::int32_t* result) {
    std::int32_t scratch = 0;
    // result may be null; the code then goes to a local.
    std::int32_t& code = result != nullptr ? *result : scratch;
    code = 0;
    // Only types 0..6 exist; any other fails before allocating.
    if (config.type < 0 || config.type > 6) {
        code = kErrHalftoneType;
        return HalftonerFailure();
    }
    // Held in a unique_ptr so each failure return below deletes the partly built halftoner.
    std::unique_ptr<Halftoner> h(new (std::nothrow) Halftoner);
    if (!h) {
        code = kErrHalftonerNoMemory;
        return HalftonerFailure();
    }
    h->type = config.type;
    h->hasColour = config.hasColour;
    h->hasWhite = config.hasWhite;
    // Needs class 3 and rasterMode 0; type 0 looks at the class alone and so doubles in both
    // raster modes.
    const bool doubled = config.horizontalClass == 3 && config.rasterMode == 0;
    bool made = true;
    switch (config.type) {
        case 0:
            h->dither.reset(new (std::nothrow)
                                ScreenDither(MakeScreenDither(config.horizontalClass == 3)));
            made = h->dither != nullptr;
            break;
        case 1:
        case 6:
            h->noise =
                NoiseDiffusion::Create(config.type == 1 ? NoiseKind::kEven : NoiseKind::kWeighted,
                                       config.lineWidth, config.whiteInk ? 5 : 4, doubled);
            made = h->noise != nullptr;
            break;
        case 2:
            // Type 2 alone honours the custom settings; the tests show a missing custom file
            // failing creation.
            h->matrix = MatrixDiffusion::Create(kParamKeyBuiltIn, config.customHalftone,
                                                config.customHalftonePath, doubled,
                                                config.lineWidth, nullptr);
            made = h->matrix != nullptr;
            break;
        case 3:
        case 5:
            h->matrix =
                MatrixDiffusion::Create(ParamKeyFor(config.horizontalClass, config.whiteInk), 0, {},
                                        doubled, config.lineWidth, nullptr);
            made = h->matrix != nullptr;
            break;
        case 4:
            // Type 4 builds no engine; it only keeps the doubling choice.
            h->levelsDoubled = doubled;
            break;
        default:
            break;
    }
    if (!made) {
        code = kErrHalftoneEngine;
        return HalftonerFailure();
    }
    // Starts as freshly reset, so blank lines before the first printed line cause no reset.
    h->fresh.store(1);
    {
        // Registered under the exclusive lock before the pointer is handed out, so Reset and Free
        // accept it from its first use.
        std::unique_lock lock(LiveLock());
        Live().insert(h.get());
    }
    // The caller owns it from here and ends it with FreeHalftoner, which also removes it from the
    // set.
    return h.release();
}

std::int32_t HalftoneLine(Halftoner* h, LineOrderingData* in, LineOrderingData* out,
                          std::int32_t line) {
    return Dispatch(h, Group::kAll, in, out, line);
}

std::int32_t HalftoneColourA(void* h, LineOrderingData* in, LineOrderingData* out,
                             std::int32_t line) {
    // The void* is cast unchecked; it must be a live handle, null or HalftonerFailure().
    return Dispatch(static_cast<Halftoner*>(h), Group::kColourA, in, out, line);
}

std::int32_t HalftoneColourB(void* h, LineOrderingData* in, LineOrderingData* out,
                             std::int32_t line) {
    return Dispatch(static_cast<Halftoner*>(h), Group::kColourB, in, out, line);
}

std::int32_t HalftoneColourHalves(Halftoner* h, LineOrderingData* in, LineOrderingData* out,
                                  std::int32_t line) {
    return Dispatch(h, Group::kHalves, in, out, line);
}

std::int32_t HalftoneWhite(void* h, LineOrderingData* in, LineOrderingData* out,
                           std::int32_t line) {
    return Dispatch(static_cast<Halftoner*>(h), Group::kWhite, in, out, line);
}

bool HalftoneOnePassCheaper(const Halftoner* h) {
    if (h == nullptr || h == HalftonerFailure()) {
        return false;
    }
    // True for the matrix diffusion types only.
    return h->type == 2 || h->type == 3 || h->type == 5;
}

bool HalftoneHalvesTogetherCheaper(const Halftoner* h) {
    if (h == nullptr || h == HalftonerFailure()) {
        return false;
    }
    // Only a noise engine can answer; other types report false.
    return h->noise && h->noise->HalvesSideBySide();
}

std::int32_t HalftonePlane(Halftoner* h, int plane, LineOrderingData* in, LineOrderingData* out,
                           std::int32_t line) {
    if (h == nullptr || h == HalftonerFailure()) {
        return 0;
    }
    // Checked after the handle, so a null handle returns 0 whatever the plane; a bad plane reuses
    // kErrHalftoneType.
    if (plane < 0 || plane >= kHalftonePlanes) {
        return kErrHalftoneType;
    }
    return Dispatch(h, Group::kPlane, in, out, line, plane);
}

std::int32_t ResetHalftoner(Halftoner* h) {
    // Looked up before any member is read, so a freed or foreign pointer is refused without
    // touching its memory.
    if (!Valid(h)) {
        return kErrHalftoneResetMissing;
    }
    // Dither and level types own no engine to reset; only engines that exist are reset.
    if (h->noise) {
        h->noise->Reset();
    }
    if (h->matrix) {
        h->matrix->Reset();
    }
    h->fresh.store(1, std::memory_order_relaxed);
    return 0;
}

std::int32_t FreeHalftoner(Halftoner* h) {
    {
        std::unique_lock lock(LiveLock());
        // erase returns 0 for anything not registered (null, the failure value, a freed or foreign
        // pointer), which is refused and never deleted; a second free of one handle therefore
        // fails.
        if (Live().erase(h) == 0) {
            return kErrHalftoneFreeMissing;
        }
    }
    // Already out of the set, so no new lookup finds it once the lock is released.
    delete h;
    return 0;
}

}  // namespace imgprcs
