// Read-only view over a printer status or log record, and the field readers that decoders use.
// Readers tolerate a view that ends early: missing bytes read as zero, never past the view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "hv/bytes.h"

namespace HvBidi {

// Non-owning view of a run of bytes; the record it views must outlive it.
class SequenceRef {
  public:
    SequenceRef() = default;
    SequenceRef(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    explicit SequenceRef(hv::bytes::Bytes bytes) : data_(bytes.data()), size_(bytes.size()) {}

    const std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    hv::bytes::Bytes bytes() const {
        return size_ == 0 ? hv::bytes::Bytes{}
                          : hv::bytes::Bytes(data_, static_cast<std::size_t>(size_));
    }

    // The bytes from pos to the end; pos == size gives an empty view.
    SequenceRef substr(std::uint64_t pos) const {
        if (pos > size_) {
            throw std::out_of_range("SequenceRef::substr");
        }
        return pos == size_ ? SequenceRef(nullptr, 0) : SequenceRef(data_ + pos, size_ - pos);
    }

    // The first n bytes, or the whole view when it is shorter (never raises).
    SequenceRef prefix(std::uint64_t n) const { return n >= size_ ? *this : SequenceRef(data_, n); }

  private:
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
};

inline std::uint8_t ReadByte(SequenceRef v) {
    return hv::bytes::U8At(v.bytes(), 0);
}
inline std::uint16_t ReadBE16(SequenceRef v) {
    return hv::bytes::BE16At(v.bytes(), 0);
}
inline std::uint32_t ReadBE32(SequenceRef v) {
    return hv::bytes::BE32At(v.bytes(), 0);
}
inline std::uint64_t ReadBE64(SequenceRef v) {
    return hv::bytes::BE64At(v.bytes(), 0);
}
inline std::int16_t ReadBE16Signed(SequenceRef v) {
    return static_cast<std::int16_t>(ReadBE16(v));
}
inline std::int32_t ReadBE32Signed(SequenceRef v) {
    return static_cast<std::int32_t>(ReadBE32(v));
}

// The bytes before the first NUL among the first min(width, size) bytes.
inline std::string ReadText(SequenceRef v, std::uint64_t width) {
    if (v.empty() || width == 0) {
        return {};  // FixedText would hand a null pointer to memchr
    }
    const auto text = hv::bytes::FixedText(v.prefix(width).bytes());
    return std::string(text);
}

}  // namespace HvBidi
