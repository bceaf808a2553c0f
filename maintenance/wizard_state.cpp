/*
 * Rules over the shared WizardState record. Head numbers are bounds-checked against the six slots:
 * reads outside them give false or 0, and writes outside them do nothing. Completion checks
 * require white heads only when the printer has them. The schedule copies clamp the stored counts
 * to the destination arrays.
 */
#include "wizard_state.h"

#include <algorithm>

namespace maintenance {

bool HeadFlag(const HeadFlags& flags, int head) {
    return head >= 0 && static_cast<std::size_t>(head) < kHeadSlots &&
           flags[static_cast<std::size_t>(head)] != 0;
}

void SetHeadFlag(HeadFlags& flags, int head, bool on) {
    if (head >= 0 && static_cast<std::size_t>(head) < kHeadSlots) {
        flags[static_cast<std::size_t>(head)] = on ? 1 : 0;
    }
}

int ReplacementHeadVRating(const WizardState& state) {
    const int head = state.replacementHead;
    return head >= 0 && static_cast<std::size_t>(head) < kHeadSlots
               ? state.vRatings[static_cast<std::size_t>(head)]
               : 0;
}

void StoreVRatings(WizardState& state, std::span<const std::uint8_t> values) {
    // Stops at the shorter of the two. Eight values fill slots 0–5, and three values leave slots
    // 3–5 as they were.
    for (std::size_t i = 0; i < values.size() && i < kHeadSlots; ++i) {
        state.vRatings[i] = values[i];
    }
}

void ClearHeadProgress(WizardState& state) {
    state.replacementDone.fill(0);
    state.firingDone.fill(0);
    state.positionDone.fill(0);
}

bool AllFiringHeadsDone(const WizardState& state) {
    const HeadFlags& done = state.firingDone;
    const bool colour = HeadFlag(done, 0) && HeadFlag(done, 1);
    // Both colour heads are always required. White heads 2 and 3 are required only when
    // hasWhiteHeads is nonzero.
    return colour && (state.hasWhiteHeads == 0 || (HeadFlag(done, 2) && HeadFlag(done, 3)));
}

bool AllHeadPositionsDone(const WizardState& state) {
    const HeadFlags& done = state.positionDone;
    // Only the A heads (0 and 2) are checked. Head B's position flag plays no part in completion.
    return HeadFlag(done, 0) && (state.hasWhiteHeads == 0 || HeadFlag(done, 2));
}

std::uint32_t CopyCirculationSchedule(const CirculationSchedule& schedule, std::uint32_t& count,
                                      std::array<std::int32_t, kCirculationSlots>& times,
                                      std::array<std::int32_t, kCirculationSlots>& longFlags) {
    // The count is unsigned, so only the upper bound needs checking. Destination slots past the
    // count keep their earlier values.
    count = std::min<std::uint32_t>(schedule.count, kCirculationSlots);
    std::copy_n(schedule.times.begin(), count, times.begin());
    std::copy_n(schedule.longFlags.begin(), count, longFlags.begin());
    return count;
}

std::int32_t CopyHumidifySchedule(const HumidifySchedule& schedule, std::int32_t& count,
                                  std::array<std::int32_t, kHumidifyDays>& starts,
                                  std::array<std::int32_t, kHumidifyDays>& ends) {
    // The day count is signed, so it is clamped at both ends: a negative dayCount copies nothing
    // and gives a count of 0.
    count =
        std::clamp<std::int32_t>(schedule.dayCount, 0, static_cast<std::int32_t>(kHumidifyDays));
    std::copy_n(schedule.starts.begin(), count, starts.begin());
    std::copy_n(schedule.ends.begin(), count, ends.begin());
    return count;
}

}  // namespace maintenance
