// The generated driver folder: every file any setting combination can ask for is there and
// passes the engine's readers, the separation it gives is plausible, and the platen and
// transparent-colour lists keep their text formats.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "imgprcs/colour/auto_setting.h"
#include "imgprcs/colour/separation.h"
#include "imgprcs/colour/white_amount.h"
#include "platform/folders.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace {

using namespace imgprcs::colour;

class DriverData : public ::testing::Test {
  protected:
    // Regenerates the whole driver folder before each test. root_ is already constructed when this
    // runs, because members are initialised before SetUp.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &error)) << error;
    }
    // Returns the file's lines without their newlines. A missing file gives an empty vector, and a
    // final newline does not add an empty line.
    static std::vector<std::string> Lines(const std::string& name) {
        std::ifstream in(hv::folders::DriverDir() / name, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }
    // Splits a line on commas. A trailing comma yields no empty last field, and an empty line
    // yields no fields.
    static std::vector<std::string> Fields(const std::string& line) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string x;
        while (std::getline(ss, x, ',')) {
            f.push_back(x);
        }
        return f;
    }
    hvtest::TempRoot root_;
};

TEST_F(DriverData, EveryCombinationOpens) {
    std::set<std::string> used;
    for (const int hc : {0, 3}) {
        for (const int vc : {0, 3, 4}) {
            for (const int white : {0, 1}) {
                for (const int mode : {1, 2, 3}) {
                    for (const int off : {0, 1}) {
                        for (const int film : {0, 2}) {
                            for (const int version : {0, 1}) {
                                // Skip settings that cannot change the choice.
                                if ((version == 1 && (hc != 3 || white == 0)) ||
                                    (off == 1 && white == 0) || (mode != 1 && white == 0)) {
                                    // Skips settings that cannot change the choice. The version
                                    // only matters with hc 3 and white on, and "off" and any mode
                                    // other than 1 only matter with white on.
                                    continue;
                                }
                                SCOPED_TRACE(testing::Message() << hc << vc << white << mode << off
                                                                << film << version);
                                ImgProcessSettings s{};
                                ImgJobParams job{};
                                job.filmMode = film;
                                s.applyAutoSetting = 1;
                                s.horizontalClass = hc;
                                s.verticalCode = vc;
                                s.colourOff = off;
                                s.printMode.whiteInk = white;
                                s.printMode.whiteMode = mode;
                                s.printMode.whiteInkVersion = version;
                                // Varies the complement from 0 to 9 without randomness. For
                                // example, hc 3, vc 4 and mode 3 give 10 % 10, which is 0.
                                s.inkVolumeComplement = (hc + vc + mode) % 10;
                                ASSERT_EQ(ApplyAutoSetting(s, job), 0);
                                ColourConfig c = MakeColourConfig(s, job);
                                c.whiteLayers = white;
                                c.whiteness = 400;
                                c.channelCapacity = 400;
                                c.whiteAmountScaled = 65280;
                                // Spreads the highlight level over 1..13. For example, vc 4, mode
                                // 3 and off 1 give 8 % 13 + 1, which is 9.
                                c.highlightLevel = 1 + (vc + mode + off) % 13;
                                std::unique_ptr<ColorConverter> conv;
                                std::unique_ptr<InkSeparator> sep;
                                ASSERT_EQ(ColorConverter::Create(c, conv), 0);
                                ASSERT_EQ(InkSeparator::Create(c, 16, 0, false, sep), 0);
                                // Records which LUT and calibration files the settings actually
                                // resolved to.
                                used.insert(std::filesystem::path(c.lutPath).filename());
                                used.insert(std::filesystem::path(c.calibrationPath).filename());
                            }
                        }
                    }
                }
            }
        }
    }
    // DriverFiles makes 12 ".znl" and 15 ".znc" files, so this checks that every one of them is
    // reached by some combination.
    EXPECT_EQ(used.size(), 12u + 15u);
}

TEST_F(DriverData, AdjustmentsAndEveryWhiteTableLoad) {
    ImgProcessSettings s{};
    ImgJobParams job{};
    s.applyAutoSetting = 1;
    s.printMode.whiteInk = 1;
    s.printMode.whiteMode = 2;
    ASSERT_EQ(ApplyAutoSetting(s, job), 0);
    ColourConfig c = MakeColourConfig(s, job);
    // Uses levels that fall between the multiples of 10 at which the improve and chroma curves are
    // written.
    c.improveLevel = 17;
    c.chromaLevel = 33;
    c.toneLevel = 25;
    c.colourOff = 1;  // chroma twice on the five-output table
    std::unique_ptr<ColorConverter> conv;
    ASSERT_EQ(ColorConverter::Create(c, conv), 0);
    for (const int hc : {0, 3}) {
        for (const int eco : {0, 1}) {
            for (int level = 1; level <= 13; ++level) {
                std::unique_ptr<WhiteAmountTable> t;
                // Covers all 13 levels for both horizontal classes, with and without eco. Each
                // table must give a light grey more white than a dark grey.
                ASSERT_EQ(WhiteAmountTable::Load(WhiteAmountFileName(level, hc, eco), t), 0)
                    << level << "/" << hc << "/" << eco;
                EXPECT_LT(t->Compute(20, 20, 20), t->Compute(230, 230, 230));
            }
        }
    }
    for (int balance = -5; balance <= 5; ++balance) {
        // Steps through -5..5, the same range as the rows GammaText writes.
        c.balance = {balance, -balance, balance, balance};
        std::unique_ptr<InkSeparator> sep;
        ASSERT_EQ(InkSeparator::Create(c, 8, 0, true, sep), 0) << balance;
    }
}

