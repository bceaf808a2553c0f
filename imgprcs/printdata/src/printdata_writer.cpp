#include "imgprcs/printdata_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "hv/fd.h"
#include "hv/folders.h"
#include "imgprcs/packbits.h"

namespace imgprcs::printdata {
namespace {

constexpr std::uint8_t kZeroBlock[kLeadingZeros] = {};

// Colour-slot bits of the slot mask: slot 0 black 8, 1 yellow 4, 2 cyan 1, 3 magenta 2.
constexpr std::int32_t kSlotBits[4] = {8, 4, 1, 2};

// Zero bytes at the start of a row, 64-bit words first.
std::size_t LeadingZeros(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w != 0) {
            break;
        }
    }
    while (i < n && p[i] == 0) {
        ++i;
    }
    return i;
}

std::size_t TrailingZeros(const std::uint8_t* p, std::size_t n) {
    std::size_t i = n;
    for (; i >= 8; i -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i - 8, 8);
        if (w != 0) {
            break;
        }
    }
    while (i > 0 && p[i - 1] == 0) {
        --i;
    }
    return n - i;
}

// Pixels of value 3, 2 and 1 of a byte of two-bit pixels, packed into 21-bit fields so that a
// row's counts add up in one word (a row holds fewer than 2^21 pixels of a value).
struct PackedCounts {
    std::uint64_t v[256];
    constexpr PackedCounts() : v{} {
        for (int b = 0; b < 256; ++b) {
            for (int s = 0; s < 8; s += 2) {
                const int px = (b >> s) & 3;
                if (px != 0) {
                    v[b] += std::uint64_t{1} << (21 * (3 - px));
                }
            }
        }
    }
};
constexpr PackedCounts kPackedCounts;

void CountRow(std::span<const std::uint8_t> row, bool twoBit, std::array<std::uint64_t, 3>& out) {
    const std::uint8_t* p = row.data();
    const std::size_t n = row.size();
    std::size_t i = 0;
    if (!twoBit) {
        std::uint64_t bits = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w != 0) {
                bits += static_cast<std::uint64_t>(std::popcount(w));
            }
        }
        for (; i < n; ++i) {
            bits += static_cast<std::uint64_t>(std::popcount(p[i]));
        }
        out = {bits, 0, 0};
        return;
    }
    // One table add per byte and no branch on the data: a sparse row's blank words would be
    // mispredicted more often than they save.
    std::uint64_t acc = 0;
    for (; i < n; ++i) {
        acc += kPackedCounts.v[p[i]];
    }
    constexpr std::uint64_t kField = (std::uint64_t{1} << 21) - 1;
    out = {acc & kField, (acc >> 21) & kField, (acc >> 42) & kField};
}

void Add(std::array<std::uint64_t, 3>& to, const std::array<std::uint64_t, 3>& v) {
    for (int i = 0; i < 3; ++i) {
        to[i] = v[i] > UINT64_MAX - to[i] ? UINT64_MAX : to[i] + v[i];
    }
}

}  // namespace

PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& s,
                          std::uint32_t setupMode) {
    PageConfig p;
    p.inkMode = job.inkMode;
    p.platenName = std::string(PlatenName(job));
    for (std::size_t i = 0; i < 4; ++i) {
        p.platenValues[i] = job.platenValues[i];
    }
    p.platenHeightSet = job.platenHeightSet;
    p.platenHeightIndex = job.platenHeightIndex;
    p.compressMode = job.compressMode;
    p.rleThreshold = job.rleThreshold;
    p.copies = job.copies;
    p.jobName = std::string(JobName(job));
    p.headMove = job.headMove;
    p.uniDirectional = job.uniDirectional;
    p.dumpEnabled = job.dumpEnabled;
    p.writerFlag2 = job.writerFlag2;
    p.whitePrinting = job.whitePrinting;
    p.blackBackground = job.blackBackground;
    p.colourMultiPass = job.colourMultiPass;
    p.doublePrinting = job.doublePrinting;
    p.lineOption = job.lineOption;
    p.filmMode = job.filmMode;

    p.horizontalClass = s.horizontalClass;
    p.verticalCode = s.verticalCode;
    p.qualityVariant = s.qualityVariant;
    p.autoFixedLimit = s.autoFixedLimit;
    p.outputArrangement = s.outputArrangement;
    p.keyColourOn = s.keyColourOn;
    p.keyColour = {s.keyColour[0], s.keyColour[1], s.keyColour[2]};
    p.keyTolerance = s.keyTolerance;
    p.chromaLevel = s.chromaLevel;
    p.toneLevel = s.toneLevel;
    p.improveLevel = s.improveLevel;
    p.whiteColourPause = s.whiteColourPause;
    p.headerValue136 = s.headerValue136;
    p.twoLayerWhite = s.twoLayerWhite;
    p.headerValue144 = s.headerValue144;
    p.balanceC = s.balanceC;
    p.balanceM = s.balanceM;
    p.balanceY = s.balanceY;
    p.balanceK = s.balanceK;
    p.inkVolumeComplement = s.inkVolumeComplement;
    p.halftoneType = s.halftoneType;
    p.colourOff = s.colourOff;
    p.slotMask = s.channelValue1;
    p.dropSizeMask = s.channelValue2;

    const PrintModeRecord& m = s.printMode;
    p.whiteInk = m.whiteInk;
    p.whiteInkVersion = m.whiteInkVersion;
    p.whiteMode = m.whiteMode;
    p.outlineRadius1 = m.outlineRadius1;
    p.maskIndex = m.maskIndex;
    p.headerValue60 = m.headerValue60;
    p.highlightLevel = m.highlightLevel;
    p.whiteness = m.whiteness;
    p.maskCeilingIndex = m.maskCeilingIndex;
    p.whiteVariant = m.whiteVariant;
    p.whiteReduction = m.whiteReduction;
    p.ecoMode = m.ecoMode;
    p.shortMaskList = m.shortMaskList;

    const SystemInfoBlock& i = s.systemInfo;
    p.systemKind = i.kind;
    p.hostVersions = {static_cast<std::uint32_t>(i.version1),
                      static_cast<std::uint32_t>(i.version2),
                      static_cast<std::uint32_t>(i.version3)};
    std::memcpy(p.osBytes.data(), i.os, 4);
    std::memcpy(p.processorBrand.data(), i.processorBrand, 48);
    p.memoryMiB = {i.totalPhysicalMiB, i.availablePhysicalMiB, i.availableVirtualMiB};
    p.setupMode = setupMode;
    return p;
}

