/*
 * Finds a spooler printer's USB device by matching its port name against the port listing, names a
 * per-device lock file after the instance id, and writes to and reads from the device directly.
 * UsbPort holds the spooler handle and the open device file. Write wraps each packet in a RAW job
 * of the printer's queue, so the queue lists it while the bytes go straight to the device, and
 * deletes the job afterward. UsbStream opens a UsbPort, then takes the file lock, and holds both
 * for one exchange.
 */
#include "transport/usb_port.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "error/error.h"
#include "platform/folders.h"
#include "transport/text.h"

namespace HvBidi::communications::win {
namespace {

using hv::spooler::Api;
using hv::spooler::Handle;

constexpr char kPortNotFound[] = "GetUSBPrintDeviceInstanceID: USB Port not found.";
// Room for the name in any file system (NAME_MAX 255) with a margin.
constexpr std::size_t kMaxLockName = 200;

// Marked noreturn, so InstanceIdOfOpenPrinter may end without a return.
[[noreturn]] void PortNotFound() {
    throw PlainFailure(kPortNotFound);
}

std::string InstanceIdOfOpenPrinter(Api& spooler, const Handle& printer) {
    const auto port = hv::spooler::PrinterPortName(spooler, printer);
    if (!port) {
        throw Error::FromWin32(port.error());
    }
    const auto ports = spooler.EnumPorts();
    if (!ports) {
        throw Error::FromWin32(ports.error());
    }
    // The first port whose name equals the printer's decides; if it names no USB instance, the
    // loop breaks to the same not-found error as no match at all.
    for (const hv::spooler::PortInfo& info : ports.value()) {
        if (info.name == port.value()) {
            if (!info.usb_instance) {
                break;
            }
            return *info.usb_instance;
        }
    }
    PortNotFound();
}

Handle OpenPrinter(Api& spooler, const std::u16string& name) {
    auto printer = spooler.OpenPrinter(WideToUtf8(name), hv::spooler::Access::Use);
    if (!printer) {
        throw Error::FromWin32(printer.error());
    }
    return std::move(printer).value();
}

// '%' is not allowed, so the escape character itself is escaped: "A%2F" becomes "hvbidi_A%252F".
bool IsAllowed(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '&' || c == '.' || c == '-';
}

}  // namespace

std::string GetUSBPrintDeviceInstanceID(Api& spooler, const std::u16string& printer) {
    const Handle handle = OpenPrinter(spooler, printer);
    return InstanceIdOfOpenPrinter(spooler, handle);
}

bool IsQueueBusy(const std::vector<hv::spooler::JobInfo>& jobs) {
    for (const hv::spooler::JobInfo& job : jobs) {
        if ((job.status & kBusyJobStatus) != 0) {
            return true;
        }
    }
    return false;
}

std::string LockFileName(std::string_view instance_id) {
    std::string name = "hvbidi_";
    for (const char c : instance_id) {
        if (c == '\\') {
            name.push_back('_');
        } else if (IsAllowed(c)) {
            name.push_back(c);
        } else {
            char hex[4];
            // The three characters plus the NUL fit hex[4]; a space becomes "%20".
            std::snprintf(hex, sizeof hex, "%%%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            name += hex;
        }
    }
    // The result is exactly kMaxLockName long: the name is cut to 183 bytes, then "_" and 16 hex
    // digits are appended. The hash covers the raw id, not the escaped name.
    if (name.size() > kMaxLockName) {
        // FNV-1a of the whole id keeps two long ids with the same start apart.
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : instance_id) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        char tail[24];
        std::snprintf(tail, sizeof tail, "_%016llX", static_cast<unsigned long long>(hash));
        name.resize(kMaxLockName - 17);
        name += tail;
    }
    return name;
}

std::filesystem::path LockFolder() {
    return hv::folders::RunDir() / "locks";
}

// ---- UsbPort ----

UsbPort::UsbPort(const std::u16string& printer_name, UsbServices services)
    : services_(std::move(services)), printer_(OpenPrinter(services_.Spooler(), printer_name)) {
    // The id comes from the handle that is already open, so the lookup and later jobs use the same
    // printer.
    instance_id_ = InstanceIdOfOpenPrinter(services_.Spooler(), printer_);
    const std::optional<hv::usb::Printer> device = hv::usb::FindPrinter(instance_id_);
    if (!device) {
        PortNotFound();
    }
    int error = 0;
    device_ = hv::usb::DeviceFile::Open(device->node, error);
    if (!device_.valid()) {
        // Open reports its errno through error; only refusals of access map to AccessDenied.
        throw error == EACCES || error == EPERM ? Error::AccessDenied() : Error::SystemError();
    }
}

UsbPort::~UsbPort() = default;

bool UsbPort::Write(const void* data, std::uint64_t size) {
    // The busy check runs before this write's own job is started, so that job is never counted.
    Api& spooler = services_.Spooler();
    // A listing that fails counts as an empty queue, as the spooler's own callers take it.
    if (auto jobs = spooler.EnumJobs(printer_); jobs && IsQueueBusy(jobs.value())) {
        throw UsbPortBusyException();
    }
    const auto job = spooler.StartDocPrinter(printer_, {std::string(kUsbJobName), "RAW"});
    // Nothing has been queued yet, so there is nothing to undo.
    if (!job) {
        return false;
    }
    // Our job leaves the queue without being delivered again: the bytes went to the device here.
    const auto finish = [&](bool remove) {
        std::uint32_t error = 0;
        if (remove) {
            const auto removed = spooler.DeleteJob(printer_, job.value());
            // An invalid-parameter answer means the job is already gone, so it counts as removed.
            if (!removed && removed.error() != hv::spooler::kErrorInvalidParameter) {
                error = removed.error();
            }
        }
        // Page and document are ended on every path, including when StartPagePrinter failed.
        spooler.EndPagePrinter(printer_);
        spooler.EndDocPrinter(printer_);
        return error;
    };
    if (!spooler.StartPagePrinter(printer_)) {
        finish(true);
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The deadline is fixed once; with the default job_limit a packet has two minutes in all.
    const auto deadline = services_.Now() + services_.job_limit;
    std::uint64_t written = 0;
    while (written < size) {
        // write_step bounds each wait, so the clock is read again after every step even when the
        // device takes nothing.
        const hv::usb::DeviceFile::Result r = device_.WriteSome(
            bytes + written, static_cast<std::size_t>(size - written), services_.write_step);
        if (r.status == hv::usb::DeviceFile::Status::kFailed) {
            finish(true);
            return false;
        }
        // Bytes taken before a timed-out step still count.
        written += r.count;
        if (written == size) {
            break;
        }
        // The deadline is checked only while bytes remain, so a write that finishes late still
        // succeeds.
        if (services_.Now() >= deadline) {
            finish(true);
            throw TimeoutException("Timeout: job was not completed");
        }
        // While the device is slow the job is polled: gone means it was cancelled (the packet
        // is incomplete); a queue that cannot be read is a system failure, not "finished".
        if (r.status == hv::usb::DeviceFile::Status::kTimedOut) {
            const auto polled = spooler.GetJob(printer_, job.value());
            if (!polled) {
                if (polled.error() == hv::spooler::kErrorInvalidParameter) {
                    // The job is already gone, so it is not deleted again.
                    finish(false);
                    return false;
                }
                finish(true);
                throw Error::SystemError();
            }
        }
    }
    if (finish(true) != 0) {
        // A job that cannot leave the queue would keep the port busy for every later exchange.
        throw Error::SystemError();
    }
    return true;
}

std::size_t UsbPort::Read(std::uint8_t* begin, std::uint8_t* end, bool& ok) {
    // An inverted or empty range reads into zero bytes.
    const std::size_t room = end > begin ? static_cast<std::size_t>(end - begin) : 0;
    const hv::usb::DeviceFile::Result r = device_.Read(begin, room, services_.read_wait);
    switch (r.status) {
        case hv::usb::DeviceFile::Status::kTimedOut:
            throw Error::Timeout("UsbPort::Read: timed out while reading from USB port");
        case hv::usb::DeviceFile::Status::kFailed:
            throw Error::IoError();
        case hv::usb::DeviceFile::Status::kDone:
            break;
    }
    ok = true;
    return r.count;
}

// ---- UsbStream ----

UsbStream::UsbStream(const std::u16string& printer_name, UsbServices services)
    : port_(std::make_unique<UsbPort>(printer_name, std::move(services))) {
    const std::filesystem::path folder = LockFolder();
    if (!hv::folders::EnsureDir(folder)) {
        throw std::system_error(errno, std::generic_category(), "UsbStream: lock folder");
    }
    std::error_code ec;
    // TryLockFor waits up to lock_wait; the port is already open here, because port_ is built in
    // the initializer list.
    lock_ = hv::kernel::FileLock::TryLockFor(folder / LockFileName(port_->instance_id()),
                                             port_->services().lock_wait, ec);
    if (lock_) {
        return;
    }
    // Only a wait that ran out means another holder; any other lock error becomes
    // std::system_error.
    if (ec == std::errc::timed_out) {
        std::cerr << "Mutex already locked" << std::endl;
        throw UsbPortBusyException();
    }
    throw std::system_error(ec, "UsbStream: lock file");
}

}  // namespace HvBidi::communications::win
