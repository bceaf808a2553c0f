// Status documents from a whole status record: decode, then write. A record too short for its
// layout is an invalid reply (Error 1006), also at the lengths where a live tail's reads fail.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "reports/sequence_ref.h"

namespace HvBidi {

// Each takes the whole record (byte 0 included; a command-channel caller has already checked
// the result byte) and returns the document, or raises Error 1006 for a short record.
nlohmann::json RealtimeStatusDocument(SequenceRef record);
nlohmann::json RealtimeStatusExDocument(SequenceRef record);
nlohmann::json LiveStatusDocument(SequenceRef record);
nlohmann::json RealtimeStatusHvq500Document(SequenceRef record);
nlohmann::json RealtimeStatusHvq500ExDocument(SequenceRef record);
nlohmann::json LiveStatusHvq500Document(SequenceRef record);

nlohmann::json StatusHvq9Document(SequenceRef record);
nlohmann::json StatusHvq9lxDocument(SequenceRef record);
nlohmann::json StatusHvq9lxEnhanceDocument(SequenceRef record);
nlohmann::json RealtimeStatusHvq9Document(SequenceRef record);
nlohmann::json RealtimeStatusHvq9lxDocument(SequenceRef record);
nlohmann::json RealtimeStatusHvq9lxEnhanceDocument(SequenceRef record);
nlohmann::json LiveStatusHvq9Document(SequenceRef record);
nlohmann::json LiveStatusHvq9lxDocument(SequenceRef record);
nlohmann::json LiveStatusHvq9lxEnhanceDocument(SequenceRef record);

}  // namespace HvBidi
