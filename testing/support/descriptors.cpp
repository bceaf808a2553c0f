#include "testing/descriptors.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace hvtest {

std::size_t OpenDescriptorCount() {
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++n;
    }
    if (ec) {
        throw std::runtime_error("cannot list /proc/self/fd: " + ec.message());
    }
    return n - 1;  // the listing's own descriptor
}

DescriptorLimit::DescriptorLimit(std::size_t free) {
    if (::getrlimit(RLIMIT_NOFILE, &previous_) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    // New descriptors take the lowest unused numbers: the limit goes just past the last of the
    // `free` next ones.
    rlim_t limit = 0;
    for (std::size_t left = free; left > 0; ++limit) {
        if (limit >= previous_.rlim_cur) {
            throw std::runtime_error("not that many descriptors free");
        }
        if (::fcntl(static_cast<int>(limit), F_GETFD) < 0 && errno == EBADF) {
            --left;
        }
    }
    // With none free, the limit is the lowest unused number.
    while (free == 0 && ::fcntl(static_cast<int>(limit), F_GETFD) >= 0) {
        ++limit;
    }
    rlimit lowered = previous_;
    lowered.rlim_cur = limit;
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

DescriptorLimit::~DescriptorLimit() {
    ::setrlimit(RLIMIT_NOFILE, &previous_);
}

}  // namespace hvtest
