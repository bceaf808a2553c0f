/*
 * Makes, reopens, removes and tests a print job's two files in the spooler's job folder:
 * "<id>.spl" holds the job's data, and "<id>.lock" is held with an exclusive flock by the program
 * that owns the job. Every file is reached by name through a descriptor of the folder, with links
 * never followed at the last step, and nothing already at a name is reused except a lock file that
 * is a regular file. CreateSpoolFile draws ids from the job counter of the State it is given and
 * advances it, so the caller keeps that state to store it back. A SpoolFile's lock lasts as long
 * as its descriptor, and JobProgramEnded tests for that lock.
 */
#include "spool_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folders.h"

namespace hv::spooler::detail {

namespace {

// Far more than a root ever holds by mistake; past that something is wrong with the folder.
constexpr int kMostSkipped = 1000;

// Gives the folder descriptor that the *at calls below use as their base, so each name is looked
// up in this one folder; O_NOFOLLOW keeps a link at the folder's path from being followed. Callers
// read errno when the descriptor is empty.
hv::UniqueFd OpenJobFolder() {
    return hv::UniqueFd(::open(JobFolder().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Names are plain decimal with no padding: id 42 gives "42.spl" here and "42.lock" below, so each
// id maps to exactly one pair of names.
std::string SpoolName(std::uint32_t id) {
    return std::to_string(id) + ".spl";
}

std::string LockName(std::uint32_t id) {
    return std::to_string(id) + ".lock";
}

// The job's lock, taken at once: a free id's lock file left behind by a program that died is
// taken over, anything but a regular file there is not opened as one.
hv::UniqueFd TakeJobLock(int folder, std::uint32_t id) {
    // O_CREAT without O_EXCL reuses a lock file left behind; O_NOFOLLOW fails with ELOOP on a link
    // at the name; O_NONBLOCK keeps a FIFO at the name from making the open wait.
    hv::UniqueFd lock(::openat(folder, LockName(id).c_str(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat s {};
    // An empty result leaves errno from the failed call, and callers tell the causes apart by it.
    if (!lock || ::fstat(lock.get(), &s) != 0)
        return {};
    // A folder, device or socket at the name is refused with EEXIST, which CreateSpoolFile treats
    // as a taken name to skip rather than as a failure.
    if (!S_ISREG(s.st_mode)) {
        errno = EEXIST;
        return {};
    }
    // LOCK_NB makes a lock held by a live program fail at once with EWOULDBLOCK instead of
    // waiting; the lock lasts as long as this descriptor stays open.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return lock;
}

// What is there, as a user would name it; "a file" for a plain one.
const char* KindOf(mode_t mode) {
    // Any type not matched here, a regular file included, falls through to "a file".
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISLNK(mode))
        return "a link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "a file";
}

// Looks at the name again after the open or lock failed, without following a link; a name gone
// between the two looks is reported as such, not as an error.
const char* KindAt(int folder, const std::string& name) {
    struct stat s {};
    if (::fstatat(folder, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0)
        return "something that is gone again";
    return S_ISREG(s.st_mode) ? "a file left behind" : KindOf(s.st_mode);
}

}  // namespace

std::optional<SpoolFile> CreateSpoolFile(State& state, std::vector<std::string>& skipped,
                                         std::string& why) {
    const std::string shown = Quoted(JobFolder().string());
    // Each folder-level failure is worded as a sentence about the quoted folder path, and the
    // result is always nothing.
    const auto fail = [&](std::string reason) -> std::optional<SpoolFile> {
        why = "the spooler's job folder " + shown + " " + std::move(reason);
        return std::nullopt;
    };
    // Only a folder of its own: a link could lead the jobs anywhere, and anything else there
    // would fail every print without a word of why.
    struct stat s {};
    // lstat, not stat, so a link at the folder's path is seen as a link and refused below instead
    // of being followed.
    if (::lstat(JobFolder().c_str(), &s) != 0) {
        if (errno != ENOENT)
            return fail(std::string("cannot be read: ") + std::strerror(errno));
        // EEXIST is accepted because another program may make the folder between the lstat and the
        // mkdir; the second lstat then checks whatever is there.
        if (::mkdir(JobFolder().c_str(), 0700) != 0 && errno != EEXIST)
            return fail(std::string("cannot be made: ") + std::strerror(errno));
        if (::lstat(JobFolder().c_str(), &s) != 0)
            return fail(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (S_ISLNK(s.st_mode))
        return fail("is a link, which the spooler never follows; make it a folder");
    if (!S_ISDIR(s.st_mode))
        return fail(std::string("is ") + KindOf(s.st_mode) + ", not a folder");
    // The user's jobs go only where nobody else can read them away or put files in their place.
    if (const std::string fault = hv::folders::TrustFault(s); !fault.empty())
        return fail(fault + ": remove it, or make it yours alone (chmod 700)");
    // Opened only after the checks above; O_NOFOLLOW still keeps a link put at the path after the
    // lstat from being followed.
    const hv::UniqueFd folder = OpenJobFolder();
    if (!folder)
        return fail(std::string("cannot be opened: ") + std::strerror(errno));
    // Zero means none skipped yet: the loop below never hands out id 0, so it cannot be a real
    // first id.
    std::uint32_t first_skipped = 0;
    std::uint32_t last_skipped = 0;
    // tries runs from 0 to kMostSkipped inclusive, so up to 1001 ids are tried; each try that does
    // not return adds one entry to skipped.
    for (int tries = 0; tries <= kMostSkipped; ++tries) {
        std::uint32_t id = 0;
        // Wraps from 0xffffffff to 1 and passes over 0 and any id the state still lists; e.g. a
        // counter at 0xffffffff yields that id and leaves the counter at 1. The counter moves
        // before the file is tried, so a skipped id stays behind it.
        do {
            id = state.next_job_id;
            state.next_job_id = id == 0xffffffffu ? 1 : id + 1;
        } while (id == 0 || state.FindJob(id));
        // The open below uses O_CREAT with O_EXCL, so it fails with EEXIST on any existing name, a
        // link or FIFO included, and never reuses or follows one.
        const std::string name = SpoolName(id);
        // The user's print data is the user's alone, whatever the umask.
        hv::UniqueFd file(::openat(folder.get(), name.c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        const char* taken = nullptr;  // what holds the id's name, when something does
        if (file) {
            // A new spool file is kept only if its lock is taken too; otherwise it is removed, so
            // that no data file stays under an id nobody owns.
            hv::UniqueFd lock = TakeJobLock(folder.get(), id);
            if (lock)
                return SpoolFile{id, std::move(file), std::move(lock)};
            // errno is saved before unlinkat can change it.
            const int error = errno;
            ::unlinkat(folder.get(), name.c_str(), 0);
            // EWOULDBLOCK (a live holder), EEXIST (not a regular file) and ELOOP (a link) mean the
            // lock's name is taken and the id is skipped; any other error ends the call.
            if (error != EWOULDBLOCK && error != EEXIST && error != ELOOP) {
                why = "the job's lock file " + Quoted((JobFolder() / LockName(id)).string()) +
                      " cannot be taken: " + std::strerror(error);
                return std::nullopt;
            }
            taken = error == EWOULDBLOCK ? "held by another program"
                                         : KindAt(folder.get(), LockName(id));
        } else if (errno != EEXIST) {
            // An open failure other than a taken name ends the call at once instead of trying more
            // ids.
            why = "the spool file " + Quoted((JobFolder() / name).string()) +
                  " cannot be made: " + std::strerror(errno);
            return std::nullopt;
        }
        // Only the range of skipped ids is kept for the final message; the full list goes to
        // skipped.
        if (first_skipped == 0)
            first_skipped = id;
        last_skipped = id;
        if (taken != nullptr)
            skipped.push_back("job id " + std::to_string(id) + " skipped: its lock file " +
                              Quoted((JobFolder() / LockName(id)).string()) + " is " + taken);
        else
            skipped.push_back("job id " + std::to_string(id) + " skipped: its spool file " +
                              Quoted((JobFolder() / name).string()) + " already exists (" +
                              KindAt(folder.get(), name) + "), which the spooler never opens");
    }
    // Reached only after 1001 ids were skipped; e.g. ids 7 to 1007 when the counter started at 7
    // and no listed job lay between. The counter already stands past them.
    why = "the spool file names of job ids " + std::to_string(first_skipped) + " to " +
          std::to_string(last_skipped) + " are all taken in the spooler's job folder " + shown +
          "; the next job goes on after them";
    return std::nullopt;
}

std::optional<SpoolFile> OpenSpoolFile(std::uint32_t id, std::string& why) {
    const std::string name = SpoolName(id);
    const std::string shown = Quoted((JobFolder() / name).string());
    const hv::UniqueFd folder = OpenJobFolder();
    if (!folder) {
        why = "the spooler's job folder " + Quoted(JobFolder().string()) +
              " cannot be opened: " + std::strerror(errno);
        return {};
    }
    // O_RDONLY, since a kept job is only read again; O_NOFOLLOW fails with ELOOP on a link,
    // reported apart below; O_NONBLOCK keeps a FIFO from holding up the open.
    hv::UniqueFd file(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        why = errno == ELOOP
                  ? "the spool file " + shown + " is a link, which the spooler never follows"
                  : "the spool file " + shown + " cannot be opened: " + std::strerror(errno);
        return {};
    }
    struct stat s {};
    // fstat checks the very file that was opened and will be read, not a name that could change
    // afterwards.
    if (::fstat(file.get(), &s) != 0 || !S_ISREG(s.st_mode)) {
        why = "the spool file " + shown + " is " + KindOf(s.st_mode) + ", not the job's file";
        return {};
    }
    // The file is opened before the lock; EWOULDBLOCK means a live program holds the job.
    hv::UniqueFd lock = TakeJobLock(folder.get(), id);
    if (!lock) {
        why = "the job's lock file " + Quoted((JobFolder() / LockName(id)).string()) +
              (errno == EWOULDBLOCK ? " is held: another program is sending the job"
                                    : std::string(" cannot be taken: ") + std::strerror(errno));
        return {};
    }
    return SpoolFile{id, std::move(file), std::move(lock)};
}

// unlinkat with flags 0 removes the name itself, never a link's target; a missing folder or file
// is ignored.
void RemoveSpoolFile(std::uint32_t id) {
    if (const hv::UniqueFd folder = OpenJobFolder())
        ::unlinkat(folder.get(), SpoolName(id).c_str(), 0);
}

void RemoveJobFiles(std::uint32_t id) {
    if (const hv::UniqueFd folder = OpenJobFolder()) {
        ::unlinkat(folder.get(), SpoolName(id).c_str(), 0);
        ::unlinkat(folder.get(), LockName(id).c_str(), 0);
    }
}

// A caller without the state's lock gets true only when the lock file is there and can be taken.
bool JobProgramEnded(std::uint32_t id, bool state_locked) {
    const hv::UniqueFd folder = OpenJobFolder();
    // A missing folder proves the end only under the state's lock, as a missing lock file does
    // below; any other error answers false.
    if (!folder)
        return state_locked && errno == ENOENT;
    // Read access is enough for flock, which does not depend on the open mode.
    const hv::UniqueFd lock(::openat(folder.get(), LockName(id).c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock)
        return state_locked && errno == ENOENT;
    struct stat s {};
    // Anything but a regular file at the lock's name proves nothing and answers false.
    if (::fstat(lock.get(), &s) != 0 || !S_ISREG(s.st_mode))
        return false;
    // Taken only for the test: closing the descriptor lets it go at once.
    return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace hv::spooler::detail
