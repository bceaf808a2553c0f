// The printer's log and parts log: both are streamed to the caller while they arrive. The log comes
// as numbered records that may arrive out of order; the parts log as one record, a 36-byte header
// followed by the log bytes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <ratio>
#include <string>
#include <vector>

#include "protocol/packet.h"
#include "reports/record_view.h"

namespace HvBidi {

// The caller's sink for log bytes, valid only during the call; false asks for no more (the log
// fetch honours it, the parts-log fetches do not). The parts log ends with a call (null, 0).
using LogDataCallback = std::function<bool(const std::uint8_t* data, std::uint64_t size)>;

// The start time of a parts-log request: 100 ns ticks since 1970-01-01 00:00 UTC.
using PartsLogTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using PartsLogTime = std::chrono::time_point<std::chrono::system_clock, PartsLogTicks>;

inline constexpr std::uint16_t kFetchLogTag = 35;
inline constexpr std::uint16_t kLogRecordTag = 6;
inline constexpr std::uint16_t kFetchPartsLogTag = 151;
// The answer tags of the two parts-log exports; the request is the same for both.
inline constexpr std::uint32_t kPartsLogReplyTag = 97;
inline constexpr std::uint32_t kPartsLogCommonReplyTag = 112;

inline constexpr std::size_t kLogRecordHeaderSize = 16;
inline constexpr std::size_t kPartsLogHeaderSize = 36;
// Records that came before their turn are copied; the printer's numbering must not make us hold
// more than this.
inline constexpr std::uint64_t kMaxHeldLogBytes = 64ull << 20;
// What one held record counts against that bound besides its data.
inline constexpr std::uint64_t kHeldRecordCost = 64;

// One log record: a view into the record data it was parsed from.
struct LogRecord {
    std::uint32_t sequence = 0;
    std::uint32_t length = 0;  // the declared data length
    bool last = false;
    hv::bytes::Bytes data;
};

// Data shorter than 16 bytes or than 16 + its declared length raises 1006; bytes beyond the
// declared length are ignored.
LogRecord ParseLogRecord(hv::bytes::Bytes record);

// Hands the data of log records to the callback in sequence order, holding back those that come
// early. Records of another tag, and every record once the last one has been delivered, are
// ignored; a record numbered below the expected one, or a second copy of a held one, is dropped.
class LogCollector {
  public:
    explicit LogCollector(const LogDataCallback& callback) : callback_(callback) {}

    void OnRecord(const Command& record);

    // The record with the last flag has been delivered in order.
    bool done() const { return done_; }
    // The callback has returned false; records are still counted.
    bool stopped() const { return stopped_; }
    std::uint64_t expected() const { return expected_; }
    std::size_t held() const { return held_.size(); }

  private:
    struct Held {
        bool last = false;
        std::vector<std::uint8_t> data;
    };

    // Delivers one record's data in turn; true when it was the last.
    bool Deliver(hv::bytes::Bytes data, bool last);
    void Hold(const LogRecord& record);

    LogDataCallback callback_;
    std::uint64_t expected_ = 0;
    bool stopped_ = false;
    bool done_ = false;
    std::map<std::uint64_t, Held> held_;  // by sequence number
    std::uint64_t held_bytes_ = 0;
};

// The parts-log header as decoded, with the number of log bytes that followed it.
struct PartsLog {
    std::int32_t result = 0;
    std::uint64_t log_size = 0;
    std::string digits_18_code;
    std::string serial_number;
};

// Fewer than 4 bytes: 1006. A non-zero result code returns it with empty texts; result 0 needs
// all 36 bytes (else 1006).
PartsLog ParsePartsLogHeader(const std::uint8_t* bytes, std::size_t length);

// {"digits_18_code", "log_size", "serial_number"}.
nlohmann::json PartsLogHeaderToJson(const PartsLog& log);

// Takes the chunks of one parts-log answer: collects the header, passes the log bytes after it to
// the callback and ends it with (null, 0). Chunks after the answer's end call are ignored.
class PartsLogState {
  public:
    PartsLogState(std::uint32_t expected_tag, const LogDataCallback& callback)
        : expected_tag_(expected_tag), callback_(callback) {}

    std::uint32_t expected_tag() const { return expected_tag_; }

    // One chunk, or (null, 0) at the answer's end. A header cut short raises 1006 at the end.
    void Feed(const std::uint8_t* data, std::uint64_t size);

    // The end call of an answer has been taken.
    bool ended() const { return ended_; }
    const PartsLog& log() const { return log_; }

    // The document of an ended answer with result 0, serialised compactly. No answer of the
    // expected tag raises 1006, a non-zero result code raises that code.
    std::string Document() const;

  private:
    std::uint32_t expected_tag_;
    LogDataCallback callback_;
    std::array<std::uint8_t, kPartsLogHeaderSize> header_{};
    std::size_t fill_ = 0;
    bool header_complete_ = false;
    bool ended_ = false;
    PartsLog log_;
};

// Whole seconds since 2000-01-01 00:00:00 UTC, truncated toward zero, as the low 32 bits sent.
std::uint32_t PartsLogSeconds(const PartsLogTime& start);
// The 8-byte request payload: the seconds and the count, both big-endian.
std::vector<std::uint8_t> PartsLogRequestPayload(const PartsLogTime& start, std::uint32_t count);

// The parts-log request: one record of tag 151 with the payload above.
Packet MakeFetchPartsLogCommand(const PartsLogTime& start, std::uint32_t count, std::uint32_t id);

}  // namespace HvBidi
