// The kinds the user types into: edits and address fields.
#include <wx/textctrl.h>

#include <optional>
#include <string>

#include "wx_binding.h"
#include "wx_text.h"

namespace hv::ui {

namespace {

// The model's multiline, password and read-only styles become the widget's; the first text and the
// widget's place come from the control itself.
wxTextCtrl* NewTextField(KindContext& view, const Control& c) {
    long st = 0;
    if (c.HasStyle(style::kMultiline))
        st |= wxTE_MULTILINE;
    if (c.HasStyle(style::kPassword))
        st |= wxTE_PASSWORD;
    if (c.HasStyle(style::kReadOnly))
        st |= wxTE_READONLY;
    return new wxTextCtrl(&view.Window(), wxID_ANY, W(c.text()), P(c.rect()), S(c.rect()), st);
}

// A typed character the control does not accept goes nowhere; control keys always pass.
template <typename Accepts>
void FilterTyped(wxTextCtrl& t, KindContext& view, int id, Accepts accepts) {
    // The model item is looked up by id on each key, so a control gone from the model lets every
    // key through. Characters below 32 and keys with no Unicode value skip the test, and returning
    // without Skip drops the key.
    t.Bind(wxEVT_CHAR, [v = &view, id, accepts](wxKeyEvent& e) {
        const wxChar ch = e.GetUnicodeKey();
        Control* mc = v->ModelItem(id);
        if (ch != WXK_NONE && ch >= 32 && mc != nullptr) {
            if (!accepts(*mc, static_cast<char16_t>(ch))) {
                return;
            }
        }
        e.Skip();
    });
}

wxWindow* CreateEdit(KindContext& view, Control& c) {
    wxTextCtrl* t = NewTextField(view, c);
    const int id = c.id();
    FilterTyped(*t, view, id, [](const Control& mc, char16_t ch) { return mc.Accepts(ch); });
    // Every change of the widget's text, typed or pasted, is handed to the model as the user's
    // edit.
    t->Bind(wxEVT_TEXT, [v = &view, id, t](wxCommandEvent&) {
        const std::u16string value = U(t->GetValue());
        v->OnModel([&](Dialog& m) { m.UserEditText(id, value); });
    });
    return t;
}

void SyncEdit(KindContext&, wxWindow& w, Control& c) {
    auto& t = static_cast<wxTextCtrl&>(w);
    // ChangeValue sends no wxEVT_TEXT, so putting the model's text back is not reported as a user
    // edit; the comparison leaves a widget that already matches alone.
    if (t.GetValue() != W(c.text()))
        t.ChangeValue(W(c.text()));
    t.SetMaxLength(static_cast<unsigned long>(c.limit()));
}

wxString AddressText(const Control& c) {
    wxString s;
    // Always three dots, with absent fields left blank: fields 10, none, 0, 1 give "10..0.1".
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            s += '.';
        }
        if (const auto f = c.field(i)) {
            s += wxString::Format("%u", static_cast<unsigned>(*f));
        }
    }
    return s;
}

// The four fields of a typed address: an empty or over-long part is an empty field, a number
// above 255 is 255.
wxWindow* CreateIpAddress(KindContext& view, Control& c) {
    wxTextCtrl* t = NewTextField(view, c);
    const int id = c.id();
    FilterTyped(*t, view, id, [](const Control&, char16_t ch) {
        return (ch >= u'0' && ch <= u'9') || ch == u'.';
    });
    t->Bind(wxEVT_TEXT, [v = &view, id, t](wxCommandEvent&) {
        const std::u16string value = U(t->GetValue());
        v->OnModel([&](Dialog& m) {
            Control* mc = m.Item(id);
            // Worked through for "10.0.300": parts 10, 0 and 300 give 10, 0 and 255; the fourth
            // part starts past the end and is empty, so field 3 is cleared. A part of four or more
            // digits, like "1234", is also an empty field, and anything after a fourth dot is
            // ignored.
            std::size_t at = 0;
            for (int i = 0; i < 4 && mc != nullptr; ++i) {
                const std::size_t dot = value.find(u'.', at);
                const std::u16string part =
                    value.substr(at, dot == std::u16string::npos ? std::u16string::npos : dot - at);
                std::optional<std::uint8_t> field;
                if (!part.empty() && part.size() <= 3) {
                    int n = 0;
                    for (char16_t ch : part)
                        n = n * 10 + (ch - u'0');
                    field = static_cast<std::uint8_t>(std::min(n, 255));
                }
                const auto syncing = v->Syncing();
                mc->SetField(i, field);
                at = dot == std::u16string::npos ? value.size() : dot + 1;
            }
        });
    });
    return t;
}

void SyncIpAddress(KindContext&, wxWindow& w, Control& c) {
    auto& t = static_cast<wxTextCtrl&>(w);
    if (t.GetValue() != AddressText(c))
        t.ChangeValue(AddressText(c));
}

}  // namespace

const KindBinding kEditBinding{CreateEdit, TemplateBox, SyncEdit};
const KindBinding kIpAddressBinding{CreateIpAddress, TemplateBox, SyncIpAddress};

}  // namespace hv::ui
