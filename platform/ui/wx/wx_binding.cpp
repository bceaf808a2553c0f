// The table of the kinds' bindings and what several of them share.
#include "wx_binding.h"

#include <wx/bitmap.h>
#include <wx/ctrlsub.h>
#include <wx/image.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "wx_text.h"

namespace hv::ui {

// The table: every kind has its case, or the build names the kind that has none (-Wswitch).
const KindBinding* BindingOf(ControlKind kind) {
    // No default case, so -Wswitch names any kind left out. A value outside the enum falls through
    // to the nullptr below.
    switch (kind) {
        case ControlKind::Static:
            return &kStaticBinding;
        case ControlKind::Picture:
            return &kPictureBinding;
        case ControlKind::GroupBox:
            return &kGroupBoxBinding;
        case ControlKind::PushButton:
            return &kPushButtonBinding;
        case ControlKind::CheckBox:
            return &kCheckBoxBinding;
        case ControlKind::RadioButton:
            return &kRadioButtonBinding;
        case ControlKind::Edit:
            return &kEditBinding;
        case ControlKind::ComboDropDown:
            return &kComboDropDownBinding;
        case ControlKind::ComboDropList:
            return &kComboDropListBinding;
        case ControlKind::ListBox:
            return &kListBoxBinding;
        case ControlKind::Slider:
            return &kSliderBinding;
        case ControlKind::ScrollBar:
            return &kScrollBarBinding;
        case ControlKind::Progress:
            return &kProgressBinding;
        case ControlKind::IpAddress:
            return &kIpAddressBinding;
        case ControlKind::Panel:
            return &kPanelBinding;
        case ControlKind::ColorSwatch:
            return &kColorSwatchBinding;
        case ControlKind::ListView:
            return &kListViewBinding;
    }
    return nullptr;
}

// Ignores the widget. S makes the width and height at least 1, so an empty template rectangle
// still gives a 1x1 box.
wxRect TemplateBox(wxWindow&, const Control& c) {
    return R(c.rect());
}

// Returns a bitmap that is not OK when there are no assets, when the id is 0, when neither a
// bitmap nor an icon has that id, or when allocation fails. The bitmap resource is tried before
// the icon.
wxBitmap BitmapOf(const resources::ModuleAssets* assets, std::uint16_t id) {
    if (assets == nullptr || id == 0) {
        return wxBitmap();
    }
    auto bmp = resources::LoadBitmap(*assets, id);
    if (!bmp) {
        bmp = resources::LoadIcon(*assets, id);
    }
    if (!bmp) {
        return wxBitmap();
    }
    const std::size_t w = static_cast<std::size_t>(bmp->width);
    const std::size_t h = static_cast<std::size_t>(bmp->height);
    // Uses malloc because wxImage takes ownership of this buffer and releases it with free().
    auto* rgb = static_cast<unsigned char*>(std::malloc(w * h * 3));
    if (rgb == nullptr) {
        return wxBitmap();
    }
    for (std::size_t y = 0; y < h; ++y) {
        // Source rows are stored bottom-up and stride bytes apart. With h = 4, image row 0 reads
        // source row 3.
        const std::uint8_t* src = bmp->bits.data() + (h - 1 - y) * bmp->stride;
        for (std::size_t x = 0; x < w; ++x) {
            // Source pixels are in B,G,R order and are written out as R,G,B.
            rgb[(y * w + x) * 3 + 0] = src[x * 3 + 2];
            rgb[(y * w + x) * 3 + 1] = src[x * 3 + 1];
            rgb[(y * w + x) * 3 + 2] = src[x * 3 + 0];
        }
    }
    wxImage im(bmp->width, bmp->height, rgb);
    if (!bmp->alpha.empty()) {
        // The alpha is read as w*h bytes, one per pixel, with no row padding; the image owns this
        // buffer too. If this allocation fails, the image is returned without alpha.
        auto* a = static_cast<unsigned char*>(std::malloc(w * h));
        if (a != nullptr) {
            std::memcpy(a, bmp->alpha.data(), w * h);
            im.SetAlpha(a);
        }
    }
    return wxBitmap(im);
}

void SyncItems(const Control& c, wxItemContainer& list) {
    // The widget is rebuilt only when its count or any text differs. For example, a widget holding
    // {"A","C"} against a model holding {"A","B"} is cleared and refilled. The selection is set on
    // every call, and a negative curSel clears it.
    bool same = list.GetCount() == c.items().size();
    for (unsigned i = 0; same && i < list.GetCount(); ++i) {
        same = list.GetString(i) == W(c.items()[i].text);
    }
    if (!same) {
        list.Clear();
        for (const ListItem& it : c.items()) {
            list.Append(W(it.text));
        }
    }
    list.SetSelection(c.curSel() >= 0 ? c.curSel() : wxNOT_FOUND);
}

}  // namespace hv::ui
