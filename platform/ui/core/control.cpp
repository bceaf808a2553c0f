// Control state and the rules each kind keeps (list searches, range clamps, address fields).
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/host.h"

namespace hv::ui {

namespace {

// Only ASCII letters are folded. All other characters must match exactly.
char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z') {
        return static_cast<char16_t>(c - u'a' + u'A');
    }
    return c;
}

// An empty prefix matches any text, including empty text.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(text[i]) != Fold(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Only these kinds hold string items. The item and selection methods fail or read empty on other
// kinds.
bool IsList(ControlKind k) {
    return k == ControlKind::ComboDropDown || k == ControlKind::ComboDropList ||
           k == ControlKind::ListBox;
}

}  // namespace

Control::Control(Dialog& owner, int id, ControlKind kind, Rect rect, std::uint32_t style,
                 std::u16string text)
    : owner_(owner), id_(id), kind_(kind), rect_(rect), style_(style), text_(std::move(text)) {
    // Disabled and hidden style bits set the starting state. A scroll bar starts with range
    // maximum 0 and a progress bar with 100.
    enabled_ = (style & style::kDisabled) == 0;
    visible_ = (style & style::kHidden) == 0;
    if (kind == ControlKind::ScrollBar || kind == ControlKind::Progress) {
        max_ = kind == ControlKind::ScrollBar ? 0 : 100;
    }
}

// For a combo, rect_ includes the dropped list, so the edit field is 12 dialog units tall and
// never taller than the rect. With a vertical base unit of 13, 12*13/8 = 19.5 rounds to 20 pixels.
Rect Control::FieldRect() const {
    if (kind_ != ControlKind::ComboDropDown && kind_ != ControlKind::ComboDropList) {
        return rect_;
    }
    constexpr int kFieldUnits = 12;
    const int height = owner_.MapDialogRect({0, 0, 0, kFieldUnits}).bottom;
    return {rect_.left, rect_.top, rect_.right, std::min(rect_.bottom, rect_.top + height)};
}

// Every visible change goes through the owner, so an existing view can update the control's
// window.
void Control::Changed() {
    owner_.ControlChanged(*this);
}

void Control::SetStyle(std::uint32_t bits, bool on) {
    style_ = on ? (style_ | bits) : (style_ & ~bits);
    Changed();
}

// A drop-list keeps only the text of an exact, case-insensitive match, stored as the item spells
// it, or otherwise empty. Edit and drop-down controls then dispatch EditChange unless the dialog
// suppresses changes. EditChange is sent even when the text did not change, after the view has
// been notified.
void Control::SetText(std::u16string_view text) {
    text_ = text;
    if (kind_ == ControlKind::ComboDropDown || kind_ == ControlKind::ComboDropList) {
        // The edit part shows the text; a list-only combo selects the exact entry if any.
        if (kind_ == ControlKind::ComboDropList) {
            curSel_ = FindStringExact(-1, text);
            text_ = curSel_ >= 0 ? items_[static_cast<std::size_t>(curSel_)].text : u"";
        }
    }
    Changed();
    if (kind_ == ControlKind::Edit || kind_ == ControlKind::ComboDropDown) {
        if (!owner_.changesSuppressed()) {
            Message m;
            m.msg = Msg::EditChange;
            m.id = id_;
            owner_.Dispatch(m);
        }
    }
}

void Control::Enable(bool on) {
    if (enabled_ == on) {
        return;
    }
    enabled_ = on;
    Changed();
}

void Control::Show(bool on) {
    if (visible_ == on) {
        return;
    }
    visible_ = on;
    Changed();
}

void Control::Move(const Rect& rect) {
    rect_ = rect;
    Changed();
}

Font Control::font() const {
    return font_ ? *font_ : owner_.font();
}

void Control::SetFont(const Font& font) {
    font_ = font;
    Changed();
}

void Control::SetTextColor(std::optional<ColorRef> color) {
    textColor_ = color;
    Changed();
}

void Control::SetCheck(int state) {
    // Any check state outside 0 to 2 is clamped into that range.
    check_ = std::clamp(state, 0, 2);
    Changed();
}

