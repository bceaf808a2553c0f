// The layout check: windows measured as the toolkit lays them out.
#include "hv/ui/wx_layout.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/scrolwin.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hv/ui/app.h"
#include "hv/ui/dialog.h"
#include "hv/ui/sheet.h"
#include "hv/ui/wx_host.h"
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
        case ControlKind::ComboDropDown: {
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

// Kinds measured against the toolkit's minimum: everything that draws a text or a frame of
// fixed parts; lists, edits and panels scroll what they hold.
bool Measured(ControlKind kind) {
    switch (kind) {
        case ControlKind::Static:
        case ControlKind::GroupBox:
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::ComboDropList:
        case ControlKind::ComboDropDown:
            return true;
        default:
            return false;
    }
}

std::string Size(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string Box(const wxRect& r) {
    return Size(r.width, r.height) + " at " + std::to_string(r.x) + "," + std::to_string(r.y);
}

struct Shown {
    const Control* control;
    wxWindow* widget;
    wxRect rect;   // the widget's
    wxRect drawn;  // where it draws: the widget, but a slider's trough and knob in its row
};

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

void Settle() {
    for (int round = 0; round < 6; ++round) {
        if (wxTheApp != nullptr) {
            wxTheApp->ProcessPendingEvents();
        }
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
        wxMilliSleep(5);
    }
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
    const auto check = [&](std::string_view name) {
        Settle();
        Measure(*window, name, language);
    };
    if (c.visit) {
        c.visit(*window, check);
    } else {
        check(c.name);
    }
    window->DestroyWindow();
    Settle();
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
    MeasureDialog(dialog, name, language);
}

void Checker::MeasureDialog(const Dialog& dialog, std::string_view name,
                            resources::LangId language) {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* root = host != nullptr ? host->WindowOf(dialog) : nullptr;
    if (root == nullptr) {
        Add(name, language, 0, u"", "no window to measure");
        return;
    }
    const wxSize area = root->IsTopLevel() ? root->GetClientSize() : root->GetSize();
    std::vector<Shown> shown;
    for (const auto& c : dialog.controls()) {
        wxWindow* w = host->WidgetOf(dialog, c->id());
        // Hidden controls (a Finish under Next, what a page hides) are not seen.
        if (!c->visible() || w == nullptr || !w->IsShown() || DrawsNothing(*c)) {
            continue;
        }
        shown.push_back({c.get(), w, w->GetRect(), Drawn(*c, w->GetRect())});
    }
    for (const Shown& s : shown) {
        const Control& c = *s.control;
        if (!wxRect(area).Contains(s.rect)) {
            Add(name, language, c.id(), c.text(),
                "lies outside its window: " + Box(s.rect) + " in " + Size(area.x, area.y));
        }
        // A static without text draws a rule or a frame: it has nothing to fit.
        const bool rule = c.kind() == ControlKind::Static && c.text().empty();
        if (Measured(c.kind()) && !rule) {
            const MinimumSize least = ToolkitMinimum(*s.widget, s.rect.width);
            if (least.width > s.rect.width || least.height > s.rect.height) {
                Add(name, language, c.id(), ShownText(c),
                    "text needs " + Size(least.width, least.height) + ", has " +
                        Size(s.rect.width, s.rect.height));
            }
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& a = shown[i];
            const Shown& b = shown[j];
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
            MeasureDialog(*page, name, language);
        }
    }
    for (const Shown& s : shown) {
        const Dialog* child =
            s.control->kind() == ControlKind::Panel ? s.control->child() : nullptr;
        wxWindow* content = child != nullptr ? host->WindowOf(*child) : nullptr;
        if (content == nullptr) {
            continue;
        }
        const wxSize virtualSize = static_cast<wxScrolledWindow*>(s.widget)->GetVirtualSize();
        const wxRect placed(
            content->GetPosition() +
                static_cast<wxScrolledWindow*>(s.widget)->CalcUnscrolledPosition({0, 0}),
            content->GetSize());
        if (!wxRect(virtualSize).Contains(placed)) {
            Add(name, language, s.control->id(), u"",
                "the panel's content lies outside its scrolled area: " + Box(placed) + " in " +
                    Size(virtualSize.x, virtualSize.y));
        }
        MeasureDialog(*child, std::string(name) + "/panel", language);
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
