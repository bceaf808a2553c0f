// The seam of message boxes and common dialogs: filters, scripted answers, the record.
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"

namespace hv::ui {
namespace {

// Each case pairs a filter string with the pairs expected from it. An empty name or a missing
// pattern ends the list, so "Name only|" gives nothing and the trailing "Dangling" after a full
// pair is dropped.
TEST(Filters, ParsedAsTheProgramsWriteThem) {
    struct Case {
        const char16_t* text;
        std::vector<FileFilter> want;
    };
    const Case cases[] = {
        {u"ZNX9File (*.znx9;*.znxm)|*.znx9;*.znxm|All files (*.*)|*.*||",
         {{u"ZNX9File (*.znx9;*.znxm)", u"*.znx9;*.znxm"}, {u"All files (*.*)", u"*.*"}}},
        {u"Text|*.txt", {{u"Text", u"*.txt"}}},
        {u"", {}},
        {u"||", {}},
        {u"Name only|", {}},
        {u"A|*.a|Dangling", {{u"A", u"*.a"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFilters(c.text), c.want);
    }
}

TEST(ScriptedPrompts, AnswersInOrderAndRecordsEveryBox) {
    ScriptedPrompts script;
    ScopedPrompts scoped(script);
    Dialog owner;
    // Only one answer is queued: the first box gets kIdNo and every box after it falls back to its
    // first button.
    script.AnswerMessageBox(kIdNo);
    EXPECT_EQ(ShowMessageBox(&owner, u"Delete?", u"HVQ-9 Maintenance",
                             mb::kYesNo | mb::kIconQuestion | mb::kTopmost),
              kIdNo);
    // Unscripted boxes give their first button and are counted.
    struct Case {
        unsigned type;
        int result;
    };
    const Case cases[] = {{mb::kOk, kIdOk},
                          {mb::kOkCancel, kIdOk},
                          {mb::kYesNoCancel, kIdYes},
                          {mb::kRetryCancel, kIdRetry},
                          {mb::kAbortRetryIgnore, kIdAbort}};
    for (const Case& c : cases) {
        EXPECT_EQ(ShowMessageBox(nullptr, u"t", u"c", c.type), c.result);
    }
    // The five boxes in the loop had no answers left, so all five are counted. The scripted first
    // box is not counted.
    EXPECT_EQ(script.unanswered(), 5);
    // Answered and unanswered boxes alike are recorded, so six in all.
    ASSERT_EQ(script.boxes().size(), 6u);
    const MessageBoxRequest& first = script.boxes()[0];
    EXPECT_EQ(first.owner, &owner);
    EXPECT_EQ(first.caption, u"HVQ-9 Maintenance");
    EXPECT_EQ(first.text, u"Delete?");
    // buttons(), icon() and topmost() split the combined type back into the parts that
    // ShowMessageBox was given.
    EXPECT_EQ(first.buttons(), mb::kYesNo);
    EXPECT_EQ(first.icon(), mb::kIconQuestion);
    EXPECT_TRUE(first.topmost());
    // The second box was shown with a bare mb::kOk, without kTopmost.
    EXPECT_FALSE(script.boxes()[1].topmost());
}

TEST(ScriptedPrompts, FileFolderAndColourDialogs) {
    ScriptedPrompts script;
    ScopedPrompts scoped(script);
    // The queue holds two file answers, the second a scripted cancel, then one folder and one
    // colour. Later requests of each kind find their queue empty.
    script.AnswerFile(u"/jobs/a.znx9");
    script.AnswerFile(std::nullopt);
    script.AnswerFolder(u"/logs");
    script.AnswerColor(Rgb(1, 2, 3));

    FileDialogRequest open;
    open.filters = ParseFilters(u"ZNX9File (*.znx9)|*.znx9||");
    open.defaultExtension = u"znx9";
    // The raw flags are stored unchanged in the request record, where the checks below read them
    // back.
    open.flags = 0x880006;
    EXPECT_EQ(CurrentPrompts().FileDialog(open), std::optional<std::u16string>(u"/jobs/a.znx9"));

    FileDialogRequest save;
    save.save = true;
    save.flags = ofn::kOverwritePrompt | ofn::kHideReadOnly | ofn::kExplorer | ofn::kEnableHook;
    save.hook = [](CommonDialogWindow& w) {
        w.SetTopmost();
        w.CenterOnDesktop();
    };
    // This is the scripted nullopt, a cancel that is not counted as unanswered.
    EXPECT_EQ(CurrentPrompts().FileDialog(save), std::nullopt);
    EXPECT_EQ(CurrentPrompts().FileDialog(save), std::nullopt);  // unscripted: cancelled
    EXPECT_EQ(CurrentPrompts().BrowseFolder({nullptr, u"Select a folder", u"/"}),
              std::optional<std::u16string>(u"/logs"));
    // Rgb(1, 2, 3) compares equal to 0x030201 here, with red in the lowest byte.
    EXPECT_EQ(CurrentPrompts().ChooseColor({nullptr, 0}), std::optional<ColorRef>(0x030201));
    // The colour queue is empty, so this request is cancelled and counted.
    EXPECT_EQ(CurrentPrompts().ChooseColor({nullptr, 0}), std::nullopt);

    ASSERT_EQ(script.fileDialogs().size(), 3u);
    EXPECT_EQ(script.fileDialogs()[0].flags, 0x880006u);
    EXPECT_TRUE(script.fileDialogs()[1].save);
    // Three hook records, one per file dialog, although only the two save requests had a hook. The
    // open request's record stays all false.
    ASSERT_EQ(script.hooks().size(), 3u);
    EXPECT_FALSE(script.hooks()[0].topmost);
    EXPECT_TRUE(script.hooks()[1].topmost);
    EXPECT_TRUE(script.hooks()[1].centred);
    EXPECT_FALSE(script.hooks()[1].front);
    EXPECT_EQ(script.folders()[0].title, u"Select a folder");
    // The two unanswered requests are the third file dialog and the second colour.
    EXPECT_EQ(script.unanswered(), 2);
}

}  // namespace
}  // namespace hv::ui
