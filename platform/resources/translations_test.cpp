// Every module's string sources against its English table: the language set it ships, the ids,
// the printf conversions, the line breaks, the names kept as they are and the length limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "string_source.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using hv::resources::source::Table;

// Language sets a module can ship. CheckModule requires a table for each listed LANGID and accepts
// no other table.
constexpr std::array<int, 10> kUiLanguages = {1031, 1033, 1036, 1040, 1041,
                                              1042, 1049, 1055, 2052, 3082};
constexpr std::array<int, 10> kInstallerLanguages = {1031, 1033, 1034, 1036, 1040,
                                                     1041, 1042, 1049, 1055, 2052};
constexpr std::array<int, 5> kRenderLanguages = {1031, 1033, 1036, 1040, 3082};

// The default cap on any text's length, in UTF-16 units. It also applies to English, because
// CheckModule compares the 1033 table with itself.
constexpr std::size_t kEntryLimit = 1023;
// The render plug-in appends "(code)" only to a text below 194 units.
constexpr std::size_t kCodeAppendedBelow = 194;

// One checked module. name heads every fault message and is matched against kOneTextForAll;
// languages and limit feed CheckModule and CheckText.
struct Module {
    std::string_view folder;  // the strings folder, from the top of the tree
    std::string_view name;
    std::vector<int> languages;
    std::size_t limit = kEntryLimit;
};

// A module's tables are checked once it is listed here.
const std::vector<Module>& Modules() {
    // The render module's limit is one below kCodeAppendedBelow, so its texts hold at most 193
    // units.
    static const std::vector<Module> modules = {
        {"driver/uni/strings",
         "HVQ9Uni",
         {kRenderLanguages.begin(), kRenderLanguages.end()},
         kCodeAppendedBelow - 1},
        {"driver/ui/strings", "HVQ9Ui", {kUiLanguages.begin(), kUiLanguages.end()}},
        {"driver/adui/strings", "HVQ9AdUi", {kUiLanguages.begin(), kUiLanguages.end()}},
        {"maintenance/strings", "HVQ9Maintenance", {kUiLanguages.begin(), kUiLanguages.end()}},
        {"drvinst/strings", "DrvInst9", {kInstallerLanguages.begin(), kInstallerLanguages.end()}},
        {"viewer/dlg/strings", "HVQ9QDlg", {kUiLanguages.begin(), kUiLanguages.end()}},
        {"firmup/strings", "HVQ9FirmwareUpdate", {kUiLanguages.begin(), kUiLanguages.end()}},
        {"platform/ui/core/strings", "HVQ9UiLayer", {kUiLanguages.begin(), kUiLanguages.end()}},
    };
    return modules;
}

// Names and fixed labels that every language writes as English does; the viewer cuts its
// platen-height letters out of their text by position.
constexpr std::string_view kKeptAsTheyAre[] = {
    "Orvanta", "HVQ-9",    "HVQ9Maintenance",    "vovovova",           "ZNTR",       "DLL",
    "dpi",     "ABCDEFGH", "CMYK (1 - 9)",       "W (1 - 9)",          "SP (1 - 9)", "FWD",
    "RVS",     "Znx9",     "A B C D E F G H A-", "HVQ9FirmwareUpdate", "ZFU",        "*.zfu",
};

// Languages written in a script of their own: an English word left in one of their texts is
// English on the screen, never a word the language shares.
constexpr std::array<int, 4> kOwnScriptLanguages = {1041, 1042, 1049, 2052};

// Texts the system gives one wording for in every language.
struct OneText {
    std::string_view module;
    // Matched by module name and string id, in every language of that module.
    int id;
};
constexpr OneText kOneTextForAll[] = {
    {"HVQ9Ui", 206},    // the copy count item's name
    {"HVQ9QDlg", 605},  // the printing method "DTG"
};

