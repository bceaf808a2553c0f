// The windows of one dialog: a dialog window or a panel, one widget per control made by the
// control's kind binding, and the model's changes and the user's events passed between them.
#pragma once

#include <wx/font.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/wx_host.h"
#include "wx_binding.h"
#include "wx_buttons.h"

class wxButton;
class wxDialog;

namespace hv::ui {

class PropertySheet;

class WxView : public View, public KindContext {
  public:
    // A top-level view is a dialog window (owned by `parent` when given); a child view is a
    // panel inside `parent` (a sheet's page, a scrollable panel's content).
    WxView(WxHost& host, Dialog& d, wxWindow* parent, bool topLevel);
    ~WxView() override;
    WxView(const WxView&) = delete;
    WxView& operator=(const WxView&) = delete;

    wxWindow* root() const { return root_; }
    wxDialog* dialog() const { return dialog_; }
    wxWindow* Widget(int id) const;

    // View
    void ControlChanged(Control& c) override;
    void DialogChanged() override;
    void Invalidate(const Rect* area) override;
    void SetCapture(bool on) override;
    void BringToFront() override;
    void SetRedraw(bool on) override;
    void EndModal(int code) override;

    // KindContext
    wxWindow& Window() const override { return *root_; }
    WindowHandle handle() const override { return handle_; }
    const resources::ModuleAssets* assets() const override { return host_.assets(); }
    void Resync(int id) override;
    void OpenChild(Dialog& child, wxWindow& parent) override;
    RadioGroups& radioGroups() override { return radios_; }
    int& wheelRest() override { return wheel_; }

  private:
    void Create(Control& c);
    void Sync(Control& c);
    // The dialog window's own state: caption, styles, place, size and icon.
    void SyncFrame(const Dialog& d);
    // A sheet's pages opened as they open, and the tabs' labels.
    void SyncSheet(const PropertySheet& sheet);

    void BindRoot(Dialog& d);
    void BindPaintAndMouse();
    void BindSystemMenu();
    void BindFrame(const Dialog& d);
    void AddTabs(const PropertySheet& sheet);

    WxHost& host_;
    WindowHandle handle_;
    wxDialog* dialog_ = nullptr;
    wxWindow* root_ = nullptr;
    wxFont base_;
    std::map<int, wxWindow*> widgets_;
    std::vector<wxButton*> tabs_;
    std::vector<std::unique_ptr<WxView>> children_;
    RadioGroups radios_;
    std::uint16_t icon_ = 0;
    // The control the model gave the focus before its window was on screen; it takes the focus
    // once it is there, after whatever the toolkit focused by itself while mapping the window.
    int pendingFocus_ = 0;
    int wheel_ = 0;  // wheel rotation short of a whole notch
};

}  // namespace hv::ui
