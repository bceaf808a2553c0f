// The checker against streams built byte by byte here, valid ones and ones with one fault each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/printdata_check.h"
#include "testing/temp_root.h"

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using hvtest::printdata::CheckPrintData;

// One fault to build into the page (all off: a valid page).
struct Knobs {
    int channels = 2;
    int arrangement = 0;
    bool checksum = false;
    int mode = 0;  // row encoding of every block
    bool secondPage = false;
    // Faults.
    int leadingZeros = 2432;
    bool swapHeader = false;
    bool omitHeadMove = false;
    bool dirtyPadding = false;
    bool wideRow = false;
    bool directoryBytesOff = false;
    bool trailerOff = false;
    bool checksumOff = false;
    bool checksumNumberOff = false;
    bool repeatCompress = false;
    bool lineGoesBack = false;
    bool shortFiller = false;
    bool jobIdOff = false;
    bool packBits80 = false;
    bool zlibTrailing = false;
    bool strayRecord = false;
    bool slotsDescend = false;
    bool graphicsEndLineOff = false;
    bool emptyLine = false;
    bool lengthPastEnd = false;
    bool oddSkip = false;
    bool mixedSets = false;
    bool layersOff = false;
    // Built-in job framing and the value rules.
    std::uint8_t whiteCode = 0;      // graphics-start byte 9 of every block
    bool secondLayerRow = false;     // a slot-5 row on line 3
    bool stepRecord = false;         // an adjustment-step record after each graphics start
    std::uint32_t previewWidth = 0;  // nonzero: the picture carries its header with this size
    std::uint32_t previewHeight = 0;
};

// Appends the low 16 bits of v, high byte first; any higher bits are dropped, so BE16(b,
// 0x01020304) appends 03 04.
void BE16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void BE32(Bytes& b, std::uint32_t v) {
    BE16(b, v >> 16);
    BE16(b, v & 0xFFFF);
}
// Appends v least significant byte first; only the job ids in the start and end frames use this
// order, while record fields are big-endian.
void LE32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Builds one or two pages of print data in out_, shaped by the Knobs it reads; each fault knob
// changes exactly the bytes the matching test expects the checker to reject.
class Builder {
  public:
    explicit Builder(const Knobs& k) : k_(k) {}

    // Each page carries its own job id so the second page's start and end frames differ from the
    // first's.
    Bytes Build() {
        Page(0x01020304);
        if (k_.secondPage) {
            Page(0x0A0B0C0D);
        }
        return out_;
    }

  private:
    // Adds the stream as big-endian 32-bit words from `from` to the end, wrapping modulo 2^32; a
    // short final word is filled with zeros at its tail. The filled zeros equal the padding Pad
    // later writes, so summing before padding gives the same value. Example: 23 23 00 04 00 00 00
    // 08 sums to 0x23230004 + 0x00000008 = 0x2323000C.
    std::uint32_t Sum(std::size_t from) const {
        std::uint32_t s = 0;
        for (std::size_t i = from; i < out_.size(); i += 4) {
            std::uint8_t w[4] = {0, 0, 0, 0};
            for (std::size_t j = 0; j < 4 && i + j < out_.size(); ++j) {
                w[j] = out_[i + j];
            }
            s += (std::uint32_t{w[0]} << 24) | (std::uint32_t{w[1]} << 16) |
                 (std::uint32_t{w[2]} << 8) | w[3];
        }
        return s;
    }

    // Aligns to the absolute stream size, not the record's start; records still start on 4-byte
    // boundaries because the 2432 leading zeros and the 32-byte start frame are both multiples of
    // 4.
    void Pad() {
        while (out_.size() % 4 != 0) {
            out_.push_back(0);
        }
    }

