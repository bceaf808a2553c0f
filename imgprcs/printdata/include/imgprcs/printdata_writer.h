// The print-data writer: one stream writer per output stream and one channel output per print
// channel, turning halftoned lines into the records of the stream through the WriteCallback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "imgprcs/engine_codes.h"
#include "imgprcs/line_set.h"
#include "imgprcs/page_setup.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/records.h"
#include "imgprcs/row_deflater.h"

namespace imgprcs::printdata {

// Failure codes of the writers and channel outputs.
inline constexpr std::int32_t kErrDestroyChannelOutput = -240;
inline constexpr std::int32_t kErrChannelOutputInvalid = -241;
inline constexpr std::int32_t kErrRowBufferMemory = -242;
inline constexpr std::int32_t kErrWhiteCodeWithoutPlane = -244;  // refused at open
inline constexpr std::int32_t kErrChannelOutputMemory = -246;    // also a row too wide
inline constexpr std::int32_t kErrCompressInvalid = -402;
inline constexpr std::int32_t kErrRasterInvalid = -408;
inline constexpr std::int32_t kErrRasterSlot = -409;
inline constexpr std::int32_t kErrRasterWrite = -410;
inline constexpr std::int32_t kErrGraphicsEndInvalid = -413;
inline constexpr std::int32_t kErrStartWrite = -415;
inline constexpr std::int32_t kErrFillerWrite = -416;
inline constexpr std::int32_t kErrPlatenWrite = -423;
inline constexpr std::int32_t kErrHeadMoveValue = -426;
inline constexpr std::int32_t kErrHeadMoveWrite = -427;
inline constexpr std::int32_t kErrCompressOnWrite = -428;
inline constexpr std::int32_t kErrCompressOffWrite = -429;
inline constexpr std::int32_t kErrTrailerInvalid = -430;
inline constexpr std::int32_t kErrJobName = -432;
inline constexpr std::int32_t kErrFastModeWrite = -433;
inline constexpr std::int32_t kErrGraphicsStartInvalid = -434;
inline constexpr std::int32_t kErrExtraSettingWrite = -436;
inline constexpr std::int32_t kErrDriverSettingsWrite = -437;
inline constexpr std::int32_t kErrWriterMemory = -438;
inline constexpr std::int32_t kErrLineFeedInvalid = -439;
inline constexpr std::int32_t kErrLineFeedWrite = -440;
inline constexpr std::int32_t kErrBeginPageInvalid = -442;
inline constexpr std::int32_t kErrPlatenName = -443;
inline constexpr std::int32_t kErrChecksumWrite = -444;
inline constexpr std::int32_t kErrChecksumMode = -445;
inline constexpr std::int32_t kErrFillerInvalid = -446;
inline constexpr std::int32_t kErrDriverFlagsWrite = -452;
inline constexpr std::int32_t kErrDestroyWriter = -458;
inline constexpr std::int32_t kErrEndRecordInvalid = -459;
inline constexpr std::int32_t kErrCompressMode = -460;
inline constexpr std::int32_t kErrPlatenHeightInvalid = -464;
inline constexpr std::int32_t kErrPlatenHeightWrite = -465;
inline constexpr std::int32_t kErrEndRecordWrite = -470;
inline constexpr std::int32_t kErrGraphicsStartWrite = -473;
inline constexpr std::int32_t kErrGraphicsEndWrite = -474;
inline constexpr std::int32_t kErrPrintCountWrite = -475;
inline constexpr std::int32_t kErrWithRollWrite = -476;
inline constexpr std::int32_t kErrTrailerWrite = -477;  // dot count or directory header
inline constexpr std::int32_t kErrPlatenNameData = -479;
inline constexpr std::int32_t kErrHeaderLayoutWrite = -480;
inline constexpr std::int32_t kErrHostVersionsWrite = -481;
inline constexpr std::int32_t kErrHostSystemWrite = -482;  // also a directory entry, no writer
inline constexpr std::int32_t kErrDirectoryEntry = -483;   // write failed, or flush, no writer
inline constexpr std::int32_t kErrJobNameData = -488;
inline constexpr std::int32_t kErrPreviewInvalid = -489;
inline constexpr std::int32_t kErrPreviewWrite = -490;
inline constexpr std::int32_t kErrFlushInvalid = -483;
// Codes of copies this writer never takes (records are checksummed and written from where they
// lie, the job name converts in place): kept so that every code of the block keeps its meaning.
inline constexpr std::int32_t kErrChecksumCopyMemory = -450;
inline constexpr std::int32_t kErrPlatenNameCopyMemory = -454;
inline constexpr std::int32_t kErrJobNameCopyMemory = -455;
inline constexpr std::int32_t kErrJobNameConvertMemory = -485;
inline constexpr std::int32_t kErrJobNameConvertMemory2 = -486;

// The values of the job records the writer needs. `setupMode` is the "SetupMode" value of the
// model-bit-16 tools key, read by the caller (0 when absent).
PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& settings,
                          std::uint32_t setupMode);

