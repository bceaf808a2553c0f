// One operation of the communication library on a printer opened by name for it alone, as the
// maintenance wizard and the firmware updater talk to the printer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hvbidi.h"

namespace wizard {

// The library's code for a reply it could not read.
inline constexpr std::int32_t kInvalidReply = 1006;
// The library gave neither a printer nor an error code.
inline constexpr std::int32_t kUnexpected = -1;

using PrinterOperation = std::function<void(hvbidi_printer_tag*, hvbidi_error_tag*)>;

// Opens the printer by name, runs one operation, closes it: the error record's code.
inline std::int32_t WithPrinter(const std::string& name, const PrinterOperation& op) {
    hvbidi_error_tag error{0, nullptr};
    hvbidi_printer_tag* printer = hvbidi_open_printer(name.c_str(), &error);
    if (printer == nullptr || error.code != 0) {
        if (printer != nullptr)
            hvbidi_close_printer(printer);
        return error.code != 0 ? error.code : kUnexpected;
    }
    op(printer, &error);
    hvbidi_close_printer(printer);
    return error.code;
}

// The text one fetch returns, copied and freed in the library; a null text with code 0 is an
// invalid reply.
inline std::int32_t FetchPrinterText(const std::string& name,
                                     const char* (*fetch)(hvbidi_printer_tag*, hvbidi_error_tag*),
                                     std::string& text) {
    return WithPrinter(name, [&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        const char* result = fetch(p, e);
        if (result != nullptr) {
            text = result;
            hvbidi_free_string(result);
        } else if (e->code == 0) {
            e->code = kInvalidReply;
        }
    });
}

}  // namespace wizard
