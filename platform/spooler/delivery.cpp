#include "delivery.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/fd.h"
#include "platform/folders.h"
#include "platform/net.h"
#include "platform/usb.h"
#include "state.h"
#include "tcp_progress.h"

namespace hv::spooler::detail {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

std::string Seconds(std::chrono::milliseconds wait) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    return s > 0 ? std::to_string(s) + " s" : std::to_string(wait.count()) + " ms";
}

// The job's data from its start, through the descriptor it was spooled to: never reopened by
// name, so nothing put in its place since can be sent instead.
class SpoolData {
  public:
    explicit SpoolData(int fd) : fd_(fd) {}
    // Up to `size` bytes, 0 at the end, -1 with errno on failure.
    ssize_t Next(void* buffer, std::size_t size) {
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer, size, offset_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                offset_ += n;
            return n;
        }
    }

  private:
    int fd_;
    off_t offset_ = 0;
};

constexpr const char* kUnreadable = "the job's data cannot be read";

// --- TCP ------------------------------------------------------------------------------------

// Progress is the printer taking bytes, as its own acknowledgements show it; a send() call
// returning says only that our socket buffer took them, and what the printer sends us says only
// that it is alive. The rule of `TcpProgressRule` decides; this drives the socket for it. Once
// the printer acknowledged every data byte, keepalive probes ask it, while it reads the job's
// tail, whether it is still there, and their answers carry its window.
class TcpSend {
  public:
    TcpSend(int socket, std::string where, const DeliveryLimits& limits, const DeliveryWatch& watch)
        : socket_(socket),
          where_(std::move(where)),
          limits_(limits),
          watch_(watch),
          keepalive_(KeepaliveTimesFor(limits.stall)),
          rule_(limits.stall, Clock::now()) {}