// The plane of the line set that a white layer code reads: codes 4, 5 and 6 all name layers of
// the one white plane (plane 4), which exists only in five-plane lines. Nothing for any other
// code or a four-plane line: such a channel is refused when its output is made.
std::optional<int> WhitePlaneOf(std::int32_t whiteCode, std::int32_t planeCount);

// The print-data dump "prndata.dat" of checksum mode: the "Orvanta" folder of the common
// application data folder (which must exist already).
std::filesystem::path DumpFilePath();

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

// One output stream.
class StreamWriter {
  public:
    // checksumMode is dumpEnabled (1 on, 0 off; other values make every record fail with -445).
    StreamWriter(void* context, WriteCallback callback, std::int32_t checksumMode,
                 std::int32_t writerFlag, std::int32_t stream);

    std::int32_t stream() const { return stream_; }
    std::uint64_t totalBytes() const { return totalBytes_; }
    std::uint32_t channelBytes() const { return channelBytes_; }
    std::uint32_t lineFeeds() const { return lineFeeds_; }
    std::uint16_t lastLineFeed() const { return lastLineFeed_; }
    std::uint32_t recordNumber() const { return recordNumber_; }
    std::uint32_t jobId() const { return jobId_; }
    const GraphicsPayload& graphicsPayload() const { return graphics_; }
    // Where checksum mode appends its copy; empty: no dump (tests).
    void setDumpPath(std::filesystem::path path) { dumpPath_ = std::move(path); }
    // Check-pattern framing: the job name's fixed field (0: none), and whole records written
    // directly after this writer's graphics start.
    void setJobNameField(std::size_t bytes) { jobNameField_ = bytes; }
    void setLeadRecords(std::vector<std::vector<std::uint8_t>> records) {
        leadRecords_ = std::move(records);
    }

    // A command record (header and payload in one block), followed by its checksum record in
    // checksum mode; counted into the channel and total byte counts.
    std::int32_t WriteRecord(std::span<const std::uint8_t> record, std::int32_t failCode);
    // A record whose data follows its header in a second call (job name, platen name, raster
    // row, preview). `headFail` and `dataFail` are the codes of the two calls.
    std::int32_t WriteRecord(std::span<const std::uint8_t> head, std::span<const std::uint8_t> data,
                             std::int32_t headFail, std::int32_t dataFail);
    // Bytes that get no checksum record and do not count for the channel (directory, dot count,
    // end record, filler).
    std::int32_t WritePlain(std::span<const std::uint8_t> bytes, std::int32_t failCode);
    // Copies this temporary stream into stream 0 (the callback's result on failure).
    std::int32_t Flush();

