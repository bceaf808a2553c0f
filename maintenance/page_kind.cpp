/*
 * Builds each procedure page's window from its table and runs what every page kind shares.
 * LayoutKindPage stacks the title, the texts, the kind's own rows and the texts below them in one
 * column with the Flow cursor, and keeps the result per dialog id in TemplateStore, so a later
 * call for the same id returns the first layout unchanged. CKindPage then fills that window:
 * ShowContent gives each text its string and look through ShowPageText for the current variant, at
 * creation and again on every activation. Back and Next resolve their target through Leave, which
 * can name the page in the wizard state for the next page's Activate to read.
 */
#include "page_kind.h"

#include <algorithm>
#include <map>

#include "lang.h"
#include "platform/ui/sheet.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;

// Wizard pages are 317 x 193 dialog units.
constexpr std::int16_t kPageWidth = 317;
constexpr std::int16_t kPageHeight = 193;
using layout::kGap;
using layout::kLine;
using layout::kMargin;
constexpr std::int16_t kTitleHeight = 10;

// A top-to-bottom cursor over one column: texts take whole lines, and rows of the kind's controls
// share a line when sameLine is set. A row's height is only added once the next row starts or
// EndRows is called.
class Flow {
  public:
    Flow(std::vector<rs::ControlTemplate>& out, std::int16_t width) : out_(out), width_(width) {}

    void Text(const PageText& t) {
        // A text of 3 lines is 3 x 8 = 24 units high; zero or negative lines still get one line.
        const auto cy = static_cast<std::int16_t>(std::max<int>(1, t.lines) * kLine);
        const bool hidden = t.look == TextLook::Hidden;
        out_.push_back({t.control, rs::ControlKind::Static, kMargin, y_, width_, cy,
                        hidden ? rs::style::kHidden : 0u, nullptr});
        // A hidden text keeps its place in the template but takes no height, so the next control
        // starts where the hidden one does.
        if (!hidden) {
            y_ = static_cast<std::int16_t>(y_ + cy + kGap);
        }
    }
    void Row(const KindRow& r) {
        // A new row first moves down by the tallest visible control of the row before plus the
        // gap; the first row after the texts adds 0.
        if (!r.sameLine) {
            y_ = static_cast<std::int16_t>(y_ + rowHeight_);
            rowHeight_ = 0;
        }
        // A width of 0 fills the rest of the column: x = 20 in a 187-unit column gives 167.
        const std::int16_t cx = r.cx > 0 ? r.cx : static_cast<std::int16_t>(width_ - r.x);
        out_.push_back({r.id, r.kind, static_cast<std::int16_t>(kMargin + r.x), y_, cx, r.cy,
                        r.style, nullptr});
        // Hidden controls do not make their row taller.
        if ((r.style & rs::style::kHidden) == 0) {
            rowHeight_ = std::max<std::int16_t>(rowHeight_, static_cast<std::int16_t>(r.cy + kGap));
        }
    }
    // Closes the last row; without it the texts below would overlap the rows.
    void EndRows() {
        y_ = static_cast<std::int16_t>(y_ + rowHeight_);
        rowHeight_ = 0;
    }
    void Skip(std::int16_t dy) { y_ = static_cast<std::int16_t>(y_ + dy); }

  private:
    std::vector<rs::ControlTemplate>& out_;
    std::int16_t width_;
    // Texts and rows start under the title: 7 + 10 + 4 = 21.
    std::int16_t y_ = kMargin + kTitleHeight + 4;
    std::int16_t rowHeight_ = 0;
};

}  // namespace

LaidOutTemplate& TemplateStore(std::uint16_t dialogId, bool& fresh) {
    // Node-based: an entry never moves once the window layer holds pointers into it.
    static std::map<std::uint16_t, LaidOutTemplate> store;
    // try_emplace leaves an existing entry untouched, so `fresh` is true only on the first call
    // for a dialog id.
    auto [it, added] = store.try_emplace(dialogId);
    fresh = added;
    return it->second;
}