std::optional<int> WhitePlaneOf(std::int32_t whiteCode, std::int32_t planeCount) {
    if (whiteCode >= 4 && whiteCode <= 6 && planeCount > kPlaneWhite) {
        return kPlaneWhite;
    }
    return std::nullopt;
}

std::filesystem::path DumpFilePath() {
    return hv::folders::ProgramDataDir() / "Orvanta" / "prndata.dat";
}

// ---- StreamWriter ----

StreamWriter::StreamWriter(void* context, WriteCallback callback, std::int32_t checksumMode,
                           std::int32_t writerFlag, std::int32_t stream)
    : context_(context),
      callback_(callback),
      checksumMode_(checksumMode),
      writerFlag_(writerFlag),
      stream_(stream) {}

std::int32_t StreamWriter::Call(const void* data, std::size_t length, std::int32_t pad,
                                std::int32_t flush) {
    if (callback_ == nullptr) {
        return -1;
    }
    return callback_(data, static_cast<std::uint32_t>(length), context_, pad, stream_, flush);
}

void StreamWriter::Count(std::size_t bytes, bool channel) {
    totalBytes_ += bytes;
    if (channel) {
        channelBytes_ += static_cast<std::uint32_t>(bytes);
    }
}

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
        const std::size_t pad = Padded(a.size() + b.size()) - (a.size() + b.size());
        if (hv::WriteAll(fd.get(), a.data(), a.size()) &&
            hv::WriteAll(fd.get(), b.data(), b.size())) {
            hv::WriteAll(fd.get(), kZeroBlock, pad);
        }
    }
}

std::int32_t StreamWriter::Checksum(std::uint32_t sum) {
    const auto rec = MakeChecksumRecord(++recordNumber_, sum);
    if (Call(rec.data(), rec.size(), 1, 0) < 0) {
        return kErrChecksumWrite;
    }
    Dump(rec);
    Count(rec.size(), false);  // the total sets the filler, so it counts checksum records too
    return kOk;
}

std::int32_t StreamWriter::WriteRecord(std::span<const std::uint8_t> record,
                                       std::int32_t failCode) {
    if (checksumMode_ != 0 && checksumMode_ != 1) {
        return kErrChecksumMode;
    }
    if (Call(record.data(), record.size(), 1, 0) < 0) {
        return failCode;
    }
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

std::int32_t StreamWriter::WriteZeros(std::uint64_t count) {
    while (count > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeroBlock));
        const std::int32_t r = WritePlain({kZeroBlock, n}, kErrFillerWrite);
        if (r < 0) {
            return r;
        }
        count -= n;
    }
    return kOk;
}

std::int32_t StreamWriter::Flush() {
    const std::int32_t r = Call(nullptr, 0, 0, 1);
    return r < 0 ? r : kOk;
}

