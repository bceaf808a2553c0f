/*
 * Builds the network-settings request packets and runs them through Bidi. Every builder wraps its
 * payload with InMaintenanceMode under its request tag. The update methods pass the builder to
 * RunForResult, which reads a result from a reply record of at least eight bytes. The two fetches
 * decode their own answer records, and ParseHostname and HostnameText split the host-name answer
 * into a result and a text.
 */
#include "commands/network_commands.h"

#include <cstring>
#include <utility>

#include "commands/bidi.h"
#include "commands/command_support.h"
#include "error/error.h"

namespace HvBidi {

namespace {

using Payload = std::vector<std::uint8_t>;

// Request and reply numbers are separate spaces and overlap: 65 is both the IPv4 request tag and
// the configuration update reply.
enum : std::uint16_t {
    kUpdateIpv4Tag = 65,
    kUpdateHostnameTag = 74,
    kFetchHostnameTag = 75,
    kUpdateConfigurationTag = 76,
    kFetchConfigurationTag = 77,

    kUpdateIpv4Reply = 45,
    kUpdateHostnameReply = 63,
    kFetchHostnameReply = 64,
    kUpdateConfigurationReply = 65,
    kFetchConfigurationReply = 66,
};

// An update answer must hold at least eight bytes before its result is read.
constexpr std::size_t kUpdateReplyMinimum = 8;
// A four-byte result followed by the 32-byte name field: 36 bytes.
constexpr std::size_t kHostnameReplyMinimum = 4 + kHostnameSize;

// Only 0 and 1 are accepted; any other number is rejected both when building a request and when
// decoding an answer.
bool IsConfiguration(std::int64_t value) {
    return value == kManualAddress || value == kAutomaticAddress;
}

}  // namespace

Packet MakeUpdateIpAddressConfigurationCommand(IpAddressConfiguration value, std::uint32_t id) {
    // An out-of-range value throws before any packet is built, so nothing is sent.
    if (!IsConfiguration(value)) {
        throw Error::InvalidArgument();
    }
    Payload p(8, 0);
    // The value goes big-endian into the first four of eight bytes: 1 becomes 00 00 00 01 00 00 00
    // 00.
    PutBE32(p, 0, static_cast<std::uint32_t>(value));
    return InMaintenanceMode(id, kUpdateConfigurationTag, std::move(p));
}

Packet MakeFetchIpAddressConfigurationCommand(std::uint32_t id) {
    return InMaintenanceMode(id, kFetchConfigurationTag, Payload(8, 0));
}

Packet MakeUpdateIpv4AddressCommand(const Ipv4Settings& settings, std::uint32_t id) {
    // Twelve bytes exactly, not padded to a multiple of eight.
    return InMaintenanceMode(id, kUpdateIpv4Tag, Payload(settings.begin(), settings.end()));
}

Packet MakeUpdateHostnameCommand(std::string_view hostname, std::uint32_t id) {
    // The field starts zero-filled, so a name shorter than 32 bytes is zero-padded.
    Payload p(kHostnameSize, 0);
    PutText(p, 0, kHostnameSize, hostname);
    return InMaintenanceMode(id, kUpdateHostnameTag, std::move(p));
}

Packet MakeFetchHostnameCommand(std::uint32_t id) {
    return InMaintenanceMode(id, kFetchHostnameTag, Payload(8, 0));
}

HostnameReply ParseHostname(std::span<const ReplyPacket> replies) {
    const Command& answer = AnswerRecord(replies, kFetchHostnameReply);
    if (answer.data.size() < kHostnameReplyMinimum) {
        throw Error::InvalidReply();
    }
    HostnameReply reply;
    reply.result = static_cast<std::int32_t>(GetBE32(answer.data, 0));
    // The raw field is copied with its padding; HostnameText extracts the text.
    std::memcpy(reply.hostname.data(), answer.data.data() + 4, kHostnameSize);
    return reply;
}

std::string HostnameText(const HostnameReply& reply) {
    const auto* begin = reinterpret_cast<const char*>(reply.hostname.data());
    // strnlen stops at the field's end, so a full 32-byte name with no zero byte is read whole.
    return std::string(begin, strnlen(begin, reply.hostname.size()));
}

std::int32_t Bidi::UpdateIpAddressConfiguration(IpAddressConfiguration value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateIpAddressConfigurationCommand(value, id); },
        kUpdateConfigurationReply, kUpdateReplyMinimum);
}

IpAddressConfigurationReply Bidi::FetchIpAddressConfiguration() const {
    return RunAndDecode(MakeFetchIpAddressConfigurationCommand, kFetchConfigurationReply,
                        [](hv::bytes::Bytes data) {
                            // A record too short to hold the value is no answer, not a
                            // manual setting.
                            if (data.size() < kUpdateReplyMinimum) {
                                throw Error::InvalidReply();
                            }
                            IpAddressConfigurationReply reply;
                            reply.result = static_cast<std::int32_t>(GetBE32(data, 0));
                            // The setting is read big-endian from bytes 4 to 7, after the
                            // four-byte result.
                            const auto value = static_cast<std::int32_t>(GetBE32(data, 4));
                            if (!IsConfiguration(value)) {
                                // An unknown setting raises InvalidArgument, not InvalidReply.
                                throw Error::InvalidArgument();
                            }
                            reply.configuration = value;
                            return reply;
                        });
}

std::int32_t Bidi::UpdateIpv4Address(const Ipv4Settings& settings) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateIpv4AddressCommand(settings, id); },
        kUpdateIpv4Reply, kUpdateReplyMinimum);
}

std::int32_t Bidi::UpdateHostname(std::string_view hostname) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdateHostnameCommand(hostname, id); },
                        kUpdateHostnameReply, kUpdateReplyMinimum);
}

}  // namespace HvBidi
