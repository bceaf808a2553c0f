// Spooler printers for tests that reach the fake printer by printer name, as the tools do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/spooler.h"

namespace hvtest {

// What a test's TCP/IP port may change of the usual one.
struct TcpPortOptions {
    std::uint16_t number = hv::spooler::kDefaultRawPortNumber;
    hv::spooler::PortProtocol protocol = hv::spooler::PortProtocol::Raw;
    std::string name{};  // empty: "IP_<host>"
};

// A standard TCP/IP port to the host: raw on the usual port number and named "IP_<host>" unless
// the options say otherwise.
inline hv::spooler::PortInfo TcpPort(const std::string& host, const TcpPortOptions& options = {}) {
    hv::spooler::PortInfo port;
    port.name = options.name.empty() ? "IP_" + host : options.name;
    port.monitor = "TCPMON.DLL";
    port.tcp = hv::spooler::TcpPortConfig{host, options.number, options.protocol};
    return port;
}

// The printer on the port (added when it is not there yet) with the driver.
inline ::testing::AssertionResult AddSpoolerPrinter(const std::string& name,
                                                    const hv::spooler::PortInfo& port,
                                                    const std::string& driver = "Orvanta HVQ-9") {
    hv::spooler::Api& spooler = hv::spooler::System();
    if (!spooler.AddDriver({driver})) {
        return ::testing::AssertionFailure() << "driver " << driver << " not added";
    }
    spooler.AddPort(port);  // another printer of the test may use it already
    hv::spooler::PrinterInfo info;
    info.name = name;
    info.port = port.name;
    info.driver = driver;
    if (!spooler.AddPrinter(info)) {
        return ::testing::AssertionFailure() << "printer " << name << " not added";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace hvtest
