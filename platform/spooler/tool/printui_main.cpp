// hvq9-printui: the printer-installation entry as a program, for installers whose in-process
// call failed. Takes the printui arguments one per argument: /ia /m MODEL /f INF [/h ENV].
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "hv/driver_package.h"

#ifndef HVQ9_VERSION
#define HVQ9_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: hvq9-printui /ia /m MODEL /f INF [/h x64]\n"
    "       hvq9-printui -h | --help | --version\n"
    "Installs the printer driver MODEL from the driver package whose manifest is INF (relative\n"
    "to the current folder) into the spooler of the root folder in HVQ9_ROOT.\n";

}  // namespace

int main(int argc, char** argv) {
    // Help and version flags are honoured wherever they appear and end the program with 0 before
    // any parsing. All other arguments are collected in order as tokens. Exit codes: 2 when
    // ParsePrintUiTokens rejects the tokens, 1 when installation fails, and 0 on success.
    std::vector<std::string_view> tokens;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("hvq9-printui %s\n", HVQ9_VERSION);
            return 0;
        }
        tokens.push_back(arg);
    }
    namespace pkg = hv::spooler::package;
    const auto request = pkg::ParsePrintUiTokens(tokens);
    if (!request) {
        std::fprintf(stderr, "hvq9-printui: bad arguments\n%s", kUsage);
        return 2;
    }
    std::error_code ec;
    // The current folder is the base that the INF path is resolved against. If it cannot be read,
    // no installation is attempted and the path-not-found error is reported instead.
    const auto base = std::filesystem::current_path(ec);
    const std::uint32_t r = ec ? hv::spooler::kErrorPathNotFound
                               : pkg::InstallDriverPackage(hv::spooler::System(), *request, base);
    // A nonzero result is a spooler error code, turned into readable text by ErrorText.
    if (r != 0) {
        std::fprintf(stderr, "hvq9-printui: %s\n", hv::spooler::ErrorText(r).c_str());
        return 1;
    }
    return 0;
}
