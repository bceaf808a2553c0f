/*
 * Checks and installs a driver package: a manifest whose first line must equal kFirstLine,
 * followed by model names and driver or monitor files, each with a SHA-256 hash and a relative
 * path. ParseManifest and FormatManifest convert between that text and a Manifest. CheckPackage
 * confirms that the model, its model file, the plug-ins that file names, the files the driver
 * reads and the monitor modules are all listed, and that every listed file on disk matches its
 * hash. Only then does InstallDriverPackage copy the driver-role files, store the manifest text as
 * an oemN.inf copy, add the driver through Api and drop the copy it replaced. Every file read goes
 * through ReadBounded, which caps the size and refuses anything that is not a regular file or that
 * changes while it is read.
 */
#include "platform/driver_package.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/fd.h"
#include "platform/folders.h"
#include "platform/hex.h"
#include "platform/model_file.h"
#include "platform/read_only_file.h"
#include "state.h"

namespace hv::spooler::package {

namespace fs = std::filesystem;

Sha256 HashBytes(std::span<const std::uint8_t> bytes) {
    Sha256 out{};
    // The length EVP_Digest reports through size is not checked; the digest is written straight
    // into out and returned by value.
    unsigned int size = 0;
    // One-shot digest; SHA-256 of any length cannot fail short of memory exhaustion.
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, EVP_sha256(), nullptr);
    return out;
}

std::string HexOf(const Sha256& hash) {
    return hv::ToHex(hash);
}

std::optional<Sha256> HashFromHex(std::string_view hex) {
    // An empty or rejected conversion yields nullopt. The tests show upper-case digits are
    // accepted, while a wrong length or a non-hex digit is refused.
    Sha256 out{};
    if (!hv::FromHexInto(hex, out))
        return std::nullopt;
    return out;
}

// Linear search with an exact, case-sensitive comparison; the first match wins. The pointer stays
// valid only until files is changed.
const File* Manifest::Find(std::string_view path) const {
    for (const File& f : files) {
        if (f.path == path)
            return &f;
    }
    return nullptr;
}

bool Manifest::HasModel(std::string_view model) const {
    return std::find(models.begin(), models.end(), model) != models.end();
}

// Splits the path on '/' and checks each part. A leading '/' gives an empty first part, "a//b" an
// empty middle part and "a/" an empty last part, so absolute paths and stray separators are all
// refused. Backslashes and control bytes fall outside the allowed set. Trace of "a/b": the first
// part is "a" (end 1), start becomes 2, the next part is "b" (end 3), start becomes 4, and the
// loop ends.
bool ValidPackagePath(std::string_view path) {
    if (path.empty() || path.size() > kMaxPathBytes)
        return false;
    std::size_t start = 0;
    // The loop runs while start is at most the size, not below it, so the empty part after a
    // trailing '/' is still looked at and refused.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        // A blank inside a name ("Orvanta HVQ-9.model"), never at either end of one, where it
        // would make two names that look the same.
        if (part.empty() || part == "." || part == ".." || part.front() == ' ' ||
            part.back() == ' ')
            return false;
        for (char c : part) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' ||
                               c == '+' || c == ' ';
            if (!plain)
                return false;
        }
        start = end + 1;
    }
    return true;
}

namespace {

// Fills error only when the caller passed one, and always returns false so that parsers can write
// "return Refuse(...)".
bool Refuse(ManifestError* error, std::size_t line, std::string what) {
    if (error)
        *error = {line, std::move(what)};
    return false;
}

// Returns the text before the first blank and removes that text and the blank from rest. With no
// blank, the whole of rest is returned and rest becomes empty. Two blanks in a row yield an empty
// word, which the hash check then refuses.
std::string_view NextWord(std::string_view& rest) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return word;
}

