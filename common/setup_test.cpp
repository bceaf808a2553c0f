/*
 * Tests the setup helpers: model bits to tools keys, four-byte registry reads, language mapping,
 * driver-directory length limits and string loading. Tests that write registry values or read the
 * system folder first create an hvtest::TempRoot. The root-length test points HVQ9_ROOT at
 * generated paths and puts the old value back afterward. The Strings fixture installs the test
 * string module and English before each case and clears the module after, so tests outside it see
 * no module.
 */
#include "common/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/folders.h"
#include "platform/registry.h"
#include "testing/temp_root.h"

// Declares the string resources the Strings fixture installs; the expected texts below show which
// ids and languages it holds.
HV_DECLARE_MODULE_RESOURCES(CommonSetupTestStrings);

namespace {

using namespace hvcommon;

// Full path with the HKLM prefix, the same key ReadToolsDword builds for model bit 8.
const std::string kNineKey = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";

TEST(SetupRegistry, ModelBitsHaveTheirToolsKeys) {
    EXPECT_EQ(GetModelToolsKey(8), "SOFTWARE\\Orvanta\\HVQ-9 Tools");
    EXPECT_EQ(GetModelToolsKey(16), "SOFTWARE\\Orvanta\\HVQ-9 LX Tools");
    EXPECT_EQ(GetModelToolsKey(1024), "SOFTWARE\\Orvanta\\HVQ500 Tools");
    // 0 and 3 match no entry, 24 is two listed bits combined, and 2048 lies past the last listed
    // bit.
    for (std::uint32_t none : {0u, 3u, 24u, 2048u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(GetModelToolsKey(none)) << none;
    }
}

TEST(SetupRegistry, LanguageValuesMapToTheTenLanguages) {
    hvtest::TempRoot root;
    struct Case {
        std::optional<hv::registry::Value> stored;
        LANGID expected;
    };
    const Case cases[] = {
        {hv::registry::Value::Dword(10), 3082},
        {hv::registry::Value::Dword(1034), 3082},
        {hv::registry::Value::Dword(3082), 1033},  // only the listed values map
        {hv::registry::Value::Dword(4), 2052},
        {hv::registry::Value::Dword(2052), 2052},
        {hv::registry::Value::Dword(7), 1031},
        {hv::registry::Value::Dword(1036), 1036},
        {hv::registry::Value::Dword(16), 1040},
        {hv::registry::Value::Dword(1041), 1041},
        {hv::registry::Value::Dword(18), 1042},
        {hv::registry::Value::Dword(25), 1049},
        {hv::registry::Value::Dword(1055), 1055},
        {hv::registry::Value::Dword(1033), 1033},
        {hv::registry::Value::Dword(0), 1033},
        {hv::registry::Value::Qword(1031), 1033},  // 8 bytes read as 0
        {hv::registry::Value::String("7"), 1033},
        {std::nullopt, 1033},
    };
    for (const Case& c : cases) {
        // Deleted first so a value from the previous case never carries into a case that stores
        // nothing.
        hv::registry::DeleteValue(kNineKey, "SetupLangID");
        if (c.stored) {
            ASSERT_TRUE(hv::registry::SetValue(kNineKey, "SetupLangID", *c.stored));
        }
        EXPECT_EQ(ReadSetupLangId(8), c.expected);
    }
}

TEST(SetupRegistry, DwordReadsNeedFourBytes) {
    hvtest::TempRoot root;
    const std::uint8_t four[] = {4, 0, 0, 0};
    const std::uint8_t three[] = {4, 0, 0};
    ASSERT_TRUE(hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 LX Tools", "SetupMode",
                                       hv::registry::Value::Dword(4)));
    EXPECT_EQ(ReadSetupMode(16), 4u);
    EXPECT_EQ(ReadSetupMode(8), 0u);   // key missing
    // 24 sets bits 8 and 16, but only a single listed bit finds a key, so nothing is read.
    EXPECT_EQ(ReadSetupMode(24), 0u);  // two bits: no key
    ASSERT_TRUE(hv::registry::SetValue(kNineKey, "SetupMode", hv::registry::Value::Binary(four)));
    EXPECT_EQ(ReadSetupMode(8), 4u);  // the type is not looked at, only the size
    ASSERT_TRUE(hv::registry::SetValue(kNineKey, "SetupMode", hv::registry::Value::Binary(three)));
    EXPECT_EQ(ReadSetupMode(8), 0u);
    EXPECT_EQ(ReadToolsDword("", "SetupMode"), 0u);
}

TEST(DriverDirectory, IsTheSystemFolderWithTheSpoolPath) {
    hvtest::TempRoot root;
    char a[kMaxPath];
    char16_t w[kMaxPath];
    ASSERT_TRUE(GetDriverDirectoryA(a));
    ASSERT_TRUE(GetDriverDirectoryW(w));
    const std::string expected = hv::folders::SystemDir().string() + "/spool/drivers/x64/3/";
    EXPECT_EQ(std::string(a), expected);
    EXPECT_EQ(std::u16string(w), std::u16string(expected.begin(), expected.end()));
}

TEST(DriverDirectory, RootTooLongIsACleanFailure) {
    // Saved so the variable can be put back after the loop; the restore always runs because the
    // loop uses EXPECT, which does not stop the test.
    const char* old = std::getenv("HVQ9_ROOT");
    const std::string saved = old != nullptr ? old : "";
    // 259 units would just fit with the terminator; one more must fail, not be cut.
    const std::string suffix = "/system/spool/drivers/x64/3/";
    for (std::size_t total : {259u, 260u, 400u}) {
        // The root is padded so that root plus suffix is exactly total units: the suffix is 28
        // units, so total 259 gives "/" and 230 'r' characters.
        const std::string rootPath = "/" + std::string(total - suffix.size() - 1, 'r');
        setenv("HVQ9_ROOT", rootPath.c_str(), 1);
        char a[kMaxPath];
        char16_t w[kMaxPath];
        const bool fits = total < kMaxPath;
        EXPECT_EQ(GetDriverDirectoryA(a), fits) << total;
        EXPECT_EQ(GetDriverDirectoryW(w), fits) << total;
        // On failure both buffers must hold empty strings, which shows the path was not partly
        // copied.
        EXPECT_EQ(std::string(a).size(), fits ? total : 0u) << total;
        EXPECT_EQ(std::u16string(w).size(), fits ? total : 0u) << total;
    }
    if (old != nullptr) {
        setenv("HVQ9_ROOT", saved.c_str(), 1);
    } else {
        unsetenv("HVQ9_ROOT");
    }
}

class Strings : public ::testing::Test {
  protected:
    void SetUp() override {
        SetStringModule(&CommonSetupTestStrings());
        SetUiLanguage(kLangEnglish);
    }
    void TearDown() override { SetStringModule(nullptr); }
};

TEST_F(Strings, BlockRuleAndNoFallback) {
    struct Case {
        std::uint32_t id;
        LANGID lang;
        std::int32_t result;
        std::u16string text;
    };
    const Case cases[] = {
        {15, 1033, 0, u"Entry fifteen"},  // entry 15 of block 1
        {16, 1033, 0, u"Entry sixteen"},  // entry 0 of block 2
        {16, 1031, 0, u"Eintrag sechzehn"}, {16, 3082, 0, u"Entrada diecis\u00e9is"},
        {15, 1031, kStringMissing, u""},  // block 1 is absent in German: no English text
        {17, 1033, kStringMissing, u""},  // empty entry
        {18, 1033, kStringMissing, u""},    {16, 1034, kStringMissing, u""},
    };
    for (const Case& c : cases) {
        char16_t buffer[64];
        // Preset to a non-terminator so the failing cases show the function wrote an empty string.
        buffer[0] = u'x';
        EXPECT_EQ(LoadStringInLanguage(c.id, c.lang, buffer, 64), c.result)
            << c.id << " " << c.lang;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.id << " " << c.lang;
    }
}

TEST_F(Strings, DestinationIsAlwaysTerminatedWithinItsCapacity) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Capacity 6 leaves room for five units and the terminator, so entry 31 is cut to its first
    // five units.
    EXPECT_EQ(LoadStringInLanguage(31, 1033, buffer, 6), 0);
    EXPECT_EQ(std::u16string(buffer), u"Long ");
    EXPECT_EQ(buffer[6], u'#');  // nothing past the capacity
    EXPECT_EQ(LoadStringInLanguage(31, 1033, buffer, 0), kStringMissing);
    EXPECT_EQ(LoadStringInLanguage(31, 1033, nullptr, 8), kStringMissing);
    // With no module installed every id fails, even one that loaded before.
    SetStringModule(nullptr);
    EXPECT_EQ(LoadStringInLanguage(15, 1033, buffer, 8), kStringMissing);
}

// Records the last text it is given, starting from a marker so an untouched window can be told
// apart.
struct FakeWindow : hvcommon::TextWindow {
    std::u16string text = u"before";
    void SetWindowText(std::u16string_view t) override { text = t; }
};

TEST_F(Strings, UiLanguageTextsAndWindows) {
    std::u16string s = u"old";
    EXPECT_EQ(LoadLangString(16, s), 0);
    EXPECT_EQ(s, u"Entry sixteen");
    SetUiLanguage(1031);
    EXPECT_EQ(LoadLangString(16, s), 0);
    EXPECT_EQ(s, u"Eintrag sechzehn");
    // A failed load clears s rather than leaving the text from the previous call.
    EXPECT_EQ(LoadLangString(15, s), kStringMissing);
    EXPECT_EQ(s, u"");

    FakeWindow window;
    // Id 15 has no German text, so the window keeps its old text.
    EXPECT_EQ(SetLangText(&window, 15), kStringMissing);
    EXPECT_EQ(window.text, u"before");
    EXPECT_EQ(SetLangText(&window, 16), 0);
    EXPECT_EQ(window.text, u"Eintrag sechzehn");
    EXPECT_EQ(SetLangText(nullptr, 16), kNoWindow);
}

}  // namespace
