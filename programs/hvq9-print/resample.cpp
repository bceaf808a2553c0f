#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "picture.h"

namespace hv::unidrv::print {

namespace {

// Catmull-Rom: interpolating, sharp, and with small lobes.
float Cubic(float x) {
    x = std::fabs(x);
    if (x < 1.0f)
        return (1.5f * x - 2.5f) * x * x + 1.0f;
    if (x < 2.0f)
        return ((-0.5f * x + 2.5f) * x - 4.0f) * x + 2.0f;
    return 0.0f;
}

}  // namespace

// The taps of one axis: for each output position a run of source positions and their weights.
struct Resampler::Axis {
    std::vector<std::int32_t> first;  // first source position of each output position
    std::vector<std::int32_t> count;
    std::vector<std::size_t> offset;  // into weights
    std::vector<float> weights;
    std::int32_t maxCount = 0;

    Axis(std::int32_t source, std::int32_t target) {
        const double scale = static_cast<double>(target) / source;
        // Shrinking widens the filter so that every source pixel contributes (no aliasing).
        const double stretch = std::min(1.0, scale);
        const double radius = 2.0 / stretch;
        first.resize(static_cast<std::size_t>(target));
        count.resize(first.size());
        offset.resize(first.size());
        for (std::int32_t i = 0; i < target; ++i) {
            const double centre = (i + 0.5) / scale - 0.5;
            const auto lo = static_cast<std::int32_t>(std::floor(centre - radius)) + 1;
            const auto hi = static_cast<std::int32_t>(std::floor(centre + radius));
            // Positions outside the picture repeat its edge: their weight goes to the edge pixel.
            const std::int32_t a = std::clamp(lo, 0, source - 1);
            const std::int32_t b = std::clamp(hi, 0, source - 1);
            const std::size_t at = weights.size();
            weights.resize(at + static_cast<std::size_t>(b - a + 1), 0.0f);
            double total = 0;
            for (std::int32_t j = lo; j <= hi; ++j) {
                const auto w =
                    static_cast<float>(Cubic(static_cast<float>((j - centre) * stretch)));
                weights[at + static_cast<std::size_t>(std::clamp(j, 0, source - 1) - a)] += w;
                total += w;
            }
            for (std::size_t k = at; k < weights.size(); ++k)
                weights[k] = static_cast<float>(weights[k] / total);
            const auto u = static_cast<std::size_t>(i);
            first[u] = a;
            count[u] = b - a + 1;
            offset[u] = at;
            maxCount = std::max(maxCount, count[u]);
        }
    }
};

Resampler::Resampler(const Picture& source, std::int32_t width, std::int32_t height)
    : Resampler(source, width, height, 0, width) {}

Resampler::Resampler(const Picture& source, std::int32_t width, std::int32_t height,
                     std::int32_t from, std::int32_t to)
    : source_(source),
      width_(width),
      height_(height),
      from_(std::clamp(from, 0, width)),
      to_(std::clamp(to, from_, width)),
      x_(std::make_unique<Axis>(source.width, width)),
      y_(std::make_unique<Axis>(source.height, height)) {
    const auto slots = static_cast<std::size_t>(y_->maxCount);
    ring_.resize(slots * Values());
    ringRow_.assign(slots, -1);
    rows_.resize(slots);
}

Resampler::~Resampler() = default;

std::size_t Resampler::Values() const {
    return static_cast<std::size_t>(to_ - from_) * 3;
}

const float* Resampler::SourceRow(std::int32_t y) {
    // Consecutive rows of one output row's window never share a slot.
    const auto slot = static_cast<std::size_t>(y % y_->maxCount);
    float* out = ring_.data() + slot * Values();
    if (ringRow_[slot] == y)
        return out;
    ringRow_[slot] = y;
    const std::uint8_t* src = source_.rgb.data() + static_cast<std::size_t>(y) *
                                                       static_cast<std::size_t>(source_.width) * 3;
    for (std::int32_t i = from_; i < to_; ++i, out += 3) {
        const auto u = static_cast<std::size_t>(i);
        const float* w = x_->weights.data() + x_->offset[u];
        const std::uint8_t* p = src + static_cast<std::size_t>(x_->first[u]) * 3;
        float r = 0, g = 0, b = 0;
        const auto taps = [&](std::int32_t count) {
            for (std::int32_t k = 0; k < count; ++k, p += 3) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
        };
        // Enlarging gives every position four taps but at the picture's edges.
        if (x_->count[u] == 4)
            taps(4);
        else
            taps(x_->count[u]);
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
    return ring_.data() + slot * Values();
}

namespace {

// Output values i to n - 1 of a row from the rows of its window: each value sums its taps in
// order from zero, as one at a time would, sixteen values side by side (a length the compiler
// makes vector operations of at -O2), rounded and clamped to a byte.
[[gnu::always_inline]] inline void SumTaps(const float* const* rows, const float* w,
                                           std::size_t taps, std::size_t n, std::uint8_t* out) {
    constexpr std::size_t kSide = 16;
    const auto values = [&](std::size_t i, std::size_t width) {
        float s[kSide] = {};
        for (std::size_t k = 0; k < taps; ++k) {
            const float wk = w[k];
            const float* row = rows[k] + i;
            for (std::size_t j = 0; j < width; ++j)
                s[j] += wk * row[j];
        }
        for (std::size_t j = 0; j < width; ++j)
            out[i + j] = static_cast<std::uint8_t>(std::min(std::max(s[j] + 0.5f, 0.0f), 255.0f));
    };
    std::size_t i = 0;
    for (; i + kSide <= n; i += kSide)
        values(i, kSide);
    if (i < n)
        values(i, n - i);
}

void SumTapsPlain(const float* const* rows, const float* w, std::size_t taps, std::size_t n,
                  std::uint8_t* out) {
    SumTaps(rows, w, taps, n, out);
}

// Twice as many values per operation where the processor has AVX2. Without FMA: a fused
// multiply-add rounds once where the plain code rounds twice, and the bytes would differ.
__attribute__((target("avx2"))) void SumTapsAvx2(const float* const* rows, const float* w,
                                                 std::size_t taps, std::size_t n,
                                                 std::uint8_t* out) {
    SumTaps(rows, w, taps, n, out);
}

using SumTapsFunction = void (*)(const float* const*, const float*, std::size_t, std::size_t,
                                 std::uint8_t*);
const SumTapsFunction kSumTaps = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &SumTapsAvx2 : &SumTapsPlain;
}();

}  // namespace

void Resampler::Row(std::int32_t y, std::uint8_t* out) {
    const auto u = static_cast<std::size_t>(std::clamp(y, 0, height_ - 1));
    const auto taps = static_cast<std::size_t>(y_->count[u]);
    // The window's rows never share a slot of the ring, so all of them are at hand at once.
    for (std::size_t k = 0; k < taps; ++k)
        rows_[k] = SourceRow(y_->first[u] + static_cast<std::int32_t>(k));
    kSumTaps(rows_.data(), y_->weights.data() + y_->offset[u], taps, Values(),
             out + static_cast<std::size_t>(from_) * 3);
}

Placement FitPicture(std::int32_t pw, std::int32_t ph, std::int32_t platenWidth,
                     std::int32_t platenHeight) {
    Placement p;
    // Compare aspects exactly in integers: a picture wider than the platen fills its width.
    if (std::int64_t{pw} * platenHeight >= std::int64_t{ph} * platenWidth) {
        p.width = platenWidth;
        p.height = static_cast<std::int32_t>((std::int64_t{ph} * platenWidth * 2 + pw) / (2 * pw));
    } else {
        p.height = platenHeight;
        p.width = static_cast<std::int32_t>((std::int64_t{pw} * platenHeight * 2 + ph) / (2 * ph));
    }
    p.width = std::clamp(p.width, 1, platenWidth);
    p.height = std::clamp(p.height, 1, platenHeight);
    p.x = (platenWidth - p.width) / 2;
    p.y = (platenHeight - p.height) / 2;
    return p;
}

namespace {

// Processors the process may run on, at least 1.
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

// Threads that make one band at a time, each a strip of its columns with a resampler of its own:
// no source pixel is resampled twice, and each resampler keeps the source rows its strip's last
// rows used for the next band's.
class PicturePage::Workers {
  public:
    Workers(const PicturePage& page, const Picture& picture, int count) : page_(page) {
        const Placement& p = page.place_;
        const std::int64_t strips = std::max(1, count);
        for (std::int64_t i = 0; i < strips; ++i) {
            Strip s;
            s.from = static_cast<std::int32_t>(page.geometry_.bandWidth * i / strips);
            s.to = static_cast<std::int32_t>(page.geometry_.bandWidth * (i + 1) / strips);
            s.resampler =
                std::make_unique<Resampler>(picture, p.width, p.height, s.from - p.x, s.to - p.x);
            strips_.push_back(std::move(s));
        }
        try {
            for (int i = 0; i < count; ++i)
                threads_.emplace_back([this, i] { Work(i); });
        } catch (const std::system_error&) {
            // Fewer threads make the same strips, only later.
        }
    }
    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts making the band; without threads it is made before this returns.
    void Start(std::int32_t top, std::int32_t count, std::uint8_t* out) {
        band_ = {top, count, out};
        if (threads_.empty()) {
            for (Strip& s : strips_)
                page_.Make(s, band_.top, band_.count, band_.out);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            running_ = threads_.size();
            ++generation_;
        }
        changed_.notify_all();
    }
    // Waits for the band last started.
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return running_ == 0; });
    }
    // Whether the band last started is (top, count) made into `out`.
    bool Holds(std::int32_t top, std::int32_t count, const std::uint8_t* out) const {
        return band_.out == out && band_.top == top && band_.count == count;
    }
    void Forget() { band_ = {}; }

  private:
    struct Band {
        std::int32_t top = 0, count = 0;
        std::uint8_t* out = nullptr;
    };

    void Work(int index) {
        std::uint64_t seen = 0;
        for (;;) {
            Band band;
            std::size_t threads = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                band = band_;
                threads = threads_.size();
            }
            for (std::size_t s = static_cast<std::size_t>(index); s < strips_.size(); s += threads)
                page_.Make(strips_[s], band.top, band.count, band.out);
            bool last = false;
            {
                std::lock_guard lock(mutex_);
                last = --running_ == 0;
            }
            if (last)
                changed_.notify_all();
        }
    }

    const PicturePage& page_;
    std::vector<Strip> strips_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    // A band was started, the last strip of one was made, or the workers stop.
    std::condition_variable changed_;
    Band band_;                // set only while no worker makes one
    std::size_t running_ = 0;  // threads whose strips of the band are not made yet
    std::uint64_t generation_ = 0;
    bool stop_ = false;
};