// A model line takes everything after the keyword as its name, blanks included. File lines take
// one word as the hash and the remainder as the path, so a path may contain inner blanks. Example:
// "driver H a b.model" gives hash word "H" and path "a b.model".
bool ParseLine(std::string_view line, std::size_t number, Manifest& out, ManifestError* error) {
    std::string_view rest = line;
    const std::string_view keyword = NextWord(rest);
    if (keyword == "model") {
        // The model name is the whole rest of the line; it must be non-empty and at most 220
        // bytes.
        if (rest.empty() || rest.size() > 220)
            return Refuse(error, number, "a model needs a name of at most 220 bytes");
        out.models.emplace_back(rest);
        return true;
    }
    if (keyword != "driver" && keyword != "monitor")
        return Refuse(error, number, "unknown line \"" + std::string(keyword) + "\"");
    const auto hash = HashFromHex(NextWord(rest));
    if (!hash)
        return Refuse(error, number, "the hash is not 64 hex digits");
    if (!ValidPackagePath(rest))
        return Refuse(error, number, "the path is not a plain relative path");
    // The duplicate check ignores role, so a path listed once as driver and once as monitor is
    // refused too.
    if (out.Find(rest))
        return Refuse(error, number, "the file is listed twice");
    // Checked before push_back, so files never holds more than kMaxFiles entries.
    if (out.files.size() >= kMaxFiles)
        return Refuse(error, number, "too many files");
    out.files.push_back(
        {keyword == "driver" ? Role::Driver : Role::Monitor, std::string(rest), *hash});
    return true;
}

}  // namespace

std::optional<Manifest> ParseManifest(std::string_view text, ManifestError* error) {
    if (text.size() > kMaxManifestBytes) {
        Refuse(error, 0, "the manifest is too large");
        return std::nullopt;
    }
    Manifest out;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Taking the smaller of end + 1 and the size handles a last line without '\n'. A final
        // '\n' does not add an empty line, because the loop stops once text is empty.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Only one trailing '\r' is stripped, so CRLF files read the same as LF files.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++number;
        if (number == 1) {
            if (line != kFirstLine) {
                Refuse(error, 1, "the first line is not \"" + std::string(kFirstLine) + "\"");
                return std::nullopt;
            }
            continue;
        }
        if (line.empty() || line.front() == ';')
            continue;
        if (!ParseLine(line, number, out, error))
            return std::nullopt;
    }
    // Reached only for empty input, because any non-empty text yields at least one line.
    if (number == 0) {
        Refuse(error, 0, "the manifest is empty");
        return std::nullopt;
    }
    return out;
}

// Writes all model lines before all file lines, with '\n' endings, and leaves out the comments and
// blank lines of the original. Parsing the output and formatting it again gives the same text, as
// the tests check.
std::string FormatManifest(const Manifest& manifest) {
    std::string s(kFirstLine);
    s += '\n';
    for (const std::string& m : manifest.models)
        s += "model " + m + '\n';
    for (const File& f : manifest.files) {
        s += f.role == Role::Driver ? "driver " : "monitor ";
        s += HexOf(f.hash) + ' ' + f.path + '\n';
    }
    return s;
}

namespace {

// A regular file's bytes, at most `limit`; 0, 3 (missing, or not a regular file: a pipe or a
// device is never waited for) or 13 (too large, or changed while read).
std::uint32_t ReadBounded(const fs::path& file, std::uint64_t limit, std::vector<std::uint8_t>& out,
                          hv::FileProblem* problem = nullptr,
                          hv::ReadOnlyFile::Links links = hv::ReadOnlyFile::Links::kFollow) {
    // Cleared first, so every early failure leaves out empty.
    out.clear();
    const hv::ReadOnlyFile in(file, links);
    const hv::FileProblem p = in.problem();
    if (problem)
        *problem = p;
    // Every open problem, including "not a regular file", maps to kErrorPathNotFound; problem
    // tells the caller which one it was.
    if (p != hv::FileProblem::kNone)
        return kErrorPathNotFound;
    // RegularSize is dereferenced only after problem() reported kNone.
    const std::uint64_t size = *in.RegularSize();
    if (size > limit) {
        if (problem)
            *problem = hv::FileProblem::kTooLarge;
        return kErrorInvalidData;
    }
    out.resize(static_cast<std::size_t>(size));
    // A file that shrank or grew while read is not the file that was listed.
    std::uint8_t extra = 0;
    // A short read means the file shrank. A successful one-byte read at offset size means it grew.
    // In either case problem stays kNone, which ReadManifestText relies on to tell this case
    // apart.
    if (!in.ReadAt(0, out) || in.ReadAt(size, std::span(&extra, 1)))
        return kErrorInvalidData;
    return 0;
}

// Whether the package's file, links followed, lies inside the package's folder: a listed file
// that is a link leading elsewhere would install whatever it points at.
bool InsidePackage(const fs::path& folder, const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves links and "." and ".." parts in both paths, so the prefix
    // comparison below compares real locations.
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const fs::path file = fs::weakly_canonical(folder / path, ec);
    if (ec)
        return false;
    const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // Every component of root must match, allowing an empty trailing component from a separator,
    // and file must have at least one more component, so the folder itself does not count.
    // Example: root /p with file /p/data/x gives true, while /q/x stops at "p" and gives false.
    return (r == root.end() || r->empty()) && f != file.end();
}

}  // namespace

