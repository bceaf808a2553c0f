// Halftone parameter files: positional lines, comments, short and long lines, range checks,
// and the driver-folder lookup of the four files and of a custom file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs {
namespace {

// Record r holds 10r+1..10r+8, record 0 holds 1..8, and the sixth line holds G, so every field
// read has its own value.
const char kGood[] =
    "1,2,3,4,5,6,7,8\n"
    "11,12,13,14,15,16,17,18\n"
    "21,22,23,24,25,26,27,28\n"
    "31,32,33,34,35,36,37,38\n"
    "41,42,43,44,45,46,47,48\n"
    "128,80,3,5\n";

TEST(HalftoneParams, ParsesTheSixPositionalLines) {
    MatrixParams p;
    ASSERT_EQ(ParseParams(kGood, p), ParamStatus::kLoaded);
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 8; ++k) {
            // Record 0 expects k+1, that is 1..8; record 2 expects 21..28.
            EXPECT_EQ(p.p[r][k], (r == 0 ? 0 : 10 * r) + k + 1);
        }
    }
    EXPECT_EQ(p.g1, 128);
    EXPECT_EQ(p.g2, 80);
    EXPECT_EQ(p.g3, 3);
    EXPECT_EQ(p.g4, 5);
}

TEST(HalftoneParams, CasesOfLinesAndNumbers) {
    struct Case {
        const char* name;
        std::string text;
        ParamStatus status;
        int record;     // record to check, -1 for G
        int values[8];  // expected P1..P8 (or G1..G4)
    };
    const std::string rest = "21,22,23,24,25,26,27,28\n";
    // Paired cases parse the same text and check different records. Five empty lines move a line
    // to the G position, since an empty line reads as no numbers.
    const Case cases[] = {
        {"comment keeps its line",
         "1,2,3,4,5,6,7,8\n# nothing\n" + rest,
         ParamStatus::kLoaded,
         1,
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"line after a comment",
         "1,2,3,4,5,6,7,8\n# nothing\n" + rest,
         ParamStatus::kLoaded,
         2,
         {21, 22, 23, 24, 25, 26, 27, 28}},
        {"colon comment", ":x\n", ParamStatus::kLoaded, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"fewer numbers leave zeros",
         "5,-6,7\n",
         ParamStatus::kLoaded,
         0,
         {5, -6, 7, 0, 0, 0, 0, 0}},
        {"space after comma", "5, 6,\t7\n", ParamStatus::kLoaded, 0, {5, 6, 7, 0, 0, 0, 0, 0}},
        {"space before comma stops", "5 ,6\n", ParamStatus::kLoaded, 0, {5, 0, 0, 0, 0, 0, 0, 0}},
        {"carriage returns",
         "1,2,3,4,5,6,7,8\r\n9,9,9,9,9,9,9,9\r\n",
         ParamStatus::kLoaded,
         1,
         {9, 9, 9, 9, 9, 9, 9, 9}},
        {"garbage reads as zeros",
         "abc\n\x01\xff\n",
         ParamStatus::kLoaded,
         0,
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"missing lines", "", ParamStatus::kLoaded, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"long line counts twice",
         std::string(259, 'x') + "3,3\n" + rest,
         ParamStatus::kLoaded,
         1,
         {3, 3, 0, 0, 0, 0, 0, 0}},
        {"long line pushes the rest down",
         std::string(259, 'x') + "3,3\n" + rest,
         ParamStatus::kLoaded,
         2,
         {21, 22, 23, 24, 25, 26, 27, 28}},
        {"16-bit limits",
         "-32768,32767\n",
         ParamStatus::kLoaded,
         0,
         {-32768, 32767, 0, 0, 0, 0, 0, 0}},
        {"value above 16 bits", "32768\n", ParamStatus::kValueRange, 0, {}},
        {"value below 16 bits", "1,-32769\n", ParamStatus::kValueRange, 0, {}},
        {"very long number", "99999999999999999999999\n", ParamStatus::kValueRange, 0, {}},
        {"shift 15", "\n\n\n\n\n1,2,15,0\n", ParamStatus::kLoaded, -1, {1, 2, 15, 0}},
        {"shift 16", "\n\n\n\n\n1,2,16,0\n", ParamStatus::kShiftRange, -1, {}},
        {"negative shift", "\n\n\n\n\n1,2,3,-1\n", ParamStatus::kShiftRange, -1, {}},
        {"G1 out of range", "\n\n\n\n\n40000,2,3,4\n", ParamStatus::kValueRange, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixParams p;
        ASSERT_EQ(ParseParams(c.text, p), c.status);
        // A failed parse may leave earlier records filled, so values are compared only for loaded
        // results.
        if (c.status != ParamStatus::kLoaded) {
            continue;
        }
        if (c.record >= 0) {
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(p.p[c.record][k], c.values[k]) << k;
            }
        } else {
            EXPECT_EQ(p.g1, c.values[0]);
            EXPECT_EQ(p.g2, c.values[1]);
            EXPECT_EQ(p.g3, c.values[2]);
            EXPECT_EQ(p.g4, c.values[3]);
        }
    }
}