PicturePage::PicturePage(const Picture& picture, const PageGeometry& geometry, int workers)
    : geometry_(geometry),
      place_(FitPicture(picture.width, picture.height, geometry.form.width, geometry.form.height)) {
    const int count = workers > 0 ? workers : UsableProcessors();
    workers_ = std::make_unique<Workers>(*this, picture, count);
}

PicturePage::~PicturePage() {
    workers_->Wait();
}

void PicturePage::Finish() {
    workers_->Wait();
    workers_->Forget();
    previous_ = nullptr;
    previousCount_ = 0;
}

bool PicturePage::Touches(std::int32_t top, std::int32_t count) const {
    return count > 0 && top < place_.y + place_.height && top + count > place_.y;
}

void PicturePage::Make(Strip& strip, std::int32_t top, std::int32_t count,
                       std::uint8_t* out) const {
    const std::size_t rowBytes = static_cast<std::size_t>(geometry_.bandWidth) * 3;
    const bool columns = strip.from < place_.x + place_.width && strip.to > place_.x;
    for (std::int32_t y = top; y < top + count; ++y) {
        std::uint8_t* row = out + static_cast<std::size_t>(y - top) * rowBytes;
        std::fill(row + static_cast<std::size_t>(strip.from) * 3,
                  row + static_cast<std::size_t>(strip.to) * 3, std::uint8_t{0xFF});
        if (columns && y >= place_.y && y < place_.y + place_.height)
            strip.resampler->Row(y - place_.y, row + static_cast<std::size_t>(place_.x) * 3);
    }
}