// Reads with links refused and the same byte limit that ParseManifest enforces. The bytes are
// returned unchanged as a string, with no check of their encoding.
std::optional<std::string> ReadManifestText(const fs::path& file, ManifestError* error) {
    std::vector<std::uint8_t> bytes;
    hv::FileProblem problem = hv::FileProblem::kNone;
    // Never through a link: the package is the folder the manifest lies in, and a link would
    // make it another.
    if (ReadBounded(file, kMaxManifestBytes, bytes, &problem, hv::ReadOnlyFile::Links::kRefuse) !=
        0) {
        // The one failure left without a problem of its own is a file changed while read.
        const std::string why =
            problem == hv::FileProblem::kNone ? "changed while it was read" : hv::Describe(problem);
        Refuse(error, 0, "the manifest " + why);
        return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
}

// Read failures keep their own code, and a hash mismatch becomes kErrorInvalidData. bytes holds
// the file's content even when the hash does not match.
std::uint32_t ReadVerified(const fs::path& file, const Sha256& expected,
                           std::vector<std::uint8_t>& bytes) {
    if (const std::uint32_t r = ReadBounded(file, kMaxFileBytes, bytes))
        return r;
    return HashBytes(bytes) == expected ? 0u : std::uint32_t{kErrorInvalidData};
}

// The target is written only after the whole source has been read and hashed in memory, so the
// written bytes are exactly the hashed bytes. On any failure the target keeps its old content, as
// the tests show.
std::uint32_t CopyVerified(const fs::path& source, const fs::path& target, const Sha256& expected) {
    std::vector<std::uint8_t> bytes;
    if (const std::uint32_t r = ReadVerified(source, expected, bytes))
        return r;
    // What the driver folder holds is loaded or read as the driver's own: nobody but its owner
    // may change it, whatever the umask lets the group do.
    if (!hv::folders::WriteFileAtomic(target, bytes.data(), bytes.size(), 0644))
        return kErrorWriteFault;
    return 0;
}

// Files are checked in manifest order; when role is given, only files of that role are checked.
// The first file that lies outside the folder, cannot be read or does not match its hash is
// returned. One buffer is reused for all reads.
const File* FirstMismatch(const Manifest& manifest, const fs::path& folder,
                          std::optional<Role> role) {
    std::vector<std::uint8_t> bytes;
    for (const File& f : manifest.files) {
        if (role && f.role != *role)
            continue;
        if (!InsidePackage(folder, f.path) || ReadVerified(folder / f.path, f.hash, bytes) != 0)
            return &f;
    }
    return nullptr;
}

fs::path InfDir() {
    return hv::folders::WindowsDir() / "inf";
}

namespace {

// Needs at least 7 characters, a case-sensitive "oem" prefix and a last four characters that
// SameName accepts as ".inf". The characters in between are not checked, so "oem.inf" and
// "oem12.inf" both pass.
bool IsOemInfName(std::string_view name) {
    if (name.size() < 7 || name.substr(0, 3) != "oem")
        return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return detail::SameName(ext, ".inf");
}

}  // namespace

std::vector<fs::path> InstalledInfFiles() {
    std::vector<fs::path> out;
    std::error_code ec;
    // Any error, including a missing inf folder, ends the listing quietly with whatever was found
    // so far.
    for (fs::directory_iterator it(InfDir(), ec), end; !ec && it != end; it.increment(ec)) {
        // Links are skipped even when they lead to a regular file.
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        if (IsOemInfName(it->path().filename().string()))
            out.push_back(it->path());
    }
    // Sorted by path text, so "oem10.inf" comes before "oem2.inf".
    std::sort(out.begin(), out.end());
    return out;
}

// A stored copy whose text is byte-for-byte equal is reused, so installing the same package again
// adds no copy. Copies larger than kMaxManifestBytes never match. Otherwise the text is written
// under the first free name from oem0.inf to oem9999.inf. The result is the bare file name, not a
// path.
Result<std::string> StoreInf(std::string_view text) {
    std::vector<std::uint8_t> existing;
    for (const fs::path& inf : InstalledInfFiles()) {
        if (ReadBounded(inf, kMaxManifestBytes, existing) == 0 &&
            std::string_view(reinterpret_cast<const char*>(existing.data()), existing.size()) ==
                text) {
            return inf.filename().string();
        }
    }
    const fs::path dir = InfDir();
    if (!hv::folders::EnsureDir(dir))
        return Fail<std::string>(kErrorWriteFault);
    for (unsigned n = 0; n < 10000; ++n) {
        const std::string name = "oem" + std::to_string(n) + ".inf";
        std::error_code ec;
        // symlink_status counts a dangling link as taken, so no name a link occupies is written
        // through.
        if (fs::exists(fs::symlink_status(dir / name, ec)))
            continue;
        if (!hv::folders::WriteFileAtomic(dir / name, text.data(), text.size()))
            return Fail<std::string>(kErrorWriteFault);
        return name;
    }
    return Fail<std::string>(kErrorWriteFault);
}

// The path must resolve into the inf folder itself and carry an oem name; ".." tricks that resolve
// elsewhere are refused. The file must be a regular file, not a link. Every driver naming the copy
// is added again with an empty inf before the file goes, so no driver names a missing copy. A
// failing AddDriver stops before removal. A failed remove reports kErrorAccessDenied.
Status UninstallInf(Api& api, const fs::path& inf) {
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(InfDir(), ec);
    const fs::path file = fs::weakly_canonical(inf, ec);
    if (ec || file.parent_path() != dir || !IsOemInfName(file.filename().string()))
        return Fail(kErrorInvalidParameter);
    if (!fs::is_regular_file(fs::symlink_status(file, ec)))
        return Fail(kErrorFileNotFound);
    const std::string name = file.filename().string();
    auto drivers = api.EnumDrivers();
    if (!drivers)
        return Fail(drivers.error());
    // Each DriverInfo is a copy, so clearing inf does not change the enumerated list.
    for (DriverInfo d : drivers.value()) {
        if (!detail::SameName(d.inf, name))
            continue;
        d.inf.clear();
        if (auto s = api.AddDriver(d); !s)
            return s;
    }
    if (!fs::remove(file, ec))
        return Fail(kErrorAccessDenied);
    return Ok();
}

// "/ia" is a flag, while "/m", "/f" and "/h" each take the next token, which must be non-empty.
// Any other token refuses the whole request, and a repeated switch overwrites the earlier value.
// Switches compare case-sensitively. The model and inf are required, and the environment defaults
// to "x64".
std::optional<PrintUiRequest> ParsePrintUiTokens(std::span<const std::string_view> tokens) {
    PrintUiRequest r;
    bool install = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view t = tokens[i];
        if (t == "/ia") {
            install = true;
            continue;
        }
        std::string* value = t == "/m"   ? &r.model
                             : t == "/f" ? &r.inf
                             : t == "/h" ? &r.environment
                                         : nullptr;
        if (!value || i + 1 >= tokens.size() || tokens[i + 1].empty())
            return std::nullopt;
        *value = std::string(tokens[++i]);
    }
    if (!install || r.model.empty() || r.inf.empty())
        return std::nullopt;
    if (r.environment.empty())
        r.environment = "x64";
    return r;
}

