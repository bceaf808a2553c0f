/*
 * Tests the record layout, the cutting of long texts, the round trip and size limits of the kind-2
 * strings, the replacement of the record file and the wait bounds from the settings key. The
 * record tests compare raw bytes through RecordBytes, so a layout fault shows even where the
 * accessors agree with the builders.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "driver/uni/messenger_protocol.h"
#include "platform/registry.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using namespace hvuni;
using namespace std::chrono_literals;

// Copies n bytes from offset `from`, NULs included, so a terminator can be compared too.
std::string RecordBytes(const MessageRecord& r, std::size_t from, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(r.data()) + from, n);
}

TEST(MessageRecord, TextRecordIsKindOneTerminatedAndZeroFilled) {
    const MessageRecord r = MakeTextRecord("Spooler Error(-401)");
    static_assert(sizeof(r) == 2024);
    // The kind, 1, stored little-endian in the first four bytes.
    EXPECT_EQ(RecordBytes(r, 0, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(RecordKind(r), kKindText);
    // The 19-character text followed by its NUL, 20 bytes in all.
    EXPECT_EQ(RecordBytes(r, 4, 20), std::string("Spooler Error(-401)\0", 20));
    EXPECT_EQ(RecordText(r), "Spooler Error(-401)");
    // The 4-byte kind and 20 bytes of text end at offset 24, and everything after that must be
    // zero.
    for (std::size_t i = 24; i < r.size(); ++i) {
        ASSERT_EQ(r[i], 0) << i;
    }
}

// 2019 bytes is the most the area keeps. 2018 bytes plus a two-byte letter would need 2020, so the
// letter goes, while 2017 plus two is 2019 and fits. An embedded NUL ends the text after 4 bytes.
TEST(MessageRecord, LongTextsAreCutInsideTheAreaOnACharacterBoundary) {
    struct Case {
        std::string text;
        std::size_t kept;
    } const cases[] = {
        {std::string(2019, 'a'), 2019},
        {std::string(5000, 'b'), 2019},
        {std::string(2018, 'c') + "\xC3\xA9", 2018},  // the two-byte letter does not fit
        {std::string(2017, 'd') + "\xC3\xA9", 2019},
        {std::string("stop\0hidden", 11), 4},
    };
    for (const Case& c : cases) {
        const MessageRecord r = MakeTextRecord(c.text);
        EXPECT_EQ(RecordText(r).size(), c.kept);
        EXPECT_EQ(RecordText(r), std::string_view(c.text).substr(0, c.kept));
        EXPECT_EQ(r[2023], 0);
    }
}

TEST(MessageRecord, PrintFileStringsRoundTripAndMustFit) {
    const PrintFileStrings s{"/root/programdata/Orvanta/OVZ1.tmp",
                             "C:\\jobs\\shirt.png",
                             "no viewer",
                             "copy failed",
                             "delete failed",
                             "dialog failed"};
    const auto r = MakePrintFileRecord(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(RecordKind(*r), kKindPrintFile);
    // The 34-byte path, its NUL, then the first byte of the document name: the strings sit back to
    // back.
    EXPECT_EQ(RecordBytes(*r, 4, 36), s.printFile + '\0' + 'C');
    const auto back = ParsePrintFileStrings(RecordTextArea(*r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->printFile, s.printFile);
    EXPECT_EQ(back->documentName, s.documentName);
    EXPECT_EQ(back->viewerMissing, s.viewerMissing);
    EXPECT_EQ(back->copyFailed, s.copyFailed);
    EXPECT_EQ(back->deleteFailed, s.deleteFailed);
    EXPECT_EQ(back->saveDialogFailed, s.saveDialogFailed);

    // Six strings and six terminators: 2014 bytes of text fill the 2020 exactly.
    PrintFileStrings full = s;
    // 2009 bytes here plus the five below make the 2014.
    full.printFile = std::string(2014 - 5, 'p');
    full.documentName = full.viewerMissing = full.copyFailed = full.deleteFailed = "";
    full.saveDialogFailed = "xxxxx";
    EXPECT_TRUE(MakePrintFileRecord(full));
    full.saveDialogFailed += "x";
    EXPECT_FALSE(MakePrintFileRecord(full));
    PrintFileStrings nul = s;
    // An embedded NUL would split the string when parsed, so it is refused.
    nul.documentName = std::string("a\0b", 3);
    EXPECT_FALSE(MakePrintFileRecord(nul));
}

TEST(MessageRecord, ParsingStaysInsideTheArea) {
    struct Case {
        std::string area;
        bool parsed;
    } const cases[] = {
        {std::string("a\0b\0c\0d\0e\0f\0", 12), true},
        {std::string("a\0b\0c\0d\0e\0f", 11), false},  // the sixth is not terminated
        {std::string("a\0b\0c\0", 6), false},
        {std::string(2020, 'x'), false},
        {std::string(2019, 'x') + '\0', false},
        {std::string(5, '\0'), false},
        {std::string(6, '\0'), true},
    };
    // 2019 bytes and one NUL hold only one string. Five zero bytes end five empty strings and
    // leave no sixth, while six zero bytes are enough.
    for (const Case& c : cases) {
        // A copy of exactly the area's size, so a read past it shows under the sanitizer.
        std::vector<std::uint8_t> area(c.area.begin(), c.area.end());
        EXPECT_EQ(ParsePrintFileStrings(area).has_value(), c.parsed) << c.area.size();
    }
}

// The record's name starts out as a link to another file. The write must replace the link, leave
// its target untouched, set mode 0640 and leave one entry in the folder.
TEST(RecordFile, ReplacedWholeWithOwnerOnlyWritesAndNeverThroughALink) {
    hvtest::TempRoot root;
    const fs::path windows = root.path() / "windows";
    fs::create_directories(windows);
    hvtest::WriteFile(root.path() / "elsewhere", "keep");
    fs::create_symlink(root.path() / "elsewhere", windows / "hvdata.hvd");

    ASSERT_TRUE(WriteRecordFile(MakeTextRecord("first")));
    EXPECT_EQ(hvtest::ReadFile(root.path() / "elsewhere"), "keep");
    EXPECT_FALSE(fs::is_symlink(windows / "hvdata.hvd"));
    ASSERT_TRUE(WriteRecordFile(MakeTextRecord("second")));
    const std::string bytes = hvtest::ReadFile(windows / "hvdata.hvd");
    ASSERT_EQ(bytes.size(), 2024u);
    EXPECT_EQ(bytes.substr(4, 7), std::string("second\0", 7));
    struct stat st {};
    ASSERT_EQ(::lstat((windows / "hvdata.hvd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(windows), fs::directory_iterator()), 1);
}

// Defaults apply while the key is empty. A DWORD 1500 is used, a string "20" is ignored, and a
// DWORD 0 falls back to the default.
TEST(ProtocolSettings, BoundsComeFromDwordValuesWithDefaults) {
    hvtest::TempRoot root;
    EXPECT_EQ(ReturnTimeout(), 600s);
    EXPECT_EQ(MutexTimeout(), 10s);
    using hv::registry::Value;
    hv::registry::SetValue(kSettingsKey, kReturnTimeoutValue, Value::Dword(1500));
    hv::registry::SetValue(kSettingsKey, kMutexTimeoutValue, Value::String("20"));
    EXPECT_EQ(ReturnTimeout(), 1500ms);
    EXPECT_EQ(MutexTimeout(), 10s);
    hv::registry::SetValue(kSettingsKey, kReturnTimeoutValue, Value::Dword(0));
    EXPECT_EQ(ReturnTimeout(), 600s);
}

}  // namespace