TEST_F(DriverData, SeparationIsPlausible) {
    ImgProcessSettings s{};
    ImgJobParams job{};
    s.applyAutoSetting = 1;
    s.printMode.whiteInk = 1;
    s.printMode.whiteMode = 2;
    ASSERT_EQ(ApplyAutoSetting(s, job), 0);
    ColourConfig c = MakeColourConfig(s, job);
    c.whiteLayers = 1;
    c.whiteness = 400;
    c.channelCapacity = 400;
    c.whiteAmountScaled = 65280;
    c.highlightLevel = 7;
    std::unique_ptr<ColorConverter> conv;
    std::unique_ptr<InkSeparator> sep;
    ASSERT_EQ(ColorConverter::Create(c, conv), 0);
    ASSERT_EQ(InkSeparator::Create(c, 256, 0, false, sep), 0);
    // Builds one row of 256 greys, from black (0) to paper white (255).
    std::vector<std::uint8_t> grey(256 * 3);
    for (std::size_t i = 0; i < 256; ++i) {
        grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<std::uint8_t>(i);
    }
    // Uses one line of 256 pixels with five planes. The checks below treat plane 0 as black and
    // plane 4 as white.
    auto set = imgprcs::LineSet::Create(1, 256, 5, true);
    ASSERT_EQ(SetRow(sep.get(), grey.data(), 0), 0);
    ASSERT_EQ(SeparateLine(conv.get(), grey.data(), nullptr, 256, &(*set)[0], 0, 0, sep.get(), 0),
              0);
    const auto& line = (*set)[0];
    // Along the grey axis: black falls and white rises toward paper white.
    for (std::size_t i = 1; i < 254; ++i) {
        ASSERT_LE(line.planes16[0][i], line.planes16[0][i - 1]) << i;
        // The +1 tolerates a one-unit dip in white between neighbouring greys.
        ASSERT_GE(line.planes16[4][i] + 1, line.planes16[4][i - 1]) << i;
    }
    EXPECT_GT(line.planes16[0][0], 40000);
    // This matches the LUT's white formula 1 − grey^gamma, which is 0 when grey is 1.
    EXPECT_EQ(line.planes16[4][0], 0);        // none under black
    EXPECT_GT(line.planes16[4][230], 40000);  // white under light colours
    EXPECT_EQ(line.planes16[4][255], 0);      // none on paper white
}

TEST_F(DriverData, PlatenList) {
    const auto lines = Lines("HVQ9.znpi");
    ASSERT_GE(lines.size(), 3u);
    ASSERT_EQ(lines[1].rfind("Num:", 0), 0u);
    const int n = std::stoi(lines[1].substr(4));
    ASSERT_GE(n, 6);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 2);
    const char* first[] = {"24x24", "18x22", "16x18", "14x16", "10x12", "7 x 8"};
    for (int i = 0; i < n; ++i) {
        const auto f = Fields(lines[static_cast<std::size_t>(i) + 2]);
        ASSERT_EQ(f.size(), 6u) << i;
        // Entry i must have id 200 + i and a name shorter than 32 characters, and the first six
        // names are fixed.
        EXPECT_EQ(std::stoi(f[0]), 200 + i);
        EXPECT_LT(f[1].size(), 32u);
        if (i < 6) {
            EXPECT_EQ(f[1], first[i]);
        }
    }
    // Reads the raw text, because Lines would hide a missing final newline.
    const std::string text = hvtest::ReadFile(hv::folders::DriverDir() / "HVQ9.znpi");
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(DriverData, TransparentColourListAndGammaFile) {
    const auto lines = Lines("HVQ9.znt");
    ASSERT_FALSE(lines.empty());
    const int n = std::stoi(lines[0]);
    ASSERT_GT(n, 0);
    // Expects a count line followed by that many "r,g,b,name" entries, each channel in 0..255.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const auto f = Fields(lines[static_cast<std::size_t>(i)]);
        ASSERT_EQ(f.size(), 4u);
        for (int k = 0; k < 3; ++k) {
            const int v = std::stoi(f[static_cast<std::size_t>(k)]);
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
        }
        EXPECT_LT(lines[static_cast<std::size_t>(i)].size(), 100u);
    }
    const auto gamma = Lines("HVQ9.zncb");
    // Expects one line for each n from -5 to 5, each within 31 characters.
    ASSERT_EQ(gamma.size(), 11u);
    for (const auto& l : gamma) {
        EXPECT_LE(l.size(), 31u);
    }
}

TEST_F(DriverData, WritesEveryListedFile) {
    std::set<std::string> names;
    for (const auto& f : driverdata::DriverFiles()) {
        // Checks that names are unique and that each listed file exists on disk. The halftone
        // files are written separately and are not in this list.
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_TRUE(std::filesystem::exists(hv::folders::DriverDir() / f.name)) << f.name;
    }
    // The 55 files are 4 AutoSetting, 15 calibration, 1 gamma, 12 LUT, 1 improve, 1 chroma, 19
    // white-amount, 1 platen list and 1 transparent-colour list.
    EXPECT_EQ(names.size(), 55u);
    std::string error;
    // The test expects creating a folder under /proc to fail, and the failure to fill in the error
    // text.
    EXPECT_FALSE(driverdata::WriteDriverFolder("/proc/no/such/folder", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