bool Control::Accepts(char16_t c) const {
    // The number style rejects non-digits before any filter is asked. The filter is consulted only
    // when one is set.
    if ((style_ & style::kNumber) != 0 && !(c >= u'0' && c <= u'9')) {
        return false;
    }
    return !filter_ || filter_(c);
}

// A negative start puts the caret after the last character with no selection. A negative or
// too-large end becomes the text length, and start is capped at the length.
void Control::SetSel(int start, int end) {
    const int len = static_cast<int>(text_.size());
    if (start < 0) {
        selection_ = {len, len};  // -1 start: no selection, caret at the end
    } else {
        const int e = (end < 0 || end > len) ? len : end;
        selection_ = {std::min(start, len), e};
    }
    Changed();
}

int Control::AddString(std::u16string_view text) {
    if (!IsList(kind_)) {
        return kListError;
    }
    std::size_t at = items_.size();
    // Sorted lists insert after any entries that compare equal, ignoring ASCII case. For example,
    // with items "a" and "c", adding "B" puts it at index 1.
    if ((style_ & style::kSort) != 0) {
        at = static_cast<std::size_t>(
            std::upper_bound(items_.begin(), items_.end(), text,
                             [](std::u16string_view t, const ListItem& i) {
                                 return std::lexicographical_compare(
                                     t.begin(), t.end(), i.text.begin(), i.text.end(),
                                     [](char16_t a, char16_t b) { return Fold(a) < Fold(b); });
                             }) -
            items_.begin());
    }
    return InsertString(static_cast<int>(at), text);
}

int Control::InsertString(int index, std::u16string_view text) {
    // Index -1 or count() appends. When the insert lands at or before the selection, the selection
    // index moves up so it still names the same item.
    if (!IsList(kind_) || index > count() || index < -1) {
        return kListError;
    }
    const std::size_t at = index < 0 ? items_.size() : static_cast<std::size_t>(index);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at),
                  ListItem{std::u16string(text), 0});
    if (curSel_ >= static_cast<int>(at)) {
        ++curSel_;
    }
    Changed();
    return static_cast<int>(at);
}

// Returns the number of items left. Deleting the selected item clears the selection, and deleting
// an item above it moves the index down.
int Control::DeleteString(int index) {
    if (index < 0 || index >= count()) {
        return kListError;
    }
    items_.erase(items_.begin() + index);
    if (curSel_ == index) {
        curSel_ = kListError;
    } else if (curSel_ > index) {
        --curSel_;
    }
    Changed();
    return count();
}

void Control::ResetContent() {
    items_.clear();
    curSel_ = kListError;
    // A drop-list's text always mirrors its selection, so the text is cleared too. A drop-down
    // keeps its typed text.
    if (kind_ == ControlKind::ComboDropList) {
        text_.clear();
    }
    Changed();
}

std::u16string Control::ItemText(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return items_[static_cast<std::size_t>(index)].text;
}

int Control::SetItemData(int index, std::uintptr_t data) {
    if (index < 0 || index >= count()) {
        return kListError;
    }
    items_[static_cast<std::size_t>(index)].data = data;
    return 0;
}

std::uintptr_t Control::ItemData(int index) const {
    if (index < 0 || index >= count()) {
        return 0;
    }
    return items_[static_cast<std::size_t>(index)].data;
}

// An out-of-range index, -1 included, clears the selection and, for combos, the shown text, and
// returns kListError. A valid index copies the item text into combo text.
int Control::SetCurSel(int index) {
    if (index < 0 || index >= count()) {
        curSel_ = kListError;
        if (kind_ != ControlKind::ListBox) {
            text_.clear();
        }
        Changed();
        return kListError;
    }
    curSel_ = index;
    if (kind_ != ControlKind::ListBox) {
        text_ = items_[static_cast<std::size_t>(index)].text;
    }
    Changed();
    return index;
}

int Control::FindString(int start, std::u16string_view prefix) const {
    const int n = count();
    if (n == 0) {
        return kListError;
    }
    // The search begins after start and wraps round, so every item is checked once. For example,
    // with n=3 and start=1 the order is 2, 0, 1. A start of -1 or out of range begins at item 0.
    const int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (StartsWithNoCase(items_[static_cast<std::size_t>(i)].text, prefix)) {
            return i;
        }
    }
    return kListError;
}

