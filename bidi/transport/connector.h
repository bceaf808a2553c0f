// The two abstractions every layer above the transports talks through: a connector for one printer
// reachable one way, and a byte stream open for one exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace HvBidi::communications {

// A transport wait ran out ("network timeout", "Timeout: job was not completed").
class TimeoutException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The USB device lock is held elsewhere, or the printer's queue holds an active job.
class UsbPortBusyException : public std::runtime_error {
  public:
    UsbPortBusyException() : std::runtime_error("USB port busy") {}
};

class Stream {
  public:
    virtual ~Stream() = default;
    // True when every byte was handed over.
    virtual bool Send(const void* data, std::uint64_t size) = 0;
    // Stores up to end - begin bytes at begin and returns the count (0: the peer closed);
    // ok is set to true whenever a count is returned.
    virtual std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) = 0;
    // How long one Receive waits for bytes; an exchange gives the printer as long to send a
    // record that moves it on, measured on the stream's clock.
    virtual std::chrono::milliseconds ReceiveWait() const { return std::chrono::seconds(10); }
    // Receive, waiting no later than `deadline` either; a stream that cannot shorten its wait
    // receives as Receive does.
    virtual std::size_t ReceiveBefore(std::uint8_t* begin, std::uint8_t* end, bool& ok,
                                      std::chrono::steady_clock::time_point deadline) {
        static_cast<void>(deadline);
        return Receive(begin, end, ok);
    }
    virtual std::chrono::steady_clock::time_point Now() const {
        return std::chrono::steady_clock::now();
    }
};

enum ProtocolKindValue : std::int32_t { kProtocolUsb = 0, kProtocolNetwork = 1 };

class Connector {
  public:
    explicit Connector(std::string name) : name_(std::move(name)) {}
    virtual ~Connector() = default;

    virtual std::string GetDeviceId() = 0;
    virtual std::unique_ptr<Stream> OpenUsbStream() = 0;
    virtual std::unique_ptr<Stream> OpenNetworkStream(std::uint16_t port) = 0;
    virtual bool IsReachable() = 0;
    virtual std::int32_t ProtocolKind() = 0;
    virtual std::uint32_t MaxPacketSize() = 0;
    virtual std::string ModelName() = 0;
    std::string Name() const { return name_; }

  private:
    std::string name_;
};

}  // namespace HvBidi::communications
