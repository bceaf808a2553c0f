/*
 * Sends the records of one print-data stream through a caller-supplied callback that is tagged
 * with this writer's stream number. Every record write adds to a running total, and channel
 * records also add to a per-channel count. In checksum mode 1, each channel record is followed by
 * a numbered checksum record and is also appended to an optional dump file. BeginPage must come
 * first: on stream 0 it writes leading zeros, the start record and the header records. On every
 * writer given a channel, it then opens graphics with the lead records and the compression record.
 * Line feeds and the graphics end then follow, with Flush last. The free functions at the end
 * reject a missing writer, each with its own error code.
 */
#include "imgprcs/stream_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>

#include "platform/fd.h"
#include "platform/folders.h"

namespace imgprcs::printdata {
namespace {

// All-zero source used for the leading zeros, for WriteZeros chunks and for the dump's padding.
constexpr std::uint8_t kZeroBlock[kLeadingZeros] = {};

}  // namespace

// The dump always goes to one fixed file name under the platform's program-data folder.
std::filesystem::path DumpFilePath() {
    return hv::folders::ProgramDataDir() / "Orvanta" / "prndata.dat";
}

StreamWriter::StreamWriter(void* context, WriteCallback callback, std::int32_t checksumMode,
                           std::int32_t writerFlag, std::int32_t stream)
    : context_(context),
      callback_(callback),
      checksumMode_(checksumMode),
      writerFlag_(writerFlag),
      stream_(stream) {}

// Returns -1 when there is no callback, so each caller turns it into its own fail code; the length
// is narrowed to 32 bits.
std::int32_t StreamWriter::Call(const void* data, std::size_t length, std::int32_t pad,
                                std::int32_t flush) {
    if (callback_ == nullptr) {
        return -1;
    }
    return callback_(data, static_cast<std::uint32_t>(length), context_, pad, stream_, flush);
}

// totalBytes_ counts everything sent; channelBytes_ counts only channel records and is reset by
// BeginPage.
void StreamWriter::Count(std::size_t bytes, bool channel) {
    totalBytes_ += bytes;
    if (channel) {
        channelBytes_ += bytes;
    }
}

// The file is reopened in append mode on every call; O_NOFOLLOW refuses a symbolic link as the
// final path component. If another holder has the lock, LOCK_NB makes the call skip this record
// rather than wait.
void StreamWriter::Dump(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (checksumMode_ != 1 || dumpPath_.empty()) {
        return;
    }
    const hv::UniqueFd fd(
        ::open(dumpPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return;  // the dump is diagnostic: failures are ignored
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        // The zeros that Padded adds to the combined length are written after the record, so each
        // dumped record has its counted size; the pad must not exceed kLeadingZeros.
        const std::size_t pad = Padded(a.size() + b.size()) - (a.size() + b.size());
        if (hv::WriteAll(fd.get(), a.data(), a.size()) &&
            hv::WriteAll(fd.get(), b.data(), b.size())) {
            hv::WriteAll(fd.get(), kZeroBlock, pad);
        }
    }
}

// recordNumber_ is pre-incremented, so the first checksum record carries 1.
std::int32_t StreamWriter::Checksum(std::uint32_t sum) {
    const auto rec = MakeChecksumRecord(++recordNumber_, sum);
    // If this fails, the caller gets kErrChecksumWrite even though the record before it was
    // already sent.
    if (Call(rec.data(), rec.size(), 1, 0) < 0) {
        return kErrChecksumWrite;
    }
    Dump(rec);
    Count(rec.size(), false);  // the total sets the filler, so it counts checksum records too
    return kOk;
}

std::int32_t StreamWriter::WriteRecord(std::span<const std::uint8_t> record,
                                       std::int32_t failCode) {
    // Any mode other than 0 or 1 is rejected before anything is sent.
    if (checksumMode_ != 0 && checksumMode_ != 1) {
        return kErrChecksumMode;
    }
    if (Call(record.data(), record.size(), 1, 0) < 0) {
        return failCode;
    }
    // Counts the padded length, so the totals match what a padding callback emits.
    Count(Padded(record.size()), true);
    if (checksumMode_ == 1) {
        Dump(record);
        return Checksum(RecordChecksum(record));
    }
    return kOk;
}

std::int32_t StreamWriter::WriteRecord(std::span<const std::uint8_t> head,
                                       std::span<const std::uint8_t> data, std::int32_t headFail,
                                       std::int32_t dataFail) {
    if (checksumMode_ != 0 && checksumMode_ != 1) {
        return kErrChecksumMode;
    }
    // With data, the head goes unpadded and only the data asks for padding, so padding follows the
    // whole record rather than sitting between head and data.
    if (data.empty()) {
        if (Call(head.data(), head.size(), 1, 0) < 0) {
            return headFail;
        }
    } else {
        if (Call(head.data(), head.size(), 0, 0) < 0) {
            return headFail;
        }
        if (Call(data.data(), data.size(), 1, 0) < 0) {
            return dataFail;
        }
    }
    Count(Padded(head.size() + data.size()), true);
    if (checksumMode_ == 1) {
        Dump(head, data);
        return Checksum(RecordChecksum(head, data));
    }
    return kOk;
}

// Plain bytes are dumped and counted in the total only; no checksum record follows even in mode 1.
std::int32_t StreamWriter::WritePlain(std::span<const std::uint8_t> bytes, std::int32_t failCode) {
    if (checksumMode_ != 0 && checksumMode_ != 1) {
        return kErrChecksumMode;
    }
    if (Call(bytes.data(), bytes.size(), 1, 0) < 0) {
        return failCode;
    }
    Dump(bytes);
    Count(Padded(bytes.size()), false);
    return kOk;
}

// Sends zeros in chunks of at most sizeof kZeroBlock; for example, twice the block plus 5 takes
// three calls: block, block, then 5.
std::int32_t StreamWriter::WriteZeros(std::uint64_t count) {
    while (count > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeroBlock));
        const std::int32_t r = WritePlain({kZeroBlock, n}, kErrFillerWrite);
        // Stops at the first failed chunk; chunks already sent stay sent.
        if (r < 0) {
            return r;
        }
        count -= n;
    }
    return kOk;
}

