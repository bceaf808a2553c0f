// The connector of a printer on a USB port of the spooler. Its device transport is not wired in
// yet: every operation reports that the connection kind does not allow it (Error 1002).
#pragma once

#include <string>

#include "transport/connector.h"

namespace HvBidi::communications::win {

class UsbConnector : public Connector {
  public:
    // The spooler printer name; kept both as UTF-8 (Name()) and as the UTF-16 text.
    explicit UsbConnector(std::u16string printer_name);

    std::string GetDeviceId() override;
    std::unique_ptr<Stream> OpenUsbStream() override;
    // A USB printer has no network stream (std::logic_error).
    std::unique_ptr<Stream> OpenNetworkStream(std::uint16_t port) override;
    bool IsReachable() override;
    std::int32_t ProtocolKind() override { return kProtocolUsb; }
    std::uint32_t MaxPacketSize() override;
    std::string ModelName() override;

    const std::u16string& printer_name() const { return printer_name_; }

  private:
    std::u16string printer_name_;
};

}  // namespace HvBidi::communications::win