    // A record; followed by its checksum record in checksum mode unless `sum` is false.
    std::size_t Rec(std::uint16_t code, const Bytes& payload, bool sum = true) {
        const std::size_t at = out_.size();
        out_.push_back('#');
        out_.push_back('#');
        BE16(out_, code);
        BE32(out_, static_cast<std::uint32_t>(payload.size()));
        out_.insert(out_.end(), payload.begin(), payload.end());
        const std::uint32_t s = Sum(at);
        Pad();
        const std::size_t size = out_.size() - at;
        // The 0x22 payload is five bytes, so 8 + 5 = 13 bytes are padded to 16 and the last byte
        // is certain to be padding; the sum was taken before this, so a checksum does not cover
        // the dirty byte.
        if (k_.dirtyPadding && code == 0x22) {
            out_.back() = 1;
        }
        if (k_.checksum && sum) {
            Bytes c;
            // counter_ points at the current stream's counter, so checksum records are numbered 1,
            // 2, 3 within each stream; the fault bumps only the number that follows record 2D.
            BE32(c, ++*counter_ + (k_.checksumNumberOff && code == 0x2D ? 1 : 0));
            // The fault adds one to the sum after every line record 56.
            BE32(c, s + (k_.checksumOff && code == 0x56 ? 1 : 0));
            // Passing false keeps checksum records from getting checksums of their own and ends
            // the recursion.
            Rec(0x31, c, false);
        }
        return size;
    }

