// The log exports: the printer's log and parts log, streamed to the caller's callback while they
// are read; the parts-log exports also return the header document.
#include <cstdint>

#include "api/frame.h"
#include "commands/bidi.h"
#include "commands/control_channel.h"
#include "commands/log_commands.h"
#include "hvbidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::Error;
using HvBidi::LogDataCallback;
using HvBidi::NetworkControl;
using HvBidi::PartsLogTime;
using HvBidi::Printer;
using HvBidi::api::CopyText;
using HvBidi::api::WithPrinter;
using HvBidi::api::WithPrinterVoid;

// The caller's function and context as the callable the commands take. A null function is
// refused before anything is sent.
LogDataCallback Adapt(hvbidi_data_callback callback, void* context) {
    if (callback == nullptr) {
        throw Error::InvalidArgument();
    }
    return [callback, context](const std::uint8_t* data, std::uint64_t size) {
        return callback(context, data, size);
    };
}

// Seconds since 1970 as 100 ns ticks. No range check: the product wraps instead of overflowing.
PartsLogTime StartTime(std::int64_t seconds) {
    const auto ticks = static_cast<std::uint64_t>(seconds) *
                       static_cast<std::uint64_t>(HvBidi::PartsLogTicks::period::den);
    return PartsLogTime(HvBidi::PartsLogTicks(static_cast<std::int64_t>(ticks)));
}

template <class Fetch>
const char* PartsLog(hvbidi_printer_tag* printer, hvbidi_data_callback callback, void* context,
                     hvbidi_error_tag* error, Fetch&& fetch) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr),
                       [&](Printer& p) { return CopyText(fetch(p, Adapt(callback, context))); });
}

// The command-channel parts log answered with `reply_tag`.
const char* CommandPartsLog(hvbidi_printer_tag* printer, std::uint32_t reply_tag,
                            std::int64_t start_time, std::uint32_t count,
                            hvbidi_data_callback callback, void* context, hvbidi_error_tag* error) {
    return PartsLog(
        printer, callback, context, error, [&](Printer& p, const LogDataCallback& sink) {
            return Bidi(p).FetchPartsLogGeneric(reply_tag, StartTime(start_time), count, sink);
        });
}

}  // namespace

extern "C" {

void hvbidi_fetch_log(hvbidi_printer_tag* printer, hvbidi_data_callback callback, void* context,
                      hvbidi_error_tag* error) {
    WithPrinterVoid(printer, error,
                    [&](Printer& p) { Bidi(p).FetchLog(Adapt(callback, context)); });
}

const char* hvbidi_fetch_parts_log(hvbidi_printer_tag* printer, int64_t start_time, uint32_t count,
                                   hvbidi_data_callback callback, void* context,
                                   hvbidi_error_tag* error) {
    return CommandPartsLog(printer, HvBidi::kPartsLogReplyTag, start_time, count, callback, context,
                           error);
}

const char* hvbidi_fetch_parts_log_common(hvbidi_printer_tag* printer, int64_t start_time,
                                          uint32_t count, hvbidi_data_callback callback,
                                          void* context, hvbidi_error_tag* error) {
    return CommandPartsLog(printer, HvBidi::kPartsLogCommonReplyTag, start_time, count, callback,
                           context, error);
}

const char* hvbidictrl_fetch_parts_log(hvbidi_printer_tag* printer, int64_t start_time,
                                       uint32_t count, hvbidi_data_callback callback, void* context,
                                       hvbidi_error_tag* error) {
    return PartsLog(printer, callback, context, error,
                    [&](Printer& p, const LogDataCallback& sink) {
                        return NetworkControl(p).FetchPartsLog(StartTime(start_time), count, sink);
                    });
}

}  // extern "C"
