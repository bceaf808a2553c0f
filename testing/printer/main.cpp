// hvq9-fake-printer ADDRESS [SCRIPT.json]: serves the fake printer on ADDRESS until SIGINT or
// SIGTERM. Without a script every request tag is answered with result code 0, every control
// request with its code + 256 and four zero bytes.
//
// The script's form is that of hvtest::LoadScriptJson.
#include "hvtest/fake_printer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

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
            hvtest::LoadScriptFile(printer.script(), printer.control_script(), argv[2]);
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
