// The maintenance tool's language and message helpers, which every page uses: string-table
// texts in the tool's UI language, set on controls or shown in the tool's message box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resources.h"

// The string tables compiled into the tool.
HV_DECLARE_MODULE_RESOURCES(MaintenanceStrings);

namespace hv::ui {
class Control;
class Dialog;
}  // namespace hv::ui

namespace maintenance {

using LANGID = hv::resources::LangId;

inline constexpr std::int32_t kStringMissing = -100;
inline constexpr std::int32_t kNoControl = -101;

// The text of string `id` in the application's language: 0, or -100 (out is then empty).
std::int32_t LoadLangString(std::uint32_t id, std::u16string& out);

// An ASCII digit: the entry fields take no other.
inline bool IsDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The caption of the application's message boxes.
inline constexpr std::u16string_view kMessageCaption = u"HVQ-9 Maintenance";

// Shows the text with the caption "HVQ-9 Maintenance" and OK, owned by the page when one is
// given; nothing is shown when the text is missing. The load result.
std::int32_t ShowLangMessage(std::uint32_t id, hv::ui::Dialog* page);
// Shows the text, followed by " (code)" unless code is 0, in the application's box.
std::int32_t ShowLangMessageWithCode(std::uint32_t id, std::int32_t code);
// The control's text from a string id: 0, -100 (unchanged) or -101 without a control.
std::int32_t SetLangText(hv::ui::Control* control, std::uint32_t id);
// The first text, a line break and the second; unchanged when either is missing.
std::int32_t SetControlTextPair(hv::ui::Control* control, std::uint32_t first,
                                std::uint32_t second);

}  // namespace maintenance
