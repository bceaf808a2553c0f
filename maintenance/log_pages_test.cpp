// The log retrieval pages: the file name (serial cut and made safe, UTC under another zone),
// the Documents folder, the folder page's checks, and the fetch page's worker with its posted
// progress, success, failure, write errors and demonstration mode.
#include "log_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "clock_page.h"
#include "page_driver_testing.h"

namespace maintenance {
namespace {

namespace fs = std::filesystem;
namespace wiz = hv::ui::wizard;
using hvtest::tool::Bytes;

// 2026-03-14 09:05:30 UTC.
constexpr std::int64_t kMarch14 = 1773479130;

// The zone is nine hours ahead, so the expected hour and minute show that the name is stamped in
// UTC, not local time.
TEST(LogFileName, SerialCutAndMadeSafeTimeInUtc) {
    ScopedEnv zone("TZ", "JST-9");  // 18:05 local
    struct Case {
        std::u16string serial;
        std::u16string name;
    };
    const Case cases[] = {
        {u"A1B2C3D4E5", u"/logs/HVQ9_xxxxC3D4_260314_0905.log"},
        {u"AB", u"/logs/HVQ9_xxxxAB_260314_0905.log"},
        {u"", u"/logs/HVQ9_xxxx_260314_0905.log"},
        {u"12345", u"/logs/HVQ9_xxxx2345_260314_0905.log"},
        {u"../x/..y", u"/logs/HVQ9_xxxx___y_260314_0905.log"},
        {u"ab\u00C4\\", u"/logs/HVQ9_xxxxab___260314_0905.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogFileName(u"/logs/", c.serial, kMarch14), c.name);
    }
}

// Binary mode and stream iterators keep embedded NUL and 0xFF bytes, which the streaming test
// compares.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LogPagesTest : public ::testing::Test {
  protected:
    LogPagesTest() {
        fs::create_directories(folder_);
        // Every identifiers call answers with serial A1B2C3D4E5, which LogFileName cuts to C3D4,
        // the part Path() expects.
        d_.tools->Script(
            "hvbidi_fetch_identifiers",
            {0, R"({"digits_18_code":"X","serial_number":"A1B2C3D4E5","mac_address":"M"})", 0});
    }
    std::u16string Path() const {
        return hv::ui::FromUtf8((folder_ / "HVQ9_xxxxC3D4_260314_0905.log").string());
    }
    // Valid only while the fetch page is the active page.
    CLog2Page& FetchPage() { return static_cast<CLog2Page&>(d_.page()); }
    // Delivers the worker's messages until it has ended.
    void WaitForTheEnd() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (FetchPage().running() && std::chrono::steady_clock::now() < limit) {
            hv::ui::WaitForPostedMessage(std::chrono::milliseconds(100));
            hv::ui::DeliverPostedMessages();
        }
        ASSERT_FALSE(FetchPage().running());
        // Settle lets work left after the final message run before the test checks anything.
        d_.Settle();
    }
    // The end state after any failure: failure text, an empty bar, Back and Next restored, and
    // Cancel enabled.
    void ExpectFailed() {
        EXPECT_EQ(d_.page().ItemText(kLogStatus), d_.Text(347));
        EXPECT_EQ(d_.page().Item(kLogProgress)->pos(), 0);
        EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);
        EXPECT_TRUE(d_.sheet.Item(hv::ui::kIdCancel)->enabled());
    }

    // Declaration order matters. folder_ is built from d_'s root and documents_ from folder_, so
    // they must follow d_, and the TZ and clock overrides are in place before the driver exists.
    ScopedEnv zone_{"TZ", "JST-9"};
    ScopedClock clock_{[] { return kMarch14; }};
    PageDriver d_;
    fs::path folder_ = fs::path(d_.root.path()) / "logs";
    ScopedEnv documents_{"XDG_DOCUMENTS_DIR", folder_.c_str()};
};

