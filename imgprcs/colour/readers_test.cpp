// Every colour-file reader against corrupt files: short, wrong type text, wrong version or
// kind, out-of-range and non-number values, each with the code its format gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "colour_files_testing.h"
#include "imgprcs/colour/auto_setting.h"
#include "imgprcs/colour/calibration.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/colour/lut.h"
#include "imgprcs/colour/lut_adjust.h"
#include "imgprcs/colour/white_amount.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs::colour {
namespace {

using colourtest::Bytes;

// One mutation of a valid file, paired with the code its reader must return for it.
struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;  // applied to a valid file
    std::int32_t expected;
};

// root_ is constructed before SetUp runs, so it is in place when the basic set is written. Names
// such as c6.znc, l3.znl and HVQ9.znw5, which the tests open without writing them, come from that
// set.
class Readers : public ::testing::Test {
  protected:
    std::filesystem::path Dir() const { return hv::folders::DriverDir(); }
    void SetUp() override { colourtest::WriteBasicSet(Dir()); }
    hvtest::TempRoot root_;
};

// Writes v little-endian into the four bytes at offset at, which must lie inside b. The headers
// keep a version or kind at 32 and a further value at 36.
void SetLE32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The parser works on bytes in memory. Extra bytes after a valid file are accepted, while a cut to
// 159 bytes, an empty buffer, a changed or unterminated 32-byte type text, or version 4 at offset
// 32 each give the format code.
TEST_F(Readers, AutoSettingFile) {
    const Bytes good = colourtest::AutoSettingFile(180, 150, 1.0f, 0.1f);
    const std::vector<DamageCase> cases = {
        {"valid", [](Bytes&) {}, 0},
        {"longer file", [](Bytes& b) { b.resize(400, 7); }, 0},
        {"one byte short", [](Bytes& b) { b.resize(159); }, kErrAutoSettingFormat},
        {"empty", [](Bytes& b) { b.clear(); }, kErrAutoSettingFormat},
        {"type text", [](Bytes& b) { b[0] = 'z'; }, kErrAutoSettingFormat},
        {"unterminated type", [](Bytes& b) { std::memset(b.data(), 'Z', 32); },
         kErrAutoSettingFormat},
        {"version 4", [](Bytes& b) { SetLE32(b, 32, 4); }, kErrAutoSettingFormat},
    };
    for (const DamageCase& c : cases) {
        Bytes b = good;
        c.damage(b);
        AutoSettingFile a;
        EXPECT_EQ(ParseAutoSetting(b, a), c.expected) << c.name;
    }
    // With auto setting on and no HVQ9.zna in the folder, ApplyAutoSetting fails to open the file
    // but has already filled lutPath.
    ImgProcessSettings s{};
    ImgJobParams job{};
    s.applyAutoSetting = 1;
    EXPECT_EQ(ApplyAutoSetting(s, job), kErrAutoSettingOpen);  // no "HVQ9.zna" in the folder
    // The paths are set even though the file is missing.
    EXPECT_NE(std::string(s.lutPath).find("HVQ9N_CO.znl"), std::string::npos);
}

