// Dialog 129 as a real window under Xvfb: it shows its text and OK, ends on OK, and is
// photographed with each text it is given. And the program itself: it serves until the terminal
// event, alone.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/window.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "platform/named_objects.h"
#include "testing/temp_root.h"

#include "driver/uni/driver_messages.h"
#include "messenger.h"
#include "platform/ui/app.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"

namespace {

using namespace hv::ui;

// What the render plug-in hands over for a failed copy, as its tables word it in a language.
struct Box {
    hv::resources::LangId language;
    std::u16string text;
};
const Box kBoxes[] = {
    {1033, u"Copying the print file failed."},
    {1031, u"Die Druckdatei konnte nicht kopiert werden."},
    {1041,
     u"\u5370\u5237\u30d5\u30a1\u30a4\u30eb\u3092\u30b3\u30d4\u30fc\u3067\u304d\u307e"
     u"\u305b\u3093\u3067\u3057\u305f\u3002"},
    {1049,
     u"\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u0441\u043a\u043e"
     u"\u043f\u0438\u0440\u043e\u0432\u0430\u0442\u044c \u0444\u0430\u0439\u043b "
     u"\u043f\u0435\u0447\u0430\u0442\u0438."},
};

// The texts dialog 129 is given: its template's own, each message of the render plug-in's
// tables as the plug-in composes it (with the longest code it is sent with, in the language it
// is worded in, English where the plug-in has no table) and the failed copy of kBoxes.
struct TextVisit {
    const char* name;
    std::uint32_t message;  // 0: not one of the plug-in's messages
    std::int32_t code = 0;
};
constexpr TextVisit kTemplateText{"template text", 0};
constexpr TextVisit kCopyFailed{"copy failed", 0};
constexpr TextVisit kMessageVisits[] = {
    {"files missing", hvuni::kMsgFilesMissing, -712},
    {"file open failed", hvuni::kMsgFileOpenFailed, -492},
    {"platen size", hvuni::kMsgPlatenSize, -422},
    {"disconnected", hvuni::kMsgDisconnected, -493},
    {"spooler", hvuni::kMsgSpooler, -401},
    {"internal", hvuni::kMsgInternal, std::numeric_limits<std::int32_t>::min()},
    {"transfer file missing", hvuni::kMsgTransferFileMissing, -496},
};

// The language the plug-in words its messages in for a user's language.
hv::resources::LangId PlugInLanguage(hv::resources::LangId language) {
    return hv::resources::HasStringBlock(HVQ9UniStrings(), hvuni::kMsgFilesMissing, language)
               ? language
               : hv::resources::LangId{1033};
}

std::u16string TextOf(const TextVisit& visit, hv::resources::LangId language) {
    if (visit.message != 0) {
        return hvuni::ComposeDriverMessage(HVQ9UniStrings(), visit.message,
                                           PlugInLanguage(language), visit.code)
            .value_or(u"");
    }
    if (&visit == &kCopyFailed) {
        for (const Box& box : kBoxes) {
            if (box.language == language) {
                return box.text;
            }
        }
        return {};
    }
    const auto* dialog =
        hv::resources::FindDialog(hvmsg::MessengerAssets(), hvmsg::kMessageDialogId);
    const auto* field =
        dialog != nullptr ? hv::resources::FindControl(*dialog, hvmsg::kMessageTextId) : nullptr;
    return field != nullptr && field->text != nullptr ? field->text : u"";
}

// Every visit in `language`, each with its text; visits without a text there are left out.
void ForEachText(hv::resources::LangId language,
                 const std::function<void(const TextVisit&, const std::u16string&)>& each) {
    for (const TextVisit* visit : {&kTemplateText, &kCopyFailed}) {
        if (const std::u16string text = TextOf(*visit, language); !text.empty()) {
            each(*visit, text);
        }
    }
    for (const TextVisit& visit : kMessageVisits) {
        const std::u16string text = TextOf(visit, language);
        EXPECT_FALSE(text.empty()) << visit.name << " is missing from the plug-in's tables";
        each(visit, text);
    }
}

class PhotographedDialog : public shots::Photographed<hvmsg::MessageDialog> {
  public:
    PhotographedDialog(std::u16string text, hv::resources::LangId language)
        : Photographed({.stalled = "the dialog did not end"}, text),
          text_(std::move(text)),
          language_(language) {}
    void OnShown() override {
        auto& host = static_cast<WxHost&>(CurrentHost());
        wxWindow* text = host.WidgetOf(*this, hvmsg::kMessageTextId);
        wxWindow* ok = host.WidgetOf(*this, kIdOk);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(text->IsShownOnScreen());
        EXPECT_EQ(text->GetLabel(), wxString::FromUTF8(ToUtf8(text_)));
        EXPECT_EQ(host.WindowOf(*this)->GetLabel(), "Orvanta HV Printer");
        shot = shots::Take(*this, "hvq9msg_129.png", language_);
        EXPECT_FALSE(shot.empty());
        // And with each of the other texts it is given.
        ForEachText(language_, [&](const TextVisit& visit, const std::u16string& shown) {
            if (&visit == &kCopyFailed) {
                return;  // the shot above
            }
            SetItemText(hvmsg::kMessageTextId, shown);
            std::string name = std::string("hvq9msg_129_") + visit.name + ".png";
            std::replace(name.begin(), name.end(), ' ', '_');
            EXPECT_FALSE(shots::Take(*this, name, language_).empty()) << name;
        });
        wxCommandEvent e(wxEVT_BUTTON, ok->GetId());
        e.SetEventObject(ok);
        ok->ProcessWindowEvent(e);
    }
    std::filesystem::path shot;

