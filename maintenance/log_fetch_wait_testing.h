// Test helper: the log page's worker posts its progress from its own thread until it ends; a
// test delivers those messages until the fetch is over, for at most 20 s.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "log_pages.h"
#include "platform/ui/host.h"

namespace maintenance {

inline void AwaitLogFetch(const CLog2Page& fetch) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fetch.running() && std::chrono::steady_clock::now() < limit) {
        hv::ui::WaitForPostedMessage(std::chrono::milliseconds(100));
        hv::ui::DeliverPostedMessages();
    }
    ASSERT_FALSE(fetch.running());
}

}  // namespace maintenance
