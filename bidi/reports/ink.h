// Ink-version and ink-cartridge records: decoders of the printer's replies and their documents.
// The same 20-byte cartridge layout is embedded in the base live-status record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "reports/record_view.h"

namespace HvBidi {

struct InkVersions {
    std::int32_t result = 0;  // one unsigned byte, 0 to 255
    std::vector<std::uint8_t> data;
};

// Numbers as the printer sends them; a number outside the tables stays unchanged.
enum class InkCartridgeState : std::int32_t {
    kNormal = 0,
    kMaintenanceSolutionPouch = 1,
    kFilterPouch = 2,
    kError = 3,
    kBulkPouchLifeIsOver = 4,
};
enum class InkCartridgeCapacity : std::uint32_t {
    kPouch200cc = 1,
    kPouch500cc = 2,
    kPouch700cc = 3,
    kBulk10l = 4,
    kBulk60l = 5,
    kBottle2l = 6,
    kBottle20l = 7,
    kPouch350cc = 8,
};

// Texts of the two tables; an unknown number gives an empty text.
const char* InkCartridgeStateText(std::int32_t state);
const char* InkCartridgeCapacityText(std::uint32_t capacity);

struct InkCartridge {
    bool exists = false;
    std::int32_t state = 0;
    std::uint32_t capacity = 0;
    std::uint64_t remain = 0;
    friend bool operator==(const InkCartridge&, const InkCartridge&) = default;
};

struct InkCartridgeStatus {
    std::int32_t result = 0;
    InkCartridge cyan;
    InkCartridge magenta;
    InkCartridge yellow;
    InkCartridge black;
    InkCartridge white12;
    InkCartridge white34;
};

inline constexpr std::uint64_t kInkVersionsMinSize = 6;
inline constexpr std::uint64_t kInkCartridgeStatusSize = 124;
inline constexpr std::uint64_t kInkCartridgeSize = 20;

// Record shorter than 6 bytes: Error 1006.
InkVersions ParseInkVersions(hv::bytes::Bytes record);
// Never fails: a field not wholly inside the record reads as 0 (callers check the 124 bytes).
InkCartridgeStatus ParseInkCartridgeStatus(hv::bytes::Bytes record);
// `cartridge` runs from the cartridge's first byte to the end of the available data.
InkCartridge ParseInkCartridge(hv::bytes::Bytes cartridge);

nlohmann::json InkVersionsToJson(const InkVersions& versions);
nlohmann::json InkCartridgeToJson(const InkCartridge& cartridge);
nlohmann::json InkCartridgeStatusToJson(const InkCartridgeStatus& status);

}  // namespace HvBidi