std::int32_t StreamWriter::Flush() {
    // A flush is a call with null data, zero length and flush set; a negative result, including -1
    // when there is no callback, passes through.
    const std::int32_t r = Call(nullptr, 0, 0, 1);
    return r < 0 ? r : kOk;
}

// Writes the header records in a fixed order and keeps going after a failure, so as many records
// as possible are sent; it returns the first error, or kOk.
std::int32_t StreamWriter::WriteHeader(const PageRecords& p, std::size_t channelCount,
                                       std::int32_t totalLayers, std::uint32_t now) {
    (void)channelCount;
    (void)totalLayers;
    std::int32_t first = kOk;
    const auto keep = [&first](std::int32_t r) {
        if (r < 0 && first == kOk) {
            first = r;
        }
    };
    keep(WriteRecord(MakeHeaderLayout(p.settings.outputArrangement), kErrHeaderLayoutWrite));
    keep(WriteRecord(MakeHostVersions(p.settings.systemInfo), kErrHostVersionsWrite));
    keep(WriteRecord(MakeHostSystem(p.settings.systemInfo), kErrHostSystemWrite));
    keep(WriteRecord(MakeDriverFlags(p.job.uniDirectional, writerFlag_), kErrDriverFlagsWrite));
    keep(WriteRecord(MakeDriverSettings(p, now), kErrDriverSettingsWrite));
    keep(WriteRecord(MakeDriverSettings2(p), kErrDriverSettingsWrite));
    keep(WriteRecord(MakePlaten(p.job.platenValues), kErrPlatenWrite));
    const std::string_view platenName = PlatenName(p.job);
    if (!platenName.empty()) {
        // A name longer than kMaxPlatenNameBytes sends no record and only records kErrPlatenName.
        if (platenName.size() > kMaxPlatenNameBytes) {
            keep(kErrPlatenName);
        } else {
            const auto* name = reinterpret_cast<const std::uint8_t*>(platenName.data());
            keep(WriteDataRecord(kCodePlatenName, {name, platenName.size()}, kErrPlatenName,
                                 kErrPlatenNameData));
        }
    }
    if (p.job.filmMode != 0) {
        keep(WriteRecord(MakeWithRoll(), kErrWithRollWrite));
    }
    if (p.settings.printMode.whiteInkVersion != 0) {
        keep(WriteRecord(MakeExtraSetting(p.settings.printMode.whiteInkVersion),
                         kErrExtraSettingWrite));
    }
    if (p.job.platenHeightSet != 0) {
        keep(WriteRecord(MakePlatenHeight(p.job.platenHeightIndex), kErrPlatenHeightWrite));
    }
    keep(WriteRecord(MakePrintCount(p.job.copies), kErrPrintCountWrite));
    const std::string_view jobName = JobName(p.job);
    if (!jobName.empty()) {
        // An empty optional from JobNamePayload means the name could not be converted and leads to
        // kErrJobName. Running out of memory instead returns at once and skips the records after
        // it.
        std::optional<std::vector<std::uint8_t>> payload;
        try {
            payload = JobNamePayload(jobName);
        } catch (const std::bad_alloc&) {
            return first != kOk ? first : kErrJobNameConvertMemory;
        }
        // A nonzero jobNameField_ fixes the width: a longer payload is dropped, and a shorter one
        // is filled with zeros up to the width.
        if (payload && jobNameField_ != 0) {
            // A fixed field: the text and zeros, so the text must leave room for one.
            if (payload->size() > jobNameField_) {
                payload.reset();
            } else {
                payload->resize(jobNameField_, 0);
            }
        }
        if (!payload) {
            keep(kErrJobName);
        } else {
            keep(WriteDataRecord(kCodeJobName, *payload, kErrJobName, kErrJobNameData));
        }
    }
    // The fast-mode record is sent only for ink modes 1 and 2.
    if (p.job.inkMode == 1 || p.job.inkMode == 2) {
        keep(WriteRecord(MakeFastMode(p.job.inkMode, p.settings.printMode.shortMaskList),
                         kErrFastModeWrite));
    }
    // An empty result means the head-move value has no record; this counts as an error, but the
    // header is still complete otherwise.
    if (const auto headMove = MakeHeadMove(p.job.headMove)) {
        keep(WriteRecord(*headMove, kErrHeadMoveWrite));
    } else {
        keep(kErrHeadMoveValue);
    }
    return first;
}

