// Loopback addresses for tests that need a network peer: every call gives another 127.x.y.z, so
// test processes running at the same time keep to their own addresses on the fixed ports.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fd.h"

namespace hvtest {

// A candidate address derived from the process id and a per-process counter, never 127.0.0.x.
// Two processes may still meet on one; whoever binds second gets EADDRINUSE and takes the next.
std::string NextLoopbackAddress();

// Holds a TCP port bound but not listening: connects to it are refused, and no other test can
// start a listener there while this object lives.
class ReservedPort {
  public:
    explicit ReservedPort(std::uint16_t port);

    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }

  private:
    std::string address_;
    std::uint16_t port_;
    hv::UniqueFd fd_;
};

// A fresh socket listening on address:port, with SO_REUSEADDR so that a previous test's
// TIME_WAIT does not block it; none with `error` set to the errno of the failure.
hv::UniqueFd ListenTcp(const std::string& address, std::uint16_t port, int& error,
                       int backlog = 16);

}  // namespace hvtest
