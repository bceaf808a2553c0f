// Start-up of the tool: demonstration mode, the UI language, the one-copy lock and the
// message helpers every page uses.
#include "app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/setup.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless_windows.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "platform/ui/sheet.h"
#include "testing/temp_root.h"

namespace maintenance {
namespace {

// The setup key whose SetupLangID value is read when the program name carries no language tag.
constexpr char kKey[] = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";

// A tag in the name wins over the setting; only a DWORD setting is honoured, and an unknown DWORD
// falls back to 1033.
TEST(UiLanguage, NameTagFirstThenTheSetupValueWhenItIsADword) {
    hvtest::TempRoot root;
    struct Row {
        const char* name;
        std::optional<hv::registry::Value> setting;
        LANGID lang;
    };
    const std::uint8_t ten[4] = {10, 0, 0, 0};
    const Row rows[] = {
        {"hvq9maintenance_jpn_eng", hv::registry::Value::Dword(1041),
         1033},  // "eng" is tried first
        {"hvq9maintenance_ger", std::nullopt, 1031},
        {"chi_hvq9maintenance", std::nullopt, 2052},
        {"hvq9maintenance", hv::registry::Value::Dword(10), 3082},
        {"hvq9maintenance", hv::registry::Value::Dword(4), 2052},
        {"hvq9maintenance", hv::registry::Value::Dword(99), 1033},
        {"hvq9maintenance", hv::registry::Value::String("10"), 1033},
        {"hvq9maintenance", hv::registry::Value::Binary(ten), 1033},
        {"hvq9maintenance", std::nullopt, 1033},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The value is deleted per row, so no setting carries over from the previous row.
        hv::registry::DeleteValue(kKey, "SetupLangID");
        if (r.setting) {
            ASSERT_TRUE(hv::registry::SetValue(kKey, "SetupLangID", *r.setting));
        }
        EXPECT_EQ(wizard::DetectUiLanguage(r.name), r.lang);
    }
    // A name without a tag gives 0, which is what sends detection on to the setup value.
    EXPECT_EQ(wizard::LangIdFromNameTag("hvq9maintenance"), 0);
}

// "demo" in a folder or as a bare argument is ignored. "DeMo" in the file name or "-demo" anywhere
// in the arguments switches the mode on.
TEST(DemoMode, FromTheFileNameAndTheArgumentsNeverTheFolder) {
    hvtest::TempRoot root;
    struct Row {
        const char* program;
        const char16_t* arguments;
        bool demo;
    } rows[] = {
        {"/opt/hvq9/HVQ9Maintenance", u"", false},
        {"/opt/x-demo/HVQ9Maintenance", u"", false},
        {"/opt/demo/HVQ9Maintenance", u"demo", false},
        {"/opt/hvq9/HVQ9MaintenanceDeMo", u"", true},
        {"/opt/hvq9/HVQ9Maintenance", u"-DEMO", true},
        {"/opt/hvq9/HVQ9Maintenance", u"x --demo-run", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        CYuktToolApp app;
        app.Configure(r.program, r.arguments);
        EXPECT_EQ(app.IsDemoMode(), r.demo);
        app.EnableDemoMode();
        EXPECT_TRUE(app.IsDemoMode());
    }
}

// While the first lock is held, a second acquire reports AlreadyRunning. The lock file is created
// owner-only (0600).
TEST(InstanceLock, OneHolderOwnerOnlyAndNoLinkFollowed) {
    hvtest::TempRoot root;
    wizard::InstanceLock first = wizard::InstanceLock::Acquire("HVQ9MAINTENANCE");
    ASSERT_EQ(first.state(), wizard::InstanceLock::State::Acquired);
    EXPECT_EQ(wizard::InstanceLock::Acquire("HVQ9MAINTENANCE").state(),
              wizard::InstanceLock::State::AlreadyRunning);
    struct stat st {};
    const std::filesystem::path file = hv::folders::RunDir() / "HVQ9MAINTENANCE.lock";
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A lock path that is a symbolic link fails, and its target is never created.
    std::filesystem::create_symlink(root.path() / "elsewhere",
                                    hv::folders::RunDir() / "LINKED.lock");
    EXPECT_EQ(wizard::InstanceLock::Acquire("LINKED").state(), wizard::InstanceLock::State::Failed);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "elsewhere"));
}

class Messages : public ::testing::Test {
  protected:
    // Each test starts from a plain program name, so the default language applies.
    void SetUp() override { app_.Configure("/opt/hvq9/HVQ9Maintenance", u""); }
    hvtest::TempRoot root_;
    hv::ui::HeadlessWindows ui_;
    CYuktToolApp app_;
};

TEST_F(Messages, SecondStartShowsTheMessageWithoutACode) {
    wizard::InstanceLock held = wizard::InstanceLock::Acquire("HVQ9MAINTENANCE");
    ASSERT_EQ(held.state(), wizard::InstanceLock::State::Acquired);
    char name[] = "HVQ9Maintenance";
    char* argv[] = {name, nullptr};
    CYuktToolApp second;
    // Run reaches the already-running branch: one box, with no code appended.
    second.Run(1, argv);
    ASSERT_EQ(ui_.prompts.boxes().size(), 1u);
    EXPECT_EQ(ui_.prompts.boxes()[0].text, u"HVQ9Maintenance.exe has already started.");
    EXPECT_EQ(ui_.prompts.boxes()[0].caption, u"HVQ9Maintenance");
}

TEST_F(Messages, StartRunsTheWizardModallyAndKeepsTheLock) {
    std::u16string caption;
    int firstPage = 0;
    bool wizard = false;
    // The script acts only on a live property sheet. It records the caption, first page and mode,
    // then cancels so the modal loop ends.
    ui_.host.SetIdleScript([&](hv::ui::Dialog& top) {
        auto* sheet = dynamic_cast<hv::ui::PropertySheet*>(&top);
        if (sheet == nullptr || sheet->ended()) {
            return false;
        }
        caption = sheet->caption();
        firstPage = sheet->activePage() != nullptr ? sheet->activePage()->templateId() : 0;
        wizard = sheet->mode() == hv::ui::PropertySheet::Mode::Wizard;
        sheet->UserClick(hv::ui::kIdCancel);
        return true;
    });
    char name[] = "HVQ9Maintenance";
    char* argv[] = {name, nullptr};
    CYuktToolApp app;
    // The sheet closed via Cancel, and no message box appeared on the way.
    EXPECT_EQ(app.Run(1, argv), 0);
    EXPECT_EQ(caption, u"HVQ9Maintenance");
    EXPECT_EQ(firstPage, 101);
    EXPECT_TRUE(wizard);
    EXPECT_TRUE(ui_.prompts.boxes().empty());
    // The lock stays with the process after the sheet closed.
    EXPECT_EQ(wizard::InstanceLock::Acquire("HVQ9MAINTENANCE").state(),
              wizard::InstanceLock::State::AlreadyRunning);
}

// Five calls give three boxes: the two missing strings show nothing and only return
// kStringMissing.
TEST_F(Messages, BoxesTextsAndPairs) {
    hv::ui::Dialog page;
    EXPECT_EQ(ShowLangMessage(260, &page), 0);
    EXPECT_EQ(ShowLangMessageWithCode(222, 1004), 0);
    // Code 0 leaves the text bare: box 2 is exactly "Cancel".
    EXPECT_EQ(ShowLangMessageWithCode(261, 0), 0);
    EXPECT_EQ(ShowLangMessage(9999, &page), kStringMissing);
    EXPECT_EQ(ShowLangMessageWithCode(9999, 5), kStringMissing);
    ASSERT_EQ(ui_.prompts.boxes().size(), 3u);
    EXPECT_EQ(ui_.prompts.boxes()[0].owner, &page);
    EXPECT_EQ(ui_.prompts.boxes()[0].caption, u"HVQ-9 Maintenance");
    EXPECT_EQ(ui_.prompts.boxes()[0].text, u"Close");
    EXPECT_EQ(ui_.prompts.boxes()[1].owner, nullptr);
    EXPECT_EQ(ui_.prompts.boxes()[1].text.substr(0, 33), u"An unexpected error has occurred.");
    EXPECT_EQ(ui_.prompts.boxes()[1].text.substr(ui_.prompts.boxes()[1].text.size() - 7),
              u" (1004)");
    EXPECT_EQ(ui_.prompts.boxes()[2].text, u"Cancel");

    // A missing second string leaves the control's text as it was; two found strings are joined by
    // a newline.
    hv::ui::Control& c = page.AddControl(5, hv::ui::ControlKind::Static, {}, 0, u"template");
    EXPECT_EQ(SetControlTextPair(&c, 260, 9999), kStringMissing);
    EXPECT_EQ(c.text(), u"template");
    EXPECT_EQ(SetControlTextPair(&c, 260, 261), 0);
    EXPECT_EQ(c.text(), u"Close\nCancel");
    EXPECT_EQ(SetControlTextPair(nullptr, 260, 261), kNoControl);
    EXPECT_EQ(SetLangText(&c, 239), 0);
    EXPECT_EQ(c.text(), u"Done");
}

// The _jpn tag selects 1041, so id 239, which reads "Done" in English, loads from that table.
TEST_F(Messages, TheNamedLanguageShowsItsTextsAndOneWithoutATableNothing) {
    CYuktToolApp japanese;
    japanese.Configure("/opt/hvq9/HVQ9Maintenance_jpn", u"");
    EXPECT_EQ(japanese.GetLanguageId(), 1041);
    std::u16string text;
    EXPECT_EQ(LoadLangString(239, text), 0);
    EXPECT_EQ(text, u"完了");
    // Dutch is none of the tool's languages.
    hvcommon::SetUiLanguage(1043);
    // With a language that has no table, loading fails and no box is shown.
    EXPECT_EQ(LoadLangString(214, text), kStringMissing);
    EXPECT_EQ(ShowLangMessageWithCode(214, 0), kStringMissing);
    EXPECT_TRUE(ui_.prompts.boxes().empty());
}

}  // namespace
}  // namespace maintenance
