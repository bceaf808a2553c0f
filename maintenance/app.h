// The maintenance tool's application object: demonstration mode, the UI language, the one-copy
// lock and the wizard sheet run modally; and the language and message helpers every page uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/resources.h"
#include "platform/ui/app.h"
#include "wizard/wizard_program.h"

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

class CYuktToolApp : public hv::ui::App {
  public:
    bool InitInstance() override;

    bool IsDemoMode() const { return demo_ != 0; }
    void EnableDemoMode() { demo_ = 1; }
    LANGID GetLanguageId() const { return language_; }

    // Steps 2 to 5 of the start: demonstration mode from the program's file name (never its
    // folder) and from the arguments, the language from the name's tag or the setup key.
    void Configure(const std::filesystem::path& program, std::u16string_view commandLine);

  private:
    std::int32_t demo_ = 0;
    LANGID language_ = 1033;
    std::optional<wizard::InstanceLock> lock_;
};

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
