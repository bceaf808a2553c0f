// The printer's IEEE 1284 device id: for a spooler USB printer from its device's attribute, for a
// network printer by one SNMP GetRequest of the Printer Port Monitor MIB's device-id object.
#pragma once

#include <string>

#include "platform/net.h"
#include "platform/snmp.h"
#include "platform/spooler.h"

namespace HvBidi {

// The device-id object of printer 1.
inline constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";

// The device id of the spooler printer's USB device, empty when the device has none. A device
// that is not listed: Error 1003; printer or port lookups fail as the USB transport's do.
std::string QueryDeviceIdThroughSpooler(const std::u16string& printer_name,
                                        hv::spooler::Api& spooler);

// The first IPv4 address of the host as dotted text, empty when none converts. A host that does
// not resolve raises Error 1011 "Address::GetAddressInfo: name resolution is failed".
std::string ResolveFirstIPv4(const std::u16string& host,
                             const hv::net::Resolver& resolve = hv::net::Resolve);

// One GetRequest with the settings' community and port. An error of the SNMP layer is mapped
// (allocation 1007, not started 1008, undeliverable or no answer 1003, other -1); an answer that
// is not an OCTET STRING is 1003; an OCTET STRING's bytes are returned unchanged.
std::string SnmpDeviceId(const std::string& address, const hv::snmp::Settings& settings);

// The network connector's query: resolve, then SnmpDeviceId with the registry's settings; an
// address list without IPv4 text raises Error 1001.
std::string QueryDeviceIdOverSnmp(const std::u16string& host,
                                  const hv::net::Resolver& resolve = hv::net::Resolve);

}  // namespace HvBidi
