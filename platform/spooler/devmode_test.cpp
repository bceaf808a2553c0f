/*
 * Checks a default record's size, name and paper flags, the flag changes made by selecting paper
 * by size, and that short or inconsistent records are rejected without any byte changing.
 */
#include "hv/devmode.h"

#include <gtest/gtest.h>

#include "hv/bytes.h"

namespace {

using namespace hv::spooler::devmode;

TEST(Devmode, DefaultCarriesItsSizeNameAndNoPaper) {
    const auto d = MakeDefault("Orvanta HVQ-9 FileOutput");
    ASSERT_EQ(d.size(), kPublicSize);
    EXPECT_EQ(hv::bytes::LoadLE16(&d[kSizeAt]), kPublicSize);
    EXPECT_EQ(hv::bytes::LoadLE16(&d[0]), u'O');
    // Unit 23 holds the last character of the 24-character name.
    EXPECT_EQ(hv::bytes::LoadLE16(&d[2 * 23]), u't');
    const auto paper = ReadPaper(d);
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->fields & (kFieldPaperSize | kFieldPaperLength | kFieldPaperWidth), 0u);
    // A long name is cut and stays terminated.
    const auto longName = MakeDefault(std::string(40, 'N'));
    // With 40 input characters the name stops at unit 30 and unit 31 stays zero, which is what
    // these two checks expect.
    EXPECT_EQ(hv::bytes::LoadLE16(&longName[2 * 30]), u'N');
    EXPECT_EQ(hv::bytes::LoadLE16(&longName[2 * 31]), 0);
}

TEST(Devmode, PaperBySizeSetsTheSizeFlagAndClearsLengthAndWidth) {
    auto d = MakeDefault("P");
    hv::bytes::StoreLE32(&d[kFieldsAt],
                         kFieldOrientation | kFieldPaperLength | kFieldPaperWidth | 0x100);
    hv::bytes::StoreLE16(&d[kPaperLengthAt], 3000);
    ASSERT_TRUE(SelectPaperBySize(d, 137));
    const auto paper = ReadPaper(d);
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->fields, kFieldOrientation | kFieldPaperSize | 0x100u);
    EXPECT_EQ(paper->size, 137);
    EXPECT_EQ(paper->length, 3000);  // the value stays; its flag says it is not used
}

TEST(Devmode, ShortOrLyingRecordsAreLeftAlone) {
    struct Case {
        const char* what;
        std::size_t bytes;
        std::uint16_t size;
        std::uint16_t extra;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0},
        {"cut before the paper width", kPaperWidthAt + 1, kPublicSize, 0},
        {"declared size too small", kPublicSize, kPaperWidthAt, 0},
        {"declared size beyond the bytes", kPublicSize, kPublicSize + 2, 0},
        {"private part beyond the bytes", kPublicSize + 10, kPublicSize, 12},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> d(c.bytes, 0);
        // Header fields are written only when the buffer holds the driver-extra field, so the
        // empty case gets no header at all.
        if (d.size() > kDriverExtraAt + 1) {
            hv::bytes::StoreLE16(&d[kSizeAt], c.size);
            hv::bytes::StoreLE16(&d[kDriverExtraAt], c.extra);
        }
        const auto before = d;
        EXPECT_FALSE(ReadPaper(d)) << c.what;
        EXPECT_FALSE(SelectPaperBySize(d, 137)) << c.what;
        // Rejection must leave every byte as it was, checked against the copy taken before the
        // calls.
        EXPECT_EQ(d, before) << c.what;
    }
    // A private part that exactly fills the bytes after the public part is accepted.
    std::vector<std::uint8_t> withPrivate(kPublicSize + 12, 0);
    hv::bytes::StoreLE16(&withPrivate[kSizeAt], kPublicSize);
    hv::bytes::StoreLE16(&withPrivate[kDriverExtraAt], 12);
    EXPECT_TRUE(SelectPaperBySize(withPrivate, 137));
}

}  // namespace
