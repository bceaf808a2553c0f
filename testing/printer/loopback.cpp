#include "hvtest/loopback.h"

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
}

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

int BindTcp(const std::string& address, std::uint16_t port, bool reuse) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1) {
        return -EINVAL;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    if (reuse) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

ReservedPort::ReservedPort(std::uint16_t port) : port_(port) {
    for (int attempt = 0; attempt < 256; ++attempt) {
        address_ = NextLoopbackAddress();
        fd_ = BindTcp(address_, port, false);
        if (fd_ >= 0) {
            return;
        }
        if (fd_ != -EADDRINUSE) {
            break;
        }
    }
    throw std::runtime_error("no free loopback address for a reserved port");
}

ReservedPort::~ReservedPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace hvtest
