/*
 * Adapts a spooler printer name to the Connector interface for a USB device. Each query resolves
 * the port's instance id through the spooler again. Each OpenUsbStream call builds a fresh
 * UsbStream, which opens the device and takes its lock.
 */
#include "transport/usb_connector.h"

#include <stdexcept>

#include "error/error.h"
#include "platform/usb.h"
#include "transport/device_id.h"
#include "transport/model_name.h"
#include "transport/text.h"

namespace HvBidi::communications::win {

// The base is initialized before printer_name_, so the conversion reads the parameter before it is
// moved from.
UsbConnector::UsbConnector(std::u16string printer_name, UsbServices services)
    : Connector(WideToUtf8(printer_name)),
      printer_name_(std::move(printer_name)),
      services_(std::move(services)) {}

std::string UsbConnector::GetDeviceId() {
    if (!IsReachable()) {
        throw Error::NotConnected();
    }
    return QueryDeviceIdThroughSpooler(printer_name_, services_.Spooler());
}

std::unique_ptr<Stream> UsbConnector::OpenUsbStream() {
    return std::make_unique<UsbStream>(printer_name_, services_);
}

std::unique_ptr<Stream> UsbConnector::OpenNetworkStream(std::uint16_t /*port*/) {
    throw std::logic_error("attempted to open network for USB printer");
}

bool UsbConnector::IsReachable() {
    // A printer that cannot be opened, or a port that is not a USB port, throws here instead of
    // returning false.
    return hv::usb::IsPresent(GetUSBPrintDeviceInstanceID(services_.Spooler(), printer_name_));
}

std::uint32_t UsbConnector::MaxPacketSize() {
    const auto device =
        hv::usb::FindPrinter(GetUSBPrintDeviceInstanceID(services_.Spooler(), printer_name_));
    return device ? device->max_packet_size : 0;
}

std::string UsbConnector::ModelName() {
    return ExtractModelName(GetDeviceId());
}

}  // namespace HvBidi::communications::win
