// hvq9-driver-data: writes a complete driver folder of generated colour and setting files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driverdata/driver_data.h"
#include "hv/cli.h"
#include "hv/folders.h"

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-driver-data",
                         "Writes a complete driver folder of generated colour and setting files.");
    args.OptionalPositional("FOLDER",
                            "where to write (default: the driver folder under $HVQ9_ROOT)");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    // The user's real data folder is written only when asked for by HVQ9_ROOT.
    const char* root = std::getenv("HVQ9_ROOT");
    if (args.Arg("FOLDER").empty() && (root == nullptr || *root == '\0')) {
        return args.Fail("missing FOLDER (or set HVQ9_ROOT to write its driver folder)");
    }
    const std::filesystem::path folder = args.Arg("FOLDER").empty()
                                             ? hv::folders::DriverDir()
                                             : std::filesystem::path(args.Arg("FOLDER"));
    std::string error;
    if (!driverdata::WriteDriverFolder(folder, &error)) {
        std::fprintf(stderr, "hvq9-driver-data: %s\n", error.c_str());
        return 1;
    }
    std::printf("driver folder written: %s\n", folder.string().c_str());
    return 0;
}
