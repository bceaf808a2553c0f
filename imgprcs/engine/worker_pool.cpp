/*
 * Runs a fixed set of worker threads over one queue of tasks, with each task tagged by the Group
 * that submitted it. Group::Run queues a task and raises that group's pending count, and workers
 * in Work take tasks in order under the pool's single mutex. Group::Finish runs queued tasks
 * itself until its count reaches zero, and Wait then rethrows the group's first exception. The
 * destructor sets stop_, and workers drain the queue before they exit and are joined.
 */
#include "imgprcs/worker_pool.h"

#include <sched.h>

#include <new>
#include <system_error>
#include <utility>

namespace imgprcs {

namespace {

// The pool whose worker this thread is, and its index there.
thread_local const WorkerPool* tPool = nullptr;
// Workers are numbered from 1, so ThreadIndex returns 0 for any thread outside this pool.
thread_local int tIndex = 0;

}  // namespace

// Returns 1 when the affinity query fails or reports no CPUs.
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

// A failed thread start ends the loop but still returns the pool. With zero threads, Group::Run
// runs each task inline.
std::unique_ptr<WorkerPool> WorkerPool::Create(int workers, const ThreadStart& start) {
    std::unique_ptr<WorkerPool> p(new (std::nothrow) WorkerPool);
    if (!p) {
        return nullptr;
    }
    try {
        p->threads_.reserve(static_cast<std::size_t>(workers > 0 ? workers : 0));
        for (int i = 1; i <= workers; ++i) {
            WorkerPool* self = p.get();
            auto work = [self, i] { self->Work(i); };
            p->threads_.push_back(start ? start(work) : std::thread(work));
        }
    } catch (const std::system_error&) {
        // Fewer workers: the same work, only later.
    } catch (const std::bad_alloc&) {
    }
    return p;
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

int WorkerPool::ThreadIndex() const {
    return tPool == this ? tIndex : 0;
}

void WorkerPool::Execute(Task& task, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::exception_ptr error;
    try {
        task.work();
    } catch (...) {
        error = std::current_exception();
    }
    // The captured objects are destroyed before pending_ drops, so a finished group never outlives
    // state its tasks still hold.
    task.work = nullptr;  // the task's captures go before its group may end
    lock.lock();
    if (error && !task.group->error_) {
        task.group->error_ = error;
    }
    if (--task.group->pending_ == 0) {
        // Both workers and Finish wait on changed_, so every waiter is woken.
        changed_.notify_all();
    }
}

void WorkerPool::Work(int index) {
    tPool = this;
    tIndex = index;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopping, with nothing left
        }
        Task task = std::move(queue_.front());
        queue_.pop_front();
        Execute(task, lock);
    }
}

void WorkerPool::Group::Run(std::function<void()> task) {
    if (pool_ == nullptr || pool_->threads_.empty()) {
        task();
        return;
    }
    {
        const std::lock_guard lock(pool_->mutex_);
        pool_->queue_.push_back({std::move(task), this});
        ++pending_;
    }
    pool_->changed_.notify_all();
}

void WorkerPool::Group::Wait() {
    Finish();
    if (error_) {
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
}

// Finish runs any queued task, including tasks from other groups, rather than sleep while work is
// waiting.
void WorkerPool::Group::Finish() {
    if (pool_ == nullptr) {
        return;
    }
    WorkerPool& p = *pool_;
    std::unique_lock lock(p.mutex_);
    while (pending_ != 0) {
        if (!p.queue_.empty()) {
            Task task = std::move(p.queue_.front());
            p.queue_.pop_front();
            p.Execute(task, lock);
            continue;
        }
        // There is no predicate here, because the loop rechecks pending_ and the queue after each
        // wake.
        p.changed_.wait(lock);
    }
}

}  // namespace imgprcs
