// The USB device of a spooler printer: finding it from the printer's port, the per-device lock,
// and the port that writes command packets to the device and reads its replies.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "transport/connector.h"

namespace HvBidi::communications::win {

// What the USB transport asks of the system. Production uses the defaults; tests pass their own
// spooler, a clock for the job limit and shorter waits.
struct UsbServices {
    hv::spooler::Api* spooler = nullptr;                           // null: the process's spooler
    std::function<std::chrono::steady_clock::time_point()> clock;  // null: the steady clock
    std::chrono::milliseconds read_wait{5000};
    std::chrono::milliseconds lock_wait{1000};
    std::chrono::milliseconds job_limit{120000};
    // The longest wait for the device to take bytes before the clock is read again.
    std::chrono::milliseconds write_step{1000};

    hv::spooler::Api& Spooler() const { return spooler ? *spooler : hv::spooler::System(); }
    std::chrono::steady_clock::time_point Now() const {
        return clock ? clock() : std::chrono::steady_clock::now();
    }
};

inline constexpr std::string_view kUsbJobName = "HVQ2 Realtime Status";
// Job states that make the port busy: spooling, printing, printed, restarting, complete.
inline constexpr std::uint32_t kBusyJobStatus = 0x1898;

// The device instance id of the printer's USB port. The printer cannot be opened: Error from the
// spooler's error number; its port is missing or not a USB port: a plain exception
// "GetUSBPrintDeviceInstanceID: USB Port not found.".
std::string GetUSBPrintDeviceInstanceID(hv::spooler::Api& spooler, const std::u16string& printer);

// True when a listed job keeps the port busy (a status bit of kBusyJobStatus).
bool IsQueueBusy(const std::vector<hv::spooler::JobInfo>& jobs);

// "hvbidi_" + the instance id, backslashes as underscores; every byte outside [A-Za-z0-9_&.-]
// becomes "%XX", so a hostile serial can neither leave the lock folder nor hide a separator.
// Names too long for a file are cut and end in a hash of the whole id.
std::string LockFileName(std::string_view instance_id);
// $HVQ9_ROOT/run/locks/
std::filesystem::path LockFolder();

// The opened printer: its spooler handle and its device node, open once for reading and writing.
class UsbPort {
  public:
    // Opens the spooler printer, finds its device and opens the node. A printer that cannot be
    // opened: Error from the spooler's error number; no device: a plain exception
    // "GetUSBPrintDeviceInstanceID: USB Port not found."; a node that cannot be opened: 1004
    // when access is refused, else 1008 (EBUSY: another user has the device open).
    UsbPort(const std::u16string& printer_name, UsbServices services);
    ~UsbPort();
    UsbPort(const UsbPort&) = delete;
    UsbPort& operator=(const UsbPort&) = delete;

    // One packet as a job of the printer's queue: UsbPortBusyException while any job of the
    // queue is active; the job is listed while its bytes go to the device and leaves the queue
    // when the last one is written. True only when every byte was written. The device still
    // full after the job limit: the job is deleted and TimeoutException "Timeout: job was not
    // completed". A queue that cannot be read or updated: Error 1008.
    bool Write(const void* data, std::uint64_t size);
    // Waits for the device's next bytes: nothing within the read wait raises Error 1005 "UsbPort::
    // Read: timed out while reading from USB port"; a failed read (the device went away) 1010.
    std::size_t Read(std::uint8_t* begin, std::uint8_t* end, bool& ok);

    const std::string& instance_id() const { return instance_id_; }
    const UsbServices& services() const { return services_; }

  private:
    UsbServices services_;
    hv::spooler::Handle printer_;
    std::string instance_id_;
    hv::usb::DeviceFile device_;
};

// One exchange's hold on the device: the port and the per-device lock.
class UsbStream : public Stream {
  public:
    // Opens the port, then takes the device lock within the lock wait. Not free in time: the
    // line "Mutex already locked" on standard error and UsbPortBusyException; the lock file
    // cannot be made: std::system_error.
    UsbStream(const std::u16string& printer_name, UsbServices services);

    bool Send(const void* data, std::uint64_t size) override { return port_->Write(data, size); }
    std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) override {
        return port_->Read(begin, end, ok);
    }
    std::chrono::milliseconds ReceiveWait() const override { return port_->services().read_wait; }
    std::chrono::steady_clock::time_point Now() const override { return port_->services().Now(); }

  private:
    // Destroyed in reverse: the device is closed before the lock is given up, so that the next
    // holder never finds it still open.
    hv::kernel::FileLock lock_;
    std::unique_ptr<UsbPort> port_;
};

}  // namespace HvBidi::communications::win
