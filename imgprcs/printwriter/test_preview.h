// Stand-in preview picture of the print-data tests: the opening bytes of a PNG file.
#pragma once

#include <cstdint>
#include <vector>

namespace printdata_test {

inline const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                               0,    0,   0,   13,  'I',  'H',  'D'};

}  // namespace printdata_test
