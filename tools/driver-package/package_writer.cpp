#include "driverpackage/package_writer.h"

#include <algorithm>

#include "hv/folders.h"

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
        if (!it->is_regular_file(ec))
            continue;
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
    pkg::Manifest manifest;
    manifest.models.assign(models.begin(), models.end());
    for (const PackageEntry& e : entries) {
        if (!pkg::ValidPackagePath(e.path))
            return Refuse(error, e.path + ": not a plain package path");
        if (manifest.Find(e.path))
            return Refuse(error, e.path + ": listed twice");
        std::vector<std::uint8_t> bytes;
        // The hash is taken of the very bytes written into the package.
        std::error_code ec;
        if (!fs::is_regular_file(e.from, ec))
            return Refuse(error, e.from.string() + ": not a regular file");
        const auto size = fs::file_size(e.from, ec);
        if (ec || size > pkg::kMaxFileBytes)
            return Refuse(error, e.from.string() + ": cannot be read or is too large");
        bytes.resize(static_cast<std::size_t>(size));
        FILE* in = std::fopen(e.from.c_str(), "rb");
        const bool read =
            in != nullptr && std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
        if (in != nullptr)
            std::fclose(in);
        if (!read)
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
