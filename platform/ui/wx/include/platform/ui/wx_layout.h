// The layout check of the window tests: a module's dialogs and pages, opened as real windows in
// every language it ships, measured as the toolkit lays them out. Every visible control's text
// fits it (wrapped where the control wraps), no two visible controls overlap (a group box and
// what it holds aside), entries, lists and bars are no smaller than the toolkit draws them,
// nothing lies outside its dialog or the part of its scrolled panel the user sees (a panel
// scrolls sideways only where its template says so), every state settles in a bounded time,
// and the toolkit prints no warning meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"

class wxWindow;

namespace hv::ui {
class Control;
class Dialog;
}  // namespace hv::ui

namespace hv::ui::layout {

struct Finding {
    std::string module;
    std::string dialog;
    resources::LangId language = 1033;
    int control = 0;  // 0: the dialog as a whole
    std::u16string text;
    std::string problem;
};

// "HVQ9Maintenance 103 (1031) control 1201 \"...\": text needs 310x32, has 280x16".
std::string Describe(const Finding& finding);

// The ten languages the modules ship.
inline constexpr resources::LangId kShippedLanguages[] = {1033, 1031, 1036, 1040, 3082,
                                                          1041, 1042, 1049, 1055, 2052};

// One window of a module: made by its maker in a language, opened modeless, then visited: the
// visitor drives it (to a page, past a state) and calls `check` for every state to measure,
// with the name the findings give it. Without a visitor the window is measured once as opened.
struct Case {
    std::string name;
    std::function<std::shared_ptr<Dialog>(resources::LangId language)> make;
    std::function<void(Dialog& window, const std::function<void(std::string_view name)>& check)>
        visit;
};

// How long a window may keep making events before a check gives up on it.
inline constexpr std::chrono::milliseconds kSettleLimit{3000};
// The rounds of a settle: the server's answers to one round arrive in the next.
inline constexpr int kSettleRounds = 6;

// A control as the toolkit shows it.
struct ShownControl;

class Checker {
  public:
    explicit Checker(std::string module) : module_(std::move(module)) {}

    // Opens the case's window in `language` through the current window host, measures it as
    // its visitor asks and closes it again.
    void Run(const Case& c, resources::LangId language);
    // Runs every case in every language.
    void RunAll(std::span<const Case> cases,
                std::span<const resources::LangId> languages = kShippedLanguages);

    // Measures an open dialog as laid out now: its controls, its active page and the contents
    // of its scrolled panels.
    void Measure(const Dialog& dialog, std::string_view name, resources::LangId language);

    const std::vector<Finding>& findings() const { return findings_; }
    // How long each state may take to settle.
    std::chrono::milliseconds settleLimit = kSettleLimit;
    // One line per finding.
    std::string Report() const;

  private:
    void Add(std::string_view name, resources::LangId language, int control,
             std::u16string_view text, std::string problem);
    // The part of a window the user sees; 0 wide: the window's own inside.
    struct Visible {
        int width = 0;
        int height = 0;
    };
    void AddFit(const ShownControl& shown, std::string_view name, resources::LangId language);
    // A control whose text alone changed: its fit.
    void MeasureFit(const Dialog& dialog, const Control& control, std::string_view name,
                    resources::LangId language);
    void MeasureDialog(const Dialog& dialog, std::string_view name, resources::LangId language,
                       Visible seen);
    // A list view's column titles and cells against their columns' widths.
    void MeasureCells(const Control& c, const wxWindow& widget, std::string_view name,
                      resources::LangId language);
    void MeasurePanel(const Control& control, wxWindow& widget, std::string_view name,
                      resources::LangId language);

    std::string module_;
    std::vector<Finding> findings_;
};

// Lets the window system lay out and draw what is pending, in `rounds` with a pause between
// them, for at most `limit`: false when the events kept coming.
bool Settle(std::chrono::milliseconds limit = kSettleLimit, int rounds = kSettleRounds);

}  // namespace hv::ui::layout
