// The dialogs as wxWidgets windows: a window per control, events fed back into the model, the
// page stack of a sheet in one dialog with its button row. Only programs' start-up code and the
// window tests include this header; dialog logic never sees a wx type.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "platform/dialog_resources.h"
#include "platform/ui/draw.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"

class wxWindow;
class wxTimer;

namespace hv::ui {

class App;
class WxView;

class WxHost : public Host {
  public:
    WxHost();
    ~WxHost() override;

    // Where Picture controls and icons find their bitmaps.
    void SetAssets(const resources::ModuleAssets* assets) { assets_ = assets; }
    const resources::ModuleAssets* assets() const { return assets_; }

    int RunModal(Dialog& dialog) override;
    bool CreateModeless(Dialog& dialog) override;
    void DestroyModeless(Dialog& dialog) override;
    void StartTimer(Dialog& dialog, std::uintptr_t id, unsigned milliseconds) override;
    void StopTimer(Dialog& dialog, std::uintptr_t id) override;
    void Wake() override;
    bool IsKeyDown(int virtualKey) const override;
    double DpiScale() const override;
    Rect Desktop() const override;
    void SetBusyCursor(bool on) override;
    int TextWidth(const Font& font, std::u16string_view text) const override;

    // For window tests: the window of a dialog or of one of its controls (null when none).
    wxWindow* WindowOf(const Dialog& dialog) const;
    wxWindow* WidgetOf(const Dialog& dialog, int controlId) const;

  private:
    friend class WxView;
    std::unique_ptr<WxView> MakeView(Dialog& dialog, wxWindow* parent);

    const resources::ModuleAssets* assets_ = nullptr;
    std::map<WindowHandle, WxView*> views_;
    std::map<WindowHandle, std::unique_ptr<WxView>> modeless_;
    std::map<std::pair<WindowHandle, std::uintptr_t>, std::unique_ptr<wxTimer>> timers_;
};

// Real message boxes and common dialogs.
class WxPrompts : public Prompts {
  public:
    int MessageBox(const MessageBoxRequest& request) override;
    std::optional<std::u16string> FileDialog(const FileDialogRequest& request) override;
    std::optional<std::u16string> BrowseFolder(const FolderRequest& request) override;
    std::optional<ColorRef> ChooseColor(const ColorRequest& request) override;
};

// Starts wxWidgets for this process (once), without an application main loop of its own;
// false when there is no display.
bool StartWindowSystem(int& argc, char** argv);
void StopWindowSystem();

// Runs a program's application object with real windows: starts the window system, installs
// the wx host and prompts, runs the app and shuts down. The exit code; without a display one
// line on standard error names it (and DISPLAY) and the code is 1.
int RunWithWindows(App& app, int argc, char** argv, const resources::ModuleAssets* assets);

}  // namespace hv::ui