std::int32_t StreamWriter::WriteHeader(const PageConfig& p, std::size_t channelCount,
                                       std::int32_t totalLayers, std::uint32_t now) {
    (void)channelCount;
    (void)totalLayers;
    std::int32_t first = kOk;
    const auto keep = [&first](std::int32_t r) {
        if (r < 0 && first == kOk) {
            first = r;
        }
    };
    keep(WriteRecord(MakeHeaderLayout(p.outputArrangement), kErrHeaderLayoutWrite));
    keep(WriteRecord(MakeHostVersions(p), kErrHostVersionsWrite));
    keep(WriteRecord(MakeHostSystem(p), kErrHostSystemWrite));
    keep(WriteRecord(MakeDriverFlags(p.uniDirectional, writerFlag_), kErrDriverFlagsWrite));
    keep(WriteRecord(MakeDriverSettings(p, now), kErrDriverSettingsWrite));
    keep(WriteRecord(MakeDriverSettings2(p), kErrDriverSettingsWrite));
    keep(WriteRecord(MakePlaten(p.platenValues), kErrPlatenWrite));
    if (!p.platenName.empty()) {
        if (p.platenName.size() > kMaxPlatenNameBytes) {
            keep(kErrPlatenName);
        } else {
            const auto head =
                RecordHeader(kCodePlatenName, static_cast<std::uint32_t>(p.platenName.size()));
            const auto* name = reinterpret_cast<const std::uint8_t*>(p.platenName.data());
            keep(
                WriteRecord(head, {name, p.platenName.size()}, kErrPlatenName, kErrPlatenNameData));
        }
    }
    if (p.filmMode != 0) {
        keep(WriteRecord(MakeWithRoll(), kErrWithRollWrite));
    }
    if (p.whiteInkVersion != 0) {
        keep(WriteRecord(MakeExtraSetting(p.whiteInkVersion), kErrExtraSettingWrite));
    }
    if (p.platenHeightSet != 0) {
        keep(WriteRecord(MakePlatenHeight(p.platenHeightIndex), kErrPlatenHeightWrite));
    }
    keep(WriteRecord(MakePrintCount(p.copies), kErrPrintCountWrite));
    if (!p.jobName.empty()) {
        std::optional<std::vector<std::uint8_t>> payload;
        try {
            payload = JobNamePayload(p.jobName);
        } catch (const std::bad_alloc&) {
            return first != kOk ? first : kErrJobNameConvertMemory;
        }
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
            const auto head =
                RecordHeader(kCodeJobName, static_cast<std::uint32_t>(payload->size()));
            keep(WriteRecord(head, *payload, kErrJobName, kErrJobNameData));
        }
    }
    if (p.inkMode == 1 || p.inkMode == 2) {
        keep(WriteRecord(MakeFastMode(p.inkMode, p.shortMaskList), kErrFastModeWrite));
    }
    if (const auto headMove = MakeHeadMove(p.headMove)) {
        keep(WriteRecord(*headMove, kErrHeadMoveWrite));
    } else {
        keep(kErrHeadMoveValue);
    }
    return first;
}

std::int32_t StreamWriter::BeginPage(const PageConfig& page, const ChannelDescriptor* channel,
                                     std::size_t channelCount, std::int32_t totalLayers,
                                     std::uint32_t now) {
    std::int32_t first = kOk;
    if (stream_ == 0) {
        // Only the page's first writer starts the dump afresh, so the dump keeps the header.
        if (checksumMode_ == 1 && !dumpPath_.empty()) {
            std::error_code ec;
            std::filesystem::remove(dumpPath_, ec);
        }
        std::int32_t r = WriteZeros(kLeadingZeros);
        if (r < 0) {
            return r;
        }
        const auto start =
            MakeStartRecord(now, InkFlags(page), static_cast<std::uint8_t>(channelCount),
                            static_cast<std::uint8_t>(totalLayers),
                            static_cast<std::uint8_t>(page.outputArrangement));
        r = WriteRecord(start, kErrStartWrite);
        if (r < 0) {
            return r;
        }
        jobId_ = now;
        first = WriteHeader(page, channelCount, totalLayers, now);
    }
    if (channel == nullptr) {
        return first;
    }
    channelBytes_ = 0;
    lineFeeds_ = 0;
    lastLineFeed_ = 0;
    graphicsActive_ = true;
    const int k = stream_ - (page.outputArrangement == 1 ? 1 : 0);
    graphics_ = MakeGraphicsPayload(page, *channel, k);
    std::int32_t r = WriteRecord(MakeGraphicsStart(graphics_), kErrGraphicsStartWrite);
    for (std::size_t i = 0; r >= 0 && i < leadRecords_.size(); ++i) {
        r = WriteRecord(leadRecords_[i], kErrGraphicsStartWrite);
    }
    if (r < 0) {
        return first < 0 ? first : r;
    }
    if (page.compressMode < 0 || page.compressMode > 2) {
        return first < 0 ? first : kErrCompressMode;
    }
    r = WriteRecord(MakeCompress(static_cast<std::uint8_t>(page.compressMode)),
                    page.compressMode == 0 ? kErrCompressOffWrite : kErrCompressOnWrite);
    return first < 0 ? first : r;
}

std::int32_t StreamWriter::WriteLineFeed(std::uint16_t line) {
    const std::int32_t r = WriteRecord(MakeLineFeed(line), kErrLineFeedWrite);
    if (r < 0) {
        return r;
    }
    if (graphicsActive_) {
        lastLineFeed_ = line;
    }
    ++lineFeeds_;
    return kOk;
}

std::int32_t StreamWriter::WriteGraphicsEnd() {
    return WriteRecord(MakeGraphicsEnd(lastLineFeed_), kErrGraphicsEndWrite);
}

// ---- ChannelOutput ----

ChannelOutput::ChannelOutput(const Params& params, StreamWriter* writer)
    : p_(params), writer_(writer) {}

ChannelOutput::~ChannelOutput() = default;

bool ChannelOutput::TwoBit(int slot) const {
    return p_.halftoneType == 3 || p_.halftoneType == 4 || (p_.halftoneType == 5 && slot < 4);
}

