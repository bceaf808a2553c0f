// One name for one procedure in every language: a step heading that names its procedure in
// English names it, in each language, with the words of that language's menu entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "headless_sheet_testing.h"
#include "page_kind.h"
#include "platform/resources.h"
#include "platform/ui/app.h"
#include "start_page.h"

namespace maintenance {
namespace {

constexpr hv::resources::LangId kLanguages[] = {1031, 1033, 1036, 1040, 1041,
                                                1042, 1049, 1055, 2052, 3082};

// Lower case for the scripts the tables are written in (Latin with its Turkish dotted and
// dotless i, Cyrillic); other characters stay as they are.
char16_t Fold(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x410 && c <= 0x42F)) {
        return static_cast<char16_t>(c + 0x20);
    }
    if (c == 0x130 || c == 0x131) {
        return u'i';
    }
    if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && !(c >= 0x138 && c <= 0x149)) {
        return static_cast<char16_t>(c + 1);
    }
    if (c >= 0x400 && c <= 0x40F) {
        return static_cast<char16_t>(c + 0x50);
    }
    return c;
}

std::u16string Folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        c = Fold(c);
    }
    return out;
}

// Scripts written without spaces between words (kana, CJK ideographs, Hangul).
bool Unspaced(char16_t c) {
    return c >= 0x2E80;
}

bool Separator(char16_t c) {
    return std::u16string_view(u" \t/-()[].,:;'\u2019\"\u201c\u201d\u3000").find(c) !=
           std::u16string_view::npos;
}

// The menu entry's words that carry its meaning, each as it must appear: a word of an
// unspaced script whole, a word of a spaced one by its stem (its end may be inflected); words of
// three letters or fewer (articles, prepositions, numbers) do not count.
std::vector<std::u16string> Words(std::u16string_view name) {
    std::vector<std::u16string> out;
    std::u16string word;
    const auto flush = [&] {
        const bool unspaced = std::any_of(word.begin(), word.end(), Unspaced);
        if (unspaced) {
            out.push_back(word);
        } else if (word.size() > 3) {
            out.push_back(word.substr(0, std::max<std::size_t>(4, word.size() - 3)));
        }
        word.clear();
    };
    for (const char16_t c : Folded(name)) {
        if (Separator(c)) {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

// The menu entry's words the heading lacks; none when it names the procedure as the menu does.
std::vector<std::u16string> Missing(std::u16string_view menu, std::u16string_view heading) {
    const std::u16string text = Folded(heading);
    std::vector<std::u16string> missing;
    for (const std::u16string& w : Words(menu)) {
        if (text.find(w) == std::u16string::npos) {
            missing.push_back(w);
        }
    }
    return missing;
}

std::u16string Text(std::uint32_t id, hv::resources::LangId lang) {
    const auto t = hv::resources::FindString(MaintenanceStrings(), id, lang);
    return t ? std::u16string(*t) : std::u16string();
}

TEST(Words, TheRuleTellsAnotherNameFromAnInflectedOne) {
    struct Case {
        std::u16string_view menu, heading;
        bool same;
    };
    const Case cases[] = {
        {u"Ausstoßjustierung", u"Druckprüfung und Zündungsjustierung.", false},
        {u"Ausstoßjustierung", u"Druckprüfung und Ausstoßjustierung.", true},
        {u"吐出調整", u"ファイアリング調整の事前確認を行います。", false},
        {u"吐出調整", u"吐出調整の事前確認を行います。", true},
        {u"Регулировка выброса", u"Предварительное подтверждение перед регулировкой выброса.",
         true},
        {u"Регулировка подачи столика", u"Перед регулировкой выброса столика.", false},
        {u"İki renk kafası arasındaki renk ayarı",
         u"Baskı sonucunu kontrol edin ve iki renk kafası "
         u"arasındaki renk ayarlarını yapın.",
         true},
        {u"Ajuste del avance de la platina",
         u"Confirmación previa al ajuste de avance de la plancha.", false},
        {u"Firing Adjustment", u"All combinations of firing adjustment are done.", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Missing(c.menu, c.heading).empty(), c.same) << hv::ui::ToUtf8(c.heading);
    }
}

// The step headings come from the pages themselves: the first text of every procedure page.
// A heading names a procedure when its English text holds the English menu entry.
TEST(Words, EveryStepHeadingNamesItsProcedureAsTheMenuDoes) {
    HeadlessSheet h;
    std::set<std::uint32_t> headings;
    for (const hv::ui::PropertyPage* page : h.sheet.pages()) {
        const auto* kind = dynamic_cast<const CKindPage*>(page);
        if (kind != nullptr && !kind->content().texts.empty()) {
            for (const std::uint32_t id : kind->content().texts.front().texts) {
                headings.insert(id);
            }
        }
    }
    ASSERT_GT(headings.size(), 10u);
    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const Procedure& p : Procedures()) {
        const std::u16string menu = Folded(Text(p.text, 1033));
        ASSERT_FALSE(menu.empty()) << p.text;
        for (const std::uint32_t id : headings) {
            if (Folded(Text(id, 1033)).find(menu) == std::u16string::npos) {
                continue;
            }
            pairs.insert({p.text, id});
            for (const hv::resources::LangId lang : kLanguages) {
                const auto missing = Missing(Text(p.text, lang), Text(id, lang));
                std::string words;
                for (const auto& w : missing) {
                    words += " \"" + hv::ui::ToUtf8(w) + "\"";
                }
                EXPECT_TRUE(missing.empty())
                    << lang << ": heading " << id << " \"" << hv::ui::ToUtf8(Text(id, lang))
                    << "\" lacks" << words << " of menu entry " << p.text << " \""
                    << hv::ui::ToUtf8(Text(p.text, lang)) << "\"";
            }
        }
    }
    // The firing adjustment's two headings among them, and the alignment's, the platen rolling's,
    // the same-colour heads' and the colour adjustment's.
    EXPECT_TRUE(pairs.count({268, 292}) && pairs.count({268, 316}));
    EXPECT_GE(pairs.size(), 7u);
}

}  // namespace
}  // namespace maintenance
