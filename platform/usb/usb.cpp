/*
 * Finds USB printers through the usbmisc class folder of sysfs and talks to their device nodes
 * with deadline-bound, nonblocking reads and writes. ListPrinters reads the roots once, keeps
 * entries named lp plus digits, sorts them and builds a Printer for each one whose device folder
 * yields vendor and product ids. FindPrinter and IsPresent filter that fresh list by exact
 * instance-id text. The roots come from the SetRoots override, else from environment variables,
 * else /sys and /dev, all under one mutex. DeviceFile::Read and WriteSome poll against a
 * steady-clock deadline fixed once per call.
 */
#include "platform/usb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/hex.h"

namespace hv::usb {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Guards roots_override, which SetRoots writes and CurrentRoots copies, so a root change is never
// seen half-applied.
std::mutex roots_mutex;
// An empty field means the environment or the built-in default applies for that root only.
Roots roots_override;

// A variable that is set but empty counts as unset, so the fallback path is used.
fs::path FromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path(fallback);
}

// At most `limit` bytes of a sysfs attribute; nothing when it cannot be opened.
std::optional<std::string> ReadAttribute(const fs::path& file, std::size_t limit = kMaxAttribute) {
    const hv::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return std::nullopt;
    }
    // The buffer is sized to the cap up front and shrunk to what was read, so an attribute longer
    // than `limit` is cut, never grown past it.
    std::string text(limit, '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked, so the loop goes on until the cap, end of file or an
    // error; an error after a partial read keeps the bytes already read.
    while (got < limit) {
        const ssize_t n = ::read(fd.get(), text.data() + got, limit - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // Only one trailing newline is dropped, e.g. "04b8\n" becomes "04b8".
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// A hexadecimal attribute such as "04b8" or "81"; nothing unless it is 1 to `digits` hex digits.
std::optional<std::uint32_t> ReadHex(const fs::path& file, std::size_t digits) {
    const std::optional<std::string> text = ReadAttribute(file, 64);
    // Length is checked before parsing, so "12345" with four digits allowed is refused even though
    // it is valid hex.
    if (!text || text->empty() || text->size() > digits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : *text) {
        const int d = hv::HexValue(c);
        if (d < 0) {
            return std::nullopt;
        }
        // "04b8" folds as 0, 4, 4*16+11 = 75, 75*16+8 = 1208 = 0x04b8.
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

// The packet size of the IN endpoint with the lowest address: sysfs does not keep the
// descriptor order, and the printer's bulk IN endpoint is the lowest one on every device seen.
std::uint32_t FirstInPacketSize(const fs::path& interface_dir) {
    std::optional<std::uint32_t> best_address;
    std::uint32_t size = 0;
    std::error_code ec;
    // An unreadable folder or an iteration error ends the scan with whatever was found; no IN
    // endpoint at all gives 0.
    for (fs::directory_iterator it(interface_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ep_", 0) != 0) {
            continue;
        }
        const auto address = ReadHex(it->path() / "bEndpointAddress", 2);
        const auto packet = ReadHex(it->path() / "wMaxPacketSize", 4);
        // Bit 0x80 of a USB endpoint address marks the IN direction; endpoints with unreadable
        // attributes are passed over.
        if (!address || !packet || (*address & 0x80) == 0) {
            continue;
        }
        // With 0x83 (8 bytes), 0x01 and 0x82 (64 bytes), 0x01 is OUT and 0x82 < 0x83, so the
        // result is 64.
        if (!best_address || *address < *best_address) {
            best_address = address;
            size = *packet;
        }
    }
    return size;
}

// The node named by the class entry's uevent (DEVNAME=usb/lp0), else the usual usb/<name>. A
// name that would leave the device folder is not taken.
fs::path NodeOf(const fs::path& entry, const std::string& name, const fs::path& dev_root) {
    std::string devname = "usb/" + name;
    if (const auto uevent = ReadAttribute(entry / "uevent")) {
        std::size_t at = 0;
        // Only the first DEVNAME line counts: even when its value is refused, the scan stops and
        // the usb/<name> default stays.
        while (at < uevent->size()) {
            std::size_t end = uevent->find('\n', at);
            if (end == std::string::npos) {
                end = uevent->size();
            }
            const std::string_view line(uevent->data() + at, end - at);
            if (line.rfind("DEVNAME=", 0) == 0) {
                const std::string_view value = line.substr(8);
                const fs::path candidate(value);
                // "../etc/passwd" has a ".." part, "/etc/passwd" is absolute and "" is empty, so
                // each falls back to usb/<name>.
                const bool safe = !value.empty() && candidate.is_relative() &&
                                  std::none_of(candidate.begin(), candidate.end(),
                                               [](const fs::path& p) { return p == ".."; });
                if (safe) {
                    devname = std::string(value);
                }
                break;
            }
            at = end + 1;
        }
    }
    return dev_root / devname;
}

// Needs at least one digit after "lp", so "lp" alone and "lp0a" are not printer entries.
bool IsPrinterEntryName(const std::string& name) {
    return name.size() > 2 && name.compare(0, 2, "lp") == 0 &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Printer> ReadPrinter(const fs::path& entry, const Roots& roots) {
    Printer p;
    p.name = entry.filename().string();
    std::error_code ec;
    // The class entry's device link resolves to the interface folder; a link that cannot be
    // resolved skips the entry.
    p.interface_dir = fs::canonical(entry / "device", ec);
    if (ec) {
        return std::nullopt;
    }
    // The interface's parent is the USB device folder, which holds idVendor, idProduct and serial.
    const fs::path device = p.interface_dir.parent_path();
    const auto vendor = ReadHex(device / "idVendor", 4);
    const auto product = ReadHex(device / "idProduct", 4);
    if (!vendor || !product) {
        return std::nullopt;
    }
    p.vendor = static_cast<std::uint16_t>(*vendor);
    p.product = static_cast<std::uint16_t>(*product);
    // Without a serial, instance_id is left unset, so FindPrinter can never return this printer,
    // though ListPrinters still lists it.
    p.serial = ReadAttribute(device / "serial", 1024);
    if (p.serial) {
        p.instance_id = InstanceIdText(p.vendor, p.product, *p.serial);
    }
    p.max_packet_size = FirstInPacketSize(p.interface_dir);
    p.node = NodeOf(entry, p.name, roots.dev);
    return p;
}

}  // namespace

// Each root falls back on its own, so an override may set one root and leave the other to the
// environment.
Roots CurrentRoots() {
    std::lock_guard lock(roots_mutex);
    Roots r = roots_override;
    if (r.sysfs.empty()) {
        r.sysfs = FromEnvironment("HVQ9_SYSFS_ROOT", "/sys");
    }
    if (r.dev.empty()) {
        r.dev = FromEnvironment("HVQ9_DEV_ROOT", "/dev");
    }
    return r;
}

void SetRoots(const Roots& roots) {
    std::lock_guard lock(roots_mutex);
    roots_override = roots;
}

// Vendor 0x1a2b, product 9 and serial "HV0001" give USB\VID_1A2B&PID_0009\HV0001; the fixed head
// is 22 characters, which fits the 32-byte buffer.
std::string InstanceIdText(std::uint16_t vendor, std::uint16_t product, std::string_view serial) {
    char head[32];
    std::snprintf(head, sizeof head, "USB\\VID_%04X&PID_%04X\\", unsigned{vendor},
                  unsigned{product});
    return std::string(head) + std::string(serial);
}

std::vector<Printer> ListPrinters() {
    const Roots roots = CurrentRoots();
    std::vector<fs::path> entries;
    std::error_code ec;
    // A missing class folder gives an empty list rather than an error.
    for (fs::directory_iterator it(roots.sysfs / "class" / "usbmisc", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (IsPrinterEntryName(it->path().filename().string())) {
            entries.push_back(it->path());
        }
    }
    // Path order is lexical, so lp10 sorts before lp2.
    std::sort(entries.begin(), entries.end());
    std::vector<Printer> out;
    for (const fs::path& entry : entries) {
        if (auto p = ReadPrinter(entry, roots)) {
            out.push_back(std::move(*p));
        }
    }
    return out;
}

// Each call rescans sysfs; the match is exact and case-sensitive.
std::optional<Printer> FindPrinter(std::string_view instance_id) {
    if (instance_id.empty()) {
        return std::nullopt;
    }
    for (Printer& p : ListPrinters()) {
        if (p.serial && p.instance_id == instance_id) {
            // Moving out of the loop's temporary list is fine, since that list is discarded when
            // the function returns.
            return std::move(p);
        }
    }
    return std::nullopt;
}

// A printer still listed in sysfs whose node is gone counts as absent.
bool IsPresent(std::string_view instance_id) {
    const std::optional<Printer> p = FindPrinter(instance_id);
    std::error_code ec;
    return p && fs::exists(p->node, ec);
}

std::string ReadDeviceId(const Printer& printer) {
    // A missing attribute reads as an empty string; longer text is cut to kMaxAttribute.
    return ReadAttribute(printer.interface_dir / "ieee1284_id").value_or(std::string());
}

// ---- DeviceFile ----

DeviceFile DeviceFile::Open(const std::filesystem::path& node, int& error) {
    // O_NONBLOCK makes read and write return EAGAIN instead of blocking, leaving all waiting to
    // poll and its deadline.
    hv::UniqueFd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A DeviceFile is returned either way; `error` is 0 on success, else the open errno, and
    // callers check valid().
    error = fd ? 0 : errno;
    return DeviceFile(std::move(fd));
}

namespace {

// Polls for `events` until the deadline; the revents, 0 on time-out, -1 with errno on failure.
int WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on each pass so EINTR retries never stretch the deadline; a
        // past deadline clamps to 0, so poll returns at once.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return -1;
        }
        return r == 0 ? 0 : p.revents;
    }
}

}  // namespace

DeviceFile::Result DeviceFile::Read(std::uint8_t* data, std::size_t size,
                                    std::chrono::milliseconds wait) {
    // The deadline is fixed once, so spurious wakeups that read EAGAIN share the same time budget.
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        const int revents = WaitFor(fd_.get(), POLLIN, deadline);
        if (revents < 0) {
            return {Status::kFailed, 0, errno};
        }
        if (revents == 0) {
            return {Status::kTimedOut, 0, 0};
        }
        // Hang-up is noted before reading, since it decides whether a zero-byte read means a
        // vanished device.
        const bool hangup = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        // Readiness without POLLIN is reported as EBADF for POLLNVAL, otherwise as EIO.
        if ((revents & POLLIN) == 0) {
            return {Status::kFailed, 0, (revents & POLLNVAL) ? EBADF : EIO};
        }
        const ssize_t n = ::read(fd_.get(), data, size);
        if (n > 0) {
            return {Status::kDone, static_cast<std::size_t>(n), 0};
        }
        if (n == 0) {
            // The end of data after a hang-up is a device that went away, not an empty answer.
            return hangup ? Result{Status::kFailed, 0, EIO} : Result{Status::kDone, 0, 0};
        }
        // EAGAIN after readiness loops back to poll until the deadline passes.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return {Status::kFailed, 0, errno};
        }
        if (Clock::now() >= deadline) {
            return {Status::kTimedOut, 0, 0};
        }
    }
}

DeviceFile::Result DeviceFile::WriteSome(const std::uint8_t* data, std::size_t size,
                                         std::chrono::milliseconds wait) {
    // WriteSome may accept fewer bytes than `size`; `count` says how many were taken.
    const Clock::time_point deadline = Clock::now() + wait;
    bool waited = false;
    for (;;) {
        // A zero-length write returns at once without touching the descriptor.
        if (size == 0) {
            return {Status::kDone, 0, 0};
        }
        const ssize_t n = ::write(fd_.get(), data, size);
        if (n > 0) {
            return {Status::kDone, static_cast<std::size_t>(n), 0};
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Nothing taken is a full device, waited for like EAGAIN.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return {Status::kFailed, 0, errno};
        }
        // The first blocked attempt always polls once, even with a zero wait; after that, a passed
        // deadline ends the loop before the next poll.
        if (waited && Clock::now() >= deadline) {
            return {Status::kTimedOut, 0, 0};
        }
        const int revents = WaitFor(fd_.get(), POLLOUT, deadline);
        if (revents < 0) {
            return {Status::kFailed, 0, errno};
        }
        waited = true;
        if (revents == 0) {
            return {Status::kTimedOut, 0, 0};
        }
    }
}

}  // namespace hv::usb
