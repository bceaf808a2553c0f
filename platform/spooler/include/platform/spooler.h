// The print spooler stand-in: printers, ports, monitors, drivers and raw jobs kept under
// $HVQ9_ROOT/spooler/, with the Windows error numbers the system's callers test for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace hv::spooler {

// Windows error numbers reported by the spooler operations.
enum Win32Error : std::uint32_t {
    kErrorFileNotFound = 2,  // a printer data value that does not exist
    kErrorPathNotFound = 3,  // a driver package or one of its files that is not there
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorInvalidData = 13,  // a driver package whose manifest or file contents are wrong
    kErrorWriteFault = 29,   // the state could not be written
    kErrorNotSupported = 50,
    kErrorPrintCancelled = 63,    // the job was deleted while it was delivered
    kErrorDiskFull = 112,         // a job's spool file found the disk full
    kErrorInvalidParameter = 87,  // also an unknown job id
    kErrorAlreadyExists = 183,    // a port of that name exists
    kErrorFileTooLarge = 223,     // a job's spool file reached the file size limit
    kErrorFileCorrupt = 1392,     // the state file cannot be read
    kErrorTimeout = 1460,         // the state lock was not free in time
    kErrorUnknownPort = 1796,
    kErrorUnknownPrinterDriver = 1797,
    kErrorInvalidPrinterName = 1801,
    kErrorPrinterAlreadyExists = 1802,
    kErrorInvalidDatatype = 1804,
    kErrorInvalidEnvironment = 1805,
    kErrorInvalidPrinterState = 1906,  // a document is already open on the handle
    kErrorUnknownPrintMonitor = 3000,
    kErrorPrinterDriverInUse = 3001,
    kErrorSplNoStartDoc = 3003,
    kErrorPrintMonitorAlreadyInstalled = 3006,
    kErrorPrintMonitorInUse = 3008,
};

// Job status bits as the system's callers test them.
enum JobStatus : std::uint32_t {
    kJobPaused = 0x1,
    kJobError = 0x2,
    kJobDeleting = 0x4,
    kJobSpooling = 0x8,
    kJobPrinting = 0x10,
    kJobPrinted = 0x80,
    kJobRestart = 0x800,
    kJobComplete = 0x1000,
};

// Printer data value types (the registry's numbering).
enum DataType : std::uint32_t {
    kDataString = 1,
    kDataBinary = 3,
    kDataDword = 4,
    kDataMultiString = 7
};

inline constexpr std::uint16_t kDefaultRawPortNumber = 9100;
inline constexpr std::string_view kPortConfigPrefix = ",XcvPort ";

// A value or the Windows error number of the failure, with what the number alone cannot say
// (which file, what is wrong with it) when there is more to say.
template <typename T>
class Result {
  public:
    Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
    static Result Fail(std::uint32_t error, std::string detail = {}) {
        return Result(Failure{error, std::move(detail)});
    }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // 0 when the operation succeeded.
    std::uint32_t error() const { return ok() ? 0 : std::get<1>(state_).error; }
    // Empty when the operation succeeded or the number says all.
    const std::string& detail() const {
        static const std::string kNone;
        return ok() ? kNone : std::get<1>(state_).detail;
    }
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    // By value, so that a temporary result can be used in a range-for without dangling.
    T value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

  private:
    struct Failure {
        std::uint32_t error;
        std::string detail;
    };
    explicit Result(Failure f) : state_(f) {}
    std::variant<T, Failure> state_;
};

struct Done {};
using Status = Result<Done>;
inline Status Ok() {
    return Done{};
}
template <typename T = Done>
Result<T> Fail(std::uint32_t error, std::string detail = {}) {
    return Result<T>::Fail(error, std::move(detail));
}
// The failure of another operation, passed on with its detail.
template <typename T = Done, typename U>
Result<T> Fail(const Result<U>& failed) {
    return Result<T>::Fail(failed.error(), failed.detail());
}

