/*
 * Tests the platen list parser on texts held in memory, the reader on files placed in the driver
 * folder of a hvtest::TempRoot, and the built-in platen table. The parser cases are table-driven:
 * each pairs a text with the expected result and entry count, and every refused text must leave
 * both vectors empty. The reader test swaps what stands at the list's path from nothing to a good
 * file, a folder and a named pipe, each step removing what the one before created, so the steps
 * must stay in that order.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "driver/common/engine_records.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace {

using namespace drvcommon;

// Builds n entry lines whose ids run from 200 up and widths from 1000 up, so Lines(2) gives
// "200,p,1000,2000,-3,4" and "201,p,1001,2000,-3,4", each ended by a line feed; every field
// parses, so a case built from it fails only for the reason its name gives.
std::string Lines(int n, const std::string& name = "p") {
    std::string t;
    for (int i = 0; i < n; ++i) {
        t += std::to_string(200 + i) + "," + name + "," + std::to_string(1000 + i) + ",2000,-3,4\n";
    }
    return t;
}

TEST(PlatenList, AcceptedAndRefusedLists) {
    struct Case {
        const char* what;
        std::string text;
        std::int32_t result;
        std::size_t count;
    };
    const std::string header = "HVQ-9 platen list\n";
    // Limits are tested on both sides: names of 31 and 32 characters, counts 1, 999, 0 and 1000.
    // 4294967297 does not fit the 32-bit count, so from_chars reports it out of range instead of
    // wrapping it to 1. The 300-digit line has its line feed past 256 bytes, so TakeLine refuses
    // it before any field is split.
    const Case cases[] = {
        {"one entry", header + "Num:1\n" + Lines(1), 0, 1},
        {"blank lines, tabs and CR LF",
         "x\r\n\t \r\nNum: 2\r\n\r\n  \t" + std::string("200,a,1,2,3,4\r\n\n   201,b,5,6,7,8\r\n"),
         0, 2},
        {"999 entries", header + "Num:999\n" + Lines(999), 0, 999},
        {"more lines than counted are ignored", header + "Num:1\n" + Lines(3), 0, 1},
        {"name of 31 characters", header + "Num:1\n" + Lines(1, std::string(31, 'n')), 0, 1},
        {"name of 32 characters", header + "Num:1\n" + Lines(1, std::string(32, 'n')), -5, 0},
        {"count 0", header + "Num:0\n" + Lines(1), -5, 0},
        {"count 1000", header + "Num:1000\n" + Lines(1000), -5, 0},
        {"count not a number", header + "Num:2x\n" + Lines(2), -5, 0},
        {"count overflows", header + "Num:4294967297\n" + Lines(1), -5, 0},
        {"no Num line", header + Lines(2), -5, 0},
        {"only a first line", header, -5, 0},
        {"no line feed at all", "Num:1", -5, 0},
        {"last entry without line feed", header + "Num:2\n" + Lines(1) + "201,b,1,2,3,4", -5, 0},
        {"five fields after six", header + "Num:2\n" + Lines(1) + "201,b,1,2,3\n", -5, 0},
        {"seven fields", header + "Num:1\n200,a,1,2,3,4,5\n", -5, 0},
        {"fewer entries than counted", header + "Num:3\n" + Lines(2), -5, 0},
        {"number with garbage", header + "Num:1\n200,a,1,2,3,4mm\n", -5, 0},
        {"empty number", header + "Num:1\n200,a,,2,3,4\n", -5, 0},
        {"line too long", header + "Num:1\n200,a,1,2,3," + std::string(300, '4') + "\n", -5, 0},
        {"empty file", "", -5, 0},
    };
    for (const Case& c : cases) {
        PlatenList list;
        // ParsePlatenList clears its output first, so even an accepted text must show exactly the
        // counted entries and not this extra id.
        list.ids.push_back(1);  // a failed parse leaves nothing behind
        EXPECT_EQ(ParsePlatenList(c.text, list), c.result) << c.what;
        EXPECT_EQ(list.entries.size(), c.count) << c.what;
        EXPECT_EQ(list.ids.size(), c.count) << c.what;
    }
}

// Ids are kept as written and in file order with no uniqueness check: 205 appears twice and -1 is
// taken. "+14400" shows that a leading plus is dropped, and the first entry's CR LF ending shows
// that the carriage return is trimmed from its last field.
TEST(PlatenList, EntriesInFileOrderWithTheirValues) {
    PlatenList list;
    ASSERT_EQ(ParsePlatenList("h\nNum:3\n205,7 x 8,4200,4800,2100,1800\r\n"
                              "-1,wide,+14400,20400,-3000,-1169\n"
                              "205,again,1,1,1,1\n",
                              list),
              0);
    ASSERT_EQ(list.ids, (std::vector<std::int32_t>{205, -1, 205}));
    EXPECT_EQ(list.entries[0].Name(), "7 x 8");
    EXPECT_EQ(list.entries[0].width, 4200);
    EXPECT_EQ(list.entries[0].height, 4800);
    EXPECT_EQ(list.entries[0].xOffset, 2100);
    EXPECT_EQ(list.entries[0].yOffset, 1800);
    EXPECT_EQ(list.entries[1].Name(), "wide");
    EXPECT_EQ(list.entries[1].width, 14400);
    EXPECT_EQ(list.entries[1].xOffset, -3000);
}

TEST(PlatenList, ReadFromTheDriverFolder) {
    hvtest::TempRoot root;
    PlatenList list;
    EXPECT_EQ(ReadPlatenList(list), -5);  // no file
    hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9.znpi", "h\nNum:1\n200,a,1,2,3,4\n");
    EXPECT_EQ(ReadPlatenList(list), 0);
    EXPECT_EQ(list.entries.size(), 1u);
    std::filesystem::remove(hv::folders::DriverDir() / "HVQ9.znpi");
    std::filesystem::create_directories(hv::folders::DriverDir() / "HVQ9.znpi");
    // A folder at the list's path is refused by the read, and ReadPlatenList returns the same -5
    // as for a missing file, with the output it cleared at its start still empty.
    EXPECT_EQ(ReadPlatenList(list), -5);  // a folder of that name
    EXPECT_TRUE(list.entries.empty());
    // A pipe of that name is refused at once, never waited for.
    std::filesystem::remove(hv::folders::DriverDir() / "HVQ9.znpi");
    // mkfifo needs the path free, hence the remove just before it; if the read waited for a writer
    // on the pipe, this call would hang the test.
    ASSERT_EQ(::mkfifo((hv::folders::DriverDir() / "HVQ9.znpi").c_str(), 0600), 0);
    EXPECT_EQ(ReadPlatenList(list), -5);
}

TEST(PlatenList, BuiltInTable) {
    EXPECT_EQ(BuiltInPlaten(0).Name(), "16x21");
    EXPECT_EQ(BuiltInPlaten(0).width, 9600);
    EXPECT_EQ(BuiltInPlaten(0).yOffset, -591);
    EXPECT_EQ(BuiltInPlaten(4).Name(), "7 x 8");
    EXPECT_EQ(BuiltInPlaten(7).Name(), "24x34");
    EXPECT_EQ(BuiltInPlaten(7).height, 20400);
    // An index past the last row, 8 here, gives the same entry as row 0.
    EXPECT_EQ(BuiltInPlaten(8), BuiltInPlaten(0));  // no row past the table
}

}  // namespace
