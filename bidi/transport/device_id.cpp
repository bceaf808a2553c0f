/*
 * Fetches a printer's IEEE 1284 device id by one of two routes. The spooler route maps the printer
 * name to its USB device instance and reads the id from the matching device. The network route
 * resolves the host, takes its first IPv4 address as text and sends one SNMP GetRequest for
 * kDeviceIdOid. SNMP layer failures and answers that are not strings become HvBidi Error codes, so
 * the SNMP step only ever raises Error.
 */
#include "transport/device_id.h"

#include <arpa/inet.h>

#include "error/error.h"
#include "platform/usb.h"
#include "transport/network.h"
#include "transport/text.h"
#include "transport/usb_port.h"

namespace HvBidi {

std::string QueryDeviceIdThroughSpooler(const std::u16string& printer_name,
                                        hv::spooler::Api& spooler) {
    const std::string instance =
        communications::win::GetUSBPrintDeviceInstanceID(spooler, printer_name);
    // An instance id that matches no listed USB device is reported as not connected (1003), not as
    // an empty id.
    const std::optional<hv::usb::Printer> device = hv::usb::FindPrinter(instance);
    if (!device) {
        throw Error::NotConnected();
    }
    return hv::usb::ReadDeviceId(*device);
}

std::string ResolveFirstIPv4(const std::u16string& host, const hv::net::Resolver& resolve) {
    // The datagram hint keeps the list to one entry per address. The loop takes the first AF_INET
    // entry that converts and passes over IPv6 entries.
    const communications::win::AddressList addresses = communications::win::Address::GetAddressInfo(
        host, std::u16string(), hv::net::ResolveHints{AF_INET, SOCK_DGRAM}, resolve);
    for (const hv::net::Address& address : addresses) {
        if (address.family != AF_INET) {
            continue;
        }
        const in_addr a = address.ipv4();
        char text[16] = {};
        if (::inet_ntop(AF_INET, &a, text, sizeof text) != nullptr) {
            return text;
        }
    }
    return {};
}

std::string SnmpDeviceId(const std::string& address, const hv::snmp::Settings& settings) {
    hv::snmp::Request request;
    request.agent = address;
    request.port = settings.port;
    request.community = settings.community;
    request.oid = kDeviceIdOid;
    const hv::snmp::Result result = hv::snmp::Get(request);
    if (!result.reply) {
        switch (result.error) {
            case hv::snmp::kErrorAllocation:
                throw Error::OutOfMemory();
            case hv::snmp::kErrorNotInitialised:
            case hv::snmp::kErrorTransportNotInitialised:
                throw Error::SystemError();
            case hv::snmp::kErrorUndeliverable:
            case hv::snmp::kErrorTimeout:
                throw Error::NotConnected();
            default:
                throw Error::Unexpected();
        }
    }
    const hv::snmp::Value& value = result.reply->value;
    // A reply that holds anything but an OCTET STRING, such as an INTEGER, is reported as not
    // connected, the same as an agent that never answers.
    if (value.kind != hv::snmp::Kind::kOctetString) {
        throw Error::NotConnected();
    }
    return std::get<std::string>(value.data);
}

std::string QueryDeviceIdOverSnmp(const std::u16string& host, const hv::net::Resolver& resolve) {
    const std::string address = ResolveFirstIPv4(host, resolve);
    // Empty text means the name resolved but gave no IPv4 text, as for an IPv6-only host. This
    // raises 1001, which is distinct from the 1011 that GetAddressInfo raises for a name that does
    // not resolve.
    if (address.empty()) {
        throw Error::PrinterNotFound();
    }
    return SnmpDeviceId(address, hv::snmp::ReadSettings());
}

}  // namespace HvBidi