std::int32_t ChannelOutput::Create(const Params& params, StreamWriter* writer,
                                   std::unique_ptr<ChannelOutput>& out) {
    out.reset();
    const ChannelDescriptor& d = params.descriptor;
    for (std::int32_t code : {d.whiteCodeA, d.whiteCodeB}) {
        if (code != kNoWhiteCode && !WhitePlaneOf(code, params.planeCount)) {
            return kErrWhiteCodeWithoutPlane;
        }
    }
    if (d.carriesColour != 0 && params.planeCount < 4) {
        return kErrWhiteCodeWithoutPlane;
    }
    // Skipped and cut pixel counts are 16-bit fields: a whole row must fit in them.
    const bool twoBit =
        params.halftoneType == 3 || params.halftoneType == 4 || params.halftoneType == 5;
    if (params.rowBytes < 0 || std::int64_t{params.rowBytes} * (twoBit ? 4 : 8) > 0xFFFF) {
        return kErrChannelOutputMemory;
    }
    std::unique_ptr<ChannelOutput> c(new (std::nothrow) ChannelOutput(params, writer));
    if (!c) {
        return kErrChannelOutputMemory;
    }
    try {
        const std::size_t buffers = (static_cast<std::size_t>(params.rowBytes) + 2) * kInkSlots;
        c->rows_.assign(buffers, 0);
        c->packed_.assign(buffers, 0);
    } catch (const std::bad_alloc&) {
        return kErrRowBufferMemory;
    }
    if (params.compression == 2) {
        c->deflater_ = params.deflater;
        if (c->deflater_ == nullptr) {
            c->ownDeflater_ = RowDeflater::Create();
            c->deflater_ = c->ownDeflater_.get();
        }
        if (c->deflater_ == nullptr) {
            return kErrRowBufferMemory;
        }
    }
    out = std::move(c);
    return kOk;
}

std::int32_t ChannelOutput::Encode(int slot, std::span<const std::uint8_t> data,
                                   const DeflateJob* deflated, std::span<const std::uint8_t>& out) {
    out = data;
    if (p_.compression != 1 && p_.compression != 2) {
        return kOk;
    }
    if (writer_ == nullptr) {
        return kErrCompressInvalid;
    }
    bool used = false;
    std::uint8_t* packed = Slot(packed_.data(), slot);
    if (p_.compression == 1) {
        // The output must stay shorter than the input and pay by the threshold.
        const std::size_t limit = data.empty() ? 0 : data.size() - 1;
        const auto n = PackBitsEncode(data, {packed, limit});
        const std::int64_t bound = static_cast<std::int64_t>(data.size()) * p_.threshold / 100;
        if (n && static_cast<std::int64_t>(*n) + 1 < bound) {
            used = true;
            out = {packed, *n};
        }
    } else {
        DeflateJob job{data, packed};
        if (deflated == nullptr) {
            deflater_->Run({&job, 1});
            deflated = &job;
        }
        if (deflated->used) {
            used = true;
            out = {deflated->out, deflated->size};
        }
    }
    if (used && !inForce_) {
        const std::int32_t r = writer_->WriteRecord(
            MakeCompress(static_cast<std::uint8_t>(p_.compression)), kErrCompressOnWrite);
        if (r < 0) {
            return r;
        }
        inForce_ = true;
    } else if (!used && inForce_) {
        const std::int32_t r = writer_->WriteRecord(MakeCompress(0), kErrCompressOffWrite);
        if (r < 0) {
            return r;
        }
        inForce_ = false;
    }
    return kOk;
}

std::int32_t ChannelOutput::WriteRow(const TrimmedRow& row, bool secondSet, bool& lineStarted,
                                     const DeflateJob* deflated) {
    const int slot = row.slot;
    if (slot < 0 || slot > 5) {
        return kErrRasterSlot;
    }
    const auto code = RasterRowCode(slot, secondSet);
    if (!code) {
        return kOk;  // white layers have no code in the second set
    }
    if (!lineStarted) {
        if (writer_ == nullptr) {
            return kErrLineFeedInvalid;
        }
        const std::int32_t r = writer_->WriteLineFeed(static_cast<std::uint16_t>(lineCounter_));
        if (r < 0) {
            return r;
        }
        firstLine_ = std::min(firstLine_, lineCounter_);
        lastLine_ = lineCounter_;
        lineStarted = true;
    }
    std::span<const std::uint8_t> encoded;
    const std::int32_t r = Encode(slot, row.Data(), deflated, encoded);
    if (r < 0) {
        return r;
    }
    if (writer_ == nullptr) {
        return kErrRasterInvalid;
    }
    const std::size_t ppb = TwoBit(slot) ? 4 : 8;
    const auto head = MakeRasterRowHeader(*code, static_cast<std::uint32_t>(encoded.size()),
                                          static_cast<std::uint16_t>(row.skip * ppb),
                                          static_cast<std::uint16_t>(row.cut * ppb));
    return writer_->WriteRecord(head, encoded, kErrRasterWrite, kErrRasterWrite);
}

