/*
 * Loads a JSON test script into a Script, which maps request tags to replies, and a ControlScript,
 * which maps control codes to answers. The text is parsed by hv::json, then LoadScript walks the
 * "replies" and "control" arrays in order, sending entries marked "once" to Once and the rest to
 * On. Every number passes through Whole for type and range. Every failure, including nlohmann
 * errors from at() or a mistyped value(), surfaces as std::runtime_error starting with "script". A
 * failure partway leaves earlier entries already added.
 */
#include "testing/fake_printer.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "platform/hex.h"
#include "platform/json_read.h"

#include <stdexcept>

namespace hvtest {
namespace {

Bytes FromHex(const std::string& hex) {
    // An odd length gets its own message; any other bad digit is reported by the check below.
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("script: odd number of hex digits");
    }
    auto bytes = hv::FromHex(hex);
    if (!bytes) {
        throw std::runtime_error("script: not a hex digit in '" + hex + "'");
    }
    return std::move(*bytes);
}

// The longest delay a script may ask for: longer than any test waits, short of overflowing.
constexpr std::int64_t kMaxDelayMs = 24 * 3600 * 1000;

// A whole number within [lo, hi]; a fraction, a number out of range (1e300) or another type is
// refused before it is converted.
std::int64_t Whole(const nlohmann::json& j, const char* what, std::int64_t lo, std::int64_t hi) {
    const auto refuse = [&] {
        throw std::runtime_error(std::string("script: ") + what + " " + j.dump() +
                                 " is not a whole number from " + std::to_string(lo) + " to " +
                                 std::to_string(hi));
    };
    // nlohmann stores parsed non-negative integers as unsigned, so they are checked against hi as
    // uint64 before any cast; 10000000000000000000, over INT64_MAX, is refused rather than
    // wrapping negative.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(hi)) {
            refuse();
        }
        return static_cast<std::int64_t>(v);
    }
    // Fractions, strings, booleans and null all land here, for example 1.5 for delay_ms.
    if (!j.is_number_integer()) {
        refuse();
    }
    const auto v = j.get<std::int64_t>();
    if (v < lo || v > hi) {
        refuse();
    }
    return v;
}

// The member `name` as a whole number within [lo, hi], or `fallback` when it is absent.
std::int64_t WholeOr(const nlohmann::json& j, const char* name, std::int64_t fallback,
                     std::int64_t lo, std::int64_t hi) {
    return j.contains(name) ? Whole(j[name], name, lo, hi) : fallback;
}

// Tags are 16-bit, so 65536 is refused.
std::uint16_t Tag(const nlohmann::json& j) {
    return static_cast<std::uint16_t>(Whole(j, "tag", 0, 0xFFFF));
}

// Absent means 0; the upper bound is INT32_MAX whatever size_t can hold.
std::size_t Count(const nlohmann::json& j, const char* name) {
    return static_cast<std::size_t>(
        WholeOr(j, name, 0, 0, std::numeric_limits<std::int32_t>::max()));
}

// Delays default to 0 ms and are capped at one day by kMaxDelayMs.
Milliseconds Delay(const nlohmann::json& j) {
    return Milliseconds(WholeOr(j, "delay_ms", 0, 0, kMaxDelayMs));
}

Fault ReadFault(const nlohmann::json& j) {
    Fault f;
    f.delay = Delay(j);
    // value() with a default throws when the member exists with another type, and LoadScript turns
    // that into a script error.
    f.silent = j.value("silent", false);
    f.close_without_reply = j.value("close_without_reply", false);
    if (j.value("garbage_before_frame", false)) {
        f.before_frame = Fault::Garbage();
    }
    if (j.value("garbage", false)) {
        f.before_packet = Fault::Garbage();
    }
    if (j.contains("command_id")) {
        // Checked against the full uint32 range, so 4294967296 is refused rather than truncated.
        f.command_id = static_cast<std::uint32_t>(
            Whole(j["command_id"], "command_id", 0, std::numeric_limits<std::uint32_t>::max()));
    }
    if (j.contains("result_code")) {
        f.result_code = static_cast<std::int32_t>(Whole(j["result_code"], "result_code",
                                                        std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
    }
    f.two_frames = j.value("two_frames", false);
    f.segment_size = Count(j, "segment_size");
    // Set only when present, so an absent close_after keeps Fault's default.
    if (j.contains("close_after")) {
        f.close_after = Count(j, "close_after");
    }
    f.reset = j.value("reset", false);
    return f;
}

ControlFault ReadControlFault(const nlohmann::json& j) {
    ControlFault f;
    f.delay = Delay(j);
    f.silent = j.value("silent", false);
    f.before_frame = FromHex(j.value("before_frame_hex", std::string()));
    if (j.contains("close_after")) {
        f.close_after = Count(j, "close_after");
    }
    f.keep_open = j.value("keep_open", false);
    return f;
}

void LoadControlEntry(ControlScript& control, const nlohmann::json& entry) {
    const std::uint16_t code = Tag(entry.at("request"));
    // The third member starts empty and is filled below only when a fault is given.
    ControlAnswer answer{Tag(entry.at("reply")), FromHex(entry.value("hex", std::string())), {}};
    if (entry.contains("fault")) {
        answer.fault = ReadControlFault(entry["fault"]);
    }
    if (entry.value("once", false)) {
        control.Once(code, std::move(answer));
    } else {
        control.On(code, std::move(answer));
    }
}

void LoadScript(Script& script, ControlScript& control, const nlohmann::json& root) {
    try {
        // An explicit check gives a clearer message than value() throwing on a non-object.
        if (!root.is_object()) {
            throw std::runtime_error("script: not an object");
        }
        for (const auto& entry : root.value("replies", nlohmann::json::array())) {
            Reply reply;
            for (const auto& r : entry.value("records", nlohmann::json::array())) {
                reply.records.push_back({Tag(r.at("tag")), FromHex(r.value("hex", std::string()))});
            }
            if (entry.contains("fault")) {
                reply.fault = ReadFault(entry["fault"]);
            }
            const std::uint16_t tag = Tag(entry.at("request"));
            if (entry.value("once", false)) {
                script.Once(tag, std::move(reply));
            } else {
                script.On(tag, std::move(reply));
            }
        }
        for (const auto& entry : root.value("control", nlohmann::json::array())) {
            LoadControlEntry(control, entry);
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("script: ") + e.what());
    }
}

}  // namespace

// LoadScriptFile below differs only in reading a file and naming it in the message.
void LoadScriptJson(Script& script, ControlScript& control, const std::string& json_text) {
    const hv::json::Document doc = hv::json::Parse(json_text);
    if (!doc.ok()) {
        throw std::runtime_error(std::string("script: ") + hv::json::Describe(doc.problem));
    }
    LoadScript(script, control, doc.value);
}

void LoadScriptFile(Script& script, ControlScript& control, const std::filesystem::path& file) {
    const hv::json::Document doc = hv::json::ReadFile(file);
    if (!doc.ok()) {
        throw std::runtime_error("script " + file.string() + ": " +
                                 hv::json::Describe(doc.problem));
    }
    LoadScript(script, control, doc.value);
}

}  // namespace hvtest
