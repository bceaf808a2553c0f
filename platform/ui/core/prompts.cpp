// The current prompts, filter parsing and the scripted prompts of tests.
#include "platform/ui/prompts.h"

#include <utility>

namespace hv::ui {

namespace {

// A function-local static, so the pointer exists before its first use. Null means no prompts have
// been set.
Prompts*& CurrentPromptsPointer() {
    static Prompts* p = nullptr;
    return p;
}

// The fallback when nothing is set. It has no scripted answers, so boxes get their default button
// and every dialog comes back cancelled.
ScriptedPrompts& BuiltInPrompts() {
    static ScriptedPrompts p;
    return p;
}

// Records what a file dialog's hook did.
class RecordingWindow : public CommonDialogWindow {
  public:
    // Holds only a reference, so the record must outlive the window. FileDialog declares the
    // record before the window for this reason.
    explicit RecordingWindow(ScriptedPrompts::HookRecord& r) : r_(r) {}
    void SetTopmost() override { r_.topmost = true; }
    void CenterOnDesktop() override { r_.centred = true; }
    void BringToFront() override { r_.front = true; }

  private:
    ScriptedPrompts::HookRecord& r_;
};

}  // namespace

Prompts& CurrentPrompts() {
    Prompts* p = CurrentPromptsPointer();
    return p != nullptr ? *p : BuiltInPrompts();
}

// Returns the previous prompts so a caller can restore them. Passing null goes back to the
// built-in prompts.
Prompts* SetPrompts(Prompts* prompts) {
    return std::exchange(CurrentPromptsPointer(), prompts);
}

int ShowMessageBox(Dialog* owner, std::u16string_view text, std::u16string_view caption,
                   unsigned type) {
    MessageBoxRequest r;
    r.owner = owner;
    r.text = text;
    r.caption = caption;
    r.type = type;
    return CurrentPrompts().MessageBox(r);
}

// Reads "name|pattern|" pairs in order. For example, "Text|*.txt" finds its bar at 4 and no second
// bar, so stop is 10 and one pair {Text, *.txt} is kept; at becomes 11 and the loop ends.
std::vector<FileFilter> ParseFilters(std::u16string_view filter) {
    std::vector<FileFilter> out;
    std::size_t at = 0;
    while (at < filter.size()) {
        const std::size_t bar = filter.find(u'|', at);
        // An empty name ends the list; this is how the doubled bar at the end of "…|*.*||" stops
        // parsing. A string with no bar gives nothing.
        if (bar == std::u16string_view::npos || bar == at) {
            break;
        }
        const std::size_t end = filter.find(u'|', bar + 1);
        const std::size_t stop = end == std::u16string_view::npos ? filter.size() : end;
        // A name with an empty or missing pattern after it is dropped, and parsing stops.
        if (stop == bar + 1) {
            break;
        }
        out.push_back({std::u16string(filter.substr(at, bar - at)),
                       std::u16string(filter.substr(bar + 1, stop - bar - 1))});
        at = stop + 1;
    }
    return out;
}

// Only the button bits of the type count; icon and other flags are masked off. Each set gives its
// first button, and a button set not listed here gives kIdOk.
int DefaultButton(unsigned type) {
    switch (type & mb::kButtonMask) {
        case mb::kAbortRetryIgnore:
            return kIdAbort;
        case mb::kYesNoCancel:
        case mb::kYesNo:
            return kIdYes;
        case mb::kRetryCancel:
            return kIdRetry;
        default:
            return kIdOk;
    }
}

// Every box is recorded before it is answered. Scripted answers are used first in, first out. Once
// they run out, the box counts as unanswered and gets its first button.
int ScriptedPrompts::MessageBox(const MessageBoxRequest& request) {
    boxes_.push_back(request);
    if (boxAnswers_.empty()) {
        ++unanswered_;
        return DefaultButton(request.type);
    }
    const int r = boxAnswers_.front();
    boxAnswers_.pop_front();
    return r;
}

// The hook runs against a window that only records what it does. One HookRecord is pushed per
// request, even without a hook, so hooks() stays index-aligned with fileDialogs(). A scripted
// nullopt answers as a cancel and is not counted as unanswered.
std::optional<std::u16string> ScriptedPrompts::FileDialog(const FileDialogRequest& request) {
    files_.push_back(request);
    HookRecord record;
    if (request.hook) {
        RecordingWindow w(record);
        request.hook(w);
    }
    hooks_.push_back(record);
    if (fileAnswers_.empty()) {
        ++unanswered_;
        return std::nullopt;
    }
    auto r = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    return r;
}

// Like FileDialog without the hook: recorded first, answered from the queue, or counted and
// cancelled when the queue is empty.
std::optional<std::u16string> ScriptedPrompts::BrowseFolder(const FolderRequest& request) {
    folders_.push_back(request);
    if (folderAnswers_.empty()) {
        ++unanswered_;
        return std::nullopt;
    }
    auto r = std::move(folderAnswers_.front());
    folderAnswers_.pop_front();
    return r;
}

// Same queue rule as the other dialogs: the colour request is recorded, then the next scripted
// colour is returned or the request is counted and gets nullopt.
std::optional<ColorRef> ScriptedPrompts::ChooseColor(const ColorRequest& request) {
    colors_.push_back(request);
    if (colorAnswers_.empty()) {
        ++unanswered_;
        return std::nullopt;
    }
    const auto r = colorAnswers_.front();
    colorAnswers_.pop_front();
    return r;
}

}  // namespace hv::ui