TEST_F(Readers, CalibrationTable) {
    const auto curve = colourtest::PowerCurve(1.0, 65280);
    // A version-6 table of four identical curves, the form that loads without white ink.
    const Bytes good6 = colourtest::CalibrationFile(6, {curve, curve, curve, curve});
    const std::vector<DamageCase> cases = {
        {"valid", [](Bytes&) {}, 0},
        {"header short", [](Bytes& b) { b.resize(100); }, kErrCalibrationHeader},
        {"type text", [](Bytes& b) { b[3] = 'x'; }, kErrCalibrationHeader},
        {"version 10 without white", [](Bytes& b) { SetLE32(b, 32, 10); }, kErrCalibrationHeader},
        {"value 15 at 36", [](Bytes& b) { SetLE32(b, 36, 15); }, kErrCalibrationHeader},
        {"last block short", [](Bytes& b) { b.pop_back(); }, kErrCalibrationData},
        {"no blocks", [](Bytes& b) { b.resize(116); }, kErrCalibrationData},
    };
    // Each damaged copy is written as t.znc and loaded by name. A cut to 100 bytes fails the
    // header, while a cut to 116 passes it and fails on data, so the header ends at 116.
    for (const DamageCase& c : cases) {
        Bytes b = good6;
        c.damage(b);
        colourtest::Write(Dir() / "t.znc", b);
        std::unique_ptr<CalibrationCurves> curves;
        CalibrationInput in;
        in.calibrationPath = "t.znc";
        EXPECT_EQ(CalibrationCurves::Load(in, curves), c.expected) << c.name;
        // The output pointer is set only on success and stays empty on every failure.
        EXPECT_EQ(curves != nullptr, c.expected == 0) << c.name;
    }
    // A version-6 table with white ink, and version 10 without it.
    std::unique_ptr<CalibrationCurves> curves;
    CalibrationInput in;
    in.calibrationPath = "c6.znc";
    in.whiteInk = 1;
    // A version that does not match the white-ink setting gives the header code, not the data
    // code.
    EXPECT_EQ(CalibrationCurves::Load(in, curves), kErrCalibrationHeader);
    in.calibrationPath = "c10.znc";
    in.whiteInk = 0;
    EXPECT_EQ(CalibrationCurves::Load(in, curves), kErrCalibrationHeader);
    // A name with no file behind it gives the open code rather than a header code.
    in.calibrationPath = "missing.znc";
    EXPECT_EQ(CalibrationCurves::Load(in, curves), kErrCalibrationOpen);
    // A path outside the driver folder is not opened.
    const std::string outside = (root_.path() / "c6.znc").string();
    in.calibrationPath = outside;
    // The file really exists at that absolute path, so the refusal comes from its location, not
    // from its absence.
    colourtest::Write(root_.path() / "c6.znc", good6);
    EXPECT_EQ(CalibrationCurves::Load(in, curves), kErrCalibrationOpen);
}

TEST_F(Readers, GammaFile) {
    const std::string good = colourtest::GammaText(1.0, 1.0);
    struct TextCase {
        const char* name;
        std::string text;
        std::int32_t expected;
    };
    // Builds eleven lines of three comma-separated fields and replaces line n with the given text.
    // Eleven is the line count a valid file has, since the ten-line case is refused.
    const auto withLine = [&](int n, const std::string& line) {
        std::string t;
        for (int i = 0; i < 11; ++i) {
            t += i == n ? line : "0,1.00,1.00";
            t += "\n";
        }
        return t;
    };
    // The second and third fields must be finite numbers from 0.1 to 10 inclusive. The first field
    // is not checked, since 'x' and -5 pass. A trailing CR is allowed, and a 31-character line is
    // accepted while a 32-character one is refused.
    const std::vector<TextCase> cases = {
        {"valid", good, 0},
        {"valid with CRLF", withLine(3, "x,0.5,2.0\r"), 0},
        {"bounds inclusive", withLine(0, "-5,0.1,10"), 0},
        {"ten lines", good.substr(0, good.rfind('5') - 1), kErrCalibrationData},
        {"no comma", withLine(4, "0 1.0 1.0"), kErrCalibrationData},
        {"below 0.1", withLine(4, "0,0.09,1.0"), kErrCalibrationData},
        {"above 10", withLine(4, "0,1.0,10.5"), kErrCalibrationData},
        {"negative gamma", withLine(4, "0,-1.0,1.0"), kErrCalibrationData},
        {"negative black gamma", withLine(4, "0,1.0,-2.0"), kErrCalibrationData},
        {"not a number", withLine(4, "0,nan,1.0"), kErrCalibrationData},
        {"infinite", withLine(4, "0,1.0,inf"), kErrCalibrationData},
        {"no second number", withLine(4, "0,1.0"), kErrCalibrationData},
        {"empty field", withLine(4, "0,,1.0"), kErrCalibrationData},
        {"line of 31", withLine(4, "0,1." + std::string(25, '0') + ",1"), 0},
        {"line of 32", withLine(4, "0,1." + std::string(26, '0') + ",1"), kErrCalibrationData},
        {"empty file", "", kErrCalibrationData},
    };
    // LoadGammaFile takes no name and reads HVQ9.zncb from the driver folder, so each case
    // overwrites that file.
    for (const TextCase& c : cases) {
        colourtest::Write(Dir() / "HVQ9.zncb", c.text);
        GammaTable g;
        EXPECT_EQ(LoadGammaFile(g), c.expected) << c.name;
    }
    // With the file gone, the open code comes back instead of the data code.
    std::filesystem::remove(Dir() / "HVQ9.zncb");
    GammaTable g;
    EXPECT_EQ(LoadGammaFile(g), kErrCalibrationOpen);
}