// Widens each char to char16_t unchanged, which gives the right text only for ASCII input, as all
// the kept names are.
std::u16string Wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// An English word of three letters or more outside the names kept as they are; empty: none.
std::string EnglishWord(std::u16string text) {
    // Each kept name is replaced by one space, so its letters neither count nor join their
    // neighbours into a word. For example, "HVQ-9 DLL (1 - 9)" is left with only spaces, digits
    // and punctuation.
    for (std::string_view kept : kKeptAsTheyAre) {
        const std::u16string k = Wide(kept);
        for (std::size_t at; (at = text.find(k)) != std::u16string::npos;) {
            text.replace(at, k.size(), u" ");
        }
    }
    // Collects runs of ASCII letters and returns the first run of three or more. "White
    // (255,255,255)" gives "White", and "1200dpi x 900dpi" gives nothing once "dpi" is blanked.
    // Non-ASCII letters end a run.
    std::string word;
    for (const char16_t c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            word += static_cast<char>(c);
            continue;
        }
        if (word.size() >= 3) {
            return word;
        }
        word.clear();
    }
    // Covers a run that reaches the end of the text.
    return word.size() >= 3 ? word : std::string();
}

// The printf conversions of a text in order ("%%" included); none when a '%' starts nothing a
// formatter would accept.
std::optional<std::vector<std::u16string>> Conversions(const std::u16string& text) {
    // Each '%' is read as flags, width, precision and length modifiers, then one conversion
    // character. The whole spec is kept, so flags, width and precision must match English too:
    // "%1.0f" against "%3.1f" differ.
    const auto in = [](char16_t c, std::u16string_view set) {
        return set.find(c) != std::u16string_view::npos;
    };
    const auto digits = [&](std::size_t& k) {
        // '*' counts as a digit, so "%*d" and "%.*s" parse.
        while (k < text.size() && (in(text[k], u"0123456789*"))) {
            ++k;
        }
    };
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            continue;
        }
        std::size_t k = i + 1;
        while (k < text.size() && in(text[k], u"-+ #0")) {
            ++k;
        }
        digits(k);
        if (k < text.size() && text[k] == u'.') {
            ++k;
            digits(k);
        }
        while (k < text.size() && in(text[k], u"hlLzjtqI")) {
            ++k;
        }
        // Fails when the text ends inside a spec, when the character reached is no known
        // conversion, or when "%%" carries anything between its two signs ("%5%"). For "%d %n%",
        // "%d" and "%n" parse, but the last '%' reaches the end.
        if (k == text.size() || !in(text[k], u"%diouxXcsSfFeEgGaApn") ||
            (text[k] == u'%' && k != i + 1)) {
            return std::nullopt;
        }
        out.push_back(text.substr(i, k + 1 - i));
        // Resumes after the conversion character, so the second sign of "%%" is not read as a new
        // start.
        i = k;
    }
    return out;
}