    std::string Run(int data) {
        constexpr auto kTick = 200ms;  // how often the printer's progress is looked at
        constexpr auto kDeletionCheck = 1s;
        struct stat st {};
        size_ =
            ::fstat(data, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        SpoolData in(data);
        std::array<char, 64 * 1024> buffer;
        std::size_t have = 0;
        std::size_t at = 0;
        bool end = false;
        const auto start = Clock::now();
        auto next_report = start + limits_.report;
        auto next_check = start + kDeletionCheck;
        for (;;) {
            if (at == have && !end) {
                const ssize_t n = in.Next(buffer.data(), buffer.size());
                if (n < 0)
                    return kUnreadable;
                at = 0;
                have = static_cast<std::size_t>(n);
                end = n == 0;
                if (end)
                    rule_.AllSent();
            }
            if (!Look())
                return "the progress of the printer at " + where_ +
                       " cannot be followed: " + ErrnoText(errno);
            if (rule_.HoldingTail() && !keepalive_on_) {
                if (!StartKeepalive())
                    return "the printer at " + where_ +
                           " cannot be asked whether it is still there: " + ErrnoText(errno);
            }
            if (end && !shut_ && rule_.ReadyForEnd()) {
                // An end of stream that came before ours is seen before ours goes.
                if (std::string failure = Drain(); !failure.empty())
                    return failure;
                ::shutdown(socket_, SHUT_WR);
                shut_ = true;
                rule_.EndSent();
            }
            const auto t = Clock::now();
            switch (rule_.Judge(t)) {
                case TcpProgressRule::Verdict::kDelivered:
                    return {};
                case TcpProgressRule::Verdict::kClosedEarly:
                    return ClosedEarly();
                case TcpProgressRule::Verdict::kVanished:
                    return Vanished();
                case TcpProgressRule::Verdict::kStalled:
                    return Stalled();
                case TcpProgressRule::Verdict::kGoOn:
                    break;
            }
            if (t >= next_report) {
                if (watch_.waiting)
                    watch_.waiting(Waiting());
                next_report = t + limits_.report;
            }
            if (t >= next_check) {
                if (watch_.deleted && watch_.deleted())
                    return kDeliveryDeleted;
                next_check = t + kDeletionCheck;
            }

            const short events =
                static_cast<short>((closed_ ? 0 : POLLIN) | (at < have ? POLLOUT : 0));
            if (events == 0) {
                // Only its acknowledgements are awaited now, or a reset.
                std::this_thread::sleep_for(kTick);
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
                    return Failed(error, "receiving from");
                continue;
            }
            pollfd p{socket_, events, 0};
            if (::poll(&p, 1, static_cast<int>(kTick.count())) < 0 && errno != EINTR)
                return "waiting for " + where_ + " failed: " + ErrnoText(errno);
            if (!closed_ && (p.revents & (POLLIN | POLLERR | POLLHUP))) {
                if (std::string failure = Drain(); !failure.empty())
                    return failure;
            }
            if (at < have && (p.revents & (POLLOUT | POLLERR))) {
                const ssize_t n =
                    ::send(socket_, buffer.data() + at, have - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    at += static_cast<std::size_t>(n);
                    rule_.Sent(static_cast<std::uint64_t>(n));
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    return Failed(errno, "sending to");
                }
            }
        }
    }

  private:
    // The printer's view of the connection now, handed to the rule; false when the socket
    // cannot say.
    bool Look() {
        const std::optional<hv::net::TcpProgress> now = hv::net::ReadTcpProgress(socket_);
        if (now)
            rule_.Saw(*now, Clock::now());
        return now.has_value();
    }

    bool StartKeepalive() {
        const int on = 1;
        keepalive_on_ = ::setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
                        ::setsockopt(socket_, IPPROTO_TCP, TCP_KEEPIDLE, &keepalive_.idle,
                                     sizeof keepalive_.idle) == 0 &&
                        ::setsockopt(socket_, IPPROTO_TCP, TCP_KEEPINTVL, &keepalive_.interval,
                                     sizeof keepalive_.interval) == 0 &&
                        ::setsockopt(socket_, IPPROTO_TCP, TCP_KEEPCNT, &keepalive_.count,
                                     sizeof keepalive_.count) == 0;
        return keepalive_on_;
    }

    // "N of M": the data bytes the printer acknowledged, of the job's.
    std::string Taken() const {
        return std::to_string(rule_.DataTaken()) + " of " +
               std::to_string(std::max(size_, rule_.sent()));
    }

    // About how many bytes the printer holds unread, when its window shows more than a little.
    std::optional<std::uint64_t> Unread() const {
        const std::optional<std::uint64_t> unread = rule_.Unread();
        if (!unread || *unread == 0)
            return std::nullopt;
        return unread;
    }

    std::string Waiting() const {
        const std::string printer = "waiting for the printer at " + where_;
        if (rule_.HoldingTail()) {
            const std::optional<std::uint64_t> unread = Unread();
            return printer + " to read " +
                   (unread ? "the last " + std::to_string(*unread) + " bytes" : "the end") +
                   " of the job it holds: " + Taken() + " bytes taken";
        }
        return printer + ": " + Taken() + " bytes taken";
    }

    // What the printer sends is read and dropped, so that it never blocks on us; a bounded
    // number of reads a turn, so that a flood of it holds up no send.
    std::string Drain() {
        std::array<char, 4096> sink;
        for (int i = 0; i < 16; ++i) {
            const ssize_t n = ::recv(socket_, sink.data(), sink.size(), MSG_DONTWAIT);
            if (n > 0)
                continue;
            if (n == 0) {
                closed_ = true;
                if (!Look())
                    rule_.SetEarly();
                rule_.PrinterEnded();
                return {};
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return {};
            return Failed(errno, "receiving from");
        }
        return {};
    }

    std::string ClosedEarly() const {
        const std::string printer = "the printer at " + where_;
        const std::optional<std::uint64_t> unread = Unread();
        if (!rule_.DataAcknowledged())
            return printer + " closed before taking the whole job (" + Taken() + " bytes taken" +
                   (unread ? ", about " + std::to_string(*unread) + " of them unread" : "") + ")";
        if (unread)
            return printer + " closed before reading the whole job: about " +
                   std::to_string(*unread) + " bytes of it were left unread in its buffer (" +
                   Taken() + " bytes taken)";
        return printer + " ended its side of the connection before the job was over; it read " +
               "every byte, so it may have printed the job: look at the printer before you " +
               "resend it";
    }

    std::string Failed(int error, const char* doing) const {
        if (error == ETIMEDOUT)
            return Vanished();  // the kernel's probes went unanswered
        if (error == ECONNRESET || error == EPIPE) {
            if (rule_.Early())
                return ClosedEarly();
            const std::string printer = "the printer at " + where_;
            if (!shut_ && rule_.DataAcknowledged()) {
                const std::optional<std::uint64_t> unread = Unread();
                return printer + " reset the connection before reading the whole job" +
                       (unread ? ": about " + std::to_string(*unread) +
                                     " bytes of it were left unread in its buffer"
                               : "") +
                       " (" + Taken() + " bytes taken)";
            }
            return printer + (shut_ ? " reset the connection before taking the whole job"
                                    : " closed the connection before taking the job");
        }
        return std::string(doing) + " " + where_ + " failed: " + ErrnoText(error);
    }

    std::string Vanished() const {
        const std::string printer = "the printer at " + where_ + " stopped answering while ";
        if (rule_.HoldingTail()) {
            const std::optional<std::uint64_t> unread = Unread();
            return printer + "it held " +
                   (unread ? "about " + std::to_string(*unread) + " bytes" : "the end") +
                   " of the job unread: no answer to the keepalive probes for " +
                   Seconds(std::max<std::chrono::milliseconds>(
                       limits_.stall,
                       std::chrono::seconds(keepalive_.interval) * keepalive_.count)) +
                   " (" + Taken() + " bytes taken)";
        }
        return printer + "its receive window was shut: no answer to the window probes for " +
               Seconds(limits_.stall) + " (" + Taken() + " bytes taken)";
    }

    std::string Stalled() const {
        const std::string printer = "the printer at " + where_;
        if (rule_.Early())
            return ClosedEarly();
        if (rule_.FinAcknowledged())
            return printer + " took every byte but did not close the connection within " +
                   Seconds(limits_.stall) +
                   "; it may have printed the job: look at the printer before you resend it";
        if (!shut_ || !rule_.DataAcknowledged())
            return printer + " took nothing for " + Seconds(limits_.stall) + " (" + Taken() +
                   " bytes taken)";
        return printer + " took the job but did not finish it (nothing for " +
               Seconds(limits_.stall) + ")";
    }

    int socket_;
    std::string where_;
    const DeliveryLimits& limits_;
    const DeliveryWatch& watch_;
    KeepaliveTimes keepalive_;
    TcpProgressRule rule_;
    std::uint64_t size_ = 0;     // the job's bytes
    bool shut_ = false;          // our end of the stream is sent
    bool closed_ = false;        // the printer ended its stream
    bool keepalive_on_ = false;  // its keepalive probes run
};

std::string DeliverTcp(const TcpPortConfig& tcp, int data, const DeliveryLimits& limits,
                       const DeliveryWatch& watch) {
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
    std::string failure = TcpSend(connection.socket.get(), where, limits, watch).Run(data);
    if (!failure.empty()) {
        // Ended with a reset: the kernel would otherwise go on sending what our buffer holds
        // to a printer whose job is counted failed, or deleted.
        const linger abort{1, 0};
        ::setsockopt(connection.socket.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    return failure;
}

// --- USB ------------------------------------------------------------------------------------

std::string DeliverUsb(const std::string& instance, int data, const DeliveryLimits& limits) {
    const std::optional<hv::usb::Printer> device = hv::usb::FindPrinter(instance);
    std::error_code ec;
    if (!device || !fs::exists(device->node, ec))
        return "the USB device " + instance + " is not connected";
    int error = 0;
    hv::usb::DeviceFile file = hv::usb::DeviceFile::Open(device->node, error);
    if (!file.valid()) {
        if (error == EBUSY)
            return "the USB device is in use";
        return "cannot open " + device->node.string() + ": " + ErrnoText(error);
    }
    SpoolData in(data);
    std::array<std::uint8_t, 64 * 1024> buffer;
    for (;;) {
        const ssize_t n = in.Next(buffer.data(), buffer.size());
        if (n < 0)
            return kUnreadable;
        if (n == 0)
            return {};
        const auto count = static_cast<std::size_t>(n);
        std::size_t done = 0;
        while (done < count) {
            const auto r = file.WriteSome(buffer.data() + done, count - done, limits.stall);
            if (r.status == hv::usb::DeviceFile::Status::kFailed)
                return "writing to the USB device failed: " + ErrnoText(r.error);
            if (r.status == hv::usb::DeviceFile::Status::kTimedOut)
                return "the USB device takes no data";
            done += r.count;
        }
    }
}

// --- File -----------------------------------------------------------------------------------

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& s) {
    return {s.st_dev, s.st_ino};
}

// Something the spooler or the driver keeps under the root: a file port may not name it, nor,
// for a folder, write inside it. Compared by device and inode, so that no second name for it
// (a link, a bind mount, another spelling of the path) gets past.
struct Kept {
    const char* what;
    fs::path path;
    bool folder;
};

std::vector<Kept> KeptUnderRoot() {
    return {{"the spooler's state file", StateFile(), false},
            {"the spooler's lock file", LockFile(), false},
            {"the spooler's job folder", JobFolder(), true},
            {"the driver folder", hv::folders::DriverDir(), true},
            {"the folder of installed INF files", hv::folders::WindowsDir() / "inf", true},
            {"the system folder", hv::folders::SystemDir(), true}};  // after the driver's, in it
}

// Far more entries than a root holds; a root with more is not checked through, so refused.
constexpr int kMostRootEntries = 4096;

std::optional<Identity> IdentityAt(int folder, const char* name, int flags) {
    struct stat s {};
    if (::fstatat(folder, name, &s, flags) != 0)
        return std::nullopt;
    return IdentityOf(s);
}

// `folder` and every folder above it, up to the file system's root.
std::optional<std::vector<Identity>> FoldersUp(int folder) {
    std::vector<Identity> out;
    hv::UniqueFd current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Deeper than any path can name: a loop would end here.
    for (int depth = 0; current && depth < 4096; ++depth) {
        const auto here = IdentityAt(current.get(), "", AT_EMPTY_PATH);
        if (!here)
            return std::nullopt;
        if (!out.empty() && out.back() == *here)
            return out;  // the root is its own parent
        out.push_back(*here);
        current.Reset(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return std::nullopt;
}

// Why `name` in `folder` is no file for a port to write, empty when it is one; `on_the_way`:
// the name is a folder on the way to the file, not made yet. Beneath the root only the spooler's
// folder is open to a file port, and there not its own files; whatever else lies under the root,
// now or later, is the system's, and so is whatever an entry of the root leads to.
std::string KeptReason(int folder, const std::string& name, bool on_the_way) {
    const auto up = FoldersUp(folder);
    if (!up)
        return "cannot be checked: " + ErrnoText(errno);
    const auto inside = [&](const Identity& id) {
        return std::find(up->begin(), up->end(), id) != up->end();
    };
    const std::optional<Identity> existing = IdentityAt(folder, name.c_str(), AT_SYMLINK_NOFOLLOW);
    const std::string is = on_the_way ? "lies inside " : "is ";
    for (const Kept& kept : KeptUnderRoot()) {
        // By name in its folder too, for what is not made yet.
        const auto parent = IdentityAt(AT_FDCWD, kept.path.parent_path().c_str(), 0);
        if (parent && *parent == up->front() && kept.path.filename() == name)
            return is + kept.what;
        const auto identity = IdentityAt(AT_FDCWD, kept.path.c_str(), 0);
        if (!identity)
            continue;
        if (existing && *existing == *identity)
            return is + kept.what;
        if (kept.folder && inside(*identity))
            return std::string("lies inside ") + kept.what;
    }

    const fs::path root = hv::folders::Root();
    const fs::path spooler = hv::folders::SpoolerDir();
    hv::UniqueFd root_folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_folder) {
        if (errno == ENOENT)
            return {};  // nothing is kept yet
        return "cannot be checked: the root folder " + Quoted(root.string()) + ": " +
               ErrnoText(errno);
    }
    const auto root_up = FoldersUp(root_folder.get());
    if (!root_up)
        return "cannot be checked: " + ErrnoText(errno);
    const Identity root_id = root_up->front();
    const std::optional<Identity> spooler_id = IdentityAt(AT_FDCWD, spooler.c_str(), 0);
    if (existing && *existing == root_id)
        return "is the root folder " + Quoted(root.string());

    // Every entry of the root but the spooler's folder, a link followed to what it leads to: the
    // registry, the run folder, the windows folder, whatever comes later. One that leads to the
    // root or above it holds the user's files too and is left to the rule below.
    const int entries = ::dup(root_folder.get());
    DIR* listing = entries >= 0 ? ::fdopendir(entries) : nullptr;
    if (!listing) {
        if (entries >= 0)
            ::close(entries);
        return "cannot be checked: the root folder " + Quoted(root.string()) + ": " +
               ErrnoText(errno);
    }
    std::string reason;
    int seen = 0;
    for (const dirent* entry = ::readdir(listing);
         entry && reason.empty() && seen < kMostRootEntries; entry = ::readdir(listing), ++seen) {
        const std::string entry_name = entry->d_name;
        if (entry_name == "." || entry_name == ".." || entry_name == spooler.filename())
            continue;
        const auto identity = IdentityAt(root_folder.get(), entry_name.c_str(), 0);
        if (!identity || identity == spooler_id ||
            std::find(root_up->begin(), root_up->end(), *identity) != root_up->end())
            continue;
        // A link there is named by what it leads to, the file the port would have written or
        // the folder it lies in, and by the link itself after it.
        std::string shown = Quoted((root / entry_name).string());
        if (struct stat s{};
            ::fstatat(root_folder.get(), entry_name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(s.st_mode)) {
            std::error_code ec;
            const fs::path led_to = fs::canonical(root / entry_name, ec);
            if (!ec)
                shown = Quoted(led_to.string()) + " (reached through " + shown + ")";
        }
        if (existing && *existing == *identity)
            reason = is + shown + ", which the system keeps under the root";
        else if (inside(*identity))
            reason = "lies inside " + shown + ", which the system keeps under the root";
    }
    ::closedir(listing);
    if (!reason.empty())
        return reason;
    if (seen >= kMostRootEntries)
        return "cannot be checked: the root folder " + Quoted(root.string()) + " holds more than " +
               std::to_string(kMostRootEntries) + " entries";
    if (inside(root_id) && !(spooler_id && inside(*spooler_id)))
        return "lies inside the root folder " + Quoted(root.string()) +
               ", where only the spooler's folder " + Quoted(spooler.string()) +
               " is open to a file port";
    return {};
}

std::string Refusal(const std::string& target, const std::string& reason) {
    return "the file port's file \"" + target + "\" " + reason;
}

// A folder opened beneath `start` by a relative path without following a link at any step;
// invalid where the kernel cannot (the component walk then does it) or the path fails.
hv::UniqueFd OpenBeneath(int start, const fs::path& relative) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return hv::UniqueFd(
        static_cast<int>(::syscall(SYS_openat2, start, relative.c_str(), &how, sizeof how)));
}

// The folder of a file port's file, opened once: every later step is made inside it, so that
// no folder swapped in meanwhile can lead the write elsewhere.
struct Target {
    hv::UniqueFd folder;  // the file's folder, or the last one on the way that exists
    std::string missing;  // the first folder on the way that does not exist yet
    std::string name;     // the file's name in its folder
    fs::path shown;       // the path, for messages
};

// The administrator named an absolute path, links and all; a relative one lies in the
// spooler's folder, where no link is followed.
std::optional<Target> OpenTarget(const std::string& target, std::string* why) {
    const auto refuse = [&](const std::string& reason) -> std::optional<Target> {
        if (why)
            *why = Refusal(target, reason);
        return std::nullopt;
    };
    const fs::path given(target);
    if (target.empty() || given.filename().empty() || given.filename() == "." ||
        given.filename() == "..")
        return refuse("names no file");
    const fs::path normal = given.lexically_normal();
    const bool absolute = given.is_absolute();
    fs::path start = "/";
    if (!absolute) {
        if (normal.empty() || *normal.begin() == "..")
            return refuse("leaves the spooler folder");
        start = hv::folders::SpoolerDir();
        hv::folders::EnsureDir(start);
    }
    Target out;
    out.name = normal.filename().string();
    out.shown = absolute ? normal : start / normal;
    hv::UniqueFd current(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current)
        return refuse("cannot be reached: " + ErrnoText(errno));
    const fs::path folders = normal.relative_path().parent_path();
    hv::UniqueFd beneath;
    if (!absolute && !folders.empty())
        beneath = OpenBeneath(current.get(), folders);
    if (beneath) {
        current = std::move(beneath);
    } else {
        for (const fs::path& part : folders) {
            const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (absolute ? 0 : O_NOFOLLOW);
            if (hv::UniqueFd next(::openat(current.get(), part.c_str(), flags)); next) {
                current = std::move(next);
                continue;
            }
            const int error = errno;
            struct stat s {};
            if (::fstatat(current.get(), part.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    return refuse("cannot be reached: " + ErrnoText(errno));
                out.missing = part.string();
                break;
            }
            const std::string quoted = "\"" + part.string() + "\"";
            if (S_ISLNK(s.st_mode) && !absolute)
                return refuse("goes through a link (" + quoted + ")");
            if (S_ISDIR(s.st_mode) && (error == ENOTDIR || error == ELOOP))
                return refuse("cannot be reached: " + quoted + " changed while it was opened");
            if (!S_ISLNK(s.st_mode) && !S_ISDIR(s.st_mode))
                return refuse("cannot be reached: " + quoted + " is not a folder");
            return refuse("cannot be reached: " + ErrnoText(error));
        }
    }
    out.folder = std::move(current);
    return out;
}

// What a file port never writes, said after the path; empty for a regular file, a FIFO, a
// character device or nothing there yet. A link is judged by itself: it is replaced, never
// followed.
std::string UnwritableKind(int folder, const std::string& name) {
    struct stat s {};
    if (::fstatat(folder, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISBLK(s.st_mode))
        return "is a block device, which a file port never writes";
    if (S_ISSOCK(s.st_mode))
        return "is a socket, which a file port never writes";
    if (S_ISDIR(s.st_mode))
        return "is a folder, not a file";
    return {};
}

// SIGPIPE held off this thread while it writes a reader's FIFO: a reader that goes shows as
// EPIPE, and no signal of ours is left for the program.
class SigpipeHeld {
  public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        ::sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld() {
        sigset_t pending;
        if (!was_pending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            ::sigtimedwait(&pipe_, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool was_pending_ = false;
};

// A FIFO or character device is written into where it is, as a USB port's device is: its reader
// has what it took, so such a write cannot be whole or nothing. A FIFO that nobody reads yet is
// opened again until a reader comes, for one stall time; a reader that takes nothing for the stall
// time, or goes before the end, fails the job.
std::string DeliverInPlace(const Target& target, const struct stat& found, int data,
                           const DeliveryLimits& limits, const DeliveryWatch& watch) {
    const bool fifo = S_ISFIFO(found.st_mode);
    const std::string shown = (fifo ? "the FIFO " : "the device ") + target.shown.string();
    const int folder = target.folder.get();
    auto deadline = Clock::now() + limits.stall;
    auto next_look = Clock::now() + 1s;
    const auto deleted = [&] {
        if (!watch.deleted || Clock::now() < next_look)
            return false;
        next_look = Clock::now() + 1s;
        return watch.deleted();
    };
    hv::UniqueFd out;
    for (;;) {
        out.Reset(::openat(folder, target.name.c_str(),
                           O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (out || !fifo || errno != ENXIO)
            break;
        if (Clock::now() >= deadline)
            return "nobody opened " + shown + " for reading within " + Seconds(limits.stall);
        if (deleted())
            return kDeliveryDeleted;
        std::this_thread::sleep_for(20ms);
    }
    if (!out)
        return "cannot write " + shown + ": " + ErrnoText(errno);
    struct stat opened {};
    if (::fstat(out.get(), &opened) != 0 || IdentityOf(opened) != IdentityOf(found) ||
        (opened.st_mode & S_IFMT) != (found.st_mode & S_IFMT))
        return "cannot write " + shown + ": it changed while it was opened";
    const SigpipeHeld held;
    SpoolData in(data);
    std::array<char, 64 * 1024> buffer;
    deadline = Clock::now() + limits.stall;
    for (;;) {
        const ssize_t n = in.Next(buffer.data(), buffer.size());
        if (n < 0)
            return kUnreadable;
        if (n == 0)
            return {};
        for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
            const ssize_t w =
                ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n) - done);
            if (w > 0) {
                done += static_cast<std::size_t>(w);
                deadline = Clock::now() + limits.stall;
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && errno == EPIPE)
                return "the reader of " + shown + " closed it before the end of the job";
            if (w < 0 && errno != EAGAIN)
                return "cannot write " + shown + ": " + ErrnoText(errno);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms)
                return "the reader of " + shown + " takes no data";
            if (deleted())
                return kDeliveryDeleted;
            pollfd wait{out.get(), POLLOUT, 0};
            ::poll(&wait, 1,
                   static_cast<int>(std::min<std::chrono::milliseconds>(left, 1s).count()));
        }
    }
}

// The job's data into `out`, the kernel copying it where both file systems allow; 0 when whole,
// -1 when the job's data cannot be read, else the write's errno.
int CopyJob(int data, int out) {
    off_t from = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(data, &from, out, nullptr, std::size_t{1} << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // Not between these two file systems (or not at all): the bytes go through us instead.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF || errno == ETXTBSY || errno == EPERM)
            break;
        return errno;
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t n = ::pread(data, buffer.data(), buffer.size(), from);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        if (!hv::WriteAll(out, buffer.data(), static_cast<std::size_t>(n)))
            return errno;
        from += n;
    }
}

// The name /proc gives an open descriptor, by which even a file or folder opened only as a path
// is reached.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Links the open file `fd` into `folder` under a fresh name beside `name`, kept in `temporary`;
// false with errno set when none could be made.
bool LinkBeside(int fd, int folder, const std::string& name, std::string& temporary) {
    const std::string self = ProcPath(fd);
    return hv::folders::TakeUniqueName(name, temporary, [&](const char* taken) {
        return ::linkat(AT_FDCWD, self.c_str(), folder, taken, AT_SYMLINK_FOLLOW) == 0 ||
               (errno == ENOENT && ::linkat(fd, "", folder, taken, AT_EMPTY_PATH) == 0);
    });
}

// The mode a new file gets from the user's umask; nullopt when it cannot be read without
// changing it (setting it to read it back races with the other threads' new files).
std::optional<mode_t> NewFileMode() {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return std::nullopt;
    std::optional<mode_t> mode;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned mask = 0;
        if (std::sscanf(line, "Umask: %o", &mask) == 1) {
            mode = static_cast<mode_t>(0666 & ~mask);
            break;
        }
    }
    std::fclose(status);
    return mode;
}

// Where the job's spool file lies on the target's file system it becomes the port's file as it
// is, linked in once whole and renamed over the target, so that no byte is copied: the spooler
// forgets its own name for it when the job leaves the queue. The file is given the mode a new
// file would get. Nothing is done (nullopt) where a new file would differ in more than its bytes
// (a folder that hands its group or a default access list to new files) or the link cannot be
// made; the caller then copies. Otherwise the delivery's result: empty when delivered.
std::optional<std::string> DeliverByLink(int folder, const std::string& name, int data,
                                         const std::string& cannot) {
    struct stat job {};
    struct stat place {};
    if (::fstat(data, &job) != 0 || !S_ISREG(job.st_mode) || ::fstat(folder, &place) != 0 ||
        job.st_dev != place.st_dev || (place.st_mode & S_ISGID) != 0)
        return std::nullopt;
    if (::getxattr(ProcPath(folder).c_str(), "system.posix_acl_default", nullptr, 0) >= 0 ||
        (errno != ENODATA && errno != ENOTSUP))
        return std::nullopt;
    const std::optional<mode_t> mode = NewFileMode();
    if (!mode)
        return std::nullopt;
    const mode_t kept = job.st_mode & 07777;
    // The spool file's data must be on the disk before the port's file is named.
    if (::fsync(data) != 0)
        return cannot + ErrnoText(errno);
    if (::fchmod(data, *mode) != 0)
        return std::nullopt;
    std::string temporary;
    if (!LinkBeside(data, folder, name, temporary)) {
        ::fchmod(data, kept);
        return std::nullopt;
    }
    // Renaming a file over another name of itself does nothing: the job is there already.
    struct stat there {};
    if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        there.st_dev == job.st_dev && there.st_ino == job.st_ino) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return std::string();
    }
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        ::fchmod(data, kept);
        return cannot + ErrnoText(error);
    }
    return std::string();
}

// A regular file is written as an unnamed file in the target's folder and named only when whole,
// then renamed over the target: a link there is replaced, never followed, a reader never sees half
// a job, and a killed delivery leaves no partial file. Linking cannot replace, so between the link
// and the rename the whole job has a temporary name, which a kill at that instant leaves behind.
// Where the file system has no unnamed files, a temporary name stands in, removed on every
// failure. The file gets the mode the user's umask gives.
std::string DeliverFile(const std::string& port_file, int data, const DeliveryLimits& limits,
                        const DeliveryWatch& watch) {
    std::string why;
    const std::optional<Target> target = OpenTarget(port_file, &why);
    if (!target)
        return why;
    const std::string cannot = "cannot write " + target->shown.string() + ": ";
    const bool on_the_way = !target->missing.empty();
    if (const std::string reason = KeptReason(
            target->folder.get(), on_the_way ? target->missing : target->name, on_the_way);
        !reason.empty())
        return Refusal(port_file, reason);
    if (on_the_way)
        return cannot + ErrnoText(ENOENT);
    const int folder = target->folder.get();
    if (const std::string kind = UnwritableKind(folder, target->name); !kind.empty())
        return Refusal(port_file, kind);
    struct stat found {};
    if (::fstatat(folder, target->name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISFIFO(found.st_mode) || S_ISCHR(found.st_mode)))
        return DeliverInPlace(*target, found, data, limits, watch);
    if (std::optional<std::string> linked = DeliverByLink(folder, target->name, data, cannot))
        return *linked;
    std::string temporary;  // our name in the folder while there is one
    const auto fail = [&](const std::string& reason) {
        if (!temporary.empty())
            ::unlinkat(folder, temporary.c_str(), 0);
        return reason;
    };
    hv::UniqueFd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = file.valid();
    if (!unnamed) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return cannot + ErrnoText(errno);
        hv::folders::TakeUniqueName(target->name, temporary, [&](const char* name) {
            file.Reset(
                ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            return file.valid();
        });
        if (!file)
            return cannot + ErrnoText(errno);
    }
    if (const int error = CopyJob(data, file.get()); error != 0)
        return fail(error < 0 ? std::string(kUnreadable) : cannot + ErrnoText(error));
    if (::fsync(file.get()) != 0)
        return fail(cannot + ErrnoText(errno));
    if (unnamed) {
        if (!LinkBeside(file.get(), folder, target->name, temporary))
            return cannot + ErrnoText(errno);
    }
    if (!file.Close())
        return fail(cannot + ErrnoText(errno));
    if (::renameat(folder, temporary.c_str(), folder, target->name.c_str()) != 0)
        return fail(cannot + ErrnoText(errno));
    return {};
}

}  // namespace

DeliveryLimits DeliveryLimitsFromEnvironment() {
    DeliveryLimits limits;
    if (const char* given = std::getenv("HVQ9_DELIVERY_STALL_MS"); given && *given) {
        const std::string_view text(given);
        std::int64_t ms = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
        if (error == std::errc() && end == text.data() + text.size() && ms >= 1 && ms <= 3'600'000)
            limits.stall = std::chrono::milliseconds(ms);
    }
    limits.report = std::min(kDeliveryReportEvery, std::max(limits.stall / 2, 1ms));
    return limits;
}

bool FilePortTarget(const std::string& target, std::string* why) {
    // The spooler's folder is made now, as the port's state will be: a target beneath it is
    // then told from one elsewhere under the root.
    hv::folders::EnsureDir(hv::folders::SpoolerDir());
    const std::optional<Target> opened = OpenTarget(target, why);
    if (!opened)
        return false;
    const bool on_the_way = !opened->missing.empty();
    std::string reason =
        KeptReason(opened->folder.get(), on_the_way ? opened->missing : opened->name, on_the_way);
    if (reason.empty() && !on_the_way)
        reason = UnwritableKind(opened->folder.get(), opened->name);
    if (reason.empty())
        return true;
    if (why)
        *why = Refusal(target, reason);
    return false;
}

std::string Deliver(const std::string& port_name, const std::optional<PortInfo>& port, int data,
                    const DeliveryLimits& limits, const DeliveryWatch& watch) {
    if (!port)
        return "port \"" + port_name + "\" does not exist";
    if (port->tcp)
        return DeliverTcp(*port->tcp, data, limits, watch);
    if (port->file)
        return DeliverFile(*port->file, data, limits, watch);
    if (port->usb_instance)
        return DeliverUsb(*port->usb_instance, data, limits);
    return "port \"" + port_name + "\" has no device to deliver to";
}

}  // namespace hv::spooler::detail
