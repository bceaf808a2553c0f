#include "common/printers.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace hvcommon {

namespace {

using hv::spooler::Access;
using hv::spooler::Api;
using hv::spooler::PrinterInfo;

constexpr std::array<std::string_view, 11> kModelDrivers = {
    "Orvanta HV-8",
    "Orvanta HVQ-2",
    "Orvanta HVQ max",
    "Orvanta HVQ-9",
    "Orvanta HVQ-9 Vivid Plus",
    "Orvanta HVQ-9 Keg Tank",
    "Orvanta HVQ150QM",
    "Orvanta HVQ250",
    "Orvanta HVQ-9r",
    "Orvanta HVQ-9r Vivid Plus",
    "Orvanta HVQ500",
};

constexpr std::array<std::string_view, 11> kFileOutputPorts = {
    "HV8FPort:",     "HVQ2FPort:",     "HVQmaxFPort:", "HVQ9FPort:",
    "HVQ9LXFPort:",  "HVQ150QMFPort:", "HVQ250FPort:", "HVQ9rFPort:",
    "HVQ9rLXFPort:", "HVQ500FPort:",   "FILE:",
};

bool IsFileOutput(const PrinterInfo& printer) {
    if (printer.name.find("FileOutput") != std::string::npos)
        return true;
    for (std::string_view port : kFileOutputPorts) {
        if (printer.port == port)
            return true;
        // The installer creates the family's file ports without the colon ("HVQ9FPort").
        if (port != "FILE:" && printer.port == port.substr(0, port.size() - 1))
            return true;
    }
    return false;
}

// The host address of a standard TCP/IP port, empty when the port is none or has none.
std::string PortHost(std::string_view port, const PrinterServices& services) {
    Api& api = services.Spooler();
    std::string channel(hv::spooler::kPortConfigPrefix);
    channel += port;
    auto config = api.OpenPrinter(channel, Access::Use);
    if (!config)
        return {};
    auto host = api.PortHostAddress(config.value());
    return host ? std::move(host).value() : std::string();
}

// UTF-8 to UTF-16; a byte that starts no well-formed sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = hv::Utf8SequenceLength(text, i);
        const auto b = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[i + k]));
        };
        std::uint32_t cp = 0xFFFD;
        if (n == 1) {
            cp = b(0);
        } else if (n == 2) {
            cp = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        } else if (n == 3) {
            cp = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        } else if (n == 4) {
            cp = (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n == 0 ? 1 : n;
    }
    return out;
}

// A printer on a local port is offered only when the user may administer it and its check value
// exists with a first byte of 0. Asked through a use handle: no administering handle is needed.
bool LocalPrinterAdmitted(const std::string& name, const PrinterServices& services) {
    Api& api = services.Spooler();
    auto printer = api.OpenPrinter(name, Access::Use);
    if (!printer)
        return false;
    const auto may = api.MayAdminister(printer.value());
    if (!may || !may.value())
        return false;
    const auto value = api.GetPrinterData(printer.value(), kCheckValueName);
    // The value is read into a 4-byte buffer: a longer one does not fit and admits nothing.
    if (!value || value->bytes.empty() || value->bytes.size() > 4)
        return false;
    return value->bytes[0] == 0;
}

}  // namespace

PrinterClass ModelBitOfDriver(std::string_view driver) {
    for (std::size_t i = 0; i < kModelDrivers.size(); ++i) {
        if (driver == kModelDrivers[i])
            return PrinterClass{1} << i;
    }
    return 0;
}

PrinterClass ClassifyPrinter(const PrinterInfo& printer, const PrinterServices& services) {
    if (printer.name.empty())
        return 0;
    const PrinterClass model = ModelBitOfDriver(printer.driver);
    if (IsFileOutput(printer))
        return model | kPortFileOutput;
    if (!PortHost(printer.port, services).empty())
        return model | kPortTcpIp;
    return model | kPortLocal;
}

int EnumTargetPrinters(std::uint32_t mask, TargetPrinterCallback callback, void* context,
                       const PrinterServices& services) {
    if (callback == nullptr)
        return -3;
    std::vector<PrinterInfo> printers;
    try {
        auto listed = services.Spooler().EnumPrinters();
        if (!listed)
            return -1;
        printers = std::move(listed).value();
    } catch (const std::exception&) {
        return -1;
    }
    for (const PrinterInfo& printer : printers) {
        bool offered = false;
        PrinterClass full = 0;
        try {
            full = ClassifyPrinter(printer, services);
            const PrinterClass masked = full & mask;
            if ((masked & kModelBits) == 0 || (masked & kPortKindBits) == 0)
                continue;
            if ((masked & kPortLocal) != 0 && !LocalPrinterAdmitted(printer.name, services))
                continue;
            if ((masked & kPortTcpIp) != 0 &&
                !PingHost(GetPrinterIPv4(printer.name, services), services)) {
                continue;
            }
            offered = true;
        } catch (const std::exception&) {
            // A printer that cannot be looked at is skipped like one that cannot be opened.
        }
        if (!offered)
            continue;
        try {
            if (callback(full, printer.name, context) == 0)
                return -4;
        } catch (...) {
            return -3;
        }
    }
    return 0;
}

int GetPortHostAddress(std::span<char16_t> destination, std::string_view port,
                       const PrinterServices& services) {
    if (!destination.empty())
        destination[0] = u'\0';
    const std::string host = PortHost(port, services);
    if (host.empty())
        return 0;
    if (destination.empty())
        return 1;
    const std::u16string wide = ToUtf16(host);
    if (wide.size() >= destination.size())
        return 0;  // never a cut address
    std::copy(wide.begin(), wide.end(), destination.begin());
    destination[wide.size()] = u'\0';
    return 1;
}

std::uint32_t ResolveIPv4(std::string_view host, const PrinterServices& services) {
    if (host.empty() || host.find('\0') != std::string_view::npos)
        return 0;
    const hv::net::ResolveResult result =
        services.resolve(std::string(host), std::string(), hv::net::ResolveHints{AF_UNSPEC, 0});
    if (!result.ok())
        return 0;
    for (const hv::net::Address& address : result.addresses) {
        if (address.family == AF_INET)
            return address.ipv4().s_addr;
    }
    return 0;
}

std::uint32_t GetPrinterIPv4(std::string_view printer, const PrinterServices& services) {
    Api& api = services.Spooler();
    // ",XcvPort ..." names a port channel, never a printer or a host.
    if (printer.empty() || printer.front() == ',')
        return 0;
    auto handle = api.OpenPrinter(printer, Access::Use);
    if (!handle) {
        if (handle.error() == hv::spooler::kErrorInvalidPrinterName)
            return ResolveIPv4(printer, services);
        return 0;  // a printer that exists is never looked up as a host
    }
    const auto info = api.GetPrinter(handle.value());
    if (!info)
        return 0;
    const std::string host = PortHost(info->port, services);
    return host.empty() ? 0 : ResolveIPv4(host, services);
}

bool PingHost(std::uint32_t address, const PrinterServices& services) {
    // 0.0.0.0 reaches this machine on Linux: an address that was not found answers nothing.
    if (address == 0)
        return false;
    in_addr target{};
    target.s_addr = address;
    return services.ping(target, services.echo_wait).reachable;
}

int AddFoundPrinter(PrinterClass printerClass, std::string_view name, void* context) {
    auto* list = static_cast<std::vector<FoundPrinter>*>(context);
    if (list == nullptr)
        return 0;
    list->push_back({std::string(name), printerClass});
    return 1;
}

}  // namespace hvcommon