// Counts non-overlapping matches by searching on from the end of each one, so "aaa" holds "aa"
// once.
std::size_t Count(std::u16string_view text, std::u16string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::u16string_view::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Joins the conversions with single spaces inside brackets, e.g. "[%d %s]". Each unit is cut to a
// char, which suits the ASCII conversions it is given.
std::string Narrow(const std::vector<std::u16string>& list) {
    std::string out;
    for (const auto& s : list) {
        out += (out.empty() ? "" : " ") + std::string(s.begin(), s.end());
    }
    return "[" + out + "]";
}

// One translated text against its English text; empty when it holds.
std::string CheckText(const Module& m, const std::u16string& english, const std::u16string& text) {
    // The checks run in a fixed order and only the first one that fails is reported. A text that
    // is too long is therefore not also reported for its conversions.
    if (text.size() > m.limit) {
        return std::to_string(text.size()) + " units, above " + std::to_string(m.limit);
    }
    if (text.empty() != english.empty()) {
        return "empty where English is not";
    }
    // If English holds a stray '%', want is empty and the order of conversions is not compared.
    // The translation must still parse, so English and translation both "100%" still yield a fault
    // through got.
    const auto want = Conversions(english);
    const auto got = Conversions(text);
    if (!got) {
        return "a '%' that starts no conversion";
    }
    if (want && *got != *want) {
        return "conversions " + Narrow(*got) + " where English has " + Narrow(*want);
    }
    // The texts are already unescaped by ReadTable, so "\n" here is the real line break.
    if (Count(text, u"\n") != Count(english, u"\n")) {
        return "line breaks differ from English";
    }
    // Each kept name's count must match. The name may move within the text but must not be
    // dropped, altered or added: "HVQ 9" loses one "HVQ-9".
    for (std::string_view kept : kKeptAsTheyAre) {
        if (Count(text, Wide(kept)) != Count(english, Wide(kept))) {
            return "\"" + std::string(kept) + "\" not kept as in English";
        }
    }
    return {};
}

// Every fault of a module's strings folder, each naming module, language and id.
std::vector<std::string> CheckModule(const Module& m, const fs::path& folder) {
    // Faults are collected rather than returned at the first one, so one run names all of them.
    std::vector<std::string> faults;
    const auto fault = [&](const std::string& lang, const std::string& what) {
        faults.push_back(std::string(m.name) + " " + lang + ": " + what);
    };
    std::set<int> found;
    // Only the folder's top level is read. A name that is not 1 to 5 digits with ".txt" is a fault
    // and is skipped, and five digits always fit the int from stoi.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() != ".txt" || stem.empty() || stem.size() > 5 ||
            !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            fault(entry.path().filename().string(), "not a <langid>.txt table");
            continue;
        }
        found.insert(std::stoi(stem));
    }
    // The two loops check both directions: a listed language without a table, and a table for a
    // language that is not listed.
    for (int lang : m.languages) {
        if (!found.count(lang)) {
            fault(std::to_string(lang), "no table for a language the module ships");
        }
    }
    for (int lang : found) {
        if (std::find(m.languages.begin(), m.languages.end(), lang) == m.languages.end()) {
            fault(std::to_string(lang), "a table outside the module's languages");
        }
    }
    Table english;
    std::string error;
    // Without English nothing else can be compared, so the check ends here, keeping any faults
    // found so far.
    if (!hv::resources::source::ReadTable(folder / "1033.txt", english, error)) {
        fault("1033", error);
        return faults;
    }
    // Every table found is compared, including 1033 itself and tables outside the module's
    // languages. A table that cannot be read is reported with ReadTable's file and line and then
    // skipped.
    for (int lang : found) {
        const std::string name = std::to_string(lang);
        Table table;
        if (!hv::resources::source::ReadTable(folder / (name + ".txt"), table, error)) {
            fault(name, error);
            continue;
        }
        for (const auto& [id, text] : english) {
            if (!table.count(id)) {
                fault(name, "id " + std::to_string(id) + ": missing");
            }
        }
        // An id that English lacks is reported and not compared any further.
        for (const auto& [id, text] : table) {
            const auto en = english.find(id);
            if (en == english.end()) {
                fault(name, "id " + std::to_string(id) + ": not in the English table");
                continue;
            }
            const std::string what = CheckText(m, en->second, text);
            if (!what.empty()) {
                fault(name, "id " + std::to_string(id) + ": " + what);
            }
            // Only own-script languages are checked for texts left in English, and only when the
            // text equals English exactly and is not listed in kOneTextForAll. EnglishWord then
            // decides whether anything beyond kept names and short letter runs remains. For
            // example, 1049 "White (255,255,255)" yields "White".
            const bool ownScript = std::find(kOwnScriptLanguages.begin(), kOwnScriptLanguages.end(),
                                             lang) != kOwnScriptLanguages.end();
            const bool oneForAll =
                std::any_of(std::begin(kOneTextForAll), std::end(kOneTextForAll),
                            [&](const OneText& o) { return o.module == m.name && o.id == id; });
            if (ownScript && !oneForAll && text == en->second) {
                if (const std::string word = EnglishWord(text); !word.empty()) {
                    fault(name,
                          "id " + std::to_string(id) + ": left in English (\"" + word + "\")");
                }
            }
        }
    }
    return faults;
}

