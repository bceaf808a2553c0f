// The print data of the page benchmark's pages, fixed by digest: every set-up gives the same
// bytes (the clock-derived job id left out) on 1, 2, 3 and 8 threads, and the bytes recorded
// when the pages were first measured, so that work on speed cannot move a dot or a record.
// The suite prints the pages on a smaller platen; HVQ9_FULL_BENCH_PAGES=1 prints them at the
// benchmark's own size as well (a release build takes about a minute).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imgprcs/band/engine_stages.h"
#include "page_runner_testing.h"
#include "pages_bench.h"
#include "platform/folders.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace imgprcs::band {
namespace {

using benchpages::PageSize;
using benchpages::Setup;

// Bytes and FNV-1a digest of a stream.
struct Digest {
    std::uint64_t bytes = 0;
    std::uint64_t fnv = 1469598103934665603ull;
    bool operator==(const Digest&) const = default;
};

std::string Text(const Digest& d) {
    char s[64];
    std::snprintf(s, sizeof s, "{%" PRIu64 ", 0x%016" PRIx64 "}", d.bytes, d.fnv);
    return s;
}

Digest DigestOf(const std::vector<std::uint8_t>& stream) {
    Digest d;
    d.bytes = stream.size();
    for (const std::uint8_t b : stream) {
        d.fnv = (d.fnv ^ b) * 1099511628211ull;
    }
    return d;
}

// The stream with the clock-derived job id blanked where the page records it: in the start
// and settings records at its head and in the end record before the filler at its tail. A whole
// page's compressed rows hold the id's four bytes by chance often enough (a bench page is a
// quarter of 2^32 bytes) that blanking it everywhere would move the digest now and then.
std::vector<std::uint8_t> WithoutJobId(std::vector<std::uint8_t> stream, std::uint32_t id) {
    constexpr std::size_t kHead = 8192;  // leading zeros and the header records
    constexpr std::size_t kTail = 8192;  // end record and filler
    const std::uint8_t be[4] = {std::uint8_t(id >> 24), std::uint8_t(id >> 16),
                                std::uint8_t(id >> 8), std::uint8_t(id)};
    const std::uint8_t le[4] = {be[3], be[2], be[1], be[0]};
    int head = 0, tail = 0;
    for (std::size_t i = 0; i + 4 <= stream.size(); ++i) {
        const bool inHead = i < kHead;
        const bool inTail = i + kTail >= stream.size();
        if (i == kHead && stream.size() > kHead + kTail) {
            i = stream.size() - kTail - 1;  // the rows in between are not searched
            continue;
        }
        if ((inHead || inTail) &&
            (std::memcmp(&stream[i], be, 4) == 0 || std::memcmp(&stream[i], le, 4) == 0)) {
            std::memset(&stream[i], 0, 4);
            (inHead ? head : tail) += 1;
        }
    }
    EXPECT_GE(head, 2) << "the job id is not where the head records keep it";
    EXPECT_GE(tail, 1) << "the job id is not where the end record keeps it";
    return stream;
}

// The page's stream without its clock, on `threads` threads; empty when the page failed.
std::vector<std::uint8_t> Print(Setup c, PageSize size, const std::vector<std::uint8_t>& image,
                                int threads) {
    Options options;
    options.threads = threads;
    bandtest::Streams out;
    std::string why;
    const bool ok = benchpages::PrintPage(
        benchpages::EngineEntry{EngineStages(options)}, benchpages::MakePage(c, size), size, image,
        &bandtest::Streams::Write, &out, c == Setup::kFramed1200, why);
    EXPECT_TRUE(ok) << why;
    for (std::size_t s = 1; s < out.s.size(); ++s) {
        EXPECT_TRUE(out.s[s].empty()) << "stream " << s << " not flushed into stream 0";
    }
    if (!ok) {
        return {};
    }
    const auto checked = hvtest::printdata::CheckPrintData(out.s[0]);
    EXPECT_TRUE(checked.ok) << checked.Describe();
    if (!checked.ok || checked.pages.size() != 1) {
        return {};
    }
    return WithoutJobId(std::move(out.s[0]), checked.pages[0].jobId);
}

struct Expected {
    Setup setup;
    Digest digest;
};

void ExpectDigests(PageSize size, const Expected (&expected)[4]) {
    const auto image = benchpages::PhotoImage(size);
    for (const Expected& e : expected) {
        SCOPED_TRACE(benchpages::Name(e.setup));
        for (const int threads : {1, 2, 3, 8}) {
            const Digest d = DigestOf(Print(e.setup, size, image, threads));
            EXPECT_EQ(Text(d), Text(e.digest)) << threads << " threads";
        }
    }
}

class BenchPages : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new hvtest::TempRoot;
        std::string why;
        ASSERT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) << why;
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    static hvtest::TempRoot* root_;
};
hvtest::TempRoot* BenchPages::root_ = nullptr;

// Four bands, so that the framed page has a null band at each end and a band across each edge.
constexpr PageSize kSmall{4800, 4 * benchpages::kBand};

TEST_F(BenchPages, SmallPagesKeepTheirBytesOnAnyThreadCount) {
    ExpectDigests(kSmall, {
                              {Setup::kWhiteUnder1200, {5093376, 0x6518441faa027e77}},
                              {Setup::kColour600, {1048576, 0x3de6ae751516caba}},
                              {Setup::kFilm1200, {4732928, 0xc04defb500e6c62d}},
                              {Setup::kFramed1200, {2476032, 0x509a51923119b0bd}},
                          });
}

TEST_F(BenchPages, BenchmarkPagesKeepTheirBytesOnAnyThreadCount) {
    const char* full = std::getenv("HVQ9_FULL_BENCH_PAGES");
    if (full == nullptr || std::string(full) != "1") {
        GTEST_SKIP() << "HVQ9_FULL_BENCH_PAGES=1 prints the benchmark's full pages";
    }
    ExpectDigests(benchpages::kPlaten16x21,
                  {
                      {Setup::kWhiteUnder1200, {239077376, 0x91a7816b4707d993}},
                      {Setup::kColour600, {47196160, 0xa13c96fb9556d5e1}},
                      {Setup::kFilm1200, {192710656, 0x83257e007faad04f}},
                      {Setup::kFramed1200, {116088832, 0xd9c235ef7a54c8db}},
                  });
}

}  // namespace
}  // namespace imgprcs::band