    // Payload is the big-endian skip, the big-endian cut, then the data encoded as k_.mode says;
    // mode 0 leaves the data raw.
    Bytes Row(std::uint16_t skip, std::uint16_t cut, Bytes data) {
        Bytes p;
        BE16(p, skip);
        BE16(p, cut);
        if (k_.mode == 1) {
            // One PackBits literal run: a count byte of length minus one, then the bytes, so {FF,
            // 0F} becomes {01, FF, 0F}; the data must not be empty.
            Bytes enc = {static_cast<std::uint8_t>(data.size() - 1)};
            enc.insert(enc.end(), data.begin(), data.end());
            if (k_.packBits80) {
                enc.insert(enc.begin(), {0x80, 0x00});
            }
            data = enc;
        } else if (k_.mode == 2) {
            // 64 bytes is room for the zlib form of these rows of at most five bytes; compress2
            // takes n as the buffer size and sets it to the length it wrote.
            Bytes enc(64);
            uLongf n = enc.size();
            compress2(enc.data(), &n, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
            enc.resize(n);
            if (k_.zlibTrailing) {
                enc.push_back(0);
            }
            data = enc;
        }
        p.insert(p.end(), data.begin(), data.end());
        return p;
    }

    // Lays out one page: the leading zeros, a 32-byte start frame, the header records, one
    // graphics block per channel, the directory and dot records, an end frame and zero filler.
    // Each stream's checksum numbers restart at 1 on every page.
    void Page(std::uint32_t jobId) {
        const std::size_t start = out_.size();
        out_.insert(out_.end(), static_cast<std::size_t>(k_.leadingZeros), 0);
        std::uint32_t stream0 = 0;
        counter_ = &stream0;
        const std::size_t startRec = out_.size();
        // Start frame bytes 0-7 are this fixed prefix, 8-11 the job id, 12 the byte 0x14, 13 and
        // 14 the channel count twice, 15 the arrangement and 16-31 zeros; the mismatch test pokes
        // these offsets.
        out_.insert(out_.end(), {0x1B, '|', '1', '0', '@', 0x0C, 'P', 0});
        LE32(out_, jobId);
        out_.insert(out_.end(), {0x14, static_cast<std::uint8_t>(k_.channels),
                                 static_cast<std::uint8_t>(k_.channels + (k_.layersOff ? 1 : 0)),
                                 static_cast<std::uint8_t>(k_.arrangement)});
        out_.insert(out_.end(), 16, 0);
        if (k_.checksum) {
            Bytes c;
            BE32(c, ++stream0);
            // The start frame's checksum covers it from its first byte, leaving out the leading
            // zeros.
            BE32(c, Sum(startRec));
            Rec(0x31, c, false);
        }
        Bytes b;
        Rec(0x6F, {static_cast<std::uint8_t>(k_.arrangement == 1), 0, 0, 0});
        Rec(0x70, Bytes(16, 0));
        // Payload byte 58 lies at record byte 8 + 58 = 66, the byte the host-system mismatch case
        // changes.
        b.assign(64, 0);
        b[58] = 1;
        Rec(0x71, b);
        b.assign(32, 0);
        b[2] = 1;
        Rec(0x33, b);
        b.assign(32, 0);
        // Payload byte 1 is record byte 9, the driver-settings byte the mismatch test sets to 8.
        b[1] = 7;
        Rec(0x2D, b);
        Rec(0x2C, Bytes(32, 0xFE));
        b.assign(32, 0);
        b[0] = 1;
        const Bytes platen = b;
        const Bytes copies = {0, 1, 0, 0, 0, 0, 0, 0};
        if (k_.swapHeader) {
            Rec(0x05, copies);
            Rec(0x04, platen);
        } else {
            Rec(0x04, platen);
            Rec(0x05, copies);
        }
        Rec(0x22, {'j', 'o', 'b', '1', 0});
        if (k_.strayRecord) {
            Rec(0x52, {});
        }
        if (!k_.omitHeadMove) {
            Rec(0x08, Bytes(8, 0));
        }
        // With a preview size set, the bytes after the PNG signature are an IHDR chunk that holds
        // the width and height; otherwise three filler bytes give a picture without its size.
        Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (k_.previewWidth != 0) {
            png.insert(png.end(), {0, 0, 0, 13, 'I', 'H', 'D', 'R'});
            BE32(png, k_.previewWidth);
            BE32(png, k_.previewHeight);
            png.insert(png.end(), {8, 2, 0, 0, 0});
        } else {
            png.insert(png.end(), {1, 2, 3});
        }
        // Arrangement 1 puts the picture before the graphics blocks, arrangement 2 after the
        // trailer records, and arrangement 0 leaves it out.
        if (k_.arrangement == 1) {
            Rec(0x65, png);
        }
        // The directory entry for one channel needs a copy of its graphics-start payload and the
        // total size of its block's records.
        struct Dir {
            Bytes graphics;
            std::uint32_t bytes;
        };
        std::vector<Dir> dirs;
        for (int c = 0; c < k_.channels; ++c) {
            // In arrangement 1 channel c uses stream c + 1, so every channel gets a fresh counter;
            // otherwise channel 0 goes on numbering stream 0 after the header records.
            const int stream = k_.arrangement == 1 ? c + 1 : c;
            std::uint32_t own = 0;
            counter_ = stream == 0 ? &stream0 : &own;
            Bytes g(16, 0);
            g[0] = 1;
            g[1] = k_.whiteCode;
            g[3] = 1;
            g[4] = k_.mode == 1;
            g[6] = 0x04;
            g[7] = 0xB0;
            g[8] = 0x04;
            g[9] = 0xB0;
            std::uint32_t bytes = 0;
            bytes += static_cast<std::uint32_t>(Rec(0x50, g));
            if (k_.stepRecord) {
                bytes += static_cast<std::uint32_t>(Rec(0x73, {0xFD, 0x03, 0, 0, 0, 0, 0, 0}));
            }
            bytes += static_cast<std::uint32_t>(
                Rec(0x0B, {static_cast<std::uint8_t>(k_.mode), 0, 0, 0, 0, 0, 0, 0}));
            if (k_.repeatCompress) {
                bytes += static_cast<std::uint32_t>(
                    Rec(0x0B, {static_cast<std::uint8_t>(k_.mode), 0, 0, 0, 0, 0, 0, 0}));
            }
            // Line 0: slot 0, 8 + 16 + 8 = 32 pixels.
            bytes += static_cast<std::uint32_t>(Rec(0x56, {0, 0, 0, 0, 0, 0, 0, 0}));
            if (k_.emptyLine) {
                bytes += static_cast<std::uint32_t>(Rec(0x56, {0, 1, 0, 0, 0, 0, 0, 0}));
            }
            // Skip 8, two data bytes (16 pixels) and cut 8 make the 32-pixel width; the odd skip 4
            // + 16 + 12 keeps 32 but is not whole bytes. The mixed-sets fault uses code 5B in
            // place of 57 for channel 1 only.
            bytes += static_cast<std::uint32_t>(
                Rec(k_.mixedSets && c == 1 ? 0x5B : 0x57,
                    Row(k_.oddSkip ? 4 : 8, k_.oddSkip ? 12 : 8, {0xFF, 0x0F})));
            // Line 3: slots 0 and 2 (1 and 3 pixels of data bytes).
            const std::uint16_t l3 = k_.lineGoesBack ? 0 : 3;
            bytes += static_cast<std::uint32_t>(
                Rec(0x56, {static_cast<std::uint8_t>(l3 >> 8), static_cast<std::uint8_t>(l3), 0, 0,
                           0, 0, 0, 0}));
            const std::uint16_t first = k_.slotsDescend ? 0x59 : 0x57;
            const std::uint16_t second = k_.slotsDescend ? 0x57 : 0x59;
            // Skip 0, one byte of 8 pixels and cut 24 make 32 pixels; the second row's skip 8 and
            // three bytes make 8 + 24 = 32.
            bytes += static_cast<std::uint32_t>(Rec(first, Row(0, 24, {0x80})));
            bytes += static_cast<std::uint32_t>(
                Rec(second, Row(8, 0, {1, 2, k_.wideRow ? std::uint8_t{3} : std::uint8_t{0x10}})));
            if (k_.secondLayerRow) {
                bytes += static_cast<std::uint32_t>(Rec(0x64, Row(0, 24, {0x80})));
            }
            if (k_.wideRow) {
                // One byte more than the page's width.
                bytes += static_cast<std::uint32_t>(Rec(0x5A, Row(0, 0, {1, 2, 3, 4, 5})));
            }
            Bytes end(16, 0);
            // Byte 3 must name the last line written, 3.
            end[3] = k_.graphicsEndLineOff ? 2 : 3;
            bytes += static_cast<std::uint32_t>(Rec(0x51, end));
            dirs.push_back({g, bytes});
        }
        // Any checksum record after the blocks, such as the one after the arrangement-2 picture,
        // goes on numbering stream 0.
        counter_ = &stream0;
        const std::size_t trailerStart = out_.size();
        Bytes dir;
        // Each entry is 32 bytes: the 16-byte graphics start, the block's byte count, then 0, 3, 2
        // and 0.
        for (const auto& d : dirs) {
            dir.insert(dir.end(), d.graphics.begin(), d.graphics.end());
            BE32(dir, d.bytes + (k_.directoryBytesOff ? 4 : 0));
            BE16(dir, 0);
            BE16(dir, 3);
            BE32(dir, 2);
            BE32(dir, 0);
        }
        Rec(0x54, dir, false);
        // 136 bytes: bytes 0, 16, ..., 112 hold 0 to 7 and every other byte is zero.
        Bytes dots(136, 0);
        for (int i = 0; i < 8; ++i) {
            dots[16 * i] = static_cast<std::uint8_t>(i);
        }
        Rec(0x53, dots, false);
        // The trailer length counts the directory and dot records plus, in arrangement 2, the
        // picture without its checksum record.
        std::size_t trailer = out_.size() - trailerStart;
        if (k_.arrangement == 2) {
            trailer += Rec(0x65, png);
        }
        // The end frame repeats the job id little-endian, then gives the trailer length
        // big-endian.
        out_.insert(out_.end(), {0x1B, '|', '1', '0', '$', 0, 0, 0});
        LE32(out_, k_.jobIdOff ? jobId + 1 : jobId);
        BE32(out_, static_cast<std::uint32_t>(trailer + (k_.trailerOff ? 4 : 0)));
        // Counts from the page's first leading zero, so the filler makes the whole page a multiple
        // of 2048.
        const std::size_t length = out_.size() - start;
        // Rounds up to a multiple of 2048 and then adds one more 2048-byte block of zeros.
        // Example: a length of 3000 leaves 3000 % 2048 = 952, and 1096 + 2048 = 3144 filler bytes
        // bring the page to 6144; a length of 4096 gets exactly 2048.
        std::size_t filler = (2048 - length % 2048) % 2048 + 2048;
        if (k_.shortFiller) {
            filler -= 4;
        }
        out_.insert(out_.end(), filler, 0);
        // Appends the leading zeros and only the first five bytes of another start frame, so a
        // next page seems to start but is cut.
        if (k_.lengthPastEnd) {
            out_.insert(out_.end(), 2432, 0);
            out_.insert(out_.end(), {0x1B, '|', '1', '0', '@'});
        }
    }

    // A reference: the Knobs must outlive the Builder.
    const Knobs& k_;
    Bytes out_;
    // Points at a counter local to Page, so it is only used while Page runs.
    std::uint32_t* counter_ = nullptr;
};

Bytes Build(const Knobs& k) {
    return Builder(k).Build();
}

TEST(PrintDataChecker, AcceptsValidPagesInEveryLayout) {
    for (int arrangement = 0; arrangement <= 2; ++arrangement) {
        for (int mode = 0; mode <= 2; ++mode) {
            for (bool checksum : {false, true}) {
                Knobs k;
                k.arrangement = arrangement;
                k.mode = mode;
                k.checksum = checksum;
                k.secondPage = mode == 1;
                const Bytes s = Build(k);
                const auto r = CheckPrintData(s);
                ASSERT_TRUE(r.ok) << "arrangement " << arrangement << " mode " << mode
                                  << " checksum " << checksum << ": " << r.Describe();
                ASSERT_EQ(r.pages.size(), k.secondPage ? 2u : 1u);
                const auto& p = r.pages[0];
                EXPECT_EQ(p.width, 32u);
                EXPECT_EQ(p.channels.size(), 2u);
                EXPECT_EQ(p.checksumMode, checksum);
                EXPECT_EQ(p.size % 2048, 0u);
                EXPECT_EQ(p.channels[1].lineFeeds, 2u);
                EXPECT_EQ(p.channels[1].rows, 3u);
            }
        }
    }
}

TEST(PrintDataChecker, HandsEveryDecodedRowToTheCaller) {
    Knobs k;
    k.mode = 2;
    std::vector<std::string> rows;
    hvtest::printdata::CheckOptions o;
    o.onRow = [&](const hvtest::printdata::RowEvent& e) {
        std::string s = std::to_string(e.channel) + ":" + std::to_string(e.line) + ":" +
                        std::to_string(e.slot) + ":" + std::to_string(e.skipped) + ":";
        for (auto v : e.decoded) {
            s += std::to_string(v) + ",";
        }
        rows.push_back(s);
    };
    const Bytes s = Build(k);
    ASSERT_TRUE(CheckPrintData(s, o).ok);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "0:0:0:8:255,15,");
    EXPECT_EQ(rows[2], "0:3:2:8:1,2,16,");
}