// Each fault becomes its own non-fatal failure, so one run names every fault of every listed
// module.
TEST(Translations, EveryListedModuleHoldsItsRules) {
    const fs::path top = HVQ9_SOURCE_DIR;
    std::set<std::string> listed;
    for (const Module& m : Modules()) {
        listed.insert(std::string(m.folder));
        const fs::path folder = top / m.folder;
        // ASSERT ends the test at the first listed module whose folder is missing.
        ASSERT_TRUE(fs::is_directory(folder)) << m.name << ": no folder " << m.folder;
        for (const std::string& f : CheckModule(m, folder)) {
            ADD_FAILURE() << f;
        }
    }
    // Strings folders of modules not listed yet: named, so that they are not forgotten.
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string leaf = it->path().filename().string();
        if (!it->is_directory()) {
            continue;
        }
        // testdata, build and dot folders are never entered, so their strings folders are not
        // named.
        if (leaf == "testdata" || leaf == "build" || leaf.starts_with(".")) {
            it.disable_recursion_pending();
        } else if (leaf == "strings" &&
                   !listed.count(fs::relative(it->path(), top).generic_string())) {
            // Only printed, not a failure, so an unlisted strings folder does not break the test.
            std::cout << "not checked yet: " << fs::relative(it->path(), top).generic_string()
                      << "\n";
        }
    }
}