// How a printer may be opened: Full allows administering it, Use only printing and reading, None
// refuses every open (access denied), so tests can produce each answer.
enum class PrinterAccess { Full, Use, None };
// What an opener asks for.
enum class Access { Use, Administer };

struct DataValue {
    std::uint32_t type = kDataBinary;
    std::vector<std::uint8_t> bytes;  // DWORD little-endian; strings UTF-8 without terminator

    static DataValue Dword(std::uint32_t v);
    static DataValue String(std::string_view s);
    static DataValue Binary(std::span<const std::uint8_t> b);
    bool operator==(const DataValue&) const = default;
};

struct PrinterInfo {
    std::string name;
    std::string port;
    std::string driver;
    std::string print_processor = "WinPrint";
    std::string datatype = "RAW";
    std::vector<std::uint8_t> devmode;  // stored bytes, empty when none
    PrinterAccess access = PrinterAccess::Full;
};

// Optional changes of SetPrinter; unset fields stay as they are.
struct PrinterChanges {
    std::optional<std::string> port;
    std::optional<std::string> driver;
    std::optional<std::vector<std::uint8_t>> devmode;
};

enum class PortProtocol : std::uint32_t { Raw = 1, Lpr = 2 };

// Configuration of a standard TCP/IP port.
struct TcpPortConfig {
    std::string host;  // host name or dotted address, as configured
    std::uint16_t port_number = kDefaultRawPortNumber;
    PortProtocol protocol = PortProtocol::Raw;
};

struct PortInfo {
    std::string name;
    std::string monitor;  // exact text, e.g. "Dynamic Print Monitor", "TCPMON.DLL", "Local Port"
    std::string description;
    std::optional<TcpPortConfig> tcp;         // a standard TCP/IP port
    std::optional<std::string> usb_instance;  // a USB port's device instance id
    std::optional<std::string> file;          // output file of a file port
};

struct MonitorInfo {
    std::string name;
    std::string library;  // file name in the system folder
    std::string environment = "Windows x64";
};

struct DriverInfo {
    std::string name;
    std::string environment = "Windows x64";
    std::vector<std::string> files{};  // paths under the driver folder, as the package lists them
    std::string inf{};                 // the "oem*.inf" copy it was installed from, empty when none
};

struct JobInfo {
    std::uint32_t id = 0;
    std::string printer;
    std::string document;
    std::string datatype;
    std::uint32_t status = 0;  // JobStatus bits
    std::uint64_t size = 0;
    std::string error;  // why delivery failed, when status has kJobError
};

struct DocInfo {
    std::string document;
    std::string datatype = "RAW";
};

class Api;

// An open printer or port-configuration channel. Closes itself through the spooler that opened it.
class Handle {
  public:
    Handle() = default;
    Handle(Api* api, std::uint64_t id) : api_(api), id_(id) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : api_(std::exchange(other.api_, nullptr)), id_(other.id_) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return api_ != nullptr; }
    std::uint64_t id() const { return id_; }
    void Close() noexcept;

  private:
    Api* api_ = nullptr;
    std::uint64_t id_ = 0;
};

// The spooler's operations. System() is the file-backed one; tests wrap it (spooler_double.h).
class Api {
  public:
    virtual ~Api() = default;

    // Opens a printer by name, or a port's configuration channel by ",XcvPort " + port name.
    // Unknown printer 1801, unknown port 1796, refused 5.
    virtual Result<Handle> OpenPrinter(std::string_view name, Access access) = 0;

    virtual Result<PrinterInfo> GetPrinter(const Handle& printer) = 0;
    // Needs a handle opened for administering (else 5).
    virtual Status SetPrinter(const Handle& printer, const PrinterChanges& changes) = 0;
    virtual Result<std::vector<PrinterInfo>> EnumPrinters() = 0;
    // Whether the user may administer the printer of an open handle (its stored access rule),
    // answered without handing out an administering handle.
    virtual Result<bool> MayAdminister(const Handle& printer) = 0;

