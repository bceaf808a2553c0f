// The network configuration commands: manual or automatic IPv4 addressing, the manual address
// with its mask and gateway, and the printer's host name.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/packet.h"

namespace HvBidi {

// 0: the address set by hand; 1: obtained automatically.
using IpAddressConfiguration = std::int32_t;
inline constexpr IpAddressConfiguration kManualAddress = 0;
inline constexpr IpAddressConfiguration kAutomaticAddress = 1;

// Address, subnet mask and gateway, four bytes each, most significant first; sent as laid out.
using Ipv4Settings = std::array<std::uint8_t, 12>;

struct IpAddressConfigurationReply {
    std::int32_t result = 0;
    IpAddressConfiguration configuration = kManualAddress;
};

inline constexpr std::size_t kHostnameSize = 32;

struct HostnameReply {
    std::int32_t result = 0;
    std::array<std::uint8_t, kHostnameSize> hostname{};  // the field with its zero padding
};

Packet MakeUpdateIpAddressConfigurationCommand(IpAddressConfiguration value, std::uint32_t id);
Packet MakeFetchIpAddressConfigurationCommand(std::uint32_t id);
Packet MakeUpdateIpv4AddressCommand(const Ipv4Settings& settings, std::uint32_t id);
// The first 32 bytes of the name, unchanged; a longer name is cut.
Packet MakeUpdateHostnameCommand(std::string_view hostname, std::uint32_t id);
Packet MakeFetchHostnameCommand(std::uint32_t id);

// The first host-name answer (tag 64) of the replies; missing or below 36 bytes raises 1006.
HostnameReply ParseHostname(std::span<const ReplyPacket> replies);

// The text of a host-name field: up to its first zero byte, all 32 bytes when it has none.
std::string HostnameText(const HostnameReply& reply);

}  // namespace HvBidi
