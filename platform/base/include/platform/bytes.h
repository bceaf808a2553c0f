// Explicit-endian reading and writing of byte records over spans.
// Readers never read past their input: an overrun sets a sticky failure and yields zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace hv::bytes {

using Bytes = std::span<const std::uint8_t>;

// Unchecked loads and stores at a pointer; callers have checked the bounds.
inline std::uint16_t LoadBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t LoadBE32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
inline std::uint64_t LoadBE64(const std::uint8_t* p) {
    return (std::uint64_t{LoadBE32(p)} << 32) | LoadBE32(p + 4);
}
inline std::uint16_t LoadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t LoadLE64(const std::uint8_t* p) {
    return std::uint64_t{LoadLE32(p)} | (std::uint64_t{LoadLE32(p + 4)} << 32);
}
inline void StoreBE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
inline void StoreLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Bounds-checked loads at an offset of a span: true when the whole value lies inside.
inline bool Fits(Bytes b, std::size_t offset, std::size_t size) {
    return offset <= b.size() && size <= b.size() - offset;
}

// Bounded loads at an offset of received data: a value whose bytes do not all lie inside reads
// as zero, so a short record never reads past its end.
inline std::uint8_t U8At(Bytes b, std::size_t offset) {
    return Fits(b, offset, 1) ? b[offset] : 0;
}
inline std::uint16_t BE16At(Bytes b, std::size_t offset) {
    return Fits(b, offset, 2) ? LoadBE16(b.data() + offset) : 0;
}
inline std::uint32_t BE32At(Bytes b, std::size_t offset) {
    return Fits(b, offset, 4) ? LoadBE32(b.data() + offset) : 0;
}
inline std::uint64_t BE64At(Bytes b, std::size_t offset) {
    return Fits(b, offset, 8) ? LoadBE64(b.data() + offset) : 0;
}

// Sequential reader. Every read past the end fails the reader for good and returns zero, so a
// decoder can read a whole layout and check ok() once.
class Reader {
  public:
    explicit Reader(Bytes data) : data_(data) {}

    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    Bytes rest() const { return data_.subspan(pos_); }

    std::uint8_t U8() { return Take(1) ? data_[pos_ - 1] : 0; }
    std::uint16_t BE16() { return Take(2) ? LoadBE16(&data_[pos_ - 2]) : 0; }
    std::uint32_t BE32() { return Take(4) ? LoadBE32(&data_[pos_ - 4]) : 0; }
    std::uint64_t BE64() { return Take(8) ? LoadBE64(&data_[pos_ - 8]) : 0; }
    std::uint16_t LE16() { return Take(2) ? LoadLE16(&data_[pos_ - 2]) : 0; }
    std::uint32_t LE32() { return Take(4) ? LoadLE32(&data_[pos_ - 4]) : 0; }
    std::uint64_t LE64() { return Take(8) ? LoadLE64(&data_[pos_ - 8]) : 0; }
    std::int32_t BE32s() { return static_cast<std::int32_t>(BE32()); }
    std::int32_t LE32s() { return static_cast<std::int32_t>(LE32()); }

    // A view of the next n bytes (empty and failed when fewer remain).
    Bytes Span(std::size_t n) { return Take(n) ? data_.subspan(pos_ - n, n) : Bytes{}; }
    bool Skip(std::size_t n) { return Take(n); }
    // Moves to an absolute offset; an offset past the end fails the reader.
    bool Seek(std::size_t offset) {
        if (offset > data_.size()) {
            ok_ = false;
            return false;
        }
        pos_ = offset;
        return true;
    }

  private:
    bool Take(std::size_t n) {
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }

    Bytes data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Appending writer over a growing byte vector.
class Writer {
  public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    std::size_t size() const { return out_.size(); }
    void U8(std::uint8_t v) { out_.push_back(v); }
    void BE16(std::uint16_t v) { StoreBE16(Grow(2), v); }
    void BE32(std::uint32_t v) { StoreBE32(Grow(4), v); }
    void BE64(std::uint64_t v) {
        BE32(static_cast<std::uint32_t>(v >> 32));
        BE32(static_cast<std::uint32_t>(v));
    }
    void LE16(std::uint16_t v) { StoreLE16(Grow(2), v); }
    void LE32(std::uint32_t v) { StoreLE32(Grow(4), v); }
    void Append(Bytes b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void Append(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void Zeros(std::size_t n) { out_.resize(out_.size() + n, 0); }
    // Zero padding up to the next multiple of `block` (no bytes when already aligned).
    void PadTo(std::size_t block) {
        if (block != 0 && out_.size() % block != 0) {
            Zeros(block - out_.size() % block);
        }
    }
    // Overwrites a big-endian 32-bit value written earlier (for lengths known only later).
    void PatchBE32(std::size_t offset, std::uint32_t v) { StoreBE32(&out_.at(offset + 3) - 3, v); }

  private:
    std::uint8_t* Grow(std::size_t n) {
        out_.resize(out_.size() + n);
        return out_.data() + out_.size() - n;
    }
    std::vector<std::uint8_t>& out_;
};

// Text up to the first NUL within a fixed field (never reads past the field).
inline std::string_view FixedText(Bytes field) {
    if (field.empty()) {
        return {};
    }
    const void* nul = std::memchr(field.data(), 0, field.size());
    std::size_t n =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field.data())
            : field.size();
    return {reinterpret_cast<const char*>(field.data()), n};
}

}  // namespace hv::bytes
