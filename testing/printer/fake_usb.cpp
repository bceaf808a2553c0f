/*
 * Builds a fake sysfs tree that describes USB printer-class interfaces, and runs a fake printer
 * behind a pseudo-terminal. FakeSysfs writes attribute files and symlinks in the layout of a real
 * tree, and Remove and RemoveNode take them away again. FakeUsbPrinter opens a raw terminal and
 * starts a thread that runs Serve. In raw-sink mode Serve only appends bytes to received_;
 * otherwise ReadPacket cuts out bare packets, ParseRequest decodes them, the script picks the
 * answer and Respond writes it back unframed. Test threads read requests_, errors_ and received_
 * under mutex_, and Pause (also run by the destructor) signals stop_fd_ and joins the thread.
 */
#include "testing/fake_usb.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/fd.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

// Larger than any command packet; a longer record is a broken sender.
constexpr std::uint32_t kMaxRecord = 64u << 20;

// Parent folders are created first, so any attribute path can be written in one call. An existing
// file is truncated, and a failed open or write throws.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("fake sysfs: cannot write " + file.string());
    }
}

// Gives lowercase hex padded with zeros to at least `digits` characters: Hex(0x1A2B, 4) gives
// "1a2b" and Hex(0x81, 2) gives "81". Wider values are not cut.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

// ---- FakeSysfs ----

FakeSysfs::FakeSysfs(fs::path root) : sysfs_(root / "sys"), dev_(root / "dev") {
    // Both folders exist from the start, so the relative links made by Add have a base to resolve
    // against.
    fs::create_directories(sysfs_ / "class" / "usbmisc");
    fs::create_directories(dev_ / "usb");
}

void FakeSysfs::Add(const Entry& e) {
    // The layout of a real tree: the device folder with its interface beneath, the class entry
    // a link into the interface's usbmisc folder, whose "device" link leads back up.
    const fs::path device = sysfs_ / "devices" / ("usb-" + e.name) / "1-1";
    const fs::path interface = device / "1-1:1.0";
    const fs::path entry = interface / "usbmisc" / e.name;
    // For the default entry "lp0", these files go to sys/devices/usb-lp0/1-1.
    WriteText(device / "idVendor", Hex(e.vendor, 4) + "\n");
    WriteText(device / "idProduct", Hex(e.product, 4) + "\n");
    if (e.serial) {
        WriteText(device / "serial", *e.serial + "\n");
    }
    fs::create_directories(interface);
    for (const Endpoint& ep : e.endpoints) {
        // The folder is named after the address: 0x81 gives ep_81 with direction "in" because bit
        // 7 is set, and 0x01 gives ep_01 with "out".
        const fs::path dir = interface / ("ep_" + Hex(ep.address, 2));
        WriteText(dir / "bEndpointAddress", Hex(ep.address, 2) + "\n");
        WriteText(dir / "wMaxPacketSize", Hex(ep.max_packet, 4) + "\n");
        WriteText(dir / "direction", (ep.address & 0x80) ? "in\n" : "out\n");
    }
    if (e.ieee1284_id) {
        // The ID is written exactly as given, with no newline added.
        WriteText(interface / "ieee1284_id", *e.ieee1284_id);
    }
    WriteText(entry / "uevent", "MAJOR=180\nMINOR=0\nDEVNAME=usb/" + e.name + "\n");
    // The link sits in interface/usbmisc/name, so three "../" steps climb to the device folder and
    // then descend into 1-1:1.0, the interface.
    fs::create_symlink("../../../1-1:1.0", entry / "device");
    // The path is relative to the class folder, e.g.
    // ../../devices/usb-lp0/1-1/1-1:1.0/usbmisc/lp0.
    fs::create_symlink(fs::relative(entry, sysfs_ / "class" / "usbmisc"),
                       sysfs_ / "class" / "usbmisc" / e.name);
    // An empty target lists the interface with no device node.
    if (!e.node_target.empty()) {
        fs::create_symlink(e.node_target, dev_ / "usb" / e.name);
    }
}

void FakeSysfs::RemoveNode(const std::string& name) {
    fs::remove(dev_ / "usb" / name);
}

// The node goes first, then the class link, then the whole device folder. Missing paths are
// skipped without error by fs::remove and fs::remove_all.
void FakeSysfs::Remove(const std::string& name) {
    RemoveNode(name);
    fs::remove(sysfs_ / "class" / "usbmisc" / name);
    fs::remove_all(sysfs_ / "devices" / ("usb-" + name));
}

// ---- FakeUsbPrinter ----

