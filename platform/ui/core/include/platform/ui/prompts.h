// The one seam every message box and common dialog (open, save, folder, colour) passes
// through: the programs install real dialogs, tests install scripted answers and read back a
// record of every box shown.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/types.h"

namespace hv::ui {

class Dialog;

// Message-box type bits.
namespace mb {
inline constexpr unsigned kOk = 0x0;
inline constexpr unsigned kOkCancel = 0x1;
inline constexpr unsigned kAbortRetryIgnore = 0x2;
inline constexpr unsigned kYesNoCancel = 0x3;
inline constexpr unsigned kYesNo = 0x4;
inline constexpr unsigned kRetryCancel = 0x5;
inline constexpr unsigned kButtonMask = 0xF;
inline constexpr unsigned kIconError = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconWarning = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kIconMask = 0xF0;
inline constexpr unsigned kSetForeground = 0x10000;
inline constexpr unsigned kTopmost = 0x40000;
}  // namespace mb

// File-dialog flags.
namespace ofn {
inline constexpr unsigned kReadOnly = 0x1;
inline constexpr unsigned kOverwritePrompt = 0x2;
inline constexpr unsigned kHideReadOnly = 0x4;
inline constexpr unsigned kNoChangeDir = 0x8;
inline constexpr unsigned kEnableHook = 0x20;
inline constexpr unsigned kAllowMultiSelect = 0x200;
inline constexpr unsigned kPathMustExist = 0x800;
inline constexpr unsigned kFileMustExist = 0x1000;
inline constexpr unsigned kExplorer = 0x80000;
inline constexpr unsigned kEnableSizing = 0x800000;
}  // namespace ofn

struct MessageBoxRequest {
    Dialog* owner = nullptr;
    std::u16string caption;
    std::u16string text;
    unsigned type = mb::kOk;
    unsigned buttons() const { return type & mb::kButtonMask; }
    unsigned icon() const { return type & mb::kIconMask; }
    bool topmost() const { return (type & mb::kTopmost) != 0; }
};

struct FileFilter {
    std::u16string name;
    std::u16string patterns;  // "*.a;*.b"
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
// "Name|*.a;*.b|All files (*.*)|*.*||" as the programs write them; a name without patterns ends
// the list.
std::vector<FileFilter> ParseFilters(std::u16string_view filter);

// What a file dialog's hook may do to the dialog while it initialises.
class CommonDialogWindow {
  public:
    virtual ~CommonDialogWindow() = default;
    virtual void SetTopmost() = 0;
    virtual void CenterOnDesktop() = 0;
    virtual void BringToFront() = 0;
};

struct FileDialogRequest {
    Dialog* owner = nullptr;
    bool save = false;
    std::u16string title;
    std::u16string defaultExtension;  // without the dot
    std::u16string initialName;
    std::u16string initialFolder;
    std::vector<FileFilter> filters;
    unsigned flags = 0;
    std::function<void(CommonDialogWindow&)> hook;  // run while the dialog initialises
};

struct FolderRequest {
    Dialog* owner = nullptr;
    std::u16string title;
    std::u16string start;
};

struct ColorRequest {
    Dialog* owner = nullptr;
    ColorRef initial = 0;
};

class Prompts {
  public:
    virtual ~Prompts() = default;
    // One of kIdOk, kIdCancel, kIdYes, ...
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // The chosen path; nothing when cancelled.
    virtual std::optional<std::u16string> FileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::u16string> BrowseFolder(const FolderRequest& request) = 0;
    virtual std::optional<ColorRef> ChooseColor(const ColorRequest& request) = 0;
};

Prompts& CurrentPrompts();
// Installs `prompts` (null: the built-in scripted one without answers); returns the previous.
Prompts* SetPrompts(Prompts* prompts);

int ShowMessageBox(Dialog* owner, std::u16string_view text, std::u16string_view caption,
                   unsigned type);

// The first button of a box's button set: what an unanswered box gives.
int DefaultButton(unsigned type);

// Answers from a script, in order per kind; records every request. An unscripted box gives its
// first button and an unscripted dialog is cancelled; both are counted.
class ScriptedPrompts : public Prompts {
  public:
    void AnswerMessageBox(int result) { boxAnswers_.push_back(result); }
    void AnswerFile(std::optional<std::u16string> path) { fileAnswers_.push_back(std::move(path)); }
    void AnswerFolder(std::optional<std::u16string> path) {
        folderAnswers_.push_back(std::move(path));
    }
    void AnswerColor(std::optional<ColorRef> color) { colorAnswers_.push_back(color); }

    struct HookRecord {
        bool topmost = false;
        bool centred = false;
        bool front = false;
    };
    const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }
    const std::vector<FileDialogRequest>& fileDialogs() const { return files_; }
    const std::vector<HookRecord>& hooks() const { return hooks_; }
    const std::vector<FolderRequest>& folders() const { return folders_; }
    const std::vector<ColorRequest>& colors() const { return colors_; }
    int unanswered() const { return unanswered_; }

    int MessageBox(const MessageBoxRequest& request) override;
    std::optional<std::u16string> FileDialog(const FileDialogRequest& request) override;
    std::optional<std::u16string> BrowseFolder(const FolderRequest& request) override;
    std::optional<ColorRef> ChooseColor(const ColorRequest& request) override;

  private:
    std::deque<int> boxAnswers_;
    std::deque<std::optional<std::u16string>> fileAnswers_;
    std::deque<std::optional<std::u16string>> folderAnswers_;
    std::deque<std::optional<ColorRef>> colorAnswers_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<FileDialogRequest> files_;
    std::vector<HookRecord> hooks_;
    std::vector<FolderRequest> folders_;
    std::vector<ColorRequest> colors_;
    int unanswered_ = 0;
};

class ScopedPrompts {
  public:
    explicit ScopedPrompts(Prompts& p) : previous_(SetPrompts(&p)) {}
    ~ScopedPrompts() { SetPrompts(previous_); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

  private:
    Prompts* previous_;
};

}  // namespace hv::ui