TEST_F(Readers, BalanceOutsideItsRangeIsRefused) {
    // Both values just outside the range are refused with the data code, and so is INT32_MIN,
    // whose negation does not fit in 32 bits. The value goes into the third balance slot.
    for (const std::int32_t balance : {-6, 6, std::numeric_limits<std::int32_t>::min()}) {
        CalibrationInput in;
        in.calibrationPath = "c6.znc";
        in.balance = {0, 0, balance, 0};
        std::unique_ptr<CalibrationCurves> curves;
        EXPECT_EQ(CalibrationCurves::Load(in, curves), kErrCalibrationData) << balance;
    }
}

TEST_F(Readers, LutFile) {
    // After the 116-byte header, with its kind at 32, come 16-bit little-endian node values. Bytes
    // F1 0F at value 777 make 4081, one above the highest accepted value 4080 (F0 0F).
    // Out-of-range values share the short code with missing ones.
    const Bytes good2 = colourtest::LutFile(colourtest::SmoothNodes(4), 2);
    const std::vector<DamageCase> cases = {
        {"valid", [](Bytes&) {}, 0},
        {"longer", [](Bytes& b) { b.push_back(1); }, 0},
        {"header short", [](Bytes& b) { b.resize(50); }, kErrLutHeader},
        {"type text", [](Bytes& b) { b[7] = '_'; }, kErrLutHeader},
        {"kind 3", [](Bytes& b) { SetLE32(b, 32, 3); }, kErrLutHeader},
        {"nodes short", [](Bytes& b) { b.pop_back(); }, kErrLutShort},
        {"no nodes", [](Bytes& b) { b.resize(116); }, kErrLutShort},
        {"node 4081", [](Bytes& b) { b[116 + 2 * 777] = 0xF1, b[117 + 2 * 777] = 0x0F; },
         kErrLutShort},
        {"node 65535", [](Bytes& b) { b[b.size() - 1] = 0xFF, b[b.size() - 2] = 0xFF; },
         kErrLutShort},
        {"node 4080", [](Bytes& b) { b[116] = 0xF0, b[117] = 0x0F; }, 0},
    };
    for (const DamageCase& c : cases) {
        Bytes b = good2;
        c.damage(b);
        colourtest::Write(Dir() / "t.znl", b);
        std::unique_ptr<ColorLut> lut;
        EXPECT_EQ(ColorLut::Open("t.znl", 0, 0, lut), c.expected) << c.name;
        EXPECT_EQ(lut != nullptr, c.expected == 0) << c.name;
    }
    std::unique_ptr<ColorLut> lut;
    // Kind 2 with white ink and l3 without it are both refused. l3 opens with both flags set and
    // then reports offFive().
    EXPECT_EQ(ColorLut::Open("l2.znl", 1, 0, lut), kErrLutHeader);  // kind 2 with white ink
    EXPECT_EQ(ColorLut::Open("l3.znl", 0, 0, lut), kErrLutHeader);
    EXPECT_EQ(ColorLut::Open("l3.znl", 1, 1, lut), 0);
    EXPECT_TRUE(lut->offFive());
    EXPECT_EQ(ColorLut::Open("none.znl", 0, 0, lut), kErrLutOpen);
    // An empty name fails to open, like a missing file.
    EXPECT_EQ(ColorLut::Open("", 0, 0, lut), kErrLutOpen);
}

