#include "testing/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hvtest {
namespace {

std::atomic<unsigned> g_counter{0};

// A fresh socket bound to address:port; none with `error` set when that fails.
hv::UniqueFd BindTcp(const std::string& address, std::uint16_t port, bool reuse, int& error) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1) {
        error = EINVAL;
        return {};
    }
    hv::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return {};
    }
    if (reuse) {
        const int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        error = errno;
        return {};
    }
    return fd;
}

}  // namespace

std::string NextLoopbackAddress() {
    // Second and third byte from the process id, the last from the counter (1 to 254).
    const auto pid = static_cast<unsigned>(::getpid());
    const unsigned n = g_counter.fetch_add(1);
    unsigned b1 = (pid >> 8) & 0xFF;
    const unsigned b2 = pid & 0xFF;
    // Pids above 65535, and the counter's overflow, move the address along the second byte.
    b1 = (b1 + (pid >> 16) + n / 254) & 0xFF;
    if (b1 == 0) {
        b1 = 0x80 | (b2 & 0x7F);
    }
    const unsigned b3 = 1 + n % 254;
    return "127." + std::to_string(b1) + "." + std::to_string(b2) + "." + std::to_string(b3);
}

ReservedPort::ReservedPort(std::uint16_t port) : port_(port) {
    // No SO_REUSEADDR here, so that nobody else can bind there.
    for (int attempt = 0; attempt < 256; ++attempt) {
        address_ = NextLoopbackAddress();
        int error = 0;
        fd_ = BindTcp(address_, port, false, error);
        if (fd_) {
            return;
        }
        if (error != EADDRINUSE) {
            break;
        }
    }
    throw std::runtime_error("no free loopback address for a reserved port");
}

hv::UniqueFd ListenTcp(const std::string& address, std::uint16_t port, int& error, int backlog) {
    hv::UniqueFd fd = BindTcp(address, port, true, error);
    if (fd && ::listen(fd.get(), backlog) != 0) {
        error = errno;
        fd.Reset();
    }
    return fd;
}

}  // namespace hvtest
