// Exports of the printer status, firmware versions and updates, identifiers, the combined
// status and the ink records, over the command channel.
#include "api/frame.h"

#include <nlohmann/json.hpp>

#include "api/status_documents.h"
#include "commands/bidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::FirmwareVersionHvq500ToJson;
using HvBidi::FirmwareVersionHvq9ToJson;
using HvBidi::FirmwareVersionToJson;
using HvBidi::IdentifiersToJson;
using HvBidi::InkVersions;
using HvBidi::InkVersionsToJson;
using HvBidi::Printer;
using HvBidi::PrinterStatusToJson;
using HvBidi::api::CheckResult;
using HvBidi::api::CopyBytes;
using HvBidi::api::CopyDocument;
using HvBidi::api::TextExport;
using HvBidi::api::WithPrinter;
using HvBidi::api::WithPrinterVoid;

// The failure value handed to WithPrinter, so a document export returns null when the handle is
// null or the call fails.
constexpr const char* kNoText = nullptr;

// A document export: run the fetch, raise its result code, write and serialise the document.
template <class Fetch, class Write>
const char* DocumentExport(hvbidi_printer_tag* printer, hvbidi_error_tag* error, Fetch fetch,
                           Write write) {
    // WithPrinter runs the body only on a live handle. As the tests show, a null handle gives code
    // 1000 with detail "printer", and an exception that escapes the body gives -1.
    return WithPrinter(printer, error, kNoText, [&](Printer& p) {
        const auto record = fetch(Bidi(p));
        // Raised before writing, so a record with a non-zero result never reaches the writer and
        // its code becomes the export's code.
        CheckResult(record.result);
        // Serialising happens here, so a string that is not UTF-8 fails the whole export rather
        // than returning a partial text.
        return CopyDocument(write(record));
    });
}

}  // namespace

extern "C" {

const char* hvbidi_fetch_printer_status(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return DocumentExport(
        printer, error, [](const Bidi& b) { return b.FetchPrinterStatus(); }, PrinterStatusToJson);
}

const char* hvbidi_fetch_firmware_version(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return DocumentExport(
        printer, error, [](const Bidi& b) { return b.FetchFirmwareVersion(); },
        FirmwareVersionToJson);
}

const char* hvbidi_fetch_firmware_version_for_hvq9(hvbidi_printer_tag* printer,
                                                   hvbidi_error_tag* error) {
    return DocumentExport(
        printer, error, [](const Bidi& b) { return b.FetchFirmwareVersionForHvq9(); },
        FirmwareVersionHvq9ToJson);
}

const char* hvbidi_fetch_firmware_version_for_hvq500(hvbidi_printer_tag* printer,
                                                     hvbidi_error_tag* error) {
    return DocumentExport(
        printer, error, [](const Bidi& b) { return b.FetchFirmwareVersionForHvq500(); },
        FirmwareVersionHvq500ToJson);
}

// Runs the whole part list through Bidi. As the tests show, an invalid list fails with code 1000
// before anything is sent, and otherwise the printer's answer to record 22 decides the code.
void hvbidi_update_firmware(hvbidi_printer_tag* printer, const hvbidi_firmware_part* parts,
                            uint64_t count, hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error, [&](Printer& p) { Bidi(p).UpdateFirmware(parts, count); });
}

// Same flow as the base update through its own Bidi call; it accepts part type 9, which the base
// update refuses.
void hvbidi_update_firmware_hvq500(hvbidi_printer_tag* printer, const hvbidi_firmware_part* parts,
                                   uint64_t count, hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error,
                    [&](Printer& p) { Bidi(p).UpdateFirmwareHvq500(parts, count); });
}

// The fetch returns the text itself, so no writer is involved; for this export it is the combined
// realtime status and serial number.
const char* hvbidi_fetch_status(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return TextExport<Bidi>(printer, error, [](const Bidi& b) { return b.FetchStatus(); });
}

// A plain text is returned as it is, so bytes that are not UTF-8 pass through and an empty serial
// number comes back as an empty text, not null.
const char* hvbidi_fetch_serial_number(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return TextExport<Bidi>(printer, error, [](const Bidi& b) { return b.FetchSerialNumber(); });
}

const char* hvbidi_fetch_identifiers(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return DocumentExport(
        printer, error, [](const Bidi& b) { return b.FetchIdentifiers(); }, IdentifiersToJson);
}

const char* hvbidi_fetch_ink_versions(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return DocumentExport(
        printer, error, [](const Bidi& b) { return b.FetchInkVersions(); }, InkVersionsToJson);
}

// Same fetch as the document export, but the data bytes after the header are copied out; on
// failure the empty byte block with a null pointer is returned.
hvbidi_bytes hvbidi_fetch_ink_versions_raw(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return WithPrinter(printer, error, hvbidi_bytes{0, nullptr}, [&](Printer& p) {
        const InkVersions versions = Bidi(p).FetchInkVersions();
        CheckResult(versions.result);
        return CopyBytes(versions.data);
    });
}

const char* hvbidi_fetch_ink_cartridge_status(hvbidi_printer_tag* printer,
                                              hvbidi_error_tag* error) {
    return TextExport<Bidi>(printer, error,
                            [](const Bidi& b) { return b.FetchInkCartridgeStatus(); });
}

}  // extern "C"
