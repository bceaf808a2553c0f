// hvq9-driver-package: writes the driver package folder that DrvInst9 installs from a build.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli.h"
#include "tools/package_writer.h"

int main(int argc, char** argv) {
    namespace dp = driverpackage;
    using hv::spooler::package::Role;
    hv::cli::Parser args("hvq9-driver-package",
                         "Writes a driver package: each --driver FILE under its own name, every "
                         "file of the driver folder at its relative path, the port monitor "
                         "libraries under FPort/, and the manifest HVQ-9.inf with the SHA-256 of "
                         "every file.");
    // Both port monitor options are required, so Parse refuses a command without them; --driver
    // and --driver-folder may each be given any number of times, including none.
    args.Option("port-monitor", "FILE", "the port monitor library")
        .Required()
        .Option("port-ui", "FILE", "the port monitor's settings library")
        .Required()
        .Option("driver", "FILE", "a driver file")
        .Repeatable()
        .Option("driver-folder", "DIR", "a driver folder whose files all go in")
        .Repeatable()
        .Positional("OUTPUT_DIR", "the package folder to write");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    const std::string out = args.Arg("OUTPUT_DIR");
    const std::string monitor = args.Value("port-monitor");
    const std::string ui = args.Value("port-ui");
    std::vector<dp::PackageEntry> entries;
    // Each --driver file is placed by its bare file name, while the full path given on the command
    // line stays as the file to read.
    for (const std::string& file : args.Values("driver")) {
        entries.push_back({Role::Driver, std::filesystem::path(file).filename().string(), file});
    }
    const std::vector<std::string> folders = args.Values("driver-folder");
    std::string error;
    // Every folder's files are appended to the same entries; the first folder that fails stops the
    // program, and no package is written.
    for (const std::string& folder : folders) {
        if (!dp::DriverFolderEntries(folder, entries, &error)) {
            std::fprintf(stderr, "hvq9-driver-package: %s\n", error.c_str());
            return 1;
        }
    }
    // The monitor libraries come last, under the fixed package paths kPortMonitorPath and
    // kPortUiPath rather than under their own file names.
    entries.push_back({Role::Monitor, std::string(dp::kPortMonitorPath), monitor});
    entries.push_back({Role::Monitor, std::string(dp::kPortUiPath), ui});
    // The manifest names the single model kModel, whichever driver files were given.
    const std::vector<std::string> models{std::string(dp::kModel)};
    if (!dp::WritePackage(out, models, entries, &error)) {
        std::fprintf(stderr, "hvq9-driver-package: %s\n", error.c_str());
        return 1;
    }
    // The count includes the two monitor entries, so it is never below 2.
    std::printf("driver package written: %s (%zu files)\n", out.c_str(), entries.size());
    return 0;
}
