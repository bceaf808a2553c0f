// One output stream of the print data: its records through the WriteCallback, its byte and line
// counts, and the checksum-mode dump.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "imgprcs/engine_codes.h"
#include "imgprcs/page_setup.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/records.h"
#include "imgprcs/writer_errors.h"

namespace imgprcs::printdata {

// The print-data dump "prndata.dat" of checksum mode: the "Orvanta" folder of the common
// application data folder (which must exist already).
std::filesystem::path DumpFilePath();

// One output stream.
class StreamWriter {
  public:
    // checksumMode is dumpEnabled (1 on, 0 off; other values make every record fail with -445).
    StreamWriter(void* context, WriteCallback callback, std::int32_t checksumMode,
                 std::int32_t writerFlag, std::int32_t stream);

    std::int32_t stream() const { return stream_; }
    std::uint64_t totalBytes() const { return totalBytes_; }
    std::uint64_t channelBytes() const { return channelBytes_; }
    std::uint64_t lineFeeds() const { return lineFeeds_; }
    std::uint64_t lastLineFeed() const { return lastLineFeed_; }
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
    // The same with the header made here for `data` of any length (-431 past the length field).
    std::int32_t WriteDataRecord(std::uint16_t code, std::span<const std::uint8_t> data,
                                 std::int32_t headFail, std::int32_t dataFail);
    // Bytes that get no checksum record and do not count for the channel (directory, dot count,
    // end record, filler).
    std::int32_t WritePlain(std::span<const std::uint8_t> bytes, std::int32_t failCode);
    // Copies this temporary stream into stream 0 (the callback's result on failure).
    std::int32_t Flush();

    // Page start: the leading zeros, start record and header on stream 0, then the graphics
    // start of the channel this writer carries (none for the header writer of arrangement 1).
    std::int32_t BeginPage(const PageRecords& page, const ChannelDescriptor* channel,
                           std::size_t channelCount, std::int32_t totalLayers, std::uint32_t now);
    // -431 for a line past the 16-bit line field.
    std::int32_t WriteLineFeed(std::uint64_t line);
    std::int32_t WriteGraphicsEnd();
    // Zero bytes from a fixed zero block.
    std::int32_t WriteZeros(std::uint64_t count);

  private:
    std::int32_t Call(const void* data, std::size_t length, std::int32_t pad, std::int32_t flush);
    void Count(std::size_t bytes, bool channel);
    void Dump(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b = {});
    std::int32_t Checksum(std::uint32_t sum);
    std::int32_t WriteHeader(const PageRecords& page, std::size_t channelCount,
                             std::int32_t totalLayers, std::uint32_t now);

    void* context_;
    WriteCallback callback_;
    std::uint32_t recordNumber_ = 0;
    std::int32_t checksumMode_;
    std::int32_t writerFlag_;
    std::int32_t stream_;
    // Counted in 64 bits, so that a value too large for its field is seen, not wrapped.
    std::uint64_t channelBytes_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t lineFeeds_ = 0;
    bool graphicsActive_ = false;
    std::uint64_t lastLineFeed_ = 0;
    std::uint32_t jobId_ = 0;
    GraphicsPayload graphics_{};
    std::filesystem::path dumpPath_;
    std::size_t jobNameField_ = 0;
    std::vector<std::vector<std::uint8_t>> leadRecords_;
};

// The operations on a writer that may be missing, with the code of each for a missing one:
// begin page -442, graphics end -413, flush -483, destroying it -458.
std::int32_t BeginPage(StreamWriter* writer, const PageRecords& page,
                       const ChannelDescriptor* channel, std::size_t channelCount,
                       std::int32_t totalLayers, std::uint32_t now);
std::int32_t WriteGraphicsEnd(StreamWriter* writer);
std::int32_t FlushStream(StreamWriter* writer);
std::int32_t DestroyWriter(std::unique_ptr<StreamWriter>& writer);

}  // namespace imgprcs::printdata
