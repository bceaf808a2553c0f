/*
 * Tests the plug-in's message path: failure codes mapped to message ids, the language read from
 * the setup key, message texts with the code appended, and the sender's exchange with the
 * messenger. Receiver plays the messenger on a thread of its own. It holds the presence lock and
 * opens the same named objects as the sender, so PostMessengerRecord can be driven through
 * delivery, an absent messenger, a silent messenger, a held mutex and two senders at once. Each
 * test runs under its own TempRoot, whose path holds the Windows folder the record file is written
 * to.
 */
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/uni/driver_messages.h"
#include "platform/named_objects.h"
#include "platform/registry.h"
#include "testing/temp_root.h"

// A second string table, used with ids 1 to 3 whose texts sit at and just above the 194-unit limit
// for appending the code.
HV_DECLARE_MODULE_RESOURCES(DriverMessagesTestStrings);

namespace {

namespace fs = std::filesystem;
using namespace hvuni;
using namespace std::chrono_literals;
using hv::kernel::NamedEvent;
using hv::kernel::NamedMutex;
using hv::kernel::PresenceLock;
using hv::registry::Value;

// Codes of 0 or more give 0; each listed negative code gives its message, and unlisted ones such
// as -2, -1 or -99999 fall to 205.
TEST(DriverMessages, CodesMapToTheirMessages) {
    struct Case {
        std::int32_t code;
        std::uint32_t id;
    } const cases[] = {
        {0, 0},      {7, 0},      {-712, 200},   {-711, 205}, {-522, 200}, {-521, 200}, {-520, 205},
        {-503, 200}, {-501, 200}, {-500, 205},   {-104, 200}, {-102, 200}, {-101, 205}, {-86, 200},
        {-84, 200},  {-83, 205},  {-71, 200},    {-65, 200},  {-63, 200},  {-62, 205},  {-5, 200},
        {-4, 201},   {-492, 201}, {-422, 202},   {-493, 203}, {-481, 205}, {-480, 203}, {-475, 203},
        {-470, 203}, {-469, 205}, {-452, 203},   {-451, 203}, {-450, 205}, {-429, 203}, {-427, 203},
        {-426, 205}, {-416, 203}, {-415, 203},   {-410, 203}, {-409, 205}, {-401, 204}, {-496, 206},
        {-2, 205},   {-1, 205},   {-99999, 205},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageIdForCode(c.code), c.id) << c.code;
    }
}

// Several small DWORDs and full language ids reach the same LANGID (4 and 2052 both give 2052, 10
// and 1034 both give 3082). Ids outside the known set, a string, a QWORD and a missing value all
// give 1033.
TEST(DriverMessages, LanguageComesFromADwordSetupLangId) {
    struct Case {
        std::optional<Value> value;
        LANGID lang;
    } const cases[] = {
        {std::nullopt, 1033},       {Value::Dword(4), 2052},    {Value::Dword(2052), 2052},
        {Value::Dword(7), 1031},    {Value::Dword(10), 3082},   {Value::Dword(1034), 3082},
        {Value::Dword(12), 1036},   {Value::Dword(1040), 1040}, {Value::Dword(17), 1041},
        {Value::Dword(1049), 1033}, {Value::Dword(1042), 1033}, {Value::String("1031"), 1033},
        {Value::Qword(1031), 1033},
    };
    for (const Case& c : cases) {
        // A fresh root per case, so a value set by one case never reaches the next and the nullopt
        // case really sees no value.
        hvtest::TempRoot root;
        if (c.value) {
            hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID", *c.value);
        }
        EXPECT_EQ(ReadDriverLangId(), c.lang);
    }
    // Languages the plug-in carries no table for show the English texts.
    hvtest::TempRoot root;
    // ReadDriverLangId maps 17 to 1041, as the table above shows, so the 1033 expected here comes
    // from the fallback in DriverMessageLanguage.
    hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID", Value::Dword(17));
    EXPECT_EQ(DriverMessageLanguage(), 1033);
}

