// One control of a dialog, addressed by its integer id, with the state of every control kind.
// Changes made by the program notify the dialog's view; the User* entry points of the dialog
// stand for what the person at the screen does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/types.h"

namespace hv::ui {

class Dialog;

inline constexpr int kListError = -1;  // CB_ERR / LB_ERR

struct ListItem {
    std::u16string text;
    std::uintptr_t data = 0;
};

class Control {
  public:
    Control(Dialog& owner, int id, ControlKind kind, Rect rect, std::uint32_t style,
            std::u16string text);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int id() const { return id_; }
    ControlKind kind() const { return kind_; }
    Dialog& owner() const { return owner_; }
    std::uint32_t style() const { return style_; }
    bool HasStyle(std::uint32_t bits) const { return (style_ & bits) == bits; }
    void SetStyle(std::uint32_t bits, bool on);

    // Window state shared by every kind.
    const std::u16string& text() const { return text_; }
    // For an edit this is a change like any other: EditChange follows unless suppressed.
    void SetText(std::u16string_view text);
    bool enabled() const { return enabled_; }
    void Enable(bool on);
    bool visible() const { return visible_; }
    void Show(bool on);
    // Client coordinates of the owner, in pixels.
    const Rect& rect() const { return rect_; }
    // What the user points at: a combo's closed field (12 dialog units high), not the list
    // its template height makes room for; other kinds their whole rectangle.
    Rect FieldRect() const;
    void Move(const Rect& rect);
    // The control's own font, or the dialog's when none was set.
    Font font() const;
    void SetFont(const Font& font);
    std::optional<ColorRef> textColor() const { return textColor_; }
    void SetTextColor(std::optional<ColorRef> color);
    std::intptr_t userData() const { return userData_; }
    void SetUserData(std::intptr_t value) { userData_ = value; }

    // Check box and radio button: 0 clear, 1 checked, 2 indeterminate.
    int check() const { return check_; }
    void SetCheck(int state);

    // Edit. The limit and the filter bind what the user types, not what the program sets.
    void LimitText(std::size_t units) { limit_ = units; }
    std::size_t limit() const { return limit_; }
    using CharFilter = std::function<bool(char16_t)>;  // false rejects the character
    void SetCharFilter(CharFilter filter) { filter_ = std::move(filter); }
    bool Accepts(char16_t c) const;
    void SetSel(int start, int end);
    void SelectAll() { SetSel(0, -1); }
    std::pair<int, int> selection() const { return selection_; }

    // Combo boxes and list boxes.
    int AddString(std::u16string_view text);
    int InsertString(int index, std::u16string_view text);  // -1 appends
    int DeleteString(int index);                            // the count left, or kListError
    void ResetContent();
    int count() const { return static_cast<int>(items_.size()); }
    const std::vector<ListItem>& items() const { return items_; }
    std::u16string ItemText(int index) const;
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t ItemData(int index) const;  // 0 for a bad index
    // Out of range clears the selection and returns kListError.
    int SetCurSel(int index);
    int curSel() const { return curSel_; }
    // Case-insensitive search after `start` (-1: from the top), wrapping round once.
    int FindString(int start, std::u16string_view prefix) const;
    int FindStringExact(int start, std::u16string_view text) const;

    // Slider, scroll bar, progress bar. The position always lies in the range; a scroll bar
    // with a page keeps it at most max - page + 1 and its page at most the range's width.
    void SetRange(int min, int max);
    int rangeMin() const { return min_; }
    int rangeMax() const { return max_; }
    int SetPos(int pos);  // returns the previous position
    int pos() const { return pos_; }
    void SetPage(int page);
    int page() const { return page_; }
    void SetTicFreq(int freq);
    int ticFreq() const { return ticFreq_; }
    void SetLineSize(int size) { lineSize_ = size; }
    int lineSize() const { return lineSize_; }
    void SetScrollInfo(int min, int max, int page, int pos);
    int SetStep(int step);
    int StepIt();  // progress: advances by the step, wrapping to the minimum past the maximum

    // Picture: the bitmap or icon resource it shows.
    void SetImage(std::uint16_t resourceId);
    std::uint16_t image() const { return image_; }

    // IPv4 address field: four octets, each possibly blank; the address has the first octet in
    // its most significant byte.
    void SetAddress(std::uint32_t address);
    int GetAddress(std::uint32_t& address) const;  // number of non-blank fields
    void ClearAddress();
    bool IsBlank() const;
    void SetField(int index, std::optional<std::uint8_t> value);
    std::optional<std::uint8_t> field(int index) const;

    // Colour swatch.
    void SetColor(ColorRef color);
    ColorRef color() const { return color_; }

    // List view: columns with a width in pixels, rows of cell texts. A width of kAutoSize sizes a
    // column to the widest of its cells (as the current host measures text).
    static constexpr int kAutoSize = -1;
    int InsertColumn(int index, std::u16string_view title, int width);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    bool SetColumnWidth(int column, int width);
    int columnWidth(int column) const;
    std::u16string ColumnTitle(int column) const;
    int InsertItem(int row, std::u16string_view text);  // row -1 or past the end appends
    bool SetCellText(int row, int column, std::u16string_view text);
    std::u16string CellText(int row, int column) const;
    int rowCount() const { return static_cast<int>(rows_.size()); }
    void DeleteAllItems();

    // Scrollable panel: the dialog it hosts, its full size and the scrolled offset.
    void AttachChild(Dialog& child);
    Dialog* child() const { return child_; }
    void SetVirtualSize(Size size);
    Size virtualSize() const { return virtualSize_; }
    void ScrollTo(Point offset);
    Point scrollOffset() const { return scroll_; }

  private:
    friend class Dialog;
    void Changed();
    int ClampScroll(int pos) const;

    Dialog& owner_;
    int id_;
    ControlKind kind_;
    Rect rect_;
    std::uint32_t style_;
    std::u16string text_;
    bool enabled_ = true;
    bool visible_ = true;
    std::optional<Font> font_;
    std::optional<ColorRef> textColor_;
    std::intptr_t userData_ = 0;
    int check_ = 0;
    std::size_t limit_ = 0;  // 0: no limit
    CharFilter filter_;
    std::pair<int, int> selection_{0, 0};
    std::vector<ListItem> items_;
    int curSel_ = kListError;
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    int page_ = 0;
    int ticFreq_ = 1;
    int lineSize_ = 1;
    int step_ = 10;
    std::uint16_t image_ = 0;
    std::optional<std::uint8_t> octets_[4];
    ColorRef color_ = 0;
    struct Column {
        std::u16string title;
        int width;
    };
    std::vector<Column> columns_;
    std::vector<std::vector<std::u16string>> rows_;
    Dialog* child_ = nullptr;
    Size virtualSize_{};
    Point scroll_{};
};

}  // namespace hv::ui
