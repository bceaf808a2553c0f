/*
 * These helpers turn string-table ids into control texts and OK message boxes, using the common
 * loader. Each returns the load result and leaves things unchanged when the string is missing.
 */
#include "lang.h"

#include <string>

#include "common/setup.h"
#include "platform/ui/app.h"
#include "platform/ui/control.h"
#include "platform/ui/prompts.h"

namespace maintenance {
namespace {

// The caption for ShowLangMessageWithCode's box, which differs from kMessageCaption used by
// ShowLangMessage.
constexpr std::u16string_view kAppTitle = u"HVQ9Maintenance";

}  // namespace

std::int32_t LoadLangString(std::uint32_t id, std::u16string& out) {
    return hvcommon::LoadLangString(id, out);
}

std::int32_t ShowLangMessage(std::uint32_t id, hv::ui::Dialog* page) {
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r != 0) {
        return r;
    }
    hv::ui::ShowMessageBox(page, text, kMessageCaption, hv::ui::mb::kOk);
    return 0;
}

std::int32_t ShowLangMessageWithCode(std::uint32_t id, std::int32_t code) {
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r != 0) {
        return r;
    }
    // Code 0 adds nothing. Id 217 with code 1003 gives the text followed by " (1003)".
    if (code != 0) {
        text += u" (";
        text += hv::ui::FromUtf8(std::to_string(code));
        text += u")";
    }
    hv::ui::ShowMessageBox(nullptr, text, kAppTitle, hv::ui::mb::kOk);
    return 0;
}

std::int32_t SetLangText(hv::ui::Control* control, std::uint32_t id) {
    if (control == nullptr) {
        return kNoControl;
    }
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r == 0) {
        control->SetText(text);
    }
    return r;
}

std::int32_t SetControlTextPair(hv::ui::Control* control, std::uint32_t first,
                                std::uint32_t second) {
    if (control == nullptr) {
        return kNoControl;
    }
    std::u16string a;
    std::u16string b;
    // If the first load fails, the second is not tried. Either failure returns kStringMissing and
    // leaves the control's text unchanged.
    if (LoadLangString(first, a) != 0 || LoadLangString(second, b) != 0) {
        return kStringMissing;
    }
    control->SetText(a + u"\n" + b);
    return 0;
}

}  // namespace maintenance
