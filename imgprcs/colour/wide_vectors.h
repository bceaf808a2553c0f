// 256-bit kernels of the white steps, for processors with AVX2. Each does whole groups of 16
// and returns how many it did; the callers finish the rest with their own loops, which give
// the same values.
#pragma once

#include <cstdint>

namespace imgprcs::colour::detail {

// Whether the kernels run: where the processor has AVX2, unless turned off.
bool WideVectors();
// Turns the kernels off, or back on where the processor has AVX2 (tests take both paths).
void SetWideVectors(bool on);

// White amounts as WhiteAmountTable::Amounts gives them, from its table of both parts by
// lightness x 361 + hue, which must hold one entry more than it is read at.
int AmountsWide(const std::uint16_t* parts, const std::uint8_t* r, const std::uint8_t* g,
                const std::uint8_t* b, int n, std::uint16_t* out);

// The white steps after the first white: calibration, amount, scaling by an exact fraction,
// cap and floor.
struct WhiteStepsWide {
    const std::uint16_t* table;   // calibration table, readable one entry past 4080; null: none
    bool full;                    // every colour but pure white is calibrated from 4080
    bool makerPure;               // pure white is calibrated from 0
    bool pureNone;                // pure white has no white
    const std::uint16_t* amount;  // amount per colour in percent; null: no amount step
    std::uint32_t fraction;       // the scale as fraction / 2^32, not 0
    std::uint16_t cap;
    std::uint16_t floor;
    bool floorOn;
};
int WhitePlaneWide(const WhiteStepsWide& s, const std::uint16_t* first, const std::uint8_t* r,
                   const std::uint8_t* g, const std::uint8_t* b, int n, std::uint16_t* out);

struct InterpTables;

// The four colour curve tables K, Y, C, M, from k on, `stride` entries apart, each readable one
// entry past 4080.
struct CurveSet {
    const std::uint16_t* k;
    std::int32_t stride;
};

// The ink limit of divisor 1 on n pixels of the planes K, Y, C, M, as InkLimit gives it: the same
// single-precision steps, eight lanes at a time.
int LimitPlainWide(std::int32_t limit, std::uint16_t* const* kycm, int n);

// K, Y, C, M of n pixels from pixel order into the planes.
int SpreadWide(const std::uint16_t (*kycm)[4], int n, std::uint16_t* const* planes);

// Per pixel of a batch the position in the node array of its cell's first corner (node index
// times `stride`) and its weight-table entry, as the axis tables give them; room for n rounded up
// to 16.
struct Cells {
    std::uint16_t* node;
    std::uint16_t* entry;
    int stride;
};

// The colours of n pixels, pixel i at rgb[3 at[i]], into r[i], g[i], b[i] and their cells; the
// colour arrays have room for n rounded up to 16.
void CellsWide(const std::uint8_t* rgb, const std::int32_t* at, int n, std::uint8_t* r,
               std::uint8_t* g, std::uint8_t* b, const Cells& cells);

// The first values of n pixels of a four-output LUT from their cells, two pixels at a time,
// through the colour curves: pixel i's calibrated K, Y, C, M go to out[i]. Values as
// InterpolatePacked<4> and the curve tables give them.
int InterpolateFourWide(const InterpTables& t, const std::uint16_t* nodes, const CurveSet& curves,
                        const Cells& cells, int n, std::uint16_t (*out)[4]);

// The same for a five-output LUT: K, Y, C, M to first[i], through the colour curves where given,
// and its white to white[i]. Values as InterpolatePacked<5> gives them.
int InterpolateFiveWide(const InterpTables& t, const std::uint16_t* nodes, const CurveSet* curves,
                        const Cells& cells, int n, std::uint16_t (*first)[4], std::uint16_t* white);

}  // namespace imgprcs::colour::detail