int Control::FindStringExact(int start, std::u16string_view text) const {
    const int n = count();
    if (n == 0) {
        return kListError;
    }
    const int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const std::u16string& t = items_[static_cast<std::size_t>(i)].text;
        // An exact match means the same length and an equal case-folded prefix.
        if (t.size() == text.size() && StartsWithNoCase(t, text)) {
            return i;
        }
    }
    return kListError;
}

// For a scroll bar with a page, the highest position keeps the whole page inside the range. For
// example, range 0..99 with page 10 gives a top position of 90. The result is never below min_.
int Control::ClampScroll(int pos) const {
    int hi = max_;
    if (kind_ == ControlKind::ScrollBar && page_ > 0) {
        hi = max_ - page_ + 1;
    }
    return std::clamp(pos, min_, std::max(min_, hi));
}

void Control::SetRange(int min, int max) {
    min_ = min;
    // A maximum below the minimum is raised to it. The page is shrunk to fit the new range, and
    // the position is clamped again.
    max_ = std::max(min, max);
    if (kind_ == ControlKind::ScrollBar) {
        page_ = std::min(page_, max_ - min_ + 1);
    }
    pos_ = ClampScroll(pos_);
    Changed();
}

int Control::SetPos(int pos) {
    const int previous = pos_;
    pos_ = ClampScroll(pos);
    Changed();
    return previous;
}

void Control::SetPage(int page) {
    // The page can be from 0 up to the number of positions in the range.
    page_ = std::clamp(page, 0, max_ - min_ + 1);
    pos_ = ClampScroll(pos_);
    Changed();
}

void Control::SetTicFreq(int freq) {
    // A tick frequency below 1 is stored as 1.
    ticFreq_ = std::max(1, freq);
    Changed();
}

void Control::SetScrollInfo(int min, int max, int page, int pos) {
    min_ = min;
    max_ = std::max(min, max);
    page_ = std::clamp(page, 0, max_ - min_ + 1);
    pos_ = ClampScroll(pos);
    Changed();
}

// Only stores the step and returns the old value. No change notice is sent, since nothing shown
// changes yet.
int Control::SetStep(int step) {
    const int previous = step_;
    step_ = step;
    return previous;
}

int Control::StepIt() {
    const int previous = pos_;
    int next = pos_ + step_;
    // Passing the maximum wraps round from the minimum. For example, range 0..100 with pos 95 and
    // step 10 gives 105, then 0 + 5 % 100 = 5. A negative step that goes below min stops at min.
    // Returns the previous position.
    if (next > max_) {
        next = min_ + (next - max_) % std::max(1, max_ - min_);
    }
    pos_ = std::clamp(next, min_, max_);
    Changed();
    return previous;
}

void Control::SetImage(std::uint16_t resourceId) {
    image_ = resourceId;
    Changed();
}

void Control::SetAddress(std::uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        // Octet 0 takes the highest byte, so 0xC0A80001 fills the fields 192, 168, 0, 1. All four
        // fields become filled.
        octets_[i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    }
    Changed();
}

int Control::GetAddress(std::uint32_t& address) const {
    address = 0;
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        // Blank fields count as 0 in the address. The return value is the number of filled fields,
        // from 0 to 4.
        address = (address << 8) | octets_[i].value_or(0);
        filled += octets_[i].has_value() ? 1 : 0;
    }
    return filled;
}

void Control::ClearAddress() {
    for (auto& o : octets_) {
        o.reset();
    }
    Changed();
}

bool Control::IsBlank() const {
    return std::none_of(std::begin(octets_), std::end(octets_),
                        [](const auto& o) { return o.has_value(); });
}

void Control::SetField(int index, std::optional<std::uint8_t> value) {
    // Field indexes outside 0 to 3 are ignored without a change notice.
    if (index < 0 || index > 3) {
        return;
    }
    octets_[index] = value;
    Changed();
}

std::optional<std::uint8_t> Control::field(int index) const {
    if (index < 0 || index > 3) {
        return std::nullopt;
    }
    return octets_[index];
}

void Control::SetColor(ColorRef color) {
    color_ = color;
    Changed();
}

