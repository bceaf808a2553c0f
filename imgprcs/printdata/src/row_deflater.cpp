#include "imgprcs/row_deflater.h"

#include <new>
#include <system_error>

namespace imgprcs::printdata {

namespace {

void Deflate(z_stream& z, DeflateJob& job) {
    deflateReset(&z);
    z.next_in = const_cast<Bytef*>(job.in.data());
    z.avail_in = static_cast<uInt>(job.in.size());
    z.next_out = job.out;
    z.avail_out = static_cast<uInt>(job.in.size());
    job.used = deflate(&z, Z_FINISH) == Z_STREAM_END;
    job.size = job.used ? job.in.size() - z.avail_out : 0;
}

}  // namespace

std::unique_ptr<RowDeflater> RowDeflater::Create(int workers, const ThreadStart& start) {
    std::unique_ptr<RowDeflater> d(new (std::nothrow) RowDeflater);
    const std::size_t streams = static_cast<std::size_t>(workers > 0 ? workers : 0) + 1;
    if (!d) {
        return nullptr;
    }
    d->streams_.reset(new (std::nothrow) z_stream[streams]());
    if (!d->streams_) {
        return nullptr;
    }
    for (; d->ready_ < streams; ++d->ready_) {
        if (deflateInit(&d->streams_[d->ready_], Z_DEFAULT_COMPRESSION) != Z_OK) {
            break;
        }
    }
    if (d->ready_ == 0) {
        return nullptr;
    }
    try {
        d->threads_.reserve(d->ready_ - 1);
        for (std::size_t i = 1; i < d->ready_; ++i) {
            z_stream& z = d->streams_[i];
            RowDeflater* self = d.get();
            auto work = [self, &z] { self->Work(z); };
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
    for (std::size_t i = 0; i < ready_; ++i) {
        deflateEnd(&streams_[i]);
    }
}

void RowDeflater::TakeJobs(z_stream& stream, std::unique_lock<std::mutex>& lock) {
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

void RowDeflater::Work(z_stream& stream) {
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
            Deflate(streams_[0], job);
        }
        return;
    }
    std::unique_lock lock(mutex_);
    batch_ = jobs;
    next_ = 0;
    left_ = jobs.size();
    wake_.notify_all();
    TakeJobs(streams_[0], lock);
    finished_.wait(lock, [this] { return left_ == 0; });
    batch_ = {};
}

}  // namespace imgprcs::printdata
