#include "imgprcs/row_deflater.h"

#include <libdeflate.h>

#include <new>
#include <system_error>

namespace imgprcs::printdata {

namespace {

// The default level of the format; the stream header says so.
constexpr int kLevel = 6;

void Deflate(libdeflate_compressor* c, DeflateJob& job) {
    // 0: the stream does not fit in the row's length.
    job.size = libdeflate_zlib_compress(c, job.in.data(), job.in.size(), job.out, job.in.size());
    job.used = job.size != 0;
}

}  // namespace

std::unique_ptr<RowDeflater> RowDeflater::Create(int workers, const ThreadStart& start) {
    std::unique_ptr<RowDeflater> d(new (std::nothrow) RowDeflater);
    const std::size_t streams = static_cast<std::size_t>(workers > 0 ? workers : 0) + 1;
    if (!d) {
        return nullptr;
    }
    try {
        d->compressors_.reserve(streams);
        for (std::size_t i = 0; i < streams; ++i) {
            libdeflate_compressor* c = libdeflate_alloc_compressor(kLevel);
            if (c == nullptr) {
                break;
            }
            d->compressors_.push_back(c);
        }
    } catch (const std::bad_alloc&) {
        for (libdeflate_compressor* c : d->compressors_) {
            libdeflate_free_compressor(c);
        }
        return nullptr;
    }
    if (d->compressors_.empty()) {
        return nullptr;
    }
    try {
        d->threads_.reserve(d->compressors_.size() - 1);
        for (std::size_t i = 1; i < d->compressors_.size(); ++i) {
            libdeflate_compressor* c = d->compressors_[i];
            RowDeflater* self = d.get();
            auto work = [self, c] { self->Work(c); };
            d->threads_.push_back(start ? start(work) : std::thread(work));
        }
    } catch (const std::system_error&) {
        // Fewer workers: the same rows, only later.
    } catch (const std::bad_alloc&) {
    }
    return d;
}

RowDeflater::~RowDeflater() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
    for (libdeflate_compressor* c : compressors_) {
        libdeflate_free_compressor(c);
    }
}

void RowDeflater::TakeJobs(libdeflate_compressor* stream, std::unique_lock<std::mutex>& lock) {
    while (next_ < batch_.size()) {
        DeflateJob& job = batch_[next_++];
        lock.unlock();
        Deflate(stream, job);
        lock.lock();
        if (--left_ == 0) {
            finished_.notify_one();
        }
    }
}

void RowDeflater::Work(libdeflate_compressor* stream) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || next_ < batch_.size(); });
        if (stop_) {
            return;
        }
        TakeJobs(stream, lock);
    }
}

void RowDeflater::Run(std::span<DeflateJob> jobs) {
    if (threads_.empty() || jobs.size() < 2) {
        for (DeflateJob& job : jobs) {
            Deflate(compressors_[0], job);
        }
        return;
    }
    std::unique_lock lock(mutex_);
    batch_ = jobs;
    next_ = 0;
    left_ = jobs.size();
    wake_.notify_all();
    TakeJobs(compressors_[0], lock);
    finished_.wait(lock, [this] { return left_ == 0; });
    batch_ = {};
}

}  // namespace imgprcs::printdata
