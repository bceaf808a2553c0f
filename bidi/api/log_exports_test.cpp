// The log exports end to end: the shared library against a fake printer on loopback.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hvbidi.h"
#include "testing/export_testing.h"
#include "testing/fake_printer.h"

namespace {

using hvtest::Bytes;
using hvtest::RecordBuilder;
using hvtest::api::Answer;
using hvtest::api::Library;

// What the caller's callback was given: each call's bytes, the end call (null) as nullopt.
struct Sink {
    // One entry per callback call, in call order; nullopt stands for the call made with null data.
    std::vector<std::optional<Bytes>> calls;
    // Collect returns this, so false tells the export to stop after the first call.
    bool keep_going = true;
};

// Has the signature of hvbidi_data_callback. A call with null data must come with size 0.
bool Collect(void* context, const unsigned char* data, uint64_t size) {
    auto* sink = static_cast<Sink*>(context);
    if (data == nullptr) {
        EXPECT_EQ(size, 0u);
        sink->calls.emplace_back(std::nullopt);
    } else {
        sink->calls.emplace_back(Bytes(data, data + size));
    }
    return sink->keep_going;
}

// A tag 6 log record holds a big-endian zero word, the sequence number, the data length, a
// one-byte last flag padded with three zeros, and then the data. For example, LogRecord(2, {5},
// true) carries length 1 and flag 1.
hvtest::Record LogRecord(std::uint32_t sequence, const Bytes& data, bool last) {
    return RecordBuilder(6)
        .BE32(0)
        .BE32(sequence)
        .BE32(static_cast<std::uint32_t>(data.size()))
        .U8(last ? 1 : 0)
        .Zeros(3)
        .Append(data);
}

// A parts-log answer holds the result, the code in an 18-byte field, two zero bytes, the serial
// "XYZ" in a 12-byte field, and then the log bytes. The header document echoes the code and the
// serial, and counts the appended bytes as log_size.
hvtest::Record PartsLogRecord(std::uint16_t tag, std::int32_t result, std::string_view code,
                              const Bytes& log) {
    return RecordBuilder(tag)
        .Result(result)
        .FixedText(code, 18)
        .Zeros(2)
        .FixedText("XYZ", 12)
        .Append(log);
}

// Ten bytes, which is why the header documents below expect log_size 10.
const Bytes kLog = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr std::int64_t kThirtySeconds = 946684830;  // 2000-01-01 00:00:30 UTC
// The request body every parts-log export must send for kThirtySeconds and a count of 5, compared
// byte for byte.
const Bytes kThirtySecondsFiveEntries = {0, 0, 0, 0x1E, 0, 0, 0, 5};

using PartsLogFn = decltype(::hvbidi_fetch_parts_log);

struct LogOutcome {
    std::int32_t code = 0;
    const char* detail = nullptr;
    std::optional<std::string> text;
};

class LogExports : public hvtest::api::Fixture {
  protected:
    // hvbidi_fetch_log returns nothing, so only the error record is kept. The seeded 4242 and
    // "stale" show whether the export overwrote it.
    void FetchLog(hvbidi_printer_tag* handle, hvbidi_data_callback callback) {
        const Library& lib = lib_;
        hvbidi_error_tag error{4242, "stale"};
        CALL(hvbidi_fetch_log, handle, callback, &sink_, &error);
        outcome_ = {error.code, error.detail, std::nullopt};
    }
    // Every parts-log export is called through PartsLogFn with kThirtySeconds and a count of 5.
    // The returned header text is copied and then freed through the library.
    void FetchPartsLog(const char* name, hvbidi_printer_tag* handle,
                       hvbidi_data_callback callback) {
        hvbidi_error_tag error{4242, "stale"};
        const char* text =
            lib_.Get<PartsLogFn>(name)(handle, kThirtySeconds, 5, callback, &sink_, &error);
        outcome_ = {error.code, error.detail, std::nullopt};
        if (text != nullptr) {
            outcome_.text = text;
            lib_.Get<decltype(::hvbidi_free_string)>("hvbidi_free_string")(text);
        }
    }

