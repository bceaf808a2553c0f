// hvq9-printui: the printer-installation entry as a program, for installers whose in-process
// call failed. Takes the printui arguments one per argument: /ia /m MODEL /f INF [/h ENV].
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "driver/common/driver_reads.h"
#include "platform/cli.h"
#include "platform/driver_package.h"

// Runs the printer-driver installation as a standalone program. After the parser accepts the
// arguments, ParsePrintUiTokens must recognise them as /ia /m MODEL /f INF with an optional /h;
// otherwise the run fails with a usage message. The current folder is the base for relative
// package paths. If it cannot be read, the install is skipped and that failure is reported
// instead. Any failing Status is printed to standard error with the program's prefix and gives
// exit code 1; success exits with 0.
int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-printui",
                         "Installs the printer driver MODEL from the driver package whose manifest "
                         "is INF (relative to the current folder) into the spooler of the root "
                         "folder in HVQ9_ROOT.");
    args.Rest("ARGUMENT", "the installation arguments: /ia /m MODEL /f INF [/h x64]", true);
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    const std::vector<std::string_view> tokens(args.Args().begin(), args.Args().end());
    namespace pkg = hv::spooler::package;
    const auto request = pkg::ParsePrintUiTokens(tokens);
    if (!request) {
        return args.Fail("the arguments must be /ia /m MODEL /f INF [/h x64]");
    }
    std::error_code ec;
    const auto base = std::filesystem::current_path(ec);
    const hv::spooler::Status r = ec ? hv::spooler::Fail(hv::spooler::kErrorPathNotFound,
                                                         "the current folder: " + ec.message())
                                     : pkg::InstallDriverPackage(hv::spooler::System(), *request,
                                                                 base, drvcommon::DriverReadFiles);
    if (!r) {
        std::fprintf(stderr, "hvq9-printui: %s\n", hv::spooler::ErrorText(r).c_str());
        return 1;
    }
    return 0;
}
