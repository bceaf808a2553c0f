/*
 * Decodes the two input-check records from a raw pointer and size, and writes them as JSON. The
 * HVBIDI_INPUT_CHECK_FIELDS and HVBIDI_INPUT_CHECK_HVQ500_FIELDS lists are applied once with a
 * reader and once with a writer. That way each field's offset, type and JSON key come from one
 * entry. Checked sets the result, and decides whether a short record is allowed, before any field
 * is read.
 */
#include "reports/input_check.h"

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "platform/bytes.h"

namespace HvBidi {

namespace {

// A value whose bytes do not all lie inside the record reads as 0.
template <class T>
T ReadField(hv::bytes::Bytes data, std::size_t offset) {
    // The reader is picked by the size of T alone, so a signed field is read unsigned and then
    // cast.
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(hv::bytes::U8At(data, offset));
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(hv::bytes::BE16At(data, offset));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(hv::bytes::BE32At(data, offset));
    } else {
        return static_cast<T>(hv::bytes::BE64At(data, offset));
    }
}

hv::bytes::Bytes Checked(const std::uint8_t* data, std::size_t size, std::int32_t& result,
                         std::size_t complete) {
    // A null pointer or a size below kInputCheckMinimum is rejected whatever the result would be.
    if (data == nullptr || size < kInputCheckMinimum) {
        throw Error::InvalidReply();
    }
    const hv::bytes::Bytes bytes(data, size);
    result = static_cast<std::int32_t>(hv::bytes::LoadBE32(data));
    // Only a zero result requires the full layout. A non-zero result may come with a short record,
    // whose missing fields then read 0.
    if (result == 0 && size < complete) {
        throw Error::InvalidReply();
    }
    return bytes;
}

}  // namespace

#define HVBIDI_READ_FIELD(type, name, offset) record.name = ReadField<type>(bytes, offset);
// #name turns the field name into the JSON key, so the key always matches the struct member.
#define HVBIDI_WRITE_FIELD(type, name, offset) document[#name] = record.name;

InputCheck ParseInputCheck(const std::uint8_t* data, std::size_t size) {
    InputCheck record;
    const hv::bytes::Bytes bytes = Checked(data, size, record.result, kInputCheckSize);
    HVBIDI_INPUT_CHECK_FIELDS(HVBIDI_READ_FIELD)
    return record;
}

InputCheckHvq500 ParseInputCheckHvq500(const std::uint8_t* data, std::size_t size) {
    InputCheckHvq500 record;
    const hv::bytes::Bytes bytes = Checked(data, size, record.result, kInputCheckHvq500Size);
    HVBIDI_INPUT_CHECK_HVQ500_FIELDS(HVBIDI_READ_FIELD)
    return record;
}

void InputCheckToJson(nlohmann::json& document, const InputCheck& record) {
    document = nlohmann::json::object();
    HVBIDI_INPUT_CHECK_FIELDS(HVBIDI_WRITE_FIELD)
}

void InputCheckHvq500ToJson(nlohmann::json& document, const InputCheckHvq500& record) {
    document = nlohmann::json::object();
    HVBIDI_INPUT_CHECK_HVQ500_FIELDS(HVBIDI_WRITE_FIELD)
}

#undef HVBIDI_READ_FIELD
#undef HVBIDI_WRITE_FIELD

}  // namespace HvBidi
