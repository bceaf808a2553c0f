/*
 * Parses log records and reassembles the log in sequence order: LogCollector delivers records that
 * arrive in turn, holds early ones in a map bounded by kMaxHeldLogBytes, and releases them as the
 * gap fills. PartsLogState takes parts-log chunks, buffers the 36-byte header across them, then
 * streams the remaining bytes to the callback. The parts-log request carries the start time as
 * seconds since the printer epoch. Bidi::FetchLog and FetchPartsLogGeneric run the exchanges and
 * feed each record or chunk into these.
 */
#include "commands/log_commands.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/bidi.h"
#include "error/error.h"

namespace HvBidi {

namespace {

// Log record header: sequence at 4, declared length at 8, last-flag byte at 12, and data from byte
// 16. Parts-log header: result at 0, an 18-byte code at 4, and a 12-byte serial at 24, which ends
// at byte 36.
constexpr std::size_t kLogSequenceOffset = 4;
constexpr std::size_t kLogLengthOffset = 8;
constexpr std::size_t kLogLastOffset = 12;
constexpr std::size_t kResultSize = 4;
constexpr std::size_t kCodeOffset = 4;
constexpr std::size_t kCodeSize = 18;
constexpr std::size_t kSerialOffset = 24;
constexpr std::size_t kSerialSize = 12;
// The tick period must be 1/kTicksPerSecond seconds for the division in PartsLogSeconds to yield
// seconds.
static_assert(PartsLogTicks::period::den == kTicksPerSecond);

}  // namespace

LogRecord ParseLogRecord(hv::bytes::Bytes record) {
    if (record.size() < kLogRecordHeaderSize) {
        throw Error::InvalidReply();
    }
    LogRecord r;
    r.sequence = ReadBE32(RecordFrom(record, kLogSequenceOffset));
    r.length = ReadBE32(RecordFrom(record, kLogLengthOffset));
    r.last = ReadByte(RecordFrom(record, kLogLastOffset)) != 0;
    // In 64 bits: a length near 2^32 must not wrap past the check.
    if (record.size() < std::uint64_t{r.length} + kLogRecordHeaderSize) {
        throw Error::InvalidReply();
    }
    // The data is a view into the caller's bytes, so it is valid only as long as they are.
    r.data = RecordPrefix(RecordFrom(record, kLogRecordHeaderSize), r.length);
    return r;
}

// Example: with 0 expected, records 2, 1 and 0 arrive in that order. Records 2 and 1 are held;
// record 0 is delivered, and then the loop below releases 1 and 2 in turn. A record that fails to
// parse throws out of here.
void LogCollector::OnRecord(const Command& record) {
    // Nothing follows the end of the log.
    if (done_ || record.tag != kLogRecordTag) {
        return;
    }
    const LogRecord r = ParseLogRecord(hv::bytes::Bytes(record.data.data(), record.data.size()));
    if (r.sequence < expected_) {
        return;  // its turn has passed; it can never be delivered
    }
    if (r.sequence > expected_) {
        Hold(r);
        return;
    }
    // Once the last record is delivered, any still-held records with higher numbers are left in
    // the map and never delivered.
    if (Deliver(r.data, r.last)) {
        return;
    }
    // Release the held records that are now in turn.
    for (auto next = held_.begin(); next != held_.end() && next->first == expected_;
         next = held_.begin()) {
        // The record is moved out before the erase, because the erase invalidates the iterator.
        const Held h = std::move(next->second);
        held_bytes_ -= h.data.size() + kHeldRecordCost;
        held_.erase(next);
        if (Deliver(hv::bytes::Bytes(h.data.data(), h.data.size()), h.last)) {
            return;
        }
    }
}

// After the callback declines, it is no longer called, but expected_ and done_ still advance, so
// ordering and end detection go on.
bool LogCollector::Deliver(hv::bytes::Bytes data, bool last) {
    if (!stopped_ && !callback_(data.data(), data.size())) {
        stopped_ = true;
    }
    ++expected_;
    done_ = last;
    return last;
}

void LogCollector::Hold(const LogRecord& record) {
    if (held_.contains(record.sequence)) {
        return;  // the first copy is delivered; a second would come after its turn
    }
    // Each entry also costs its list node, so that a flood of empty records is bounded too.
    const std::uint64_t cost = record.data.size() + kHeldRecordCost;
    if (held_bytes_ + cost > kMaxHeldLogBytes) {
        throw Error::InvalidReply();
    }
    const hv::bytes::Bytes bytes = record.data;
    // The data is copied because the LogRecord's view points into the current record, which does
    // not outlive this call.
    held_.emplace(record.sequence, Held{record.last, {bytes.begin(), bytes.end()}});
    held_bytes_ += cost;
}

PartsLog ParsePartsLogHeader(const std::uint8_t* bytes, std::size_t length) {
    if (length < kResultSize) {
        throw Error::InvalidReply();
    }
    const hv::bytes::Bytes header(bytes, length);
    PartsLog log;
    // The result is read before the full length is checked, so a short error answer still reports
    // its printer code.
    log.result = ReadBE32Signed(header);
    if (log.result != 0) {
        return log;
    }
    if (length < kPartsLogHeaderSize) {
        throw Error::InvalidReply();
    }
    log.digits_18_code = ReadText(RecordFrom(header, kCodeOffset), kCodeSize);
    log.serial_number = ReadText(RecordFrom(header, kSerialOffset), kSerialSize);
    return log;
}

nlohmann::json PartsLogHeaderToJson(const PartsLog& log) {
    return nlohmann::json{{"digits_18_code", log.digits_18_code},
                          {"log_size", log.log_size},
                          {"serial_number", log.serial_number}};
}

// Example: chunks of 20 and 30 bytes arrive. The first only fills the header to 20. The second
// takes 16 to complete the header, then passes its remaining 14 bytes to the callback, and
// log_size becomes 14.
void PartsLogState::Feed(const std::uint8_t* data, std::uint64_t size) {
    if (ended_) {
        return;
    }
    if (data == nullptr) {
        // At the end with the header incomplete, parsing either throws 1006 (fewer than 4 bytes,
        // or result 0 with fewer than 36) or yields a non-zero result, so the callback then gets
        // no end call.
        if (log_.result == 0 && !header_complete_) {
            log_ = ParsePartsLogHeader(header_.data(), fill_);
        } else if (log_.result == 0) {
            callback_(nullptr, 0);
        }
        ended_ = true;
        return;
    }
    // After a non-zero result, every further chunk is ignored until the end call.
    if (log_.result != 0) {
        return;
    }
    if (!header_complete_) {
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPartsLogHeaderSize - fill_, size));
        std::copy_n(data, take, header_.begin() + static_cast<std::ptrdiff_t>(fill_));
        fill_ += take;
        if (fill_ < kPartsLogHeaderSize) {
            return;
        }
        log_ = ParsePartsLogHeader(header_.data(), fill_);
        header_complete_ = true;
        if (log_.result != 0) {
            return;
        }
        data += take;
        size -= take;
    }
    if (size != 0) {
        callback_(data, size);
        log_.log_size += size;
    }
}

