// The model name inside an IEEE 1284 device id, shared by the USB and the network connector.
#pragma once

#include <string>
#include <string_view>

namespace HvBidi::communications {

// The value of the first "MDL:" key (case-sensitive) up to its semicolon; empty when the key is
// missing or its value has no closing semicolon. No trimming, no case change.
std::string ExtractModelName(std::string_view device_id);

}  // namespace HvBidi::communications
