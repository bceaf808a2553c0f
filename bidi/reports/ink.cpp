/*
 * Decodes the ink-version and cartridge-status replies and writes them as JSON. Cartridge status
 * is read at fixed offsets without a length check. At gives an empty view past the end, and a
 * field not wholly inside its view reads as 0, so a short record decodes to zeros. State and
 * capacity numbers stay as sent and become texts only when written, with an empty text for numbers
 * outside the tables.
 */
#include "reports/ink.h"

#include <nlohmann/json.hpp>

#include "error/error.h"

namespace HvBidi {

namespace {

// The view at `offset`, or an empty one when the record ends before it.
hv::bytes::Bytes At(hv::bytes::Bytes record, std::uint64_t offset) {
    // An offset equal to the size still goes to RecordFrom and gives an empty tail. Only offsets
    // beyond the size take the empty view, so RecordFrom never gets an offset past the end.
    return offset <= record.size() ? RecordFrom(record, offset) : hv::bytes::Bytes();
}

}  // namespace

const char* InkCartridgeStateText(std::int32_t state) {
    // The enum has a fixed underlying type, so any number converts; one without a case falls
    // through to the empty text.
    switch (static_cast<InkCartridgeState>(state)) {
        case InkCartridgeState::kNormal:
            return "normal";
        case InkCartridgeState::kMaintenanceSolutionPouch:
            return "maintenance_solution_pouch";
        case InkCartridgeState::kFilterPouch:
            return "filter_pouch";
        case InkCartridgeState::kError:
            return "error";
        case InkCartridgeState::kBulkPouchLifeIsOver:
            return "bulk_pouch_life_is_over";
    }
    return "";
}

const char* InkCartridgeCapacityText(std::uint32_t capacity) {
    switch (static_cast<InkCartridgeCapacity>(capacity)) {
        case InkCartridgeCapacity::kPouch200cc:
            return "pouch_200cc";
        case InkCartridgeCapacity::kPouch500cc:
            return "pouch_500cc";
        case InkCartridgeCapacity::kPouch700cc:
            return "pouch_700cc";
        case InkCartridgeCapacity::kBulk10l:
            return "bulk_10l";
        case InkCartridgeCapacity::kBulk60l:
            return "bulk_60l";
        case InkCartridgeCapacity::kBottle2l:
            return "bottle_2l";
        case InkCartridgeCapacity::kBottle20l:
            return "bottle_20l";
        case InkCartridgeCapacity::kPouch350cc:
            return "pouch_350cc";
    }
    return "";
}

InkVersions ParseInkVersions(hv::bytes::Bytes record) {
    // Six bytes is the minimum: byte 0 for the result, three skipped bytes, then at least two data
    // bytes.
    if (record.size() < kInkVersionsMinSize) {
        throw Error::InvalidReply();
    }
    InkVersions v;
    // Only byte 0 is the result, read unsigned: 0xFE gives 254. Bytes 1 to 3 are ignored.
    v.result = record.data()[0];
    const auto rest = RecordFrom(record, 4);
    v.data.assign(rest.begin(), rest.end());
    return v;
}

InkCartridge ParseInkCartridge(hv::bytes::Bytes cartridge) {
    InkCartridge c;
    // Any non-zero 32-bit value counts as present, not only 1.
    c.exists = ReadBE32(cartridge) != 0;
    // Each field's view begins at its own offset, so each read stands alone. With 16 bytes,
    // exists, state and capacity read normally, while remain, which needs bytes 12 to 19, reads 0.
    c.state = ReadBE32Signed(At(cartridge, 4));
    c.capacity = ReadBE32(At(cartridge, 8));
    c.remain = ReadBE64(At(cartridge, 12));
    return c;
}

InkCartridgeStatus ParseInkCartridgeStatus(hv::bytes::Bytes record) {
    InkCartridgeStatus s;
    s.result = ReadBE32Signed(record);
    // Cartridges sit 20 bytes apart from offset 4, in wire order black, yellow, cyan, magenta,
    // white12, white34; the last one ends at byte 124.
    s.black = ParseInkCartridge(At(record, 4));
    s.yellow = ParseInkCartridge(At(record, 24));
    s.cyan = ParseInkCartridge(At(record, 44));
    s.magenta = ParseInkCartridge(At(record, 64));
    s.white12 = ParseInkCartridge(At(record, 84));
    s.white34 = ParseInkCartridge(At(record, 104));
    return s;
}

nlohmann::json InkVersionsToJson(const InkVersions& versions) {
    nlohmann::json j = nlohmann::json::array();
    // Each byte becomes a JSON number, so the document is an array such as [171,1].
    for (const std::uint8_t b : versions.data) {
        j.push_back(b);
    }
    return j;
}

nlohmann::json InkCartridgeToJson(const InkCartridge& cartridge) {
    nlohmann::json j = nlohmann::json::object();
    // nlohmann::json objects keep their keys sorted, so the order of these assignments does not
    // shape the output.
    j["capacity"] = InkCartridgeCapacityText(cartridge.capacity);
    j["exists"] = cartridge.exists;
    j["remain"] = cartridge.remain;
    j["status"] = InkCartridgeStateText(cartridge.state);
    return j;
}

nlohmann::json InkCartridgeStatusToJson(const InkCartridgeStatus& status) {
    nlohmann::json j = nlohmann::json::object();
    j["black"] = InkCartridgeToJson(status.black);
    j["cyan"] = InkCartridgeToJson(status.cyan);
    j["magenta"] = InkCartridgeToJson(status.magenta);
    j["white12"] = InkCartridgeToJson(status.white12);
    j["white34"] = InkCartridgeToJson(status.white34);
    j["yellow"] = InkCartridgeToJson(status.yellow);
    return j;
}

}  // namespace HvBidi
