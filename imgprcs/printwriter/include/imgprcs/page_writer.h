// The page writer: a page's stream writers and channel outputs driven in the engine's order, with
// the page trailer and the job end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "imgprcs/channel_output.h"

namespace imgprcs::printdata {

// Framing that only the maintenance tool's built-in check-pattern jobs use, and only their
// generator asks for: more channels than a page of the engine has (each a graphics block with
// its own stream and directory entry), a job name in a zero-padded field of a fixed size,
// records directly after a block's graphics start, and blocks that print the second white layer
// alone.
inline constexpr std::size_t kMaxCheckPatternChannels = 19;
struct CheckPatternFraming {
    std::size_t jobNameField = 0;  // bytes of the name field; 0: the name and one closing zero
    std::vector<std::vector<std::vector<std::uint8_t>>> leadRecords;  // per channel
    std::vector<bool> secondWhiteLayerOnly;                           // per channel
};

// Writes the directory header, one entry per channel writer and the dot-count record to
// stream 0 (page-end steps 5 and 6).
std::int32_t WriteTrailer(StreamWriter* header, std::span<StreamWriter* const> channelWriters,
                          const InkEstimate* estimate, bool secondSet);
// The preview record (an 8-bit RGB PNG, or empty) on stream 0; `recordBytes` gets its padded
// size.
std::int32_t WritePreview(StreamWriter* header, std::span<const std::uint8_t> png,
                          std::size_t& recordBytes);
// The picture a trailing preview record can carry: `png`, or none when the trailer length of a
// page of `channels` with it would not fit the end record's 16 bits (a picture that hardly
// compresses on a large platen); the page is otherwise the same.
std::span<const std::uint8_t> TrailingPreview(std::size_t channels,
                                              std::span<const std::uint8_t> png);
// Job end: the end record on stream 0 and the zero filler after the total of all writers.
std::int32_t WriteJobEnd(StreamWriter* header, std::span<StreamWriter* const> writers,
                         std::size_t channelCount, std::size_t trailingPreviewBytes);

// A page's writers and channel outputs, driven in the engine's order.
class PageWriter {
  public:
    struct Setup {
        PageRecords page;
        std::vector<ChannelDescriptor> channels;  // 1 to 4
        std::int32_t totalLayers = 0;
        std::int32_t rowBytes = 0;
        std::int32_t planeCount = 5;
        void* context = nullptr;
        WriteCallback callback = nullptr;
        std::uint32_t now = 0;  // job id and settings time
        bool dump = true;       // checksum mode appends to DumpFilePath()
        // zlib rows: the workers that compress a batch's rows beside the caller (null: all on
        // the calling thread; the bytes are the same).
        WorkerPool* workers = nullptr;
        // Set by the check-pattern generator alone; the engine's pages keep 1 to 4 channels.
        std::optional<CheckPatternFraming> checkPattern;
    };

    // Creates the writers and channel outputs (nothing is written yet).
    static std::int32_t Create(const Setup& setup, std::unique_ptr<PageWriter>& out);
    // Begins the page on every writer: the header on stream 0, the graphics start of every
    // channel. With a channel count of 0 (a page that makes a transfer file) nothing is written,
    // now or later.
    std::int32_t Begin(std::size_t channelCount);
    // Create and Begin with every channel.
    static std::int32_t Open(const Setup& setup, std::unique_ptr<PageWriter>& out);

    // One output line to every channel output in channel order, or to one channel (-241 for a
    // channel that does not exist).
    std::int32_t WriteLine(const LineOrderingData& line, std::int32_t lineOption);
    std::int32_t WriteLine(std::size_t channel, const LineOrderingData& line,
                           std::int32_t lineOption);
    // The lines of a band to every channel output, in the records and order of WriteLine line
    // after line. With zlib, the lines of a group are prepared and compressed a line a task on
    // the workers, then their records written in order; the group's scratch stays within
    // kBatchBytes (or one line).
    std::int32_t WriteLines(std::span<const LineOrderingData* const> lines,
                            std::int32_t lineOption);
    static constexpr std::size_t kBatchBytes = std::size_t{8} << 20;
    // Page end, each step only while no earlier one failed: leading preview, placeholder rows,
    // graphics ends, flushes, directory, dot count, trailing preview.
    std::int32_t EndPage(std::int32_t lineOption, std::span<const std::uint8_t> previewPng);
    // End record and filler; nothing (and 0) once a line or the page end has failed, so that a
    // stream with a part missing never gets an end record.
    std::int32_t EndJob();

    std::size_t channelCount() const { return outputs_.size(); }
    std::size_t writerCount() const { return writers_.size(); }
    const InkEstimate& estimate() const { return estimate_; }
    const ChannelOutput& output(std::size_t i) const { return *outputs_[i]; }

  private:
    PageWriter() = default;
    StreamWriter* HeaderWriter() const { return writers_.front().get(); }
    std::vector<StreamWriter*> ChannelWriters() const;
    std::int32_t EndPageSteps(std::int32_t lineOption, std::span<const std::uint8_t> previewPng);

    Setup setup_;
    std::vector<std::unique_ptr<StreamWriter>> writers_;
    std::unique_ptr<RowDeflater> deflater_;  // outlives the outputs that use it
    std::vector<std::unique_ptr<ChannelOutput>> outputs_;
    // A line group's scratch, line-major then channel: row copies, zlib output, prepared lines
    // and jobs; grown to the longest band seen, up to kBatchBytes of rows.
    bool ReserveBatch(std::size_t bandLines);
    std::size_t batchLines_ = 0;
    std::vector<std::uint8_t> copies_;
    std::vector<std::uint8_t> deflated_;
    std::vector<ChannelOutput::PreparedLine> prepared_;
    std::vector<DeflateJob> jobs_;
    InkEstimate estimate_{};
    std::size_t trailingPreview_ = 0;
    bool failed_ = false;
    bool begun_ = false;
};

}  // namespace imgprcs::printdata
