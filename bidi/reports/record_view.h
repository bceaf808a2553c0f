// The field readers of printer status and log records over a byte view (hv::bytes::Bytes, a
// std::span). Readers tolerate a view that ends early: missing bytes read as zero, never past
// the view; only a field offset past the end raises, as the decoders' layouts want.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/bytes.h"

namespace HvBidi {

// The bytes from pos to the end; pos == size gives an empty view, a pos past the end raises
// std::out_of_range "RecordFrom".
inline hv::bytes::Bytes RecordFrom(hv::bytes::Bytes v, std::uint64_t pos) {
    if (pos > v.size()) {
        throw std::out_of_range("RecordFrom");
    }
    return v.subspan(static_cast<std::size_t>(pos));
}

// The first n bytes, or the whole view when it is shorter (never raises).
inline hv::bytes::Bytes RecordPrefix(hv::bytes::Bytes v, std::uint64_t n) {
    return n >= v.size() ? v : v.first(static_cast<std::size_t>(n));
}

inline std::uint8_t ReadByte(hv::bytes::Bytes v) {
    return hv::bytes::U8At(v, 0);
}
inline std::uint16_t ReadBE16(hv::bytes::Bytes v) {
    return hv::bytes::BE16At(v, 0);
}
inline std::uint32_t ReadBE32(hv::bytes::Bytes v) {
    return hv::bytes::BE32At(v, 0);
}
inline std::uint64_t ReadBE64(hv::bytes::Bytes v) {
    return hv::bytes::BE64At(v, 0);
}
inline std::int16_t ReadBE16Signed(hv::bytes::Bytes v) {
    return static_cast<std::int16_t>(ReadBE16(v));
}
inline std::int32_t ReadBE32Signed(hv::bytes::Bytes v) {
    return static_cast<std::int32_t>(ReadBE32(v));
}

// The bytes before the first NUL among the first min(width, size) bytes.
inline std::string ReadText(hv::bytes::Bytes v, std::uint64_t width) {
    if (v.empty() || width == 0) {
        return {};  // FixedText would hand a null pointer to memchr
    }
    return std::string(hv::bytes::FixedText(RecordPrefix(v, width)));
}

}  // namespace HvBidi
