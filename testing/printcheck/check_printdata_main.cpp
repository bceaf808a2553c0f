// hvq9-check-printdata: checks print-data files (job files, spooled pages, the built-in
// check-pattern jobs) with the stream checker and prints a summary and every problem of each.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/cli.h"
#include "platform/quoted.h"
#include "platform/read_only_file.h"
#include "testing/printdata_check.h"

#if HVQ9_HAVE_PREVIEW_TABLE
#include "testing/engine_preview_size.h"
#endif

namespace {

// Larger files are refused rather than read: the largest page of the largest platen is far less.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;

// Reads a whole print-data file; false with the reason when the path names no regular file or
// one too large. Opened without waiting, so that a pipe given as a file cannot hold the checker.
bool ReadFile(const std::string& path, std::string& out, std::string& why) {
    const hv::ReadOnlyFile file(path);
    const int error = file.error();
    // Each problem found on opening returns its own reason; only kNone goes on to reading.
    switch (file.problem()) {
        case hv::FileProblem::kNone:
            break;
        case hv::FileProblem::kMissing:
            why = "no such file";
            return false;
        case hv::FileProblem::kNotRegular: {
            // The file's kind is named from its status when the status could be read; otherwise
            // the reason stays generic.
            const char* kind = file.ok() ? hv::FileKind(file.status().st_mode) : nullptr;
            why = kind ? std::string(kind) + ", not a print-data file" : "not a regular file";
            return false;
        }
        default:
            // Any other opening problem is reported with the system's text for the error number
            // saved above.
            why = std::string("cannot open it: ") + std::strerror(error);
            return false;
    }
    // At most kMaxFileBytes (1 << 30 bytes) is accepted; a longer file is reported as too large
    // rather than read.
    switch (file.ReadAll(kMaxFileBytes, out)) {
        case hv::FileProblem::kNone:
            return true;
        case hv::FileProblem::kTooLarge:
            why = "larger than 1 GiB, more than any print-data file";
            return false;
        default:
            why = "cannot read it";
            return false;
    }
}

// Adds an "s" unless n is 1: 1 gives "1 page", 0 gives "0 pages".
std::string Plural(std::size_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

void PrintSummary(const std::string& path, const hvtest::printdata::CheckReport& report) {
    std::printf("%s: %s, %s\n", hv::Quoted(path).c_str(), report.ok ? "ok" : "problems",
                Plural(report.pages.size(), "page").c_str());
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        const auto& p = report.pages[i];
        // A page's row total is summed over its channel blocks, so blocks of 100 and 50 rows print
        // as "150 rows".
        std::size_t rows = 0;
        for (const auto& c : p.channels) {
            rows += c.rows;
        }
        // Without preview bytes a page reads "empty preview" when its arrangement is nonzero and
        // "no preview" when it is zero.
        std::string preview = "no preview";
        if (p.previewBytes != 0) {
            preview =
                "preview " + std::to_string(p.previewWidth) + "x" + std::to_string(p.previewHeight);
        } else if (p.arrangement != 0) {
            preview = "empty preview";
        }
        // Pages are numbered from 1 and located by their byte offset in the file.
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
    // Parse gives a value only when the program must stop, and that value is returned as the exit
    // status.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    hvtest::printdata::CheckOptions options;
    options.builtInJobs = args.Has("built-in");
#if HVQ9_HAVE_PREVIEW_TABLE
    // Preview sizes are checked only in builds that have the preview table; otherwise the options
    // keep their default.
    options.previewSize = hvtest::printdata::EnginePreviewSize;
#endif
    bool problems = false;
    for (const std::string& path : args.Args()) {
        std::string bytes;
        std::string why;
        // An unreadable file counts as a problem but does not stop the remaining files from being
        // checked.
        if (!ReadFile(path, bytes, why)) {
            std::printf("%s: problems\n  %s\n", hv::Quoted(path).c_str(), why.c_str());
            problems = true;
            continue;
        }
        const auto report = hvtest::printdata::CheckPrintData(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), options);
        PrintSummary(path, report);
        problems = problems || !report.ok;
    }
    // Exit status 1 when any file could not be read or showed a problem, 0 otherwise.
    return problems ? 1 : 0;
}
