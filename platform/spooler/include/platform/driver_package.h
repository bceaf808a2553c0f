// Driver packages: the manifest "HVQ-9.inf" that lists every file of a package with its SHA-256,
// the store of installed manifests ("oem*.inf" under the Windows folder's "inf" folder), and the
// driver-install entry that a printui argument string drives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model_file.h"
#include "platform/spooler.h"

namespace hv::spooler::package {

using Sha256 = std::array<std::uint8_t, 32>;
Sha256 HashBytes(std::span<const std::uint8_t> bytes);
std::string HexOf(const Sha256& hash);
// 64 hex digits, either case.
std::optional<Sha256> HashFromHex(std::string_view hex);

inline constexpr std::string_view kManifestName = "HVQ-9.inf";
inline constexpr std::string_view kFirstLine = "; HVQ-9.inf";
inline constexpr std::size_t kMaxManifestBytes = 1u << 20;
inline constexpr std::size_t kMaxFiles = 4096;
inline constexpr std::size_t kMaxPathBytes = 200;
inline constexpr std::uint64_t kMaxFileBytes = 256u << 20;
// The port monitor modules every package holds, where the installer takes them from.
inline constexpr std::string_view kPortMonitorPath = "FPort/HVQ9Fportmon.so";
inline constexpr std::string_view kPortUiPath = "FPort/HVQ9Fportui.so";
inline constexpr std::string_view kMonitorModules[] = {kPortMonitorPath, kPortUiPath};

// Driver files go into the driver folder; monitor libraries into the system folder.
enum class Role { Driver, Monitor };

struct File {
    Role role = Role::Driver;
    std::string path;  // relative to the package folder, '/' between parts
    Sha256 hash{};
};

// Lines after the first: "model NAME", "driver HASH PATH", "monitor HASH PATH"; blank lines and
// lines starting with ';' are comments.
struct Manifest {
    std::vector<std::string> models;
    std::vector<File> files;

    const File* Find(std::string_view path) const;
    bool HasModel(std::string_view model) const;
};

struct ManifestError {
    std::size_t line = 0;  // 1-based; 0 for the file as a whole
    std::string what;
};

// A relative path of plain parts: letters, digits, '.', '-', '_', '+' and blanks inside a part;
// no empty, "." or ".." part, no part that starts or ends with a blank.
bool ValidPackagePath(std::string_view path);

std::optional<Manifest> ParseManifest(std::string_view text, ManifestError* error = nullptr);
std::string FormatManifest(const Manifest& manifest);
// The manifest's bytes (at most kMaxManifestBytes, a regular file, not a link); nothing when
// unreadable.
std::optional<std::string> ReadManifestText(const std::filesystem::path& file,
                                            ManifestError* error = nullptr);

// Reads a file whose contents must have `expected` as hash: 0, 3 (missing or not a regular file)
// or 13 (bigger than kMaxFileBytes, or other contents).
std::uint32_t ReadVerified(const std::filesystem::path& file, const Sha256& expected,
                           std::vector<std::uint8_t>& bytes);
// Replaces `target` (atomically) with `source` when the bytes read match: 0, 3, 13 or 29. What is
// written is exactly what was checked.
std::uint32_t CopyVerified(const std::filesystem::path& source, const std::filesystem::path& target,
                           const Sha256& expected);
// The first listed file of `role` (all roles when none given) that is missing or does not match
// under `folder`; null when every one matches.
const File* FirstMismatch(const Manifest& manifest, const std::filesystem::path& folder,
                          std::optional<Role> role = std::nullopt);

// The store of installed manifests.
std::filesystem::path InfDir();
// Regular files named "oem*.inf" (any case of the extension) in the store, sorted by name.
std::vector<std::filesystem::path> InstalledInfFiles();
// Keeps a manifest in the store: the name of a copy with the same bytes, else of a new
// "oemN.inf" with the lowest free N.
Result<std::string> StoreInf(std::string_view text);
// Removes an installed copy (an "oem*.inf" of the store only; 87 for any other path, 2 when it is
// not there). Drivers installed from it stay and no longer name it.
Status UninstallInf(Api& api, const std::filesystem::path& inf);

// What "/ia /m "MODEL" /f "INF" /h "ENV"" asks for.
struct PrintUiRequest {
    std::string model;
    std::string inf;
    std::string environment;  // "x64" or "Windows x64"
};
inline constexpr std::size_t kMaxPrintUiArguments = 4096;
// One argument per element, quotes already removed (a command line's argv).
std::optional<PrintUiRequest> ParsePrintUiTokens(std::span<const std::string_view> tokens);
// The argument string: blanks between arguments, a value in double quotes may hold blanks.
std::optional<PrintUiRequest> ParsePrintUiArguments(std::string_view arguments);
std::string FormatPrintUiArguments(const PrintUiRequest& request);

// The files of the driver folder a driver opens for its model, relative to that folder: the
// driver's own list (drvcommon::DriverReadFiles), never one kept beside it.
using DriverReads = std::function<std::vector<std::string>(std::string_view driverName,
                                                           const hv::unidrv::ModelFile& model)>;

// Whether the package in `folder` installs the model whole, before anything is changed: the
// manifest names the model, every file it lists is there with its hash, and it lists, each in
// its role, the model file, the plug-ins that names, every file the driver reads and the port
// monitor modules. 0, or 3 (a file the package lacks), 13 (a file missing or changed, or a model
// file that does not read), 87 (a model name that names no file), 1797 (model not in the
// package), with the reason; `file` then names the package's file at fault (empty for none).
Status CheckPackage(const Manifest& manifest, const std::filesystem::path& folder,
                    const std::string& model, const DriverReads& reads,
                    std::string* file = nullptr);

// Installs the model's driver from the package whose manifest the request names (relative to
// `base`, '\' read as '/'): nothing is copied unless CheckPackage passes; the driver files go
// into the driver folder, the manifest is kept in the store, the driver is added with its files,
// and the copy it was installed from before is removed once no driver names it. 0, or what
// CheckPackage gives, or 1805 (other environment), 29, with the reason.
Status InstallDriverPackage(Api& api, const PrintUiRequest& request,
                            const std::filesystem::path& base, const DriverReads& reads);
// The whole entry: parse (87 when malformed) and install.
Status RunPrintUi(Api& api, std::string_view arguments, const std::filesystem::path& base,
                  const DriverReads& reads);

}  // namespace hv::spooler::package
