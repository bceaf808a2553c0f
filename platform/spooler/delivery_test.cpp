#include "delivery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "hv/folders.h"
#include "hvtest/raw_peer.h"
#include "hvtest/temp_root.h"

namespace {

using namespace std::chrono_literals;
using hv::spooler::PortInfo;
using hv::spooler::TcpPortConfig;
using hv::spooler::detail::Deliver;
using hv::spooler::detail::DeliveryLimits;
using hvtest::RawPeer;
using Behaviour = RawPeer::Behaviour;
namespace fs = std::filesystem;

std::string Job(std::size_t size) {
    std::string job(size, '\0');
    for (std::size_t i = 0; i < job.size(); ++i)
        job[i] = static_cast<char>(i * 13 + i / 509);
    return job;
}

PortInfo TcpPort(std::uint16_t number) {
    PortInfo port;
    port.name = "IP_PEER";
    port.monitor = "TCPMON.DLL";
    port.tcp = TcpPortConfig{"127.0.0.1", number};
    return port;
}

class Delivery : public ::testing::Test {
  protected:
    struct Outcome {
        std::string failure;  // "" when delivered
        std::string received;
        std::chrono::steady_clock::duration took{};
    };

    // Delivers `job` to a peer behaving as told, with a short stall time. A delivery that hangs
    // is reported, and the peer's reset then ends it.
    Outcome Send(const RawPeer::Options& behaviour, const std::string& job) {
        const fs::path data = root.path() / "job.spl";
        hvtest::WriteFile(data, job);
        auto peer = std::make_unique<RawPeer>(behaviour);
        const PortInfo port = TcpPort(peer->port());
        const auto start = std::chrono::steady_clock::now();
        auto delivered =
            std::async(std::launch::async, [&] { return Deliver(port.name, port, data, limits); });
        Outcome out;
        if (delivered.wait_for(limits.stall * 40) != std::future_status::ready) {
            ADD_FAILURE() << "the delivery did not end";
            peer.reset();
        }
        out.failure = delivered.get();
        out.took = std::chrono::steady_clock::now() - start;
        if (peer)
            out.received = peer->received();
        return out;
    }

    hvtest::TempRoot root;
    DeliveryLimits limits{1s, 1s};  // a stall time that a loaded machine never reaches by itself
};

TEST_F(Delivery, CountsOnlyAJobThePrinterTookWholeAndClosedInOrder) {
    struct Case {
        const char* what;
        RawPeer::Options peer;
        std::size_t size;
        const char* failure;  // a part of the reason, nullptr when delivered
    };
    const Case cases[] = {
        {"a sound printer", {Behaviour::kReadAllThenClose}, 3 << 20, nullptr},
        {"a reset with the job unread", {Behaviour::kResetUnread}, 2000, "reset"},
        {"a printer that never accepts", {Behaviour::kNeverAccept}, 2000, "did not finish"},
        {"a printer that reads but never closes",
         {Behaviour::kReadAllNeverClose},
         2000,
         "did not finish"},
        {"a printer that stops reading",
         {Behaviour::kStopReading, 4096, 10ms, 32 << 10},
         64 << 20,
         "took nothing"},
    };
    for (const Case& c : cases) {
        const std::string job = Job(c.size);
        const Outcome out = Send(c.peer, job);
        if (c.failure == nullptr) {
            EXPECT_EQ(out.failure, "") << c.what;
            EXPECT_TRUE(out.received == job) << c.what << ": " << out.received.size();
        } else {
            EXPECT_NE(out.failure.find(c.failure), std::string::npos)
                << c.what << ": " << out.failure;
            // A stalled printer is given up soon after the stall time.
            EXPECT_LT(out.took, limits.stall * 10) << c.what;
        }
    }
}

TEST_F(Delivery, SlowPrinterOutlastsTheStallTime) {
    const std::string job = Job(3 << 20);  // 192 reads of 16 KiB, 20 ms apart: about 4 s
    const Outcome out = Send({Behaviour::kReadSlowly, 16 << 10, 20ms, 32 << 10}, job);
    EXPECT_EQ(out.failure, "");
    EXPECT_TRUE(out.received == job) << out.received.size();
    // The whole delivery took several stall times: the stall is not a deadline.
    EXPECT_GT(out.took, limits.stall * 2);
}

}  // namespace