TEST_F(LogPagesTest, TheLogIsStreamedIntoTheFileAndReported) {
    // Three chunks with an empty one in the middle. The file must hold exactly the seven bytes of
    // the other two, and the bar still ends at its full range.
    d_.tools->SetLogChunks({Bytes{'L', 'O', 'G'}, Bytes{}, Bytes{0, 1, 2, 0xFF}});
    d_.Open(120);
    EXPECT_EQ(d_.page().ItemText(kLogFolderEdit), hv::ui::FromUtf8(folder_.string()));
    d_.Next();  // the folder gets its separator
    ASSERT_EQ(d_.active(), 121);
    EXPECT_EQ(d_.sheet.State().logFilePath, Path());
    WaitForTheEnd();
    // The length is given because the expected bytes contain NULs that would otherwise end the
    // literal.
    EXPECT_EQ(ReadFile(fs::path(hv::ui::ToUtf8(Path()))), std::string("LOG\0\1\2\xFF", 7));
    EXPECT_EQ(d_.page().Item(kLogProgress)->pos(), kLogSteps);
    EXPECT_EQ(d_.page().ItemText(kLogStatus), Path() + d_.Text(346));
    EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);
    EXPECT_TRUE(d_.sheet.Item(hv::ui::kIdCancel)->enabled());
    EXPECT_TRUE(d_.Boxes().empty());
    d_.Next();
    EXPECT_EQ(d_.active(), kStartPage);
}

// Without XDG_DOCUMENTS_DIR the folder page offers the documents folder of the user's
// directories, as the messenger's save dialog does.
TEST_F(LogPagesTest, TheFolderPageOffersTheUsersDocumentsFolder) {
    // HOME points to a temporary tree whose user-dirs file names Papers. With both XDG variables
    // unset, the page is expected to show that folder.
    const fs::path home = fs::path(d_.root.path()) / "home";
    fs::create_directories(home / "Papers");
    hvtest::WriteFile(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    d_.Open(120);
    EXPECT_EQ(d_.page().ItemText(kLogFolderEdit), hv::ui::FromUtf8((home / "Papers").string()));
}

TEST_F(LogPagesTest, WhileTheWorkerRunsTheBarStepsAndNothingCanBePressed) {
    std::promise<void> release;
    std::promise<void> twoChunks;
    // The page is taken from the sheet before it opens, because the source must be in place before
    // activation starts the worker.
    auto& fetch = static_cast<CLog2Page&>(
        *d_.sheet.pages()[static_cast<std::size_t>(d_.sheet.IndexOfTemplate(121))]);
    // Two chunks, then a signal, then a block until released, so the page is checked mid-run: two
    // chunks give bar position 2, and "ab" plus "a" give "aba".
    fetch.SetLogSource([&](hvbidi_data_callback callback, void* context) {
        const unsigned char chunk[] = {'a', 'b'};
        callback(context, chunk, 2);
        callback(context, chunk, 1);
        twoChunks.set_value();
        release.get_future().wait();
        return 0;
    });
    d_.Open(120);
    d_.Next();
    ASSERT_EQ(d_.active(), 121);
    twoChunks.get_future().wait();
    d_.Settle();
    EXPECT_EQ(d_.page().Item(kLogProgress)->pos(), 2);
    EXPECT_EQ(d_.page().Item(kLogProgress)->rangeMax(), kLogSteps);
    EXPECT_EQ(d_.buttons(), 0u);
    EXPECT_FALSE(d_.sheet.Item(hv::ui::kIdCancel)->enabled());
    EXPECT_FALSE(d_.page().OnQueryCancel());
    release.set_value();
    WaitForTheEnd();
    EXPECT_EQ(ReadFile(fs::path(hv::ui::ToUtf8(Path()))), "aba");
    EXPECT_TRUE(d_.page().OnQueryCancel());
}

TEST_F(LogPagesTest, AFailedRetrievalKeepsWhatArrived) {
    d_.Open(120);
    // The library fails with 1003 before sending any chunk, so the file created by the folder page
    // exists but stays empty.
    d_.tools->Script("hvbidi_fetch_log", {1003, std::nullopt, 0});
    d_.Next();
    ASSERT_EQ(d_.active(), 121);
    WaitForTheEnd();
    ExpectFailed();
    EXPECT_TRUE(fs::exists(hv::ui::ToUtf8(Path())));

    FetchPage().SetLogSource([](hvbidi_data_callback callback, void* context) {
        callback(context, reinterpret_cast<const unsigned char*>("part"), 4);
        return 1009;
    });
    // Back and reopening the fetch page from the folder page runs a second fetch through the
    // source, which writes "part" and returns 1009. The failure keeps those four bytes.
    d_.Back();
    d_.Open(121, 120);
    WaitForTheEnd();
    ExpectFailed();
    EXPECT_EQ(ReadFile(fs::path(hv::ui::ToUtf8(Path()))), "part");
    EXPECT_TRUE(d_.Boxes().empty());  // the code is not shown
}

TEST_F(LogPagesTest, AWriteErrorFailsAlthoughTheLibrarySucceeds) {
    d_.tools->SetLogChunks({Bytes(100, 'x'), Bytes(100, 'y')});
    d_.Open(120);
    // /dev/full opens but fails every write. The 100-byte chunks fit the stream's buffer, so
    // fwrite succeeds and only the close reports the error; the library is still called exactly
    // once.
    d_.sheet.State().logFilePath = u"/dev/full";
    d_.Open(121, 120);
    ASSERT_EQ(d_.active(), 121);
    WaitForTheEnd();
    EXPECT_EQ(d_.tools->calls("hvbidi_fetch_log").size(), 1u);
    ExpectFailed();

    // A chunk larger than the stream's buffer fails at once; the callback stops the library.
    int chunks = 0;
    FetchPage().SetLogSource([&](hvbidi_data_callback callback, void* context) {
        const unsigned char chunk[8192] = {};
        // Each 8192-byte chunk fails in fwrite, so the callback returns false and the loop stops
        // well short of 100.
        while (chunks < 100 && callback(context, chunk, sizeof chunk)) {
            ++chunks;
        }
        return 0;
    });
    d_.Back();
    d_.Open(121, 120);
    WaitForTheEnd();
    ExpectFailed();
    EXPECT_LT(chunks, 100);
}

TEST_F(LogPagesTest, FolderPageChecksIdentifiersAndTheFolder) {
    d_.Open(120);
    // Only the next identifiers call fails. The box shows its text with the code, and the page
    // stays.
    d_.tools->ScriptOnce("hvbidi_fetch_identifiers", {1001, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 120);
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(217) + u" (1001)"}));

    d_.prompts = {};
    // A folder that does not exist makes CreateEmptyFile fail, so the page stays and shows the
    // file error.
    d_.page().UserEditText(kLogFolderEdit, hv::ui::FromUtf8((folder_ / "missing").string()));
    d_.Next();
    EXPECT_EQ(d_.active(), 120);
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(343)}));

    // Browse: the chosen folder with a separator, remembered for the next visit.
    d_.prompts.AnswerFolder(u"/chosen");
    d_.page().UserClick(kLogBrowse);
    ASSERT_EQ(d_.prompts.folders().size(), 1u);
    EXPECT_EQ(d_.prompts.folders()[0].title, d_.Text(342));
    EXPECT_EQ(d_.prompts.folders()[0].start, hv::ui::FromUtf8((folder_ / "missing").string()));
    EXPECT_EQ(d_.page().ItemText(kLogFolderEdit), u"/chosen/");
    d_.Back();
    EXPECT_EQ(d_.active(), kStartPage);
    d_.Open(120);
    EXPECT_EQ(d_.page().ItemText(kLogFolderEdit), u"/chosen/");
}

