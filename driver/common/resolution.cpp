/*
 * Looks up resolution codes in the kResolutions table and maps them to the page's radios, the
 * command pair, the code stored in the DEVMODE record and the model file's resolution lines. A
 * lookup that misses falls back to the row of kDefaultResolutionCode, or gives an empty pair,
 * nullopt or false where the caller must tell a miss apart.
 */
#include "driver/common/resolution.h"

#include <algorithm>

#include "driver/common/private_devmode.h"

namespace drvcommon {

namespace {

// Linear search that returns the first row with the code, or null.
const ResolutionRow* Find(std::int32_t code) {
    for (const ResolutionRow& r : kResolutions)
        if (r.code == code)
            return &r;
    return nullptr;
}

}  // namespace

const ResolutionRow& ResolutionOf(std::int32_t code) {
    const ResolutionRow* r = Find(code);
    // Dereferences the default code's row unchecked, so that code must stay in the table.
    return r ? *r : *Find(kDefaultResolutionCode);
}

ResolutionPair CommandPairOf(std::int32_t code) {
    const ResolutionRow* r = Find(code);
    return r ? r->command : ResolutionPair{};
}

std::int32_t ResolutionCodeOfRadio(std::int32_t radio, NoRadio none) {
    for (const ResolutionRow& r : kResolutions)
        if (r.radio != 0 && r.radio == radio)
            return r.code;
    // Radio 0 never matches, so 0 or an unknown radio gets the fallback the caller picks:
    // kResolutionHq or the default code.
    return none == NoRadio::kHq ? kResolutionHq : kDefaultResolutionCode;
}

std::int32_t RadioOfResolutionCode(std::int32_t code) {
    // Code 0 means no radio checked; an unknown code, or one whose row has no radio, shows the
    // default code's radio.
    if (code == 0)
        return 0;
    const ResolutionRow* r = Find(code);
    return r != nullptr && r->radio != 0 ? r->radio : Find(kDefaultResolutionCode)->radio;
}

void WriteResolutionCode(OemPrivateDevMode& d, std::int32_t code) {
    d.SetI32(dm::kResolution, code);
}

std::int32_t ReadResolutionCode(const OemPrivateDevMode& d) {
    return StoredResolutionCode(d.bytes()).value_or(kDefaultResolutionCode);
}

std::optional<std::int32_t> StoredResolutionCode(std::span<const std::uint8_t> privateDevMode) {
    // A span that ends before the field, as a short record would, gives no code instead of reading
    // past its end.
    if (privateDevMode.size() < dm::kResolution.end()) {
        return std::nullopt;
    }
    const std::int32_t code = LoadI32(privateDevMode, dm::kResolution);
    return Find(code) != nullptr ? std::optional(code) : std::nullopt;
}

bool IsBandGridCommand(std::uint32_t id) {
    // 0 is refused first, since rows without a band-grid command hold 0 there.
    return id != 0 && std::any_of(std::begin(kResolutions), std::end(kResolutions),
                                  [id](const ResolutionRow& r) { return r.bandGridCommand == id; });
}

std::string ModelResolutionLines() {
    std::string t;
    for (const ResolutionRow& r : kResolutions) {
        if (r.bandGridCommand == 0)
            continue;
        t += "resolution " + std::to_string(r.code) + " " + std::to_string(r.bandGridCommand) +
             " " + std::to_string(r.xDpi) + " " + std::to_string(r.yDpi) + "\n";
    }
    return t;
}

}  // namespace drvcommon
