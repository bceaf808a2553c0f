/*
 * Checks the ownership rules of hv::UniqueFd and the behaviour of hv::WriteAll. One test pushes
 * megabytes through a pipe to a reader thread while a fast interval timer interrupts the writer.
 * Another checks that a full device or a full non-blocking pipe makes WriteAll return false with
 * errno set.
 */
#include "platform/fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// F_GETFD fails on a descriptor that is not open, which shows whether UniqueFd closed it.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    int fds[2] = {-1, -1};
};

// A timer signal without SA_RESTART, so that blocked writes return early or with EINTR.
class Interrupts {
  public:
    Interrupts() {
        struct sigaction sa {};
        // An empty handler with sa_flags left zero, so interrupted system calls are not restarted.
        sa.sa_handler = [](int) {};
        ::sigaction(SIGALRM, &sa, &old_);
        // Fires every 200 microseconds, often enough to interrupt a multi-megabyte write many
        // times.
        const itimerval every{{0, 200}, {0, 200}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    // Stops the timer before restoring the previous handler, so no further SIGALRM arrives once
    // the empty handler is gone.
    ~Interrupts() {
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &old_, nullptr);
    }

  private:
    struct sigaction old_ {};
};

}  // namespace

TEST(UniqueFd, OwnerClosesMoveHandsOverReleaseKeepsOpen) {
    Pipe p;
    const int r = p.fds[0], w = p.fds[1];
    {
        hv::UniqueFd a(r);
        hv::UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), r);
        hv::UniqueFd c(w);
        c = std::move(b);  // closes w, takes r
        EXPECT_FALSE(IsOpen(w));
        EXPECT_TRUE(IsOpen(r));
        const int kept = c.Release();
        // After Release the object holds nothing and tests false, but the descriptor stays open
        // for the caller.
        EXPECT_FALSE(c);
        EXPECT_TRUE(IsOpen(kept));
        c.Reset(kept);
        EXPECT_TRUE(c.Close());
        EXPECT_FALSE(IsOpen(r));
        EXPECT_TRUE(c.Close());  // nothing left to close
    }
}

TEST(WriteAll, WholeBufferArrivesThroughSignalsAndShortWrites) {
    Pipe p;
    hv::UniqueFd in(p.fds[0]), out(p.fds[1]);
    std::vector<unsigned char> data(4 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The i >> 13 term shifts the pattern every 8192 bytes, so a chunk delivered twice or out
        // of place does not match.
        data[i] = static_cast<unsigned char>(i * 7 + (i >> 13));
    }
    std::vector<unsigned char> got;
    std::thread reader([&] {
        unsigned char buf[65536];
        for (;;) {
            const ssize_t n = ::read(in.get(), buf, sizeof buf);
            // The reader also receives the timer's signals, so it retries its own interrupted
            // reads.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            got.insert(got.end(), buf, buf + n);
        }
    });
    bool ok = false;
    {
        Interrupts signals;
        ok = hv::WriteAll(out.get(), data.data(), data.size());
    }
    // Closing the write end gives the reader end-of-file, which lets the thread finish before the
    // comparison.
    out.Reset();
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, data);
}

TEST(WriteAll, FailuresAreReportedNeverRetried) {
    // A device that takes nothing.
    hv::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    const char text[] = "bytes";
    errno = 0;
    EXPECT_FALSE(hv::WriteAll(full.get(), text, sizeof text));
    EXPECT_EQ(errno, ENOSPC);

    // A non-blocking pipe nobody reads: the write stops once the pipe is full.
    Pipe p;
    hv::UniqueFd in(p.fds[0]), out(p.fds[1]);
    ASSERT_EQ(::fcntl(out.get(), F_SETFL, O_NONBLOCK), 0);
    // 8 MiB is more than the pipe holds, so with nobody reading, the write must stop with EAGAIN.
    const std::vector<unsigned char> data(8 << 20);
    EXPECT_FALSE(hv::WriteAll(out.get(), data.data(), data.size()));
    EXPECT_EQ(errno, EAGAIN);

    // A zero-length write succeeds without writing anything.
    EXPECT_TRUE(hv::WriteAll(out.get(), data.data(), 0));
}
