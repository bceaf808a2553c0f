// Fuzz target for the status and ink decoders and their documents. The first byte picks the
// decoder family, the rest is the record. Any crash, over-read, unexpected exception or
// document written from a record shorter than its layout is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "reports/documents.h"
#include "reports/ink.h"
#include "reports/status_base.h"
#include "reports/status_hvq9.h"

namespace {

using hv::bytes::Bytes;
using Document = nlohmann::json (*)(hv::bytes::Bytes);

struct Family {
    Document document;
    std::uint64_t minimum;
};

const Family kFamilies[] = {
    {HvBidi::RealtimeStatusDocument, 428},
    {HvBidi::RealtimeStatusExDocument, 692},
    {HvBidi::LiveStatusDocument, 860},
    {HvBidi::RealtimeStatusHvq500Document, 436},
    {HvBidi::RealtimeStatusHvq500ExDocument, 700},
    {HvBidi::LiveStatusHvq500Document, 764},
    {HvBidi::StatusHvq9Document, 696},
    {HvBidi::StatusHvq9lxDocument, 700},
    {HvBidi::StatusHvq9lxEnhanceDocument, 768},
    {HvBidi::RealtimeStatusHvq9Document, 704},
    {HvBidi::RealtimeStatusHvq9lxDocument, 708},
    {HvBidi::RealtimeStatusHvq9lxEnhanceDocument, 776},
    {HvBidi::LiveStatusHvq9Document, 756},
    {HvBidi::LiveStatusHvq9lxDocument, 760},
    {HvBidi::LiveStatusHvq9lxEnhanceDocument, 828},
};
constexpr std::size_t kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];

// Serialises like the export frame; only the invalid-UTF-8 failure is expected.
void Serialise(const nlohmann::json& doc) {
    try {
        (void)doc.dump();
    } catch (const nlohmann::json::type_error& e) {
        if (e.id != 316) {
            std::abort();
        }
    }
}

void RunDocument(const Family& f, hv::bytes::Bytes record) {
    try {
        const nlohmann::json doc = f.document(record);
        if (record.size() < f.minimum || !doc.is_object()) {
            std::abort();
        }
        Serialise(doc);
    } catch (const HvBidi::Error& e) {
        if (e.code() != HvBidi::Error::kInvalidReply || record.size() >= f.minimum) {
            std::abort();
        }
    }
}

void RunInk(hv::bytes::Bytes record) {
    try {
        Serialise(HvBidi::InkVersionsToJson(HvBidi::ParseInkVersions(record)));
    } catch (const HvBidi::Error& e) {
        if (e.code() != HvBidi::Error::kInvalidReply || record.size() >= 6) {
            std::abort();
        }
    }
    // Never fails, whatever the length.
    Serialise(HvBidi::InkCartridgeStatusToJson(HvBidi::ParseInkCartridgeStatus(record)));
}

// The bare live decoders may raise the view's range error, and nothing else.
void RunLiveDecoders(hv::bytes::Bytes record) {
    bool ok = false;
    try {
        (void)HvBidi::ParseLiveStatus(record);
    } catch (const std::out_of_range&) {
    }
    try {
        (void)HvBidi::ParseLiveStatusHvq500(record);
    } catch (const std::out_of_range&) {
    }
    try {
        (void)HvBidi::ParseLiveStatusHvq9(record, ok);
    } catch (const std::out_of_range&) {
    }
    try {
        (void)HvBidi::ParseLiveStatusHvq9lx(record, ok);
    } catch (const std::out_of_range&) {
    }
    try {
        (void)HvBidi::ParseLiveStatusHvq9lxEnhance(record, ok);
    } catch (const std::out_of_range&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const hv::bytes::Bytes record(size > 1 ? data + 1 : nullptr, size - 1);
    const std::size_t selector = data[0] % (kFamilyCount + 2);
    if (selector < kFamilyCount) {
        RunDocument(kFamilies[selector], record);
    } else if (selector == kFamilyCount) {
        RunInk(record);
    } else {
        RunLiveDecoders(record);
    }
    return 0;
}