const rs::DialogTemplate& LayoutKindPage(const PageContent& content,
                                         const std::vector<KindRow>& rows,
                                         const std::vector<KindRow>& bottom) {
    bool fresh = false;
    LaidOutTemplate& t = TemplateStore(content.dialogId, fresh);
    // Already laid out: the content and rows passed to this call are not looked at.
    if (!fresh) {
        return t.dialog;
    }
    const PagePicture& picture = content.picture;
    const bool hasPicture = !picture.bitmaps.empty();
    // With the default 110-unit picture the column is 317 - 14 - 116 = 187 units; without a
    // picture it is 303.
    const auto column =
        static_cast<std::int16_t>(kPageWidth - 2 * kMargin - (hasPicture ? picture.cx + 6 : 0));
    // The title spans the whole page width even when a picture narrows the column under it.
    t.controls.push_back({content.titleControl, rs::ControlKind::Static, kMargin, kMargin,
                          static_cast<std::int16_t>(kPageWidth - 2 * kMargin), kTitleHeight, 0,
                          nullptr});
    if (hasPicture) {
        // The picture sits at the right margin (x = 317 - 7 - 110 = 200 for the default), level
        // with the first text.
        t.controls.push_back({picture.control, rs::ControlKind::Picture,
                              static_cast<std::int16_t>(kPageWidth - kMargin - picture.cx),
                              kMargin + kTitleHeight + 4, picture.cx, picture.cy, 0, nullptr});
    }
    Flow flow(t.controls, column);
    for (const PageText& text : content.texts) {
        flow.Text(text);
    }
    for (const KindRow& row : rows) {
        flow.Row(row);
    }
    flow.EndRows();
    // The extra gap between the rows and the texts below them is added only when there are rows.
    if (!rows.empty()) {
        flow.Skip(kGap);
    }
    for (const PageText& text : content.below) {
        flow.Text(text);
    }
    for (const KindRow& row : bottom) {
        flow.Row(row);
    }
    t.dialog = {content.dialogId, kPageWidth, kPageHeight, rs::dialog_style::kChild, u"", 8,
                t.controls};
    return t.dialog;
}

CKindPage::CKindPage(const PageContext& context, const PageContent& content,
                     const hv::resources::DialogTemplate& dialogTemplate)
    : CYuktPage(context, dialogTemplate), content_(content) {}

int CKindPage::variant() const {
    // A table without a rule always shows variant 0.
    return content_.variant ? content_.variant(State()) : 0;
}

bool CKindPage::OnInitDialog() {
    SetStepHeading(content_.titleControl, content_.title);
    ShowContent();
    return true;
}

void CKindPage::Activate() {
    // An arrival is named once: a later arrival in page order must not look like this one.
    cameFrom_ = State().previousPage;
    State().previousPage = -1;
    // The variant (head, background) may have changed since the last visit.
    ShowContent();
}

bool CKindPage::OnSetActive() {
    Activate();
    AskButtons(hv::ui::wizard::kBack | hv::ui::wizard::kNext);
    return true;
}

int CKindPage::OnWizardBack() {
    // With returnTo = 907 and back = 901, arriving from 907 goes back to 907 and arriving from
    // anywhere else to 901; returnTo 0 never matches.
    const bool back = content_.returnTo != 0 && cameFrom_ == content_.returnTo;
    return Leave(back ? content_.returnTo : content_.back, content_.markOnBack);
}

int CKindPage::OnWizardNext() {
    return Leave(content_.next, content_.markOnNext);
}

int CKindPage::Leave(int target, bool mark) {
    // The named id is read and cleared by the target page's Activate, so it describes only this
    // one move.
    if (mark) {
        State().previousPage = content_.dialogId;
    }
    return target;
}

// Runs at creation and at each activation, so texts, fonts and the picture follow a variant that
// changed between visits.
void CKindPage::ShowContent() {
    for (const PageText& text : content_.texts) {
        ShowText(text);
    }
    for (const PageText& text : content_.below) {
        ShowText(text);
    }
    if (!content_.picture.bitmaps.empty()) {
        // A window without the picture control is skipped.
        if (hv::ui::Control* c = Item(content_.picture.control)) {
            c->SetImage(ByVariant(content_.picture.bitmaps));
        }
    }
}

void CKindPage::ShowText(const PageText& text) {
    ShowPageText(*this, Context(), text, variant());
}

void ShowPageText(hv::ui::Dialog& dialog, const PageContext& context, const PageText& text,
                  int variant) {
    // Used for dialogs as well as pages, so a control the window lacks is ignored.
    hv::ui::Control* c = dialog.Item(text.control);
    if (c == nullptr) {
        return;
    }
    // A hidden text gets neither text nor font.
    if (text.look == TextLook::Hidden) {
        c->Show(false);
        return;
    }
    // String ids win over literals; with neither, the control keeps its text and only gets the
    // look.
    if (!text.texts.empty()) {
        SetLangText(c, PickVariant(text.texts, variant));
    } else if (!text.literals.empty()) {
        c->SetText(PickVariant(text.literals, variant));
    }
    switch (text.look) {
        case TextLook::Bold:
            context.frame.SetControlBoldFont(*c);
            break;
        case TextLook::Warning:
            context.frame.SetControlLargeBoldFont(*c);
            c->SetTextColor(hv::ui::Rgb(255, 0, 0));
            break;
        case TextLook::Small:
            context.frame.SetControlSmallFont(*c);
            break;
        case TextLook::Plain:
        case TextLook::Hidden:
            break;
    }
}

}  // namespace maintenance
