// The layout check: windows measured as the toolkit lays them out.
#include "platform/ui/wx_layout.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/combo.h>
#include <wx/scrolwin.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/sheet.h"
#include "platform/ui/wx_host.h"
#include "wx_gtk.h"

namespace hv::ui::layout {

namespace {

// The toolkit writes its warnings to standard error: what it writes while a window is open is
// kept in a file, read back and passed on.
class ErrorCapture {
  public:
    ErrorCapture() {
        std::fflush(stderr);
        char name[] = "/tmp/hvq9-layout-XXXXXX";
        file_ = ::mkstemp(name);
        if (file_ < 0) {
            return;
        }
        ::unlink(name);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~ErrorCapture() { Stop(); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    std::string Stop() {
        if (saved_ < 0) {
            return {};
        }
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        std::string text;
        char buffer[4096];
        ::lseek(file_, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(file_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(file_);
        file_ = -1;
        if (!text.empty()) {
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
        return text;
    }

  private:
    int file_ = -1;
    int saved_ = -1;
};

bool IsToolkitWarning(std::string_view line) {
    return line.find("-WARNING **") != std::string_view::npos ||
           line.find("-CRITICAL **") != std::string_view::npos;
}

// Kinds whose widget shows a text the toolkit must fit: the text a finding names.
std::u16string ShownText(const Control& c) {
    switch (c.kind()) {
        case ControlKind::ComboDropList:
        case ControlKind::ComboDropDown:
        case ControlKind::ListBox: {
            std::u16string longest = c.text();
            for (const ListItem& item : c.items()) {
                if (item.text.size() > longest.size()) {
                    longest = item.text;
                }
            }
            return longest;
        }
        default:
            return c.text();
    }
}

// How a kind is measured against the toolkit's minimum. A text kind's text must fit, wrapped
// where the control wraps. A box kind has fixed parts the theme draws at least so large: an
// entry's frame and line, a list's frame and scroll bar, a bar's trough, a slider's knob along
// its row. Pictures, swatches, scroll bars and panels draw whatever room they get.
enum class Fit { None, Text, Box };

Fit FitOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Static:
        case ControlKind::GroupBox:
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::ComboDropList:
        case ControlKind::ComboDropDown:
            return Fit::Text;
        case ControlKind::Edit:
        case ControlKind::IpAddress:
        case ControlKind::ListBox:
        case ControlKind::ListView:
        case ControlKind::Progress:
        case ControlKind::Slider:
            return Fit::Box;
        case ControlKind::Picture:
        case ControlKind::ScrollBar:
        case ControlKind::Panel:
        case ControlKind::ColorSwatch:
            return Fit::None;
    }
    return Fit::None;
}

std::string Size(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string Box(const wxRect& r) {
    return Size(r.width, r.height) + " at " + std::to_string(r.x) + "," + std::to_string(r.y);
}

// Lists the toolkit does not draw itself (owner-drawn combos, list views) draw their texts in
// the window's own font.
int OwnTextWidth(const wxWindow& widget, const std::u16string& text) {
    return text.empty() ? 0 : widget.GetTextExtent(wxString(ToUtf8(text).c_str(), wxConvUTF8)).x;
}

// A list view's cell text starts 4 pixels into its column and is cut 4 pixels before its end;
// a column title is drawn 5 pixels in from both edges of its header button.
constexpr int kCellMargin = 8;
constexpr int kTitleMargin = 10;
// A list box row's text lies inside the box's frame and the row's padding.
constexpr int kListRowMargin = 12;
// An owner-drawn colour entry: a swatch over the left seventh, then the text 4 pixels on.
constexpr int kEntryGap = 4;

}  // namespace

struct ShownControl {
    const Control* control;
    wxWindow* widget;
    wxRect rect;   // the widget's
    wxRect drawn;  // where it draws: the widget, but a slider's trough and knob in its row
};

namespace {

// A static without text or border draws nothing (pages use them as hover regions).
bool DrawsNothing(const Control& c) {
    return c.kind() == ControlKind::Static && c.text().empty() && !c.HasStyle(style::kBorder);
}

// A group box, or a static without text drawn as a frame: what it holds lies inside it.
bool Frames(const Control& c) {
    return c.kind() == ControlKind::GroupBox ||
           (c.kind() == ControlKind::Static && c.text().empty() && c.HasStyle(style::kBorder));
}

// A slider's widget is wider across than its row so that the theme draws it at all; the margin
// is empty, so neighbours are measured against the row.
wxRect Drawn(const Control& c, const wxRect& widget) {
    if (c.kind() != ControlKind::Slider) {
        return widget;
    }
    const Rect& r = c.rect();
    return {r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height())};
}

// What keeps a control from showing as the toolkit draws it, if anything.
std::optional<std::string> FitProblem(const ShownControl& s) {
    const Control& c = *s.control;
    const Fit fit = FitOf(c.kind());
    // A static without text draws a rule or a frame: it has nothing to fit.
    if (fit == Fit::None || (c.kind() == ControlKind::Static && c.text().empty())) {
        return std::nullopt;
    }
    MinimumSize least = ToolkitMinimum(*s.widget, s.rect.width);
    if (c.kind() == ControlKind::ComboDropList || c.kind() == ControlKind::ComboDropDown) {
        // The toolkit measures the item shown (all of them while none is); any item may be
        // chosen, so the widest counts.
        const int sel = c.curSel();
        const std::u16string shown = sel >= 0 && sel < static_cast<int>(c.items().size())
                                         ? c.items()[static_cast<std::size_t>(sel)].text
                                         : c.text();
        if (!shown.empty()) {
            int widest = ToolkitTextWidth(*s.widget, ToUtf8(c.text()));
            for (const ListItem& item : c.items()) {
                widest = std::max(widest, ToolkitTextWidth(*s.widget, ToUtf8(item.text)));
            }
            const int own = ToolkitOwnMinimumWidth(*s.widget) +
                            std::max(0, widest - ToolkitTextWidth(*s.widget, ToUtf8(shown)));
            least.width = std::max(least.width, own);
        }
    }
    if (c.kind() == ControlKind::ComboDropList && c.HasStyle(style::kOwnerDraw)) {
        // The dialog draws every entry into the box beside the drop button: the widest must fit.
        int widest = 0;
        for (const ListItem& item : c.items()) {
            widest = std::max(widest, OwnTextWidth(*s.widget, item.text));
        }
        if (widest > 0) {
            auto* combo = dynamic_cast<wxComboCtrl*>(s.widget);
            const int button = combo != nullptr ? combo->GetButtonSize().x : 0;
            const int field = s.rect.width - button - kListRowMargin;
            const int room = field - field / 7 - kEntryGap;
            if (widest > room) {
                least.width = std::max(least.width, s.rect.width + widest - room);
            }
        }
    }
    if (c.kind() == ControlKind::ListBox && !c.items().empty()) {
        // Rows are not scrolled sideways: an item wider than the box is cut at its right edge.
        int widest = 0;
        for (const ListItem& item : c.items()) {
            widest = std::max(widest, ToolkitTextWidth(*s.widget, ToUtf8(item.text)));
        }
        const int room = s.widget->GetClientSize().x - kListRowMargin;
        if (widest > room) {
            return "item cut by its box: needs " + std::to_string(widest) + " of " +
                   std::to_string(std::max(0, room)) + " for text";
        }
    }
    if (c.kind() == ControlKind::Slider) {
        // Across its row a slider is drawn as broad as the binding makes it; along the row its
        // knob and trough must fit.
        if (c.HasStyle(style::kVertical)) {
            least.width = 0;
        } else {
            least.height = 0;
        }
    }
    if (least.width <= s.rect.width && least.height <= s.rect.height) {
        return std::nullopt;
    }
    const std::string sizes =
        Size(least.width, least.height) + ", has " + Size(s.rect.width, s.rect.height);
    return fit == Fit::Text ? "text needs " + sizes
                            : "drawn smaller than the toolkit draws it: needs " + sizes;
}

// What a window shows, as far as the measures depend on it, control by control: each one's
// place, font and visibility, its text and items, the active page of a sheet and the content of
// a panel. Two states that show the same are measured once.
struct Part {
    const Dialog* owner;
    const Control* control;  // null: the dialog's own mark
    std::u16string place;
    std::u16string text;
};

void AppendParts(const Dialog& dialog, std::vector<Part>& out) {
    const auto number = [](std::u16string& to, int n) {
        const std::string digits = std::to_string(n);
        to.append(digits.begin(), digits.end());
        to += u',';
    };
    Part mark{&dialog, nullptr, {}, {}};
    number(mark.place, dialog.templateId());
    out.push_back(std::move(mark));
    for (const auto& c : dialog.controls()) {
        if (!c->visible()) {
            continue;
        }
        Part part{&dialog, c.get(), {}, c->text()};
        const Rect& r = c->rect();
        const Font font = c->font();
        for (const int n : {c->id(), r.left, r.top, r.right, r.bottom, font.height, font.weight}) {
            number(part.place, n);
        }
        for (const ListItem& item : c->items()) {
            part.text += u'\n';
            part.text += item.text;
        }
        out.push_back(std::move(part));
        if (c->kind() == ControlKind::Panel && c->child() != nullptr) {
            AppendParts(*c->child(), out);
        }
    }
    if (const auto* sheet = dynamic_cast<const PropertySheet*>(&dialog)) {
        if (const PropertyPage* page = sheet->activePage()) {
            AppendParts(*page, out);
        }
    }
}

std::u16string Joined(const std::vector<Part>& parts) {
    std::u16string out;
    for (const Part& p : parts) {
        out += p.place;
        out += p.text;
        out += u'\x1f';
    }
    return out;
}

// The controls whose text or items alone changed since `last`, when nothing else did: every
// control in its place, none shown or hidden, none starting or ending to draw. Their fit is all
// such a change can spoil (a hover's help text). Null when anything else changed.
std::optional<std::vector<const Part*>> TextsOnly(const std::vector<Part>& last,
                                                  const std::vector<Part>& now) {
    if (last.size() != now.size()) {
        return std::nullopt;
    }
    std::vector<const Part*> changed;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Part& a = last[i];
        const Part& b = now[i];
        if (a.owner != b.owner || a.control != b.control || a.place != b.place) {
            return std::nullopt;
        }
        if (a.text == b.text) {
            continue;
        }
        if (a.text.empty() || b.text.empty()) {
            return std::nullopt;  // a static without text draws nothing
        }
        changed.push_back(&b);
    }
    return changed;
}

}  // namespace

std::string Describe(const Finding& f) {
    std::string out = f.module + " " + f.dialog + " (" + std::to_string(f.language) + ")";
    if (f.control != 0) {
        out += " control " + std::to_string(f.control);
    }
    if (!f.text.empty()) {
        out += " \"" + ToUtf8(f.text) + "\"";
    }
    return out + ": " + f.problem;
}

bool Settle(std::chrono::milliseconds limit, int rounds) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto due = [&] { return std::chrono::steady_clock::now() >= deadline; };
    // A few rounds with a pause between them: the server's answers to what one round sent
    // (sizes, exposures) arrive in the next.
    for (int round = 0; round < rounds; ++round) {
        if (wxTheApp != nullptr) {
            wxTheApp->ProcessPendingEvents();
        }
        while (gtk_events_pending()) {
            if (due()) {
                return false;
            }
            gtk_main_iteration_do(FALSE);
        }
        wxMilliSleep(5);
    }
    return true;
}

void Checker::Add(std::string_view name, resources::LangId language, int control,
                  std::u16string_view text, std::string problem) {
    findings_.push_back(
        {module_, std::string(name), language, control, std::u16string(text), std::move(problem)});
}

void Checker::Run(const Case& c, resources::LangId language) {
    std::shared_ptr<Dialog> window = c.make(language);
    if (window == nullptr) {
        Add(c.name, language, 0, u"", "its maker made no window");
        return;
    }
    ErrorCapture errors;
    if (!window->Create()) {
        Add(c.name, language, 0, u"", "the window did not open");
        return;
    }
    std::set<std::u16string> measured;
    std::vector<Part> last;
    const auto check = [&](std::string_view name) {
        std::vector<Part> parts;
        AppendParts(*window, parts);
        const auto changed = TextsOnly(last, parts);
        last = parts;
        if (!measured.insert(Joined(parts)).second) {
            return;  // an earlier state showed the same
        }
        // Texts changed in place need no layout: one round lets their widgets take them.
        if (!Settle(settleLimit, changed ? 1 : kSettleRounds)) {
            Add(name, language, 0, u"",
                "did not settle: its events kept coming for " +
                    std::to_string(settleLimit.count()) + " ms");
        }
        if (changed) {
            for (const Part* part : *changed) {
                MeasureFit(*part->owner, *part->control, name, language);
            }
        } else {
            Measure(*window, name, language);
        }
    };
    if (c.visit) {
        c.visit(*window, check);
    } else {
        check(c.name);
    }
    window->DestroyWindow();
    if (!Settle(settleLimit)) {
        Add(c.name, language, 0, u"", "did not settle after it closed");
    }
    std::istringstream lines(errors.Stop());
    for (std::string line; std::getline(lines, line);) {
        if (IsToolkitWarning(line)) {
            Add(c.name, language, 0, u"", "toolkit warning: " + line);
        }
    }
}

void Checker::RunAll(std::span<const Case> cases, std::span<const resources::LangId> languages) {
    for (const resources::LangId language : languages) {
        for (const Case& c : cases) {
            Run(c, language);
        }
    }
}

void Checker::Measure(const Dialog& dialog, std::string_view name, resources::LangId language) {
    MeasureDialog(dialog, name, language, {});
}

void Checker::AddFit(const ShownControl& s, std::string_view name, resources::LangId language) {
    const Control& c = *s.control;
    if (const auto problem = FitProblem(s)) {
        const bool items = FitOf(c.kind()) == Fit::Text || c.kind() == ControlKind::ListBox;
        Add(name, language, c.id(), items ? ShownText(c) : c.text(), *problem);
    }
}

void Checker::MeasureFit(const Dialog& dialog, const Control& control, std::string_view name,
                         resources::LangId language) {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* w = host != nullptr ? host->WidgetOf(dialog, control.id()) : nullptr;
    if (w == nullptr || !w->IsShown() || DrawsNothing(control)) {
        return;
    }
    AddFit({&control, w, w->GetRect(), Drawn(control, w->GetRect())}, name, language);
}

void Checker::MeasureDialog(const Dialog& dialog, std::string_view name, resources::LangId language,
                            Visible seen) {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* root = host != nullptr ? host->WindowOf(dialog) : nullptr;
    if (root == nullptr) {
        Add(name, language, 0, u"", "no window to measure");
        return;
    }
    // What the user can see of it: a window's inside, a panel's content as far as it shows.
    const wxSize area = seen.width > 0       ? wxSize(seen.width, seen.height)
                        : root->IsTopLevel() ? root->GetClientSize()
                                             : root->GetSize();
    std::vector<ShownControl> shown;
    for (const auto& c : dialog.controls()) {
        wxWindow* w = host->WidgetOf(dialog, c->id());
        // Hidden controls (a Finish under Next, what a page hides) are not seen.
        if (!c->visible() || w == nullptr || !w->IsShown() || DrawsNothing(*c)) {
            continue;
        }
        shown.push_back({c.get(), w, w->GetRect(), Drawn(*c, w->GetRect())});
    }
    for (const ShownControl& s : shown) {
        const Control& c = *s.control;
        if (!wxRect(area).Contains(s.rect)) {
            Add(name, language, c.id(), c.text(),
                "lies outside its window: " + Box(s.rect) + " in " + Size(area.x, area.y));
        }
        AddFit(s, name, language);
        MeasureCells(c, *s.widget, name, language);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const ShownControl& a = shown[i];
            const ShownControl& b = shown[j];
            if (!a.drawn.Intersects(b.drawn)) {
                continue;
            }
            const bool held = (Frames(*a.control) && a.drawn.Contains(b.drawn)) ||
                              (Frames(*b.control) && b.drawn.Contains(a.drawn));
            if (held) {
                continue;
            }
            Add(name, language, a.control->id(), a.control->text(),
                "overlaps control " + std::to_string(b.control->id()) + " \"" +
                    ToUtf8(b.control->text()) + "\": " + Box(a.drawn) + " and " + Box(b.drawn));
        }
    }
    // What the window holds inside: the active page of a sheet, a scrolled panel's content.
    if (const auto* sheet = dynamic_cast<const PropertySheet*>(&dialog)) {
        if (const PropertyPage* page = sheet->activePage()) {
            if (wxWindow* w = host->WindowOf(*page);
                w != nullptr && !wxRect(area).Contains(w->GetRect())) {
                Add(name, language, 0, u"",
                    "the page lies outside the sheet: " + Box(w->GetRect()));
            }
            MeasureDialog(*page, name, language, {});
        }
    }
    for (const ShownControl& s : shown) {
        MeasurePanel(*s.control, *s.widget, name, language);
    }
}

void Checker::MeasurePanel(const Control& control, wxWindow& widget, std::string_view name,
                           resources::LangId language) {
    const Dialog* child = control.kind() == ControlKind::Panel ? control.child() : nullptr;
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* content = child != nullptr ? host->WindowOf(*child) : nullptr;
    if (content == nullptr) {
        return;
    }
    auto* panel = static_cast<wxScrolledWindow*>(&widget);
    const wxSize virtualSize = panel->GetVirtualSize();
    const wxSize visible = panel->GetClientSize();
    const wxRect placed(content->GetPosition() + panel->CalcUnscrolledPosition({0, 0}),
                        content->GetSize());
    if (!wxRect(virtualSize).Contains(placed)) {
        Add(name, language, control.id(), u"",
            "the panel's content lies outside its scrolled area: " + Box(placed) + " in " +
                Size(virtualSize.x, virtualSize.y));
    }
    // Across, the user sees the panel's width alone unless its template lets it scroll
    // sideways: a wider content is cut on the right.
    const bool sideways = control.HasStyle(style::kHScroll);
    const int wide = std::max(virtualSize.x, placed.GetRight() + 1);
    const int room = visible.x;
    if (!sideways && wide > room) {
        Add(name, language, control.id(), u"",
            "scrolls sideways: content " + std::to_string(wide) + " wide, " + std::to_string(room) +
                " shown");
    }
    const Visible seen{sideways ? content->GetSize().x : std::max(1, visible.x - placed.x),
                       content->GetSize().y};
    MeasureDialog(*child, std::string(name) + "/panel", language, seen);
}

void Checker::MeasureCells(const Control& c, const wxWindow& widget, std::string_view name,
                           resources::LangId language) {
    if (c.kind() != ControlKind::ListView) {
        return;
    }
    for (int col = 0; col < c.columnCount(); ++col) {
        const int width = c.columnWidth(col);
        const std::u16string title = c.ColumnTitle(col);
        if (!title.empty() && OwnTextWidth(widget, title) + kTitleMargin > width) {
            Add(name, language, c.id(), title,
                "column title cut by its column: needs " +
                    std::to_string(OwnTextWidth(widget, title) + kTitleMargin) + ", has " +
                    std::to_string(width));
        }
        for (int row = 0; row < c.rowCount(); ++row) {
            const std::u16string cell = c.CellText(row, col);
            const int need = OwnTextWidth(widget, cell) + kCellMargin;
            if (!cell.empty() && need > width) {
                Add(name, language, c.id(), cell,
                    "cell cut by its column " + std::to_string(col) + ": needs " +
                        std::to_string(need) + ", has " + std::to_string(width));
            }
        }
    }
}

std::string Checker::Report() const {
    std::string out;
    for (const Finding& f : findings_) {
        out += Describe(f);
        out += '\n';
    }
    return out;
}

}  // namespace hv::ui::layout
