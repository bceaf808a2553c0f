// Driver-folder confinement of the files named in a job's settings.
#include "imgprcs/driver_files.h"

#include <atomic>
#include <system_error>

#include "platform/folders.h"
#include "platform/read_only_file.h"

namespace imgprcs {

namespace fs = std::filesystem;

namespace {

std::atomic<DriverFileWatch> gWatch{nullptr};

// True when `inner` is `outer` or lies below it (both already canonical).
bool IsInside(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) {
            continue;  // the trailing separator of a folder path
        }
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<fs::path> ResolveDriverFile(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(hv::folders::DriverDir(), ec);
    if (ec) {
        return std::nullopt;
    }
    // A bare name goes through the same check, so a link in the folder cannot lead out of it.
    const fs::path given{std::string(name)};
    const fs::path candidate = given.is_absolute() ? given : folder / given;
    const fs::path resolved = fs::weakly_canonical(candidate, ec);
    if (ec || resolved == folder || !IsInside(resolved, folder)) {
        return std::nullopt;
    }
    if (const DriverFileWatch watch = gWatch.load(std::memory_order_acquire)) {
        watch(resolved);
    }
    return resolved;
}

void WatchDriverFiles(DriverFileWatch watch) {
    gWatch.store(watch, std::memory_order_release);
}

std::optional<fs::path> ResolveTransferFile(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    const fs::path given{std::string(name)};
    const fs::path file = given.is_absolute() ? given : hv::folders::DriverDir() / given;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return std::nullopt;  // also a folder, a device or a pipe, which would block the reader
    }
    return file;
}

UniqueFile OpenDriverFile(std::string_view name, std::int32_t errorCode, std::int32_t& code) {
    code = errorCode;
    const std::optional<fs::path> path = ResolveDriverFile(name);
    if (!path) {
        return nullptr;
    }
    // Checked on the open file, so that a pipe put in its place meanwhile never blocks.
    UniqueFile file(hv::OpenRegularStream(*path));
    if (file) {
        code = 0;
    }
    return file;
}

}  // namespace imgprcs