std::int32_t ChannelOutput::WriteLine(const LineOrderingData& line, std::int32_t lineOption) {
    const bool secondSet = lineOption != 0;
    PreparedLine prepared;
    Prepare(line, rows_.data(), prepared);
    std::array<DeflateJob, kInkSlots> jobs{};
    std::size_t n = 0;
    if (p_.compression == 2) {
        QueueDeflate(prepared, secondSet, packed_.data(), jobs, n, 0);
        deflater_->Run({jobs.data(), n});
    }
    return Commit(prepared, {jobs.data(), n}, secondSet);
}

void ChannelOutput::Prepare(const LineOrderingData& line, std::uint8_t* copies,
                            PreparedLine& out) const {
    const ChannelDescriptor& d = p_.descriptor;
    auto& counts = out.counts;
    auto& rows = out.rows;
    std::size_t& kept = out.kept;  // rows of `rows` to write
    kept = 0;
    counts = {};
    const std::size_t fullRow = static_cast<std::size_t>(p_.rowBytes);
    for (int slot = 0; slot < static_cast<int>(kInkSlots); ++slot) {
        std::optional<int> plane;
        if (slot < 4) {
            if (d.carriesColour == 0) {
                continue;
            }
            plane = slot;
        } else {
            const std::int32_t code = slot == 4 ? d.whiteCodeA : d.whiteCodeB;
            if (code == kNoWhiteCode || (slot == 4 && p_.secondWhiteLayerOnly)) {
                continue;
            }
            plane = WhitePlaneOf(code, line.planeCount);
            if (!plane) {
                continue;
            }
        }
        if (slot < 4 && p_.slotMask != 0 && (p_.slotMask & kSlotBits[slot]) == 0) {
            continue;  // a dropped colour: no row and no dots
        }
        const std::size_t len = slot >= 4 && p_.halftoneType == 5 ? fullRow / 2 : fullRow;
        std::span<const std::uint8_t> row = line.Read8(*plane);
        if (row.empty()) {
            continue;  // a blank line
        }
        const bool twoBit = TwoBit(slot);
        if (row.size() < len || (p_.dropSizeMask != 0 && twoBit)) {
            // A copy: a short plane is padded with blank bytes, a drop-size mask works on it.
            std::uint8_t* copy = Slot(copies, slot);
            const std::size_t n = std::min(row.size(), len);
            std::memcpy(copy, row.data(), n);
            std::memset(copy + n, 0, len - n);
            if (p_.dropSizeMask != 0 && twoBit) {
                std::uint8_t keep[4] = {0, 0, 0, 0};
                for (int v = 1; v <= 3; ++v) {
                    keep[v] = (p_.dropSizeMask & (1 << (v - 1))) != 0 ? 3 : 0;
                }
                for (std::size_t i = 0; i < len; ++i) {
                    std::uint8_t b = copy[i];
                    std::uint8_t m = 0;
                    for (int s = 0; s < 8; s += 2) {
                        m = static_cast<std::uint8_t>(m | ((keep[(b >> s) & 3]) << s));
                    }
                    copy[i] = static_cast<std::uint8_t>(b & m);
                }
            }
            row = {copy, len};
        } else {
            row = row.first(len);
        }
        CountRow(row, twoBit, counts[static_cast<std::size_t>(slot)]);
        std::size_t lead = LeadingZeros(row.data(), len);
        if (lead == len) {
            continue;
        }
        std::size_t trail = TrailingZeros(row.data(), len);
        if (twoBit) {
            lead &= ~std::size_t{1};
            trail &= ~std::size_t{1};
        }
        rows[kept++] = {slot, row, lead, trail};
    }
}

void ChannelOutput::QueueDeflate(PreparedLine& line, bool secondSet, std::uint8_t* out,
                                 std::span<DeflateJob> jobs, std::size_t& n,
                                 std::size_t shared) const {
    const std::size_t first = std::min(shared, n);
    for (std::size_t i = 0; i < line.kept; ++i) {
        const TrimmedRow& row = line.rows[i];
        if (!RasterRowCode(row.slot, secondSet)) {
            continue;
        }
        const std::span<const std::uint8_t> data = row.Data();
        std::size_t j = first;
        while (j < n && !std::ranges::equal(jobs[j].in, data)) {
            ++j;
        }
        if (j == n) {
            jobs[n++] = {data, Slot(out, row.slot)};
        }
        line.job[i] = j;
    }
}

std::int32_t ChannelOutput::Commit(const PreparedLine& line, std::span<const DeflateJob> jobs,
                                   bool secondSet) {
    const ChannelDescriptor& d = p_.descriptor;
    const auto& counts = line.counts;
    bool started = false;
    for (std::size_t i = 0; i < line.kept; ++i) {
        const std::int32_t r = WriteRow(line.rows[i], secondSet, started,
                                        p_.compression == 2 ? jobs.data() + line.job[i] : nullptr);
        if (r < 0) {
            return r;
        }
    }
    if (d.carriesColour != 0) {
        for (std::size_t s = 0; s < 4; ++s) {
            Add(dots_[s], counts[s]);
        }
    }
    Add(dots_[4], counts[4]);
    if (d.whiteCodeCount != 0) {
        Add(dots_[5], d.whiteCodeB != kNoWhiteCode ? counts[5] : counts[4]);
    }
    ++lineCounter_;
    return kOk;
}

