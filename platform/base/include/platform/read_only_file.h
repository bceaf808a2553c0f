// Files that must be regular files, opened for reading without ever waiting: a pipe, a device or
// a folder put where a file is expected is refused with a reason instead of blocking the reader.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "platform/fd.h"

namespace hv {

// Why a regular file could not be read whole.
enum class FileProblem {
    kNone,
    kMissing,     // nothing of that name
    kNotRegular,  // a folder, a pipe, a device, a socket (or a link, where links are refused)
    kTooLarge,
    kUnreadable,  // it exists but cannot be opened or read
};

// A short English text for messages ("is not a regular file").
inline const char* Describe(FileProblem problem) {
    switch (problem) {
        case FileProblem::kNone:
            return "can be read";
        case FileProblem::kMissing:
            return "does not exist";
        case FileProblem::kNotRegular:
            return "is not a regular file";
        case FileProblem::kTooLarge:
            return "is too large";
        case FileProblem::kUnreadable:
            break;
    }
    return "cannot be read";
}

// What a file that is not a regular one is, for messages ("a FIFO"); null for a regular file and
// for kinds without a common name.
inline const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return nullptr;
}

// A file opened for positioned reads, closed with its owner; reads are exact or fail.
class ReadOnlyFile {
  public:
    enum class Links { kFollow, kRefuse };

    // Non-blocking, so that a pipe given as a file never waits for a writer; with kRefuse a
    // link in the last place of the path is not opened at all.
    explicit ReadOnlyFile(const std::filesystem::path& path, Links links = Links::kFollow)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                       (links == Links::kRefuse ? O_NOFOLLOW : 0))),
          error_(fd_ ? 0 : errno) {
        if (fd_ && ::fstat(fd_.get(), &status_) != 0) {
            error_ = errno;
            fd_.Reset();
        }
    }

    bool ok() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // The open's errno when it failed (ELOOP: a link that was refused).
    int error() const { return error_; }
    // The status of the open file; only meaningful when ok().
    const struct stat& status() const { return status_; }

    // What keeps the file from being read as a regular file; kNone when it can be.
    FileProblem problem() const {
        if (!fd_) {
            if (error_ == ENOENT || error_ == ENOTDIR)
                return FileProblem::kMissing;
            return error_ == ELOOP ? FileProblem::kNotRegular : FileProblem::kUnreadable;
        }
        return S_ISREG(status_.st_mode) ? FileProblem::kNone : FileProblem::kNotRegular;
    }

    // The size of a regular file; nothing for anything else (a folder, a pipe, a device).
    std::optional<std::uint64_t> RegularSize() const {
        if (!fd_ || !S_ISREG(status_.st_mode) || status_.st_size < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(status_.st_size);
    }

    // Exactly out.size() bytes at the offset, or false (also at the end of the file).
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
        constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        std::size_t done = 0;
        while (done < out.size()) {
            if (offset > kMaxOffset - done)
                return false;
            const ssize_t n = ::pread(fd_.get(), out.data() + done, out.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The whole of a regular file of at most max_bytes. Read up to one byte past the limit, so
    // that a file growing after the size was taken cannot make the reader hold more.
    FileProblem ReadAll(std::size_t max_bytes, std::string& out) const {
        out.clear();
        if (const FileProblem p = problem(); p != FileProblem::kNone)
            return p;
        if (static_cast<std::uint64_t>(status_.st_size) > max_bytes)
            return FileProblem::kTooLarge;
        constexpr std::size_t kStep = 64 * 1024;
        while (out.size() <= max_bytes) {
            const std::size_t at = out.size();
            out.resize(at + std::min(kStep, max_bytes + 1 - at));
            const ssize_t n =
                ::pread(fd_.get(), out.data() + at, out.size() - at, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) {
                out.resize(at);
                continue;
            }
            if (n < 0) {
                out.clear();
                return FileProblem::kUnreadable;
            }
            out.resize(at + static_cast<std::size_t>(n));
            if (n == 0)
                return FileProblem::kNone;
        }
        out.clear();
        return FileProblem::kTooLarge;
    }

    // Hands the descriptor over (for a reader that wants a stream of its own).
    hv::UniqueFd Release() { return std::move(fd_); }

  private:
    hv::UniqueFd fd_;
    int error_ = 0;
    struct stat status_ {};
};

// The whole of a regular file of at most max_bytes; the problem when there is one.
inline FileProblem ReadRegularFile(const std::filesystem::path& path, std::size_t max_bytes,
                                   std::string& out,
                                   ReadOnlyFile::Links links = ReadOnlyFile::Links::kFollow) {
    return ReadOnlyFile(path, links).ReadAll(max_bytes, out);
}

// A stdio stream over a regular file, opened as ReadOnlyFile opens it; null for anything else.
inline std::FILE* OpenRegularStream(const std::filesystem::path& path) {
    ReadOnlyFile file(path);
    if (file.problem() != FileProblem::kNone)
        return nullptr;
    hv::UniqueFd fd = file.Release();
    std::FILE* stream = ::fdopen(fd.get(), "rb");
    if (stream != nullptr)
        fd.Release();  // the stream owns it now
    return stream;
}

}  // namespace hv