// Splits on blanks. A token opened by '"' runs to the next '"' with the quotes removed, may be
// empty and may contain blanks; there is no escape for a quote. Example: /f ".\HVQ-9.inf" gives
// the token .\HVQ-9.inf with the backslash kept, and "a"b gives two tokens, a and b.
std::optional<PrintUiRequest> ParsePrintUiArguments(std::string_view arguments) {
    if (arguments.size() > kMaxPrintUiArguments)
        return std::nullopt;
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < arguments.size()) {
        if (arguments[i] == ' ') {
            ++i;
            continue;
        }
        if (arguments[i] == '"') {
            const std::size_t close = arguments.find('"', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            tokens.push_back(arguments.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        const std::size_t end = std::min(arguments.find(' ', i), arguments.size());
        tokens.push_back(arguments.substr(i, end - i));
        i = end;
    }
    return ParsePrintUiTokens(tokens);
}

// Always writes all three switches with quoted values, so a request without quote characters in
// its values parses back to itself.
std::string FormatPrintUiArguments(const PrintUiRequest& request) {
    return "/ia /m \"" + request.model + "\" /f \"" + request.inf + "\" /h \"" +
           request.environment + "\"";
}

namespace {

// A path listed under the other role counts as absent; the tests show a data file listed as a
// monitor module fails with kErrorPathNotFound.
const File* Listed(const Manifest& manifest, std::string_view path, Role role) {
    const File* f = manifest.Find(path);
    return f != nullptr && f->role == role ? f : nullptr;
}

Status Fault(std::string* file, std::string_view path, std::uint32_t error, std::string why) {
    if (file)
        *file = std::string(path);
    return Fail(error, std::move(why));
}

}  // namespace

// The checks run in a fixed order: model, model file, plug-ins, driver-read files, monitor
// modules, then hashes. file is cleared first and set only by failures tied to one path. Failures
// that name no file leave it empty.
Status CheckPackage(const Manifest& manifest, const fs::path& folder, const std::string& model,
                    const DriverReads& reads, std::string* file) {
    if (file)
        file->clear();
    if (!manifest.HasModel(model))
        return Fail(kErrorUnknownPrinterDriver,
                    "the driver package has no model \"" + model + "\"");
    const std::string modelFile = hv::unidrv::ModelFileName(model);
    if (modelFile.empty())
        return Fail(kErrorInvalidParameter, "the model name \"" + model + "\" names no model file");
    if (!Listed(manifest, modelFile, Role::Driver))
        return Fault(file, modelFile, kErrorPathNotFound,
                     "the driver package lacks the model file \"" + modelFile + "\"");
    std::vector<std::uint8_t> bytes;
    // Find cannot return null here, because Listed has just found the same path.
    if (ReadVerified(folder / modelFile, manifest.Find(modelFile)->hash, bytes) != 0)
        return Fault(file, modelFile, kErrorInvalidData,
                     "the model file \"" + modelFile + "\" changed");
    std::string why;
    // The model file is parsed from the bytes whose hash matched, not read a second time.
    const auto parsed = hv::unidrv::ParseModelFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why);
    if (!parsed)
        return Fault(file, modelFile, kErrorInvalidData,
                     "the model file \"" + modelFile + "\": " + why);
    for (const std::string* plugin : {&parsed->renderPlugin, &parsed->uiPlugin}) {
        // An empty plug-in name means the model file names none, and nothing is required.
        if (!plugin->empty() && !Listed(manifest, *plugin, Role::Driver))
            return Fault(
                file, *plugin, kErrorPathNotFound,
                "the driver package lacks \"" + *plugin + "\", which its model file names");
    }
    // Without the driver's own list nothing says the package can print.
    if (!reads)
        return Fail(kErrorInvalidParameter, "no list of the files the driver reads");
    for (const std::string& needed : reads(model, *parsed)) {
        if (!Listed(manifest, needed, Role::Driver))
            return Fault(file, needed, kErrorPathNotFound,
                         "the driver package lacks \"" + needed + "\", which the driver reads");
    }
    for (std::string_view module : kMonitorModules) {
        if (!Listed(manifest, module, Role::Monitor))
            return Fault(
                file, module, kErrorPathNotFound,
                "the driver package lacks the port monitor module \"" + std::string(module) + "\"");
    }
    // The lists first, the hashes of every listed file last: a package that lacks a file is
    // told so without reading the whole of it.
    if (const File* bad = FirstMismatch(manifest, folder))
        return Fault(file, bad->path, kErrorInvalidData,
                     "the driver package's file \"" + bad->path +
                         "\" is missing or is not the file its manifest lists");
    return Ok();
}

Status InstallDriverPackage(Api& api, const PrintUiRequest& request, const fs::path& base,
                            const DriverReads& reads) {
    // Both spellings of the environment are accepted; anything else is refused before any file is
    // read.
    if (request.environment != "x64" && request.environment != "Windows x64")
        return Fail(kErrorInvalidEnvironment);
    std::string inf = request.inf;
    // Backslashes become '/', so ".\HVQ-9.inf" becomes "./HVQ-9.inf", which is relative and
    // therefore resolved against base.
    std::replace(inf.begin(), inf.end(), '\\', '/');
    const fs::path manifestFile = fs::path(inf).is_absolute() ? fs::path(inf) : base / inf;
    ManifestError error;
    const auto text = ReadManifestText(manifestFile, &error);
    if (!text)
        return Fail(kErrorPathNotFound, manifestFile.string() + ": " + error.what);
    const auto manifest = ParseManifest(*text, &error);
    if (!manifest) {
        const std::string line = error.line ? ", line " + std::to_string(error.line) : "";
        return Fail(kErrorInvalidData, manifestFile.string() + line + ": " + error.what);
    }
    const fs::path folder = manifestFile.parent_path();
    // Nothing reaches the driver folder unless the whole package is there and matches.
    if (Status whole = CheckPackage(*manifest, folder, request.model, reads); !whole)
        return whole;
    DriverInfo driver;
    driver.name = request.model;
    // Monitor-role files are never copied. driver.files lists the driver files in manifest order,
    // with their relative paths kept below the driver folder.
    for (const File& f : manifest->files) {
        if (f.role != Role::Driver)
            continue;
        // CopyVerified reads and hashes each file once more, so a file changed after CheckPackage
        // is still refused at copy time.
        if (const std::uint32_t r =
                CopyVerified(folder / f.path, hv::folders::DriverDir() / f.path, f.hash))
            return Fail(r, "cannot install the driver file \"" + f.path + "\"");
        driver.files.push_back(f.path);
    }
    auto stored = StoreInf(*text);
    if (!stored)
        return Fail(stored);
    driver.inf = stored.value();
    // The copy the driver was installed from before goes once the driver names its new one, and
    // not before: a driver never names a copy that is not there.
    std::string superseded;
    // If enumeration fails, nothing is marked superseded. Among drivers of the same name with
    // another copy, the last one found wins.
    if (auto drivers = api.EnumDrivers()) {
        for (const DriverInfo& d : drivers.value()) {
            if (detail::SameName(d.name, driver.name) && !detail::SameName(d.inf, driver.inf))
                superseded = d.inf;
        }
    }
    if (Status added = api.AddDriver(driver); !added)
        return added;
    if (!superseded.empty()) {
        const auto drivers = api.EnumDrivers();
        // A failed enumeration counts as "still named", so the old copy is kept whenever that
        // cannot be checked.
        const bool named =
            !drivers || std::any_of(drivers->begin(), drivers->end(), [&](const DriverInfo& d) {
                return detail::SameName(d.inf, superseded);
            });
        if (!named)
            UninstallInf(api, InfDir() / superseded);  // a copy left behind costs nothing
    }
    return Ok();
}

Status RunPrintUi(Api& api, std::string_view arguments, const fs::path& base,
                  const DriverReads& reads) {
    // Parse failures all map to kErrorInvalidParameter; everything after parsing reports the
    // installer's own error.
    const auto request = ParsePrintUiArguments(arguments);
    if (!request)
        return Fail(kErrorInvalidParameter, "the arguments are not /ia /m MODEL /f INF [/h x64]");
    return InstallDriverPackage(api, *request, base, reads);
}

}  // namespace hv::spooler::package
