// Open descriptors of the test process, for tests that an error path closes what it opened.
#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace hvtest {

// The descriptors open in this process now.
std::size_t OpenDescriptorCount();

// Lets only `free` more descriptors be opened while the object lives (the soft limit is
// lowered below the next unused numbers), so that the open after them fails with EMFILE.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(std::size_t free);
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  private:
    rlimit previous_{};
};

}  // namespace hvtest
