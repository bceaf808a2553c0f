// The EEPROM block and printer operation exports; EEPROM data crosses the interface in records
// the library allocates in one block each.
#include <cstring>

#include "api/frame.h"
#include "commands/bidi.h"
#include "hvbidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::Printer;
using HvBidi::api::CheckResult;
using HvBidi::api::WithPrinter;
using HvBidi::api::WithPrinterVoid;

// The caller's bytes; null with a non-zero size, or a size the library never sends, is refused
// before anything is read.
hv::bytes::Bytes CallerBytes(const unsigned char* data, std::uint64_t size) {
    // The size is checked against kMaxSentDataSize before the cast below, so a 64-bit size cannot
    // be truncated where size_t is narrower.
    if ((data == nullptr && size != 0) || size > HvBidi::kMaxSentDataSize) {
        throw HvBidi::Error::InvalidArgument();
    }
    // A zero size never reads data, so a null pointer with size 0 is accepted as empty.
    return size == 0 ? hv::bytes::Bytes() : hv::bytes::Bytes(data, static_cast<std::size_t>(size));
}

}  // namespace

extern "C" {

hvbidi_eeprom_block_info_list hvbidi_list_eeprom_blocks(hvbidi_printer_tag* printer,
                                                        hvbidi_error_tag* error) {
    // {0, nullptr} is the value handed to WithPrinter for a failed call.
    return WithPrinter(printer, error, hvbidi_eeprom_block_info_list{0, nullptr}, [](Printer& p) {
        const std::vector<HvBidi::EepromBlockInfo> entries = Bidi(p).ListEepromBlocks();
        // An empty list still allocates one byte, so a successful result does not rest on what
        // malloc(0) returns.
        const std::size_t bytes =
            entries.empty() ? 1 : entries.size() * sizeof(hvbidi_eeprom_block_info);
        auto* infos = static_cast<hvbidi_eeprom_block_info*>(std::malloc(bytes));
        // An allocation failure is turned into an exception inside the WithPrinter callback.
        if (infos == nullptr) {
            throw std::bad_alloc();
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The entries are copied field by field into the malloc'd array.
            infos[i] = {entries[i].value1, entries[i].value2, entries[i].value3};
        }
        return hvbidi_eeprom_block_info_list{entries.size(), infos};
    });
}

hvbidi_eeprom_block* hvbidi_load_eeprom_block_data(hvbidi_printer_tag* printer, int32_t block_id,
                                                   hvbidi_error_tag* error) {
    return WithPrinter(printer, error, static_cast<hvbidi_eeprom_block*>(nullptr), [&](Printer& p) {
        const HvBidi::EepromBlock block = Bidi(p).LoadEepromBlockData(block_id);
        return HvBidi::api::NewEepromBlock(block.header1, block.header2, block.data);
    });
}

void hvbidi_store_eeprom_block_data(hvbidi_printer_tag* printer, const hvbidi_eeprom_block* block,
                                    hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error, [&](Printer& p) {
        // The null block is checked inside the callback, so it is only reached once
        // WithPrinterVoid has handed over the printer.
        if (block == nullptr) {
            throw HvBidi::Error::InvalidArgument();
        }
        // The block's data passes through CallerBytes, so a null pointer with a non-zero size, or
        // an oversized block, is refused before anything is read.
        Bidi(p).StoreEepromBlockData(
            {block->header1, block->header2, CallerBytes(block->data, block->size)});
    });
}

void hvbidi_emulate_pressing_push_button(hvbidi_printer_tag* printer, int32_t button,
                                         hvbidi_error_tag* error) {
    // The returned result code is passed to CheckResult.
    WithPrinterVoid(printer, error,
                    [&](Printer& p) { CheckResult(Bidi(p).EmulatePressingPushButton(button)); });
}

uint32_t hvbidi_start_print(hvbidi_printer_tag* printer, const unsigned char* data, uint64_t size,
                            hvbidi_error_tag* error) {
    return WithPrinter(printer, error, std::uint32_t{0}, [&](Printer& p) {
        // The value is returned only after CheckResult accepts the reply's result; otherwise the
        // fallback of 0 is what WithPrinter returns.
        const HvBidi::StartPrintReply reply = Bidi(p).StartPrint(CallerBytes(data, size));
        CheckResult(reply.result);
        return reply.value;
    });
}

void hvbidi_adjust_platen_height(hvbidi_printer_tag* printer, int32_t a, int32_t b,
                                 hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error,
                    [&](Printer& p) { CheckResult(Bidi(p).AdjustPlatenHeight(a, b)); });
}

void hvbidi_drive_platen_unit(hvbidi_printer_tag* printer, int32_t a, hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error, [&](Printer& p) { CheckResult(Bidi(p).DrivePlatenUnit(a)); });
}

}  // extern "C"
