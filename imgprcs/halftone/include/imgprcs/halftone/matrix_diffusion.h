// Matrix-modulated error diffusion (halftone types 2, 3 and 5) and its parameter files
// (".znbh"): six-neighbour serpentine diffusion whose threshold follows two 256 x 256 matrices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imgprcs/halftone/rows.h"

namespace imgprcs {

inline constexpr int kMatrixRecords = 5;

// Tuning of the engine: P1..P8 per record (K, C, M, Y, white) and G1..G4.
struct MatrixParams {
    std::int16_t p[kMatrixRecords][8] = {};
    std::int16_t g1 = 0;
    std::int16_t g2 = 0;
    std::uint8_t g3 = 0;  // shift counts, 0..15
    std::uint8_t g4 = 0;
};

// Largest shift count a parameter file may give; the shifted values are 16-bit.
inline constexpr int kMaxParamShift = 15;
// A parameter file is read up to this many bytes; its six lines are far shorter.
inline constexpr std::size_t kMaxParamFileBytes = 64 * 1024;

enum class ParamStatus {
    kLoaded,      // read, or the built-in set
    kCannotOpen,  // missing, unreadable or refused by the driver-folder rule
    kValueRange,  // a number outside the 16-bit range
    kShiftRange,  // G3 or G4 outside 0..kMaxParamShift
};

// Parameter keys.
inline constexpr std::int32_t kParamKeyBuiltIn = 0x300;
inline constexpr std::int32_t kParamKeyColour = 0x4300;
inline constexpr std::int32_t kParamKeyWhite = 0x4400;
inline constexpr std::int32_t kParamKeyHighResColour = 0x4500;
inline constexpr std::int32_t kParamKeyHighResWhite = 0x4600;

// The key of types 3 and 5 from the horizontal class and white ink.
std::int32_t ParamKeyFor(std::int32_t horizontalClass, bool whiteInk);
// The file name of a file key; empty for any other key.
std::string_view ParamFileName(std::int32_t key);
// The built-in set of key 0x300.
MatrixParams BuiltInParams();

// Parses the text of a parameter file: lines 1-5 records 0-4 as "%d,%d,%d,%d,%d,%d,%d,%d",
// line 6 "%d,%d,%d,%d"; a line starting with '#' or ':' is a comment that keeps its place; a
// line longer than 259 characters counts as two; missing lines and missing numbers leave 0.
ParamStatus ParseParams(std::string_view text, MatrixParams& params);
// The text of a parameter file that ParseParams reads back as `params`: six lines, no comments
// (a comment line would take a record's place).
std::string FormatParams(const MatrixParams& params);
// Reads and parses one file (at most kMaxParamFileBytes of it).
ParamStatus LoadParamFile(const std::filesystem::path& path, MatrixParams& params);
// The parameters of a key: files of keys 0x4300..0x4600 from the driver folder; other keys
// the custom file (a driver-folder name, same rule as every settings file) when `custom` is
// non-zero, else the built-in set.
ParamStatus LoadParams(std::int32_t key, std::int32_t custom, std::string_view customPath,
                       MatrixParams& params);

class MatrixDiffusion {
  public:
    struct Record {
        int plane = 0;
        int orientation = 0;
        std::int16_t p[8] = {};
        std::vector<std::int16_t> error;  // three rows interleaved: row r, column c at 6 + r + 3c
        bool inLanes = false;             // the rows are in the lanes instead, `error` is stale
        // Four-level dots when P1 >= P2 >= P3, else empty: entry i for t past the threshold by
        // P3 - 1 + i (clamped to the table) holds the amount taken times 4 plus the level.
        std::vector<std::int32_t> levelSteps;
        std::int32_t rowState = 0;
        std::int32_t column = 0;
        std::int32_t row = 0;
        std::int32_t lineCount = 0;
    };

    // Nothing when memory is short, the width is outside 1..kMaxHalftoneLineWidth or the
    // parameters cannot be had; `status` tells which parameter failure it was.
    static std::unique_ptr<MatrixDiffusion> Create(std::int32_t key, std::int32_t custom,
                                                   std::string_view customPath, bool doubled,
                                                   std::int32_t lineWidth, ParamStatus* status);
    static std::unique_ptr<MatrixDiffusion> Create(const MatrixParams& params, bool doubled,
                                                   std::int32_t lineWidth);
    ~MatrixDiffusion();
    MatrixDiffusion(const MatrixDiffusion&) = delete;
    MatrixDiffusion& operator=(const MatrixDiffusion&) = delete;

    // Groups; `levels` is 2 (one-bit dots) or 4 (two-bit levels).
    void ColourLine(const HalftoneRows& rows, int levels);       // records 0-3
    void ColourWhiteLine(const HalftoneRows& rows, int levels);  // records 0-4
    void HalfALine(const HalftoneRows& rows, int levels);        // records 0, 1 (K, C)
    void HalfBLine(const HalftoneRows& rows, int levels);        // records 2, 3 (M, Y)
    void WhiteLine(const HalftoneRows& rows, int levels);        // record 4
    // ColourLine then WhiteLine, in one pass where the two groups allow.
    void ColourThenWhiteLine(const HalftoneRows& rows, int colourLevels, int whiteLevels);
    // One plane (0 K, 1 Y, 2 C, 3 M, 4 white) on its own record's row state and counters. A
    // group leaves every record it ran where its first one stands, and no error crosses
    // records, so planes run apart give the dots of their groups.
    void PlaneLine(const HalftoneRows& rows, int plane, int levels);
    // Restarts the row rotation and line parity of every record.
    void Reset();

    // A record as it stands, its rows taken back from the lanes first.
    const Record& record(int i);
    const MatrixParams& params() const { return params_; }
    // Lines the vector pass ran so far: the scalar pass runs the groups it refuses.
    std::int64_t laneLines() const { return laneLines_; }

    // Lanes of the vector pass: the rows of the records it runs, entry i of record r at
    // kLaneCount * i + r, so the pass loads a column of every record at once.
    static constexpr int kLaneCount = 8;

    // The vector pass's thresholds of one matrix column, and those of every matrix row made so
    // far; both defined where the pass runs.
    struct LaneColumn;
    struct LaneCache;

  private:
    MatrixDiffusion();
    // Moves record r's rows into its lane or back; nothing where they are already.
    void ToLanes(int r);
    void FromLanes(int r);
    bool Prepare();
    // `whiteLevels`, when not 0, is record 4's level count.
    void Group(const int* records, int count, const HalftoneRows& rows, int levels,
               int whiteLevels = 0);

    MatrixParams params_;
    bool doubled_ = false;
    std::int32_t lineWidth_ = 0;
    std::int32_t dots_ = 0;
    Record records_[kMatrixRecords];
    std::vector<std::int16_t> lanes_;
    // Thresholds by orientation, 256 x 256 each, for two and four levels.
    std::vector<std::int16_t> threshold2_[4];
    std::vector<std::int16_t> threshold4_[4];
    // Their highest values.
    int highest2_ = 0;
    int highest4_ = 0;
    std::int64_t laneLines_ = 0;
    // The vector pass's thresholds by matrix row, made on a row's first line.
    std::unique_ptr<LaneCache> laneCache_;
};

// v = floor(x * 1023 / 65280 + 0.5), values above 65280 taken as 65280.
std::int16_t MatrixValue(std::uint16_t x);

}  // namespace imgprcs
