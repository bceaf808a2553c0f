/*
 * These tests pin the byte layout of ImgJobParams and ImgProcessSettings by setting fields and
 * reading their raw bytes at fixed offsets in little-endian order. They also check how the text
 * helpers write, bound and validate fixed-size character fields, and that each named engine code
 * falls inside a block of codes that has a stage name.
 */
#include "imgprcs/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "imgprcs/engine_codes.h"
#include "platform/bytes.h"

namespace {

using hv::bytes::LoadLE16;
using hv::bytes::LoadLE32;

// The object's bytes are copied into an array, so offsets can be read without type-punning the
// record itself.
template <typename T>
std::array<std::uint8_t, sizeof(T)> BytesOf(const T& value) {
    std::array<std::uint8_t, sizeof(T)> out{};
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

TEST(Records, FilledJobParamsLandsAtTheAgreedOffsets) {
    ImgJobParams job{};
    job.inkMode = 2;
    imgprcs::SetText(job.platenName, "16x20");
    job.platenValues[3] = 0x01020304;
    job.copies = 7;
    std::memset(job.jobName, 'J', sizeof job.jobName);
    job.headMove = 1;
    // Four distinct byte values make a swapped byte order or a shifted offset fail the check.
    job.whitePrinting = 0x11223344;
    job.filmMode = 2;
    const auto b = BytesOf(job);
    EXPECT_EQ(LoadLE32(&b[0]), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4]), 5), "16x20");
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(LoadLE32(&b[52]), 0x01020304u);
    EXPECT_EQ(LoadLE32(&b[72]), 7u);
    // The 'J' bytes run from 205 through 332, which is 128 bytes, with zero bytes on both sides.
    // This shows the name field neither overruns nor is overrun.
    EXPECT_EQ(b[204], 0);
    EXPECT_EQ(b[205], 'J');
    EXPECT_EQ(b[332], 'J');
    EXPECT_EQ(b[333], 0);
    EXPECT_EQ(LoadLE32(&b[336]), 1u);
    EXPECT_EQ(LoadLE32(&b[356]), 0x11223344u);
    EXPECT_EQ(LoadLE32(&b[376]), 2u);
    // A job name that fills its field reads as exactly 128 characters, never more.
    EXPECT_EQ(imgprcs::JobName(job).size(), 128u);
}

TEST(Records, FilledSettingsLandsAtTheAgreedOffsets) {
    ImgProcessSettings s{};
    s.verticalCode = 4;
    s.printMode.whiteInk = 1;
    s.printMode.whiteness = 400;
    s.printMode.shortMaskList = 9;
    s.keyColour[2] = 0xAB;
    imgprcs::SetText(s.lutPath, "HVQ9_WCMYK.znl");
    s.inkLimitDivisor = 1.5f;
    imgprcs::SetText(s.transferPath, "t.zntr");
    s.rasterRows = 28800;
    s.channelValue2 = 5;
    s.systemInfo.kind = 3;
    s.systemInfo.availableVirtualMiB = 0xBEEF;
    const auto b = BytesOf(s);
    EXPECT_EQ(LoadLE32(&b[4]), 4u);
    EXPECT_EQ(LoadLE32(&b[24]), 1u);
    EXPECT_EQ(LoadLE32(&b[80]), 400u);
    EXPECT_EQ(LoadLE32(&b[104]), 9u);
    EXPECT_EQ(b[114], 0xAB);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[428])), "HVQ9_WCMYK.znl");
    // 0x3FC00000 is the IEEE-754 single-precision pattern for 1.5.
    EXPECT_EQ(LoadLE32(&b[964]), 0x3FC00000u);  // 1.5f
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[980])), "t.zntr");
    EXPECT_EQ(LoadLE32(&b[1252]), 28800u);
    EXPECT_EQ(LoadLE32(&b[1784]), 5u);
    EXPECT_EQ(LoadLE32(&b[1788]), 3u);
    // availableVirtualMiB is read as a 16-bit value 72 bytes into systemInfo.
    EXPECT_EQ(LoadLE16(&b[1788 + 72]), 0xBEEF);
}

// TerminatedText gives nothing when the 260-byte field has no zero byte. BoundedText still returns
// all 260 bytes. SetText truncates a longer string to 259 bytes so that the terminator fits.
TEST(Records, PathFieldsMustBeTerminatedInsideTheField) {
    ImgProcessSettings s{};
    imgprcs::SetText(s.calibrationPath, "a.znc");
    ASSERT_TRUE(imgprcs::TerminatedText(s.calibrationPath).has_value());
    EXPECT_EQ(*imgprcs::TerminatedText(s.calibrationPath), "a.znc");
    std::memset(s.calibrationPath, 'x', sizeof s.calibrationPath);
    EXPECT_FALSE(imgprcs::TerminatedText(s.calibrationPath).has_value());
    EXPECT_EQ(imgprcs::BoundedText(s.calibrationPath).size(), 260u);
    // SetText never fills the last byte.
    imgprcs::SetText(s.calibrationPath, std::string(400, 'y'));
    EXPECT_EQ(imgprcs::TerminatedText(s.calibrationPath)->size(), 259u);
}

// BlockOf returns null for 0 and −30, which lie outside every block. The two stage names check
// that lookups land in the right block.
TEST(Codes, EveryNamedCodeLiesInABlock) {
    const std::int32_t named[] = {imgprcs::kErrCloseBadHandle,
                                  imgprcs::kErrBandBadHandle,
                                  imgprcs::kErrBandHeader,
                                  imgprcs::kErrEndPageBadHandle,
                                  imgprcs::kErrOpenNoMemory,
                                  imgprcs::kErrOpenNoOutput,
                                  imgprcs::kErrNoWhitePass,
                                  imgprcs::kErrOpenArgument,
                                  imgprcs::kErrTooManyStreams,
                                  imgprcs::kErrRasterFile,
                                  imgprcs::kErrLineSetNull,
                                  imgprcs::kErrLineCopyMismatch,
                                  imgprcs::kErrMissingBandCore,
                                  imgprcs::kErrMissingAutoSetting,
                                  imgprcs::kErrMissingTransferReader,
                                  imgprcs::kErrMissingPreview,
                                  imgprcs::kLutSingleCode};
    for (std::int32_t code : named) {
        EXPECT_NE(imgprcs::BlockOf(code), nullptr) << code;
    }
    EXPECT_EQ(imgprcs::BlockOf(0), nullptr);
    EXPECT_EQ(imgprcs::BlockOf(-30), nullptr);
    EXPECT_STREQ(imgprcs::BlockOf(-605)->stage, "LUT and chroma");
    EXPECT_STREQ(imgprcs::BlockOf(-230)->stage, "plane line sets");
}

}  // namespace
