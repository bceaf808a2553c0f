// Bounded reading of the driver folder's colour files.
#include "file_io.h"

#include "platform/bytes.h"

namespace imgprcs::colour {

// Loops because fread may return fewer bytes than asked for; the first zero read (end of file or
// error) stops it, so a short file yields a short count.
std::size_t ReadUpTo(std::FILE* file, std::span<std::uint8_t> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const std::size_t n = std::fread(buffer.data() + total, 1, buffer.size() - total, file);
        if (n == 0) {
            break;
        }
        total += n;
    }
    return total;
}

LineReader::Result LineReader::Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        const int c = std::getc(file_);
        if (c == EOF) {
            break;
        }
        any = true;
        if (c == '\n') {
            break;
        }
        // One character of slack for a carriage return that ends the line.
        if (line.size() > max_) {
            return Result::kTooLong;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > max_) {
        return Result::kTooLong;
    }
    // kEnd comes only when no character was read, so an empty line still gives kLine.
    return any ? Result::kLine : Result::kEnd;
}

bool TypeTextIs(std::span<const std::uint8_t> header, std::string_view expected) {
    if (header.size() < 32) {
        return false;
    }
    return hv::bytes::FixedText(header.first(32)) == expected;
}

}  // namespace imgprcs::colour
