#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fd.h"
#include "platform/read_only_file.h"

namespace hv::folders {

namespace fs = std::filesystem;

fs::path Root() {
    if (const char* root = std::getenv("HVQ9_ROOT"); root && *root) {
        return root;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return fs::path(data) / "hvq9";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local/share/hvq9";
}

fs::path WindowsDir() {
    return Root() / "windows";
}
fs::path SystemDir() {
    return Root() / "system";
}
fs::path DriverDir() {
    return SystemDir() / "spool/drivers/x64/3";
}
fs::path ProgramDataDir() {
    return Root() / "programdata";
}
fs::path SpoolerDir() {
    return Root() / "spooler";
}
fs::path RunDir() {
    return Root() / "run";
}
fs::path RegistryFile() {
    return Root() / "registry.json";
}

fs::path ProgramDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

std::vector<fs::path> BesideProgram(std::string_view relatives) {
    std::vector<fs::path> out;
    const fs::path dir = ProgramDir();
    while (!dir.empty() && !relatives.empty()) {
        const std::size_t end = std::min(relatives.find(':'), relatives.size());
        const fs::path relative(relatives.substr(0, end));
        relatives.remove_prefix(std::min(end + 1, relatives.size()));
        if (!relative.empty() && relative.is_relative())
            out.push_back((dir / relative).lexically_normal());
    }
    return out;
}

fs::path FindBesideProgram(std::string_view relatives) {
    for (const fs::path& candidate : BesideProgram(relatives)) {
        std::error_code ec;
        if (fs::exists(candidate, ec))
            return candidate;
    }
    return {};
}

bool EnsureDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

bool WriteFileAtomic(const fs::path& file, const void* data, std::size_t size) {
    if (!EnsureDir(file.parent_path())) {
        return false;
    }
    std::string tmpl = file.string() + ".XXXXXX";
    hv::UniqueFd fd(mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd) {
        return false;
    }
    bool ok = hv::WriteAll(fd.get(), data, size) && ::fchmod(fd.get(), 0644) == 0 &&
              ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    if (ok && ::rename(tmpl.c_str(), file.c_str()) == 0) {
        return true;
    }
    ::unlink(tmpl.c_str());
    return false;
}

namespace {

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs.
std::optional<fs::path> UserDirsDocuments(const fs::path& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path dirs =
        (config != nullptr && *config == '/' ? fs::path(config) : home / ".config") /
        "user-dirs.dirs";
    // The file is a few lines; a larger one, or anything but a regular file (a pipe there would
    // hold the program), is not the user's directories file.
    constexpr std::size_t kMaxFile = 64 * 1024;
    std::string text;
    if (hv::ReadRegularFile(dirs, kMaxFile, text) != hv::FileProblem::kNone) {
        return std::nullopt;
    }
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!line.starts_with(kKey) || !line.ends_with('"') || line.size() <= kKey.size()) {
            continue;
        }
        line = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        if (line.starts_with("$HOME")) {
            return home / fs::path(line.substr(5)).relative_path();
        }
        if (line.starts_with('/')) {
            return fs::path(line);
        }
    }
    return std::nullopt;
}

}  // namespace

fs::path DocumentsDir() {
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir != nullptr && *dir == '/') {
        return dir;
    }
    const char* homeText = std::getenv("HOME");
    const fs::path home = homeText != nullptr && *homeText == '/' ? homeText : "/";
    std::error_code ec;
    if (const auto dir = UserDirsDocuments(home); dir && fs::is_directory(*dir, ec)) {
        return *dir;
    }
    if (fs::is_directory(home / "Documents", ec)) {
        return home / "Documents";
    }
    return home;
}

}  // namespace hv::folders