// "(code)" is added only for a nonzero code and a text under 194 units: 193 units get it, 194 do
// not, and code 0 adds nothing. 199 units plus the terminator fill the 200.
TEST(DriverMessages, CodeFollowsShortTextsOnly) {
    struct Case {
        const hv::resources::ModuleResources& strings;
        std::uint32_t id;
        std::int32_t code;
        std::u16string text;
    } const cases[] = {
        {HVQ9UniStrings(), kMsgSpooler, -401, u"Spooler Error(-401)"},
        {HVQ9UniStrings(), kMsgInternal, -2, u"Internal Error(-2)"},
        {HVQ9UniStrings(), kMsgInternal, 0, u"Internal Error"},
        {HVQ9UniStrings(), kMsgFilesMissing, -5,
         u"Some of Printer Driver files are missing.\nPlease reinstall.(-5)"},
        {DriverMessagesTestStrings(), 1, -7, std::u16string(193, u'a') + u"(-7)"},
        {DriverMessagesTestStrings(), 2, -7, std::u16string(194, u'b')},
        {DriverMessagesTestStrings(), 3, -7, std::u16string(199, u'c')},  // kept in 200 units
    };
    for (const Case& c : cases) {
        const auto text = ComposeDriverMessage(c.strings, c.id, 1033, c.code);
        ASSERT_TRUE(text) << c.id;
        EXPECT_EQ(*text, c.text) << c.id;
    }
    // The language is taken exactly: with no table for 1049 the result is empty, with no fallback
    // to English.
    EXPECT_FALSE(ComposeDriverMessage(HVQ9UniStrings(), kMsgSpooler, 1049, -401));
    EXPECT_FALSE(ComposeDriverMessage(HVQ9UniStrings(), 207, 1033, -401));
    // Every nonzero id that MessageIdForCode can return has an English text.
    for (std::uint32_t id = 200; id <= 206; ++id) {
        EXPECT_TRUE(ComposeDriverMessage(HVQ9UniStrings(), id, 1033, 0)) << id;
    }
}

// A messenger inside the test: holds the presence lock and answers each record after reading
// it, or never answers.
class Receiver {
  public:
    // Taking the presence lock is what lets PostMessengerRecord see a messenger at all. The
    // serving thread starts last, once every member it uses is set.
    explicit Receiver(bool answers = true) : answers_(answers) {
        std::error_code ec;
        presence_ = std::make_unique<PresenceLock>(PresenceLock::Hold(kPresenceMutexName, ec));
        communication_ = NamedMutex::Open(kCommunicationMutexName, ec);
        message_ = NamedEvent::Open(kMessageEventName, ec);
        answer_ = NamedEvent::Open(kReturnEventName, ec);
        terminal_ = NamedEvent::Open(kTerminalEventName, ec);
        thread_ = std::thread([this] { Serve(); });
    }
    // Setting the terminal event ends Serve's wait so join returns. presence_ is released only
    // after this body, and from then on a sender finds no messenger.
    ~Receiver() {
        terminal_.Set();
        thread_.join();
    }
    // Called after the message event and before the record is read; after it was read and
    // before the answer.
    std::function<void()> beforeRead;
    std::function<void()> beforeAnswer;

    // Both getters copy under m_, because Serve appends from its own thread.
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> g(m_);
        return texts_;
    }
    std::vector<std::string> records() {
        std::lock_guard<std::mutex> g(m_);
        return records_;
    }

  private:
    void Serve() {
        for (;;) {
            // Any result other than 0, the message event, ends the service: the terminal event or
            // 30 seconds without a message.
            if (hv::kernel::WaitForAny(message_, terminal_, 30s) != 0) {
                return;
            }
            // The event is reset before the read, so a message event set by a later sender during
            // this exchange is not wiped out.
            message_.Reset();
            if (beforeRead) {
                beforeRead();
            }
            std::string bytes;
            {
                std::error_code ec;
                // The file is read under the communication mutex, the one a sender must take
                // before it writes the record.
                auto lock = communication_.Acquire(5s, ec);
                bytes = hvtest::ReadFile(RecordFilePath());
            }
            {
                std::lock_guard<std::mutex> g(m_);
                records_.push_back(bytes);
                // A text is kept only for a full 2024-byte record: substr(4) skips the kind and
                // c_str() stops at the first NUL. A record of any other size adds an empty string.
                texts_.push_back(bytes.size() == 2024 ? bytes.substr(4).c_str() : "");
            }
            if (beforeAnswer) {
                beforeAnswer();
            }
            // A silent receiver still reads and records, but never sets the answer event, so the
            // sender waits out ReturnTimeout.
            if (answers_) {
                answer_.Set();
            }
        }
    }

    bool answers_;
    std::unique_ptr<PresenceLock> presence_;
    NamedMutex communication_;
    NamedEvent message_, answer_, terminal_;
    std::mutex m_;
    std::vector<std::string> texts_;
    std::vector<std::string> records_;
    std::thread thread_;
};

