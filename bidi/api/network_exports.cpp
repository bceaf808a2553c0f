// The network configuration exports: the addressing choice as an integer, the manual address
// block, and the host name as plain text.
#include <cstring>

#include "api/frame.h"
#include "commands/bidi.h"
#include "commands/command_support.h"
#include "hvbidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::Printer;
using HvBidi::api::CheckResult;
using HvBidi::api::WithPrinter;
using HvBidi::api::WithPrinterVoid;

// The body of the host-name fetch: the command steps run here, without a method of their own.
const char* FetchHostnameBody(Printer& printer) {
    const Bidi bidi(printer);
    const HvBidi::HostnameReply reply =
        HvBidi::ParseHostname(bidi.Run(HvBidi::MakeFetchHostnameCommand));
    CheckResult(reply.result);
    return HvBidi::api::CopyText(HvBidi::HostnameText(reply));
}

}  // namespace

extern "C" {

int32_t hvbidi_fetch_ip_address_configuration(hvbidi_printer_tag* printer,
                                              hvbidi_error_tag* error) {
    return WithPrinter(printer, error, std::int32_t{0}, [](Printer& p) {
        const HvBidi::IpAddressConfigurationReply reply = Bidi(p).FetchIpAddressConfiguration();
        CheckResult(reply.result);
        return reply.configuration;
    });
}

void hvbidi_update_ip_address_configuration(hvbidi_printer_tag* printer, int32_t configuration,
                                            hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error, [&](Printer& p) {
        CheckResult(Bidi(p).UpdateIpAddressConfiguration(configuration));
    });
}

void hvbidi_update_ipv4_address(hvbidi_printer_tag* printer, const unsigned char* settings,
                                hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error, [&](Printer& p) {
        if (settings == nullptr) {
            throw HvBidi::Error::InvalidArgument();
        }
        HvBidi::Ipv4Settings block{};
        std::memcpy(block.data(), settings, block.size());
        CheckResult(Bidi(p).UpdateIpv4Address(block));
    });
}

const char* hvbidi_fetch_hostname(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr), FetchHostnameBody);
}

void hvbidi_update_hostname(hvbidi_printer_tag* printer, const char* hostname,
                            hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error, [&](Printer& p) {
        // Only the field's 32 bytes are sent, so no more are read.
        CheckResult(Bidi(p).UpdateHostname(HvBidi::BoundedText(hostname, HvBidi::kHostnameSize)));
    });
}

}  // extern "C"
