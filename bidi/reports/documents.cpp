/*
 * Turns a whole status record into its JSON document. Each function runs one decoder through
 * Decoded and hands the result to the matching ToJson writer. Decoded expects a callable that
 * returns a record and a success flag. Pair and Filled adapt the two decoder shapes that report
 * success differently, and the decoders that already return that pair are wrapped in a plain
 * lambda. A failure flag or std::out_of_range from any decoder leaves as Error::InvalidReply, so
 * callers see one error for every short record.
 */
#include "reports/documents.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "error/error.h"
#include "reports/status_base.h"
#include "reports/status_hvq9.h"

namespace HvBidi {

namespace {

// The live tails read their last fields through views that end early for a few short lengths;
// those are short records like any other, so they become 1006 rather than -1.
template <class Decode>
auto Decoded(Decode decode) {
    try {
        auto [record, ok] = decode();
        // A false flag means the record was too short for its layout; the partly filled record is
        // discarded.
        if (!ok) {
            throw Error::InvalidReply();
        }
        return std::move(record);
    } catch (const std::out_of_range&) {
        throw Error::InvalidReply();
    }
}

// For decoders that return the record and report success through a bool out parameter.
template <class Record, class Parse>
auto Pair(hv::bytes::Bytes r, Parse parse) {
    return [r, parse] {
        // Value-initialised, so the flag starts false, and a decoder that never sets it counts as
        // a failure.
        std::pair<Record, bool> out{};
        out.first = parse(r, out.second);
        return out;
    };
}

// For decoders that fill a record out parameter and return the success flag.
template <class Record, class Parse>
auto Filled(hv::bytes::Bytes r, Parse parse) {
    return [r, parse] {
        std::pair<Record, bool> out{};
        out.second = parse(r, out.first);
        return out;
    };
}

}  // namespace

nlohmann::json RealtimeStatusDocument(hv::bytes::Bytes r) {
    return RealtimeStatusToJson(Decoded(Filled<RealtimeStatus>(r, ParseRealtimeStatus)));
}
nlohmann::json RealtimeStatusExDocument(hv::bytes::Bytes r) {
    // These decoders already return the record together with its flag, so a lambda is all they
    // need.
    return RealtimeStatusExToJson(Decoded([r] { return ParseRealtimeStatusEx(r); }));
}
nlohmann::json LiveStatusDocument(hv::bytes::Bytes r) {
    return LiveStatusToJson(Decoded([r] { return ParseLiveStatus(r); }));
}
nlohmann::json RealtimeStatusHvq500Document(hv::bytes::Bytes r) {
    return RealtimeStatusHvq500ToJson(
        Decoded(Filled<RealtimeStatusHvq500>(r, ParseRealtimeStatusHvq500)));
}
nlohmann::json RealtimeStatusHvq500ExDocument(hv::bytes::Bytes r) {
    return RealtimeStatusHvq500ExToJson(Decoded([r] { return ParseRealtimeStatusHvq500Ex(r); }));
}
nlohmann::json LiveStatusHvq500Document(hv::bytes::Bytes r) {
    return LiveStatusHvq500ToJson(Decoded([r] { return ParseLiveStatusHvq500(r); }));
}

nlohmann::json StatusHvq9Document(hv::bytes::Bytes r) {
    return StatusHvq9ToJson(Decoded(Filled<StatusHvq9>(r, ParseStatusHvq9)));
}
nlohmann::json StatusHvq9lxDocument(hv::bytes::Bytes r) {
    return StatusHvq9lxToJson(Decoded(Filled<StatusHvq9lx>(r, ParseStatusHvq9lx)));
}
nlohmann::json StatusHvq9lxEnhanceDocument(hv::bytes::Bytes r) {
    return StatusHvq9lxEnhanceToJson(
        Decoded(Filled<StatusHvq9lxEnhance>(r, ParseStatusHvq9lxEnhance)));
}
nlohmann::json RealtimeStatusHvq9Document(hv::bytes::Bytes r) {
    // The hvq9 realtime and live decoders take the Pair shape, unlike the status decoders above,
    // which take the Filled shape.
    return RealtimeStatusHvq9ToJson(Decoded(Pair<RealtimeStatusHvq9>(r, ParseRealtimeStatusHvq9)));
}
nlohmann::json RealtimeStatusHvq9lxDocument(hv::bytes::Bytes r) {
    return RealtimeStatusHvq9lxToJson(
        Decoded(Pair<RealtimeStatusHvq9lx>(r, ParseRealtimeStatusHvq9lx)));
}
nlohmann::json RealtimeStatusHvq9lxEnhanceDocument(hv::bytes::Bytes r) {
    return RealtimeStatusHvq9lxEnhanceToJson(
        Decoded(Pair<RealtimeStatusHvq9lxEnhance>(r, ParseRealtimeStatusHvq9lxEnhance)));
}
nlohmann::json LiveStatusHvq9Document(hv::bytes::Bytes r) {
    return LiveStatusHvq9ToJson(Decoded(Pair<LiveStatusHvq9>(r, ParseLiveStatusHvq9)));
}
nlohmann::json LiveStatusHvq9lxDocument(hv::bytes::Bytes r) {
    return LiveStatusHvq9lxToJson(Decoded(Pair<LiveStatusHvq9lx>(r, ParseLiveStatusHvq9lx)));
}
nlohmann::json LiveStatusHvq9lxEnhanceDocument(hv::bytes::Bytes r) {
    return LiveStatusHvq9lxEnhanceToJson(
        Decoded(Pair<LiveStatusHvq9lxEnhance>(r, ParseLiveStatusHvq9lxEnhance)));
}

}  // namespace HvBidi
