// hvq9-driver-data: writes a complete driver folder (default: the root folder's driver folder).
#include <cstdio>
#include <cstring>
#include <string>

#include "driverdata/driver_data.h"
#include "hv/folders.h"

int main(int argc, char** argv) {
    if (argc > 2 ||
        (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: %s [driver-folder]\n", argv[0]);
        return argc > 2 ? 2 : 0;
    }
    const std::filesystem::path folder =
        argc == 2 ? std::filesystem::path(argv[1]) : hv::folders::DriverDir();
    std::string error;
    if (!driverdata::WriteDriverFolder(folder, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("driver folder written: %s\n", folder.string().c_str());
    return 0;
}
