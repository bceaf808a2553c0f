// A file opened for positioned reads, closed with its owner; reads are exact or fail.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>

#include "hv/fd.h"

namespace hvcommon::detail {

class ReadOnlyFile {
  public:
    // Non-blocking, so that a pipe given as a file never waits for a writer.
    explicit ReadOnlyFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}

    bool ok() const { return fd_.valid(); }

    // The size of a regular file; nothing for anything else (a folder, a pipe, a device).
    std::optional<std::uint64_t> RegularSize() const {
        struct stat st {};
        if (!fd_ || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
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

  private:
    hv::UniqueFd fd_;
};

}  // namespace hvcommon::detail