    // Page start: the leading zeros, start record and header on stream 0, then the graphics
    // start of the channel this writer carries (none for the header writer of arrangement 1).
    std::int32_t BeginPage(const PageConfig& page, const ChannelDescriptor* channel,
                           std::size_t channelCount, std::int32_t totalLayers, std::uint32_t now);
    std::int32_t WriteLineFeed(std::uint16_t line);
    std::int32_t WriteGraphicsEnd();
    // Zero bytes from a fixed zero block.
    std::int32_t WriteZeros(std::uint64_t count);

  private:
    std::int32_t Call(const void* data, std::size_t length, std::int32_t pad, std::int32_t flush);
    void Count(std::size_t bytes, bool channel);
    void Dump(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b = {});
    std::int32_t Checksum(std::uint32_t sum);
    std::int32_t WriteHeader(const PageConfig& page, std::size_t channelCount,
                             std::int32_t totalLayers, std::uint32_t now);

    void* context_;
    WriteCallback callback_;
    std::uint32_t recordNumber_ = 0;
    std::int32_t checksumMode_;
    std::int32_t writerFlag_;
    std::int32_t stream_;
    std::uint32_t channelBytes_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::uint32_t lineFeeds_ = 0;
    bool graphicsActive_ = false;
    std::uint16_t lastLineFeed_ = 0;
    std::uint32_t jobId_ = 0;
    GraphicsPayload graphics_{};
    std::filesystem::path dumpPath_;
    std::size_t jobNameField_ = 0;
    std::vector<std::vector<std::uint8_t>> leadRecords_;
};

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
    // Appends a job for each distinct row that will be written (a row equal to one of the jobs
    // from `shared` on, the line's own or another channel's of the same line, is compressed
    // once), compressed into `out` (LineBytes); `n` counts `jobs`.
    void QueueDeflate(PreparedLine& line, bool secondSet, std::uint8_t* out,
                      std::span<DeflateJob> jobs, std::size_t& n, std::size_t shared) const;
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

// Writes the directory header, one entry per channel writer and the dot-count record to
// stream 0 (page-end steps 5 and 6).
std::int32_t WriteTrailer(StreamWriter* header, std::span<StreamWriter* const> channelWriters,
                          const InkEstimate* estimate, bool secondSet);
// The preview record (an 8-bit RGB PNG, or empty) on stream 0; `recordBytes` gets its padded
// size.
std::int32_t WritePreview(StreamWriter* header, std::span<const std::uint8_t> png,
                          std::size_t& recordBytes);
// Job end: the end record on stream 0 and the zero filler after the total of all writers.
std::int32_t WriteJobEnd(StreamWriter* header, std::span<StreamWriter* const> writers,
                         std::size_t channelCount, std::size_t trailingPreviewBytes);

// The operations on objects that may be missing, with the code of each for a missing one:
// begin page -442, graphics end -413, flush -483, write line and final row -241, destroying a
// writer -458 and a channel output -240.
std::int32_t BeginPage(StreamWriter* writer, const PageConfig& page,
                       const ChannelDescriptor* channel, std::size_t channelCount,
                       std::int32_t totalLayers, std::uint32_t now);
std::int32_t WriteGraphicsEnd(StreamWriter* writer);
std::int32_t FlushStream(StreamWriter* writer);
std::int32_t WriteLine(ChannelOutput* output, const LineOrderingData& line,
                       std::int32_t lineOption);
std::int32_t WriteFinalRow(ChannelOutput* output, std::int32_t lineOption);
std::int32_t DestroyWriter(std::unique_ptr<StreamWriter>& writer);
std::int32_t DestroyChannelOutput(std::unique_ptr<ChannelOutput>& output);

// A page's writers and channel outputs, driven in the engine's order.
class PageWriter {
  public:
    struct Setup {
        PageConfig page;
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
    // after line. With zlib, each group of lines is prepared on all channels first and its rows
    // compressed in one batch; the group's scratch stays within kBatchBytes (or one line).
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
