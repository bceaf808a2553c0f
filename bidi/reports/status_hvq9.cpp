#include "reports/status_hvq9.h"

#include <nlohmann/json.hpp>

#include "reports/status_fields.h"

namespace HvBidi {

using namespace status_fields;

namespace {

// Where the three models differ: extra ink levels push the histories up by two bytes each;
// the enhance model leaves 64 unread bytes before its platen word.
struct Layout {
    std::uint64_t histories;  // offset of auto_cleaning
    std::uint64_t platen;     // offset of the 4-byte platen word
    std::uint64_t end;        // block end
};
constexpr Layout kHvq9{352, 428, kStatusHvq9Size};
constexpr Layout kHvq9lx{356, 432, kStatusHvq9lxSize};
constexpr Layout kHvq9lxEnhance{360, 500, kStatusHvq9lxEnhanceSize};

void ParseCore(hv::bytes::Bytes r, const Layout& layout, StatusHvq9Core& s) {
    ParseStatusHead(r, s);
    s.actuator_firmware_version = Version(r, 316);
    ParseInkAndMaintenance(r, 340, layout.histories, s);
    s.platen_status = PlatenStatusHvq9FromByte(ReadByte(RecordFrom(r, layout.platen + 3)));
    s.current_job = Job(r, layout.platen + 4);
    s.reserved_job = Job(r, layout.platen + 136);
}

void CoreToJson(const StatusHvq9Core& s, nlohmann::json& j) {
    StatusHeadToJson(s, j);
    j["actuator_firmware_version"] = s.actuator_firmware_version;
    InkAndMaintenanceToJson(s, j);
    j["platen_status"] = s.platen_status;
    j["current_job"] = s.current_job;
    j["reserved_job"] = s.reserved_job;
}

template <class Realtime, class Block>
Realtime ParseRealtime(hv::bytes::Bytes r, bool& ok, bool (*parse_block)(hv::bytes::Bytes, Block&),
                       std::uint64_t b) {
    Realtime out{};
    ok = parse_block(r, out);
    if (!ok) {
        return out;
    }
    if (r.size() < b + 8) {
        ok = false;
        return out;
    }
    out.white_ink_circulation_time_until_next_run = ReadBE32Signed(RecordFrom(r, b));
    out.long_time_maintenance_time_remaining = ReadBE32Signed(RecordFrom(r, b + 4));
    out.printing_time_remaining = ReadBE32Signed(RecordFrom(r, b + 8));  // 0 below b + 12 bytes
    return out;
}

template <class Live, class Block>
Live ParseLive(hv::bytes::Bytes r, bool& ok, bool (*parse_block)(hv::bytes::Bytes, Block&),
               bool (*parse_tail)(hv::bytes::Bytes, Live&)) {
    std::pair<Live, bool> out = ParseInSteps<Live>(r, parse_block, parse_tail);
    ok = out.second;
    return std::move(out.first);
}

nlohmann::json RemainingTimesToJson(const RemainingTimes& t) {
    nlohmann::json j = nlohmann::json::object();
    j["white_ink_circulation_time_until_next_run"] = t.white_ink_circulation_time_until_next_run;
    j["long_time_maintenance_time_remaining"] = t.long_time_maintenance_time_remaining;
    j["printing_time_remaining"] = t.printing_time_remaining;
    return j;
}

}  // namespace

bool ParseStatusHvq9(hv::bytes::Bytes record, StatusHvq9& status) {
    if (record.size() < kHvq9.end) {
        return false;
    }
    ParseCore(record, kHvq9, status);
    return true;
}

bool ParseStatusHvq9lx(hv::bytes::Bytes record, StatusHvq9lx& status) {
    if (record.size() < kHvq9lx.end) {
        return false;
    }
    ParseCore(record, kHvq9lx, status);
    status.ink_level_special1 = Level(record, 352);
    status.ink_level_special2 = Level(record, 354);
    return true;
}

bool ParseStatusHvq9lxEnhance(hv::bytes::Bytes record, StatusHvq9lxEnhance& status) {
    if (record.size() < kHvq9lxEnhance.end) {
        return false;
    }
    ParseCore(record, kHvq9lxEnhance, status);
    status.ink_level_special1 = Level(record, 352);
    status.ink_level_special2 = Level(record, 354);
    status.ink_level_finishing_fluid1 = Level(record, 356);
    status.ink_level_finishing_fluid2 = Level(record, 358);
    return true;
}

RealtimeStatusHvq9 ParseRealtimeStatusHvq9(hv::bytes::Bytes record, bool& ok) {
    return ParseRealtime<RealtimeStatusHvq9, StatusHvq9>(record, ok, ParseStatusHvq9, kHvq9.end);
}
RealtimeStatusHvq9lx ParseRealtimeStatusHvq9lx(hv::bytes::Bytes record, bool& ok) {
    return ParseRealtime<RealtimeStatusHvq9lx, StatusHvq9lx>(record, ok, ParseStatusHvq9lx,
                                                             kHvq9lx.end);
}
RealtimeStatusHvq9lxEnhance ParseRealtimeStatusHvq9lxEnhance(hv::bytes::Bytes record, bool& ok) {
    return ParseRealtime<RealtimeStatusHvq9lxEnhance, StatusHvq9lxEnhance>(
        record, ok, ParseStatusHvq9lxEnhance, kHvq9lxEnhance.end);
}

bool ParseLiveStatusHvq9Tail(hv::bytes::Bytes record, LiveStatusHvq9& status) {
    return ParseLiveTail(record, kHvq9.end, status);
}
bool ParseLiveStatusHvq9lxTail(hv::bytes::Bytes record, LiveStatusHvq9lx& status) {
    return ParseLiveTail(record, kHvq9lx.end, status);
}
bool ParseLiveStatusHvq9lxEnhanceTail(hv::bytes::Bytes record, LiveStatusHvq9lxEnhance& status) {
    return ParseLiveTail(record, kHvq9lxEnhance.end, status);
}

LiveStatusHvq9 ParseLiveStatusHvq9(hv::bytes::Bytes record, bool& ok) {
    return ParseLive<LiveStatusHvq9, StatusHvq9>(record, ok, ParseStatusHvq9,
                                                 ParseLiveStatusHvq9Tail);
}
LiveStatusHvq9lx ParseLiveStatusHvq9lx(hv::bytes::Bytes record, bool& ok) {
    return ParseLive<LiveStatusHvq9lx, StatusHvq9lx>(record, ok, ParseStatusHvq9lx,
                                                     ParseLiveStatusHvq9lxTail);
}
LiveStatusHvq9lxEnhance ParseLiveStatusHvq9lxEnhance(hv::bytes::Bytes record, bool& ok) {
    return ParseLive<LiveStatusHvq9lxEnhance, StatusHvq9lxEnhance>(
        record, ok, ParseStatusHvq9lxEnhance, ParseLiveStatusHvq9lxEnhanceTail);
}

nlohmann::json StatusHvq9ToJson(const StatusHvq9& s) {
    nlohmann::json j = nlohmann::json::object();
    CoreToJson(s, j);
    return j;
}

nlohmann::json StatusHvq9lxToJson(const StatusHvq9lx& s) {
    nlohmann::json j = nlohmann::json::object();
    CoreToJson(s, j);
    j["ink_level_special1"] = s.ink_level_special1;
    j["ink_level_special2"] = s.ink_level_special2;
    return j;
}

nlohmann::json StatusHvq9lxEnhanceToJson(const StatusHvq9lxEnhance& s) {
    nlohmann::json j = nlohmann::json::object();
    CoreToJson(s, j);
    j["ink_level_special1"] = s.ink_level_special1;
    j["ink_level_special2"] = s.ink_level_special2;
    j["ink_level_finishing_fluid1"] = s.ink_level_finishing_fluid1;
    j["ink_level_finishing_fluid2"] = s.ink_level_finishing_fluid2;
    return j;
}

nlohmann::json RealtimeStatusHvq9ToJson(const RealtimeStatusHvq9& s) {
    return Extend(StatusHvq9ToJson(s), RemainingTimesToJson(s));
}
nlohmann::json RealtimeStatusHvq9lxToJson(const RealtimeStatusHvq9lx& s) {
    return Extend(StatusHvq9lxToJson(s), RemainingTimesToJson(s));
}
nlohmann::json RealtimeStatusHvq9lxEnhanceToJson(const RealtimeStatusHvq9lxEnhance& s) {
    return Extend(StatusHvq9lxEnhanceToJson(s), RemainingTimesToJson(s));
}

nlohmann::json LiveStatusHvq9ToJson(const LiveStatusHvq9& s) {
    return Extend(StatusHvq9ToJson(s), LiveTailToJson(s));
}
nlohmann::json LiveStatusHvq9lxToJson(const LiveStatusHvq9lx& s) {
    return Extend(StatusHvq9lxToJson(s), LiveTailToJson(s));
}
nlohmann::json LiveStatusHvq9lxEnhanceToJson(const LiveStatusHvq9lxEnhance& s) {
    return Extend(StatusHvq9lxEnhanceToJson(s), LiveTailToJson(s));
}

}  // namespace HvBidi
