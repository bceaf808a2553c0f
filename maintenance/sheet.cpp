/*
 * Builds the wizard sheet from the page table, holds the state its pages share and offers small
 * helpers over that state. Per-head progress lives in fixed arrays that Flag and SetFlag guard by
 * range. Button changes go through a one-shot timer: SetWizardButtonsDeferred stores the wanted
 * set, and the timer handler installed by the constructor applies it.
 */
#include "sheet.h"

#include "app.h"
#include "hv/ui/control.h"
#include "pages.h"

namespace maintenance {
namespace {

constexpr std::uint16_t kSheetIcon = 166;
constexpr std::uint32_t kAboutItem = 213;

}  // namespace

CYuktSheet::CYuktSheet(CYuktToolApp& app, std::u16string_view caption)
    : PropertySheet(caption, Mode::Wizard), app_(app) {
    SetIcon(kSheetIcon);
    for (const PageEntry& entry : PageTable()) {
        // Every page has its maker (a test holds the table to it); none is left out silently.
        if (auto page = MakePage(entry, *this)) {
            // The vector takes ownership before AddPage gets a reference, so that reference stays
            // valid as long as the sheet holds the vector.
            pages_.push_back(std::move(page));
            AddPage(*pages_.back());
        }
    }
    On(hv::ui::Msg::Timer, static_cast<int>(kDeferredButtonsTimer), [this](const hv::ui::Message&) {
        // Killed first so that each request is applied once; pendingButtons_ holds only the latest
        // set.
        KillTimer(kDeferredButtonsTimer);
        SetWizardButtons(pendingButtons_);
    });
}

CYuktSheet::~CYuktSheet() = default;

bool CYuktSheet::OnInitDialog() {
    std::u16string text;
    LoadLangString(kAboutItem, text);
    SetAbout(text, [this] { ShowAbout(); });
    return true;
}

void CYuktSheet::ShowAbout() {
    CAboutDlg about;
    about.SetOwner(this);
    about.DoModal();
}

bool CYuktSheet::IsDemo() const {
    return app_.IsDemoMode();
}

// A negative head, or one at or past kHeadSlots, reads as not done instead of indexing past the
// array.
bool CYuktSheet::Flag(const std::array<std::int32_t, kHeadSlots>& flags, int head) {
    return head >= 0 && static_cast<std::size_t>(head) < kHeadSlots &&
           flags[static_cast<std::size_t>(head)] != 0;
}

// Out-of-range heads are ignored, so marking with a negative index changes nothing.
void CYuktSheet::SetFlag(std::array<std::int32_t, kHeadSlots>& flags, int head, std::int32_t v) {
    if (head >= 0 && static_cast<std::size_t>(head) < kHeadSlots) {
        flags[static_cast<std::size_t>(head)] = v;
    }
}

void CYuktSheet::SetVRatingHeadIndex(int head) {
    state_.replacementHead = head;
}

int CYuktSheet::GetVRatingValue() const {
    const int head = state_.replacementHead;
    // An out-of-range replacement head gives 0 rather than a rating; for example, head 6 returns
    // 0.
    return head >= 0 && static_cast<std::size_t>(head) < kHeadSlots
               ? state_.vRatings[static_cast<std::size_t>(head)]
               : 0;
}

void CYuktSheet::SetVRatingValues(std::span<const std::uint8_t> values) {
    // Copies at most kHeadSlots values; slots past the span keep their old ratings. For example, a
    // 4-byte span leaves heads 4 and 5 as they were.
    for (std::size_t i = 0; i < values.size() && i < kHeadSlots; ++i) {
        state_.vRatings[i] = values[i];
    }
}

void CYuktSheet::MarkVRatingHeadDone() {
    SetFlag(state_.replacementDone, state_.replacementHead, 1);
}
void CYuktSheet::SetFiringHeadIndex(int head) {
    state_.firingHead = head;
}
void CYuktSheet::MarkFiringHeadDone() {
    SetFlag(state_.firingDone, state_.firingHead, 1);
}
void CYuktSheet::SetHeadPositionIndex(int head) {
    state_.positionHead = head;
}
void CYuktSheet::MarkHeadPositionDone() {
    SetFlag(state_.positionDone, state_.positionHead, 1);
}

void CYuktSheet::ClearDoneFlags() {
    state_.replacementDone.fill(0);
    state_.firingDone.fill(0);
    state_.positionDone.fill(0);
}

bool CYuktSheet::AreAllFiringHeadsDone() const {
    const bool colour = Flag(state_.firingDone, 0) && Flag(state_.firingDone, 1);
    // Both colour heads must be done; the white pair counts only when hasWhiteHeads is nonzero.
    // For example, firingDone {1,1,0,0} is complete with hasWhiteHeads 0 but not with 1.
    return colour && (state_.hasWhiteHeads == 0 ||
                      (Flag(state_.firingDone, 2) && Flag(state_.firingDone, 3)));
}

bool CYuktSheet::AreAllHeadPositionsDone() const {
    // Only heads 0 and 2 are checked here.
    return Flag(state_.positionDone, 0) &&
           (state_.hasWhiteHeads == 0 || Flag(state_.positionDone, 2));
}

void CYuktSheet::ShowPrinterError(int code) {
    if (const std::uint32_t id = PrinterErrorMessageId(code); id != 0) {
        ShowLangMessageWithCode(id, code);
    }
}

void CYuktSheet::SetWizardButtonsDeferred(unsigned buttons) {
    using namespace hv::ui::wizard;
    // Set at once rather than posted: a posted set could arrive after the timer's and undo it.
    SetWizardButtons((buttons & (kFinish | kDisabledFinish)) != 0 ? kDisabledFinish : 0u);
    // One pending set: a later request replaces it and starts the wait again.
    pendingButtons_ = buttons;
    // Killing the timer before setting it again restarts the delay on a repeated request.
    KillTimer(kDeferredButtonsTimer);
    SetTimer(kDeferredButtonsTimer, kDeferredButtonsDelay);
}

void CYuktSheet::JumpToPage(int dialogId) {
    // Only the low 16 bits are looked up.
    const int index = IndexOfTemplate(dialogId & 0xFFFF);
    if (index >= 0) {
        SetActivePage(index);
    }
}

void CYuktSheet::SetCancelButtonText(std::uint32_t stringId) {
    SetLangText(Item(hv::ui::kIdCancel), stringId);
}

}  // namespace maintenance
