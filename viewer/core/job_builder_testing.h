// Test helper: builds job files record by record, well-formed or not, and loads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/znp_file.h"

namespace viewertest {

// Payload of a graphics-start record, by field.
struct Block {
    int colour = 1;  // carries colour
    int white = 0;   // block white value
    int whiteChar = 0;
    int repeats = 1;
    int direction = 0;
    int x = 1200;
    int y = 1200;
    int pass = 0;
    int b11 = 0;
    int b12 = 0;
    int depth = 0;  // 0 one-bit; 5 two-bit colour and white; 1 two-bit colour, one-bit white
    int b14 = 0;
    int b15 = 0;
};

class JobBuilder {
  public:
    // Appends n zero bytes without any record framing, for example as leading bytes before the
    // start record.
    JobBuilder& Zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // Appends the given bytes as they are, with no header or padding, so a test can write any byte
    // sequence it needs.
    JobBuilder& Raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    // Writes a 32-byte start record: a seven-byte head, then inkFlags at byte 12, channels at 13
    // and layers at 14, with every other byte zero.
    JobBuilder& Start(std::uint8_t inkFlags = 0x14, std::uint8_t channels = 1,
                      std::uint8_t layers = 1) {
        std::vector<std::uint8_t> r(32, 0);
        const std::uint8_t head[] = {0x1B, '|', '1', '0', '@', 0x0C, 'P'};
        std::copy(std::begin(head), std::end(head), r.begin());
        r[12] = inkFlags;
        r[13] = channels;
        r[14] = layers;
        bytes.insert(bytes.end(), r.begin(), r.end());
        return *this;
    }
    // Writes a 16-byte end record: a five-byte head followed by eleven zero bytes.
    JobBuilder& End() {
        std::vector<std::uint8_t> r(16, 0);
        const std::uint8_t head[] = {0x1B, '|', '1', '0', '$'};
        std::copy(std::begin(head), std::end(head), r.begin());
        bytes.insert(bytes.end(), r.begin(), r.end());
        return *this;
    }
    // "##", code, length, payload, zero padding to 4.
    JobBuilder& Record(int code, const std::vector<std::uint8_t>& payload) {
        // The length written counts only the payload, not the eight-byte header or the padding.
        return Header(code, static_cast<std::uint32_t>(payload.size())).Payload(payload);
    }
    // Used alone, this lets a test claim a length that differs from the payload that follows. The
    // code is written big-endian in 16 bits, so only its low 16 bits are kept. The length is
    // written big-endian in 32 bits.
    JobBuilder& Header(int code, std::uint32_t length) {
        const std::uint8_t h[] = {'#',
                                  '#',
                                  static_cast<std::uint8_t>(code >> 8),
                                  static_cast<std::uint8_t>(code),
                                  static_cast<std::uint8_t>(length >> 24),
                                  static_cast<std::uint8_t>(length >> 16),
                                  static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length)};
        bytes.insert(bytes.end(), std::begin(h), std::end(h));
        return *this;
    }
    JobBuilder& Payload(const std::vector<std::uint8_t>& payload) {
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        // Pads the whole buffer to a multiple of four, not just the payload. From an aligned
        // offset, an 8-byte header and a 5-byte payload reach 13 bytes and are padded to 16.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        return *this;
    }
    // Record 4 has 32 payload bytes: byte 0 set to 1, width at bytes 2-3 and height at bytes 4-5,
    // both big-endian in 16 bits. Larger values lose their high bits.
    JobBuilder& Platen(int width600, int height600) {
        std::vector<std::uint8_t> p(32, 0);
        p[0] = 1;
        p[2] = static_cast<std::uint8_t>(width600 >> 8);
        p[3] = static_cast<std::uint8_t>(width600);
        p[4] = static_cast<std::uint8_t>(height600 >> 8);
        p[5] = static_cast<std::uint8_t>(height600);
        return Record(4, p);
    }
    // Record 80 has 16 payload bytes and byte 4 is left zero. x and y are written big-endian at
    // bytes 6-7 and 8-9; every other field is one byte, keeping only its low 8 bits.
    JobBuilder& Graphics(const Block& b) {
        std::vector<std::uint8_t> p(16, 0);
        p[0] = static_cast<std::uint8_t>(b.colour);
        p[1] = static_cast<std::uint8_t>(b.white);
        p[2] = static_cast<std::uint8_t>(b.whiteChar);
        p[3] = static_cast<std::uint8_t>(b.repeats);
        p[5] = static_cast<std::uint8_t>(b.direction);
        p[6] = static_cast<std::uint8_t>(b.x >> 8);
        p[7] = static_cast<std::uint8_t>(b.x);
        p[8] = static_cast<std::uint8_t>(b.y >> 8);
        p[9] = static_cast<std::uint8_t>(b.y);
        p[10] = static_cast<std::uint8_t>(b.pass);
        p[11] = static_cast<std::uint8_t>(b.b11);
        p[12] = static_cast<std::uint8_t>(b.b12);
        p[13] = static_cast<std::uint8_t>(b.depth);
        p[14] = static_cast<std::uint8_t>(b.b14);
        p[15] = static_cast<std::uint8_t>(b.b15);
        return Record(80, p);
    }
    JobBuilder& GraphicsEnd() { return Record(81, std::vector<std::uint8_t>(16, 0)); }
    // Record 11 carries the mode in byte 0 of an eight-byte payload.
    JobBuilder& Compress(int mode) {
        std::vector<std::uint8_t> p(8, 0);
        p[0] = static_cast<std::uint8_t>(mode);
        return Record(11, p);
    }
    // Record 86 carries the line big-endian in bytes 0-1 of an eight-byte payload.
    JobBuilder& Lf(int line) {
        std::vector<std::uint8_t> p(8, 0);
        p[0] = static_cast<std::uint8_t>(line >> 8);
        p[1] = static_cast<std::uint8_t>(line);
        return Record(86, p);
    }
    // A raster row: skipped and cut counts in pixels, then the row data as stored.
    JobBuilder& Row(int command, int skippedPixels, int cutPixels,
                    const std::vector<std::uint8_t>& data) {
        // The four count bytes become part of the record's payload, so the record's length is 4
        // plus the data size.
        std::vector<std::uint8_t> p = {
            static_cast<std::uint8_t>(skippedPixels >> 8), static_cast<std::uint8_t>(skippedPixels),
            static_cast<std::uint8_t>(cutPixels >> 8), static_cast<std::uint8_t>(cutPixels)};
        p.insert(p.end(), data.begin(), data.end());
        return Record(command, p);
    }

    // The job built so far; every method appends to it, in call order and without checks, so
    // malformed sequences can be built.
    std::vector<std::uint8_t> bytes;
};

struct Loaded {
    int code = 0;
    std::string diagnostic;
    std::uint32_t background = 0;
};

// background starts as the given value and is passed to LoadBytes with the white channel; the
// result holds LoadBytes' return code.
inline Loaded Load(viewer::CZnpFile& f, const std::vector<std::uint8_t>& bytes,
                   int whiteChannel = 0, std::uint32_t background = 0x123456) {
    Loaded r;
    std::u16string diag;
    r.background = background;
    r.code = f.LoadBytes(bytes, diag, whiteChannel, r.background);
    // Each UTF-16 unit is cast to char, keeping only its low 8 bits, which is enough for comparing
    // ASCII diagnostics.
    for (char16_t c : diag) {
        r.diagnostic.push_back(static_cast<char>(c));
    }
    return r;
}

}  // namespace viewertest