TEST_F(LogPagesTest, AFileThatCannotBeOpenedGivesTheOperatorBackTheButtons) {
    d_.Open(120);
    d_.sheet.State().logFilePath = hv::ui::FromUtf8((folder_ / "gone" / "x.log").string());
    // Jumping with a path in a missing folder makes the fetch page refuse activation. The operator
    // stays on the folder page with buttons and Cancel restored, and the library is never called.
    d_.sheet.JumpToPage(121);
    d_.Settle();
    EXPECT_EQ(d_.active(), 120);
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(343)}));
    EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);
    EXPECT_TRUE(d_.sheet.Item(hv::ui::kIdCancel)->enabled());
    EXPECT_TRUE(d_.tools->calls("hvbidi_fetch_log").empty());
}

TEST_F(LogPagesTest, DemonstrationWritesNoFileAndFillsTheBar) {
    // The folder page creates no file and the fetch page opens none. The bar still fills from the
    // worker's posts, and no library call is made at all.
    d_.app.EnableDemoMode();
    d_.Open(120);
    d_.Next();
    ASSERT_EQ(d_.active(), 121);
    WaitForTheEnd();
    // The demonstration serial A0000000.
    const fs::path path = folder_ / "HVQ9_xxxx0000_260314_0905.log";
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(d_.page().Item(kLogProgress)->pos(), kLogSteps);
    EXPECT_EQ(d_.page().ItemText(kLogStatus), hv::ui::FromUtf8(path.string()) + d_.Text(346));
    EXPECT_TRUE(d_.tools->calls().empty());
}

}  // namespace
}  // namespace maintenance
