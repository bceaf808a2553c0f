// hvq9-driver-package: writes the driver package folder that DrvInst9 installs from a build.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driverpackage/package_writer.h"

#ifndef HVQ9_VERSION
// Used when the build defines no version; `--version` prints it.
#define HVQ9_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: hvq9-driver-package OUTPUT_DIR --port-monitor FILE --port-ui FILE\n"
    "                           [--driver FILE]... [--driver-folder DIR]\n"
    "Writes a driver package: each --driver FILE under its own name, every file of the driver\n"
    "folder at its relative path, the port monitor libraries under FPort/, and the manifest\n"
    "HVQ-9.inf with the SHA-256 of every file.\n";

// Exit status 2 is kept for a wrong command line, with the usage text after the reason; a failure
// while reading or writing files returns 1 instead.
int Bad(const char* what) {
    std::fprintf(stderr, "hvq9-driver-package: %s\n%s", what, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    namespace dp = driverpackage;
    using hv::spooler::package::Role;
    std::string out;
    std::string monitor;
    std::string ui;
    std::vector<dp::PackageEntry> entries;
    std::vector<std::string> folders;
    // Arguments are read left to right, so `--help` or `--version` ends the run with 0 only if
    // nothing before it was already refused.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("hvq9-driver-package %s\n", HVQ9_VERSION);
            return 0;
        }
        if (arg == "--port-monitor" || arg == "--port-ui" || arg == "--driver" ||
            arg == "--driver-folder") {
            // An option given last, with no value after it, is refused here rather than reading
            // past argv.
            if (i + 1 >= argc)
                return Bad("an option needs its value");
            const std::string value = argv[++i];
            if (arg == "--port-monitor") {
                monitor = value;
            } else if (arg == "--port-ui") {
                ui = value;
            } else if (arg == "--driver") {
                // A driver file is listed under its base name, so "build/x/HVQ9Uni.so" becomes
                // "HVQ9Uni.so"; two with the same base name are refused later as listed twice.
                entries.push_back(
                    {Role::Driver, std::filesystem::path(value).filename().string(), value});
            } else {
                folders.push_back(value);
            }
            continue;
        }
        if (!arg.empty() && arg.front() == '-') {
            std::fprintf(stderr, "hvq9-driver-package: unknown argument '%s'\n", argv[i]);
            return 2;
        }
        if (!out.empty())
            return Bad("one output folder only");
        out = arg;
    }
    if (out.empty() || monitor.empty() || ui.empty())
        return Bad("the output folder and both port monitor libraries are needed");
    std::string error;
    // Folders are expanded only after every argument is read, so the manifest lists the `--driver`
    // files first, then each folder's files in the order the folders were given.
    for (const std::string& folder : folders) {
        if (!dp::DriverFolderEntries(folder, entries, &error)) {
            std::fprintf(stderr, "hvq9-driver-package: %s\n", error.c_str());
            return 1;
        }
    }
    // The two monitor libraries always come last, at their fixed FPort paths.
    entries.push_back({Role::Monitor, std::string(dp::kPortMonitorPath), monitor});
    entries.push_back({Role::Monitor, std::string(dp::kPortUiPath), ui});
    const std::vector<std::string> models{std::string(dp::kModel)};
    if (!dp::WritePackage(out, models, entries, &error)) {
        std::fprintf(stderr, "hvq9-driver-package: %s\n", error.c_str());
        return 1;
    }
    // The count includes the two monitor libraries.
    std::printf("driver package written: %s (%zu files)\n", out.c_str(), entries.size());
    return 0;
}
