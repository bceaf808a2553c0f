/*
 * Decodes the status block shared by the three HVQ-9 models, plus the realtime and live records
 * that extend it, and writes each as JSON. ParseCore reads the common members, using a Layout for
 * the offsets that move between models. Each public block parser first checks that the record
 * reaches its block end, then reads its model's extra ink levels from offset tables. Realtime
 * records add three signed times read from the block end; live records pass the bytes from the
 * block end to ParseLiveTail. The realtime and live writers extend the block document.
 */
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
// Each end is platen + 268. The histories offset sits just past the model's last ink level: 352
// for the base levels, 356 after the two special levels, and 360 after the two finishing levels as
// well.
constexpr Layout kHvq9{352, 428, kStatusHvq9Size};
constexpr Layout kHvq9lx{356, 432, kStatusHvq9lxSize};
constexpr Layout kHvq9lxEnhance{360, 500, kStatusHvq9lxEnhanceSize};

using Core = StatusHvq9Core;
// Offset of the first ink level (the test writes ink_level_black here); it is passed to
// ParseInkAndMaintenance together with the layout's histories offset.
constexpr std::uint64_t kLevels = 340;
// This is an absolute offset read with base 0 in every model, because it lies before everything
// that moves.
constexpr StatusField<Core> kActuator[] = {
    FieldAt<&Core::actuator_firmware_version, wire::Firmware, 316>("actuator_firmware_version"),
};
// From the platen word: the platen state in its last byte, then the two jobs.
constexpr StatusField<Core> kPlatenAndJobs[] = {
    FieldAt<&Core::platen_status, wire::PlatenLastByte, 0>("platen_status"),
    FieldAt<&Core::current_job, wire::JobEntry, 4>("current_job"),
    FieldAt<&Core::reserved_job, wire::JobEntry, 136>("reserved_job"),
};
// Compile-time check that the platen word and two jobs cover 268 bytes: the 4-byte word, then two
// job entries of 132 bytes each (4 + 132 + 132 = 268).
static_assert(hv::record::Tiles(kPlatenAndJobs, 0, 268));
// The platen part closes every status block, so each block end (the decoders' minimum length)
// follows from the platen offset; for the HVQ-9, 428 + 268 = 696.
static_assert(kHvq9.platen + 268 == kHvq9.end && kHvq9lx.platen + 268 == kHvq9lx.end &&
              kHvq9lxEnhance.platen + 268 == kHvq9lxEnhance.end);

// The ink levels the HVQ9LX models add after the base levels.
template <class Record>
constexpr StatusField<Record> kSpecialLevels[] = {
    FieldAt<&Record::ink_level_special1, wire::Inks, 352>("ink_level_special1"),
    FieldAt<&Record::ink_level_special2, wire::Inks, 354>("ink_level_special2"),
};
using Enhance = StatusHvq9lxEnhance;
constexpr StatusField<Enhance> kFinishingLevels[] = {
    FieldAt<&Enhance::ink_level_finishing_fluid1, wire::Inks, 356>("ink_level_finishing_fluid1"),
    FieldAt<&Enhance::ink_level_finishing_fluid2, wire::Inks, 358>("ink_level_finishing_fluid2"),
};
// The extra levels must exactly fill the gap up to each model's histories offset, so moving a
// level or a Layout entry without the other fails to compile.
static_assert(hv::record::Tiles(kSpecialLevels<StatusHvq9lx>, 352, kHvq9lx.histories) &&
              hv::record::Tiles(kFinishingLevels, 356, kHvq9lxEnhance.histories));

// The realtime record's three remaining times, from the end of its status block.
constexpr StatusField<RemainingTimes> kRemainingTimes[] = {
    FieldAt<&RemainingTimes::white_ink_circulation_time_until_next_run, wire::Signed, 0>(
        "white_ink_circulation_time_until_next_run"),
    FieldAt<&RemainingTimes::long_time_maintenance_time_remaining, wire::Signed, 4>(
        "long_time_maintenance_time_remaining"),
    FieldAt<&RemainingTimes::printing_time_remaining, wire::Signed, 8>("printing_time_remaining"),
};
static_assert(hv::record::Tiles(kRemainingTimes, 0, 12));

// Callers check first that r reaches layout.end, which is the farthest byte read here.
void ParseCore(hv::bytes::Bytes r, const Layout& layout, StatusHvq9Core& s) {
    ParseStatusHead(r, s);
    ReadFields(kActuator, r, 0, s);
    ParseInkAndMaintenance(r, kLevels, layout.histories, s);
    // The offsets in this table are platen-relative: with base 428, the HVQ-9 current job lands at
    // 432.
    ReadFields(kPlatenAndJobs, r, layout.platen, s);
}