std::int32_t StreamWriter::BeginPage(const PageRecords& page, const ChannelDescriptor* channel,
                                     std::size_t channelCount, std::int32_t totalLayers,
                                     std::uint32_t now) {
    std::int32_t first = kOk;
    // Only stream 0 writes the page start and header; other streams go straight to their channel
    // records.
    if (stream_ == 0) {
        // Only the page's first writer starts the dump afresh, so the dump keeps the header.
        if (checksumMode_ == 1 && !dumpPath_.empty()) {
            std::error_code ec;
            std::filesystem::remove(dumpPath_, ec);
        }
        // A negative layer count is no count: it fits no field.
        const auto start =
            MakeStartRecord(now, InkFlags(page), channelCount,
                            totalLayers < 0 ? UINT64_MAX : static_cast<std::uint64_t>(totalLayers),
                            static_cast<std::uint8_t>(page.settings.outputArrangement));
        // Nothing is sent when a value overflows its field, so the stream stays empty.
        if (!start) {
            return kErrFieldOverflow;
        }
        // Unlike header failures, a failed zero block or start record ends the call at once.
        std::int32_t r = WriteZeros(kLeadingZeros);
        if (r < 0) {
            return r;
        }
        r = WriteRecord(*start, kErrStartWrite);
        if (r < 0) {
            return r;
        }
        jobId_ = now;
        first = WriteHeader(page, channelCount, totalLayers, now);
    }
    // Without a channel the call stops after the header; any header error is still returned.
    if (channel == nullptr) {
        return first;
    }
    // The per-channel counters are reset before graphics start so they measure only this channel.
    channelBytes_ = 0;
    lineFeeds_ = 0;
    lastLineFeed_ = 0;
    graphicsActive_ = true;
    // The payload index is the stream number, less one when outputArrangement is 1; for example,
    // stream 2 gives 1.
    const int k = stream_ - (page.settings.outputArrangement == 1 ? 1 : 0);
    graphics_ = MakeGraphicsPayload(page, *channel, k);
    std::int32_t r = WriteRecord(MakeGraphicsStart(graphics_), kErrGraphicsStartWrite);
    // Lead records follow graphics start in order; the loop stops at the first failure.
    for (std::size_t i = 0; r >= 0 && i < leadRecords_.size(); ++i) {
        r = WriteRecord(leadRecords_[i], kErrGraphicsStartWrite);
    }
    if (r < 0) {
        // A header error takes precedence over any later error.
        return first < 0 ? first : r;
    }
    // The compression mode is checked only after graphics start has gone out; values outside 0 to
    // 2 send no compression record.
    if (page.job.compressMode < 0 || page.job.compressMode > 2) {
        return first < 0 ? first : kErrCompressMode;
    }
    // The fail code tells "off" (0) apart from "on" (1 or 2).
    r = WriteRecord(MakeCompress(static_cast<std::uint8_t>(page.job.compressMode)),
                    page.job.compressMode == 0 ? kErrCompressOffWrite : kErrCompressOnWrite);
    return first < 0 ? first : r;
}

