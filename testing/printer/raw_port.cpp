// The fake printer's raw print port: jobs received whole, kept for the test or the user.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/fake_printer.h"

namespace hvtest {

namespace fs = std::filesystem;

// Reads until ReadSome returns 0, so a job is stored only whole. Without a folder it stays in
// memory; otherwise Keep writes it and sets file or error. onJob_ is copied under mutex_ and
// called after the lock is released, so the callback can call jobs() or received().
void RawPortHandler::Serve(PeerConnection& connection) {
    Bytes job;
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (const std::size_t n = connection.ReadSome(buffer.data(), buffer.size()))
        job.insert(job.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    Received r;
    r.bytes = job.size();
    std::function<void(const Received&)> call;
    {
        std::lock_guard lock(mutex_);
        if (folder_.empty())
            jobs_.push_back(std::move(job));
        else
            r.file = Keep(job, r.error);
        received_.push_back(r);
        call = onJob_;
    }
    if (call)
        call(r);
}

// Called under mutex_, which keeps next_ consistent. O_EXCL skips names already on disk, so files
// from earlier runs are never overwritten. A failed write still returns the file, holding what was
// written, with error set.
fs::path RawPortHandler::Keep(const Bytes& job, std::string& error) {
    for (; next_ < 1000000; ++next_) {
        const fs::path file = folder_ / ("raw-job-" + std::to_string(next_) + ".prn");
        const hv::UniqueFd out(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!out && errno == EEXIST)
            continue;
        if (!out) {
            error = file.string() + ": " + std::strerror(errno);
            return {};
        }
        // The name counts as used even if writing fails, so the next job gets a new number.
        ++next_;
        std::size_t done = 0;
        while (done < job.size()) {
            const ssize_t n = ::write(out.get(), job.data() + done, job.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = file.string() + ": " + std::strerror(errno);
                return file;
            }
            done += static_cast<std::size_t>(n);
        }
        return file;
    }
    error = folder_.string() + ": no free job file name";
    return {};
}

std::vector<Bytes> RawPortHandler::jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

std::vector<RawPortHandler::Received> RawPortHandler::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void RawPortHandler::OnJob(std::function<void(const Received&)> call) {
    std::lock_guard lock(mutex_);
    onJob_ = std::move(call);
}

}  // namespace hvtest