std::int32_t ChannelOutput::WriteFinalRow(std::int32_t lineOption) {
    if (wroteLine()) {
        return kOk;
    }
    const ChannelDescriptor& d = p_.descriptor;
    const bool hasWhite = d.whiteCodeA != kNoWhiteCode;
    const bool colour = d.carriesColour != 0;
    if (colour == hasWhite) {
        return kOk;  // both or neither: no placeholder
    }
    lineCounter_ = 0;
    const int slot = colour ? 0 : 4;
    const std::size_t fullRow = static_cast<std::size_t>(p_.rowBytes);
    const std::size_t len = slot >= 4 && p_.halftoneType == 5 ? fullRow / 2 : fullRow;
    bool started = false;
    if (!RasterRowCode(slot, lineOption != 0)) {
        if (writer_ == nullptr) {
            return kErrLineFeedInvalid;
        }
        const std::int32_t r = writer_->WriteLineFeed(0);
        if (r >= 0) {
            firstLine_ = lastLine_ = 0;
        }
        return r;
    }
    std::uint8_t* blank = Slot(rows_.data(), slot);
    std::memset(blank, 0, len);
    return WriteRow({slot, {blank, len}, len, 0}, lineOption != 0, started);
}

// ---- Page trailer and job end ----

std::int32_t WriteTrailer(StreamWriter* header, std::span<StreamWriter* const> channelWriters,
                          const InkEstimate* estimate, bool secondSet) {
    if (header == nullptr || estimate == nullptr) {
        return kErrTrailerInvalid;
    }
    std::int32_t r =
        header->WritePlain(MakeDirectoryHeader(channelWriters.size()), kErrTrailerWrite);
    if (r < 0) {
        return r;
    }
    for (StreamWriter* w : channelWriters) {
        if (w == nullptr) {
            return kErrHostSystemWrite;
        }
        r = header->WritePlain(MakeDirectoryEntry(w->graphicsPayload(), w->channelBytes(),
                                                  w->lastLineFeed(), w->lineFeeds()),
                               kErrDirectoryEntry);
        if (r < 0) {
            return r;
        }
    }
    DotCounts counts{};
    for (std::size_t slot = 0; slot < 8; ++slot) {
        for (std::size_t v = 0; v < 3; ++v) {
            counts[slot][v] = estimate->sums[3 * slot + v];
        }
    }
    return header->WritePlain(MakeDotCount(counts, secondSet, ComputeInkAmounts(estimate->volumes)),
                              kErrTrailerWrite);
}

std::int32_t WritePreview(StreamWriter* header, std::span<const std::uint8_t> png,
                          std::size_t& recordBytes) {
    if (header == nullptr) {
        return kErrPreviewInvalid;
    }
    const auto head = RecordHeader(kCodePreview, static_cast<std::uint32_t>(png.size()));
    const std::int32_t r = header->WriteRecord(head, png, kErrPreviewWrite, kErrPreviewWrite);
    if (r >= 0) {
        recordBytes = Padded(head.size() + png.size());
    }
    return r;
}

std::int32_t WriteJobEnd(StreamWriter* header, std::span<StreamWriter* const> writers,
                         std::size_t channelCount, std::size_t trailingPreviewBytes) {
    if (header == nullptr) {
        return kErrEndRecordInvalid;
    }
    const auto end = MakeEndRecord(header->jobId(), static_cast<std::uint16_t>(TrailerLength(
                                                        channelCount, trailingPreviewBytes)));
    std::int32_t r = header->WritePlain(end, kErrEndRecordWrite);
    if (r < 0) {
        return r;
    }
    std::uint64_t total = 0;
    for (StreamWriter* w : writers) {
        if (w != nullptr) {
            total += w->totalBytes();
        }
    }
    return header->WriteZeros(FillerLength(total));
}

// ---- Operations on objects that may be missing ----