// The check itself finds each kind of fault, and names module, language and id.
TEST(Translations, CheckFindsEachFault) {
    // Each case writes one line with id 7 to 1033.txt and to 1031.txt. fault is a text expected
    // inside the single fault reported.
    struct Case {
        const char* english;
        const char* translation;
        const char* fault;  // empty: holds
    };
    const Case cases[] = {
        {"Copy %s to %d", "Kopiere %s nach %d", ""},
        {"%d %%", "%d %%", ""},
        {"Line one\\nLine two", "Zeile eins\\nZeile zwei", ""},
        {"Copy %s to %d", "Nach %d kopiere %s", "conversions [%d %s] where English has [%s %d]"},
        {"Value %1.0f", "Wert %3.1f", "conversions [%3.1f]"},
        {"Value %+d", "Wert %d", "conversions [%d]"},
        {"%d %%", "%d %", "a '%' that starts no conversion"},
        {"%d %%", "%d %n%", "a '%' that starts no conversion"},
        {"50 percent", "50 %s", "conversions [%s]"},
        {"Line one\\nLine two", "Zeile eins Zeile zwei", "line breaks differ"},
        {"Orvanta HVQ-9 menu", "Orvanta HVQ 9 Menü", "\"HVQ-9\" not kept"},
        {"CMYK (1 - 9)", "CMJN (1 - 9)", "\"CMYK (1 - 9)\" not kept"},
        {"Error", "", "empty where English is not"},
    };
    hvtest::TempRoot root;
    // The languages match the two files written and the limit is 40, so only text faults can
    // arise.
    const Module m{"x", "Demo", {1033, 1031}, 40};
    for (const Case& c : cases) {
        const fs::path dir = root.path() / "strings";
        // The folder is cleared each round so no earlier case's table remains.
        fs::remove_all(dir);
        hvtest::WriteFile(dir / "1033.txt", std::string("7\t") + c.english + "\n");
        hvtest::WriteFile(dir / "1031.txt", std::string("7\t") + c.translation + "\n");
        const auto faults = CheckModule(m, dir);
        if (*c.fault == 0) {
            // The streamed message, with faults.front(), is built only when the expectation fails,
            // that is, when faults is not empty.
            EXPECT_TRUE(faults.empty()) << c.translation << ": " << faults.front();
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << c.translation;
        // Every text fault carries the module, language and id prefix that CheckModule adds.
        EXPECT_TRUE(faults[0].starts_with("Demo 1031: id 7: ")) << faults[0];
        EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
}

// A text a language of its own script shows in English is named; names kept as they are, a
// translated text and a Latin-script language's shared word are not.
TEST(Translations, CheckFindsTextsLeftInEnglish) {
    struct Case {
        const char* lang;
        const char* english;
        const char* translation;
        bool fault;
    };
    // Case by case: Japanese and Russian copies of English are named. The Korean text holds only
    // kept names and digits. The Chinese text keeps only "x" after "dpi" is blanked. German is not
    // an own-script language, so "Normal" is never looked at.
    const Case cases[] = {
        {"1041", "Version of Driver DLLs", "Version of Driver DLLs", true},
        {"1049", "White (255,255,255)", "White (255,255,255)", true},
        {"1041", "Version of Driver DLLs", "\u30c9\u30e9\u30a4\u30d0\u30fc DLL", false},
        {"1042", "HVQ-9 DLL (1 - 9)", "HVQ-9 DLL (1 - 9)", false},
        {"2052", "1200dpi x 900dpi", "1200dpi x 900dpi", false},
        {"1031", "Normal", "Normal", false},
    };
    hvtest::TempRoot root;
    for (const Case& c : cases) {
        // Each case lists English and its own language, so no fault about the set of tables
        // arises.
        const Module m{"x", "Demo", {1033, std::stoi(c.lang)}, 80};
        const fs::path dir = root.path() / "strings";
        fs::remove_all(dir);
        hvtest::WriteFile(dir / "1033.txt", std::string("7\t") + c.english + "\n");
        hvtest::WriteFile(dir / (std::string(c.lang) + ".txt"),
                          std::string("7\t") + c.translation + "\n");
        const auto faults = CheckModule(m, dir);
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << c.translation << ": " << faults.front();
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << c.translation;
        // A position of 0 means the fault starts with the expected prefix.
        EXPECT_EQ(faults[0].find(std::string("Demo ") + c.lang + ": id 7: left in English"), 0u)
            << faults[0];
    }
}

// Traced: notes.txt is no table; 1040 is missing; 3082 is unlisted but its texts hold; 1031 lacks
// id 2 and adds id 4, while its "Kurz" holds. English id 3 is 27 units against a limit of 20. The
// 1036 table cannot be read, which gives 7 faults in all.
TEST(Translations, CheckFindsFaultsOfTheTableSet) {
    hvtest::TempRoot root;
    const fs::path dir = root.path() / "strings";
    hvtest::WriteFile(dir / "1033.txt", "1\tOne\n2\tTwo\n3\tA text well above the limit\n");
    hvtest::WriteFile(dir / "1031.txt", "1\tEins\n4\tVier\n3\tKurz\n");
    hvtest::WriteFile(dir / "3082.txt", "1\tUno\n2\tDos\n3\tCorto\n");
    hvtest::WriteFile(dir / "1036.txt", "1\tUn\n1\tDeux\n");
    hvtest::WriteFile(dir / "notes.txt", "");
    const Module m{"x", "Demo", {1033, 1031, 1036, 1040}, 20};
    const std::vector<std::string> want = {
        "Demo notes.txt: not a <langid>.txt table",
        "Demo 1040: no table for a language the module ships",
        "Demo 3082: a table outside the module's languages",
        "Demo 1031: id 2: missing",
        "Demo 1031: id 4: not in the English table",
        "Demo 1033: id 3: 27 units, above 20",
    };
    const auto faults = CheckModule(m, dir);
    for (const std::string& w : want) {
        EXPECT_NE(std::find(faults.begin(), faults.end(), w), faults.end()) << w;
    }
    // The broken French table is named with its line.
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [](const std::string& f) {
        // ReadTable's message is reported whole, after the module and language prefix.
        return f.starts_with("Demo 1036: ") && f.find("1036.txt:2: id given twice") != f.npos;
    }));
    EXPECT_EQ(faults.size(), want.size() + 1);
}

}  // namespace
