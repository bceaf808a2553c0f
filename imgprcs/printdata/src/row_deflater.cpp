#include "imgprcs/row_deflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace imgprcs::printdata {

namespace {

// The default level of the format; the stream header says so.
constexpr int kLevel = 6;

void Deflate(libdeflate_compressor* c, DeflateJob& job) {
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

void RowDeflater::Run(std::span<DeflateJob> jobs) {
    const auto own = [this] {
        return compressors_[static_cast<std::size_t>(pool_ == nullptr ? 0 : pool_->ThreadIndex())];
    };
    const int helpers = std::min<int>(workers(), static_cast<int>(jobs.size() / kJobsPerTake));
    if (helpers < 1) {
        libdeflate_compressor* c = own();
        for (DeflateJob& job : jobs) {
            Deflate(c, job);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        libdeflate_compressor* c = own();
        for (;;) {
            const std::size_t first = next.fetch_add(kJobsPerTake, std::memory_order_relaxed);
            if (first >= jobs.size()) {
                return;
            }
            const std::size_t last = std::min(jobs.size(), first + kJobsPerTake);
            for (std::size_t i = first; i < last; ++i) {
                Deflate(c, jobs[i]);
            }
        }
    };
    WorkerPool::Group group(pool_);
    for (int i = 0; i < helpers; ++i) {
        group.Run(take);
    }
    take();
    group.Wait();
}

}  // namespace imgprcs::printdata
