// The channel output: one print channel's halftoned lines become the LF and raster-row records
// of its stream.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "imgprcs/line_set.h"
#include "imgprcs/row_deflater.h"
#include "imgprcs/stream_writer.h"

namespace imgprcs::printdata {

// The plane of the line set that a white layer code reads: codes 4, 5 and 6 all name layers of
// the one white plane (plane 4), which exists only in five-plane lines. Nothing for any other
// code or a four-plane line: such a channel is refused when its output is made.
std::optional<int> WhitePlaneOf(std::int32_t whiteCode, std::int32_t planeCount);

namespace detail {
// Turns the rows' dot counting with AVX2 off, or back on where the processor has it (tests take
// both paths).
void SetWideCounts(bool on);
}  // namespace detail

// Per-channel state of one page: takes halftoned lines and writes LF and raster-row records.
class ChannelOutput {
  public:
    struct Params {
        std::int32_t rowBytes = 0;  // halftoned line width in bytes
        std::int32_t planeCount = 5;
        std::int32_t halftoneType = 0;
        std::int32_t compression = 0;
        std::int32_t threshold = 99;
        std::int32_t slotMask = 0;      // channelValue1
        std::int32_t dropSizeMask = 0;  // channelValue2
        ChannelDescriptor descriptor;
        bool secondWhiteLayerOnly = false;  // check-pattern framing: no first-layer rows
        // The zlib rows of a line are compressed together on it; null: on the calling thread
        // with the output's own stream.
        RowDeflater* deflater = nullptr;
    };

    // 0 and the output, or -246 (no memory, a row too wide for the 16-bit pixel fields), -242
    // (row buffers), -244 (a white code without a plane).
    static std::int32_t Create(const Params& params, StreamWriter* writer,
                               std::unique_ptr<ChannelOutput>& out);
    ~ChannelOutput();
    ChannelOutput(const ChannelOutput&) = delete;
    ChannelOutput& operator=(const ChannelOutput&) = delete;

    // One output line (8-bit planes); lineOption selects the second code set.
    std::int32_t WriteLine(const LineOrderingData& line, std::int32_t lineOption);
    // Page end: a channel that wrote no line gets its placeholder row.
    std::int32_t WriteFinalRow(std::int32_t lineOption);

    const DotCounts& dotCounts() const { return dots_; }
    std::int32_t lineCounter() const { return lineCounter_; }
    bool wroteLine() const { return lastLine_ != INT32_MIN; }
    StreamWriter* writer() const { return writer_; }
    const ChannelDescriptor& descriptor() const { return p_.descriptor; }

  private:
    friend class PageWriter;  // prepares, compresses and writes a band's lines in three passes
    ChannelOutput(const Params& params, StreamWriter* writer);
    // A row of a line, trimmed to [skip, row.size() - cut).
    struct TrimmedRow {
        int slot = 0;
        std::span<const std::uint8_t> row;
        std::size_t skip = 0, cut = 0;
        std::span<const std::uint8_t> Data() const {
            return row.subspan(skip, row.size() - skip - cut);
        }
    };
    // A line ready to be written: the rows to write, their dots and, for zlib, the job of each.
    struct PreparedLine {
        std::array<TrimmedRow, kInkSlots> rows;
        std::size_t kept = 0;
        std::array<std::array<std::uint64_t, 3>, kInkSlots> counts{};
        std::array<std::size_t, kInkSlots> job{};
    };
    // Bytes of one line's slot buffers (row length + 2 per ink slot).
    std::size_t LineBytes() const {
        return kInkSlots * (static_cast<std::size_t>(p_.rowBytes) + 2);
    }
    // Masks, pads, counts and trims the rows of a line; copied rows go to `copies` (LineBytes).
    void Prepare(const LineOrderingData& line, std::uint8_t* copies, PreparedLine& out) const;
    // Appends a job for each distinct row that will be written (a row equal to one of `jobs`,
    // the line's own or another channel's of the same line, is compressed once), compressed
    // into `out` (LineBytes); `n` counts `jobs`.
    void QueueDeflate(PreparedLine& line, bool secondSet, std::uint8_t* out,
                      std::span<DeflateJob> jobs, std::size_t& n) const;
    // Writes a prepared line whose zlib jobs are done.
    std::int32_t Commit(const PreparedLine& line, std::span<const DeflateJob> jobs, bool secondSet);
    // Writes one row, the LF first when needed; `deflated` is its zlib result when it was
    // compressed with its line.
    std::int32_t WriteRow(const TrimmedRow& row, bool secondSet, bool& lineStarted,
                          const DeflateJob* deflated = nullptr);
    std::int32_t Encode(int slot, std::span<const std::uint8_t> data, const DeflateJob* deflated,
                        std::span<const std::uint8_t>& out);
    bool TwoBit(int slot) const;
    std::uint8_t* Slot(std::uint8_t* buffer, int slot) const {
        return buffer +
               static_cast<std::size_t>(slot) * (static_cast<std::size_t>(p_.rowBytes) + 2);
    }

    Params p_;
    StreamWriter* writer_;
    DotCounts dots_{};
    std::int32_t lineCounter_ = 0;
    bool inForce_ = true;
    // Per ink slot, row length + 2 bytes each: masked copies of the rows, encoded rows.
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint8_t> packed_;
    std::unique_ptr<RowDeflater> ownDeflater_;
    RowDeflater* deflater_ = nullptr;
    std::int32_t firstLine_ = INT32_MAX;
    std::int32_t lastLine_ = INT32_MIN;
};

// The operations on an output that may be missing, with the code of each for a missing one:
// write line and final row -241, destroying it -240.
std::int32_t WriteLine(ChannelOutput* output, const LineOrderingData& line,
                       std::int32_t lineOption);
std::int32_t WriteFinalRow(ChannelOutput* output, std::int32_t lineOption);
std::int32_t DestroyChannelOutput(std::unique_ptr<ChannelOutput>& output);

}  // namespace imgprcs::printdata
