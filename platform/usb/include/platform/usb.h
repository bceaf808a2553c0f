// USB printers as the system sees them: the printer-class interfaces listed in sysfs, their
// device instance ids, packet sizes and IEEE 1284 ids, and I/O on their device nodes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fd.h"

namespace hv::usb {

// Where sysfs and the device nodes are looked up. Tests point both at a fake tree; otherwise the
// environment variables HVQ9_SYSFS_ROOT and HVQ9_DEV_ROOT, else "/sys" and "/dev".
struct Roots {
    std::filesystem::path sysfs;
    std::filesystem::path dev;
};
Roots CurrentRoots();
// Overrides the roots for the whole process; an empty value goes back to the default.
void SetRoots(const Roots& roots);

// "USB\VID_%04X&PID_%04X\" + serial, hexadecimal digits upper case.
std::string InstanceIdText(std::uint16_t vendor, std::uint16_t product, std::string_view serial);

// One printer-class interface ("class/usbmisc/lp*").
struct Printer {
    std::string name;                     // "lp0"
    std::filesystem::path interface_dir;  // the interface's sysfs folder
    std::filesystem::path node;           // its device node
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::optional<std::string> serial;  // none: the device has no serial-number string
    std::string instance_id;            // empty without a serial: such a device matches nothing
    std::uint32_t max_packet_size = 0;  // wMaxPacketSize of the first IN endpoint, 0 when none
};

// Every printer interface whose device attributes can be read, in name order.
std::vector<Printer> ListPrinters();
// The printer whose instance id equals `instance_id` exactly (letter case included).
std::optional<Printer> FindPrinter(std::string_view instance_id);
// Listed and its device node exists.
bool IsPresent(std::string_view instance_id);
// The interface's "ieee1284_id" attribute (read bounded, a final line end dropped); empty when
// the attribute is missing.
std::string ReadDeviceId(const Printer& printer);

// The largest attribute read; longer contents are cut there.
inline constexpr std::size_t kMaxAttribute = 4096;

// An open device node, read and written without blocking; waits go through poll.
class DeviceFile {
  public:
    DeviceFile() = default;

    // Opens for reading and writing; `error` is the errno of a failure (EBUSY: opened elsewhere).
    static DeviceFile Open(const std::filesystem::path& node, int& error);

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }

    enum class Status { kDone, kTimedOut, kFailed };
    struct Result {
        Status status = Status::kFailed;
        std::size_t count = 0;
        int error = 0;  // errno when failed
    };
    // Waits at most `wait` for data and reads what is there (count 0: end of data). A hang-up
    // without data is a failure (EIO): the device went away.
    Result Read(std::uint8_t* data, std::size_t size, std::chrono::milliseconds wait);
    // Writes what the device takes now, waiting at most `wait` for room when it takes nothing.
    // kTimedOut with the bytes written so far when it stayed full.
    Result WriteSome(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds wait);

  private:
    explicit DeviceFile(hv::UniqueFd fd) : fd_(std::move(fd)) {}
    hv::UniqueFd fd_;
};

}  // namespace hv::usb
