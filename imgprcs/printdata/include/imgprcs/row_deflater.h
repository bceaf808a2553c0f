// zlib rows in batches: each row is a whole-buffer zlib stream of its own at the default level
// (6, as its header says), so its bytes never depend on the thread that took it or on the other
// rows.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace imgprcs::printdata {

// One row: `in` compressed into `out`, which holds as many bytes as `in`. `used` when the
// stream ended within that length; `size` is then its length.
struct DeflateJob {
    std::span<const std::uint8_t> in;
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    bool used = false;
};

// Starts a worker; tests replace it to make a start fail (a std::system_error).
using ThreadStart = std::function<std::thread(std::function<void()>)>;

class RowDeflater {
  public:
    // The deflater with up to `workers` threads beside the caller (a worker that cannot be
    // started is left out: the rows are the same on fewer threads); null when no zlib stream
    // compressor can be made.
    static std::unique_ptr<RowDeflater> Create(int workers, const ThreadStart& start = {});
    ~RowDeflater();
    RowDeflater(const RowDeflater&) = delete;
    RowDeflater& operator=(const RowDeflater&) = delete;

    // Compresses every job; the caller takes part and returns when all are done.
    void Run(std::span<DeflateJob> jobs);
    int workers() const { return static_cast<int>(threads_.size()); }

  private:
    RowDeflater() = default;
    void Work(libdeflate_compressor* compressor);
    // Takes jobs of the current batch until none is left (the lock is held between jobs).
    void TakeJobs(libdeflate_compressor* compressor, std::unique_lock<std::mutex>& lock);

    // 0 the caller's, then one per worker.
    std::vector<libdeflate_compressor*> compressors_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::span<DeflateJob> batch_;  // guarded by mutex_
    std::size_t next_ = 0;         // first job not yet taken
    std::size_t left_ = 0;         // jobs not yet finished
    std::uint64_t generation_ = 0;
    bool stop_ = false;
};

}  // namespace imgprcs::printdata