void CoreToJson(const StatusHvq9Core& s, nlohmann::json& j) {
    StatusHeadToJson(s, j);
    FieldsToJson(kActuator, s, j);
    InkAndMaintenanceToJson(s, j);
    FieldsToJson(kPlatenAndJobs, s, j);
}

// parse_block receives out through its Block base. The times are then read at b, the block end. A
// failed block parse returns at once with ok false, leaving out value-initialised except for what
// parse_block had set.
template <class Realtime, class Block>
Realtime ParseRealtime(hv::bytes::Bytes r, bool& ok, bool (*parse_block)(hv::bytes::Bytes, Block&),
                       std::uint64_t b) {
    Realtime out{};
    ok = parse_block(r, out);
    if (!ok) {
        return out;
    }
    // Only the first two times are required, so b + 8 bytes suffice (704 for an HVQ-9). The block
    // alone, at 696 bytes, sets ok false.
    if (r.size() < b + 8) {
        ok = false;
        return out;
    }
    ReadFields(kRemainingTimes, r, b, out);  // the last time reads 0 below b + 12 bytes
    return out;
}

// Both steps run inside ParseInSteps. Its success flag is copied into ok, and the record is moved
// out whatever the flag says.
template <class Live, class Block>
Live ParseLive(hv::bytes::Bytes r, bool& ok, bool (*parse_block)(hv::bytes::Bytes, Block&),
               bool (*parse_tail)(hv::bytes::Bytes, Live&)) {
    std::pair<Live, bool> out = ParseInSteps<Live>(r, parse_block, parse_tail);
    ok = out.second;
    return std::move(out.first);
}

nlohmann::json RemainingTimesToJson(const RemainingTimes& t) {
    nlohmann::json j = nlohmann::json::object();
    FieldsToJson(kRemainingTimes, t, j);
    return j;
}

}  // namespace

// Records shorter than 696 bytes are rejected before anything is read; bytes past the block end
// are ignored here.
bool ParseStatusHvq9(hv::bytes::Bytes record, StatusHvq9& status) {
    if (record.size() < kHvq9.end) {
        return false;
    }
    ParseCore(record, kHvq9, status);
    return true;
}

// The special levels at 352 and 354 occupy the bytes where the HVQ-9 layout's histories begin,
// which is why the HVQ9LX histories start at 356.
bool ParseStatusHvq9lx(hv::bytes::Bytes record, StatusHvq9lx& status) {
    if (record.size() < kHvq9lx.end) {
        return false;
    }
    ParseCore(record, kHvq9lx, status);
    ReadFields(kSpecialLevels<StatusHvq9lx>, record, 0, status);
    return true;
}

bool ParseStatusHvq9lxEnhance(hv::bytes::Bytes record, StatusHvq9lxEnhance& status) {
    if (record.size() < kHvq9lxEnhance.end) {
        return false;
    }
    ParseCore(record, kHvq9lxEnhance, status);
    ReadFields(kSpecialLevels<StatusHvq9lxEnhance>, record, 0, status);
    ReadFields(kFinishingLevels, record, 0, status);
    return true;
}

// Each realtime parser passes its own block end, so an HVQ9LX record read as an HVQ-9 takes its
// times from 696 rather than 700.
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
    FieldsToJson(kSpecialLevels<StatusHvq9lx>, s, j);
    return j;
}

nlohmann::json StatusHvq9lxEnhanceToJson(const StatusHvq9lxEnhance& s) {
    nlohmann::json j = nlohmann::json::object();
    CoreToJson(s, j);
    FieldsToJson(kSpecialLevels<StatusHvq9lxEnhance>, s, j);
    FieldsToJson(kFinishingLevels, s, j);
    return j;
}

// Realtime documents are the block document extended with the three times.
nlohmann::json RealtimeStatusHvq9ToJson(const RealtimeStatusHvq9& s) {
    return Extend(StatusHvq9ToJson(s), RemainingTimesToJson(s));
}
nlohmann::json RealtimeStatusHvq9lxToJson(const RealtimeStatusHvq9lx& s) {
    return Extend(StatusHvq9lxToJson(s), RemainingTimesToJson(s));
}
nlohmann::json RealtimeStatusHvq9lxEnhanceToJson(const RealtimeStatusHvq9lxEnhance& s) {
    return Extend(StatusHvq9lxEnhanceToJson(s), RemainingTimesToJson(s));
}

// Live documents add the live tail's members to the model's block document.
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
