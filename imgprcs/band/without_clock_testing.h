// Test helper: a page's stream with its clock-derived job id blanked, so that two runs of one
// page compare byte for byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "testing/printdata_check.h"

namespace bandtest {

// The stream with the clock-derived job id (the page's start time) blanked wherever it
// appears, big- or little-endian, so that two runs of one page compare byte for byte.
inline std::vector<std::uint8_t> WithoutClock(std::vector<std::uint8_t> stream) {
    const auto r = hvtest::printdata::CheckPrintData(stream);
    if (!r.ok || r.pages.empty()) {
        return stream;
    }
    const std::uint32_t id = r.pages[0].jobId;
    const std::uint8_t be[4] = {std::uint8_t(id >> 24), std::uint8_t(id >> 16),
                                std::uint8_t(id >> 8), std::uint8_t(id)};
    const std::uint8_t le[4] = {be[3], be[2], be[1], be[0]};
    for (std::size_t i = 0; i + 4 <= stream.size(); ++i) {
        if (std::memcmp(&stream[i], be, 4) == 0 || std::memcmp(&stream[i], le, 4) == 0) {
            std::memset(&stream[i], 0, 4);
        }
    }
    return stream;
}

}  // namespace bandtest
