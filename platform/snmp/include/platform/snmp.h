// One SNMP version 2c GetRequest at a time per caller: the read community and agent port
// settings, numeric object identifiers and the typed value of the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hv::snmp {

// The library's own settings key in the registry stand-in, with a string value for the read
// community and a DWORD value for the agent's UDP port.
inline constexpr std::string_view kSettingsKey = "HKLM\\SOFTWARE\\Orvanta\\hvbidiprv";
inline constexpr std::string_view kCommunityValue = "SnmpCommunity";
inline constexpr std::string_view kPortValue = "SnmpPort";
inline constexpr std::string_view kDefaultCommunity = "public";
inline constexpr std::uint16_t kDefaultPort = 161;

struct Settings {
    std::string community{kDefaultCommunity};
    std::uint16_t port = kDefaultPort;
};
// The settings, each value falling back to its default when missing or malformed (a port of 0 or
// above 65535 is malformed).
Settings ReadSettings();

// Error codes of the SNMP layer, as the callers map them.
enum ErrorCode : std::int32_t {
    kErrorAllocation = 2,
    kErrorNotInitialised = 18,
    kErrorBadOid = 20,
    kErrorTransportNotInitialised = 100,
    kErrorUndeliverable = 104,
    kErrorTimeout = 108,
};

// The kind of a value, by the type it had on the wire.
enum class Kind : std::int32_t {
    kNothing = 0,
    kInteger = 1,
    kOctetString = 3,
    kObjectId = 4,
    kIpAddress = 6,
    kCounter32 = 7,
    kGauge32 = 8,
    kTimeTicks = 9,
    kCounter64 = 10,
    kUInteger32 = 11,
    kOpaque = 12,
    kNoSuchObject = 13,
    kNoSuchInstance = 14,
};

struct Value {
    Kind kind = Kind::kNothing;
    std::variant<std::monostate, std::int32_t, std::uint32_t, std::uint64_t, std::string,
                 std::vector<std::uint8_t>, std::vector<std::uint32_t>>
        data;
};

struct Reply {
    std::string source;  // the agent's address as "a.b.c.d:port"
    std::vector<std::uint32_t> oid;
    Value value;  // an answer with a non-zero error status holds nothing
};

struct Result {
    std::optional<Reply> reply;
    std::int32_t error = 0;  // when there is no reply
};

struct Request {
    std::string agent;  // dotted IPv4 address
    std::uint16_t port = kDefaultPort;
    std::string community{kDefaultCommunity};
    std::string oid;                         // numeric, "1.3.6.1..."
    std::chrono::milliseconds timeout{100};  // per try
    int retries = 2;
};

// "1.3.6.1" into its sub-identifiers; nothing when malformed or longer than 128.
std::optional<std::vector<std::uint32_t>> ParseOid(std::string_view text);

// One GetRequest of one object. Only a Response with the request's id from the agent's address
// counts. The wait always ends: after (retries + 1) x timeout and a margin the result is
// kErrorTimeout. Safe to call from several threads at once.
Result Get(const Request& request);

}  // namespace hv::snmp
