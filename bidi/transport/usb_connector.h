// The connector of a printer on a USB port of the spooler: presence, packet size and device id
// come from the device database; every exchange opens its own locked stream on the device.
#pragma once

#include <string>

#include "transport/connector.h"
#include "transport/usb_port.h"

namespace HvBidi::communications::win {

class UsbConnector : public Connector {
  public:
    // The spooler printer name; kept both as UTF-8 (Name()) and as the UTF-16 text.
    explicit UsbConnector(std::u16string printer_name, UsbServices services = {});

    // Not present: Error 1003; otherwise the device's IEEE 1284 id (empty when it has none).
    std::string GetDeviceId() override;
    std::unique_ptr<Stream> OpenUsbStream() override;
    // A USB printer has no network stream (std::logic_error).
    std::unique_ptr<Stream> OpenNetworkStream(std::uint16_t port) override;
    // The port's device is listed and its node exists.
    bool IsReachable() override;
    std::int32_t ProtocolKind() override { return kProtocolUsb; }
    // The first IN endpoint's packet size, 0 when the device or the endpoint is not found.
    std::uint32_t MaxPacketSize() override;
    std::string ModelName() override;

    const std::u16string& printer_name() const { return printer_name_; }

  private:
    std::u16string printer_name_;
    UsbServices services_;
};

}  // namespace HvBidi::communications::win