  private:
    std::u16string text_;
    hv::resources::LangId language_;
};

class MessengerWindows : public shots::WindowTestWithParam<Box> {};

TEST_P(MessengerWindows, MessageDialogOpensEndsOnOkAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows(&hvmsg::MessengerAssets());
    PhotographedDialog dialog(GetParam().text, GetParam().language);
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    ASSERT_FALSE(dialog.shot.empty());
    EXPECT_GT(std::filesystem::file_size(dialog.shot), 0u);
}

extern "C" char** environ;

pid_t StartMessenger() {
    pid_t pid = -1;
    char program[] = HVQ9MSG;
    char* argv[] = {program, nullptr};
    return ::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

int ExitCode(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

INSTANTIATE_TEST_SUITE_P(Languages, MessengerWindows, ::testing::ValuesIn(kBoxes),
                         [](const auto& box) { return std::to_string(box.param.language); });

// Dialog 129 in a language, given each text in turn.
class VisitedDialog : public hvmsg::MessageDialog {
  public:
    explicit VisitedDialog(hv::resources::LangId lang)
        : MessageDialog(TextOf(kTemplateText, lang)), language(lang) {}
    hv::resources::LangId language;
};

void VisitTexts(Dialog& window, const std::function<void(std::string_view)>& check) {
    auto& dialog = static_cast<VisitedDialog&>(window);
    ForEachText(dialog.language, [&](const TextVisit& visit, const std::u16string& text) {
        dialog.SetItemText(hvmsg::kMessageTextId, text);
        check(std::string("129, ") + visit.name);
    });
}

// Each message of the plug-in's tables has a visit, sent with a code the plug-in maps to it.
void ExpectEveryMessageVisited() {
    std::set<std::uint32_t> visited;
    for (const TextVisit& visit : kMessageVisits) {
        visited.insert(visit.message);
        EXPECT_EQ(hvuni::MessageIdForCode(visit.code), visit.message) << visit.name;
    }
    for (const hv::resources::StringTable& table : hv::resources::StringTables(HVQ9UniStrings())) {
        for (std::size_t i = 0; i < table.count; ++i) {
            EXPECT_TRUE(visited.contains(table.entries[i].id))
                << "message " << table.entries[i].id << " (" << table.lang
                << ") has no visit in kMessageVisits";
        }
    }
}

// The layout check over the box with each of its texts, in every language, in one run.
class MessengerLayout : public shots::WindowTest {};

TEST_F(MessengerLayout, TheBoxFitsItsTexts) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    ExpectEveryMessageVisited();
    shots::Windows windows(&hvmsg::MessengerAssets());
    const layout::Case box{
        "129",
        [](hv::resources::LangId language) { return std::make_shared<VisitedDialog>(language); },
        VisitTexts};
    layout::Checker checker("hvq9msg");
    checker.RunAll(std::span(&box, 1));
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

TEST(MessengerProgram, ServesUntilTheTerminalEventAndRunsOnce) {
    hvtest::TempRoot root;
    const pid_t first = StartMessenger();
    ASSERT_GT(first, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName));

    const pid_t second = StartMessenger();
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCode(second), 0);  // ends at once, the first one still serves
    EXPECT_TRUE(hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName));

    std::error_code ec;
    hv::kernel::NamedEvent::Open(hvuni::kTerminalEventName, ec).Set();
    EXPECT_EQ(ExitCode(first), 0);
    EXPECT_FALSE(hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName));
}

}  // namespace
