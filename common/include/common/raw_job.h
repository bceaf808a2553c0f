// Finished print data sent to a printer without a driver: as a raw spooler document on an
// installed printer, or in one framed transfer to a host's job port; job files and built-in jobs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/printers.h"
#include "common/sysinfo.h"
#include "platform/dialog_resources.h"
#include "platform/net.h"
#include "platform/spooler.h"

namespace hvcommon {

// Results of the job transport and the senders.
enum RawJobCode : int {
    kRawJobDone = 0,
    kRawJobNoSource = -1,      // the job file could not be opened or read; the resource is missing
    kRawJobNoPrinter = -2,     // no printer or host of that name, printer refused, no ping answer
    kRawJobNoDocument = -3,    // the spooler document could not be started; an empty resource
    kRawJobNoConnection = -4,  // the spooler page could not be started; the TCP connection failed
    kRawJobWriteFailed = -6,   // a spooler write or a send failed, or the job is too large
    kRawJobShortWrite = -7,    // fewer bytes were taken than given
    kRawJobEndPageFailed = -8,
    kRawJobEndDocFailed = -9,
};

inline constexpr std::uint16_t kJobPort = 48000;
inline constexpr std::size_t kSpoolChunk = 2048;
// The frame carries the job's length in 32 bits.
inline constexpr std::uint64_t kMaxNetworkJob = 0xFFFFFFFFu;
inline constexpr std::size_t kNetworkBufferStep = 16u << 20;
inline constexpr std::string_view kDefaultDocument = "HV DATA";
inline constexpr std::size_t kJobFileBlock = 40960;
inline constexpr std::size_t kJobTailBlock = 10240;
inline constexpr std::size_t kMaxFileNameRecordText = 128;

struct RawJobServices : PrinterServices {
    hv::net::Milliseconds connect_wait{10000};
    std::uint16_t job_port = kJobPort;
    // The host description of the PC-information record.
    std::function<HostSystem()> host_system = ReadHostSystem;
};

// One raw print job. The path is chosen by the spooler: a printer it knows gets a raw document
// (written in 2048-byte pieces), only a name it does not know is resolved as a host and gets the
// job in one frame (0x40 0x40 0 0, 32-bit big-endian length, data) on the job port.
class RawJobWriter {
  public:
    // Always gives a writer; open_result() says whether it is usable. An empty document name is
    // "HV DATA".
    static std::unique_ptr<RawJobWriter> Open(std::string_view name, std::string_view document,
                                              const RawJobServices& services = {});
    ~RawJobWriter();  // a writer never closed abandons its job
    RawJobWriter(const RawJobWriter&) = delete;
    RawJobWriter& operator=(const RawJobWriter&) = delete;

    int open_result() const { return open_result_; }
    bool network() const { return host_ != 0; }

    // Network path: the job's whole length, known before its bytes; they are then sent as they
    // are written instead of being held. 0, -2 (no ping answer), -4, -6 (send failed or longer
    // than a frame can say). Nothing to do on the spooler path.
    int ExpectLength(std::uint64_t total);
    // 0, -6 or -7. After a failure every later write gives the same code.
    int Write(std::span<const std::uint8_t> data);
    // Ends the job: 0 or a negative code. A document whose last write or end fails is deleted,
    // never left half-spooled. A second close, or the close of a writer whose open failed,
    // returns 0.
    int Close();
    // Drops the job: the spooler document is deleted, a transfer is cut off.
    void Abort();

  private:
    RawJobWriter(const RawJobServices& services) : services_(services) {}
    int Flush();
    int SendStreamed(std::span<const std::uint8_t> data);
    int Connect(std::uint64_t total);
    void Release();

    RawJobServices services_;
    int open_result_ = 0;
    int failure_ = 0;
    bool closed_ = false;
    hv::spooler::Handle printer_;
    std::uint32_t job_ = 0;  // spooler job id, 0 before the document
    std::uint32_t host_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    bool streaming_ = false;
    std::uint64_t expected_ = 0;
    std::uint64_t sent_ = 0;
    hv::net::Socket socket_;
};

// The records a resent job file gets after its job-name record: file name (the base name after
// the last '/' or '\', at most 128 UTF-8 bytes on a character boundary), PC information, and the
// sender value when it is not 0.
std::vector<std::uint8_t> MakeInsertedRecords(std::string_view path, std::uint8_t senderValue,
                                              const HostSystem& host);

// The document name of a job file: its base name cut at its last full stop.
std::string JobDocumentName(std::string_view path);

// Resends a job file with the inserted records and a zero tail (see raw_job.cpp). `flag` is kept
// for callers and changes nothing. The job is opened first: a file that cannot be read closes
// it empty and gives -1.
int SendJobFile(std::string_view printer, const std::filesystem::path& path,
                std::uint8_t senderValue, bool flag, const RawJobServices& services = {});

// Sends a file unchanged; opened first as SendJobFile.
int SendJobFileAsIs(std::string_view printer, const std::filesystem::path& path,
                    std::string_view document, const RawJobServices& services = {});

// The type of the built-in jobs among a module's binary resources.
inline constexpr std::string_view kBuiltInJobType = "ZNP";
// Sends the built-in job of that id unchanged as the document "resource". The job is opened
// before the id is looked up: -1 when the module has none and -3 when it is empty, the empty
// job closed on the printer either way; else the writer's result.
int SendBuiltInJob(std::string_view printer, std::span<const hv::resources::BinaryResource> module,
                   std::uint16_t id, const RawJobServices& services = {});

}  // namespace hvcommon
