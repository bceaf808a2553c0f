// The UI layer's own words: the buttons of its sheets and message boxes and the sheet host's
// page titles, in the language the program (or the plug-in it loads) chose for its windows.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/resources.h"

namespace hv::ui {

enum class Word : std::uint32_t {
    Back = 1,
    Next = 2,
    Finish = 3,
    Ok = 4,
    Cancel = 5,
    Apply = 6,
    Close = 7,
    Advanced = 8,
    DeviceSettings = 9,
    Yes = 10,
    No = 11,
    Retry = 12,
    Abort = 13,
    Ignore = 14,
};

// The word in `language`: a language's own table, else that of another language sharing its
// primary language, else English.
std::u16string_view WordIn(Word word, resources::LangId language);
// The word in the UI language.
inline std::u16string_view WordOf(Word word);

// The language the layer's words speak; 1033 until a program or plug-in sets it. App's
// SetLanguage sets it too.
resources::LangId UiLanguage();
void SetUiLanguage(resources::LangId language);

// The tables, for the translations check.
const resources::ModuleResources& WordTables();

inline std::u16string_view WordOf(Word word) {
    return WordIn(word, UiLanguage());
}

}  // namespace hv::ui
