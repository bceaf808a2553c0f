// Dialog behaviour: building from templates, the run, focus and keys, and user input.
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cmath>

#include "internal.h"
#include "platform/ui/draw.h"

namespace hv::ui {

namespace {

// Computes v*num/den with a 64-bit product, rounding halves away from zero. For example, 3*13/8 =
// 39/8 gives 5, and -3 gives -5.
int MulDivRound(int v, int num, int den) {
    const long long p = static_cast<long long>(v) * num;
    const long long q = p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
    return static_cast<int>(q);
}

// A missing template or a point size of 0 or less falls back to 8.
int PointSizeOf(const resources::DialogTemplate* t) {
    return (t != nullptr && t->pointSize > 0) ? t->pointSize : 8;
}

bool IsButtonKind(ControlKind k) {
    return k == ControlKind::PushButton || k == ControlKind::CheckBox ||
           k == ControlKind::RadioButton;
}

}  // namespace

Dialog::Dialog(const resources::DialogTemplate* dialogTemplate)
    : template_(dialogTemplate), handle_(detail::RegisterDialog(this)) {
    if (template_ != nullptr && template_->caption != nullptr) {
        caption_ = template_->caption;
    }
}

Dialog::Dialog(const resources::ModuleAssets& assets, std::uint32_t templateId)
    : Dialog(resources::FindDialog(assets, templateId)) {}

Dialog::~Dialog() {
    if (open_) {
        Teardown();
    }
    detail::UnregisterDialog(handle_);
}

// The base units of 6 by 13 pixels at 8 points scale with the point size and the host DPI scale.
// For example, 9 points at scale 1.5 gives 6*1.5*9/8 = 10.125 → 10 and 13*1.5*9/8 = 21.94 → 22.
Point Dialog::baseUnits() const {
    const double scale = CurrentHost().DpiScale();
    const double pt = PointSizeOf(template_);
    return {static_cast<int>(std::lround(6.0 * scale * pt / 8.0)),
            static_cast<int>(std::lround(13.0 * scale * pt / 8.0))};
}

Rect Dialog::MapDialogRect(const Rect& u) const {
    const Point b = baseUnits();
    // Horizontal dialog units are quarters of the x base unit and vertical ones eighths of the y
    // base unit. For example, with base (6, 13), x=100 maps to 150 pixels.
    return {MulDivRound(u.left, b.x, 4), MulDivRound(u.top, b.y, 8), MulDivRound(u.right, b.x, 4),
            MulDivRound(u.bottom, b.y, 8)};
}

void Dialog::BuildControls() {
    const double scale = CurrentHost().DpiScale();
    // The height is stored negated, in pixels: 8 points is 8*96/72*scale, so 10.67 → 11 at scale
    // 1, stored as -11. The font is set even without a template.
    font_.height = -static_cast<int>(std::lround(PointSizeOf(template_) * 96.0 / 72.0 * scale));
    if (template_ == nullptr) {
        return;
    }
    const Rect size = MapDialogRect({0, 0, template_->cx, template_->cy});
    // The window keeps its left and top and takes the template's size. Controls are added in
    // template order, which later sets the tab order and the radio groups.
    window_ = {window_.left, window_.top, window_.left + size.right, window_.top + size.bottom};
    for (const resources::ControlTemplate& t : template_->controls) {
        Control& c = AddControl(t.id, t.kind, MapDialogRect({t.x, t.y, t.x + t.cx, t.y + t.cy}),
                                t.style, t.text != nullptr ? std::u16string_view(t.text) : u"");
        if (t.imageId != 0) {
            c.image_ = t.imageId;
        }
    }
}

void Dialog::RunInit() {
    const bool defaultFocus = OnInitDialog();
    // Default focus goes to the first enabled, visible tab stop, but only when OnInitDialog
    // returns true and did not set focus itself.
    if (defaultFocus && focus_ == 0) {
        for (const auto& c : controls_) {
            if (c->HasStyle(style::kTabStop) && c->enabled() && c->visible()) {
                focus_ = c->id();
                break;
            }
        }
    }
}

void Dialog::Initialize(Dialog* parent) {
    parent_ = parent;
    // Controls are built only on the first initialization, so reopening a dialog keeps its
    // controls and their state. The end state is reset every time.
    if (!built_) {
        built_ = true;
        BuildControls();
    }
    open_ = true;
    ended_ = false;
    endCode_ = 0;
    RunInit();
}

void Dialog::Teardown() {
    if (!open_) {
        return;
    }
    // OnDestroy runs while timers and child pages are still live. The timers are copied first
    // because KillTimer erases from timers_ during the loop. Controls remain for the next open.
    OnDestroy();
    for (const std::uintptr_t id : std::set<std::uintptr_t>(timers_)) {
        KillTimer(id);
    }
    for (const auto& c : controls_) {
        if (c->child_ != nullptr) {
            c->child_->Teardown();
        }
    }
    open_ = false;
    shown_ = false;
    capture_ = false;
    view_ = nullptr;
}

int Dialog::DoModal() {
    // A dialog that is already open cannot run again and returns kModalFailed.
    if (open_) {
        return kModalFailed;
    }
    return CurrentHost().RunModal(*this);
}

bool Dialog::Create() {
    if (open_) {
        return false;
    }
    modeless_ = true;
    return CurrentHost().CreateModeless(*this);
}

void Dialog::DestroyWindow() {
    if (!open_) {
        return;
    }
    // A modal dialog is closed through EndDialog with kIdCancel, so its run returns that code.
    if (modeless_) {
        CurrentHost().DestroyModeless(*this);
    } else {
        EndDialog(kIdCancel);
    }
}

void Dialog::EndDialog(int code) {
    // The code is recorded even without a view. The view, when there is one, ends its modal loop
    // with it.
    ended_ = true;
    endCode_ = code;
    if (view_ != nullptr) {
        view_->EndModal(code);
    }
}

Control* Dialog::Item(int id) {
    // The first control with the id wins. Returns null when none has it.
    for (const auto& c : controls_) {
        if (c->id() == id) {
            return c.get();
        }
    }
    return nullptr;
}

const Control* Dialog::Item(int id) const {
    // Shares the non-const search. The cast is used only to find the control and is not used to
    // change it.
    return const_cast<Dialog*>(this)->Item(id);
}

Control& Dialog::AddControl(int id, ControlKind kind, Rect pixels, std::uint32_t style,
                            std::u16string_view text) {
    // The dialog owns each control, and each control refers back to the dialog as its owner.
    controls_.push_back(
        std::make_unique<Control>(*this, id, kind, pixels, style, std::u16string(text)));
    // A view that exists already makes the control's window now.
    ControlChanged(*controls_.back());
    return *controls_.back();
}

void Dialog::SetItemText(int id, std::u16string_view text) {
    if (Control* c = Item(id)) {
        c->SetText(text);
    }
}

std::u16string Dialog::ItemText(int id) const {
    const Control* c = Item(id);
    return c != nullptr ? c->text() : std::u16string();
}

void Dialog::EnableItem(int id, bool on) {
    if (Control* c = Item(id)) {
        c->Enable(on);
    }
}

void Dialog::ShowItem(int id, bool on) {
    if (Control* c = Item(id)) {
        c->Show(on);
    }
}

void Dialog::CheckButton(int id, int state) {
    if (Control* c = Item(id)) {
        c->SetCheck(state);
    }
}

int Dialog::IsChecked(int id) const {
    const Control* c = Item(id);
    // A missing control reads as unchecked.
    return c != nullptr ? c->check() : 0;
}

// Every radio button whose id is in the range is set, whatever group it is in.
void Dialog::CheckRadioButton(int first, int last, int checkId) {
    for (const auto& c : controls_) {
        if (c->kind() == ControlKind::RadioButton && c->id() >= first && c->id() <= last) {
            c->SetCheck(c->id() == checkId ? 1 : 0);
        }
    }
}

// Returns 0 when no radio button in the range is checked.
int Dialog::CheckedRadioButton(int first, int last) const {
    for (const auto& c : controls_) {
        if (c->kind() == ControlKind::RadioButton && c->id() >= first && c->id() <= last &&
            c->check() == 1) {
            return c->id();
        }
    }
    return 0;
}

void Dialog::SetWindowText(std::u16string_view text) {
    caption_ = text;
    NotifyChanged();
}

void Dialog::MoveWindow(const Rect& r) {
    window_ = r;
    NotifyChanged();
}

void Dialog::CenterWindow() {
    // The window is centered on its owner, or on the desktop when it has none, using integer
    // halves. The size is unchanged.
    const Rect ref = owner_ != nullptr ? owner_->windowRect() : CurrentHost().Desktop();
    const int w = window_.Width();
    const int h = window_.Height();
    const int left = ref.left + (ref.Width() - w) / 2;
    const int top = ref.top + (ref.Height() - h) / 2;
    MoveWindow({left, top, left + w, top + h});
}

void Dialog::SetIcon(std::uint16_t resourceId) {
    icon_ = resourceId;
    NotifyChanged();
}

void Dialog::SetTopmost(bool on) {
    topmost_ = on;
    NotifyChanged();
}

// An explicit SetMinimizeBox value overrides the template style.
bool Dialog::minimizeBox() const {
    if (minimizeBox_) {
        return *minimizeBox_;
    }
    return template_ != nullptr && (template_->style & resources::dialog_style::kMinimizeBox) != 0;
}

void Dialog::SetMinimizeBox(bool on) {
    minimizeBox_ = on;
    NotifyChanged();
}

void Dialog::Show(bool on) {
    shown_ = on;
    NotifyChanged();
}

// Controls without their own font use the dialog's font, so every control is reported as changed.
void Dialog::SetFont(const Font& font) {
    font_ = font;
    for (const auto& c : controls_) {
        ControlChanged(*c);
    }
}

// Id 0 means no focus. focus_ is updated before KillFocus goes to the old control and SetFocus
// goes to the new one, so handlers already see the new id.
void Dialog::SetFocus(int id) {
    if (id == focus_) {
        return;
    }
    const int old = focus_;
    focus_ = id;
    if (old != 0) {
        Message m;
        m.msg = Msg::KillFocus;
        m.id = old;
        Dispatch(m);
    }
    if (id != 0) {
        Message m;
        m.msg = Msg::SetFocus;
        m.id = id;
        Dispatch(m);
    }
    NotifyChanged();
}

void Dialog::OnClicked(int id, std::function<void()> fn) {
    On(Msg::Clicked, id, [fn = std::move(fn)](const Message&) { fn(); });
}

// Mapped handlers come first. An unhandled click on OK or Cancel falls back to OnOK or OnCancel.
// Returns whether anything handled the message.
bool Dialog::Dispatch(const Message& message) {
    if (map_.Dispatch(message)) {
        return true;
    }
    if (message.msg == Msg::Clicked && message.id == kIdOk) {
        OnOK();
        return true;
    }
    if (message.msg == Msg::Clicked && message.id == kIdCancel) {
        OnCancel();
        return true;
    }
    return false;
}

void Dialog::Command(int id) {
    Message m;
    m.msg = Msg::Clicked;
    m.id = id;
    Dispatch(m);
}

// Always returns true. Setting an id that already exists keeps one entry in timers_ and starts the
// host timer again.
bool Dialog::SetTimer(std::uintptr_t id, unsigned milliseconds) {
    timers_.insert(id);
    CurrentHost().StartTimer(*this, id, milliseconds);
    return true;
}

// Returns false for an id that is not running, without calling the host.
bool Dialog::KillTimer(std::uintptr_t id) {
    if (timers_.erase(id) == 0) {
        return false;
    }
    CurrentHost().StopTimer(*this, id);
    return true;
}

void Dialog::Post(Msg msg, int id, std::intptr_t wParam, std::intptr_t lParam) {
    Message m;
    m.msg = msg;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    // The message is queued through the dialog's handle rather than dispatched now.
    PostMessage(handle_, std::move(m));
}

void Dialog::SetCapture() {
    capture_ = true;
    if (view_ != nullptr) {
        view_->SetCapture(true);
    }
}

void Dialog::ReleaseCapture() {
    capture_ = false;
    if (view_ != nullptr) {
        view_->SetCapture(false);
    }
}

void Dialog::AppendSystemMenu(int command, std::u16string_view text) {
    sysMenu_.push_back({command, std::u16string(text)});
    NotifyChanged();
}

void Dialog::ControlChanged(Control& c) {
    if (view_ != nullptr) {
        view_->ControlChanged(c);
    }
}

// For example, with controls [G r1 r2 G r3] where G has the group style, clicking r2 gives first =
// 0 and end = 3, so only r1 and r2 are affected.
void Dialog::ClickRadio(Control& c) {
    // The group runs from the nearest control with the group style back from this one up to
    // the next control with the group style.
    std::size_t at = 0;
    while (at < controls_.size() && controls_[at].get() != &c) {
        ++at;
    }
    std::size_t first = at;
    while (first > 0 && !controls_[first]->HasStyle(style::kGroup)) {
        --first;
    }
    std::size_t end = at + 1;
    while (end < controls_.size() && !controls_[end]->HasStyle(style::kGroup)) {
        ++end;
    }
    for (std::size_t i = first; i < end; ++i) {
        Control& r = *controls_[i];
        if (r.kind() == ControlKind::RadioButton && &r != &c && r.check() != 0) {
            r.SetCheck(0);
        }
    }
    c.SetCheck(1);
}

void Dialog::UserClick(int id) {
    Control* c = Item(id);
    // Clicks on missing, disabled or hidden controls are ignored. Button kinds take focus before
    // their state changes.
    if (c == nullptr || !c->enabled() || !c->visible()) {
        return;
    }
    if (IsButtonKind(c->kind())) {
        SetFocus(id);
    }
    if (c->kind() == ControlKind::CheckBox) {
        // A checkbox in state 2 goes to 1. The Clicked command is sent after the state change, so
        // handlers see the new state.
        c->SetCheck(c->check() == 1 ? 0 : 1);
    } else if (c->kind() == ControlKind::RadioButton) {
        ClickRadio(*c);
    }
    Command(id);
}

// Only enabled, writable edits and drop-down combos accept typing. The selection is clamped into
// the text first. Returns false when the character is refused or there is nothing to delete.
bool Dialog::UserType(int id, char16_t ch) {
    Control* c = Item(id);
    if (c == nullptr || !c->enabled() || c->HasStyle(style::kReadOnly) ||
        (c->kind() != ControlKind::Edit && c->kind() != ControlKind::ComboDropDown)) {
        return false;
    }
    std::u16string text = c->text();
    const auto [s0, s1] = c->selection();
    const std::size_t start = std::min(static_cast<std::size_t>(std::max(0, s0)), text.size());
    const std::size_t end =
        std::clamp(static_cast<std::size_t>(std::max(0, s1)), start, text.size());
    if (ch == u'\b') {
        if (start != end) {
            text.erase(start, end - start);
        } else if (start > 0) {
            text.erase(start - 1, 1);
        } else {
            return false;
        }
        c->SetText(text);
        // After a deletion the caret sits at the deletion point: the selection start, or one back
        // for a single backspace.
        const int caret = static_cast<int>(start != end || start == 0 ? start : start - 1);
        c->selection_ = {caret, caret};
        return true;
    }
    if (!c->Accepts(ch)) {
        return false;
    }
    // Checks the length after typing against the limit. For example, with limit 5 and 5
    // characters, an insert with no selection gives 6 and is refused. With 2 characters selected
    // it gives 4 and is accepted. A limit of 0 means no limit.
    if (c->limit() != 0 && text.size() - (end - start) + 1 > c->limit()) {
        return false;
    }
    text.replace(start, end - start, 1, ch);
    c->SetText(text);
    const int caret = static_cast<int>(start + 1);
    c->selection_ = {caret, caret};
    return true;
}

// Setting the same text does nothing and sends no change. Otherwise the caret moves to the end of
// the text.
void Dialog::UserEditText(int id, std::u16string_view text) {
    Control* c = Item(id);
    if (c == nullptr || c->text() == text) {
        return;
    }
    c->SetText(text);
    c->selection_ = {static_cast<int>(text.size()), static_cast<int>(text.size())};
}

void Dialog::UserSelect(int id, int index) {
    Control* c = Item(id);
    if (c == nullptr || !c->enabled()) {
        return;
    }
    c->SetCurSel(index);
    Message m;
    m.msg = Msg::SelChange;
    m.id = id;
    Dispatch(m);
}

void Dialog::UserScroll(int id, int code, int trackPos) {
    Control* c = Item(id);
    if (c == nullptr || !c->enabled()) {
        return;
    }
    Message m;
    m.msg = c->HasStyle(style::kVertical) ? Msg::VScroll : Msg::HScroll;
    m.id = id;
    m.scrollCode = code;
    m.scrollPos = trackPos;
    if (c->kind() == ControlKind::Slider) {
        // A slider moves itself, then tells the dialog.
        const int page =
            c->page() > 0 ? c->page() : std::max(1, (c->rangeMax() - c->rangeMin()) / 5);
        int pos = c->pos();
        switch (code) {
            case sb::kLineUp:
                pos -= c->lineSize();
                break;
            case sb::kLineDown:
                pos += c->lineSize();
                break;
            case sb::kPageUp:
                pos -= page;
                break;
            case sb::kPageDown:
                pos += page;
                break;
            case sb::kThumbPosition:
            case sb::kThumbTrack:
                pos = trackPos;
                break;
            case sb::kTop:
                pos = c->rangeMin();
                break;
            case sb::kBottom:
                pos = c->rangeMax();
                break;
            default:
                break;
        }
        c->SetPos(pos);
        m.scrollPos = c->pos();
    }
    // A scroll bar does not move by itself: the dialog sets the position it wants.
    Dispatch(m);
}

void Dialog::UserMouse(Msg msg, Point point, unsigned keys) {
    Message m;
    m.msg = msg;
    m.point = point;
    m.keys = keys;
    Dispatch(m);
}

bool Dialog::HasTabStop() const {
    return FirstTabStop() != 0;
}

int Dialog::FirstTabStop() const {
    for (const auto& c : controls_) {
        if (c->HasStyle(style::kTabStop) && c->enabled() && c->visible()) {
            return c->id();
        }
    }
    return 0;
}

bool Dialog::TakesFocus(int id) const {
    const Control* c = Item(id);
    return c != nullptr && c->HasStyle(style::kTabStop) && c->enabled() && c->visible();
}

void Dialog::UserFocus(int id) {
    TakeFocus(id);
}

// Clearing the parent's focus keeps only one dialog in a page chain focused. OnFocusTaken runs
// after both changes.
void Dialog::TakeFocus(int id) {
    SetFocus(id);
    if (parent_ != nullptr) {
        parent_->SetFocus(0);
    }
    OnFocusTaken();
}

// Tab order is the order of the enabled, visible tab stops among the controls, wrapping at either
// end. If focus is not on a tab stop, Tab goes to the first one and Shift+Tab to the last.
void Dialog::MoveFocus(bool backwards) {
    std::vector<int> stops;
    for (const auto& c : controls_) {
        if (c->HasStyle(style::kTabStop) && c->enabled() && c->visible()) {
            stops.push_back(c->id());
        }
    }
    if (stops.empty()) {
        return;
    }
    const auto it = std::find(stops.begin(), stops.end(), focus_);
    std::size_t next = 0;
    if (it == stops.end()) {
        next = backwards ? stops.size() - 1 : 0;
    } else {
        const std::size_t at = static_cast<std::size_t>(it - stops.begin());
        next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    }
    TakeFocus(stops[next]);
}

bool Dialog::UserKey(const KeyEvent& key) {
    // PreTranslateKey can take any key first.
    if (PreTranslateKey(key)) {
        return true;
    }
    if (parent_ != nullptr) {
        // Tab moves among a page's own controls; the rest is the container's business.
        if (key.key == vk::kTab && HasTabStop()) {
            MoveFocus(key.shift);
            return true;
        }
        // Return presses a page's own focused button; any other Return is the container's.
        if (const Control* f = Item(focus_); key.key == vk::kReturn && f != nullptr &&
                                             f->kind() == ControlKind::PushButton && f->enabled()) {
            UserClick(focus_);
            return true;
        }
        return parent_->UserKey(key);
    }
    switch (key.key) {
        case vk::kTab:
            MoveFocus(key.shift);
            return true;
        // A focused push button is clicked, and UserClick ignores it if disabled. Otherwise the
        // first visible default button takes Return, and when that button is disabled the key is
        // consumed with no action. With neither, Return sends the OK command.
        case vk::kReturn: {
            const Control* f = Item(focus_);
            if (f != nullptr && f->kind() == ControlKind::PushButton) {
                UserClick(focus_);
                return true;
            }
            for (const auto& c : controls_) {
                if (c->kind() == ControlKind::PushButton && c->HasStyle(style::kDefault) &&
                    c->visible()) {
                    if (c->enabled()) {
                        UserClick(c->id());
                    }
                    return true;
                }
            }
            Command(kIdOk);
            return true;
        }
        case vk::kEscape: {
            // A disabled Cancel button also disables Escape.
            const Control* cancel = Item(kIdCancel);
            if (cancel == nullptr || cancel->enabled()) {
                Command(kIdCancel);
            }
            return true;
        }
        default:
            return false;
    }
}

void Dialog::UserDropFiles(std::vector<std::u16string> files) {
    // Dropped files are ignored unless the dialog accepts files.
    if (!acceptFiles_) {
        return;
    }
    Message m;
    m.msg = Msg::DropFiles;
    m.files = std::move(files);
    Dispatch(m);
}

void Dialog::UserClose() {
    Message m;
    m.msg = Msg::Close;
    // An unhandled Close is turned into the Cancel command.
    if (!Dispatch(m)) {
        Command(kIdCancel);
    }
}

void Dialog::UserSysCommand(int command) {
    Message m;
    m.msg = Msg::SysCommand;
    m.id = command;
    m.wParam = command;
    // An unhandled close system command goes through UserClose, so it still reaches Cancel.
    if (!Dispatch(m) && command == kScClose) {
        UserClose();
    }
}

void Dialog::UserPaint(DC& dc) {
    Message m;
    m.msg = Msg::Paint;
    m.dc = &dc;
    Dispatch(m);
}

// The new size keeps the window's top-left corner.
void Dialog::UserSize(Size size) {
    window_.right = window_.left + size.cx;
    window_.bottom = window_.top + size.cy;
    Message m;
    m.msg = Msg::Size;
    m.size = size;
    Dispatch(m);
}

void Dialog::UserActivate(bool active) {
    Message m;
    m.msg = Msg::Activate;
    m.wParam = active ? 1 : 0;
    Dispatch(m);
}

void Dialog::UserDrawItem(const DrawItem& item) {
    Message m;
    m.msg = Msg::DrawItem;
    m.id = item.controlId;
    m.item = &item;
    m.dc = item.dc;
    Dispatch(m);
}

// The procedure sees InitDialog, and default focus is always requested.
bool ProcDialog::OnInitDialog() {
    Message m;
    m.msg = Msg::InitDialog;
    procedure_(*this, m);
    return true;
}

void ProcDialog::OnDestroy() {
    Message m;
    m.msg = Msg::Destroy;
    procedure_(*this, m);
}

// The dialog procedure is asked first. Anything it leaves unhandled goes to the base dispatch,
// including the OK and Cancel fallbacks.
bool ProcDialog::Dispatch(const Message& message) {
    if (procedure_(*this, message)) {
        return true;
    }
    return Dialog::Dispatch(message);
}

}  // namespace hv::ui
