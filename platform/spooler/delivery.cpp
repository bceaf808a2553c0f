#include "delivery.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "hv/folders.h"
#include "hv/net.h"
#include "hv/usb.h"

namespace hv::spooler::detail {

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectWait = 10s;
// After the last byte the printer is given this long to take everything and close.
constexpr auto kDrainWait = 10s;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

std::string DeliverTcp(const TcpPortConfig& tcp, const std::filesystem::path& data) {
    const std::string where = tcp.host + ":" + std::to_string(tcp.port_number);
    if (tcp.protocol != PortProtocol::Raw)
        return where + ": the LPR protocol is not supported";
    if (tcp.host.empty())
        return "the port has no host address";
    const auto resolved = hv::net::Resolve(tcp.host, std::to_string(tcp.port_number), {});
    if (!resolved.ok() || resolved.addresses.empty())
        return tcp.host + " does not resolve";

    hv::net::ConnectResult connection;
    for (const auto& address : resolved.addresses) {
        connection = hv::net::ConnectWithTimeout(address, kConnectWait);
        if (connection.status == hv::net::ConnectStatus::kConnected)
            break;
    }
    if (connection.status != hv::net::ConnectStatus::kConnected) {
        if (connection.status == hv::net::ConnectStatus::kTimedOut) {
            return "cannot connect to " + where + ": timed out";
        }
        return "cannot connect to " + where + ": " + ErrnoText(connection.error);
    }

    std::ifstream in(data, std::ios::binary);
    if (!in)
        return "the job's data cannot be read";
    std::array<char, 64 * 1024> buffer;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::size_t>(in.gcount());
        if (count == 0)
            break;
        if (const int e = hv::net::SendAll(connection.socket.get(), buffer.data(), count)) {
            return "sending to " + where + " failed: " + ErrnoText(e);
        }
    }
    if (in.bad())
        return "the job's data cannot be read";

    // Delivery ends when the printer has read everything: signal the end, then wait for its close.
    ::shutdown(connection.socket.get(), SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kDrainWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            break;
        const auto r =
            hv::net::Receive(connection.socket.get(), buffer.data(), buffer.size(), left);
        if (r.status != hv::net::ReceiveResult::kData || r.count == 0)
            break;
    }
    return {};
}

// A device that takes nothing for this long is taken as stuck.
constexpr auto kUsbStallWait = 60s;

std::string DeliverUsb(const std::string& instance, const std::filesystem::path& data) {
    const std::optional<hv::usb::Printer> device = hv::usb::FindPrinter(instance);
    std::error_code ec;
    if (!device || !std::filesystem::exists(device->node, ec))
        return "the USB device " + instance + " is not connected";
    int error = 0;
    hv::usb::DeviceFile file = hv::usb::DeviceFile::Open(device->node, error);
    if (!file.valid()) {
        if (error == EBUSY)
            return "the USB device is in use";
        return "cannot open " + device->node.string() + ": " + ErrnoText(error);
    }
    std::ifstream in(data, std::ios::binary);
    if (!in)
        return "the job's data cannot be read";
    std::array<char, 64 * 1024> buffer;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::size_t>(in.gcount());
        std::size_t done = 0;
        while (done < count) {
            const auto r =
                file.WriteSome(reinterpret_cast<const std::uint8_t*>(buffer.data()) + done,
                               count - done, kUsbStallWait);
            if (r.status == hv::usb::DeviceFile::Status::kFailed)
                return "writing to the USB device failed: " + ErrnoText(r.error);
            if (r.status == hv::usb::DeviceFile::Status::kTimedOut)
                return "the USB device takes no data";
            done += r.count;
        }
    }
    if (in.bad())
        return "the job's data cannot be read";
    return {};
}

std::string DeliverFile(const std::string& target, const std::filesystem::path& data) {
    std::filesystem::path out(target);
    if (out.is_relative())
        out = hv::folders::SpoolerDir() / out;
    std::error_code ec;
    std::filesystem::copy_file(data, out, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return "cannot write " + out.string() + ": " + ec.message();
    return {};
}

}  // namespace

std::string Deliver(const std::string& port_name, const std::optional<PortInfo>& port,
                    const std::filesystem::path& data) {
    if (!port)
        return "port \"" + port_name + "\" does not exist";
    if (port->tcp)
        return DeliverTcp(*port->tcp, data);
    if (port->file)
        return DeliverFile(*port->file, data);
    if (port->usb_instance)
        return DeliverUsb(*port->usb_instance, data);
    return "port \"" + port_name + "\" has no device to deliver to";
}

}  // namespace hv::spooler::detail
