#include "spool_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hv/folders.h"

namespace hv::spooler::detail {

namespace {

// Far more than a root ever holds by mistake; past that something is wrong with the folder.
constexpr int kMostSkipped = 1000;

hv::UniqueFd OpenJobFolder() {
    return hv::UniqueFd(::open(JobFolder().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string SpoolName(std::uint32_t id) {
    return std::to_string(id) + ".spl";
}

const char* KindAt(int folder, const std::string& name) {
    struct stat s {};
    if (::fstatat(folder, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0)
        return "something that is gone again";
    if (S_ISFIFO(s.st_mode))
        return "a FIFO";
    if (S_ISLNK(s.st_mode))
        return "a link";
    if (S_ISDIR(s.st_mode))
        return "a folder";
    if (S_ISSOCK(s.st_mode))
        return "a socket";
    if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode))
        return "a device";
    return "a file left behind";
}

}  // namespace

std::optional<SpoolFile> CreateSpoolFile(State& state, std::vector<std::string>& skipped) {
    if (!hv::folders::EnsureDir(JobFolder()))
        return std::nullopt;
    const hv::UniqueFd folder = OpenJobFolder();
    if (!folder)
        return std::nullopt;
    for (int tries = 0; tries <= kMostSkipped; ++tries) {
        std::uint32_t id = 0;
        do {
            id = state.next_job_id;
            state.next_job_id = id == 0xffffffffu ? 1 : id + 1;
        } while (id == 0 || state.FindJob(id));
        const std::string name = SpoolName(id);
        hv::UniqueFd file(::openat(folder.get(), name.c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file)
            return SpoolFile{id, std::move(file)};
        if (errno != EEXIST)
            return std::nullopt;
        skipped.push_back("job id " + std::to_string(id) + " skipped: its spool file " +
                          Quoted((JobFolder() / name).string()) + " already exists (" +
                          KindAt(folder.get(), name) + "), which the spooler never opens");
    }
    errno = EEXIST;
    return std::nullopt;
}

void RemoveSpoolFile(std::uint32_t id) {
    if (const hv::UniqueFd folder = OpenJobFolder())
        ::unlinkat(folder.get(), SpoolName(id).c_str(), 0);
}

}  // namespace hv::spooler::detail
