/*
 * Finds the first "MDL:" in a device id and returns the text up to the next semicolon, or empty
 * text.
 */
#include "transport/model_name.h"

namespace HvBidi::communications {

std::string ExtractModelName(std::string_view device_id) {
    constexpr std::string_view kKey = "MDL:";
    const std::size_t key = device_id.find(kKey);
    if (key == std::string_view::npos) {
        return {};
    }
    const std::size_t start = key + kKey.size();
    // A key at the very end, as in "MDL:", gives start 4 equal to size 4 and so an empty result.
    if (start >= device_id.size()) {
        return {};
    }
    const std::size_t end = device_id.find(';', start);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(device_id.substr(start, end - start));
}

}  // namespace HvBidi::communications