    // Missing value 2.
    virtual Result<DataValue> GetPrinterData(const Handle& printer, std::string_view value) = 0;
    // Needs a handle opened for administering (else 5).
    virtual Status SetPrinterData(const Handle& printer, std::string_view value,
                                  const DataValue& data) = 0;
    virtual Status DeletePrinterData(const Handle& printer, std::string_view value) = 0;

    // The built-in local ports ("LPT1:", "COM1:", "FILE:") among those added.
    virtual Result<std::vector<PortInfo>> EnumPorts() = 0;
    // Data "HostAddress" of a configuration channel: the standard TCP/IP port's host (87 for a
    // port that is not one).
    virtual Result<std::string> PortHostAddress(const Handle& port_config) = 0;
    // Data "GetConfigInfo": the whole TCP/IP configuration, from the same stored record.
    virtual Result<TcpPortConfig> PortConfig(const Handle& port_config) = 0;

    // Raw documents: the job is listed from StartDoc on; EndDoc delivers it through the port and
    // it leaves the queue, or stays marked in error when delivery fails.
    virtual Result<std::uint32_t> StartDocPrinter(const Handle& printer, const DocInfo& doc) = 0;
    virtual Status StartPagePrinter(const Handle& printer) = 0;
    virtual Result<std::uint32_t> WritePrinter(const Handle& printer,
                                               std::span<const std::uint8_t> bytes) = 0;
    virtual Status EndPagePrinter(const Handle& printer) = 0;
    virtual Status EndDocPrinter(const Handle& printer) = 0;

    virtual Result<std::vector<JobInfo>> EnumJobs(const Handle& printer) = 0;
    virtual Result<JobInfo> GetJob(const Handle& printer, std::uint32_t job) = 0;  // unknown 87
    virtual Status DeleteJob(const Handle& printer, std::uint32_t job) = 0;        // unknown 87
    // Delivers a job kept after a failed delivery again, from its spool file, as EndDoc does:
    // restarting and printing meanwhile, then out of the queue or kept in error with the new
    // reason. Unknown 87; a job that is not kept in error 1906; its spool file gone 2.
    virtual Status RestartJob(const Handle& printer, std::uint32_t job) = 0;

    // Administration, by name (the printer folder and the installer's operations).
    virtual Status AddPrinter(const PrinterInfo& printer) = 0;
    virtual Status DeletePrinter(std::string_view name) = 0;
    // Through a monitor that is built in or added (else 3000).
    virtual Status AddPort(const PortInfo& port) = 0;
    // Printers on a deleted port stay, on a port that is no longer listed. A built-in port
    // stays (5).
    virtual Status DeletePort(std::string_view name) = 0;
    // The built-in monitors ("Local Port", "TCPMON.DLL", "Dynamic Print Monitor") first.
    virtual Result<std::vector<MonitorInfo>> EnumMonitors() = 0;
    virtual Status AddMonitor(const MonitorInfo& monitor) = 0;
    // Refused (3008) while a printer uses one of its ports, and for a built-in one (5); removes
    // its ports.
    virtual Status DeleteMonitor(std::string_view name) = 0;
    virtual Result<std::vector<DriverInfo>> EnumDrivers() = 0;
    virtual Status AddDriver(const DriverInfo& driver) = 0;
    virtual Status DeleteDriver(std::string_view name) = 0;  // in use 3001

    // Every operation on a handle after it is closed reports 6.
    virtual void ClosePrinter(std::uint64_t handle) noexcept = 0;
};

// The process's file-backed spooler.
Api& System();

// Port and driver name of an open printer.
Result<std::string> PrinterPortName(Api& api, const Handle& printer);
Result<std::string> PrinterDriverName(Api& api, const Handle& printer);

// Text of a Windows error number for messages ("access denied (5)"), and of a failure, its
// detail after the number's text.
std::string ErrorText(std::uint32_t error);
std::string ErrorText(std::uint32_t error, std::string_view detail);
template <typename T>
std::string ErrorText(const Result<T>& result) {
    return ErrorText(result.error(), result.detail());
}

}  // namespace hv::spooler