TEST_F(Readers, ImproveAndChromaFiles) {
    std::array<std::array<std::uint16_t, 256>, 5> five{};
    five.fill(colourtest::Identity10());
    // After the header come five curves of 256 16-bit values, 512 bytes each; erasing the last 512
    // bytes leaves one curve too few.
    const Bytes improve = colourtest::ImproveFile(five);
    const std::vector<DamageCase> improveCases = {
        {"valid", [](Bytes&) {}, 0},
        {"header short", [](Bytes& b) { b.resize(115); }, kErrImproveHeader},
        {"type text", [](Bytes& b) { b[0] = 'X'; }, kErrImproveHeader},
        {"version 6", [](Bytes& b) { SetLE32(b, 32, 6); }, kErrImproveHeader},
        {"value 11 at 36", [](Bytes& b) { SetLE32(b, 36, 11); }, kErrImproveHeader},
        {"curve short", [](Bytes& b) { b.erase(b.end() - 512, b.end()); }, kErrImproveShort},
    };
    for (const DamageCase& c : improveCases) {
        Bytes b = improve;
        c.damage(b);
        colourtest::Write(Dir() / "i.znia", b);
        ImproveCurves curves;
        EXPECT_EQ(LoadImproveCurves("i.znia", curves), c.expected) << c.name;
    }
    ImproveCurves ic;
    EXPECT_EQ(LoadImproveCurves("none.znia", ic), kErrImproveOpen);

    std::array<std::array<std::uint16_t, 256>, 4> four{};
    four.fill(colourtest::Identity10());
    // Chroma files hold four curves. Unlike improve files, where 11 at offset 36 is refused, the
    // value at 36 is never checked.
    const Bytes chroma = colourtest::ChromaFile(four);
    const std::vector<DamageCase> chromaCases = {
        {"valid", [](Bytes&) {}, 0},
        {"value at 36 not read", [](Bytes& b) { SetLE32(b, 36, 99); }, 0},
        {"header short", [](Bytes& b) { b.resize(20); }, kErrChromaHeader},
        {"type text", [](Bytes& b) { b[8] = 'c'; }, kErrChromaHeader},
        {"version 2", [](Bytes& b) { SetLE32(b, 32, 2); }, kErrChromaHeader},
        {"curve short", [](Bytes& b) { b.pop_back(); }, kErrChromaShort},
    };
    for (const DamageCase& c : chromaCases) {
        Bytes b = chroma;
        c.damage(b);
        // LoadChromaCurves also reads a fixed name, HVQ9.zncp, from the driver folder.
        colourtest::Write(Dir() / "HVQ9.zncp", b);
        ChromaCurves curves;
        EXPECT_EQ(LoadChromaCurves(curves), c.expected) << c.name;
    }
    std::filesystem::remove(Dir() / "HVQ9.zncp");
    ChromaCurves cc;
    EXPECT_EQ(LoadChromaCurves(cc), kErrChromaOpen);
}

// Values far above the curve range, 65535 in an improve curve and 4000 in a chroma curve, both
// read back as 1020.
TEST_F(Readers, CurveValuesAboveTenBitsAreClamped) {
    std::array<std::array<std::uint16_t, 256>, 5> five{};
    five.fill(colourtest::Identity10());
    five[2][100] = 65535;
    colourtest::Write(Dir() / "i.znia", colourtest::ImproveFile(five));
    ImproveCurves ic;
    ASSERT_EQ(LoadImproveCurves("i.znia", ic), 0);
    EXPECT_EQ(ic[2][100], 1020);
    std::array<std::array<std::uint16_t, 256>, 4> four{};
    four.fill(colourtest::Identity10());
    four[3][255] = 4000;
    colourtest::Write(Dir() / "HVQ9.zncp", colourtest::ChromaFile(four));
    ChromaCurves cc;
    ASSERT_EQ(LoadChromaCurves(cc), 0);
    EXPECT_EQ(cc[3][255], 1020);
}

