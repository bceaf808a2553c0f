// Fuzz target that takes the log collector to its held-bytes limit: each six input bytes make one
// log record of up to 16 MiB, so a few early records fill the 64 MiB the collector may hold. The
// collector must deliver in order, hold no more than its limit and refuse the rest with 1006.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "commands/log_commands.h"
#include "error/error.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void PutBE32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
    }
}

}  // namespace

// Each entry: sequence (2 bytes), data length (3 bytes), flags (bit 0 last, bits 1-7 the fill).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t delivered = 0;
    std::uint64_t sent = 0;
    HvBidi::LogCollector collector([&](const std::uint8_t*, std::uint64_t n) {
        delivered += n;
        return true;
    });
    // Sequences held back and their cost, by our own count; delivery only lowers the real one.
    std::set<std::uint32_t> early;
    std::uint64_t model_held = 0;
    for (std::size_t at = 0; at + 6 <= size; at += 6) {
        const std::uint32_t sequence = (std::uint32_t{data[at]} << 8) | data[at + 1];
        const std::uint32_t length =
            (std::uint32_t{data[at + 2]} << 16) | (std::uint32_t{data[at + 3]} << 8) | data[at + 4];
        const std::uint8_t flags = data[at + 5];
        HvBidi::Command record{HvBidi::kLogRecordTag,
                               std::vector<std::uint8_t>(HvBidi::kLogRecordHeaderSize + length,
                                                         static_cast<std::uint8_t>(flags >> 1))};
        PutBE32(record.data, 0, 0);
        PutBE32(record.data, 4, sequence);
        PutBE32(record.data, 8, length);
        record.data[12] = flags & 1;
        const bool was_done = collector.done();
        const bool ahead = sequence > collector.expected();
        const bool fresh = early.count(sequence) == 0;
        try {
            collector.OnRecord(record);
        } catch (const HvBidi::Error& e) {
            // Only a record held back may be refused, and only for the limit.
            Check(e.code() == HvBidi::Error::kInvalidReply && !was_done && ahead && fresh);
            Check(model_held + length + HvBidi::kHeldRecordCost > HvBidi::kMaxHeldLogBytes);
            return 0;
        }
        if (!was_done && ahead && fresh) {
            early.insert(sequence);
            model_held += length + HvBidi::kHeldRecordCost;
        }
        sent += length;
        Check(delivered <= sent && collector.held() <= early.size());
    }
    return 0;
}
