// The page stack: activation with refusal, wizard moves by dialog id, the button row.
#include "platform/ui/sheet.h"

#include <algorithm>

#include "platform/ui/words.h"

namespace hv::ui {

namespace {

// The button row under the pages, in pixels at 96 DPI.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 7;
// Height reserved above the page area, in tabbed mode only.
constexpr int kTabStrip = 24;
// The first system-menu command for About. Dispatch routes every command from here up to 31 to the
// About handler.
constexpr int kSysCommandAbout = 16;

}  // namespace

// The mode is fixed for the sheet's life. BuildControls and every button decision read it.
PropertySheet::PropertySheet(std::u16string_view caption, Mode mode) : mode_(mode) {
    SetWindowText(caption);
}

// The sheet keeps only a pointer, so the page must stay alive while the sheet uses it. The page
// learns its sheet and takes the sheet as its owner.
void PropertySheet::AddPage(PropertyPage& page) {
    page.sheet_ = this;
    page.SetOwner(this);
    pages_.push_back(&page);
}

// active_ is -1 while no page is shown, before RunInit and after Teardown.
PropertyPage* PropertySheet::activePage() const {
    return active_ >= 0 ? pages_[static_cast<std::size_t>(active_)] : nullptr;
}

// Only the low 16 bits are compared, so 0x10000|201 matches a page with id 201. Returns -1 when no
// page matches, which SetActivePage then rejects.
int PropertySheet::IndexOfTemplate(int templateId) const {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if ((pages_[i]->templateId() & 0xFFFF) == (templateId & 0xFFFF)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The page area is the larger of 300×200 pixels and each page's template mapped from dialog units.
// Buttons are then laid out right to left from its right edge. For example, at scale 1.0 with w
// 300, the first button spans x 218–293 and each next one starts 82 further left.
void PropertySheet::BuildControls() {
    Dialog::BuildControls();
    const double scale = CurrentHost().DpiScale();
    const auto px = [scale](int v) { return static_cast<int>(v * scale + 0.5); };
    // The page area is as large as the largest page.
    int w = px(300);
    int h = px(200);
    for (PropertyPage* p : pages_) {
        // A page without a template does not enlarge the area.
        if (const auto* t = p->dialogTemplate()) {
            const Rect r = p->MapDialogRect({0, 0, t->cx, t->cy});
            w = std::max(w, r.right);
            h = std::max(h, r.bottom);
        }
    }
    const int top = mode_ == Mode::Tabbed ? px(kTabStrip) : 0;
    pageArea_ = {0, top, w, top + h};
    const int bw = px(kButtonWidth);
    const int bh = px(kButtonHeight);
    const int gap = px(kGap);
    const int y = pageArea_.bottom + gap;
    int x = w - gap - bw;
    auto button = [&](int id, std::u16string_view text, std::uint32_t st) {
        AddControl(id, ControlKind::PushButton, {x, y, x + bw, y + bh}, st | style::kTabStop, text);
        x -= bw + gap;
    };
    // From right to left: Cancel, Finish, Next, Back.
    if (mode_ == Mode::Wizard) {
        button(kIdCancel, WordOf(Word::Cancel), 0);
        button(kIdWizFinish, WordOf(Word::Finish), style::kHidden);
        // Undoing the step puts Next in the same slot as Finish. SetWizardButtons shows only one
        // of the two at a time.
        x += bw + gap;  // Finish takes Next's place
        button(kIdWizNext, WordOf(Word::Next), style::kDefault);
        button(kIdWizBack, WordOf(Word::Back), 0);
    } else {
        button(kIdApplyNow, WordOf(Word::Apply), style::kDisabled);
        button(kIdCancel, WordOf(Word::Cancel), 0);
        button(kIdOk, WordOf(Word::Ok), style::kDefault);
    }
    // The window keeps its top-left corner and is resized to hold the page area plus one button
    // row, with a gap below it.
    const Rect size{0, 0, w, y + bh + gap};
    const Rect& wr = windowRect();
    MoveWindow({wr.left, wr.top, wr.left + size.right, wr.top + size.bottom});
}

// active_ is reset before anything else. Otherwise an index left over from an earlier run would
// make Activate return early without starting that page.
void PropertySheet::RunInit() {
    active_ = -1;
    Dialog::RunInit();
    // The focus starts inside the page, not on the button row.
    SetFocus(0);
    if (mode_ == Mode::Wizard) {
        // Reapplies flags that were stored before the buttons existed, such as flags set before
        // Create.
        SetWizardButtons(buttons_);
    }
    if (!pages_.empty()) {
        // start_ is clamped to the page range, so 5 with three pages starts on index 2. The walk
        // goes forward first, and backward only if every later page refuses.
        const int start = std::clamp(start_, 0, static_cast<int>(pages_.size()) - 1);
        if (!Activate(start, +1)) {
            Activate(start, -1);
        }
    }
}

// Walks from index in the given direction until a page accepts OnSetActive. Direction 0 tries only
// that one page. Returns false on running off either end, leaving the current page shown. Pages
// are started lazily, on their first visit.
bool PropertySheet::Activate(int index, int direction) {
    while (index >= 0 && index < static_cast<int>(pages_.size())) {
        if (index == active_) {
            return true;
        }
        PropertyPage& page = *pages_[static_cast<std::size_t>(index)];
        if (!page.isOpen()) {
            // A new page is placed at the page area's corner before it is initialized.
            page.MoveWindow({pageArea_.left, pageArea_.top, pageArea_.left, pageArea_.top});
            page.Initialize(this);
        }
        // A refusing page stays started but is not shown, and the walk moves on.
        if (page.OnSetActive()) {
            if (PropertyPage* old = activePage()) {
                old->Show(false);
            }
            active_ = index;
            page.Show(true);
            if (mode_ == Mode::Wizard) {
                PlaceFocus();
            }
            NotifyChanged();
            return true;
        }
        if (direction == 0) {
            break;
        }
        index += direction;
    }
    return false;
}

// Rejects an out-of-range index or a sheet that is not open. In tabbed mode the current page can
// veto the change through OnKillActive; wizard mode skips that check. The target alone is tried,
// with no walking past a refusal.
bool PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= static_cast<int>(pages_.size()) || !isOpen()) {
        return false;
    }
    if (index == active_) {
        return true;
    }
    if (mode_ == Mode::Tabbed) {
        if (PropertyPage* old = activePage(); old != nullptr && !old->OnKillActive()) {
            return false;
        }
    }
    return Activate(index, 0);
}

bool PropertySheet::SetActivePageById(int templateId) {
    return SetActivePage(IndexOfTemplate(templateId));
}

// The flags are stored first, even outside wizard mode, so RunInit can apply them later. Either
// finish flag swaps Next for Finish, and kDisabledFinish shows Finish disabled. For example,
// kNext|kDisabledFinish leaves Back disabled, Next hidden but enabled, and Finish shown but
// disabled.
void PropertySheet::SetWizardButtons(unsigned flags) {
    buttons_ = flags;
    if (mode_ != Mode::Wizard) {
        return;
    }
    const bool finish = (flags & (wizard::kFinish | wizard::kDisabledFinish)) != 0;
    EnableItem(kIdWizBack, (flags & wizard::kBack) != 0);
    ShowItem(kIdWizNext, !finish);
    EnableItem(kIdWizNext, (flags & wizard::kNext) != 0);
    ShowItem(kIdWizFinish, finish);
    EnableItem(kIdWizFinish, (flags & wizard::kFinish) != 0);
    // The default style follows whichever of the pair is shown, so Enter goes to the visible
    // button.
    if (Control* next = Item(kIdWizNext)) {
        next->SetStyle(style::kDefault, !finish);
    }
    if (Control* fin = Item(kIdWizFinish)) {
        fin->SetStyle(style::kDefault, finish);
    }
    // A button that lost the focus by this change (a deferred change disables Next for a
    // moment) hands it on; a page without a control of its own waits for its default button.
    const PropertyPage* page = activePage();
    if ((focus() != 0 && !TakesFocus(focus())) ||
        (focus() == 0 && page != nullptr && !page->TakesFocus(page->focus()))) {
        PlaceFocus();
    }
}

// Uses the same finish test as SetWizardButtons, so the default is always the button of the pair
// that is shown.
int PropertySheet::defaultButton() const {
    const bool finish = (buttons_ & (wizard::kFinish | wizard::kDisabledFinish)) != 0;
    return finish ? kIdWizFinish : kIdWizNext;
}

// Prefers a control inside the page, keeping the page's focus if it is already on a control that
// takes it. Sheet focus 0 means the focus is inside the page. A page with no tab stop gives the
// focus to the default button, or to nothing if that button is disabled or hidden.
void PropertySheet::PlaceFocus() {
    if (PropertyPage* page = activePage()) {
        if (const int first = page->FirstTabStop(); first != 0) {
            if (!page->TakesFocus(page->focus())) {
                page->SetFocus(first);
            }
            SetFocus(0);
            return;
        }
    }
    SetFocus(TakesFocus(defaultButton()) ? defaultButton() : 0);
}

// Clears the page's focus so that the page and the sheet never both hold it.
void PropertySheet::OnFocusTaken() {
    if (PropertyPage* page = activePage()) {
        page->SetFocus(0);
    }
}

// Empty text adds nothing and keeps any earlier handler. Otherwise an entry with command 0 and no
// text comes first, then the About entry at command 16.
void PropertySheet::SetAbout(std::u16string_view text, std::function<void()> show) {
    if (text.empty()) {
        return;
    }
    about_ = std::move(show);
    AppendSystemMenu(0, u"");
    AppendSystemMenu(kSysCommandAbout, text);
}

// Returns a view into the stored block, valid only while that entry of data_ is unchanged. Returns
// nullopt for an id that was never published.
std::optional<std::span<const std::uint8_t>> PropertySheet::QueryData(int id) const {
    const auto it = data_.find(id);
    if (it == data_.end()) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(it->second);
}

// Pages are torn down after the sheet. active_ is reset so a later run starts every page afresh.
void PropertySheet::Teardown() {
    Dialog::Teardown();
    for (PropertyPage* p : pages_) {
        p->Teardown();
    }
    active_ = -1;
}

void PropertySheet::Finish(int code) {
    EndDialog(code);
}

// For Next and Back, a page returns kStay to remain, 0 for its neighbour, or a template id. An
// unknown id gives -1, and nothing moves. Asking for the page's own id also stays, because
// Activate returns at once for the active index.
void PropertySheet::Press(int id) {
    PropertyPage* page = activePage();
    switch (id) {
        case kIdWizNext:
        case kIdWizBack: {
            if (page == nullptr) {
                return;
            }
            const int direction = id == kIdWizNext ? +1 : -1;
            const int result = id == kIdWizNext ? page->OnWizardNext() : page->OnWizardBack();
            if (result == kStay) {
                return;
            }
            // Example: from index 0 with Next returning 0, the target is 1, and a refusal there
            // walks on to 2.
            const int target = result == 0 ? active_ + direction : IndexOfTemplate(result);
            if (target >= 0) {
                Activate(target, direction);
            }
            return;
        }
        case kIdWizFinish:
            // With no page active, Finish ends the sheet without asking.
            if (page == nullptr || page->OnWizardFinish()) {
                Finish(kIdWizFinish);
            }
            return;
        // The current page must first accept leaving. Then every started page applies, in order,
        // and the first refusal stops the run with Apply still enabled. Pages never started are
        // skipped.
        case kIdOk:
        case kIdApplyNow: {
            if (page != nullptr && !page->OnKillActive()) {
                return;
            }
            for (PropertyPage* p : pages_) {
                if (p->isOpen() && !p->OnApply()) {
                    return;
                }
            }
            EnableItem(kIdApplyNow, false);
            if (id == kIdOk) {
                Finish(kIdOk);
            }
            return;
        }
        // The current page may veto the cancel. After that, every started page is reset before the
        // sheet ends.
        case kIdCancel:
            if (page != nullptr && !page->OnQueryCancel()) {
                return;
            }
            for (PropertyPage* p : pages_) {
                if (p->isOpen()) {
                    p->OnReset();
                }
            }
            Finish(kIdCancel);
            return;
        default:
            return;
    }
}

// The dialog's own map is tried first, so any handler added there wins over the sheet's button
// logic. Only the four listed clicks are routed to Press from here.
bool PropertySheet::Dispatch(const Message& message) {
    if (Dialog::Dispatch(message)) {
        return true;
    }
    switch (message.msg) {
        case Msg::Clicked:
            if (message.id == kIdWizBack || message.id == kIdWizNext ||
                message.id == kIdWizFinish || message.id == kIdApplyNow) {
                Press(message.id);
                return true;
            }
            return false;
        case Msg::SetWizardButtons:
            // wParam carries the flags, as sent by Post(Msg::SetWizardButtons, 0, flags).
            SetWizardButtons(static_cast<unsigned>(message.wParam));
            return true;
        case Msg::SelectPage:
            // wParam is a page index, not a template id. A refused change is still reported as
            // handled.
            SetActivePage(static_cast<int>(message.wParam));
            return true;
        case Msg::SysCommand:
            // Any command from 16 to 31 shows About, not just 16. Without a handler the command is
            // left unhandled.
            if (message.id >= kSysCommandAbout && message.id <= 31 && about_) {
                about_();
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace hv::ui
