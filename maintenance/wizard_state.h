// The maintenance wizard's state: what the pages share while the operator walks through a
// procedure (the chosen printer, the head being adjusted, which heads are done, values fetched).
// A plain record with the head rules beside it; only the user-interface thread writes it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "printer_data.h"

namespace maintenance {

// Head numbers: 0 colour A, 1 colour B, 2 white A, 3 white B, 4 special A, 5 special B.
inline constexpr std::size_t kHeadSlots = 6;
inline constexpr int kHeadCount = 4;  // the pages offer no special heads

using HeadFlags = std::array<std::int32_t, kHeadSlots>;

struct WizardState {
    std::int32_t previousPage = -1;
    std::u16string printerName;
    std::uint32_t printerClass = 0;
    std::int32_t hasWhiteHeads = 1;
    std::int32_t replacementHead = 0;
    std::array<std::int32_t, kHeadSlots> vRatings{2, 2, 2, 2, 2, 2};
    HeadFlags replacementDone{};
    std::int32_t firingHead = 0;
    HeadFlags firingDone{};
    std::int32_t alignmentOnPaper = 0;
    std::int32_t positionHead = 0;
    HeadFlags positionDone{};
    std::u16string logFilePath;
    std::u16string logFolder;
    std::uint8_t ipConfiguration = 0;
    std::u16string hostName = u"HVQ-9";
    Ipv4Settings ipv4{0xC0A80000u, 0xFFFFFF00u, 0xC0A800FEu};
    CirculationSchedule circulation;
    HumidifySchedule humidify;
    std::uint8_t humidifyExtension = 1;
};

constexpr bool IsColorHead(int head) {
    return head == 0 || head == 1;
}
constexpr bool IsWhiteHead(int head) {
    return head == 2 || head == 3;
}
constexpr bool IsHeadA(int head) {
    return head % 2 == 0;
}

// A head number outside the table is never done and marks nothing.
bool HeadFlag(const HeadFlags& flags, int head);
void SetHeadFlag(HeadFlags& flags, int head, bool on);

// The V-rating of the replacement head; 0 for a head outside the table.
int ReplacementHeadVRating(const WizardState& state);
// The printer's V-ratings in head order; values past the table are dropped.
void StoreVRatings(WizardState& state, std::span<const std::uint8_t> values);
// Every done flag of every procedure off: the progress belongs to one printer.
void ClearHeadProgress(WizardState& state);
// Both colour heads, and both white heads where the printer has them.
bool AllFiringHeadsDone(const WizardState& state);
// Colour head A, and white head A where the printer has white heads.
bool AllHeadPositionsDone(const WizardState& state);

// The fetched schedules into a page's arrays: the stored count, at most the arrays' size.
std::uint32_t CopyCirculationSchedule(const CirculationSchedule& schedule, std::uint32_t& count,
                                      std::array<std::int32_t, kCirculationSlots>& times,
                                      std::array<std::int32_t, kCirculationSlots>& longFlags);
std::int32_t CopyHumidifySchedule(const HumidifySchedule& schedule, std::int32_t& count,
                                  std::array<std::int32_t, kHumidifyDays>& starts,
                                  std::array<std::int32_t, kHumidifyDays>& ends);

}  // namespace maintenance
