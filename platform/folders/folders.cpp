/*
 * Derives the program's folder layout from one root: HVQ9_ROOT, else XDG_DATA_HOME/hvq9, else the
 * home folder's .local/share/hvq9. The environment is re-read on every call, so all derived paths
 * follow it. Before folders beneath the root are made, TrustProblem checks every folder from the
 * root down for an owner other than the user (or root) and for group or other write bits. Files
 * are written through a uniquely named temporary that is renamed into place. The remaining
 * functions find files beside the running executable and the user's documents folder.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fd.h"
#include "platform/read_only_file.h"

namespace hv::folders {

namespace fs = std::filesystem;

namespace {

// HOME, else the user database's home folder; where neither names one, a folder that is nobody's
// (the user database's own word for it), never one that others share.
fs::path HomeFolder() {
    // HOME counts only when it is an absolute path.
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return home;
    }
    // sysconf returns -1 when there is no fixed limit; 16384 bytes are tried then.
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // On ERANGE the buffer doubles (16384, 32768, …) and stops growing once it reaches 1 MiB.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/nonexistent";
}

// `path` lies under the root (or is it): its folders from the root down are the root's to keep.
std::optional<fs::path> BeneathRoot(const fs::path& root, const fs::path& path) {
    // Purely lexical, so symlinks are not resolved. With root /r, /r/system/x gives "system/x" and
    // /r itself gives "."; /other gives "../other" and is refused.
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative;
}

}  // namespace

fs::path Root() {
    // Any non-empty value is taken as it stands, relative or not.
    if (const char* root = std::getenv("HVQ9_ROOT"); root && *root) {
        return root;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return fs::path(data) / "hvq9";
    }
    return HomeFolder() / ".local/share/hvq9";
}

fs::path WindowsDir() {
    return Root() / "windows";
}
fs::path SystemDir() {
    return Root() / "system";
}
fs::path DriverDir() {
    // DriverDir lies under SystemDir, so a fault in SystemDir also affects every driver path.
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
    // Read from Linux's /proc; an empty path on any error.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

std::vector<fs::path> BesideProgram(std::string_view relatives) {
    std::vector<fs::path> out;
    const fs::path dir = ProgramDir();
    while (!dir.empty() && !relatives.empty()) {
        // find returns npos for the last entry, which min turns into its length. For "a:b", "a" is
        // taken and two characters are dropped; then "b" is taken and the rest dropped.
        const std::size_t end = std::min(relatives.find(':'), relatives.size());
        const fs::path relative(relatives.substr(0, end));
        relatives.remove_prefix(std::min(end + 1, relatives.size()));
        // Empty and absolute entries are skipped. The normal form turns "a/../b" into dir/b,
        // though a leading ".." can still reach above dir.
        if (!relative.empty() && relative.is_relative())
            out.push_back((dir / relative).lexically_normal());
    }
    return out;
}

fs::path FindBesideProgram(std::string_view relatives) {
    for (const fs::path& candidate : BesideProgram(relatives)) {
        std::error_code ec;
        // An error from exists counts as absent; the first existing entry, in list order, wins.
        if (fs::exists(candidate, ec))
            return candidate;
    }
    return {};
}

std::string TrustFault(const struct stat& status) {
    const uid_t me = ::geteuid();
    // Root's files are every user's system; root itself runs nobody else's.
    if (status.st_uid != me && !(me != 0 && status.st_uid == 0)) {
        return "is owned by user " + std::to_string(status.st_uid) + ", not by you";
    }
    // Others are checked before the group, so a file writable by both reports "others".
    if ((status.st_mode & S_IWOTH) != 0) {
        return "is writable by others";
    }
    if ((status.st_mode & S_IWGRP) != 0) {
        return "is writable by its group";
    }
    return {};
}

std::string TrustProblem(const fs::path& path) {
    const fs::path root = Root();
    std::vector<fs::path> chain;
    // Beneath the root every folder from the root down is checked, so a writable folder higher up
    // is caught even when the file itself is fine; outside the root only the path itself is
    // checked.
    if (const auto relative = BeneathRoot(root, path)) {
        chain.push_back(root);
        fs::path at = root;
        for (const fs::path& part : *relative) {
            // With root /r and path /r/system/x the chain is /r, /r/system, /r/system/x; the "."
            // of the root itself adds nothing.
            if (!part.empty() && part != ".") {
                chain.push_back(at /= part);
            }
        }
    } else {
        chain.push_back(path);
    }
    for (const fs::path& at : chain) {
        struct stat status {};
        // stat follows symlinks, so a link is judged by what it points to.
        if (::stat(at.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                // Everything below a missing link is missing too, so the check ends without a
                // problem.
                return {};  // nothing there yet, so nothing to read from it
            }
            return at.string() + " cannot be checked: " + std::strerror(errno);
        }
        if (std::string fault = TrustFault(status); !fault.empty()) {
            // Owner faults suggest removal; mode faults suggest the chmod for that very path.
            const bool owner = fault.starts_with("is owned");
            return at.string() + " " + fault +
                   (owner ? ": remove it or set HVQ9_ROOT"
                          : ": make it writable by you alone (chmod go-w " + at.string() +
                                ") or set HVQ9_ROOT");
        }
    }
    return {};
}

bool EnsureDir(const fs::path& dir) {
    // Only paths beneath the root are checked; the refusal sets EACCES before anything is made.
    if (BeneathRoot(Root(), dir) && !TrustProblem(dir).empty()) {
        errno = EACCES;
        return false;
    }
    fs::path at;
    // Builds the path one part at a time and skips the root; each missing folder is made 0700,
    // which the umask can only narrow.
    for (const fs::path& part : dir.lexically_normal()) {
        at /= part;
        if (part.empty() || part == at.root_path()) {
            continue;
        }
        // EEXIST is accepted whether or not the thing is a folder; the stat below decides.
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat status {};
    if (::stat(dir.c_str(), &status) != 0) {
        return false;
    }
    // An existing file in the folder's place gives ENOTDIR; a file higher up already fails mkdir.
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool TakeUniqueName(const std::string& base, std::string& taken,
                    const std::function<bool(const char* name)>& make) {
    // 62 letters; sizeof counts the NUL, hence the - 1.
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Up to 100 names, and a new name is tried only while `make` fails with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<unsigned char, 6> random{};
        // When getrandom fails or returns short, the bytes come from the clock's ticks, shifted by
        // the attempt number.
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
            const auto tick = static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count());
            for (std::size_t i = 0; i < random.size(); ++i) {
                random[i] = static_cast<unsigned char>((tick >> (8 * i)) + attempt);
            }
        }
        // The name is the full base plus a dot and six letters, as in ".../c.txt.Ab3xQz".
        taken = base + ".";
        for (const unsigned char r : random) {
            taken += kLetters[r % (sizeof kLetters - 1)];
        }
        if (make(taken.c_str())) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    // `taken` is emptied on failure, while errno keeps the cause from the last `make`.
    const int error = errno;
    taken.clear();
    errno = error;
    return false;
}

bool WriteFileAtomic(const fs::path& file, const void* data, std::size_t size, mode_t mode) {
    // Makes and checks the folders first, so a refused root fails before any file is made.
    if (!EnsureDir(file.parent_path())) {
        return false;
    }
    // The umask applies at creation, as for any file the user makes.
    hv::UniqueFd fd;
    std::string temporary;
    if (!TakeUniqueName(file.string(), temporary, [&](const char* name) {
            // O_EXCL makes a taken name fail with EEXIST so that another is tried; O_NOFOLLOW
            // refuses a symlink at the name.
            fd.Reset(::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            return fd.valid();
        })) {
        return false;
    }
    // The data is written and flushed before the rename, and a failing close also fails the write.
    bool ok = hv::WriteAll(fd.get(), data, size) && ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    // The rename replaces the file in one step, so readers see either the whole old content or the
    // whole new content.
    if (ok && ::rename(temporary.c_str(), file.c_str()) == 0) {
        return true;
    }
    // On any failure the temporary is removed, and errno keeps its first cause.
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

namespace {

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs.
std::optional<fs::path> UserDirsDocuments(const fs::path& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when absolute.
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
    // Scans line by line; a last line without a newline is still read.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // Only lines of the form XDG_DOCUMENTS_DIR="…" with something between the quotes are used;
        // comments and other keys are passed over.
        if (!line.starts_with(kKey) || !line.ends_with('"') || line.size() <= kKey.size()) {
            continue;
        }
        line = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        if (line.starts_with("$HOME")) {
            // "$HOME/Papers" leaves "/Papers", whose relative part "Papers" is joined to home.
            return home / fs::path(line.substr(5)).relative_path();
        }
        // A relative value is passed over, and later lines are still read.
        if (line.starts_with('/')) {
            return fs::path(line);
        }
    }
    return std::nullopt;
}

}  // namespace

fs::path DocumentsDir() {
    // Taken without checking that the folder exists.
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir != nullptr && *dir == '/') {
        return dir;
    }
    const char* homeText = std::getenv("HOME");
    // Falls back to "/", not to the user database's home.
    const fs::path home = homeText != nullptr && *homeText == '/' ? homeText : "/";
    std::error_code ec;
    // The user-dirs answer counts only when its folder exists; otherwise Documents, then home
    // itself.
    if (const auto dir = UserDirsDocuments(home); dir && fs::is_directory(*dir, ec)) {
        return *dir;
    }
    if (fs::is_directory(home / "Documents", ec)) {
        return home / "Documents";
    }
    return home;
}

}  // namespace hv::folders
