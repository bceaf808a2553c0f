#include "platform/named_objects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <string>

#include "platform/folders.h"

namespace hv::kernel {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr mode_t kObjectMode = 0660;
constexpr std::size_t kMaxNameLength = 100;
constexpr std::string_view kWakeFile = "events.wake";

std::error_code LastError() {
    return {errno, std::generic_category()};
}

bool PlainName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && name != "." && name != ".." &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
               "0123456789.-_") == std::string_view::npos;
}

// Opens a regular object file for reading and writing, creating it with exactly kObjectMode
// (whatever the umask) when it is missing. Never follows a symbolic link.
hv::UniqueFd OpenObjectFile(const fs::path& file, std::error_code& error) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        hv::UniqueFd fd(
            ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kObjectMode));
        if (fd) {
            if (::fchmod(fd.get(), kObjectMode) != 0) {
                error = LastError();
                return {};
            }
            return fd;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EEXIST) {
            error = LastError();
            return {};
        }
        fd.Reset(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!fd && (errno == ENOENT || errno == EINTR)) {
            continue;  // removed between the two opens: create it again
        }
        if (!fd) {
            error = LastError();
            return {};
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = std::make_error_code(std::errc::invalid_argument);
            return {};
        }
        return fd;
    }
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return {};
}

// Maps the first 32-bit word of an object file, growing the file to hold it; the fresh word
// reads zero. Null on failure.
std::uint32_t* MapWord(const fs::path& file, std::error_code& error) {
    const hv::UniqueFd fd = OpenObjectFile(file, error);
    if (!fd) {
        return nullptr;
    }
    struct stat st {};
    bool ok = ::fstat(fd.get(), &st) == 0;
    if (ok && st.st_size < static_cast<off_t>(sizeof(std::uint32_t))) {
        // Growing to the same size twice is harmless, so racing openers need no lock.
        ok = ::ftruncate(fd.get(), sizeof(std::uint32_t)) == 0;
    }
    void* p =
        ok ? ::mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0)
           : MAP_FAILED;
    if (p == MAP_FAILED) {
        error = LastError();
        p = nullptr;
    }
    return static_cast<std::uint32_t*>(p);
}

void Unmap(std::uint32_t*& word) noexcept {
    if (word != nullptr) {
        ::munmap(word, sizeof(std::uint32_t));
        word = nullptr;
    }
}

std::atomic_ref<std::uint32_t> Word(std::uint32_t* p) {
    return std::atomic_ref<std::uint32_t>(*p);
}

// The futex lives in a file mapping that other processes share, so it is not a private one.
void FutexWait(std::uint32_t* word, std::uint32_t expected, Clock::duration left) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void FutexWakeAll(std::uint32_t* word) {
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

fs::path NamedObjectPath(std::string_view name, std::string_view suffix, std::error_code& error) {
    error.clear();
    for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
        if (name.starts_with(prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    if (!PlainName(name)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    return hv::folders::RunDir() / (std::string(name) + std::string(suffix));
}

namespace {

// The object's path with the run folder made when it is missing.
fs::path CreatablePath(std::string_view name, std::string_view suffix, std::error_code& error) {
    fs::path file = NamedObjectPath(name, suffix, error);
    if (!file.empty() && !hv::folders::EnsureDir(file.parent_path())) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    return file;
}

}  // namespace

// ---- NamedMutex

NamedMutex NamedMutex::Open(std::string_view name, std::error_code& error) {
    NamedMutex m;
    fs::path file = CreatablePath(name, ".mutex", error);
    if (file.empty()) {
        return m;
    }
    if (!OpenObjectFile(file, error)) {
        return m;
    }
    m.path_ = std::move(file);
    return m;
}

FileLock NamedMutex::Acquire(std::chrono::milliseconds timeout, std::error_code& error) const {
    if (!valid()) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return {};
    }
    return FileLock::TryLockFor(path_, timeout, error);
}

// ---- NamedEvent

NamedEvent::~NamedEvent() {
    Close();
}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept : state_(other.state_), wake_(other.wake_) {
    other.state_ = nullptr;
    other.wake_ = nullptr;
}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        Close();
        state_ = other.state_;
        wake_ = other.wake_;
        other.state_ = nullptr;
        other.wake_ = nullptr;
    }
    return *this;
}

void NamedEvent::Close() noexcept {
    Unmap(state_);
    Unmap(wake_);
}

NamedEvent NamedEvent::Open(std::string_view name, std::error_code& error) {
    NamedEvent e;
    const fs::path file = CreatablePath(name, ".event", error);
    if (file.empty()) {
        return e;
    }
    std::uint32_t* state = MapWord(file, error);
    if (state == nullptr) {
        return e;
    }
    std::uint32_t* wake = MapWord(file.parent_path() / kWakeFile, error);
    if (wake == nullptr) {
        Unmap(state);
        return e;
    }
    e.state_ = state;
    e.wake_ = wake;
    return e;
}

void NamedEvent::Set() {
    if (!valid()) {
        return;
    }
    Word(state_).store(1);
    Word(wake_).fetch_add(1);
    FutexWakeAll(wake_);
}

void NamedEvent::Reset() {
    if (valid()) {
        Word(state_).store(0);
    }
}

bool NamedEvent::IsSet() const {
    return valid() && Word(state_).load() != 0;
}

bool NamedEvent::Wait(std::chrono::milliseconds timeout) const {
    return WaitForAny(*this, *this, timeout) == 0;
}

int WaitForAny(const NamedEvent& first, const NamedEvent& second,
               std::chrono::milliseconds timeout) {
    if (!first.valid() || !second.valid()) {
        return -1;
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The counter is read before the states: a Set after this read changes it, so the
        // futex wait below returns at once instead of sleeping through the Set.
        const std::uint32_t seen = Word(first.wake_).load();
        if (first.IsSet()) {
            return 0;
        }
        if (second.IsSet()) {
            return 1;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return -1;
        }
        FutexWait(first.wake_, seen, deadline - now);
    }
}

// ---- PresenceLock

namespace {

struct flock WholeFile(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fl;  // start 0, length 0: the whole file; pid 0 as open-file-description locks need
}

}  // namespace

PresenceLock PresenceLock::Hold(std::string_view name, std::error_code& error) {
    const fs::path file = CreatablePath(name, ".presence", error);
    if (file.empty()) {
        return {};
    }
    hv::UniqueFd fd = OpenObjectFile(file, error);
    if (!fd) {
        return {};
    }
    // An open-file-description lock: released when the holder closes it or dies, and two
    // holders in one process contend like two processes.
    struct flock fl = WholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &fl) == 0) {
        return PresenceLock(std::move(fd), State::Held);
    }
    const int err = errno;
    fd.Reset();
    if (err == EAGAIN || err == EACCES) {
        return PresenceLock(hv::UniqueFd(), State::AlreadyHeld);
    }
    error.assign(err, std::generic_category());
    return {};
}

bool PresenceLock::Probe(std::string_view name) {
    std::error_code error;
    const fs::path file = NamedObjectPath(name, ".presence", error);
    if (file.empty()) {
        return false;
    }
    const hv::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    // Asks whether a lock could be placed, without placing one.
    struct flock fl = WholeFile(F_RDLCK);
    return ::fcntl(fd.get(), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace hv::kernel