bool PicturePage::Rows(std::int32_t top, std::int32_t count, std::uint8_t* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(geometry_.bandWidth) * 3;
    const bool touches = Touches(top, count);
    Workers& w = *workers_;
    w.Wait();
    if (touches && !w.Holds(top, count, out)) {
        if (w.Holds(top, count, ahead_.data())) {
            std::copy_n(ahead_.data(), rowBytes * static_cast<std::size_t>(count), out);
        } else {
            w.Start(top, count, out);
            w.Wait();
        }
    }
    w.Forget();
    // The next band, while the caller works on this one: into the buffer the caller let go of,
    // which it passes next, else into one of the page's own.
    const std::int32_t next = top + count;
    const std::int32_t nextCount = std::min(count, geometry_.pageHeight - next);
    std::uint8_t* into = nullptr;
    if (previous_ != nullptr && previous_ != out && nextCount <= previousCount_) {
        into = previous_;
    } else if (nextCount > 0) {
        ahead_.resize(std::max(ahead_.size(), rowBytes * static_cast<std::size_t>(nextCount)));
        into = ahead_.data();
    }
    previous_ = out;
    previousCount_ = count;
    if (Touches(next, nextCount))
        w.Start(next, nextCount, into);
    return touches;
}

}  // namespace hv::unidrv::print
