// Which installed printers belong to this family and can be reached: classification by driver
// name and port, the walk over the spooler's printers, host addresses of TCP/IP ports and ping.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net.h"
#include "platform/spooler.h"

namespace hvcommon {

// One model bit (low 24 bits) and one port-kind bit (high 8 bits).
using PrinterClass = std::uint32_t;

inline constexpr PrinterClass kModelBits = 0x00FFFFFF;
inline constexpr PrinterClass kPortKindBits = 0xFF000000;
inline constexpr PrinterClass kPortTcpIp = 0x20000000;
inline constexpr PrinterClass kPortLocal = 0x40000000;
inline constexpr PrinterClass kPortFileOutput = 0x80000000;
// The mask of the maintenance tool and the firmware updater: HVQ-9 on a network or local port.
inline constexpr PrinterClass kToolsMask = 0x60000008;

// The printer data value that admits a printer on a local port when its first byte is 0.
inline constexpr std::string_view kCheckValueName = "OvQzmCheck";

inline constexpr hv::net::Milliseconds kPingWait{1000};

// What the helpers ask of the system. Production uses the defaults; tests replace members.
struct PrinterServices {
    hv::spooler::Api* spooler = nullptr;  // none: the process's spooler
    hv::net::Resolver resolve = hv::net::Resolve;
    // The echo of the communication library; the wait is this module's own.
    hv::net::Pinger ping = [](in_addr address, hv::net::Milliseconds timeout) {
        return hv::net::PingIpv4(address, timeout);
    };
    hv::net::Milliseconds echo_wait = kPingWait;

    hv::spooler::Api& Spooler() const { return spooler ? *spooler : hv::spooler::System(); }
};

// The model bit of an exact (case-sensitive) driver name, 0 for any other name.
PrinterClass ModelBitOfDriver(std::string_view driver);

// Model bit and port kind of an installed printer; 0 when it has no name.
PrinterClass ClassifyPrinter(const hv::spooler::PrinterInfo& printer,
                             const PrinterServices& services = {});

// Called for each printer offered, with its full class; non-zero goes on, zero stops the walk.
using TargetPrinterCallback = int (*)(PrinterClass printerClass, std::string_view name,
                                      void* context);

// Calls back for every local printer whose class shares a model bit and a port-kind bit with the
// mask and that can be reached, in the spooler's order: 0, -1 (the printers cannot be listed),
// -3 (the callback threw, or there is none) or -4 (the callback stopped the walk).
int EnumTargetPrinters(std::uint32_t mask, TargetPrinterCallback callback, void* context,
                       const PrinterServices& services = {});

// A printer as the tools' printer lists hold it: the name shown and its class as item data.
struct FoundPrinter {
    std::string name;
    PrinterClass printerClass = 0;
    bool operator==(const FoundPrinter&) const = default;
};

// The EnumTargetPrinters callback of the tools' printer lists: appends the printer to the
// std::vector<FoundPrinter> given as context and asks for more (0 without a list).
int AddFoundPrinter(PrinterClass printerClass, std::string_view name, void* context);

// 1 when the port is a standard TCP/IP port with a host address, else 0. The address is copied
// as UTF-16 with its terminator into a destination that has room for it; when it has not, the
// destination holds an empty text and the result is 0. An empty destination asks only.
int GetPortHostAddress(std::span<char16_t> destination, std::string_view port,
                       const PrinterServices& services = {});

// The first IPv4 address of the name, in network byte order, or 0.
std::uint32_t ResolveIPv4(std::string_view host, const PrinterServices& services = {});

// The address of an installed printer's TCP/IP port; for a name the spooler does not know, the
// name itself resolved as a host (so a host name or an address text can stand in); else 0.
std::uint32_t GetPrinterIPv4(std::string_view printer, const PrinterServices& services = {});

// True when the address (network byte order) answers one echo within the echo wait.
bool PingHost(std::uint32_t address, const PrinterServices& services = {});

}  // namespace hvcommon
