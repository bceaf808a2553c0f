// The band pipeline: the engine opened on a page's first band, every band handed to it, the page
// ended on the page-end command; and the spool streams its writer callback fills.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"
#include "driver/uni/driver_messages.h"
#include "driver/uni/uni_render.h"
#include "platform/fd.h"
#include "platform/folders.h"

namespace hvuni {

namespace {

namespace dm = drvcommon::dm;
using drvcommon::OemPrivateDevMode;

// Field order follows EngineFunctions; this is the table in use unless UseEngine swaps it.
const EngineFunctions kRealEngine = {
    &OpenZNImgProcessParam,
    &ZNImgProcess,
    &ZNEndPage,
    &CloseZNImgProcessParam,
    &OpenZNMakeTransFileParam,
    &ZNMakeTransFile,
    &CloseZNMakeTransFileParam,
    &ZNLog,
};
// A process-wide pointer, not per thread: every pipeline call goes through Engine(), so a swap
// affects all of them at once.
const EngineFunctions* gEngine = &kRealEngine;

// An engine open can answer failure with a null pointer or the -1 pointer, and neither handle may
// be passed back to the engine.
bool Usable(const void* handle) {
    return handle != nullptr && handle != reinterpret_cast<const void*>(std::intptr_t{-1});
}

std::optional<OemPrivateDevMode> DevModeOf(const DevObj* devobj) {
    // With no private DEVMODE there is nothing to parse; callers treat this as a missing devmode.
    if (devobj->privateDevMode == nullptr)
        return std::nullopt;
    return OemPrivateDevMode::FromBytes(
        {static_cast<const std::uint8_t*>(devobj->privateDevMode), devobj->privateDevModeSize});
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on a read error.
ssize_t ReadFull(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        // A read interrupted by a signal is retried, not treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // End of file: the count so far is returned, which may be short of `size`.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

void Discard(TempStream& t) {
    // The writer goes first because its block writer writes straight to the descriptor that is
    // closed next.
    t.writer.reset();
    // The file is unlinked only when one was created; calling this on a stream never opened or
    // already discarded does nothing.
    if (t.fd) {
        t.fd.Reset();
        ::unlink(t.path.c_str());
    }
    // Afterwards the stream has no writer, so later writes get kErrStreamNotOpen and flushes a
    // flush error.
    t = {};
}

// The Windows numbers the core names a full disk and the file size limit by; any other failed
// write is a write fault.
constexpr std::uint32_t kErrorWriteFault = 29;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorFileTooLarge = 223;

// One value per thread, holding the first cause until ClearJobSystemError.
thread_local std::uint32_t tJobSystemError = 0;

// A page stream's write or read failed with `error` (an errno, 0 when memory ran short): the page
// is lost, and the first cause the system gave is kept for the core.
std::int32_t StreamFailed(int error) {
    // Only the first cause is kept: ENOSPC followed by EFBIG leaves 112. Error 0, a memory
    // shortage, never sets it.
    if (tJobSystemError == 0 && error != 0) {
        tJobSystemError = error == EFBIG                       ? kErrorFileTooLarge
                          : error == ENOSPC || error == EDQUOT ? kErrorDiskFull
                                                               : kErrorWriteFault;
    }
    return kErrTempIo;
}

bool Spool(SpoolStreamSet& set, const void* data, std::uint32_t size) {
    // Once the helper is cleared at a device end, every spool write fails.
    if (set.helper == nullptr)
        return false;
    std::uint32_t written = 0;
    // A short write counts as a failure just like a failed call.
    return hv::com::Succeeded(set.helper->DrvWriteSpoolBuf(set.devobj, data, size, &written)) &&
           written == size;
}

// Advances the shared counter; the zero bytes that pad to 4 when asked for, else 0.
std::uint32_t Pad(SpoolStreamSet& set, std::uint32_t length, bool pad) {
    // One counter is shared by every stream. Length 5 from 0 makes it 1; with padding asked, 3
    // zeros follow and it returns to 0; without padding it stays 1. A 3-byte unpadded write on
    // stream 1 and then 2 padded bytes on stream 0 give (3 + 2) % 4 = 1, so 3 zeros go to stream
    // 0.
    set.padding = static_cast<std::uint32_t>((set.padding + length) % 4);
    if (!pad || set.padding == 0)
        return 0;
    const std::uint32_t n = 4 - set.padding;
    set.padding = 0;
    return n;
}

// The source of pad bytes; Pad never asks for more than 3.
constexpr std::uint8_t kZeros[4] = {};

}  // namespace

const EngineFunctions& RealEngine() {
    return kRealEngine;
}
const EngineFunctions& Engine() {
    return *gEngine;
}
void UseEngine(const EngineFunctions& engine) {
    // Only the address is kept, so the table must outlive its use.
    gEngine = &engine;
}

std::int32_t CreateSpoolTempFile(TempStream& out) {
    // Reset first, so a failed call leaves the stream empty and not open.
    out = {};
    const std::filesystem::path dir = hv::folders::ProgramDataDir() / kTempFolder;
    hv::folders::EnsureDir(dir.parent_path());
    // An existing entry is accepted here and checked next.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return kErrTempFile;
    // Another user's folder or a link could hand the page's data to someone else.
    struct stat st {};
    // lstat, not stat, so a symlink fails the S_ISDIR test instead of being followed. The folder
    // must belong to the effective user and must not be writable by group or others.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 022) != 0)
        return kErrTempFile;
    std::string path = (dir / (std::string(kTempPrefix) + "XXXXXX")).string();
    // mkstemp fills in the XXXXXX suffix and creates the file for the owner only.
    hv::UniqueFd fd(::mkstemp(path.data()));
    if (!fd)
        return kErrTempFile;
    // If the writer cannot be allocated, the file is removed and UniqueFd closes the descriptor;
    // out is still empty.
    try {
        out.writer = std::make_unique<TempWriter>(fd.get());
    } catch (const std::bad_alloc&) {
        ::unlink(path.c_str());
        return kErrTempFile;
    }
    // fd and path move into `out` only after every step has succeeded.
    out.fd = std::move(fd);
    out.path = std::move(path);
    return 0;
}

// The block writer collects data in blocks of kStreamBlock and hands each block to this lambda;
// the lambda captures `this`, so the writer must stay where it was made (it lives behind a
// unique_ptr).
TempWriter::TempWriter(int fd)
    : behind(
          [this, fd](std::span<const std::uint8_t> block) {
              if (hv::WriteAll(fd, block.data(), block.size()))
                  return true;
              // errno is saved at the failure so StreamFailed can map it after later calls have
              // changed errno.
              error = errno;
              return false;
          },
          kStreamBlock) {}

std::uint32_t JobSystemError() {
    return tJobSystemError;
}
void ClearJobSystemError() {
    tJobSystemError = 0;
}

std::int32_t SpoolStreamWriteTemp(SpoolStreamSet& set, const void* data, std::uint32_t length,
                                  std::int32_t padFlag, std::int32_t stream) {
    // Streams 1 to 3 map to temp[0] to temp[2]; a stream already flushed has no writer and is
    // treated as not open.
    if (stream < 1 || stream > 3 || !set.temp[static_cast<std::size_t>(stream - 1)].writer)
        return kErrStreamNotOpen;
    TempWriter& w = *set.temp[static_cast<std::size_t>(stream - 1)].writer;
    // Null data with a length is rejected before any write, and no system error is recorded.
    if (length > 0 && data == nullptr)
        return kErrTempIo;
    if (length > 0 && !w.behind.Write(data, length))
        return StreamFailed(w.error);
    // A zero-length padded write can still emit padding, since the shared counter may be off a
    // multiple of 4.
    if (const std::uint32_t n = Pad(set, length, padFlag != 0); n > 0 && !w.behind.Write(kZeros, n))
        return StreamFailed(w.error);
    return 0;
}

std::int32_t SpoolStreamFlush(SpoolStreamSet& set, std::int32_t stream) {
    // Stream 0 cannot be flushed; it goes to the spool directly.
    if (stream < 1 || stream > 3)
        return kErrBadStream;
    TempStream& t = set.temp[static_cast<std::size_t>(stream - 1)];
    // A stream already flushed or never created lands here, so a second flush of the same stream
    // fails.
    if (!t.fd || !t.writer)
        return stream == 1 ? kErrFlushStream1 : kErrFlushStream;
    // Any failure here discards the stream's file, so the page's stream data is gone.
    const auto fail = [&t](int error) {
        Discard(t);
        return StreamFailed(error);
    };
    if (!t.writer->behind.Flush())
        return fail(t.writer->error);
    // The writer's last partial block is pushed out first, then the file is rewound and read back
    // from the start.
    if (::lseek(t.fd.get(), 0, SEEK_SET) != 0)
        return fail(errno);
    // Read back in large blocks, sent on in the pieces the spool takes.
    std::int32_t result = 0;
    // Allocated without throwing; a failed allocation goes through StreamFailed with 0, which
    // records no system error.
    const std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kStreamBlock]);
    if (!block)
        return fail(0);
    for (;;) {
        const ssize_t n = ReadFull(t.fd.get(), block.get(), kStreamBlock);
        if (n < 0)
            return fail(errno);  // not the end of the stream: the page would be cut short
        const auto got = static_cast<std::size_t>(n);
        // Each block is cut into pieces of at most kFlushPiece: 1500 bytes with 1024-byte pieces
        // go out as 1024 and then 476.
        for (std::size_t at = 0; at < got; at += kFlushPiece) {
            const std::size_t piece = std::min(kFlushPiece, got - at);
            // A failed piece marks the result but does not stop the loop, so later pieces are
            // still offered to the spool.
            if (!Spool(set, block.get() + at, static_cast<std::uint32_t>(piece)))
                result = kErrFlushSpool;
        }
        // A short read marks the end; a file that is an exact number of blocks ends on a read of 0
        // bytes, which sends nothing.
        if (got < kStreamBlock)
            break;
    }
    // The file is removed after a good flush too, so each stream can be flushed at most once per
    // page.
    Discard(t);
    return result;
}

// The writer callback given to the engine at open: `context` is the page's SpoolStreamSet. A
// nonzero flush wins over everything else and ignores data and length; stream 0 goes straight to
// the spool, and other stream numbers go to the temp files.
std::int32_t SpoolStreamWrite(const void* data, std::uint32_t length, void* context,
                              std::int32_t padFlag, std::int32_t stream, std::int32_t flush) {
    if (context == nullptr)
        return kErrStreamNotOpen;
    auto& set = *static_cast<SpoolStreamSet*>(context);
    if (flush != 0)
        return SpoolStreamFlush(set, stream);
    if (stream != 0)
        return SpoolStreamWriteTemp(set, data, length, padFlag, stream);
    // A lost write would leave a page the printer cannot read: the engine is told.
    if (length > 0 && (data == nullptr || !Spool(set, data, length)))
        return kErrSpoolWrite;
    // The pad bytes go to stream 0 too, after the data.
    if (const std::uint32_t n = Pad(set, length, padFlag != 0); n > 0 && !Spool(set, kZeros, n))
        return kErrSpoolWrite;
    return 0;
}

// Steps run in order: devmode, engine records, stream set, three temp files, copy count, colour
// paths, engine open. Any step before the open fails without opening the engine, so EndPageEngine
// later finds nothing to end or close. The result is the engine's own error from the open.
std::int32_t OpenPageEngine(DevObj* devobj, DriverHelper* helper, std::int32_t bandWidth) {
    auto& pdev = *static_cast<OemPdev*>(devobj->pdevOEM);
    const auto devmode = DevModeOf(devobj);
    if (!devmode)
        return kErrStreamSet;
    if (const std::int32_t r = drvcommon::PrepareEngineRecords(*devmode, pdev.documentName,
                                                               pdev.platenId, pdev.records);
        r < 0)
        return r;

    auto set = std::unique_ptr<SpoolStreamSet>(new (std::nothrow) SpoolStreamSet);
    if (!set) {
        pdev.streamState = StreamState::kNoMemory;
        return kErrStreamSet;
    }
    set->devobj = devobj;
    set->helper = helper;
    // If any temp file cannot be made, all three are discarded, including those already made.
    for (TempStream& t : set->temp) {
        if (CreateSpoolTempFile(t) != 0) {
            for (TempStream& made : set->temp)
                Discard(made);
            pdev.streamState = StreamState::kNoTempFile;
            return kErrTempFile;
        }
    }
    // The streams are stored before the copy count is read, so a bad copy count still leaves them
    // for EndPageEngine to remove.
    pdev.streams = std::move(set);
    pdev.streamState = StreamState::kOpen;

    std::uint8_t buffer[256] = {};
    std::uint32_t needed = 0;
    // Stays -1 when there is no helper or the variable cannot be read, which fails the check below
    // like a count of 0.
    std::int32_t copies = -1;
    if (helper != nullptr &&
        hv::com::Succeeded(helper->DrvGetStandardVariable(
            devobj, hv::unidrv::kStandardVariableCopies, buffer, sizeof buffer, &needed))) {
        std::memcpy(&copies, buffer, sizeof copies);
    }
    // The count is stored in the job before it is checked.
    pdev.records.job.copies = copies;
    if (copies < 1)
        return kErrCopies;

    // The module folder is found from an address inside this module, ProcessBand's.
    if (drvcommon::AdvancedBlockValid(*devmode))
        drvcommon::ApplyDefaultColourPaths(
            pdev.records.settings,
            drvcommon::ModuleFolder(reinterpret_cast<const void*>(&ProcessBand)));

    std::int32_t error = 0;
    // The stream set is the callback's context, which SpoolStreamWrite casts back.
    pdev.engine = Engine().open(pdev.records.job, &pdev.records.settings, bandWidth,
                                pdev.streams.get(), &SpoolStreamWrite, &error);
    return error;
}

HRESULT ProcessBand(DevObj* devobj, const std::uint8_t* rows, const BandInfoHeader* header,
                    const hv::unidrv::BandParams* band, std::int32_t* result,
                    DriverHelper* helper) {
    // The band counts as consumed unless it fails below.
    if (result)
        *result = 1;
    if (devobj == nullptr || devobj->pdevOEM == nullptr || header == nullptr || band == nullptr) {
        if (result)
            *result = 0;
        return hv::com::E_FAIL;
    }
    auto& pdev = *static_cast<OemPdev*>(devobj->pdevOEM);
    const auto devmode = DevModeOf(devobj);
    // Without a devmode the transfer mode is 0.
    const std::int32_t transferMode = devmode ? devmode->I32(dm::kTransferMode) : 0;
    std::int32_t code = 0;
    std::error_code ec;
    // The transfer file is checked on every band before the first-band open, so in mode 2 with the
    // file missing the engine never opens and each band fails and reports.
    if (transferMode == 2 &&
        !std::filesystem::exists(std::string(devmode->Text(dm::kTransferPath)), ec)) {
        code = kErrTransferMissing;
    } else if (pdev.firstBand) {
        // Cleared before the open, so a failed open is not retried on the next band.
        pdev.firstBand = false;
        code = OpenPageEngine(devobj, helper, header->biWidth);
        // The maker works on the engine's handle: only an engine that opened gets one.
        if (transferMode == 1 && code >= 0 && Usable(pdev.engine)) {
            std::int32_t makerCode = 0;
            pdev.transfer = Engine().openTransfer(pdev.engine, header->biWidth,
                                                  drvcommon::ReadResolutionCode(*devmode),
                                                  devmode->I32(dm::kFormIndex), &makerCode);
            code = makerCode;
        }
    }
    // After the page end, bands are accepted and go nowhere.
    if (!pdev.pageEnded) {
        if (code >= 0) {
            // A blank band reaches the engine or maker with null rows.
            const std::uint8_t* bandRows = band->blankBand ? nullptr : rows;
            // With a maker open, it takes the bands instead of the engine.
            if (pdev.transfer != nullptr) {
                code = Engine().makeTransfer(pdev.transfer, bandRows, header, band->yOffset);
            } else {
                code = Engine().process(pdev.engine, bandRows, header, band->yOffset,
                                        pdev.records.job.lineOption,
                                        pdev.records.settings.solidSeparation);
            }
        }
        // Every negative code is reported once, here, and the band is marked not consumed.
        if (code < 0) {
            Engine().report(code);
            if (result)
                *result = 0;
            return hv::com::E_FAIL;
        }
    }
    return hv::com::S_OK;
}

std::int32_t EndPageEngine(OemPdev& pdev, bool spool) {
    // A second call does nothing and returns 0.
    if (pdev.pageEnded)
        return 0;
    pdev.pageEnded = true;
    // At a device end without a page end, the helper is cleared so nothing the engine writes from
    // here on reaches the job.
    if (!spool && pdev.streams)
        pdev.streams->helper = nullptr;  // the job is over: nothing more reaches it
    if (pdev.transfer != nullptr) {
        Engine().closeTransfer(pdev.transfer);
        pdev.transfer = nullptr;
    }
    // A page whose engine never opened has nothing to end; its failure was reported at the band.
    std::int32_t endResult = 0;
    // The engine's end step, which may flush streams through the callback, runs only when
    // spooling.
    if (spool && Usable(pdev.engine))
        endResult = Engine().endPage(pdev.engine, pdev.records.job.lineOption);
    std::int32_t closeResult = 0;
    // An opened engine is closed whether or not the page was spooled.
    if (Usable(pdev.engine)) {
        closeResult = Engine().close(pdev.engine);
    }
    pdev.engine = nullptr;
    std::int32_t cleanup = 0;
    if (pdev.streamState == StreamState::kNoMemory)
        cleanup = kErrCopies;
    // Streams not flushed are discarded here, removing their temp files.
    if (pdev.streams) {
        for (TempStream& t : pdev.streams->temp)
            Discard(t);
        pdev.streams.reset();
    }
    pdev.streamState = StreamState::kNone;
    // A negative cleanup or close result wins over the end result: close -5 with end 0 returns -5.
    const std::int32_t worst = std::min(cleanup, closeResult);
    const std::int32_t result = worst < 0 ? worst : endResult;
    // Without spooling, the result is returned but not reported.
    if (!spool)
        return result;
    // These codes end the page as success and are not reported.
    if (result == -2 || result == -20 || result == -23 || result == -874)
        return 0;
    if (result < 0)
        Engine().report(result);
    return result;
}

}  // namespace hvuni