// Delivered comes back only after beforeAnswer has run, and the file holds exactly the bytes
// MakeTextRecord builds for the same text.
TEST(PostMessengerRecord, DeliversTheRecordAndReturnsAfterTheAnswer) {
    hvtest::TempRoot root;
    std::atomic<bool> answered{false};
    Receiver receiver;
    receiver.beforeAnswer = [&] { answered = true; };
    EXPECT_EQ(PostMessengerRecord("File open failed.(-4)"), PostResult::Delivered);
    EXPECT_TRUE(answered);  // not before the messenger was done with it
    ASSERT_EQ(receiver.records().size(), 1u);
    const MessageRecord expected = MakeTextRecord("File open failed.(-4)");
    EXPECT_EQ(receiver.records()[0],
              std::string(reinterpret_cast<const char*>(expected.data()), expected.size()));
    std::error_code ec;
    EXPECT_FALSE(NamedEvent::Open(kReturnEventName, ec).IsSet());  // the sender reset it

    // The whole path from a failure code, in the language of the setup key.
    hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID",
                           Value::Dword(1049));
    // SetupLangID 1049 maps to 1033, so ZNLog(-401) posts message 204 as "Spooler Error(-401)".
    // ZNLog(0) posts nothing.
    ZNLog(-401);
    ZNLog(0);
    // No text exists in 1041, so the call returns kTextMissing and posts nothing, leaving just two
    // texts at the receiver.
    EXPECT_EQ(ShowDriverMessage(nullptr, kMsgSpooler, 1041, -401), kTextMissing);
    EXPECT_EQ(receiver.texts(),
              (std::vector<std::string>{"File open failed.(-4)", "Spooler Error(-401)"}));
}

// With no presence lock held, the sender gives up before touching the disk: neither the record
// file nor a run folder appears.
TEST(PostMessengerRecord, WithoutAMessengerDropsAndCreatesNothing) {
    hvtest::TempRoot root;
    EXPECT_EQ(PostMessengerRecord("Internal Error(-2)"), PostResult::NoMessenger);
    ZNLog(-2);
    EXPECT_FALSE(fs::exists(root.path() / "windows/hvdata.hvd"));
    EXPECT_FALSE(fs::exists(root.path() / "run"));

    // A presence file left by a messenger that ended is not a messenger.
    { Receiver gone; }
    EXPECT_EQ(PostMessengerRecord("Internal Error(-2)"), PostResult::NoMessenger);
    EXPECT_FALSE(fs::exists(root.path() / "windows/hvdata.hvd"));
}

// Both bounds are set to 40 ms so the test ends quickly. The silent receiver gets the record, yet
// the sender returns NoAnswer. With the communication mutex held by the test, the sender returns
// Busy and neither writes nor signals.
TEST(PostMessengerRecord, SilentMessengerOrHeldMutexEndsAfterTheBound) {
    hvtest::TempRoot root;
    hv::registry::SetValue(kSettingsKey, kReturnTimeoutValue, Value::Dword(40));
    hv::registry::SetValue(kSettingsKey, kMutexTimeoutValue, Value::Dword(40));
    {
        Receiver silent(false);
        EXPECT_EQ(PostMessengerRecord("Printer Disconnected(-480)"), PostResult::NoAnswer);
        EXPECT_EQ(silent.texts(), std::vector<std::string>{"Printer Disconnected(-480)"});
    }
    Receiver receiver;
    std::error_code ec;
    const NamedMutex communication = NamedMutex::Open(kCommunicationMutexName, ec);
    {
        auto held = communication.Acquire(0ms, ec);
        ASSERT_TRUE(held);
        EXPECT_EQ(PostMessengerRecord("Spooler Error(-401)"), PostResult::Busy);
    }
    // Busy set no message event, so the second receiver never read anything.
    EXPECT_EQ(receiver.texts(), std::vector<std::string>{});
    // The file still holds the record from the silent exchange, whose text begins with "Printer".
    EXPECT_EQ(hvtest::ReadFile(RecordFilePath()).substr(4, 7), "Printer");  // not replaced
}

TEST(PostMessengerRecord, TwoSendersAtOnceAreBothShownOneAfterTheOther) {
    hvtest::TempRoot root;
    std::promise<void> firstArrived, secondStarted;
    auto started = secondStarted.get_future();
    Receiver receiver;
    // The first record is read only once the second sender is under way: without the
    // exchange lock the second would reset the events and replace the record here.
    receiver.beforeRead = [&] {
        // Only the first read waits: started then becomes an empty future, so later reads pass
        // straight through.
        if (started.valid()) {
            firstArrived.set_value();
            started.wait();
            // The 20 ms give the second sender time to get as far as it can before the first
            // record is read.
            std::this_thread::sleep_for(20ms);
            started = {};
        }
    };
    std::thread first([] { EXPECT_EQ(PostMessengerRecord("first"), PostResult::Delivered); });
    // The second sender starts only once the first sender's message event has reached the
    // receiver.
    firstArrived.get_future().wait();
    std::thread second([&] {
        secondStarted.set_value();
        EXPECT_EQ(PostMessengerRecord("second"), PostResult::Delivered);
    });
    first.join();
    second.join();
    // Both texts, in this order, show that the second sender waited until the first exchange had
    // ended.
    EXPECT_EQ(receiver.texts(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
