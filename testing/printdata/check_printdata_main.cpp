// hvq9-check-printdata: checks print-data files (job files, spooled pages, the built-in
// check-pattern jobs) with the stream checker and prints a summary and every problem of each.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hv/cli.h"
#include "hvtest/printdata_check.h"

#if HVQ9_HAVE_PREVIEW_TABLE
#include "hvtest/engine_preview_size.h"
#endif

namespace {

// Larger files are refused rather than read: the largest page of the largest platen is far less.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;

// Reads the whole file into out, or sets why and returns false; opening with ate puts the position
// at the end, so tellg gives the size.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& why) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) {
        why = "cannot open the file";
        return false;
    }
    const std::streamoff size = f.tellg();
    // A failed tellg gives -1, which is refused here along with any size above kMaxFileBytes; this
    // also keeps the size within range for the casts below.
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxFileBytes) {
        why = "the file is larger than 1 GiB";
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    // The ate mode left the position at the end, so it goes back to the start before reading.
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(out.data()), size)) {
        why = "cannot read the file";
        return false;
    }
    return true;
}

// For example, Plural(1, "page") gives "1 page", Plural(3, "row") gives "3 rows", and a count of 0
// also takes the plural.
std::string Plural(std::size_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// Prints one line for the file, one line per page and then one line per problem, each with the
// byte offset from the report.
void PrintSummary(const std::string& path, const hvtest::printdata::CheckReport& report) {
    std::printf("%s: %s, %s\n", path.c_str(), report.ok ? "ok" : "problems",
                Plural(report.pages.size(), "page").c_str());
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        const auto& p = report.pages[i];
        // The page's rows are summed over all of its channel blocks.
        std::size_t rows = 0;
        for (const auto& c : p.channels) {
            rows += c.rows;
        }
        // A page with preview bytes shows the preview's size; one with no preview bytes but a
        // nonzero arrangement shows as an empty preview, and when both are zero it shows "no
        // preview".
        std::string preview = "no preview";
        if (p.previewBytes != 0) {
            preview =
                "preview " + std::to_string(p.previewWidth) + "x" + std::to_string(p.previewHeight);
        } else if (p.arrangement != 0) {
            preview = "empty preview";
        }
        // Pages are numbered from 1 for the reader, while the offset is printed as the checker
        // reports it.
        std::printf("  page %zu at byte %zu: %s, %s, %s, %s\n", i + 1, p.offset,
                    Plural(p.channelCount, "channel").c_str(),
                    Plural(p.channels.size(), "block").c_str(), Plural(rows, "row").c_str(),
                    preview.c_str());
    }
    for (const auto& problem : report.problems) {
        std::printf("  problem at byte %zu: %s\n", problem.offset, problem.text.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-check-printdata",
                         "Checks print-data files record by record and names every problem.");
    args.Flag("built-in",
              "read the files as the maintenance tool's built-in check-pattern jobs (up to 19 "
              "channels, a fixed job-name field, adjustment-step records)");
    args.Rest("FILE", "the print-data files to check", true);
    // A value from Parse is the exit status to stop with at once; an empty result means the
    // arguments are good.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    hvtest::printdata::CheckOptions options;
    options.builtInJobs = args.Has("built-in");
#if HVQ9_HAVE_PREVIEW_TABLE
    // Only builds with the preview table hand the checker a preview-size function; other builds
    // keep the CheckOptions default.
    options.previewSize = hvtest::printdata::EnginePreviewSize;
#endif
    // A file that cannot be read counts as a problem, and checking goes on with the next file.
    bool problems = false;
    for (const std::string& path : args.Args()) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        if (!ReadFile(path, bytes, why)) {
            std::printf("%s: problems\n  %s\n", path.c_str(), why.c_str());
            problems = true;
            continue;
        }
        const auto report = hvtest::printdata::CheckPrintData(bytes, options);
        PrintSummary(path, report);
        problems = problems || !report.ok;
    }
    // The exit status is 1 when any file could not be read or had problems, and 0 otherwise.
    return problems ? 1 : 0;
}