// The first line is skipped as a header, and each following line is a row of comma-separated
// numbers. Every failure, whether format or open, returns the open code.
TEST_F(Readers, WhiteAmountFile) {
    struct TextCase {
        const char* name;
        std::string text;
        std::int32_t expected;
        std::size_t rows;
    };
    const std::string longLine(100, '1');
    const std::vector<TextCase> cases = {
        {"three rows", "head\n0,50\n100,60\n200,70\n", 0, 3},
        {"no final line feed", "head\n0,50\n100,60", 0, 2},
        {"CRLF", "head\r\n0,50\r\n100,60\r\n", 0, 2},
        {"header only", "head\n", kErrWhiteTableOpen, 0},
        {"empty", "", kErrWhiteTableOpen, 0},
        {"equal thresholds", "head\n0,50\n100,60\n100,70\n", kErrWhiteTableOpen, 0},
        {"falling thresholds", "head\n50,50\n10,60\n", kErrWhiteTableOpen, 0},
        {"blank row gives threshold 0", "head\n10,1\n\n", kErrWhiteTableOpen, 0},
        {"thresholds compared as low bytes", "head\n10,1\n266,2\n", kErrWhiteTableOpen, 0},
        {"line of 100 characters", "head\n" + longLine + "\n", kErrWhiteTableOpen, 0},
        {"long header", longLine + "\n0,1\n", kErrWhiteTableOpen, 0},
    };
    // Thresholds, the first field, must strictly rise and are compared on their low byte, so 266
    // counts as 10 and ties the row before it. A blank row reads as threshold 0. A last row with
    // no line feed still counts, and a 100-character line is refused, even as the header.
    for (const TextCase& c : cases) {
        WhiteRows rows;
        EXPECT_EQ(ParseWhiteRows(c.text, rows), c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(rows.count, c.rows) << c.name;
        }
    }
    // Only 64 rows are read; what follows them is ignored.
    std::string many = "head\n";
    for (int i = 0; i < 70; ++i) {
        many += std::to_string(i) + ",1\n";
    }
    // A line this long fails any parse that reaches it, so the success below shows the rows after
    // 64 were never read.
    many += longLine + "\n";
    WhiteRows rows;
    ASSERT_EQ(ParseWhiteRows(many, rows), 0);
    EXPECT_EQ(rows.count, 64u);
    // Missing fields read 0; values keep their low 8 bits; column 14 repeats column 2.
    ASSERT_EQ(ParseWhiteRows("h\n5,300,7,x,9\n", rows), 0);
    EXPECT_EQ(rows.row[0][1], 300 & 255);
    EXPECT_EQ(rows.row[0][2], 7);
    EXPECT_EQ(rows.row[0][3], 0);
    EXPECT_EQ(rows.row[0][4], 0);
    EXPECT_EQ(rows.row[0][14], 7);

    std::unique_ptr<WhiteAmountTable> table;
    // HVQ9.znw1 is refused with the open code, while HVQ9.znw5 loads.
    EXPECT_EQ(WhiteAmountTable::Load("HVQ9.znw1", table), kErrWhiteTableOpen);
    EXPECT_EQ(WhiteAmountTable::Load("HVQ9.znw5", table), 0);
}

// Percent must lie in 0 to 400 and the divisor in 1 to 1000, both ends included. NaN of either
// sign and infinity are refused as well.
TEST(InkLimitRange, RefusesOutOfRangeAndNotANumber) {
    struct LimitCase {
        std::int32_t percent;
        float divisor;
        std::int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<LimitCase> cases = {
        {0, 1.0f, 0},
        {400, 1000.0f, 0},
        {180, 1.5f, 0},
        {-1, 1.0f, kErrInkLimitRange},
        {401, 1.0f, kErrInkLimitRange},
        {180, 0.99f, kErrInkLimitRange},
        {180, 1000.5f, kErrInkLimitRange},
        {180, nan, kErrInkLimitRange},
        {180, -nan, kErrInkLimitRange},
        {180, std::numeric_limits<float>::infinity(), kErrInkLimitRange},
    };
    for (const LimitCase& c : cases) {
        InkLimit l;
        EXPECT_EQ(InkLimit::Create(c.percent, c.divisor, l), c.expected)
            << c.percent << " " << c.divisor;
    }
}

}  // namespace
}  // namespace imgprcs::colour

