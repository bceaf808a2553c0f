// The switch of a family of kernels compiled for AVX2 function by function and chosen at run
// time: on where the processor has AVX2, and off where a test compares them with the plain code.
#pragma once

#include <atomic>

namespace imgprcs {

class Avx2Switch {
  public:
    static bool Supported() {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }

    bool on() const {
        return on_.load(std::memory_order_relaxed);
    }
    // On only where the processor allows it.
    void Set(bool on) {
        on_.store(on && Supported(), std::memory_order_relaxed);
    }

  private:
    std::atomic<bool> on_{Supported()};
};

}  // namespace imgprcs
