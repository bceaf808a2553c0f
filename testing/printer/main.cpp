// hvq9-fake-printer ADDRESS [SCRIPT]: serves the fake printer on ADDRESS until SIGINT or
// SIGTERM. Without a script every request tag is answered with result code 0, every control
// request with its code + 256 and four zero bytes.
//
// The script's form is that of hvtest::LoadScriptJson.
#include "hv/cli.h"
#include "hvtest/fake_printer.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-fake-printer",
                         "Serves a fake HVQ-9 printer on a loopback address until interrupted.");
    args.Positional("ADDRESS", "the IPv4 address to listen on, e.g. 127.0.0.2")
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
        if (const std::string script = args.Arg("SCRIPT"); !script.empty()) {
            hvtest::LoadScriptFile(printer.script(), printer.control_script(), script);
        }
        std::printf("listening on %s:%u and %s:%u\n", printer.address().c_str(),
                    unsigned{hvtest::FakePrinter::kCommandPort}, printer.address().c_str(),
                    unsigned{hvtest::FakePrinter::kControlPort});
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        std::printf("%zu requests, %zu control requests\n", printer.requests().size(),
                    printer.control_requests().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hvq9-fake-printer: %s\n", e.what());
        return 1;
    }
    return 0;
}
