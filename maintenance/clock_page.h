// The printer clock page (dialog 144): shows the PC's time and sets the printer's clock from it.
// It also owns the PC clock the schedule pages read, replaceable in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "page.h"

namespace maintenance {

// Seconds since 1970-01-01 UTC.
using ClockSource = std::function<std::int64_t()>;
std::int64_t PcTime();
// "%H:%M" in the PC's local time zone; "--:--" when the time cannot be shown.
std::u16string LocalHourMinute(std::int64_t time);

// Replaces the PC clock while it lives (UI thread).
class ScopedClock {
  public:
    explicit ScopedClock(ClockSource source);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    ClockSource previous_;
};

// Time fields take "hh:mm".
inline constexpr std::size_t kTimeFieldLimit = 5;
inline constexpr int kClockText = 1281;
inline constexpr unsigned kClockPeriod = 1000;

class CLocalTimeSetting1Page : public CYuktPage {
  public:
    explicit CLocalTimeSetting1Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

  private:
    void UpdateClock();
};

// The page for a dialog id of this file; null for any other id.
std::unique_ptr<hv::ui::PropertyPage> MakeClockPage(std::uint16_t dialogId,
                                                    const PageContext& context);

}  // namespace maintenance