// Each case flips one knob on an otherwise valid page and expects the first error to contain the
// given text.
TEST(PrintDataChecker, FindsEachFault) {
    struct Case {
        const char* name;
        void (*set)(Knobs&);
        const char* error;  // part of the message
    };
    const Case cases[] = {
        {"leading zeros", [](Knobs& k) { k.leadingZeros = 2431; }, "zero bytes, not 2432"},
        {"header order", [](Knobs& k) { k.swapHeader = true; }, "out of order"},
        {"missing header record", [](Knobs& k) { k.omitHeadMove = true; }, "lacks record 08"},
        {"stray record", [](Knobs& k) { k.strayRecord = true; }, "does not belong"},
        {"padding", [](Knobs& k) { k.dirtyPadding = true; }, "non-zero padding"},
        {"row width", [](Knobs& k) { k.wideRow = true; }, "pixels in a page of 32"},
        {"directory bytes", [](Knobs& k) { k.directoryBytesOff = true; }, "directory entry 0"},
        {"trailer length", [](Knobs& k) { k.trailerOff = true; }, "trailer length"},
        {"checksum value",
         [](Knobs& k) {
             // The checksum faults need checksum mode on, or no checksum records are written.
             k.checksum = true;
             k.checksumOff = true;
         },
         "checksum"},
        {"checksum number",
         [](Knobs& k) {
             k.checksum = true;
             k.checksumNumberOff = true;
         },
         "checksum record number"},
        {"repeated compress", [](Knobs& k) { k.repeatCompress = true; }, "repeats mode"},
        {"line goes back", [](Knobs& k) { k.lineGoesBack = true; }, "LF line 0 after line 0"},
        {"short filler", [](Knobs& k) { k.shortFiller = true; }, "filler"},
        {"job id", [](Knobs& k) { k.jobIdOff = true; }, "job id"},
        {"PackBits 0x80",
         [](Knobs& k) {
             // packBits80 only affects mode 1 rows, as zlibTrailing only affects mode 2.
             k.mode = 1;
             k.packBits80 = true;
         },
         "PackBits"},
        {"zlib trailing byte",
         [](Knobs& k) {
             k.mode = 2;
             k.zlibTrailing = true;
         },
         "zlib"},
        {"slots descend", [](Knobs& k) { k.slotsDescend = true; }, "slot 0 after slot 2"},
        {"graphics end line", [](Knobs& k) { k.graphicsEndLineOff = true; }, "graphics end line"},
        {"empty line", [](Knobs& k) { k.emptyLine = true; }, "no raster row"},
        {"truncated next page", [](Knobs& k) { k.lengthPastEnd = true; }, "start record"},
        {"skip not whole bytes", [](Knobs& k) { k.oddSkip = true; }, "whole bytes"},
        {"mixed code sets", [](Knobs& k) { k.mixedSets = true; }, "both code sets"},
        {"layer count", [](Knobs& k) { k.layersOff = true; }, "layers"},
    };
    for (const auto& c : cases) {
        Knobs k;
        c.set(k);
        const Bytes s = Build(k);
        const auto r = CheckPrintData(s);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.Describe();
    }
}

