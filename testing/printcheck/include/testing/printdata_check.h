// A checker of whole print-data streams, written from the stream's format alone so that it
// cannot share a mistake with the encoders. Every test that produces print data runs it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hvtest::printdata {

// One decoded raster row, as the checker meets it.
struct RowEvent {
    std::size_t page = 0;
    std::size_t channel = 0;
    std::uint16_t line = 0;
    int slot = 0;  // ink slot 0 to 5
    bool secondSet = false;
    std::uint16_t skipped = 0;  // pixels
    std::uint16_t cut = 0;      // pixels
    int pixelsPerByte = 8;
    std::uint8_t encoding = 0;              // 0 none, 1 PackBits, 2 zlib
    std::span<const std::uint8_t> decoded;  // the row bytes between the skipped and cut pixels
};

struct CheckOptions {
    // Every page starts with exactly 2432 zero bytes (an engine-made stream does).
    bool exactLeadingZeros = true;
    // Every page ends with the zero filler to a multiple of 2048 and 2048 more.
    bool exactFiller = true;
    // Accept the records a job sender inserts after the job name (file name, PC information,
    // sender value).
    bool allowSenderRecords = false;
    // The maintenance tool's built-in check-pattern jobs: up to 19 channels, a job name in a
    // zero-padded field, and the colour-adjustment step record directly after a graphics start.
    bool builtInJobs = false;
    // The preview picture's width and height for a platen's width and height (1/600 inch), as
    // the engine's table gives them; nothing: no picture for that platen. Unset: not checked.
    std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>(std::uint16_t,
                                                                         std::uint16_t)>
        previewSize;
    // Called for every raster row after it has been decoded and checked.
    std::function<void(const RowEvent&)> onRow;
};

struct ChannelSummary {
    std::array<std::uint8_t, 16> graphics{};  // payload of the graphics-start record
    std::uint32_t bytes = 0;                  // graphics start through graphics end, padded
    std::uint16_t lastLine = 0;
    std::uint32_t lineFeeds = 0;
    std::uint32_t rows = 0;
    std::uint32_t compressRecords = 0;  // including the one at the channel start
    std::uint8_t configuredMode = 0;    // mode of the first compress record
};

struct PageSummary {
    std::size_t offset = 0;  // of the first leading zero byte
    std::size_t size = 0;    // through the filler
    std::uint32_t jobId = 0;
    std::uint8_t inkFlags = 0;
    std::uint8_t channelCount = 0;
    std::uint8_t layers = 0;
    std::uint8_t arrangement = 0;
    bool checksumMode = false;
    std::uint32_t checksumRecords = 0;
    bool secondSet = false;
    std::uint32_t width = 0;                 // pixels of every row; 0 when the page has no row
    std::vector<std::uint16_t> headerCodes;  // in stream order
    std::vector<std::uint8_t> jobName;       // payload of the job-name record
    std::vector<ChannelSummary> channels;
    std::array<std::uint8_t, 136> dotCount{};  // payload of the dot-count record
    std::uint32_t previewBytes = 0;            // payload size of the preview record
    std::uint32_t previewWidth = 0;            // of the picture, 0 without one
    std::uint32_t previewHeight = 0;
    std::array<std::uint16_t, 2> platen{};  // width and height of the platen record
    std::uint16_t trailerLength = 0;
};

struct Problem {
    std::string text;
    std::size_t offset = 0;
};

struct CheckReport {
    bool ok = false;
    std::string error;       // the first problem, empty when ok
    std::size_t offset = 0;  // where it is
    // Every problem in stream order. A problem of framing ends the walk; a wrong value in a
    // well-framed record (a row's white layer, the preview's size) does not.
    std::vector<Problem> problems;
    std::vector<PageSummary> pages;  // the pages read to the end

    // "ok" or the problems with their offsets, for test messages.
    std::string Describe() const;
};

// Walks the whole stream (one or more pages) and checks every rule of the format: framing and
// padding, the order of records, header record layouts, graphics blocks and their compress
// records, that skipped + decoded + cut pixels give one width on every row of a page, that
// second-white-layer rows lie only in blocks of two white layers, the directory against the
// blocks, the dot-count layout, the trailer length, the preview picture's size (when asked),
// the end record and the filler, and in checksum mode every checksum record.
CheckReport CheckPrintData(std::span<const std::uint8_t> stream, const CheckOptions& options = {});

}  // namespace hvtest::printdata
