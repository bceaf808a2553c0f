// Loopback addresses for tests that need a network peer: every call gives another 127.x.y.z, so
// test processes running at the same time keep to their own addresses on the fixed ports.
#pragma once

#include <cstdint>
#include <string>

namespace hvtest {

// A candidate address derived from the process id and a per-process counter, never 127.0.0.x.
// Two processes may still meet on one; whoever binds second gets EADDRINUSE and takes the next.
std::string NextLoopbackAddress();

// Holds a TCP port bound but not listening: connects to it are refused, and no other test can
// start a listener there while this object lives.
class ReservedPort {
  public:
    explicit ReservedPort(std::uint16_t port);
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }

  private:
    std::string address_;
    std::uint16_t port_;
    int fd_ = -1;
};

// Binds a fresh socket to address:port; the descriptor, or -errno on failure. A listener asks
// for SO_REUSEADDR (a previous test's TIME_WAIT must not block it); a reservation does not, so
// that nobody else can bind there.
int BindTcp(const std::string& address, std::uint16_t port, bool reuse);

}  // namespace hvtest
