/*
 * Implements the helpers that copy results into blocks a C caller can own, along with the open,
 * close and free exports. The copy helpers take each block with std::malloc, and the free exports
 * all end in std::free. Opening checks the name or address for null outside Guard. It then builds
 * the handle inside Guard, so a throwing printer factory becomes the error record and a null
 * return. The hvbidiprv_ exports forward to their hvbidi_ counterparts.
 */
#include "api/frame.h"

#include <nlohmann/json.hpp>

#include "commands/printer.h"

namespace HvBidi::api {

// Takes one byte more than the text so the NUL fits. A failed malloc throws std::bad_alloc, which
// Guard reports as kOutOfMemory.
const char* CopyText(std::string_view text) {
    auto* block = static_cast<char*>(std::malloc(text.size() + 1));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

const char* CopyDocument(const nlohmann::json& document) {
    return CopyText(document.dump());
}

hvbidi_bytes CopyBytes(std::span<const std::uint8_t> bytes) {
    // An empty span still takes one byte, because malloc(0) may return null. This keeps data
    // non-null on every successful result while size stays 0.
    auto* block = static_cast<unsigned char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    if (!bytes.empty()) {
        std::memcpy(block, bytes.data(), bytes.size());
    }
    return hvbidi_bytes{bytes.size(), block};
}

hvbidi_eeprom_block* NewEepromBlock(std::int32_t header1, std::int32_t header2,
                                    std::span<const std::uint8_t> bytes) {
    // Refuses a byte count whose sum with the record size would wrap past SIZE_MAX, and reports it
    // as out of memory.
    if (bytes.size() > SIZE_MAX - sizeof(hvbidi_eeprom_block)) {
        throw std::bad_alloc();
    }
    void* raw = std::malloc(sizeof(hvbidi_eeprom_block) + bytes.size());
    if (raw == nullptr) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<hvbidi_eeprom_block*>(raw);
    // The bytes sit right after the record in the same block. data points into that block, so the
    // single free in hvbidi_free_eeprom_block_data releases both.
    auto* storage = static_cast<unsigned char*>(raw) + sizeof(hvbidi_eeprom_block);
    if (!bytes.empty()) {
        std::memcpy(storage, bytes.data(), bytes.size());
    }
    *block = hvbidi_eeprom_block{header1, header2, bytes.size(), storage};
    return block;
}

}  // namespace HvBidi::api

namespace {

using HvBidi::api::Guard;
using HvBidi::api::SetError;

hvbidi_printer_tag* OpenWith(const char* text, hvbidi_error_tag* error,
                             std::unique_ptr<HvBidi::Printer> (*make)(const std::string&)) {
    // Null is refused before Guard runs, with code 1000 and detail printer_name, for both the name
    // export and the address export.
    if (text == nullptr) {
        SetError(error, HvBidi::Error::kInvalidArgument, "printer_name");
        return nullptr;
    }
    return Guard(error, static_cast<hvbidi_printer_tag*>(nullptr), [&] {
        // If make throws, the unique_ptr frees the half-built handle and Guard reports the
        // exception. release hands the handle to the caller only after make succeeds.
        auto handle = std::make_unique<hvbidi_printer_tag>();
        handle->printer = make(text);
        return handle.release();
    });
}

std::unique_ptr<HvBidi::Printer> ByName(const std::string& name) {
    return HvBidi::SystemPrinter::FromName(name);
}

std::unique_ptr<HvBidi::Printer> ByAddress(const std::string& address) {
    return HvBidi::SystemPrinter::FromNetworkAddress(address);
}

}  // namespace

extern "C" {

hvbidi_printer_tag* hvbidi_open_printer(const char* printer_name, hvbidi_error_tag* error) {
    return OpenWith(printer_name, error, ByName);
}

hvbidi_printer_tag* hvbidiprv_open_printer(const char* printer_name, hvbidi_error_tag* error) {
    return hvbidi_open_printer(printer_name, error);
}

hvbidi_printer_tag* hvbidi_open_network_printer(const char* address, hvbidi_error_tag* error) {
    return OpenWith(address, error, ByAddress);
}

void hvbidi_close_printer(hvbidi_printer_tag* printer) {
    // Deleting the handle also destroys the printer through its unique_ptr. A null handle is a
    // no-op.
    delete printer;
}

void hvbidiprv_close_printer(hvbidi_printer_tag* printer) {
    hvbidi_close_printer(printer);
}

void hvbidi_free_string(const void* block) {
    std::free(const_cast<void*>(block));
}
void hvbidiprv_free_string(const void* block) {
    hvbidi_free_string(block);
}
void hvbidi_free_bytes(const void* block) {
    // These free exports share the string free, which is a plain std::free of the block.
    hvbidi_free_string(block);
}
void hvbidi_free_eeprom_block_info(const void* block) {
    hvbidi_free_string(block);
}

void hvbidi_free_eeprom_block_data(hvbidi_eeprom_block* block) {
    std::free(block);
}

void hvbidi_setup_logger(void) {}

hvbidi_ipv4_address_tag hvbidi_fetch_ipv4_address(hvbidi_printer_tag* /*printer*/,
                                                  hvbidi_error_tag* error) {
    // Always fails with kUnexpected and the detail not implemented, and returns zero in both
    // address fields.
    SetError(error, HvBidi::Error::kUnexpected, "not implemented");
    return hvbidi_ipv4_address_tag{0, 0};
}

}  // extern "C"
