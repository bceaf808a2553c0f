// The reader's block buffer and scan context, shared by the record and raster halves.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "printformat/format.h"
#include "viewer/znp_file.h"

namespace viewer {

// Where a field lies in a record's payload (the reader takes payloads without their header).
constexpr std::size_t At(znp::Field f) {
    return znp::InPayload(f).offset;
}

// Where the job's bytes come from: a file or a block of memory.
class CZnpFile::Source {
  public:
    virtual ~Source() = default;
    // Up to n bytes into dst; fewer only at the end of the input.
    virtual std::size_t Fill(std::uint8_t* dst, std::size_t n) = 0;
};

struct CZnpFile::Scan {
    static constexpr std::size_t kBlock = 16384;

    explicit Scan(Source& src) : source(src), buffer(new std::uint8_t[kBlock]) {}

    // Copies n bytes, refilling the block whenever it is used up; false past the end.
    bool Read(std::uint8_t* dst, std::size_t n) {
        while (n > 0) {
            if (position == count && !Refill()) {
                return false;
            }
            const std::size_t take = std::min(n, count - position);
            std::memcpy(dst, buffer.get() + position, take);
            position += take;
            bytesRead += take;
            dst += take;
            n -= take;
        }
        return true;
    }
    bool ReadByte(std::uint8_t& b) {
        if (position == count && !Refill()) {
            return false;
        }
        b = buffer[position++];
        ++bytesRead;
        return true;
    }
    bool Skip(std::uint64_t n) {
        while (n > 0) {
            if (position == count && !Refill()) {
                return false;
            }
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, count - position));
            position += take;
            bytesRead += take;
            n -= take;
        }
        return true;
    }

    Source& source;
    std::unique_ptr<std::uint8_t[]> buffer;
    // Both at the block size, so the first byte read fills the block.
    std::size_t position = kBlock;
    std::size_t count = kBlock;
    std::uint64_t bytesRead = 0;

    bool started = false;
    bool ended = false;
    bool inBlock = false;  // between a graphics start and its end
    int headMove = 0;
    int compression = 1;
    int rowPosition = 0;
    int direction = 0;
    std::unique_ptr<std::uint8_t[]> row;  // row capacity bytes, from the first graphics block

  private:
    // A short block marks the end of the input; nothing is read after it.
    bool Refill() {
        if (count < kBlock) {
            return false;
        }
        count = source.Fill(buffer.get(), kBlock);
        position = 0;
        return count > 0;
    }
};

}  // namespace viewer