std::int32_t StreamWriter::WriteDataRecord(std::uint16_t code, std::span<const std::uint8_t> data,
                                           std::int32_t headFail, std::int32_t dataFail) {
    // The header encodes the code and data length; an empty result means the length does not fit,
    // and nothing is sent.
    const auto head = MakeRecordHeader(code, data.size());
    return head ? WriteRecord(*head, data, headFail, dataFail) : kErrFieldOverflow;
}

std::int32_t StreamWriter::WriteLineFeed(std::uint64_t line) {
    const auto record = MakeLineFeed(line);
    if (!record) {
        return kErrFieldOverflow;
    }
    const std::int32_t r = WriteRecord(*record, kErrLineFeedWrite);
    if (r < 0) {
        return r;
    }
    // Only line feeds sent while graphics is active move the position used by the graphics end;
    // every successful one is counted.
    if (graphicsActive_) {
        lastLineFeed_ = line;
    }
    ++lineFeeds_;
    return kOk;
}

std::int32_t StreamWriter::WriteGraphicsEnd() {
    // Carries the last recorded line feed, which is 0 if none was sent since BeginPage.
    const auto record = MakeGraphicsEnd(lastLineFeed_);
    return record ? WriteRecord(*record, kErrGraphicsEndWrite) : kErrFieldOverflow;
}

// ---- Operations on a writer that may be missing ----

std::int32_t BeginPage(StreamWriter* writer, const PageRecords& page,
                       const ChannelDescriptor* channel, std::size_t channelCount,
                       std::int32_t totalLayers, std::uint32_t now) {
    return writer == nullptr ? kErrBeginPageInvalid
                             : writer->BeginPage(page, channel, channelCount, totalLayers, now);
}

std::int32_t WriteGraphicsEnd(StreamWriter* writer) {
    return writer == nullptr ? kErrGraphicsEndInvalid : writer->WriteGraphicsEnd();
}

std::int32_t FlushStream(StreamWriter* writer) {
    return writer == nullptr ? kErrFlushInvalid : writer->Flush();
}

// The writer is left null, so a second call returns kErrDestroyWriter.
std::int32_t DestroyWriter(std::unique_ptr<StreamWriter>& writer) {
    if (!writer) {
        return kErrDestroyWriter;
    }
    writer.reset();
    return kOk;
}

}  // namespace imgprcs::printdata
