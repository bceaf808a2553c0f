// The exception that carries a library or printer result code to the export that started the work.
// Details are static texts only: the pointer is copied, never owned.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace HvBidi {

class Error : public std::runtime_error {
  public:
    enum : std::int32_t {
        kInvalidArgument = 1000,
        kPrinterNotFound = 1001,
        kNotSupported = 1002,
        kNotConnected = 1003,
        kAccessDenied = 1004,
        kTimeout = 1005,
        kInvalidReply = 1006,
        kOutOfMemory = 1007,
        kSystemError = 1008,
        kPortBusy = 1009,
        kIoError = 1010,
        kCommunicationError = 1011,
        kUnexpected = -1,
    };

    // A printer's own non-zero result code, passed through unchanged.
    explicit Error(std::int32_t code) : Error(code, nullptr) {}

    static Error InvalidArgument() { return Error(kInvalidArgument, nullptr); }
    static Error PrinterNotFound() { return Error(kPrinterNotFound, nullptr); }
    static Error NotSupported() { return Error(kNotSupported, nullptr); }
    static Error NotConnected() { return Error(kNotConnected, nullptr); }
    static Error AccessDenied() { return Error(kAccessDenied, nullptr); }
    static Error Timeout() { return Error(kTimeout, nullptr); }
    template <std::size_t N>
    static Error Timeout(const char (&detail)[N]) {
        return Error(kTimeout, detail);
    }
    static Error InvalidReply() { return Error(kInvalidReply, nullptr); }
    static Error OutOfMemory() { return Error(kOutOfMemory, nullptr); }
    static Error SystemError() { return Error(kSystemError, nullptr); }
    static Error PortBusy() { return Error(kPortBusy, nullptr); }
    static Error IoError() { return Error(kIoError, "UsbPort::Read"); }
    static Error CommunicationError() { return Error(kCommunicationError, nullptr); }
    template <std::size_t N>
    static Error CommunicationError(const char (&detail)[N]) {
        return Error(kCommunicationError, detail);
    }
    static Error Unexpected() { return Error(kUnexpected, nullptr); }
    template <std::size_t N>
    static Error Unexpected(const char (&detail)[N]) {
        return Error(kUnexpected, detail);
    }

    // 5 access denied -> 1004, 1801 unknown printer -> 1001, anything else -> 1008.
    static Error FromWin32(std::uint32_t win32_error);

    std::int32_t code() const noexcept { return code_; }
    const char* detail() const noexcept { return detail_; }

  private:
    Error(std::int32_t code, const char* detail)
        : std::runtime_error("HvBidi error"), code_(code), detail_(detail) {}

    std::int32_t code_;
    const char* detail_;
};

// A plain standard exception with a fixed message, for the few failures that callers see as -1.
class PlainFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace HvBidi
