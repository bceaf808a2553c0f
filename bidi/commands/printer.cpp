/*
 * Makes Printer objects whose connector factory runs again for every command. A printer opened by
 * name looks up its port and that port's monitor in the spooler, then builds a USB connector or a
 * network connector to the port's host address. A printer opened by address connects to that
 * address directly. The port and monitor lookups are also offered on their own.
 */
#include "commands/printer.h"

#include "error/error.h"
#include "transport/network.h"
#include "transport/text.h"
#include "transport/usb_connector.h"

namespace HvBidi {

namespace {

using communications::Connector;
using communications::win::NetworkConnector;
using communications::win::UsbConnector;

// Compared exactly, with case, against the monitor of the printer's port.
constexpr std::u16string_view kUsbMonitor = u"Dynamic Print Monitor";
constexpr std::u16string_view kTcpMonitor = u"TCPMON.DLL";

}  // namespace

std::unique_ptr<Printer> SystemPrinter::FromName(const std::string& name) {
    return FromName(name, hv::spooler::System());
}

std::unique_ptr<Printer> SystemPrinter::FromName(const std::string& name,
                                                 hv::spooler::Api& spooler) {
    // The lambda keeps a pointer, so the spooler must outlive the printer.
    hv::spooler::Api* api = &spooler;
    return std::unique_ptr<Printer>(new SystemPrinter(
        name, [name, api] { return MakeSpoolerConnector(*api, Utf8ToWide(name)); }));
}

std::unique_ptr<Printer> SystemPrinter::FromNetworkAddress(const std::string& address) {
    return std::unique_ptr<Printer>(new SystemPrinter(std::nullopt, [address] {
        // The empty second argument stands where a spooler printer name would go.
        return std::make_unique<NetworkConnector>(Utf8ToWide(address), u"");
    }));
}

std::u16string GetPrinterPortName(hv::spooler::Api& spooler, const hv::spooler::Handle& printer) {
    auto port = hv::spooler::PrinterPortName(spooler, printer);
    if (!port)
        throw Error::FromWin32(port.error());
    return Utf8ToWide(port.value());
}

std::u16string GetPortMonitorName(hv::spooler::Api& spooler, const std::u16string& port) {
    auto ports = spooler.EnumPorts();
    if (!ports)
        throw Error::FromWin32(ports.error());
    // The first port whose name matches exactly wins; with no match the empty text fails both
    // monitor tests below, and the call raises NotSupported.
    for (const hv::spooler::PortInfo& info : ports.value()) {
        if (Utf8ToWide(info.name) == port)
            return Utf8ToWide(info.monitor);
    }
    return {};
}

std::u16string GetPortMonitorName(const std::u16string& port) {
    return GetPortMonitorName(hv::spooler::System(), port);
}

std::unique_ptr<Connector> MakeSpoolerConnector(const std::u16string& name) {
    return MakeSpoolerConnector(hv::spooler::System(), name);
}

std::unique_ptr<Connector> MakeSpoolerConnector(hv::spooler::Api& spooler,
                                                const std::u16string& name) {
    auto printer = spooler.OpenPrinter(WideToUtf8(name), hv::spooler::Access::Use);
    if (!printer)
        throw Error::FromWin32(printer.error());
    const std::u16string port = GetPrinterPortName(spooler, printer.value());
    const std::u16string monitor = GetPortMonitorName(spooler, port);

    if (monitor == kUsbMonitor) {
        communications::win::UsbServices services;
        services.spooler = &spooler;
        return std::make_unique<UsbConnector>(name, std::move(services));
    }
    if (monitor != kTcpMonitor)
        throw Error::NotSupported();

    // The TCP path opens a second spooler handle, the port-config prefix plus the port name, to
    // read that port's host address.
    std::string channel(hv::spooler::kPortConfigPrefix);
    channel += WideToUtf8(port);
    auto config = spooler.OpenPrinter(channel, hv::spooler::Access::Use);
    if (!config)
        throw Error::FromWin32(config.error());
    auto host = spooler.PortHostAddress(config.value());
    if (!host)
        throw Error::FromWin32(host.error());
    // The connector gets the resolved host and the spooler printer name.
    return std::make_unique<NetworkConnector>(Utf8ToWide(host.value()), name);
}

}  // namespace HvBidi
