/*
 * Builds and shows the example dialogs. LayoutExample lays out an ExampleTable once for each
 * dialog id and keeps the template in the template store. CExampleDlg opens on that template and
 * fills its texts and bitmaps in OnInitDialog, and ShowExample runs it modally. The layout stacks
 * the table's texts across the full inner width, then gives each picture a column with its own
 * texts above it, and puts OK at the bottom right. When a context is given, the variant chosen
 * from the sheet's state picks both the texts and the bitmaps.
 */
#include "example_dialog.h"

#include <algorithm>

#include "lang.h"
#include "platform/dialog_resources.h"
#include "platform/ui/control.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;

using layout::kGap;
using layout::kLine;
using layout::kMargin;
constexpr std::int16_t kButtonWidth = 50;
constexpr std::int16_t kButtonHeight = 14;

// A text whose line count is zero or negative still takes one line of height.
std::int16_t TextHeight(const PageText& t) {
    return static_cast<std::int16_t>(std::max<int>(1, t.lines) * kLine);
}

// Narrows each sum back to the int16_t that the control templates take.
std::int16_t Add(std::int16_t a, int b) {
    return static_cast<std::int16_t>(a + b);
}

}  // namespace

void CPictureControl::SetBitmap(std::uint16_t bitmapId) {
    if (control_ != nullptr) {
        control_->SetImage(bitmapId);
    }
}

std::uint16_t CPictureControl::bitmap() const {
    // Without an attached control the picture reads as 0.
    return control_ != nullptr ? control_->image() : 0;
}

const rs::DialogTemplate& LayoutExample(const ExampleTable& table) {
    bool fresh = false;
    // fresh reports whether the store has just made this entry. An entry that was already laid out
    // is returned as it stands, so the layout for a dialog id is computed only once.
    LaidOutTemplate& t = TemplateStore(table.dialogId, fresh);
    if (!fresh) {
        return t.dialog;
    }
    int width = kMargin;
    for (const ExamplePicture& p : table.pictures) {
        width += p.cx + kMargin;
    }
    // The inner width is at least 160 units. For example, one 110-unit picture gives a width of
    // 2*kMargin+110, which is widened here to 2*kMargin+160.
    width = std::max(width, 2 * kMargin + 160);
    const auto inner = static_cast<std::int16_t>(width - 2 * kMargin);
    std::int16_t y = kMargin;
    for (const PageText& text : table.texts) {
        t.controls.push_back({text.control, rs::ControlKind::Static, kMargin, y, inner,
                              TextHeight(text), 0, nullptr});
        y = Add(y, TextHeight(text) + kGap);
    }
    // Each picture in a column of its own, its texts above it.
    std::int16_t x = kMargin;
    // bottom follows the lowest column, so OK sits below the tallest picture with its texts.
    std::int16_t bottom = y;
    for (const ExamplePicture& p : table.pictures) {
        std::int16_t py = y;
        for (const PageText& text : p.texts) {
            t.controls.push_back(
                {text.control, rs::ControlKind::Static, x, py, p.cx, TextHeight(text), 0, nullptr});
            py = Add(py, TextHeight(text) + kGap);
        }
        t.controls.push_back({p.control, rs::ControlKind::Picture, x, py, p.cx, p.cy, 0, nullptr});
        bottom = std::max(bottom, Add(py, p.cy + kGap));
        x = Add(x, p.cx + kMargin);
    }
    t.controls.push_back({hv::ui::kIdOk, rs::ControlKind::PushButton,
                          static_cast<std::int16_t>(width - kMargin - kButtonWidth),
                          Add(bottom, kGap), kButtonWidth, kButtonHeight,
                          rs::style::kDefault | rs::style::kTabStop, u"OK"});
    // The height adds two gaps, the button and the bottom margin below the lowest column.
    t.dialog = {table.dialogId,
                static_cast<std::int16_t>(width),
                Add(bottom, 2 * kGap + kButtonHeight + kMargin),
                rs::dialog_style::kCaption | rs::dialog_style::kSysMenu,
                u"HVQ-9 Maintenance",
                8,
                t.controls};
    return t.dialog;
}

CExampleDlg::CExampleDlg(const ExampleTable& table, const PageContext* context)
    : Dialog(&LayoutExample(table)), table_(table), context_(context) {}

int CExampleDlg::variant() const {
    // Without a variant rule or a context the variant is 0.
    return table_.variant && context_ != nullptr ? table_.variant(context_->state) : 0;
}

bool CExampleDlg::OnInitDialog() {
    const int v = variant();
    const auto show = [this, v](const PageText& text) {
        if (context_ != nullptr) {
            ShowPageText(*this, *context_, text, v);
        } else if (!text.texts.empty()) {
            SetLangText(Item(text.control), text.texts.front());
        }
    };
    for (const PageText& text : table_.texts) {
        show(text);
    }
    for (const ExamplePicture& p : table_.pictures) {
        for (const PageText& text : p.texts) {
            show(text);
        }
        if (!p.bitmaps.empty()) {
            // The temporary CPictureControl wraps the control only for this call; the bitmap comes
            // from the picture's list by variant.
            CPictureControl(Item(p.control)).SetBitmap(PickVariant(p.bitmaps, v));
        }
    }
    SetLangText(Item(hv::ui::kIdOk), kCloseText);
    return true;
}

int ShowExample(const ExampleTable& table, const PageContext& context) {
    CExampleDlg dialog(table, &context);
    return dialog.DoModal();
}

}  // namespace maintenance
