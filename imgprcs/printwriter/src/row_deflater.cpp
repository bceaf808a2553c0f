#include "imgprcs/row_deflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace imgprcs::printdata {

namespace {

// The default level of the format; the stream header says so.
constexpr int kLevel = 6;

void DeflateRow(libdeflate_compressor* c, DeflateJob& job) {
    // 0: the stream does not fit in the row's length.
    job.size = libdeflate_zlib_compress(c, job.in.data(), job.in.size(), job.out, job.in.size());
    job.used = job.size != 0;
}

// Jobs a task takes at a time: few enough to share the batch out evenly, enough to keep the
// count's cache line quiet.
constexpr std::size_t kJobsPerTake = 4;

}  // namespace

std::unique_ptr<RowDeflater> RowDeflater::Create(WorkerPool* pool) {
    std::unique_ptr<RowDeflater> d(new (std::nothrow) RowDeflater);
    if (!d) {
        return nullptr;
    }
    d->pool_ = pool;
    const std::size_t count = static_cast<std::size_t>(d->workers()) + 1;
    try {
        d->compressors_.reserve(count);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        libdeflate_compressor* c = libdeflate_alloc_compressor(kLevel);
        if (c == nullptr) {
            return nullptr;  // the destructor frees the ones made
        }
        d->compressors_.push_back(c);
    }
    return d;
}

RowDeflater::~RowDeflater() {
    for (libdeflate_compressor* c : compressors_) {
        libdeflate_free_compressor(c);
    }
}

void RowDeflater::Deflate(std::span<DeflateJob> jobs) {
    libdeflate_compressor* c =
        compressors_[static_cast<std::size_t>(pool_ == nullptr ? 0 : pool_->ThreadIndex())];
    for (DeflateJob& job : jobs) {
        DeflateRow(c, job);
    }
}

void RowDeflater::Run(std::span<DeflateJob> jobs) {
    ForEach(jobs.size(), kJobsPerTake, [&](std::size_t i) { Deflate(jobs.subspan(i, 1)); });
}

void RowDeflater::ForEach(std::size_t count, std::size_t perTake,
                          const std::function<void(std::size_t)>& work) {
    const int helpers = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(workers()), count / perTake));
    if (helpers < 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    // One share; true while shares may be left.
    const auto take = [&] {
        const std::size_t first = next.fetch_add(perTake, std::memory_order_relaxed);
        const std::size_t last = std::min(count, first + perTake);
        for (std::size_t i = first; i < last; ++i) {
            work(i);
        }
        return last < count;
    };
    WorkerPool::Group group(pool_);
    // A helper takes one share and queues itself again behind what was queued meanwhile: the
    // halftone's plane tasks, queued while the writer runs, wait for a share, not for the batch.
    std::function<void()> helper = [&] {
        if (take()) {
            group.Run(helper);
        }
    };
    for (int i = 0; i < helpers; ++i) {
        group.Run(helper);
    }
    while (take()) {
    }
    group.Wait();
}

}  // namespace imgprcs::printdata