std::int32_t BeginPage(StreamWriter* writer, const PageConfig& page,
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

std::int32_t WriteLine(ChannelOutput* output, const LineOrderingData& line,
                       std::int32_t lineOption) {
    return output == nullptr ? kErrChannelOutputInvalid : output->WriteLine(line, lineOption);
}

std::int32_t WriteFinalRow(ChannelOutput* output, std::int32_t lineOption) {
    return output == nullptr ? kErrChannelOutputInvalid : output->WriteFinalRow(lineOption);
}

std::int32_t DestroyWriter(std::unique_ptr<StreamWriter>& writer) {
    if (!writer) {
        return kErrDestroyWriter;
    }
    writer.reset();
    return kOk;
}

std::int32_t DestroyChannelOutput(std::unique_ptr<ChannelOutput>& output) {
    if (!output) {
        return kErrDestroyChannelOutput;
    }
    output.reset();
    return kOk;
}

// ---- PageWriter ----

std::vector<StreamWriter*> PageWriter::ChannelWriters() const {
    std::vector<StreamWriter*> w;
    for (const auto& o : outputs_) {
        w.push_back(o->writer());
    }
    return w;
}

std::int32_t PageWriter::Create(const Setup& setup, std::unique_ptr<PageWriter>& out) {
    out.reset();
    try {
        std::unique_ptr<PageWriter> pw(new PageWriter());
        pw->setup_ = setup;
        const std::size_t channels = setup.channels.size();
        const bool headerFirst = setup.page.outputArrangement == 1;
        const std::size_t writers = channels == 0 ? 0 : channels + (headerFirst ? 1 : 0);
        const CheckPatternFraming* framing = setup.checkPattern ? &*setup.checkPattern : nullptr;
        const std::size_t maxChannels =
            framing != nullptr ? kMaxCheckPatternChannels : static_cast<std::size_t>(kMaxChannels);
        const std::size_t maxStreams =
            framing != nullptr ? kMaxCheckPatternChannels : static_cast<std::size_t>(kMaxStreams);
        if (channels > maxChannels || writers > maxStreams) {
            return kErrTooManyStreams;
        }
        for (std::size_t i = 0; i < writers; ++i) {
            auto w = std::make_unique<StreamWriter>(setup.context, setup.callback,
                                                    setup.page.dumpEnabled, setup.page.writerFlag2,
                                                    static_cast<std::int32_t>(i));
            if (setup.dump) {
                w->setDumpPath(DumpFilePath());
            }
            if (framing != nullptr) {
                w->setJobNameField(framing->jobNameField);
                const std::size_t c = i - (headerFirst ? 1 : 0);
                if (i >= (headerFirst ? 1u : 0u) && c < framing->leadRecords.size()) {
                    w->setLeadRecords(framing->leadRecords[c]);
                }
            }
            pw->writers_.push_back(std::move(w));
        }
        if (setup.page.compressMode == 2 && channels > 0) {
            pw->deflater_ = RowDeflater::Create(setup.workers);
            if (!pw->deflater_) {
                return kErrRowBufferMemory;
            }
        }
        for (std::size_t c = 0; c < channels; ++c) {
            ChannelOutput::Params p;
            p.rowBytes = setup.rowBytes;
            p.planeCount = setup.planeCount;
            p.halftoneType = setup.page.halftoneType;
            p.compression = setup.page.compressMode;
            p.threshold = setup.page.rleThreshold;
            p.slotMask = setup.page.slotMask;
            p.dropSizeMask = setup.page.dropSizeMask;
            p.descriptor = setup.channels[c];
            p.secondWhiteLayerOnly = framing != nullptr &&
                                     c < framing->secondWhiteLayerOnly.size() &&
                                     framing->secondWhiteLayerOnly[c];
            p.deflater = pw->deflater_.get();
            std::unique_ptr<ChannelOutput> o;
            const std::int32_t r =
                ChannelOutput::Create(p, pw->writers_[c + (headerFirst ? 1 : 0)].get(), o);
            if (r < 0) {
                return r;
            }
            pw->outputs_.push_back(std::move(o));
        }
        out = std::move(pw);
        return kOk;
    } catch (const std::bad_alloc&) {
        return kErrWriterMemory;
    }
}

std::int32_t PageWriter::Begin(std::size_t channelCount) {
    if (channelCount == 0 || outputs_.empty()) {
        outputs_.clear();  // nothing is printed on this page
        return kOk;
    }
    begun_ = true;
    const std::size_t channels = outputs_.size();
    std::int32_t first = kOk;
    if (setup_.page.outputArrangement == 1) {
        first = printdata::BeginPage(writers_[0].get(), setup_.page, nullptr, channels,
                                     setup_.totalLayers, setup_.now);
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const std::int32_t r =
            printdata::BeginPage(outputs_[c]->writer(), setup_.page, &setup_.channels[c], channels,
                                 setup_.totalLayers, setup_.now);
        if (r < 0 && first == kOk) {
            first = r;
        }
    }
    failed_ = first < 0;
    return first;
}

std::int32_t PageWriter::Open(const Setup& setup, std::unique_ptr<PageWriter>& out) {
    std::unique_ptr<PageWriter> pw;
    std::int32_t r = Create(setup, pw);
    if (r < 0) {
        return r;
    }
    r = pw->Begin(setup.channels.size());
    if (r < 0) {
        return r;
    }
    out = std::move(pw);
    return kOk;
}

std::int32_t PageWriter::WriteLine(std::size_t channel, const LineOrderingData& line,
                                   std::int32_t lineOption) {
    if (outputs_.empty()) {
        return kOk;  // a page without channels
    }
    const std::int32_t r = printdata::WriteLine(
        channel < outputs_.size() ? outputs_[channel].get() : nullptr, line, lineOption);
    if (r < 0) {
        failed_ = true;
    }
    return r;
}

std::int32_t PageWriter::WriteLine(const LineOrderingData& line, std::int32_t lineOption) {
    for (auto& o : outputs_) {
        const std::int32_t r = o->WriteLine(line, lineOption);
        if (r < 0) {
            failed_ = true;
            return r;
        }
    }
    return kOk;
}

bool PageWriter::ReserveBatch(std::size_t bandLines) {
    const std::size_t channels = outputs_.size();
    const std::size_t lineBytes = 2 * channels * outputs_.front()->LineBytes();
    const std::size_t lines =
        std::min(bandLines, std::max<std::size_t>(1, kBatchBytes / lineBytes));
    if (lines <= batchLines_) {
        return true;
    }
    try {
        copies_.resize(lines * channels * outputs_.front()->LineBytes());
        deflated_.resize(copies_.size());
        prepared_.resize(lines * channels);
        jobs_.resize(prepared_.size() * kInkSlots);
    } catch (const std::bad_alloc&) {
        copies_ = {};
        deflated_ = {};
        prepared_ = {};
        jobs_ = {};
        batchLines_ = 0;
        return false;
    }
    batchLines_ = lines;
    return true;
}

std::int32_t PageWriter::WriteLines(std::span<const LineOrderingData* const> lines,
                                    std::int32_t lineOption) {
    if (outputs_.empty()) {
        return kOk;  // a page without channels
    }
    // Only zlib rows gain from a batch; without its scratch the lines go one by one, same bytes.
    if (!deflater_ || !ReserveBatch(lines.size())) {
        for (const LineOrderingData* line : lines) {
            const std::int32_t r = WriteLine(*line, lineOption);
            if (r < 0) {
                return r;
            }
        }
        return kOk;
    }
    const bool secondSet = lineOption != 0;
    const std::size_t channels = outputs_.size();
    const std::size_t lineBytes = outputs_.front()->LineBytes();
    for (std::size_t first = 0; first < lines.size(); first += batchLines_) {
        const std::size_t group = std::min(batchLines_, lines.size() - first) * channels;
        std::size_t n = 0;
        std::size_t lineJobs = 0;  // where the jobs of the line's first channel start
        for (std::size_t k = 0; k < group; ++k) {
            const ChannelOutput& o = *outputs_[k % channels];
            if (k % channels == 0) {
                lineJobs = n;
            }
            o.Prepare(*lines[first + k / channels], copies_.data() + k * lineBytes, prepared_[k]);
            // A row that two channels print alike (the white of two layers) is compressed once.
            o.QueueDeflate(prepared_[k], secondSet, deflated_.data() + k * lineBytes, jobs_, n,
                           lineJobs);
        }
        deflater_->Run({jobs_.data(), n});
        for (std::size_t k = 0; k < group; ++k) {
            const std::int32_t r = outputs_[k % channels]->Commit(prepared_[k], jobs_, secondSet);
            if (r < 0) {
                failed_ = true;
                return r;
            }
        }
    }
    return kOk;
}

std::int32_t PageWriter::EndPage(std::int32_t lineOption,
                                 std::span<const std::uint8_t> previewPng) {
    if (outputs_.empty() || failed_) {
        return kOk;
    }
    const std::int32_t r = EndPageSteps(lineOption, previewPng);
    failed_ = r < 0;
    return r;
}

std::int32_t PageWriter::EndPageSteps(std::int32_t lineOption,
                                      std::span<const std::uint8_t> previewPng) {
    const std::int32_t arrangement = setup_.page.outputArrangement;
    std::int32_t r = kOk;
    std::size_t previewBytes = 0;
    if (arrangement == 1) {
        r = WritePreview(HeaderWriter(), previewPng, previewBytes);
    }
    for (std::size_t c = 0; r >= 0 && c < outputs_.size(); ++c) {
        r = printdata::WriteFinalRow(outputs_[c].get(), lineOption);
    }
    for (std::size_t c = 0; r >= 0 && c < outputs_.size(); ++c) {
        r = printdata::WriteGraphicsEnd(outputs_[c]->writer());
    }
    for (std::size_t w = 1; r >= 0 && w < writers_.size(); ++w) {
        r = FlushStream(writers_[w].get());
    }
    if (r < 0) {
        return r;
    }
    std::vector<ChannelDots> dots(outputs_.size());
    for (std::size_t c = 0; c < outputs_.size(); ++c) {
        const DotCounts& counts = outputs_[c]->dotCounts();
        for (std::size_t slot = 0; slot < 8; ++slot) {
            for (std::size_t v = 0; v < 3; ++v) {
                dots[c].counts[3 * slot + v] = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(counts[slot][v], UINT32_MAX));
            }
        }
        dots[c].repeats = outputs_[c]->descriptor().repeats;
        dots[c].dropFactorIndex = outputs_[c]->descriptor().dropFactorIndex;
    }
    estimate_ = EstimateInk(dots, setup_.page.horizontalClass, setup_.page.whiteReduction);
    const auto channelWriters = ChannelWriters();
    r = WriteTrailer(HeaderWriter(), channelWriters, &estimate_, lineOption != 0);
    if (r >= 0 && arrangement == 2) {
        r = WritePreview(HeaderWriter(), previewPng, trailingPreview_);
    }
    return r;
}

std::int32_t PageWriter::EndJob() {
    if (outputs_.empty() || failed_ || !begun_) {
        return kOk;
    }
    StreamWriter* all[kMaxCheckPatternChannels] = {};
    const std::size_t n = std::min<std::size_t>(writers_.size(), kMaxCheckPatternChannels);
    for (std::size_t i = 0; i < n; ++i) {
        all[i] = writers_[i].get();
    }
    const std::int32_t r = WriteJobEnd(HeaderWriter(), {all, n}, outputs_.size(),
                                       setup_.page.outputArrangement == 2 ? trailingPreview_ : 0);
    failed_ = r < 0;
    return r;
}

}  // namespace imgprcs::printdata
