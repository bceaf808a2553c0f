/*
 * Builds and runs the realtime and live status queries. Each query is a StatusQueryTags pair.
 * MakeStatusQueryCommand puts the request tag into a request packet, and Query passes that
 * builder, the reply tag and ParseRawStatus to Bidi::RunAndDecode. Each Json method sends the
 * fetched RawStatus through Document, which rejects a nonzero result byte before the layout's
 * decoder turns the record into compact JSON text. The twelve builders, Fetch methods and Json
 * methods differ only in the tag pair or decoder they use.
 */
#include "commands/realtime_commands.h"

#include <nlohmann/json.hpp>

#include "commands/bidi.h"
#include "error/error.h"
#include "reports/documents.h"

namespace HvBidi {

namespace {

// The shortest record the queries accept; every layout is longer.
constexpr std::size_t kRawStatusMinimum = 4;

// The builder captures the tags by value and receives the packet id from RunAndDecode; the tests
// show that the first record carrying the reply tag is the one decoded.
RawStatus Query(const Bidi& bidi, StatusQueryTags tags) {
    return bidi.RunAndDecode(
        [tags](std::uint32_t id) { return MakeStatusQueryCommand(tags.request, id); }, tags.reply,
        ParseRawStatus);
}

// The document of a record whose result byte is 0; a short record raises 1006 in the decoder.
std::string Document(const RawStatus& raw, nlohmann::json (*document)(hv::bytes::Bytes)) {
    // The result byte is checked before the decoder runs, so a printer code wins over a short
    // record: an 8-byte record with result 5 raises 5, not kInvalidReply.
    if (raw.result != 0) {
        throw Error(raw.result);
    }
    // dump() without an indent gives compact text with no spaces or newlines between tokens.
    return document(hv::bytes::Bytes(raw.bytes.data(), raw.bytes.size())).dump();
}

}  // namespace

// Only the 4-byte floor is enforced here; each layout's own length is checked later by its
// document decoder. A 4-byte record therefore fetches fine, but its Json method rejects it.
RawStatus ParseRawStatus(hv::bytes::Bytes record) {
    if (record.size() < kRawStatusMinimum) {
        throw Error::InvalidReply();
    }
    // raw.bytes owns its copy of the record, which Document later views again as hv::bytes::Bytes
    // for the decoder.
    return RawStatus{record[0], std::vector<std::uint8_t>(record.begin(), record.end())};
}

Packet MakeStatusQueryCommand(std::uint16_t request_tag, std::uint32_t id) {
    // The same builder serves every status query; only the request tag changes, and the payload is
    // kMinimumPayload zero bytes.
    return Packet::Request(id).Add(request_tag, ZeroPayload(kMinimumPayload));
}

// Each named builder fixes only the request tag; the matching Fetch method uses the reply tag of
// the same StatusQueryTags constant.
Packet MakeFetchRealtimeStatusCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kRealtimeStatusTags.request, id);
}
Packet MakeFetchRealtimeStatusExCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kRealtimeStatusExTags.request, id);
}
Packet MakeFetchRealtimeStatusHvq9Command(std::uint32_t id) {
    return MakeStatusQueryCommand(kRealtimeStatusHvq9Tags.request, id);
}
Packet MakeFetchRealtimeStatusHvq9lxCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kRealtimeStatusHvq9lxTags.request, id);
}
Packet MakeFetchRealtimeStatusHvq9lxEnhanceCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kRealtimeStatusHvq9lxEnhanceTags.request, id);
}
Packet MakeFetchRealtimeStatusHvq500Command(std::uint32_t id) {
    return MakeStatusQueryCommand(kRealtimeStatusHvq500Tags.request, id);
}
Packet MakeFetchRealtimeStatusHvq500ExCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kRealtimeStatusHvq500ExTags.request, id);
}
Packet MakeFetchLiveStatusCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kLiveStatusTags.request, id);
}
Packet MakeFetchLiveStatusHvq9Command(std::uint32_t id) {
    return MakeStatusQueryCommand(kLiveStatusHvq9Tags.request, id);
}
Packet MakeFetchLiveStatusHvq9lxCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kLiveStatusHvq9lxTags.request, id);
}
Packet MakeFetchLiveStatusHvq9lxEnhanceCommand(std::uint32_t id) {
    return MakeStatusQueryCommand(kLiveStatusHvq9lxEnhanceTags.request, id);
}
Packet MakeFetchLiveStatusHvq500Command(std::uint32_t id) {
    return MakeStatusQueryCommand(kLiveStatusHvq500Tags.request, id);
}

