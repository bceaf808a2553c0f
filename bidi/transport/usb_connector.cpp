#include "transport/usb_connector.h"

#include <stdexcept>

#include "protocol/error.h"
#include "transport/model_name.h"
#include "transport/text.h"

namespace HvBidi::communications::win {

UsbConnector::UsbConnector(std::u16string printer_name)
    : Connector(WideToUtf8(printer_name)), printer_name_(std::move(printer_name)) {}

std::string UsbConnector::GetDeviceId() {
    throw Error::NotSupported();
}

std::unique_ptr<Stream> UsbConnector::OpenUsbStream() {
    throw Error::NotSupported();
}

std::unique_ptr<Stream> UsbConnector::OpenNetworkStream(std::uint16_t /*port*/) {
    throw std::logic_error("attempted to open network for USB printer");
}

bool UsbConnector::IsReachable() {
    throw Error::NotSupported();
}

std::uint32_t UsbConnector::MaxPacketSize() {
    throw Error::NotSupported();
}

std::string UsbConnector::ModelName() {
    return ExtractModelName(GetDeviceId());
}

}  // namespace HvBidi::communications::win
