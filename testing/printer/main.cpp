// hvq9-fake-printer ADDRESS [SCRIPT]: serves the fake printer on ADDRESS until SIGINT or
// SIGTERM. It starts as a healthy HVQ-9 at rest (hvtest::LoadPrinterState), which reports back
// what the tools write for as long as it runs; a script's entries take the place of its answers.
// Any other request tag is answered with result code 0, every control request with its code + 256
// and four zero bytes. Raw print jobs (port 9100, or
// --raw-port) are kept as files, one per job, for whoever sent them to read.
//
// The script's form is that of hvtest::LoadScriptJson.
#include "platform/cli.h"
#include "testing/fake_printer.h"
#include "testing/loopback.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-fake-printer",
                         "Serves a fake HVQ-9 printer on a loopback address until interrupted, a "
                         "healthy printer at rest unless a script says otherwise: "
                         "the command port 48000, the control port 48001 and the raw print port "
                         "9100, which keeps every job it receives as a file raw-job-N.prn in the "
                         "jobs folder (N counts from 1 and never overwrites a file) and says so "
                         "on standard output.");
    args.Option("raw-port", "N", "the raw print port (default 9100)")
        .Range(1, 65535)
        .Option("jobs", "DIR", "where received jobs are kept (default: the current folder)")
        .Positional("ADDRESS", "the IPv4 address to listen on, e.g. 127.0.0.2")
        .OptionalPositional("SCRIPT", "a JSON file of scripted replies and faults");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the listener threads start, so that only sigwait below sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        hvtest::FakePrinter printer{args.Arg("ADDRESS")};
        hvtest::LoadPrinterState(printer.script(), printer.control_script());
        if (const std::string script = args.Arg("SCRIPT"); !script.empty()) {
            hvtest::LoadScriptFile(printer.script(), printer.control_script(), script);
        }
        const auto rawPort = static_cast<std::uint16_t>(
            args.Has("raw-port") ? args.Number("raw-port") : hvtest::RawPortHandler::kPort);
        const std::filesystem::path jobs = args.Has("jobs") ? args.Value("jobs") : ".";
        std::error_code ec;
        if (!std::filesystem::is_directory(jobs, ec)) {
            return args.Fail("--jobs '" + jobs.string() + "': not a folder");
        }
        hvtest::RawPortHandler raw(std::filesystem::absolute(jobs, ec));
        raw.OnJob([](const hvtest::RawPortHandler::Received& r) {
            if (r.error.empty()) {
                std::printf("raw job of %zu bytes kept in %s\n", r.bytes, r.file.c_str());
            } else {
                std::printf("raw job of %zu bytes not kept: %s\n", r.bytes, r.error.c_str());
            }
            std::fflush(stdout);
        });
        int error = 0;
        hv::UniqueFd fd = hvtest::ListenTcp(printer.address(), rawPort, error);
        if (!fd) {
            std::fprintf(stderr, "hvq9-fake-printer: raw port %s:%u: %s\n",
                         printer.address().c_str(), unsigned{rawPort}, std::strerror(error));
            return 1;
        }
        hvtest::Listener rawListener(std::move(fd), raw);
        std::printf("listening on %s:%u, %s:%u and %s:%u (raw jobs kept in %s)\n",
                    printer.address().c_str(), unsigned{hvtest::FakePrinter::kCommandPort},
                    printer.address().c_str(), unsigned{hvtest::FakePrinter::kControlPort},
                    printer.address().c_str(), unsigned{rawPort},
                    std::filesystem::absolute(jobs, ec).c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        std::printf("%zu requests, %zu control requests, %zu raw jobs\n", printer.requests().size(),
                    printer.control_requests().size(), raw.received().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hvq9-fake-printer: %s\n", e.what());
        return 1;
    }
    return 0;
}
