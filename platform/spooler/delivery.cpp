#include "delivery.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "hv/fd.h"
#include "hv/folders.h"
#include "hv/net.h"
#include "hv/usb.h"

namespace hv::spooler::detail {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

std::string Seconds(std::chrono::milliseconds wait) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    return s > 0 ? std::to_string(s) + " s" : std::to_string(wait.count()) + " ms";
}

// After the last byte and our end of the stream, the job counts as delivered only when the
// printer has acknowledged every byte and closed the connection in order. A reset means that
// it dropped what it had not read. The wait ends only when nothing moves for the stall time, so
// that a printer working through a long buffered tail at print speed is never cut off.
std::string AwaitOrderlyClose(int socket, const std::string& where,
                              std::chrono::milliseconds stall) {
    constexpr auto kTick = 200ms;  // how often the printer's progress is looked at
    std::optional<std::size_t> unacknowledged = hv::net::UnacknowledgedBytes(socket);
    auto progress = Clock::now();
    bool closed = false;
    std::array<char, 4096> sink;
    for (;;) {
        if (closed && unacknowledged.value_or(0) == 0)
            return {};
        const auto idle = Clock::now() - progress;
        if (idle >= stall) {
            return closed ? "the printer at " + where + " closed before taking the whole job"
                          : "the printer at " + where + " took the job but did not finish it (" +
                                "nothing for " + Seconds(stall) + ")";
        }
        const auto wait = std::min<std::chrono::milliseconds>(
            kTick, std::chrono::duration_cast<std::chrono::milliseconds>(stall - idle));
        if (!closed) {
            const auto r = hv::net::Receive(socket, sink.data(), sink.size(), wait);
            if (r.status == hv::net::ReceiveResult::kFailed) {
                if (r.error == ECONNRESET)
                    return "the printer at " + where +
                           " reset the connection before taking "
                           "the whole job";
                return "receiving from " + where + " failed: " + ErrnoText(r.error);
            }
            if (r.status == hv::net::ReceiveResult::kData) {
                if (r.count == 0)
                    closed = true;
                else
                    progress = Clock::now();  // a status answer: the printer is at work
            }
        } else {
            std::this_thread::sleep_for(wait);
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
                return "the printer at " + where +
                       " reset the connection before taking "
                       "the whole job";
        }
        const auto now_unacknowledged = hv::net::UnacknowledgedBytes(socket);
        if (now_unacknowledged && unacknowledged && *now_unacknowledged < *unacknowledged)
            progress = Clock::now();
        unacknowledged = now_unacknowledged;
    }
}

std::string DeliverTcp(const TcpPortConfig& tcp, const std::filesystem::path& data,
                       const DeliveryLimits& limits) {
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
        connection = hv::net::ConnectWithTimeout(address, limits.connect);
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
        const int e = hv::net::SendAll(connection.socket.get(), buffer.data(), count, limits.stall);
        if (e == ETIMEDOUT)
            return "the printer at " + where + " took nothing for " + Seconds(limits.stall);
        if (e == ECONNRESET || e == EPIPE)
            return "the printer at " + where + " closed the connection before taking the job";
        if (e != 0)
            return "sending to " + where + " failed: " + ErrnoText(e);
    }
    if (in.bad())
        return "the job's data cannot be read";

    ::shutdown(connection.socket.get(), SHUT_WR);
    return AwaitOrderlyClose(connection.socket.get(), where, limits.stall);
}

std::string DeliverUsb(const std::string& instance, const std::filesystem::path& data,
                       const DeliveryLimits& limits) {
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
                               count - done, limits.stall);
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
    std::string why;
    const std::optional<std::filesystem::path> out = FilePortTarget(target, &why);
    if (!out)
        return why;
    std::ifstream in(data, std::ios::binary);
    if (!in)
        return "the job's data cannot be read";
    // A fresh file beside the target, renamed over it at the end: a link at the target is
    // replaced, never followed, and a reader never sees half a job.
    std::string temporary = out->string() + ".XXXXXX";
    hv::UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        return "cannot write " + out->string() + ": " + ErrnoText(errno);
    std::array<char, 64 * 1024> buffer;
    bool ok = ::fchmod(file.get(), 0644) == 0;
    int error = ok ? 0 : errno;
    while (ok && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::size_t>(in.gcount());
        ok = hv::WriteAll(file.get(), buffer.data(), count);
        error = ok ? 0 : errno;
    }
    if (ok && in.bad()) {
        ::unlink(temporary.c_str());
        return "the job's data cannot be read";
    }
    if (ok && !(ok = ::fsync(file.get()) == 0))
        error = errno;
    if (!file.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), out->c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return "cannot write " + out->string() + ": " + ErrnoText(error);
    }
    return {};
}

}  // namespace

std::optional<std::filesystem::path> FilePortTarget(const std::string& target, std::string* why) {
    namespace fs = std::filesystem;
    const auto refuse = [&](const std::string& reason) -> std::optional<fs::path> {
        if (why)
            *why = "the file port's file \"" + target + "\" " + reason;
        return std::nullopt;
    };
    const fs::path given(target);
    if (target.empty() || given.filename().empty() || given.filename() == "." ||
        given.filename() == "..")
        return refuse("names no file");
    if (given.is_absolute())
        return given.lexically_normal();
    // A relative path stays under the spooler folder: neither ".." nor a link among its folders
    // leads out of it.
    const fs::path spool = hv::folders::SpoolerDir();
    const fs::path inside = given.lexically_normal();
    if (inside.empty() || *inside.begin() == "..")
        return refuse("leaves the spooler folder");
    const fs::path out = spool / inside;
    std::error_code ec;
    const fs::path real_spool = fs::weakly_canonical(spool, ec);
    const fs::path real_folder = ec ? fs::path() : fs::weakly_canonical(out.parent_path(), ec);
    if (ec)
        return refuse("cannot be checked: " + ec.message());
    const auto mismatch =
        std::mismatch(real_spool.begin(), real_spool.end(), real_folder.begin(), real_folder.end());
    if (mismatch.first != real_spool.end() && !mismatch.first->empty())
        return refuse("leaves the spooler folder");
    return out;
}

std::string Deliver(const std::string& port_name, const std::optional<PortInfo>& port,
                    const std::filesystem::path& data, const DeliveryLimits& limits) {
    if (!port)
        return "port \"" + port_name + "\" does not exist";
    if (port->tcp)
        return DeliverTcp(*port->tcp, data, limits);
    if (port->file)
        return DeliverFile(*port->file, data);
    if (port->usb_instance)
        return DeliverUsb(*port->usb_instance, data, limits);
    return "port \"" + port_name + "\" has no device to deliver to";
}

}  // namespace hv::spooler::detail
