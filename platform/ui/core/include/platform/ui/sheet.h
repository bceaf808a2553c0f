// Property sheets as our own page stack: tabbed (printing preferences) or wizard. Pages are
// dialogs built on their first activation; wizard pages move by returning dialog ids.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace hv::ui {

class PropertySheet;

// Wizard button flags.
namespace wizard {
inline constexpr unsigned kBack = 1;
inline constexpr unsigned kNext = 2;
inline constexpr unsigned kFinish = 4;
inline constexpr unsigned kDisabledFinish = 8;
}  // namespace wizard

// Button ids of the sheet's button row.
inline constexpr int kIdApplyNow = 0x3021;
inline constexpr int kIdWizBack = 0x3023;
inline constexpr int kIdWizNext = 0x3024;
inline constexpr int kIdWizFinish = 0x3025;
// Result of a wizard page handler: stay on the page.
inline constexpr int kStay = -1;

class PropertyPage : public Dialog {
  public:
    using Dialog::Dialog;

    // False refuses the activation (the sheet goes on in the direction of travel).
    virtual bool OnSetActive() { return true; }
    // False keeps the page (tab change, OK, Apply).
    virtual bool OnKillActive() { return true; }
    // A page's dialog id, 0 for the neighbour in page order, or kStay.
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    // False keeps the wizard open.
    virtual bool OnWizardFinish() { return true; }
    virtual bool OnApply() { return true; }
    virtual bool OnQueryCancel() { return true; }
    virtual void OnReset() {}

    PropertySheet* sheet() const { return sheet_; }
    const std::u16string& title() const { return title_; }
    void SetTitle(std::u16string_view title) { title_ = title; }
    bool initialised() const { return isOpen(); }

  private:
    friend class PropertySheet;
    PropertySheet* sheet_ = nullptr;
    std::u16string title_;
};

class PropertySheet : public Dialog {
  public:
    enum class Mode { Tabbed, Wizard };
    PropertySheet(std::u16string_view caption, Mode mode);

    Mode mode() const { return mode_; }
    void SetMode(Mode mode) { mode_ = mode; }
    void AddPage(PropertyPage& page);
    const std::vector<PropertyPage*>& pages() const { return pages_; }
    int activeIndex() const { return active_; }
    PropertyPage* activePage() const;
    int IndexOfTemplate(int templateId) const;  // -1 when no page has it
    void SetStartPage(int index) { start_ = index; }

    // Activates that page when it accepts; false leaves the current one.
    bool SetActivePage(int index);
    bool SetActivePageById(int templateId);

    // Also moves the focus off a button it disables, and onto the default button of a page
    // that has no control taking the focus.
    void SetWizardButtons(unsigned flags);
    unsigned wizardButtons() const { return buttons_; }
    // The wizard button Return presses: Finish where it is shown, else Next.
    int defaultButton() const;
    void SetCancelText(std::u16string_view text) { SetItemText(kIdCancel, text); }
    void EnableCancel(bool on) { EnableItem(kIdCancel, on); }
    // The About entry of the system menu: command 16, shown when the text is not empty.
    void SetAbout(std::u16string_view text, std::function<void()> show);

    // Data blocks a sheet's host publishes for its pages, by id; a page queries them while it
    // initialises. Nothing when the id was never published.
    void PublishData(int id, std::vector<std::uint8_t> bytes) { data_[id] = std::move(bytes); }
    std::optional<std::span<const std::uint8_t>> QueryData(int id) const;

    // The page area and the button row, in sheet client pixels.
    const Rect& pageArea() const { return pageArea_; }

    bool Dispatch(const Message& message) override;
    void OnOK() override { Press(kIdOk); }
    void OnCancel() override { Press(kIdCancel); }
    void Teardown() override;

  protected:
    void BuildControls() override;
    void RunInit() override;
    void OnFocusTaken() override;

  private:
    bool Activate(int index, int direction);
    // The focus on the page's first control that takes it, else on the default button.
    void PlaceFocus();
    void Press(int id);
    void Finish(int code);

    Mode mode_;
    std::vector<PropertyPage*> pages_;
    int active_ = -1;
    int start_ = 0;
    unsigned buttons_ = wizard::kBack | wizard::kNext;
    Rect pageArea_{};
    std::function<void()> about_;
    std::map<int, std::vector<std::uint8_t>> data_;
};

}  // namespace hv::ui
