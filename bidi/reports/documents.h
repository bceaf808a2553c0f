// Status documents from a whole status record: decode, then write. A record too short for its
// layout is an invalid reply (Error 1006), also at the lengths where a live tail's reads fail.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "reports/record_view.h"

namespace HvBidi {

// Each takes the whole record (byte 0 included; a command-channel caller has already checked
// the result byte) and returns the document, or raises Error 1006 for a short record.
nlohmann::json RealtimeStatusDocument(hv::bytes::Bytes record);
nlohmann::json RealtimeStatusExDocument(hv::bytes::Bytes record);
nlohmann::json LiveStatusDocument(hv::bytes::Bytes record);
nlohmann::json RealtimeStatusHvq500Document(hv::bytes::Bytes record);
nlohmann::json RealtimeStatusHvq500ExDocument(hv::bytes::Bytes record);
nlohmann::json LiveStatusHvq500Document(hv::bytes::Bytes record);

nlohmann::json StatusHvq9Document(hv::bytes::Bytes record);
nlohmann::json StatusHvq9lxDocument(hv::bytes::Bytes record);
nlohmann::json StatusHvq9lxEnhanceDocument(hv::bytes::Bytes record);
nlohmann::json RealtimeStatusHvq9Document(hv::bytes::Bytes record);
nlohmann::json RealtimeStatusHvq9lxDocument(hv::bytes::Bytes record);
nlohmann::json RealtimeStatusHvq9lxEnhanceDocument(hv::bytes::Bytes record);
nlohmann::json LiveStatusHvq9Document(hv::bytes::Bytes record);
nlohmann::json LiveStatusHvq9lxDocument(hv::bytes::Bytes record);
nlohmann::json LiveStatusHvq9lxEnhanceDocument(hv::bytes::Bytes record);

}  // namespace HvBidi
