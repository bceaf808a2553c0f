/*
 * Drives RunMessageLoop on its own thread with headless windows, scripted prompts and a stub
 * viewer library, posting records through the driver's sender and checking what the user is shown
 * and what becomes of the files. SetUp points the documents folder and the stub's environment at a
 * temporary root and answers each dialog 129 with OK, keeping its text. Start returns only once
 * the messenger holds its presence lock and has released the exchange lock, so a record posted
 * afterwards is served. Stop sets the terminal event and joins. The tests cover text records,
 * refused record files, the print-file flow for each viewer answer, refused print files, the
 * current folder and a second messenger.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/uni/driver_messages.h"
#include "messenger.h"
#include "platform/named_objects.h"
#include "platform/registry.h"
#include "platform/ui/app.h"
#include "platform/ui/headless_windows.h"
#include "platform/ui/prompts.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using namespace hvmsg;
using namespace std::chrono_literals;
using hv::kernel::NamedEvent;
using hv::kernel::PresenceLock;
using hvuni::PostMessengerRecord;
using hvuni::PostResult;

constexpr const char* kPrintData = "\0\0\0\0print data";
// The count 14 keeps the four leading NUL bytes. Built from the pointer alone, the string would be
// empty. Saved copies are compared byte for byte, NULs included.
const std::string kPrintBytes(kPrintData, 14);

// A messenger on its own thread with scripted boxes and dialogs, and a sender in the test.
class MessengerLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        cwd_ = fs::current_path();
        // Print files written directly in this folder are served, and ones elsewhere are refused.
        temp_ = root_.path() / "programdata/Orvanta";
        docs_ = root_.path() / "docs";
        fs::create_directories(temp_);
        fs::create_directories(docs_);
        fs::create_directories(root_.path() / "windows");
        ::setenv("XDG_DOCUMENTS_DIR", docs_.c_str(), 1);
        ::setenv("HVQ9_STUB_VIEWER_LOG", (root_.path() / "viewer.log").c_str(), 1);
        // With the default answer 2, a print file is deleted without a save dialog, as in the
        // "closed" case. A test that wants the save dialog changes this answer and scripts its
        // answers.
        ViewerAnswers(2);
        options_.viewerPaths = {HVQ9_STUB_VIEWER};
        options_.sysfsRoot = root_.path() / "sys";
        // Bounds short enough that a lost record fails the test quickly.
        hv::registry::SetValue(hvuni::kSettingsKey, hvuni::kReturnTimeoutValue,
                               hv::registry::Value::Dword(20000));
        // Only dialog 129 windows that have not yet ended are handled: the text is kept, the
        // topmost state is folded in and the window is ended with OK. Returning false leaves any
        // other window alone.
        ui_.host.SetIdleScript([this](hv::ui::Dialog& d) {
            if (d.templateId() != kMessageDialogId || d.ended()) {
                return false;
            }
            dialogs_.push_back(hv::ui::ToUtf8(d.ItemText(kMessageTextId)));
            // This stays true only while every dialog 129 shown was topmost.
            topmost_ = topmost_ && d.topmost();
            d.EndDialog(hv::ui::kIdOk);
            return true;
        });
    }
    void TearDown() override {
        Stop();
        fs::current_path(cwd_);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::unsetenv("HVQ9_STUB_VIEWER_LOG");
        ::unsetenv("HVQ9_STUB_VIEWER_RESULT");
    }

    // The stub viewer reads its answer from this variable; the cases below map 1 to a save dialog,
    // 2 to closed and -1 to not shown.
    void ViewerAnswers(int result) {
        ::setenv("HVQ9_STUB_VIEWER_RESULT", std::to_string(result).c_str(), 1);
    }
    void Start() {
        loop_ = std::thread([this] { result_ = RunMessageLoop(options_); });
        // The messenger is there once its presence lock is held.
        while (!PresenceLock::Probe(hvuni::kPresenceMutexName)) {
            std::this_thread::yield();
        }
        // It has reset its events once it lets go of the exchange lock it starts under.
        std::error_code ec;
        // The acquired lock is a temporary dropped at the end of this statement, so the senders
        // are not held up afterwards.
        ASSERT_TRUE(hv::kernel::NamedMutex::Open(hvuni::kExchangeMutexName, ec).Acquire(20s, ec));
    }
    // When the thread was never started, this returns the initial -9. A second call, as from
    // TearDown after a test's own Stop, finds the thread joined and returns the stored result.
    int Stop() {
        if (loop_.joinable()) {
            std::error_code ec;
            NamedEvent::Open(hvuni::kTerminalEventName, ec).Set();
            loop_.join();
        }
        return result_;
    }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& b : ui_.prompts.boxes()) {
            texts.push_back(b.text);
        }
        return texts;
    }
    // The default name starts with "OVZ" and lies directly in the temporary folder, so
    // AcceptPrintFile takes it.
    fs::path PrintFile(const std::string& name = "OVZ1234.tmp") {
        hvtest::WriteFile(temp_ / name, kPrintBytes);
        return temp_ / name;
    }
    // The last four strings are the texts the messenger shows in dialog 129 when no viewer loads,
    // a copy fails or the deletion fails; dialogs_ is compared against them.
    hvuni::MessageRecord PrintFileRecord(
        const fs::path& file, const std::string& document = "C:\\jobs\\shirt.design.png") {
        return *hvuni::MakePrintFileRecord({file.string(), document, "no viewer", "copy failed",
                                            "delete failed", "dialog failed"});
    }
    std::string ViewerLog() const {
        const fs::path log = root_.path() / "viewer.log";
        return fs::exists(log) ? hvtest::ReadFile(log) : "";
    }

    hvtest::TempRoot root_;
    hv::ui::HeadlessWindows ui_;
    MessengerOptions options_;
    std::vector<std::string> dialogs_;  // texts shown in dialog 129
    bool topmost_ = true;
    fs::path cwd_, temp_, docs_;
    std::thread loop_;
    int result_ = -9;
};

TEST_F(MessengerLoop, TextRecordsAreShownWholeAndTheSenderReleased) {
    Start();
    // 2019 characters plus their terminating NUL fill the 2020-byte text area exactly.
    const std::string text(2019, 'm');
    EXPECT_EQ(PostMessengerRecord(text), PostResult::Delivered);
    ASSERT_EQ(ui_.prompts.boxes().size(), 1u);
    const auto& box = ui_.prompts.boxes()[0];
    EXPECT_EQ(box.text, std::u16string(2019, u'm'));
    EXPECT_EQ(box.caption, u"HV Printer Driver");
    EXPECT_EQ(box.icon(), hv::ui::mb::kIconError);
    EXPECT_TRUE(box.topmost());

    // A record whose text area holds no NUL is read to its 2020 bytes and no further.
    hvuni::MessageRecord full = hvuni::MakeTextRecord("");
    // Everything after the 4-byte kind becomes 'n', so the text area has no terminator at all.
    std::fill(full.begin() + 4, full.end(), 'n');
    EXPECT_EQ(PostMessengerRecord(full), PostResult::Delivered);
    EXPECT_EQ(BoxTexts().at(1), std::u16string(2020, u'n'));

    // Kind 3 and a record file shorter than a record's kind.
    hvuni::MessageRecord three = hvuni::MakeTextRecord("three");
    // Byte 0 set to 3 makes a kind that Serve has no branch for, so the data-error text is shown.
    three[0] = 3;
    EXPECT_EQ(PostMessengerRecord(three), PostResult::Delivered);
    EXPECT_EQ(BoxTexts().at(2), u"Vista Data Error");
    // 1 because the loop ended on the terminal event.
    EXPECT_EQ(Stop(), 1);
}

TEST_F(MessengerLoop, RecordFilesTheSenderDidNotWriteAloneAreRefused) {
    Start();
    const fs::path file = hvuni::RecordFilePath();
    std::error_code ec;
    NamedEvent message = NamedEvent::Open(hvuni::kMessageEventName, ec);
    NamedEvent answer = NamedEvent::Open(hvuni::kReturnEventName, ec);
    // The answer is reset before the message is set, so the wait sees only this exchange's answer.
    // A refused record is still answered, since the loop sets the answer event after every record.
    const auto exchange = [&] {
        answer.Reset();
        message.Set();
        return answer.Wait(20s);
    };
    const hvuni::MessageRecord r = hvuni::MakeTextRecord("forged");
    const std::string bytes(reinterpret_cast<const char*>(r.data()), r.size());

    hvtest::WriteFile(root_.path() / "elsewhere", bytes);
    // A link in the record file's place is refused even though its target holds a well-formed
    // record.
    fs::create_symlink(root_.path() / "elsewhere", file);
    EXPECT_TRUE(exchange());
    fs::remove(file);
    hvtest::WriteFile(file, bytes);
    ::chmod(file.c_str(), 0666);
    EXPECT_TRUE(exchange());
    ::chmod(file.c_str(), 0660);
    EXPECT_TRUE(exchange());
    fs::remove(file);
    EXPECT_TRUE(exchange());  // no file at all
    // Nine bytes: a kind of 1 and "short". The rest of the record stays zero, so the text ends
    // after "short".
    hvtest::WriteFile(file, std::string("\x01\x00\x00\x00short", 9));
    ::chmod(file.c_str(), 0644);
    EXPECT_TRUE(exchange());  // a short file reads with the rest zero
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::u16string>{u"Vista Data Error", u"Vista Data Error",
                                           u"Vista Data Error", u"Vista Data Error", u"short"}));
}

TEST_F(MessengerLoop, PrintFileFlowForEachViewerAnswer) {
    struct Case {
        const char* what;
        // 0: no viewer library loads; 9: the library has no entry; 10: the viewer answers 2
        // and removes the file itself
        int viewer;
        std::vector<std::optional<std::u16string>> answers;  // save dialog, in order
        std::vector<std::string> dialogs;
        std::string saved;  // relative to the documents folder; empty: nothing saved
    } const cases[] = {
        {"save", 1, {u"/out/a.bin"}, {}, "out/a.znx9"},
        {"folder with a dot", 1, {u"/my.jobs/shirt"}, {}, "my.jobs/shirt.znx9"},
        {"copy fails, then saved", 1, {u"/missing/x", u"/out/b"}, {"copy failed"}, "out/b.znx9"},
        {"too long, then cancelled",
         1,
         {u"/" + std::u16string(260, u'p'), std::nullopt},
         {"copy failed"},
         ""},
        {"cancel", 1, {std::nullopt}, {}, ""},
        {"closed", 2, {}, {}, ""},
        {"not shown", -1, {}, {}, ""},
        {"no viewer", 0, {u"/out/c.znx9"}, {"no viewer"}, "out/c.znx9"},
        {"no entry", 9, {}, {}, ""},
        {"deletion fails", 10, {}, {"delete failed"}, ""},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(docs_);
        fs::create_directories(docs_ / "out");
        fs::create_directories(docs_ / "my.jobs");
        fs::remove(root_.path() / "viewer.log");
        dialogs_.clear();
        const std::size_t dialogsBefore = ui_.prompts.fileDialogs().size();
        // Case 10 runs the stub with answer 2 and makes it delete the print file itself, so the
        // messenger's own deletion fails.
        ViewerAnswers(c.viewer == 10 ? 2 : c.viewer);
        if (c.viewer == 10) {
            ::setenv("HVQ9_STUB_VIEWER_REMOVE", "1", 1);
        }
        options_.viewerPaths = {c.viewer == 0   ? fs::path("/nonexistent/HVQ9QDlg.so")
                                : c.viewer == 9 ? fs::path(HVQ9_NO_ENTRY_VIEWER)
                                                : fs::path(HVQ9_STUB_VIEWER)};
        // A relative name is also put first; the case still expects the no-viewer text, so neither
        // entry loads a library.
        if (c.viewer == 0) {
            options_.viewerPaths.insert(options_.viewerPaths.begin(), "HVQ9QDlg.so");
        }
        for (const auto& a : c.answers) {
            // Each answer is taken inside the documents folder; std::nullopt passes through as a
            // cancelled dialog.
            ui_.prompts.AnswerFile(a ? std::optional(hv::ui::FromUtf8(docs_.string()) + *a) : a);
        }
        const fs::path file = PrintFile();
        EXPECT_EQ(PostMessengerRecord(PrintFileRecord(file)), PostResult::Delivered);

        ::unsetenv("HVQ9_STUB_VIEWER_REMOVE");
        EXPECT_FALSE(fs::exists(file));  // deleted in every case
        EXPECT_EQ(dialogs_, c.dialogs);
        // One save dialog is opened for each scripted answer, no more.
        EXPECT_EQ(ui_.prompts.fileDialogs().size() - dialogsBefore, c.answers.size());
        // The log is checked only where the stub library was loaded and its entry called.
        if (c.viewer == 1 || c.viewer == 2 || c.viewer == -1 || c.viewer == 10) {
            EXPECT_EQ(ViewerLog(), "1 1 " + file.string() + "\n");
        }
        if (!c.saved.empty()) {
            EXPECT_EQ(hvtest::ReadFile(docs_ / c.saved), kPrintBytes);
        }
        std::size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(docs_)) {
            files += e.is_regular_file() ? 1 : 0;
        }
        // Failed or refused copies leave nothing behind: at most the one saved file exists.
        EXPECT_EQ(files, c.saved.empty() ? 0u : 1u);
    }
    EXPECT_TRUE(topmost_);
    EXPECT_TRUE(ui_.prompts.boxes().empty());

    // What the save dialog is asked for.
    ASSERT_FALSE(ui_.prompts.fileDialogs().empty());
    const hv::ui::FileDialogRequest& d = ui_.prompts.fileDialogs()[0];
    EXPECT_TRUE(d.save);
    // From "C:\jobs\shirt.design.png" the last backslash-separated component is
    // "shirt.design.png". Only ".png" is dropped and ".znx9" added. This is the first case's
    // dialog.
    EXPECT_EQ(d.initialName, u"shirt.design.znx9");
    EXPECT_EQ(d.defaultExtension, u"znx9");
    EXPECT_EQ(d.filters, (std::vector<hv::ui::FileFilter>{{u"HVQ9 Print File (*.znx9)", u"*.znx9"},
                                                          {u"All Files", u"*.*"}}));
    using namespace hv::ui::ofn;
    EXPECT_EQ(d.flags, kOverwritePrompt | kHideReadOnly | kNoChangeDir | kExplorer | kEnableHook |
                           kEnableSizing);
    ASSERT_FALSE(ui_.prompts.hooks().empty());
    EXPECT_TRUE(ui_.prompts.hooks()[0].topmost && ui_.prompts.hooks()[0].centred &&
                ui_.prompts.hooks()[0].front);
}

TEST_F(MessengerLoop, PrintFileOutsideTheTemporaryFolderIsRefusedAndKept) {
    Start();
    hvtest::WriteFile(root_.path() / "OVZ9.tmp", kPrintBytes);
    fs::create_symlink(root_.path() / "OVZ9.tmp", temp_ / "OVZlink.tmp");
    const fs::path named = PrintFile("named.tmp");
    // Each is refused for a different reason: it lies outside the temporary folder, it is a link
    // resolving outside the folder, or its name lacks "OVZ". Each one is kept.
    for (const fs::path& f : {root_.path() / "OVZ9.tmp", temp_ / "OVZlink.tmp", named}) {
        EXPECT_EQ(PostMessengerRecord(PrintFileRecord(f)), PostResult::Delivered);
    }
    // Fewer than six strings in the area: the second runs to its end unterminated.
    const std::string path = (temp_ / "OVZ1234.tmp").string();
    hvuni::MessageRecord few = hvuni::MakeTextRecord(path);
    few[0] = 2;
    // After the path and its NUL, the area is all 'x' up to its end, so the second string has no
    // terminator and the strings cannot be parsed. The acceptable OVZ1234.tmp is therefore kept.
    std::fill(few.begin() + 4 + static_cast<std::ptrdiff_t>(path.size()) + 1, few.end(), 'x');
    PrintFile();
    EXPECT_EQ(PostMessengerRecord(few), PostResult::Delivered);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>(4, u"Vista Data Error"));
    EXPECT_TRUE(fs::exists(root_.path() / "OVZ9.tmp"));
    EXPECT_TRUE(fs::exists(named));
    EXPECT_TRUE(fs::exists(temp_ / "OVZ1234.tmp"));
    EXPECT_EQ(ViewerLog(), "");
    EXPECT_TRUE(ui_.prompts.fileDialogs().empty());
}

TEST_F(MessengerLoop, StartFolderAndRemovableMediumMoveToTheDocumentsFolder) {
    Start();
    fs::create_directories(root_.path() / "windows/system");
    // With this as the current folder, the save dialog must open in the documents folder, and the
    // messenger's current folder must end up there too.
    fs::current_path(root_.path() / "windows/system");
    ViewerAnswers(1);
    // Answer 1 opens the save dialog, which is cancelled here.
    ui_.prompts.AnswerFile(std::nullopt);
    EXPECT_EQ(PostMessengerRecord(PrintFileRecord(PrintFile())), PostResult::Delivered);
    ASSERT_EQ(ui_.prompts.fileDialogs().size(), 1u);
    EXPECT_EQ(ui_.prompts.fileDialogs()[0].initialFolder, hv::ui::FromUtf8(docs_.string()));
    EXPECT_EQ(fs::current_path(), docs_);

    // A current folder on a removable medium is left for the documents folder afterwards.
    const fs::path stick = root_.path() / "stick";
    fs::create_directories(stick);
    fs::current_path(stick);
    struct stat st {};
    ASSERT_EQ(::stat(stick.c_str(), &st), 0);
    // The same path the messenger looks up under sysfsRoot: for a device with major 8 and minor 1,
    // "dev/block/8:1".
    const fs::path dev =
        options_.sysfsRoot / "dev/block" /
        (std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
    hvtest::WriteFile(dev / "removable", "1\n");
    // Answer 2 opens no save dialog, yet the current folder still moves off the medium marked
    // removable.
    ViewerAnswers(2);
    EXPECT_EQ(PostMessengerRecord(PrintFileRecord(PrintFile())), PostResult::Delivered);
    EXPECT_EQ(fs::current_path(), docs_);
}

TEST_F(MessengerLoop, TerminalEventEndsItAndASecondMessengerTouchesNothing) {
    // Another messenger runs: a second one ends at once, events and their files untouched.
    {
        std::error_code ec;
        // While the test holds the presence lock, RunMessageLoop returns 0 at once on this thread.
        // It creates no event files, and it leaves an event that is already set as it is.
        PresenceLock running = PresenceLock::Hold(hvuni::kPresenceMutexName, ec);
        ASSERT_TRUE(running.held());
        EXPECT_EQ(RunMessageLoop(options_), 0);
        for (const auto& e : fs::directory_iterator(root_.path() / "run")) {
            EXPECT_NE(e.path().extension(), ".event") << e.path();
        }
        NamedEvent message = NamedEvent::Open(hvuni::kMessageEventName, ec);
        message.Set();
        EXPECT_EQ(RunMessageLoop(options_), 0);
        EXPECT_TRUE(message.IsSet());
    }
    // A stale message event from before the start is not served.
    Start();
    // Start resets the stale message event, so nothing is shown before the terminal event ends the
    // loop with 1.
    EXPECT_EQ(Stop(), 1);
    EXPECT_TRUE(ui_.prompts.boxes().empty());
    std::error_code ec;
    EXPECT_FALSE(NamedEvent::Open(hvuni::kTerminalEventName, ec).IsSet());  // reset on the way out
    EXPECT_FALSE(PresenceLock::Probe(hvuni::kPresenceMutexName));
    // The presence lock is released when the loop ends, so the sender finds no messenger.
    EXPECT_EQ(PostMessengerRecord("after the end"), PostResult::NoMessenger);
}

}  // namespace
