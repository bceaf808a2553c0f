// Writes the maintenance tool's pictures as <id>.bmp into a folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bitmaps.h"
#include "platform/cli.h"

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9_maintenance_bitmaps_gen",
                         "Writes the maintenance tool's placement drawings and print examples as "
                         "<id>.bmp.");
    args.Positional("FOLDER", "the folder to write the pictures into (made when missing)");
    // When Parse yields a value, main returns it as the exit status and makes no folder and no
    // pictures.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    const std::filesystem::path dir = args.Arg("FOLDER");
    std::error_code ec;
    // Errors are caught in ec instead of being thrown. A folder that cannot be made surfaces only
    // as the first failed picture write.
    std::filesystem::create_directories(dir, ec);
    for (const auto& picture : maintenancebitmaps::Pictures()) {
        const auto bytes = maintenancebitmaps::Draw(picture.id);
        const auto path = dir / (std::to_string(picture.id) + ".bmp");
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        // A picture that draws to zero bytes is treated like a failed write: the loop stops at
        // once with status 1 and earlier pictures stay on disk.
        if (bytes.empty() || !f) {
            std::fprintf(stderr, "hvq9_maintenance_bitmaps_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
