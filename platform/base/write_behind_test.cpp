#include "platform/write_behind.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

// Writes of every size, smaller and larger than a block, arrive whole and in order, in blocks of
// the block size but the last; a flush sends a short block and writing goes on after it.
TEST(WriteBehind, EveryByteArrivesInOrderInWholeBlocks) {
    const Bytes data = Pattern(100000);
    for (const std::size_t depth : {1, 3}) {
        Bytes got;
        std::vector<std::size_t> blocks;
        {
            hv::WriteBehind w(
                [&](std::span<const std::uint8_t> b) {
                    got.insert(got.end(), b.begin(), b.end());
                    blocks.push_back(b.size());
                    return true;
                },
                4096, depth);
            std::size_t at = 0;
            for (std::size_t n = 1; at < data.size(); n = n * 3 % 9001 + 1) {
                const std::size_t take = std::min(n, data.size() - at);
                ASSERT_TRUE(w.Write(data.data() + at, take));
                at += take;
                if (at > 50000 && at - take <= 50000) {
                    ASSERT_TRUE(w.Flush());
                    EXPECT_EQ(got, Bytes(data.begin(), data.begin() + static_cast<long>(at)));
                }
            }
        }
        EXPECT_EQ(got, data) << "depth " << depth;
        std::size_t shortBlocks = 0;
        for (const std::size_t b : blocks)
            shortBlocks += b != 4096;
        EXPECT_LE(shortBlocks, 2u);  // at the flush and at the end
    }
}

// After the sink refuses a block nothing more reaches it, and the writer says so from then on.
TEST(WriteBehind, AFailedBlockEndsTheStream) {
    int calls = 0;
    hv::WriteBehind w(
        [&](std::span<const std::uint8_t>) {
            ++calls;
            return calls < 3;
        },
        1024, 2);
    const Bytes data = Pattern(1024);
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i)
        refused = !w.Write(data.data(), data.size());
    EXPECT_FALSE(w.Flush());
    EXPECT_FALSE(w.Write(data.data(), 1));
    EXPECT_FALSE(w.Flush());
    EXPECT_EQ(calls, 3);
}

}  // namespace
