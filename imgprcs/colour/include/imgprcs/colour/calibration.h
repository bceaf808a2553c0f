// Per-plane calibration curves (from the calibration table, corrected by the colour-balance
// gamma file, with the blended white curves) and the total ink limit of the colour planes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace imgprcs::colour {

inline constexpr int kCurvePoints = 256;
inline constexpr int kTableEntries = 4081;  // plane values 0 to 4080
inline constexpr std::size_t kCalibrationHeaderBytes = 116;
inline constexpr std::size_t kCurveBlockBytes = 512;
inline constexpr std::string_view kGammaFileName = "HVQ9.zncb";
inline constexpr std::size_t kGammaLineMax = 31;

// The wide kernels gather 32 bits at an entry, so every table holds this many zero entries past
// its last one.
inline constexpr int kTablePadding = 1;

using Curve256 = std::array<std::uint16_t, kCurvePoints>;
using CurveTable = std::array<std::uint16_t, kTableEntries + kTablePadding>;

// Table indexes of the curve set.
inline constexpr int kTableK = 0;
inline constexpr int kTableY = 1;
inline constexpr int kTableC = 2;
inline constexpr int kTableM = 3;
inline constexpr int kTableWhite1 = 4;
inline constexpr int kTableWhite2 = 5;

struct CalibrationInput {
    std::string_view calibrationPath;
    std::array<std::int32_t, 4> balance{};  // C, M, Y, K: -5 to 5
    std::int32_t whiteInk = 0;
    std::int32_t whiteBlendLevel = 0;
    std::int32_t maskFloor = 0;
    std::int32_t whiteMode = 0;
    std::int32_t solidSeparation = 0;
};

// One gamma pair per balance value -5 to 5.
struct GammaLine {
    double colour = 1.0;  // C, M and Y
    double black = 1.0;   // K
};
using GammaTable = std::array<GammaLine, 11>;

// Reads the gamma file (bare name in the driver folder): 0, -102 or -104.
std::int32_t LoadGammaFile(GammaTable& out);

// Curve arithmetic, exposed for tests.
void ApplyGamma(Curve256& c, double gamma);
void ExpandCurve(const Curve256& c, CurveTable& out, std::uint16_t floor = 0);
Curve256 BlendWhite(const std::array<Curve256, 5>& white, std::int32_t level);
void NormaliseTable(CurveTable& t);

class CalibrationCurves {
  public:
    // 0 or -102 to -105.
    static std::int32_t Load(const CalibrationInput& in, std::unique_ptr<CalibrationCurves>& out);

    // Entries from one table to the next: the tables lie side by side.
    static constexpr std::int32_t kTableStride = kTableEntries + kTablePadding;

    const CurveTable& table(int i) const { return tables_[static_cast<std::size_t>(i)]; }
    CurveTable& table(int i) { return tables_[static_cast<std::size_t>(i)]; }

    // Maps planes 0 to 3 (and plane 4 through table 4 in the five-plane form) of one line.
    void ApplyFour(std::uint16_t* const* planes, std::int32_t start, std::int32_t count) const;
    void ApplyFive(std::uint16_t* const* planes, std::int32_t start, std::int32_t count) const;

  private:
    std::array<CurveTable, 6> tables_{};
    static_assert(sizeof(CurveTable) == kTableStride * sizeof(std::uint16_t) &&
                  sizeof(tables_) == 6 * sizeof(CurveTable));
};

// Total ink limit of planes 0 to 3 (K, Y, C, M), in units of 65280 per 100 %.
class InkLimit {
  public:
    // 0 or -124 (percent outside 0 to 400, divisor outside 1 to 1000 or not a number).
    static std::int32_t Create(std::int32_t percent, float divisor, InkLimit& out);

    std::int32_t limit() const { return limit_; }
    float divisor() const { return divisor_; }
    // Whether the limit can change any pixel at all.
    bool active() const { return divisor_ == 1.0f ? limit_ < 262140 : limit_ < 261120; }

    // One pixel; k, y, c, m are 16-bit plane values.
    void ApplyPixel(std::uint16_t& k, std::uint16_t& y, std::uint16_t& c, std::uint16_t& m) const {
        if (divisor_ == 1.0f) {
            ApplyPlain(k, y, c, m);
        } else {
            ApplyWeighted(k, y, c, m);
        }
    }
    // The divisor-1 form alone, for callers that chose the form once per line.
    void ApplyPlainPixel(std::uint16_t& k, std::uint16_t& y, std::uint16_t& c,
                         std::uint16_t& m) const {
        ApplyPlain(k, y, c, m);
    }
    void ApplyLine(std::uint16_t* const* planes, std::int32_t start, std::int32_t count) const;

  private:
    void ApplyPlain(std::uint16_t& k, std::uint16_t& y, std::uint16_t& c, std::uint16_t& m) const {
        const std::int32_t limit = limit_;
        if (k > limit) {
            k = static_cast<std::uint16_t>(limit);
            y = c = m = 0;
            return;
        }
        const std::int32_t s = y + c + m;
        if (k + s > limit) {
            const float f = static_cast<float>(limit - k) / static_cast<float>(s);
            y = static_cast<std::uint16_t>(static_cast<float>(y) * f);
            c = static_cast<std::uint16_t>(static_cast<float>(c) * f);
            m = static_cast<std::uint16_t>(static_cast<float>(m) * f);
        }
    }
    void ApplyWeighted(std::uint16_t& k, std::uint16_t& y, std::uint16_t& c,
                       std::uint16_t& m) const;

    std::int32_t limit_ = 0;
    float divisor_ = 1.0f;
};

}  // namespace imgprcs::colour
