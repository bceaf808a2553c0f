/*
 * Builds the printer clock page from a fixed control template, shows the PC's local hour and
 * minute on it and refreshes them on a timer. On Next it sends the PC time to the printer. The PC
 * time comes from one process-wide ClockSource, which ScopedClock swaps in and later restores.
 * When no source is installed, the system clock is read.
 */
#include "clock_page.h"

#include <chrono>
#include <ctime>

#include "lang.h"
#include "platform/ui/app.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

constexpr int kPageId = 144;

constexpr rs::ControlTemplate kControls[] = {
    {1280, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 1:"},
    {1282, rs::ControlKind::Static, 7, 24, 303, 18, 0, u"Set the time."},
    {1283, rs::ControlKind::Static, 20, 52, 80, 10, 0, u"Current time"},
    {kClockText, rs::ControlKind::Static, 104, 50, 60, 14, 0, u"--:--"},
    {1284, rs::ControlKind::Static, 20, 74, 290, 18, 0, u"Set to the above time."},
    {1285, rs::ControlKind::Static, 7, 140, 303, 40, 0, u"Check the PC's clock."},
};
constexpr rs::DialogTemplate kTemplate{kPageId, 317, 193,      rs::dialog_style::kChild,
                                       u"",     8,   kControls};

// Whole seconds since the epoch; duration_cast drops the fraction.
std::int64_t SystemTime() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A function-local static is created on first use and is shared by PcTime and every ScopedClock.
ClockSource& Source() {
    static ClockSource source;
    return source;
}

}  // namespace

std::int64_t PcTime() {
    // An empty std::function tests false, so with no source installed the real clock is used.
    return Source() ? Source()() : SystemTime();
}

std::u16string LocalHourMinute(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    char text[16];
    // If localtime_r fails or strftime cannot fit the text, the placeholder is shown instead.
    if (localtime_r(&t, &local) == nullptr ||
        std::strftime(text, sizeof text, "%H:%M", &local) == 0) {
        return u"--:--";
    }
    return hv::ui::FromUtf8(text);
}

// The current source is saved before the new one is installed, and the destructor moves it back,
// so nested ScopedClocks unwind in reverse order.
ScopedClock::ScopedClock(ClockSource source) : previous_(std::move(Source())) {
    Source() = std::move(source);
}

ScopedClock::~ScopedClock() {
    Source() = std::move(previous_);
}

CLocalTimeSetting1Page::CLocalTimeSetting1Page(const PageContext& context)
    : CYuktPage(context, kTemplate) {
    On(hv::ui::Msg::Timer, kClockText, [this](const hv::ui::Message&) { UpdateClock(); });
}

bool CLocalTimeSetting1Page::OnInitDialog() {
    SetStepHeading(1280, 227);
    for (int id = 1282; id <= 1284; ++id) {
        // Texts 479, 480 and 481 go to controls 1282, 1283 and 1284 in that order.
        SetText(id, static_cast<std::uint32_t>(479 + id - 1282));
    }
    SetWarning(1285, 482);
    UpdateClock();
    // The timer id is the clock control's id, which matches the handler registered in the
    // constructor, and it fires every kClockPeriod milliseconds.
    SetTimer(kClockText, kClockPeriod);
    return true;
}

void CLocalTimeSetting1Page::UpdateClock() {
    SetItemText(kClockText, LocalHourMinute(PcTime()));
}

bool CLocalTimeSetting1Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    return true;
}

int CLocalTimeSetting1Page::OnWizardBack() {
    State().previousPage = kPageId;
    return kStartPage;
}

int CLocalTimeSetting1Page::OnWizardNext() {
    // A nonzero result from StayOnError keeps the page open. Otherwise the procedure finishes with
    // message 483.
    if (StayOnError(Printer().UpdateLocalTime(PcTime())) != 0) {
        return hv::ui::kStay;
    }
    return FinishProcedure(483);
}

std::unique_ptr<hv::ui::PropertyPage> MakeClockPage(std::uint16_t dialogId,
                                                    const PageContext& context) {
    if (dialogId == kPageId) {
        return std::make_unique<CLocalTimeSetting1Page>(context);
    }
    return nullptr;
}

}  // namespace maintenance
