// Writes the maintenance tool's built-in check-pattern jobs as <id>.znp into a folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "check_patterns.h"
#include "platform/cli.h"

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9_check_patterns_gen",
                         "Writes the maintenance tool's built-in check-pattern jobs as <id>.znp.");
    args.Positional("FOLDER", "the folder to write the jobs into (made when missing)");
    // When Parse yields a value, main returns it as the exit status before the folder is touched.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    const std::filesystem::path dir = args.Arg("FOLDER");
    std::error_code ec;
    // The error_code overload does not throw. A folder that cannot be made only shows up later as
    // a failed write of the first job.
    std::filesystem::create_directories(dir, ec);
    for (const auto& job : checkpatterns::Jobs()) {
        const auto bytes = checkpatterns::BuildJob(job.id);
        const auto path = dir / (std::to_string(job.id) + ".znp");
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        // An empty job counts as a failure, so the run stops with status 1 and leaves an empty
        // file behind; files written before it stay in place.
        if (bytes.empty() || !f) {
            std::fprintf(stderr, "hvq9_check_patterns_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
