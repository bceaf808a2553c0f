// The workers of one engine handle: threads started at the page's open and joined at its close,
// which run the stages' tasks beside the calling thread. A thread that waits for its tasks runs
// queued ones meanwhile, so waits inside tasks cannot starve the pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace imgprcs {

// Starts a worker; tests replace it to make a start fail (a std::system_error).
using ThreadStart = std::function<std::thread(std::function<void()>)>;

// Processors the process may run on (its affinity mask), at least 1.
int UsableProcessors();

class WorkerPool {
  public:
    // `workers` threads beside the caller; a thread that cannot be started is left out (the
    // same work runs on fewer threads). Null only when memory is short.
    static std::unique_ptr<WorkerPool> Create(int workers, const ThreadStart& start = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int workers() const { return static_cast<int>(threads_.size()); }
    // 1 to workers() on this pool's threads, 0 on any other: an index for per-thread scratch
    // (only one thread outside the pool drives a handle at a time).
    int ThreadIndex() const;

    // Tasks whose end their owner waits for. Without a pool, Run runs the task at once.
    class Group {
      public:
        explicit Group(WorkerPool* pool) : pool_(pool) {}
        ~Group() { Finish(); }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
        void Run(std::function<void()> task);
        // Returns once every task of the group has finished, running queued tasks meanwhile;
        // then throws the first exception a task of the group threw.
        void Wait();

      private:
        friend class WorkerPool;
        void Finish();  // Wait without the throw
        WorkerPool* pool_;
        std::size_t pending_ = 0;  // guarded by the pool's mutex
        std::exception_ptr error_;
    };

  private:
    struct Task {
        std::function<void()> work;
        Group* group;
    };
    WorkerPool() = default;
    void Work(int index);
    // Runs `task` unlocked, then counts it done (the lock is held again on return).
    void Execute(Task& task, std::unique_lock<std::mutex>& lock);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    // A task was queued, a group's last task finished, or the pool stops: waiting owners run
    // queued tasks as well, so every waiter hears of both.
    std::condition_variable changed_;
    std::deque<Task> queue_;
    bool stop_ = false;
};

}  // namespace imgprcs
