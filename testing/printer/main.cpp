// hvq9-fake-printer ADDRESS [SCRIPT.json]: serves the fake printer on ADDRESS until SIGINT or
// SIGTERM. Without a script every request tag is answered with result code 0.
//
// Script: {"replies": [{"request": 22, "once": false,
//                       "records": [{"tag": 22, "hex": "00000000"}],
//                       "fault": {"delay_ms": 0, "silent": false, "close_without_reply": false,
//                                 "garbage": false, "command_id": 7, "result_code": 3,
//                                 "two_frames": false, "segment_size": 0, "close_after": 10,
//                                 "reset": false}}]}
#include "hvtest/fake_printer.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

hvtest::Bytes FromHex(const std::string& hex) {
    hvtest::Bytes out;
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd number of hex digits");
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

hvtest::Fault ReadFault(const nlohmann::json& j) {
    hvtest::Fault f;
    f.delay = hvtest::Milliseconds(j.value("delay_ms", 0));
    f.silent = j.value("silent", false);
    f.close_without_reply = j.value("close_without_reply", false);
    if (j.value("garbage", false)) {
        f.before_packet = hvtest::Fault::Garbage();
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

void LoadScript(hvtest::FakePrinter& printer, const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file);
    }
    const nlohmann::json script = nlohmann::json::parse(in);
    for (const auto& entry : script.value("replies", nlohmann::json::array())) {
        hvtest::Reply reply;
        for (const auto& r : entry.value("records", nlohmann::json::array())) {
            reply.records.push_back(
                {r.at("tag").get<std::uint16_t>(), FromHex(r.value("hex", std::string()))});
        }
        if (entry.contains("fault")) {
            reply.fault = ReadFault(entry["fault"]);
        }
        const auto tag = entry.at("request").get<std::uint16_t>();
        if (entry.value("once", false)) {
            printer.Once(tag, std::move(reply));
        } else {
            printer.On(tag, std::move(reply));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ADDRESS [SCRIPT.json]\n", argv[0]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the listener threads start, so that only sigwait below sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        hvtest::FakePrinter printer{std::string(argv[1])};
        if (argc == 3) {
            LoadScript(printer, argv[2]);
        }
        std::printf("listening on %s:%u\n", printer.address().c_str(),
                    unsigned{hvtest::FakePrinter::kCommandPort});
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        std::printf("%zu requests\n", printer.requests().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hvq9-fake-printer: %s\n", e.what());
        return 1;
    }
    return 0;
}
