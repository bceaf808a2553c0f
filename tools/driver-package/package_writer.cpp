#include "tools/package_writer.h"

#include <algorithm>
#include <cerrno>

#include "platform/folders.h"
#include "platform/read_only_file.h"

namespace driverpackage {

namespace fs = std::filesystem;
namespace pkg = hv::spooler::package;

namespace {

bool Refuse(std::string* error, std::string what) {
    if (error)
        *error = std::move(what);
    return false;
}

}  // namespace

bool DriverFolderEntries(const fs::path& folder, std::vector<PackageEntry>& out,
                         std::string* error) {
    std::error_code ec;
    std::vector<PackageEntry> found;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Links are not followed (into another tree, or round in a loop), and nothing that is
        // not a plain file is left out unsaid.
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec)
            break;
        if (type == fs::file_type::directory)
            continue;
        if (type == fs::file_type::symlink)
            return Refuse(error, it->path().string() + ": a symbolic link");
        if (type != fs::file_type::regular)
            return Refuse(error, it->path().string() + ": not a regular file");
        const std::string path = it->path().lexically_relative(folder).generic_string();
        if (!pkg::ValidPackagePath(path))
            return Refuse(error, path + ": not a plain package path");
        found.push_back({pkg::Role::Driver, path, it->path()});
    }
    if (ec)
        return Refuse(error, folder.string() + ": " + ec.message());
    std::sort(found.begin(), found.end(),
              [](const PackageEntry& a, const PackageEntry& b) { return a.path < b.path; });
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

bool WritePackage(const fs::path& out, std::span<const std::string> models,
                  std::span<const PackageEntry> entries, std::string* error) {
    // A package holds its own files only: what an earlier run or anybody else left in the folder
    // would sit beside them unlisted.
    std::error_code ec;
    if (fs::symlink_status(out, ec).type() != fs::file_type::not_found) {
        const bool empty = !ec && fs::is_empty(out, ec);
        if (ec)
            return Refuse(error, out.string() + ": " + ec.message());
        if (!empty)
            return Refuse(error, out.string() + ": the folder is not empty");
    }
    pkg::Manifest manifest;
    manifest.models.assign(models.begin(), models.end());
    for (const PackageEntry& e : entries) {
        if (!pkg::ValidPackagePath(e.path))
            return Refuse(error, e.path + ": not a plain package path");
        if (manifest.Find(e.path))
            return Refuse(error, e.path + ": listed twice");
        // The hash is taken of the very bytes written into the package, read from the file
        // itself: never through a link, never waiting on a pipe.
        const hv::ReadOnlyFile in(e.from, hv::ReadOnlyFile::Links::kRefuse);
        if (in.error() == ELOOP)
            return Refuse(error, e.from.string() + ": a symbolic link");
        if (in.problem() != hv::FileProblem::kNone)
            return Refuse(error, e.from.string() + ": " + hv::Describe(in.problem()));
        const std::uint64_t size = *in.RegularSize();
        if (size > pkg::kMaxFileBytes)
            return Refuse(error, e.from.string() + ": too large for a package");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (!in.ReadAt(0, bytes))
            return Refuse(error, e.from.string() + ": cannot be read");
        if (!hv::folders::WriteFileAtomic(out / e.path, bytes.data(), bytes.size()))
            return Refuse(error, (out / e.path).string() + ": cannot be written");
        manifest.files.push_back({e.role, e.path, pkg::HashBytes(bytes)});
    }
    const std::string text = pkg::FormatManifest(manifest);
    if (!hv::folders::WriteFileAtomic(out / pkg::kManifestName, text.data(), text.size()))
        return Refuse(error, (out / pkg::kManifestName).string() + ": cannot be written");
    return true;
}

}  // namespace driverpackage
