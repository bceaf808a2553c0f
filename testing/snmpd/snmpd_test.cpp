#include "testing/snmpd.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/descriptors.h"

namespace {

// The agent takes two sockets and an event; with fewer left it does not start, and closes what
// it opened so far.
TEST(FakeSnmpAgent, AStartThatRunsOutOfDescriptorsLeavesNoneOpen) {
    using Agent = hvtest::FakeSnmpAgent;
    // Once without a limit first: the sanitizer's type check opens a pipe when it first meets a
    // type, which it could not do under the limit.
    { Agent warm(Agent::Answer::kSilence); }
    const std::size_t before = hvtest::OpenDescriptorCount();
    for (std::size_t free = 0; free <= 3; ++free) {
        SCOPED_TRACE(free);
        {
            hvtest::DescriptorLimit limit(free);
            if (free < 3) {
                EXPECT_THROW(Agent{Agent::Answer::kSilence}, std::runtime_error);
            } else {
                EXPECT_NO_THROW(Agent{Agent::Answer::kSilence});
            }
        }
        EXPECT_EQ(hvtest::OpenDescriptorCount(), before);
    }
}

}  // namespace
