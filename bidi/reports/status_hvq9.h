// Status records of the HVQ-9, HVQ9LX and HVQ9LX enhance: the shared status block, the realtime
// record (block and three remaining times) and the live record, with their JSON writers.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "reports/record_view.h"
#include "reports/status_base.h"
#include "reports/values.h"

namespace HvBidi {

// Members every HVQ-9 model's status block holds; the models add ink levels.
struct StatusHvq9Core : StatusHead, InkAndMaintenance {
    VersionNumber actuator_firmware_version;
    PlatenStatusHvq9 platen_status;
    JobInfo current_job;
    JobInfo reserved_job;
};

struct StatusHvq9 : StatusHvq9Core {};

struct StatusHvq9lx : StatusHvq9Core {
    std::int16_t ink_level_special1 = 0;
    std::int16_t ink_level_special2 = 0;
};

struct StatusHvq9lxEnhance : StatusHvq9Core {
    std::int16_t ink_level_special1 = 0;
    std::int16_t ink_level_special2 = 0;
    std::int16_t ink_level_finishing_fluid1 = 0;
    std::int16_t ink_level_finishing_fluid2 = 0;
};

struct RemainingTimes {
    std::int32_t white_ink_circulation_time_until_next_run = 0;
    std::int32_t long_time_maintenance_time_remaining = 0;
    std::int32_t printing_time_remaining = 0;
};

struct RealtimeStatusHvq9 : StatusHvq9, RemainingTimes {};
struct RealtimeStatusHvq9lx : StatusHvq9lx, RemainingTimes {};
struct RealtimeStatusHvq9lxEnhance : StatusHvq9lxEnhance, RemainingTimes {};

struct LiveStatusHvq9 : StatusHvq9, LiveTail {};
struct LiveStatusHvq9lx : StatusHvq9lx, LiveTail {};
struct LiveStatusHvq9lxEnhance : StatusHvq9lxEnhance, LiveTail {};

// Block ends: least lengths of the status-block decoders.
inline constexpr std::uint64_t kStatusHvq9Size = 696;
inline constexpr std::uint64_t kStatusHvq9lxSize = 700;
inline constexpr std::uint64_t kStatusHvq9lxEnhanceSize = 768;

bool ParseStatusHvq9(hv::bytes::Bytes record, StatusHvq9& status);
bool ParseStatusHvq9lx(hv::bytes::Bytes record, StatusHvq9lx& status);
bool ParseStatusHvq9lxEnhance(hv::bytes::Bytes record, StatusHvq9lxEnhance& status);

// The record is always returned; it is complete only when ok is true.
RealtimeStatusHvq9 ParseRealtimeStatusHvq9(hv::bytes::Bytes record, bool& ok);
RealtimeStatusHvq9lx ParseRealtimeStatusHvq9lx(hv::bytes::Bytes record, bool& ok);
RealtimeStatusHvq9lxEnhance ParseRealtimeStatusHvq9lxEnhance(hv::bytes::Bytes record, bool& ok);

// The live tails raise std::out_of_range "RecordFrom" for a few lengths just below
// their minimum; the document functions of documents.h turn that into Error 1006.
bool ParseLiveStatusHvq9Tail(hv::bytes::Bytes record, LiveStatusHvq9& status);
bool ParseLiveStatusHvq9lxTail(hv::bytes::Bytes record, LiveStatusHvq9lx& status);
bool ParseLiveStatusHvq9lxEnhanceTail(hv::bytes::Bytes record, LiveStatusHvq9lxEnhance& status);
LiveStatusHvq9 ParseLiveStatusHvq9(hv::bytes::Bytes record, bool& ok);
LiveStatusHvq9lx ParseLiveStatusHvq9lx(hv::bytes::Bytes record, bool& ok);
LiveStatusHvq9lxEnhance ParseLiveStatusHvq9lxEnhance(hv::bytes::Bytes record, bool& ok);

nlohmann::json StatusHvq9ToJson(const StatusHvq9& status);
nlohmann::json StatusHvq9lxToJson(const StatusHvq9lx& status);
nlohmann::json StatusHvq9lxEnhanceToJson(const StatusHvq9lxEnhance& status);
nlohmann::json RealtimeStatusHvq9ToJson(const RealtimeStatusHvq9& status);
nlohmann::json RealtimeStatusHvq9lxToJson(const RealtimeStatusHvq9lx& status);
nlohmann::json RealtimeStatusHvq9lxEnhanceToJson(const RealtimeStatusHvq9lxEnhance& status);
nlohmann::json LiveStatusHvq9ToJson(const LiveStatusHvq9& status);
nlohmann::json LiveStatusHvq9lxToJson(const LiveStatusHvq9lx& status);
nlohmann::json LiveStatusHvq9lxEnhanceToJson(const LiveStatusHvq9lxEnhance& status);

}  // namespace HvBidi
