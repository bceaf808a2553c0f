// The page's workers: every task runs once, however deep groups nest and however few threads
// started, a task's exception reaches its group's owner, and each thread's index is its own.
#include "imgprcs/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace imgprcs {
namespace {

// Starts threads until start number `failAt`, which fails as an exhausted system does.
ThreadStart FailingStart(int failAt) {
    auto count = std::make_shared<int>(0);
    return [count, failAt](std::function<void()> work) {
        if ((*count)++ == failAt) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(work));
    };
}

TEST(WorkerPool, NestedGroupsRunEveryTaskOnceOnAnyNumberOfThreads) {
    struct Case {
        int workers;
        int failAt;  // -1: every start succeeds
        int started;
    };
    for (const Case c :
         {Case{0, -1, 0}, Case{1, -1, 1}, Case{7, -1, 7}, Case{7, 3, 3}, Case{4, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, start " + std::to_string(c.failAt) +
                     " fails");
        const auto pool =
            WorkerPool::Create(c.workers, c.failAt < 0 ? ThreadStart{} : FailingStart(c.failAt));
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->workers(), c.started);
        // Tasks that wait for tasks of their own, three levels deep, as the band pipeline's
        // stages wait for their parts.
        std::vector<std::atomic<int>> runs(8 * 8 * 8);
        WorkerPool::Group outer(pool.get());
        for (int a = 0; a < 8; ++a) {
            outer.Run([&, a] {
                WorkerPool::Group middle(pool.get());
                for (int b = 0; b < 8; ++b) {
                    middle.Run([&, a, b] {
                        WorkerPool::Group inner(pool.get());
                        for (int d = 0; d < 8; ++d) {
                            inner.Run([&, a, b, d] {
                                ++runs[static_cast<std::size_t>((a * 8 + b) * 8 + d)];
                            });
                        }
                        inner.Wait();
                    });
                }
                middle.Wait();
            });
        }
        outer.Wait();
        for (const auto& r : runs) {
            ASSERT_EQ(r.load(), 1);
        }
    }
}

TEST(WorkerPool, ATaskExceptionReachesTheOwnerAfterTheOtherTasksFinish) {
    for (int workers : {0, 3}) {
        const auto pool = WorkerPool::Create(workers);
        std::atomic<int> finished{0};
        WorkerPool::Group group(pool.get());
        const auto run = [&] {
            for (int i = 0; i < 6; ++i) {
                group.Run([&, i] {
                    if (i == 2) {
                        throw std::runtime_error("task 2");
                    }
                    ++finished;
                });
            }
            group.Wait();
        };
        EXPECT_THROW(run(), std::runtime_error) << workers;
        group.Wait();  // nothing left: no second throw
        // Without workers the throw stops the loop at once; with them, every other task ran.
        EXPECT_EQ(finished.load(), workers == 0 ? 2 : 5) << workers;
    }
}

TEST(WorkerPool, EveryThreadHasItsOwnIndex) {
    const auto pool = WorkerPool::Create(3);
    EXPECT_EQ(pool->ThreadIndex(), 0);  // the caller
    std::mutex m;
    std::set<std::pair<std::thread::id, int>> seen;
    WorkerPool::Group group(pool.get());
    for (int i = 0; i < 64; ++i) {
        group.Run([&] {
            const std::lock_guard lock(m);
            seen.insert({std::this_thread::get_id(), pool->ThreadIndex()});
        });
    }
    group.Wait();
    std::set<int> indexes;
    std::set<std::thread::id> threads;
    for (const auto& [id, index] : seen) {
        EXPECT_GE(index, 0);
        EXPECT_LE(index, 3);
        threads.insert(id);
        indexes.insert(index);
    }
    // One index per thread, none shared.
    EXPECT_EQ(indexes.size(), threads.size());
    EXPECT_GE(UsableProcessors(), 1);
}

}  // namespace
}  // namespace imgprcs