// The framing of the maintenance tool's built-in jobs passes only in their mode; the value rules
// note a problem and read on, so one stream shows all of them with their offsets.
TEST(PrintDataChecker, BuiltInFramingAndValueRules) {
    // Ignores both arguments and always reports 138×159, so only previews of that size match.
    const auto previewSize =
        [](std::uint16_t, std::uint16_t) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        return std::pair{138u, 159u};
    };
    struct Case {
        const char* name;
        void (*set)(Knobs&);
        bool builtIn;
        const char* error;  // nullptr: the stream passes
    };
    const Case cases[] = {
        {"five channels", [](Knobs& k) { k.channels = 5; }, false, "5 channels"},
        {"five channels, built-in", [](Knobs& k) { k.channels = 5; }, true, nullptr},
        {"step records", [](Knobs& k) { k.stepRecord = true; }, false, "compress record"},
        {"step records, built-in", [](Knobs& k) { k.stepRecord = true; }, true, nullptr},
        {"second layer under two layers",
         [](Knobs& k) {
             k.whiteCode = 3;
             k.secondLayerRow = true;
         },
         false, nullptr},
        {"second layer under one layer",
         [](Knobs& k) {
             k.whiteCode = 1;
             k.secondLayerRow = true;
         },
         false, "second-white-layer row under white code 1"},
        {"preview of the platen's size",
         [](Knobs& k) {
             k.arrangement = 2;
             k.previewWidth = 138;
             k.previewHeight = 159;
         },
         false, nullptr},
        {"preview of another size",
         [](Knobs& k) {
             k.arrangement = 2;
             k.previewWidth = 300;
             k.previewHeight = 113;
         },
         false, "preview picture of 300x113"},
        {"preview without its size", [](Knobs& k) { k.arrangement = 2; }, false,
         "without its size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Knobs k;
        c.set(k);
        hvtest::printdata::CheckOptions o;
        // The same knobs are run with and without the built-in-job framing to show which faults
        // that mode allows.
        o.builtInJobs = c.builtIn;
        o.previewSize = previewSize;
        const auto r = CheckPrintData(Build(k), o);
        if (c.error == nullptr) {
            EXPECT_TRUE(r.ok) << r.Describe();
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.Describe();
        }
    }

    // Both value rules broken (the row rule in both blocks): three problems, the page still read
    // to its end.
    Knobs k;
    k.whiteCode = 1;
    k.secondLayerRow = true;
    k.arrangement = 2;
    k.previewWidth = 300;
    k.previewHeight = 113;
    hvtest::printdata::CheckOptions o;
    o.previewSize = previewSize;
    const auto r = CheckPrintData(Build(k), o);
    EXPECT_FALSE(r.ok);
    // Two row-rule problems (one per channel block) come before the preview problem, because
    // arrangement 2 writes the picture after both blocks.
    ASSERT_EQ(r.problems.size(), 3u) << r.Describe();
    EXPECT_EQ(r.pages.size(), 1u);
    EXPECT_LT(r.problems[0].offset, r.problems[1].offset);
    EXPECT_LT(r.problems[1].offset, r.problems[2].offset);
    EXPECT_NE(r.problems[2].text.find("preview"), std::string::npos);
}

