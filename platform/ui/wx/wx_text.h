// Text between our UTF-16 strings and wxString, through UTF-8 on both sides.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

#include "platform/ui/app.h"

namespace hv::ui {

inline wxString W(std::u16string_view t) {
    return wxString::FromUTF8(ToUtf8(t));
}
inline std::u16string U(const wxString& s) {
    const wxScopedCharBuffer b = s.utf8_str();
    return FromUtf8(std::string_view(b.data(), b.length()));
}

}  // namespace hv::ui