// (r*8+k)*997-20000 runs from -20000 to 18883, giving each field its own value with both signs
// inside 16 bits; g2 and g3 sit at their upper limits.
TEST(HalftoneParams, FormattedParametersReadBack) {
    MatrixParams p;
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 8; ++k) {
            p.p[r][k] = static_cast<std::int16_t>((r * 8 + k) * 997 - 20000);
        }
    }
    p.g1 = -7;
    p.g2 = 32767;
    p.g3 = 15;
    p.g4 = 0;
    MatrixParams back;
    ASSERT_EQ(ParseParams(FormatParams(p), back), ParamStatus::kLoaded);
    // memcmp compares every byte of the two structs, so any field the format drops or alters fails
    // the test.
    EXPECT_EQ(0, std::memcmp(&p, &back, sizeof p));
}

// Class 0 gives the colour and white keys, class 3 the high-resolution pair; a key outside the
// four has no file name.
TEST(HalftoneParams, KeysAndFiles) {
    EXPECT_EQ(ParamKeyFor(0, false), 0x4300);
    EXPECT_EQ(ParamKeyFor(0, true), 0x4400);
    EXPECT_EQ(ParamKeyFor(3, false), 0x4500);
    EXPECT_EQ(ParamKeyFor(3, true), 0x4600);
    EXPECT_EQ(ParamFileName(0x4300), "HVQ9_CO.znbh");
    EXPECT_EQ(ParamFileName(0x4400), "HVQ9_WCMYK.znbh");
    EXPECT_EQ(ParamFileName(0x4500), "HVQ9_HR_CO.znbh");
    EXPECT_EQ(ParamFileName(0x4600), "HVQ9_HR_WCMYK.znbh");
    EXPECT_EQ(ParamFileName(0x300), "");
}

TEST(HalftoneParams, LoadsFromTheDriverFolderOnly) {
    hvtest::TempRoot root;
    const auto dir = hv::folders::DriverDir();
    MatrixParams p;
    // Before the file exists the fixed name cannot be opened, and no built-in set stands in for
    // it.
    EXPECT_EQ(LoadParams(0x4400, 0, {}, p), ParamStatus::kCannotOpen);
    hvtest::WriteFile(dir / "HVQ9_WCMYK.znbh", kGood);
    ASSERT_EQ(LoadParams(0x4400, 0, {}, p), ParamStatus::kLoaded);
    // 48 is the last value of kGood's fifth record.
    EXPECT_EQ(p.p[4][7], 48);
    // Key 0x300: the built-in set unless the custom flag names a file.
    ASSERT_EQ(LoadParams(0x300, 0, "HVQ9_WCMYK.znbh", p), ParamStatus::kLoaded);
    // 388 is the last built-in value: with custom 0 the path is ignored.
    EXPECT_EQ(p.p[0][7], 388);
    ASSERT_EQ(LoadParams(0x300, 1, "HVQ9_WCMYK.znbh", p), ParamStatus::kLoaded);
    // 8 is the last value of kGood's first record, so the custom name was read.
    EXPECT_EQ(p.p[0][7], 8);
    // An absolute path that lies in the driver folder is accepted too.
    ASSERT_EQ(LoadParams(0x300, 1, (dir / "HVQ9_WCMYK.znbh").string(), p), ParamStatus::kLoaded);
    // Outside the driver folder, or nothing named: refused.
    hvtest::WriteFile(root.path() / "elsewhere.znbh", kGood);
    // The same content outside the driver folder is refused.
    EXPECT_EQ(LoadParams(0x300, 1, (root.path() / "elsewhere.znbh").string(), p),
              ParamStatus::kCannotOpen);
    EXPECT_EQ(LoadParams(0x300, 1, "../../../../../elsewhere.znbh", p), ParamStatus::kCannotOpen);
    EXPECT_EQ(LoadParams(0x300, 1, "", p), ParamStatus::kCannotOpen);
    // A corrupt file fails the engine.
    hvtest::WriteFile(dir / "HVQ9_CO.znbh", "\n\n\n\n\n1,2,200,4\n");
    ParamStatus status = ParamStatus::kLoaded;
    EXPECT_FALSE(MatrixDiffusion::Create(0x4300, 0, {}, false, 10, &status));
    EXPECT_EQ(status, ParamStatus::kShiftRange);
}

}  // namespace
}  // namespace imgprcs

namespace imgprcs {
namespace {

// Random texts drawn from digits, separators, signs, comment marks, line breaks, a NUL and a 0xFF
// byte; the parser must finish, and on success keep both shifts in range.
TEST(HalftoneParams, CorruptBytesNeverBreakTheParser) {
    // A fixed seed, so every run sees the same 3000 texts.
    std::uint32_t s = 12345;
    using namespace std::string_literals;
    // The s suffix builds a std::string that keeps the embedded NUL; characters listed twice are
    // drawn more often.
    const std::string alphabet = "0123456789,,,--+ #:\n\n\r\x00\xff"s;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Length 0..399, taken before this round's draws, so lines longer than kLineChars occur.
        const int length = static_cast<int>((s >> 7) % 400);
        for (int i = 0; i < length; ++i) {
            // The classic linear congruential step; characters are picked from the upper bits,
            // whose period is longer than that of the low bits.
            s = s * 1103515245u + 12345u;
            text.push_back(alphabet[(s >> 16) % alphabet.size()]);
        }
        MatrixParams p;
        if (ParseParams(text, p) == ParamStatus::kLoaded) {
            EXPECT_LE(p.g3, kMaxParamShift);
            EXPECT_LE(p.g4, kMaxParamShift);
        }
    }
}

}  // namespace
}  // namespace imgprcs
