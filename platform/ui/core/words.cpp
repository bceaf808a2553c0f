// The layer's own words from its string tables.
#include "platform/ui/words.h"

#include <atomic>

HV_DECLARE_MODULE_RESOURCES(UiLayerWords);

namespace hv::ui {

namespace {

// Starts at 1033, the same language the last fallback of WordIn uses. It is atomic, so one thread
// may call SetUiLanguage while another reads it through UiLanguage.
std::atomic<resources::LangId> g_language{1033};

// The tables' languages, for the primary-language match.
constexpr resources::LangId kTables[] = {1033, 1031, 1036, 1040, 3082,
                                         1041, 1042, 1049, 1055, 2052};

}  // namespace

// Looks a word up in three steps. First the exact language; then each table in kTables order whose
// low ten bits (the primary language) match; then 1033. For example, 1034 has no table of its own
// but shares low bits 10 with 3082, so it gets the 3082 text.
std::u16string_view WordIn(Word word, resources::LangId language) {
    const auto id = static_cast<std::uint32_t>(word);
    if (const auto text = resources::FindString(UiLayerWords(), id, language)) {
        return *text;
    }
    for (const resources::LangId table : kTables) {
        if ((table & 0x3FF) == (language & 0x3FF)) {
            if (const auto text = resources::FindString(UiLayerWords(), id, table)) {
                return *text;
            }
        }
    }
    const auto english = resources::FindString(UiLayerWords(), id, 1033);
    // Empty view when even the 1033 table lacks the id.
    return english ? *english : std::u16string_view();
}

resources::LangId UiLanguage() {
    return g_language.load();
}

void SetUiLanguage(resources::LangId language) {
    g_language.store(language);
}

const resources::ModuleResources& WordTables() {
    return UiLayerWords();
}

}  // namespace hv::ui
