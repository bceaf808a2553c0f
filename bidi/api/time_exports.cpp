// The clock and schedule exports: plain values and the packed schedule records in, documents out,
// except the humidification extension, which is an integer both ways.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "api/frame.h"
#include "commands/bidi.h"
#include "hvbidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::Printer;
using HvBidi::api::CheckResult;
using HvBidi::api::CopyDocument;
using HvBidi::api::CopyText;
using HvBidi::api::RunChecked;
using HvBidi::api::WithPrinter;
using HvBidi::api::WithPrinterVoid;

// Runs a fetch that yields text through WithPrinter, handing it a Bidi over the resolved printer.
// The null const char* is what the caller gets when the call fails, which is why the tests read a
// failed fetch as "null".
template <class Fetch>
const char* Text(hvbidi_printer_tag* printer, hvbidi_error_tag* error, Fetch&& fetch) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr),
                       [&](Printer& p) { return fetch(Bidi(p)); });
}

template <class T>
const T& Required(const T* value) {
    // A null pointer becomes InvalidArgument, which the tests see as error code 1000.
    if (value == nullptr) {
        throw HvBidi::Error::InvalidArgument();
    }
    return *value;
}

// Seconds since 1970 as a time point; a count of seconds whose ticks overflow is refused.
HvBidi::TimePoint Ticks(std::int64_t seconds) {
    // Dividing the largest tick count by the ticks per second gives the largest second count whose
    // product still fits. The same bound is used on both sides, so any count in [-kLimit, kLimit]
    // multiplies without overflow, while INT64_MAX and -INT64_MAX are refused.
    constexpr std::int64_t kLimit =
        std::numeric_limits<std::int64_t>::max() / HvBidi::kTicksPerSecond;
    if (seconds > kLimit || seconds < -kLimit) {
        throw HvBidi::Error::InvalidArgument();
    }
    return seconds * HvBidi::kTicksPerSecond;
}

}  // namespace

extern "C" {

void hvbidi_update_local_time(hvbidi_printer_tag* printer, int64_t time, hvbidi_error_tag* error) {
    // The lambda's return is the printer's result code for RunChecked. The tests see a printer
    // result of 5 come back as error code 5, and a time too far out refused with 1000 without any
    // connection being made.
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) { return b.UpdateLocalTime(time); });
}

const char* hvbidi_fetch_local_time(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return Text(printer, error, [](const Bidi& b) { return CopyText(b.FetchLocalTime()); });
}

void hvbidi_update_circulation_schedule(hvbidi_printer_tag* printer,
                                        const hvbidi_circulation_schedule_tag* schedule,
                                        hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Required runs before UpdateCirculationSchedule is entered, so a null schedule throws
        // inside RunChecked and is reported through error instead of being dereferenced.
        return b.UpdateCirculationSchedule(Required(schedule));
    });
}

const char* hvbidi_fetch_circulation_schedule(hvbidi_printer_tag* printer,
                                              hvbidi_error_tag* error) {
    return Text(printer, error, [](const Bidi& b) {
        const HvBidi::CirculationScheduleReply reply = b.FetchCirculationSchedule();
        // The result is checked before conversion, so a nonzero printer result is reported as the
        // error and a failed reply's schedule is never turned into a document.
        CheckResult(reply.result);
        return CopyDocument(HvBidi::CirculationScheduleToJson(reply.schedule));
    });
}

void hvbidi_update_humidify_schedule(hvbidi_printer_tag* printer,
                                     const hvbidi_humidify_schedule_tag* schedule,
                                     hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.UpdateHumidifySchedule(Required(schedule)); });
}

const char* hvbidi_fetch_humidify_schedule(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return Text(printer, error, [](const Bidi& b) {
        const HvBidi::HumidifyScheduleReply reply = b.FetchHumidifySchedule();
        CheckResult(reply.result);
        return CopyDocument(HvBidi::HumidifyScheduleToJson(reply.schedule));
    });
}

void hvbidi_update_humidify_extension(hvbidi_printer_tag* printer, int value,
                                      hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.UpdateHumidifyExtension(value); });
}

int hvbidi_fetch_humidify_extension(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    // WithPrinter is called directly because the value is an int; 0 is what the caller gets on
    // failure, so 0 alone does not mean success.
    return WithPrinter(printer, error, 0, [](Printer& p) {
        const HvBidi::HumidifyExtensionReply reply = Bidi(p).FetchHumidifyExtension();
        CheckResult(reply.result);
        return int{reply.value};
    });
}

void hvbidi_update_polyester_printing_expiration_time(hvbidi_printer_tag* printer,
                                                      int64_t expiration_time, int64_t printer_time,
                                                      hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error, [&](Printer& p) {
        // Both Ticks conversions run inside the lambda, left to right as a braced list guarantees,
        // so an overflowing second count is reported through error like any other refusal.
        Bidi(p).UpdatePolyesterPrintingExpirationTime(
            {Ticks(expiration_time), Ticks(printer_time)});
    });
}

const char* hvbidi_fetch_polyester_printing_expiration_time(hvbidi_printer_tag* printer,
                                                            hvbidi_error_tag* error) {
    return Text(printer, error,
                [](const Bidi& b) { return CopyText(b.FetchPolyesterPrintingExpirationTime()); });
}

}  // extern "C"