int Control::InsertColumn(int index, std::u16string_view title, int width) {
    if (kind_ != ControlKind::ListView || index < 0) {
        return kListError;
    }
    // An index past the last column appends. Only rows that already reach past the insertion point
    // get an empty cell, so shorter rows stay short and their existing cells keep their columns.
    const std::size_t at = std::min(static_cast<std::size_t>(index), columns_.size());
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at),
                    Column{std::u16string(title), std::max(0, width)});
    for (auto& row : rows_) {
        if (row.size() > at) {
            row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), std::u16string());
        }
    }
    // A kAutoSize width is measured from the cell text once the column exists.
    if (width == kAutoSize) {
        SetColumnWidth(static_cast<int>(at), kAutoSize);
    }
    Changed();
    return static_cast<int>(at);
}

bool Control::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= columnCount()) {
        return false;
    }
    int w = width;
    // The widest cell of this column, in the control's font as measured by the host, plus a
    // 12-pixel margin. Rows without this cell are skipped, so an empty list gives 12.
    if (width == kAutoSize) {
        // Cell text plus the margins a list keeps on both sides.
        constexpr int kMargin = 12;
        w = 0;
        const Font f = font();
        for (const auto& row : rows_) {
            if (static_cast<std::size_t>(column) < row.size()) {
                w = std::max(w, CurrentHost().TextWidth(f, row[static_cast<std::size_t>(column)]));
            }
        }
        w += kMargin;
    }
    columns_[static_cast<std::size_t>(column)].width = std::max(0, w);
    Changed();
    return true;
}

int Control::columnWidth(int column) const {
    if (column < 0 || column >= columnCount()) {
        return 0;
    }
    return columns_[static_cast<std::size_t>(column)].width;
}

std::u16string Control::ColumnTitle(int column) const {
    if (column < 0 || column >= columnCount()) {
        return {};
    }
    return columns_[static_cast<std::size_t>(column)].title;
}

int Control::InsertItem(int row, std::u16string_view text) {
    if (kind_ != ControlKind::ListView) {
        return kListError;
    }
    // An out-of-range row appends. A new row holds only its first cell.
    const std::size_t at =
        (row < 0 || row > rowCount()) ? rows_.size() : static_cast<std::size_t>(row);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), {std::u16string(text)});
    Changed();
    return static_cast<int>(at);
}

bool Control::SetCellText(int row, int column, std::u16string_view text) {
    // Column 0 is allowed even before any column exists. A short row is padded with empty cells up
    // to the target column.
    if (row < 0 || row >= rowCount() || column < 0 || column >= std::max(1, columnCount())) {
        return false;
    }
    auto& r = rows_[static_cast<std::size_t>(row)];
    if (r.size() <= static_cast<std::size_t>(column)) {
        r.resize(static_cast<std::size_t>(column) + 1);
    }
    r[static_cast<std::size_t>(column)] = text;
    Changed();
    return true;
}

std::u16string Control::CellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0) {
        return {};
    }
    const auto& r = rows_[static_cast<std::size_t>(row)];
    // Cells a row never received read as empty.
    return static_cast<std::size_t>(column) < r.size() ? r[static_cast<std::size_t>(column)]
                                                       : std::u16string();
}

void Control::DeleteAllItems() {
    rows_.clear();
    Changed();
}

// The child page gets this control's dialog as both owner and parent and is initialized at once,
// so its OnInitDialog runs here. If no virtual size has been set, it takes the child's window
// size.
void Control::AttachChild(Dialog& child) {
    child_ = &child;
    child.SetOwner(&owner_);
    child.Initialize(&owner_);
    if (virtualSize_ == Size{}) {
        virtualSize_ = {child.windowRect().Width(), child.windowRect().Height()};
    }
    Changed();
}

void Control::SetVirtualSize(Size size) {
    virtualSize_ = size;
    ScrollTo(scroll_);
}

void Control::ScrollTo(Point offset) {
    // The offset is clamped so the view never scrolls past the virtual size. When the content is
    // smaller than the control, the offset stays at 0.
    const int maxX = std::max(0, virtualSize_.cx - rect_.Width());
    const int maxY = std::max(0, virtualSize_.cy - rect_.Height());
    scroll_ = {std::clamp(offset.x, 0, maxX), std::clamp(offset.y, 0, maxY)};
    Changed();
}

}  // namespace hv::ui
