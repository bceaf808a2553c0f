// Fuzz target for the log collector and the parts-log state: whatever records or chunks the
// printer sends, delivery stays in order, bounded and consistent, and the only failure is 1006
// (or the printer's own header result).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/log_commands.h"
#include "error/error.h"
#include "protocol/reply.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsInvalidReply(const HvBidi::Error& e) {
    return e.code() == HvBidi::Error::kInvalidReply;
}

// Records as [control][length][bytes]: control bit 0 picks another tag, bit 1 puts the small
// number control >> 2 in the sequence field so that the numbers meet.
void FuzzCollector(const std::uint8_t* data, std::size_t size, bool stop_early) {
    std::uint64_t calls = 0;
    std::uint64_t delivered = 0;
    bool said_stop = false;
    HvBidi::LogCollector collector([&](const std::uint8_t*, std::uint64_t n) {
        Check(!said_stop);
        ++calls;
        delivered += n;
        said_stop = stop_early && calls == 2;
        return !said_stop;
    });
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t control = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        HvBidi::Command record{static_cast<std::uint16_t>((control & 1) != 0 ? 7 : 6),
                               {data + at + 2, data + at + 2 + length}};
        if ((control & 2) != 0 && record.data.size() >= 8) {
            record.data[4] = record.data[5] = record.data[6] = 0;
            record.data[7] = static_cast<std::uint8_t>(control >> 2);
        }
        at += 2 + length;
        const bool was_done = collector.done();
        const std::uint64_t calls_before = calls;
        try {
            collector.OnRecord(record);
        } catch (const HvBidi::Error& e) {
            Check(IsInvalidReply(e));
            return;
        }
        Check(!was_done || calls == calls_before);
        Check(collector.stopped() ? calls <= collector.expected() : calls == collector.expected());
    }
    Check(delivered <= size);
}

// The rest of the input is one answer, fed in chunks of the size the second byte gives (0: the
// exchange's 1024), then the end call.
void FuzzPartsLog(const std::uint8_t* data, std::size_t size) {
    const std::size_t step = size > 1 && data[1] != 0 ? data[1] : HvBidi::kChunkSize;
    const std::uint8_t* answer = data + std::min<std::size_t>(size, 2);
    const std::size_t length = size - std::min<std::size_t>(size, 2);
    std::uint64_t delivered = 0;
    int ends = 0;
    HvBidi::PartsLogState state(97, [&](const std::uint8_t* d, std::uint64_t n) {
        Check(ends == 0);
        if (d == nullptr) {
            Check(n == 0);
            ++ends;
        } else {
            Check(n > 0);
            delivered += n;
        }
        return false;
    });
    try {
        for (std::size_t at = 0; at < length; at += step) {
            state.Feed(answer + at, std::min(step, length - at));
        }
        state.Feed(nullptr, 0);
        state.Feed(answer, length);  // a second answer is not taken
        state.Feed(nullptr, 0);
    } catch (const HvBidi::Error& e) {
        Check(IsInvalidReply(e) && ends == 0 && delivered == 0);
        return;
    }
    Check(delivered == state.log().log_size);
    const bool failed = state.log().result != 0;
    Check(failed ? delivered == 0 && ends == 0 : ends == 1);
    Check(failed || delivered == length - HvBidi::kPartsLogHeaderSize);
    try {
        const std::string document = state.Document();
        Check(!failed && nlohmann::json::parse(document)["log_size"] == delivered);
    } catch (const HvBidi::Error& e) {
        Check(failed && e.code() == state.log().result);
    } catch (const nlohmann::json::exception&) {
        Check(!failed);  // a header text that is not UTF-8
    }
}

}  // namespace

// The first byte picks the target: bit 0 the parts-log state, else the collector, whose callback
// says stop on its second call when bit 7 is set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t mode = size > 0 ? data[0] : 0;
    if ((mode & 1) != 0) {
        FuzzPartsLog(data, size);
    } else {
        FuzzCollector(data + std::min<std::size_t>(size, 1), size - std::min<std::size_t>(size, 1),
                      (mode & 0x80) != 0);
    }
    return 0;
}