// Each Fetch method passes the same tag constant as its builder, so the request and the awaited
// reply tag always come from one pair.
RawStatus Bidi::FetchRealtimeStatus() const {
    return Query(*this, kRealtimeStatusTags);
}
RawStatus Bidi::FetchRealtimeStatusEx() const {
    return Query(*this, kRealtimeStatusExTags);
}
RawStatus Bidi::FetchRealtimeStatusHvq9() const {
    return Query(*this, kRealtimeStatusHvq9Tags);
}
RawStatus Bidi::FetchRealtimeStatusHvq9lx() const {
    return Query(*this, kRealtimeStatusHvq9lxTags);
}
RawStatus Bidi::FetchRealtimeStatusHvq9lxEnhance() const {
    return Query(*this, kRealtimeStatusHvq9lxEnhanceTags);
}
RawStatus Bidi::FetchRealtimeStatusHvq500() const {
    return Query(*this, kRealtimeStatusHvq500Tags);
}
RawStatus Bidi::FetchRealtimeStatusHvq500Ex() const {
    return Query(*this, kRealtimeStatusHvq500ExTags);
}
RawStatus Bidi::FetchLiveStatus() const {
    return Query(*this, kLiveStatusTags);
}
RawStatus Bidi::FetchLiveStatusHvq9() const {
    return Query(*this, kLiveStatusHvq9Tags);
}
RawStatus Bidi::FetchLiveStatusHvq9lx() const {
    return Query(*this, kLiveStatusHvq9lxTags);
}
RawStatus Bidi::FetchLiveStatusHvq9lxEnhance() const {
    return Query(*this, kLiveStatusHvq9lxEnhanceTags);
}
RawStatus Bidi::FetchLiveStatusHvq500() const {
    return Query(*this, kLiveStatusHvq500Tags);
}

// Json methods fetch first, so transport errors and the 4-byte check come from the fetch, and the
// result byte and layout length are checked in Document.
std::string Bidi::FetchRealtimeStatusJson() const {
    return Document(FetchRealtimeStatus(), RealtimeStatusDocument);
}
std::string Bidi::FetchRealtimeStatusExJson() const {
    return Document(FetchRealtimeStatusEx(), RealtimeStatusExDocument);
}
std::string Bidi::FetchRealtimeStatusHvq9Json() const {
    return Document(FetchRealtimeStatusHvq9(), RealtimeStatusHvq9Document);
}
std::string Bidi::FetchRealtimeStatusHvq9lxJson() const {
    return Document(FetchRealtimeStatusHvq9lx(), RealtimeStatusHvq9lxDocument);
}
std::string Bidi::FetchRealtimeStatusHvq9lxEnhanceJson() const {
    return Document(FetchRealtimeStatusHvq9lxEnhance(), RealtimeStatusHvq9lxEnhanceDocument);
}
std::string Bidi::FetchRealtimeStatusHvq500Json() const {
    return Document(FetchRealtimeStatusHvq500(), RealtimeStatusHvq500Document);
}
std::string Bidi::FetchRealtimeStatusHvq500ExJson() const {
    return Document(FetchRealtimeStatusHvq500Ex(), RealtimeStatusHvq500ExDocument);
}
std::string Bidi::FetchLiveStatusJson() const {
    return Document(FetchLiveStatus(), LiveStatusDocument);
}
std::string Bidi::FetchLiveStatusHvq9Json() const {
    return Document(FetchLiveStatusHvq9(), LiveStatusHvq9Document);
}
std::string Bidi::FetchLiveStatusHvq9lxJson() const {
    return Document(FetchLiveStatusHvq9lx(), LiveStatusHvq9lxDocument);
}
std::string Bidi::FetchLiveStatusHvq9lxEnhanceJson() const {
    return Document(FetchLiveStatusHvq9lxEnhance(), LiveStatusHvq9lxEnhanceDocument);
}
std::string Bidi::FetchLiveStatusHvq500Json() const {
    return Document(FetchLiveStatusHvq500(), LiveStatusHvq500Document);
}

}  // namespace HvBidi
