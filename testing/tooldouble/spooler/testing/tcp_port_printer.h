// Spooler printers for tests that reach the fake printer by printer name, as the tools do.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/spooler.h"

namespace hvtest {

// A standard TCP/IP port to the host.
inline hv::spooler::PortInfo TcpPort(const std::string& host) {
    hv::spooler::PortInfo port;
    port.name = "IP_" + host;
    port.monitor = "TCPMON.DLL";
    port.tcp = hv::spooler::TcpPortConfig{host};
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