    Sink sink_;
    LogOutcome outcome_;
};

TEST_F(LogExports, TheLogReachesTheCallbackInSequenceOrder) {
    // The records arrive as 0, 2, 1, but the sink must see them in order 0, 1, 2. hvbidi_fetch_log
    // makes no final call with null data, unlike the parts-log exports.
    printer_.On(35, Answer({LogRecord(0, {1, 2}, false), LogRecord(2, {5}, true),
                            LogRecord(1, {3, 4}, false)}));
    FetchLog(handle_, Collect);
    EXPECT_EQ(outcome_.code, 0);
    EXPECT_EQ(outcome_.detail, nullptr);
    EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{Bytes{1, 2}, Bytes{3, 4}, Bytes{5}}));
    // One request only: tag 35 with eight zero bytes.
    EXPECT_EQ(LastRecords(), (std::vector<hvtest::Record>{{35, Bytes(8, 0)}}));
}

TEST_F(LogExports, ACallbackThatSaysStopGetsNothingMoreAndTheCallSucceeds) {
    printer_.On(35, Answer({LogRecord(0, {1}, false), LogRecord(1, {2}, true)}));
    // The callback refuses after the first record. Record 1 is never delivered, yet the code is 0,
    // because stopping is not an error.
    sink_.keep_going = false;
    FetchLog(handle_, Collect);
    EXPECT_EQ(outcome_.code, 0);
    EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{Bytes{1}}));
}

TEST_F(LogExports, ALogSpreadOverTwoFramesEndsWithTheFirst) {
    // The first record comes in a packet of its own in one frame, the rest in a second packet and
    // frame with the same id. The request expects one answered record, so the first packet ends
    // the exchange: a log whose last record is not in it is incomplete.
    hvtest::Reply reply = Answer({LogRecord(0, {1}, false), LogRecord(1, {2}, true)});
    reply.fault.two_frames = true;
    printer_.Once(35, reply);
    FetchLog(handle_, Collect);
    // The failure comes after the first record's bytes were already delivered, so a caller can
    // receive data and still see an error.
    EXPECT_EQ(outcome_.code, 1006);
    EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{Bytes{1}}));

    // A log that is whole in the first packet does not need the second.
    sink_ = Sink{};
    // This time record 0 carries the last flag, so the log is complete in the first packet.
    reply = Answer({LogRecord(0, {1}, true), LogRecord(1, {2}, false)});
    reply.fault.two_frames = true;
    printer_.Once(35, reply);
    FetchLog(handle_, Collect);
    EXPECT_EQ(outcome_.code, 0);
    EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{Bytes{1}}));
}

// Each case arms tag 151 once. The answer tag must match the export: 97 for hvbidi_fetch_parts_log
// and 112 for the common one. A mismatch gives 1006, and nothing is streamed.
TEST_F(LogExports, PartsLogsStreamTheirBytesAndReturnTheHeader) {
    struct Case {
        const char* name;
        const char* export_name;
        std::uint16_t answer_tag;
        std::int32_t result;
        std::string_view code;
        std::int32_t want;
    } cases[] = {
        {"parts log", "hvbidi_fetch_parts_log", 97, 0, "ABC", 0},
        {"common parts log", "hvbidi_fetch_parts_log_common", 112, 0, "ABC", 0},
        {"parts log answered as common", "hvbidi_fetch_parts_log", 112, 0, "ABC", 1006},
        {"common answered as parts log", "hvbidi_fetch_parts_log_common", 97, 0, "ABC", 1006},
        {"header result 3", "hvbidi_fetch_parts_log", 97, 3, "ABC", 3},
        {"code not UTF-8", "hvbidi_fetch_parts_log", 97, 0, "A\xFF", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_ = Sink{};
        printer_.Once(151, Answer({PartsLogRecord(c.answer_tag, c.result, c.code, kLog)}));
        FetchPartsLog(c.export_name, handle_, Collect);
        EXPECT_EQ(outcome_.code, c.want);
        EXPECT_EQ(LastRecords(), (std::vector<hvtest::Record>{{151, kThirtySecondsFiveEntries}}));
        // On success the log reaches the callback once, followed by the end call with null data.
        if (c.want == 0) {
            EXPECT_EQ(outcome_.detail, nullptr);
            EXPECT_EQ(outcome_.text,
                      R"({"digits_18_code":"ABC","log_size":10,"serial_number":"XYZ"})");
            EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{kLog, std::nullopt}));
            continue;
        }
        EXPECT_EQ(outcome_.text, std::nullopt);
        // "A\xFF" is not valid UTF-8, so the header cannot become a JSON document. The export
        // reports -1 with the generic detail, and the sink is not checked in that case.
        if (c.want == -1) {
            EXPECT_STREQ(outcome_.detail, "Unexpected exception was thrown");
        } else {
            EXPECT_EQ(outcome_.detail, nullptr);
            // A nonzero header result or a wrong tag fails before any log byte reaches the
            // callback.
            EXPECT_TRUE(sink_.calls.empty());
        }
    }
}

