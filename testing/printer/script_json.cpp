#include "hvtest/fake_printer.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace hvtest {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

Bytes FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("script: odd number of hex digits");
    }
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            throw std::runtime_error("script: not a hex digit in '" + hex + "'");
        }
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::uint16_t Tag(const nlohmann::json& j) {
    const auto v = j.get<std::int64_t>();
    if (v < 0 || v > 0xFFFF) {
        throw std::runtime_error("script: tag " + std::to_string(v) + " is not 16-bit");
    }
    return static_cast<std::uint16_t>(v);
}

Fault ReadFault(const nlohmann::json& j) {
    Fault f;
    f.delay = Milliseconds(j.value("delay_ms", 0));
    f.silent = j.value("silent", false);
    f.close_without_reply = j.value("close_without_reply", false);
    if (j.value("garbage_before_frame", false)) {
        f.before_frame = Fault::Garbage();
    }
    if (j.value("garbage", false)) {
        f.before_packet = Fault::Garbage();
    }
    if (j.contains("command_id")) {
        f.command_id = j["command_id"].get<std::uint32_t>();
    }
    if (j.contains("result_code")) {
        f.result_code = j["result_code"].get<std::int32_t>();
    }
    f.two_frames = j.value("two_frames", false);
    f.segment_size = j.value("segment_size", std::size_t{0});
    if (j.contains("close_after")) {
        f.close_after = j["close_after"].get<std::size_t>();
    }
    f.reset = j.value("reset", false);
    return f;
}

ControlFault ReadControlFault(const nlohmann::json& j) {
    ControlFault f;
    f.delay = Milliseconds(j.value("delay_ms", 0));
    f.silent = j.value("silent", false);
    f.before_frame = FromHex(j.value("before_frame_hex", std::string()));
    if (j.contains("close_after")) {
        f.close_after = j["close_after"].get<std::size_t>();
    }
    f.keep_open = j.value("keep_open", false);
    return f;
}

void LoadControlEntry(ControlScript& control, const nlohmann::json& entry) {
    const std::uint16_t code = Tag(entry.at("request"));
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

}  // namespace

void LoadScriptJson(Script& script, ControlScript& control, const std::string& json_text) {
    try {
        const nlohmann::json root = nlohmann::json::parse(json_text);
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

}  // namespace hvtest
