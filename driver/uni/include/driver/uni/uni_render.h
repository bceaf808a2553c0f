// The render plug-in HVQ9Uni: the per-device record, the band pipeline that drives the engine,
// the spool streams its output goes through, and the function table through which it reaches
// the engine (tests put a fake engine behind it).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "HVQ9ImgPrcs.h"
#include "driver/common/engine_records.h"
#include "platform/com/com.h"
#include "platform/fd.h"
#include "platform/unidrv/ddi.h"
#include "platform/unidrv/render_interface.h"
#include "platform/write_behind.h"

namespace hvuni {

using hv::com::HRESULT;
using hv::unidrv::DevObj;
using hv::unidrv::DriverHelper;

// The engine calls the plug-in makes, and where its failure codes are reported.
struct EngineFunctions {
    decltype(&OpenZNImgProcessParam) open;
    decltype(&ZNImgProcess) process;
    decltype(&ZNEndPage) endPage;
    decltype(&CloseZNImgProcessParam) close;
    decltype(&OpenZNMakeTransFileParam) openTransfer;
    decltype(&ZNMakeTransFile) makeTransfer;
    decltype(&CloseZNMakeTransFileParam) closeTransfer;
    void (*report)(std::int32_t code);
};
const EngineFunctions& RealEngine();
// The table in use (RealEngine unless replaced); replaced only while no page is open.
const EngineFunctions& Engine();
void UseEngine(const EngineFunctions& engine);

// Failure codes of the pipeline.
inline constexpr std::int32_t kErrCopies = -2;
inline constexpr std::int32_t kErrStreamSet = -3;
inline constexpr std::int32_t kErrTempFile = -4;
inline constexpr std::int32_t kErrSpoolWrite = -401;
inline constexpr std::int32_t kErrFlushStream1 = -490;
inline constexpr std::int32_t kErrFlushStream = -491;
inline constexpr std::int32_t kErrTempIo = -492;
inline constexpr std::int32_t kErrFlushSpool = -493;
inline constexpr std::int32_t kErrStreamNotOpen = -494;
inline constexpr std::int32_t kErrBadStream = -495;
inline constexpr std::int32_t kErrTransferMissing = -496;

// Temporary streams live in this folder under the common application data folder.
inline constexpr const char* kTempFolder = "Orvanta";
inline constexpr const char* kTempPrefix = "OVZ";
inline constexpr std::size_t kFlushPiece = 1024;
// A page stream is written and read back in blocks of this many bytes.
inline constexpr std::size_t kStreamBlock = std::size_t{256} << 10;
inline constexpr std::size_t kWriteBufferSize = 2048;
inline constexpr std::size_t kDocumentNameBytes = 128;

// One temporary stream: an open file, known by its path only to delete it.
// Writes a page stream's file on a thread of its own while the bands go on.
struct TempWriter {
    explicit TempWriter(int fd);
    int error = 0;  // errno of the write that failed, once `behind` says one did
    hv::WriteBehind behind;
};

struct TempStream {
    hv::UniqueFd fd;
    std::string path;
    std::unique_ptr<TempWriter> writer;  // into fd: declared after it, so it stops first
};

// The output streams of one page: stream 0 is the spool, 1 to 3 temporary files.
struct SpoolStreamSet {
    DevObj* devobj = nullptr;
    DriverHelper* helper = nullptr;
    std::uint32_t padding = 0;  // bytes since the last 4-byte boundary, shared by all streams
    std::array<TempStream, 3> temp;
};

enum class StreamState { kNone, kOpen, kNoMemory, kNoTempFile };

inline constexpr std::size_t kHookCount = 29;

// The record behind DevObj::pdevOEM: one page of one device context.
struct OemPdev {
    std::array<hv::unidrv::DdiFunction, kHookCount> core{};
    drvcommon::EngineRecords records;
    std::string documentName;  // from the start-document hook, at most 128 bytes
    bool firstBand = true;
    bool pageEnded = false;
    std::int32_t platenId = 0;
    std::int32_t reserved = 0;
    ImgProcessParam* engine = nullptr;
    StreamState streamState = StreamState::kNone;
    std::unique_ptr<SpoolStreamSet> streams;
    ImgTransFileParam* transfer = nullptr;
};

// The engine's band header with the core's fields.
BandInfoHeader EngineHeader(const hv::unidrv::BitmapInfoHeader& header);
HRESULT ProcessBand(DevObj* devobj, const std::uint8_t* rows, const BandInfoHeader* header,
                    const hv::unidrv::BandParams* band, std::int32_t* result, DriverHelper* helper);
std::int32_t OpenPageEngine(DevObj* devobj, DriverHelper* helper, std::int32_t bandWidth);
std::int32_t CreateSpoolTempFile(TempStream& out);
// The page-end step; also the clean-up when a device context ends without a page end (then
// `spool` is false: nothing more goes into the job).
std::int32_t EndPageEngine(OemPdev& pdev, bool spool = true);
std::int32_t SpoolStreamWrite(const void* data, std::uint32_t length, void* context,
                              std::int32_t padFlag, std::int32_t stream, std::int32_t flush);
std::int32_t SpoolStreamWriteTemp(SpoolStreamSet& set, const void* data, std::uint32_t length,
                                  std::int32_t padFlag, std::int32_t stream);
std::int32_t SpoolStreamFlush(SpoolStreamSet& set, std::int32_t stream);

// The Windows error number of the system's failure that cut the thread's job short (a page stream
// that could not be written or read back), 0 when none; cleared when a device context is made.
std::uint32_t JobSystemError();
void ClearJobSystemError();

// The class factory's answer for the render plug-in class (DllGetClassObject's body).
HRESULT GetClassObject(const hv::com::Guid* clsid, const hv::com::Guid* iid, void** out);
HRESULT CanUnloadNow();

}  // namespace hvuni
