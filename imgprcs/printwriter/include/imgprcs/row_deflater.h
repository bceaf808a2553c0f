// zlib rows in batches: each row is a whole-buffer zlib stream of its own at the default level
// (6, as its header says), so its bytes never depend on the thread that took it or on the other
// rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "imgprcs/worker_pool.h"

struct libdeflate_compressor;

namespace imgprcs::printdata {

// One row: `in` compressed into `out`, which holds as many bytes as `in`. `used` when the
// stream fits in that length; `size` is then its length.
struct DeflateJob {
    std::span<const std::uint8_t> in;
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    bool used = false;
};

class RowDeflater {
  public:
    // The deflater over the workers of `pool` and the caller (null: the caller alone); null
    // when no compressor can be made.
    static std::unique_ptr<RowDeflater> Create(WorkerPool* pool = nullptr);
    ~RowDeflater();
    RowDeflater(const RowDeflater&) = delete;
    RowDeflater& operator=(const RowDeflater&) = delete;

    // Compresses every job; the caller takes part and returns when all are done.
    void Run(std::span<DeflateJob> jobs);
    // Runs `work(i)` for every i below `count`, `perTake` at a time, on the workers and the
    // caller; returns when all are done. Inside it, Deflate compresses on the running thread's
    // own compressor.
    void ForEach(std::size_t count, std::size_t perTake,
                 const std::function<void(std::size_t)>& work);
    // Compresses `jobs` on the calling thread alone.
    void Deflate(std::span<DeflateJob> jobs);
    int workers() const { return pool_ == nullptr ? 0 : pool_->workers(); }

  private:
    RowDeflater() = default;

    WorkerPool* pool_ = nullptr;
    // One per thread index of the pool: a compressor is never shared by two threads at once.
    std::vector<libdeflate_compressor*> compressors_;
};

}  // namespace imgprcs::printdata