FakeUsbPrinter::FakeUsbPrinter(bool raw_sink) : raw_sink_(raw_sink) {
    master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // grantpt and unlockpt must both succeed before the terminal's other side can be opened by
    // name.
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
        throw std::runtime_error("fake USB printer: no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) {
        throw std::runtime_error("fake USB printer: no terminal name");
    }
    node_ = name;
    slave_.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    if (!slave_ || ::tcgetattr(slave_.get(), &t) != 0) {
        throw std::runtime_error("fake USB printer: cannot open the terminal");
    }
    // Raw: every byte passes unchanged in both directions, nothing is echoed.
    ::cfmakeraw(&t);
    ::tcsetattr(slave_.get(), TCSANOW, &t);
    ::fcntl(master_.get(), F_SETFL, ::fcntl(master_.get(), F_GETFL) | O_NONBLOCK);
    // Writing to this eventfd is how Pause wakes the serving thread out of any wait.
    stop_fd_.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!stop_fd_) {
        throw std::runtime_error("fake USB printer: eventfd failed");
    }
    // The thread starts last, once every descriptor it uses is valid.
    thread_ = std::thread([this] { Serve(); });
}

FakeUsbPrinter::~FakeUsbPrinter() {
    Pause();
}

void FakeUsbPrinter::Pause() {
    // exchange makes a second call return at once, so CloseMaster followed by the destructor joins
    // the thread only once.
    if (paused_.exchange(true)) {
        return;
    }
    const std::uint64_t one = 1;
    hv::WriteAll(stop_fd_.get(), &one, sizeof one);
    thread_.join();
}

void FakeUsbPrinter::CloseMaster() {
    Pause();
    // Pause runs first, so the descriptor is not closed while Serve still reads it.
    master_.Reset();
}

std::vector<Request> FakeUsbPrinter::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeUsbPrinter::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

Bytes FakeUsbPrinter::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool FakeUsbPrinter::WaitReceived(std::size_t count, Milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked first and on each wakeup. It returns false only when `limit` passes
    // with fewer than `count` bytes received.
    return received_changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

void FakeUsbPrinter::Error(std::string text) {
    std::lock_guard lock(mutex_);
    errors_.push_back(std::move(text));
}

// A packet is a 32-byte header, then 2-byte marks. "##" starts a record: a 6-byte head whose bytes
// 2–5 give a big-endian data length, then the data. Any other mark begins a 16-byte trailer. One
// record of length 4 makes 32+2+6+4+16 = 60 bytes.
bool FakeUsbPrinter::ReadPacket(PeerConnection& connection, Bytes& packet) {
    packet.clear();
    std::uint8_t b = 0;
    do {
        if (!connection.ReadExact(&b, 1)) {
            // An end while zero bytes are being skipped is a normal end between packets, so no
            // error is recorded.
            return false;
        }
    } while (b == 0);
    packet.resize(32);
    packet[0] = b;
    if (!connection.ReadExact(packet.data() + 1, 31)) {
        Error("packet header cut short");
        return false;
    }
    for (;;) {
        std::uint8_t mark[2];
        if (!connection.ReadExact(mark, 2)) {
            Error("packet cut short");
            return false;
        }
        packet.insert(packet.end(), mark, mark + 2);
        if (mark[0] == 0x23 && mark[1] == 0x23) {
            std::uint8_t head[6];
            if (!connection.ReadExact(head, 6)) {
                Error("record head cut short");
                return false;
            }
            packet.insert(packet.end(), head, head + 6);
            const std::uint32_t length = hv::bytes::LoadBE32(head + 2);
            // A length above 64 MiB is rejected before any of its data is read.
            if (length > kMaxRecord) {
                Error("record longer than any request");
                return false;
            }
            if (!connection.ReadAppend(packet, length)) {
                Error("record cut short");
                return false;
            }
            continue;
        }
        // Anything else starts the trailer.
        packet.resize(packet.size() + 14);
        if (!connection.ReadExact(packet.data() + packet.size() - 14, 14)) {
            Error("trailer cut short");
            return false;
        }
        return true;
    }
}

void FakeUsbPrinter::Serve() {
    PeerConnection connection(master_.get(), stop_fd_.get(), false);
    if (raw_sink_) {
        std::uint8_t buffer[4096];
        for (;;) {
            const std::size_t n = connection.ReadSome(buffer, sizeof buffer);
            // ReadSome returns 0 at the end of input or when stop_fd_ fires, which ends the
            // thread.
            if (n == 0) {
                return;
            }
            std::lock_guard lock(mutex_);
            received_.insert(received_.end(), buffer, buffer + n);
            // Notifying while mutex_ is held wakes any WaitReceived caller to recheck the size.
            received_changed_.notify_all();
        }
    }
    Bytes packet;
    while (ReadPacket(connection, packet)) {
        std::string error;
        std::optional<Request> request = ParseRequest(packet, error);
        if (!request) {
            Error(error);
            // The first malformed packet ends serving, and the master is left open.
            return;
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        // framed is false because USB packets go bare, without a network frame.
        if (!Respond(connection, *request, script_.Answer(*request), false)) {
            // The device goes away unless the printer was stopped.
            if (!paused_.load()) {
                master_.Reset();
            }
            return;
        }
    }
}

}  // namespace hvtest
