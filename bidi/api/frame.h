// What every export shares: the handle, the error record, the exception guard and the result
// kinds handed to the caller.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <system_error>

#include "commands/printer.h"
#include "error/error.h"
#include "hvbidi.h"

struct hvbidi_printer_tag {
    std::unique_ptr<HvBidi::Printer> printer;
};

namespace HvBidi::api {

inline constexpr char kUnexpectedDetail[] = "Unexpected exception was thrown";

inline void SetError(hvbidi_error_tag* error, std::int32_t code, const char* detail) {
    if (error != nullptr) {
        error->code = code;
        error->detail = detail;
    }
}

// Runs body with the error record cleared first; every exception becomes the error record and the
// failure value is returned. Nothing escapes.
template <class R, class Body>
R Guard(hvbidi_error_tag* error, R failure, Body&& body) noexcept {
    SetError(error, 0, nullptr);
    try {
        return body();
    } catch (const Error& e) {
        SetError(error, e.code(), e.detail());
    } catch (const std::bad_alloc&) {
        SetError(error, Error::kOutOfMemory, nullptr);
    } catch (const std::system_error&) {
        SetError(error, Error::kIoError, nullptr);
    } catch (...) {
        SetError(error, Error::kUnexpected, kUnexpectedDetail);
    }
    return failure;
}

template <class Body>
void GuardVoid(hvbidi_error_tag* error, Body&& body) noexcept {
    Guard(error, 0, [&] {
        body();
        return 0;
    });
}

// The common shape of a printer-bound export: a null handle is 1000 "printer" and nothing else.
template <class R, class Body>
R WithPrinter(hvbidi_printer_tag* printer, hvbidi_error_tag* error, R failure,
              Body&& body) noexcept {
    if (printer == nullptr || !printer->printer) {
        SetError(error, Error::kInvalidArgument, "printer");
        return failure;
    }
    return Guard(error, failure, [&] { return body(*printer->printer); });
}

template <class Body>
void WithPrinterVoid(hvbidi_printer_tag* printer, hvbidi_error_tag* error, Body&& body) noexcept {
    WithPrinter(printer, error, 0, [&](Printer& p) {
        body(p);
        return 0;
    });
}

// A printer result code other than 0 reaches the caller as the error code, without detail.
inline void CheckResult(std::int32_t result) {
    if (result != 0) {
        throw Error(result);
    }
}

// A result-code export over a command object made for the one call (a Bidi): command is called
// with it and its non-zero result becomes the error record's code.
template <class Commands, class Command>
void RunChecked(hvbidi_printer_tag* printer, hvbidi_error_tag* error, Command&& command) {
    WithPrinterVoid(printer, error, [&](Printer& p) { CheckResult(command(Commands(p))); });
}

// Text results: one malloc block of the text and its NUL, released by hvbidi_free_string.
const char* CopyText(std::string_view text);
// A document serialised compactly; invalid UTF-8 makes the serialiser throw (reported as -1).
const char* CopyDocument(const nlohmann::json& document);
// Byte results: a block of size bytes (non-null even when empty), released by hvbidi_free_bytes.
hvbidi_bytes CopyBytes(std::span<const std::uint8_t> bytes);
// An EEPROM block record with its bytes stored right after it in the same block, released by
// hvbidi_free_eeprom_block_data.
hvbidi_eeprom_block* NewEepromBlock(std::int32_t header1, std::int32_t header2,
                                    std::span<const std::uint8_t> bytes);

// A text export over a command object made for the one call (a Bidi or a NetworkControl): fetch
// is called with it and returns the text, already serialised.
template <class Commands, class Fetch>
const char* TextExport(hvbidi_printer_tag* printer, hvbidi_error_tag* error, Fetch fetch) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr), [&](Printer& p) {
        Commands commands(p);
        return CopyText(std::invoke(fetch, commands));
    });
}

}  // namespace HvBidi::api