// A mismatch names the value found and the one expected.
TEST(PrintDataChecker, MismatchesNameTheValueAndTheExpectedOne) {
    const Bytes valid = Build(Knobs{});
    // With the default 2432 leading zeros, the start frame begins at this offset.
    constexpr std::size_t kStart = 2432;
    // Finds the first record whose code has a zero high byte and the given low byte; 0x23 is '#'.
    // All the calls run while the cases array is built, before any byte is changed.
    const auto record = [&](std::uint8_t code) {
        for (std::size_t i = kStart; i + 4 <= valid.size(); ++i) {
            if (valid[i] == 0x23 && valid[i + 1] == 0x23 && valid[i + 2] == 0 &&
                valid[i + 3] == code) {
                return i;
            }
        }
        ADD_FAILURE() << "no record " << int{code};
        return std::size_t{0};
    };
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        const char* error;
    } cases[] = {
        {"not print data", 0, 0x89,
         "not a print-data file: it starts with 89, not with the 2432 zero bytes of the filler"},
        {"ink flags", kStart + 12, 0x05, "ink flags 05, not 04, 10 or 14"},
        {"channels", kStart + 13, 9, "9 channels, not 1 to 4"},
        {"arrangement", kStart + 15, 3, "output arrangement 3, not 0 to 2"},
        {"start record zeros", kStart + 20, 7,
         "start record: bytes 16-31 must be zero, byte 20 is 07"},
        {"host system", record(0x71) + 66, 2, "host system byte 66 is 2, not 1"},
        {"driver settings", record(0x2D) + 9, 8, "driver settings version 8, not 7"},
        {"platen", record(0x04) + 8, 2, "platen bytes 8-9 are 02 00, not 01 00"},
        {"head move", record(0x08) + 8, 2, "head move mode 2, not 0 or 1"},
        {"graphics start", record(0x50) + 13, 1, "channel 0: graphics start byte 13 is 1, not 0"},
    };
    for (const auto& c : cases) {
        Bytes s = valid;
        // One changed byte per copy; the error must match exactly, so it is the first problem the
        // checker reports.
        s[c.at] = c.value;
        const auto r = CheckPrintData(s);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

// Every seventh prefix length from 0 is tried; even prefixes that stop inside the filler must fail
// because the page is then shorter than its 2048-byte multiple.
TEST(PrintDataChecker, NeverReadsPastACutStream) {
    const Bytes s = Build(Knobs{});
    for (std::size_t n = 0; n < s.size(); n += 7) {
        const Bytes cut(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(CheckPrintData(cut).ok) << n;
    }
}

struct Checked {
    // Also stays -1 when the spawn fails or the child ends by a signal.
    int code = -1;  // -1: killed after 20 s
    std::string out;
};

// Runs hvq9-check-printdata on one file; a run that hangs is ended.
Checked RunChecker(const std::filesystem::path& file, const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "checker.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to the file, truncated on each run so an earlier case's output
    // cannot show through.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = HVQ9_CHECK_PRINTDATA, arg = file.string();
    // posix_spawn wants non-const char*, so the path and argument are first copied into mutable
    // strings.
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    Checked r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // WNOHANG returns 0 while the child runs; polling every 20 ms until the deadline, then
        // SIGKILL and a blocking wait to reap it.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The file is read even when the spawn failed, so the output is whatever it held.
    r.out = hvtest::ReadFile(out);
    return r;
}

// The program names what it was given when that is no print-data file (a pipe is never waited
// on), and shows every name with its control characters escaped.
TEST(CheckPrintDataProgram, NamesWhatItWasGivenAndEscapesNames) {
    const hvtest::TempRoot root;
    const std::filesystem::path dir = root.path();
    const Bytes valid = Build(Knobs{});
    // The control byte in the name must come out as the escaped text \x1b in the program's output.
    hvtest::WriteFile(dir / "page\x1b[2J.prn", std::string(valid.begin(), valid.end()));
    std::filesystem::create_directories(dir / "jobs");
    // A FIFO here would block any reader with no writer; the 20-second deadline in RunChecker ends
    // such a run.
    ASSERT_EQ(::mkfifo((dir / "pipe.prn").c_str(), 0600), 0);
    // The length 16 is needed because the string holds NUL bytes.
    hvtest::WriteFile(dir / "picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    const struct {
        std::filesystem::path file;
        int code;
        std::string out;
    } cases[] = {
        {dir / "page\x1b[2J.prn", 0, "\"" + dir.string() + "/page\\x1b[2J.prn\": ok, 1 page\n"},
        {dir / "jobs", 1,
         "\"" + dir.string() + "/jobs\": problems\n  a folder, not a print-data file\n"},
        {dir / "pipe.prn", 1,
         "\"" + dir.string() + "/pipe.prn\": problems\n  a FIFO, not a print-data file\n"},
        {"/dev/null", 1, "\"/dev/null\": problems\n  a device, not a print-data file\n"},
        {dir / "missing.prn", 1,
         "\"" + dir.string() + "/missing.prn\": problems\n  no such file\n"},
        {dir / "picture.png", 1,
         "\"" + dir.string() +
             "/picture.png\": problems, 0 pages\n  problem at byte 0: not a print-data file: it "
             "starts with 89, not with the 2432 zero bytes of the filler\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const Checked r = RunChecker(c.file, dir);
        EXPECT_EQ(r.code, c.code);
        // Only the start of the output is compared, so anything the program prints after it is
        // allowed.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.out;
    }
}

}  // namespace
