// Realtime and live status queries of the command channel: one request record each, and the
// check and copy of the status record they answer with (its result is its first byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "protocol/packet.h"

namespace HvBidi {

// A status record as the queries return it: the first byte is the printer's result code.
struct RawStatus {
    std::int32_t result = 0;          // 0 to 255
    std::vector<std::uint8_t> bytes;  // the whole record, its first byte included
};

// A record shorter than 4 bytes raises 1006; nothing past the first byte is interpreted.
RawStatus ParseRawStatus(hv::bytes::Bytes record);

// The request and reply tags of one status query.
struct StatusQueryTags {
    std::uint16_t request;
    std::uint16_t reply;
};

inline constexpr StatusQueryTags kRealtimeStatusTags{135, 87};
inline constexpr StatusQueryTags kRealtimeStatusExTags{143, 94};
inline constexpr StatusQueryTags kRealtimeStatusHvq9Tags{164, 110};
inline constexpr StatusQueryTags kRealtimeStatusHvq9lxTags{184, 184};
inline constexpr StatusQueryTags kRealtimeStatusHvq9lxEnhanceTags{187, 187};
inline constexpr StatusQueryTags kRealtimeStatusHvq500Tags{171, 114};
inline constexpr StatusQueryTags kRealtimeStatusHvq500ExTags{172, 115};
inline constexpr StatusQueryTags kLiveStatusTags{152, 98};
inline constexpr StatusQueryTags kLiveStatusHvq9Tags{165, 111};
inline constexpr StatusQueryTags kLiveStatusHvq9lxTags{185, 185};
inline constexpr StatusQueryTags kLiveStatusHvq9lxEnhanceTags{188, 188};
inline constexpr StatusQueryTags kLiveStatusHvq500Tags{173, 117};

// Status queries carry no maintenance-mode record and no arguments: one record of eight zero
// bytes with the query's tag.
Packet MakeStatusQueryCommand(std::uint16_t request_tag, std::uint32_t id);

Packet MakeFetchRealtimeStatusCommand(std::uint32_t id);
Packet MakeFetchRealtimeStatusExCommand(std::uint32_t id);
Packet MakeFetchRealtimeStatusHvq9Command(std::uint32_t id);
Packet MakeFetchRealtimeStatusHvq9lxCommand(std::uint32_t id);
Packet MakeFetchRealtimeStatusHvq9lxEnhanceCommand(std::uint32_t id);
Packet MakeFetchRealtimeStatusHvq500Command(std::uint32_t id);
Packet MakeFetchRealtimeStatusHvq500ExCommand(std::uint32_t id);
Packet MakeFetchLiveStatusCommand(std::uint32_t id);
Packet MakeFetchLiveStatusHvq9Command(std::uint32_t id);
Packet MakeFetchLiveStatusHvq9lxCommand(std::uint32_t id);
Packet MakeFetchLiveStatusHvq9lxEnhanceCommand(std::uint32_t id);
Packet MakeFetchLiveStatusHvq500Command(std::uint32_t id);

}  // namespace HvBidi