std::string PartsLogState::Document() const {
    // No end call means no answer of the expected tag arrived.
    if (!ended_) {
        throw Error::InvalidReply();
    }
    if (log_.result != 0) {
        throw Error(log_.result);
    }
    return PartsLogHeaderToJson(log_).dump();
}

std::uint32_t PartsLogSeconds(const PartsLogTime& start) {
    // (ticks - epoch ticks) / ticks per second, truncated toward zero, without forming the
    // difference, which could overflow for times far from the epoch.
    const std::int64_t ticks = start.time_since_epoch().count();
    // Example: one tick before the printer epoch, ticks / kTicksPerSecond is the epoch minus one,
    // which gives seconds of -1 and a positive rest, so it is corrected to 0, the truncation
    // toward zero of -0.1 microseconds.
    std::int64_t seconds = ticks / kTicksPerSecond - kPrinterEpochSeconds;
    const std::int64_t rest = ticks % kTicksPerSecond;
    if (seconds > 0 && rest < 0) {
        --seconds;
    } else if (seconds < 0 && rest > 0) {
        ++seconds;
    }
    // A negative count of seconds wraps modulo 2^32; -1 becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

std::vector<std::uint8_t> PartsLogRequestPayload(const PartsLogTime& start, std::uint32_t count) {
    // The buffer is kMinimumPayload zero-filled bytes, with the seconds placed at offset 0 and the
    // count at offset 4.
    std::vector<std::uint8_t> payload(kMinimumPayload, 0);
    PutBE32(payload, 0, PartsLogSeconds(start));
    PutBE32(payload, 4, count);
    return payload;
}

Packet MakeFetchPartsLogCommand(const PartsLogTime& start, std::uint32_t count, std::uint32_t id) {
    return Packet::Request(id).Add(kFetchPartsLogTag, PartsLogRequestPayload(start, count));
}

// Each record is handed to the collector as it arrives. A callback that returns false does not end
// the exchange early.
void Bidi::FetchLog(const LogDataCallback& callback) const {
    LogCollector collector(callback);
    RunEachRecord(
        [](std::uint32_t id) {
            return Packet::Request(id).Add(kFetchLogTag, ZeroPayload(kMinimumPayload));
        },
        [&collector](const Command& record) { collector.OnRecord(record); });
    // The exchange ends with the first answered packet; a log that does not end in it is cut.
    if (!collector.done()) {
        throw Error::InvalidReply();
    }
}

std::string Bidi::FetchPartsLogGeneric(std::uint32_t expected_tag, const PartsLogTime& start,
                                       std::uint32_t count, const LogDataCallback& callback) const {
    // The same request serves both parts-log exports; expected_tag decides which answer chunks are
    // fed, and chunks of any other tag are skipped.
    PartsLogState state(expected_tag, callback);
    RunEachChunk([&](std::uint32_t id) { return MakeFetchPartsLogCommand(start, count, id); },
                 [&state](unsigned tag, const unsigned char* data, std::uint64_t size) {
                     if (tag == state.expected_tag()) {
                         state.Feed(data, size);
                     }
                 });
    return state.Document();
}

}  // namespace HvBidi
