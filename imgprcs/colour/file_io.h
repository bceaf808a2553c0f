// Bounded reading of the driver folder's colour files: fixed-size binary prefixes and text
// lines of a known maximum length; nothing is ever sized from the file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace imgprcs::colour {

// Reads up to buffer.size() bytes; returns how many were read.
std::size_t ReadUpTo(std::FILE* file, std::span<std::uint8_t> buffer);

// Line-by-line reading with a length limit per line (newline and a carriage return before it
// not counted). A longer line is reported instead of being split or grown.
class LineReader {
  public:
    enum class Result { kLine, kEnd, kTooLong };

    LineReader(std::FILE* file, std::size_t maxLength) : file_(file), max_(maxLength) {}

    // The next line without its line end.
    Result Next(std::string& line);

  private:
    std::FILE* file_;
    std::size_t max_;
};

// The fixed type text of a binary colour file header: the NUL-terminated text in its first
// 32 bytes equals `expected`.
bool TypeTextIs(std::span<const std::uint8_t> header, std::string_view expected);

}  // namespace imgprcs::colour