namespace imgprcs::colour {
namespace {

// Random damage to valid files: every reader answers with success or one of its own codes and
// never reads past what it was given (the sanitizers watch).
TEST_F(Readers, DamagedFilesGiveOnlyTheirCodes) {
    // A fixed seed makes the 60 mutations of each format the same on every run.
    std::mt19937 rng(2024);
    // Each entry gives a file of the basic set, the codes its reader may return, and a call that
    // reads that file.
    struct Format {
        const char* file;
        std::vector<std::int32_t> codes;
        std::function<std::int32_t()> read;
    };
    const std::vector<Format> formats = {
        {"l3.znl",
         {0, kErrLutHeader, kErrLutShort},
         [] {
             std::unique_ptr<ColorLut> l;
             return ColorLut::Open("l3.znl", 1, 0, l);
         }},
        {"c10.znc",
         {0, kErrCalibrationHeader, kErrCalibrationData},
         [] {
             std::unique_ptr<CalibrationCurves> c;
             CalibrationInput in;
             in.calibrationPath = "c10.znc";
             // The version-10 table passes only with white ink on, as the earlier checks show, so
             // white ink is requested here with a blend level of 25.
             in.whiteInk = 1;
             in.whiteBlendLevel = 25;
             return CalibrationCurves::Load(in, c);
         }},
        {"HVQ9.zncb",
         {0, kErrCalibrationData},
         [] {
             GammaTable g;
             return LoadGammaFile(g);
         }},
        {"HVQ9N.znia",
         {0, kErrImproveHeader, kErrImproveShort},
         [] {
             ImproveCurves c;
             return LoadImproveCurves("HVQ9N.znia", c);
         }},
        {"HVQ9.zncp",
         {0, kErrChromaHeader, kErrChromaShort},
         [] {
             ChromaCurves c;
             return LoadChromaCurves(c);
         }},
        {"HVQ9.znw5",
         {0, kErrWhiteTableOpen},
         [] {
             std::unique_ptr<WhiteAmountTable> t;
             const std::int32_t r = WhiteAmountTable::Load("HVQ9.znw5", t);
             if (r == 0) {
                 // If the damaged table still loads, Compute must keep its result within 255 for
                 // the sample inputs 0, 17, ... 255.
                 for (int v = 0; v < 256; v += 17) {
                     EXPECT_LE(t->Compute(v, 255 - v, v / 2), 255u);
                 }
             }
             return r;
         }},
    };
    for (const Format& f : formats) {
        // The original must not be empty, because the position range below runs from 0 to size -
        // 1.
        const std::string original = hvtest::ReadFile(Dir() / f.file);
        for (int n = 0; n < 60; ++n) {
            std::string damaged = original;
            std::uniform_int_distribution<std::size_t> at(0, damaged.size() - 1);
            std::uniform_int_distribution<int> byte(0, 255);
            // Mutations rotate through flipping, cutting and growing, twenty of each.
            switch (n % 3) {
                case 0:  // flip bytes, also in the header
                    for (int k = 0; k < 4; ++k) {
                        // For the first 30 mutations, positions are taken modulo 120, so flips
                        // land within the 116-byte headers and just past them.
                        damaged[at(rng) % std::min<std::size_t>(damaged.size(),
                                                                n < 30 ? 120 : damaged.size())] =
                            static_cast<char>(byte(rng));
                    }
                    break;
                case 1:  // cut
                    // Cuts to a length below the original's, which can be zero and leave an empty
                    // file.
                    damaged.resize(at(rng));
                    break;
                default:  // grow with junk
                    // Appends 0 to 255 copies of one byte; a length of 0 leaves the file intact.
                    damaged += std::string(static_cast<std::size_t>(byte(rng)),
                                           static_cast<char>(byte(rng)));
                    break;
            }
            colourtest::Write(Dir() / f.file, damaged);
            const std::int32_t r = f.read();
            // The result must be one of the codes listed for this format.
            EXPECT_NE(std::find(f.codes.begin(), f.codes.end(), r), f.codes.end())
                << f.file << " mutation " << n << " gave " << r;
        }
        // Once its mutations are done, the valid file is put back in the folder.
        colourtest::Write(Dir() / f.file, original);
    }
}

}  // namespace
}  // namespace imgprcs::colour