TEST_F(LogExports, TheControlChannelPartsLogTakesOnlyItsReplyCode) {
    // Only the record bytes are kept, not the tag, because the control answer gives its reply code
    // separately.
    const Bytes header = PartsLogRecord(0, 0, "ABC", {}).data;
    const Bytes failed = PartsLogRecord(0, 3, "ABC", {}).data;
    Bytes whole = header;
    whole.insert(whole.end(), kLog.begin(), kLog.end());
    // Only reply 267 with a whole header succeeds. Another reply code, or a header cut to 20
    // bytes, gives 1006, and a silent printer gives 1005. Every failure leaves the sink empty.
    struct Case {
        const char* name;
        hvtest::ControlAnswer answer;
        std::int32_t want;
    } cases[] = {
        {"reply 267", {267, whole, {}}, 0},
        {"another reply code", {268, whole, {}}, 1006},
        {"header result 3", {267, failed, {}}, 3},
        {"header cut", {267, Bytes(header.begin(), header.begin() + 20), {}}, 1006},
        {"no reply within the wait", {267, whole, {.silent = true}}, 1005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_ = Sink{};
        printer_.OnceControl(11, c.answer);
        FetchPartsLog("hvbidictrl_fetch_parts_log", handle_, Collect);
        EXPECT_EQ(outcome_.code, c.want);
        EXPECT_EQ(outcome_.detail, nullptr);
        ASSERT_FALSE(printer_.control_requests().empty());
        // The control request is 11 and carries the same body as the command-channel request.
        EXPECT_EQ(printer_.control_requests().back(),
                  (hvtest::ControlRequest{11, kThirtySecondsFiveEntries}));
        if (c.want == 0) {
            EXPECT_EQ(outcome_.text,
                      R"({"digits_18_code":"ABC","log_size":10,"serial_number":"XYZ"})");
            EXPECT_EQ(sink_.calls, (std::vector<std::optional<Bytes>>{kLog, std::nullopt}));
        } else {
            EXPECT_EQ(outcome_.text, std::nullopt);
            EXPECT_TRUE(sink_.calls.empty());
        }
    }
    // Checked once after all the cases: none of the exchanges may leave an error recorded on the
    // fake control channel.
    EXPECT_TRUE(printer_.control_errors().empty());
}

TEST_F(LogExports, NullArgumentsAreRefusedBeforeAnythingIsSent) {
    const char* const parts_logs[] = {"hvbidi_fetch_parts_log", "hvbidi_fetch_parts_log_common",
                                      "hvbidictrl_fetch_parts_log"};
    // Counted before and compared at the end: no refused call may open a connection of either
    // kind.
    const std::size_t before = printer_.connections();
    const std::size_t control_before = printer_.control_connections();
    FetchLog(nullptr, Collect);
    EXPECT_EQ(outcome_.code, 1000);
    EXPECT_STREQ(outcome_.detail, "printer");
    // Adapt refuses the null callback with code 1000 but no detail, unlike the null handle, which
    // names "printer".
    FetchLog(handle_, nullptr);
    EXPECT_EQ(outcome_.code, 1000);
    EXPECT_EQ(outcome_.detail, nullptr);
    for (const char* name : parts_logs) {
        SCOPED_TRACE(name);
        FetchPartsLog(name, nullptr, Collect);
        EXPECT_EQ(outcome_.code, 1000);
        EXPECT_STREQ(outcome_.detail, "printer");
        EXPECT_EQ(outcome_.text, std::nullopt);
        FetchPartsLog(name, handle_, nullptr);
        EXPECT_EQ(outcome_.code, 1000);
        EXPECT_EQ(outcome_.detail, nullptr);
        EXPECT_EQ(outcome_.text, std::nullopt);
        // With a null error record as well, the call must return without using the callback.
        lib_.Get<PartsLogFn>(name)(nullptr, 0, 0, Collect, &sink_, nullptr);
    }
    EXPECT_EQ(printer_.connections(), before);
    EXPECT_EQ(printer_.control_connections(), control_before);
    EXPECT_TRUE(sink_.calls.empty());
}

}  // namespace
