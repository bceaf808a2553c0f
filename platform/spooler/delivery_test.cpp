#include "delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hv/fd.h"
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
    // The job as the spooler holds it: an open descriptor, positioned anywhere.
    hv::UniqueFd SpoolData(const std::string& job, const std::string& name = "job.spl") {
        const fs::path data = root.path() / name;
        hvtest::WriteFile(data, job);
        return hv::UniqueFd(::open(data.c_str(), O_RDONLY | O_CLOEXEC));
    }

    struct Outcome {
        std::string failure;  // "" when delivered
        std::string received;
        std::chrono::steady_clock::duration took{};
    };

    // Delivers `job` to a peer behaving as told, with a short stall time. A delivery that hangs
    // is reported, and the peer's reset then ends it.
    Outcome Send(const RawPeer::Options& behaviour, const std::string& job,
                 const std::string& name = "job.spl") {
        const hv::UniqueFd data = SpoolData(job, name);
        auto peer = std::make_unique<RawPeer>(behaviour);
        const PortInfo port = TcpPort(peer->port());
        const auto start = std::chrono::steady_clock::now();
        auto delivered = std::async(std::launch::async,
                                    [&] { return Deliver(port.name, port, data.get(), limits); });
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

    // Each case's job to its own peer, all of them at once: they spend their time waiting on
    // their peers, so side by side they take as long as the longest.
    template <class Case, std::size_t N>
    std::vector<Outcome> SendEach(const Case (&cases)[N]) {
        std::vector<std::future<Outcome>> sent;
        for (std::size_t i = 0; i < N; ++i)
            sent.push_back(std::async(std::launch::async, [this, &c = cases[i], i] {
                return Send(c.peer, Job(c.size), "job" + std::to_string(i) + ".spl");
            }));
        std::vector<Outcome> out;
        for (auto& f : sent)
            out.push_back(f.get());
        return out;
    }

    hvtest::TempRoot root;
    DeliveryLimits limits{1s, 1s};  // a stall time that a loaded machine never reaches by itself
};

TEST_F(Delivery, CountsOnlyAJobThePrinterTookWholeAndClosedInOrder) {
    // What a printer that kept the connection is told, whatever it said meanwhile.
    const char* kKept =
        "took every byte but did not close the connection within 1 s; it may have printed the "
        "job: look at the printer before you resend it";
    struct Case {
        const char* what;
        RawPeer::Options peer;
        std::size_t size;
        const char* failure;  // a part of the reason, nullptr when delivered
        bool read_whole;      // the printer read the whole job all the same
    };
    const Case cases[] = {
        {"a sound printer", {Behaviour::kReadAllThenClose}, 3 << 20, nullptr, true},
        {"a reset with the job unread", {Behaviour::kResetUnread}, 2000, "reset", false},
        {"a printer that never accepts", {Behaviour::kNeverAccept}, 2000, kKept, false},
        {"a printer that never accepts a large job",
         {Behaviour::kNeverAccept},
         8 << 20,
         "took nothing",
         false},
        {"a printer that reads but never closes",
         {Behaviour::kReadAllNeverClose},
         2000,
         kKept,
         true},
        {"a printer that stops reading",
         {Behaviour::kStopReading, 4096, 10ms, 32 << 10},
         8 << 20,
         "took nothing",
         false},
        // Its status bytes come far more often than the stall time, before and after the job.
        {"a printer that keeps talking",
         {Behaviour::kTalker, 16 << 10, 100ms},
         1 << 20,
         kKept,
         true},
    };
    const std::vector<Outcome> outcomes = SendEach(cases);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Outcome& out = outcomes[i];
        const std::string job = Job(c.size);
        if (c.read_whole) {
            EXPECT_TRUE(out.received == job) << c.what << ": " << out.received.size();
        }
        if (c.failure == nullptr) {
            EXPECT_EQ(out.failure, "") << c.what;
        } else {
            EXPECT_NE(out.failure.find(c.failure), std::string::npos)
                << c.what << ": " << out.failure;
            // A stalled printer is given up soon after the stall time.
            EXPECT_LT(out.took, limits.stall * 10) << c.what;
        }
    }
}

// A printer reading at print speed is delivered however long it takes: its acknowledgements
// are the progress, not our send() calls, which may wait for a third of a large socket buffer to
// drain.
TEST_F(Delivery, SlowPrinterOutlastsTheStallTime) {
    struct Case {
        const char* what;
        RawPeer::Options peer;
        std::size_t size;
    };
    const Case cases[] = {
        // 192 reads of 16 KiB, 20 ms apart: about 4 s
        {"a small receive buffer", {Behaviour::kReadSlowly, 16 << 10, 20ms, 32 << 10}, 3 << 20},
        // The sending socket's buffer grows to megabytes: about 5 s
        {"the kernel's own buffers", {Behaviour::kReadSlowly, 16 << 10, 20ms}, 4 << 20},
    };
    const std::vector<Outcome> outcomes = SendEach(cases);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Outcome& out = outcomes[i];
        const std::string job = Job(c.size);
        EXPECT_EQ(out.failure, "") << c.what;
        EXPECT_TRUE(out.received == job) << c.what << ": " << out.received.size();
        // The whole delivery took several stall times: the stall is not a deadline.
        EXPECT_GT(out.took, limits.stall * 2) << c.what;
    }
}

PortInfo FilePort(const std::string& file) {
    PortInfo port;
    port.name = "FILE_PEER:";
    port.monitor = "Local Port";
    port.file = file;
    return port;
}

// Every name in a folder.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

// A relative file port's folder swapped for a link that leads out, again and again while jobs
// are delivered: each job lands in the folder itself or is refused, never outside.
TEST_F(Delivery, FolderSwappedForALinkNeverLeadsTheFileOut) {
    const fs::path spool = hv::folders::SpoolerDir();
    const fs::path outside = root.path() / "outside";
    ASSERT_TRUE(hv::folders::EnsureDir(spool / "sub"));
    ASSERT_TRUE(hv::folders::EnsureDir(outside));
    fs::create_directory_symlink(outside, spool / "link");
    const hv::UniqueFd folder(::open(spool.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(folder.get(), "sub", folder.get(), "link", RENAME_EXCHANGE);
    });
    const std::string job = Job(4096);
    const hv::UniqueFd data = SpoolData(job);
    const PortInfo port = FilePort("sub/x.prn");
    int delivered = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string failure = Deliver(port.name, port, data.get(), limits);
        if (failure.empty())
            ++delivered;
        else
            EXPECT_TRUE(failure.find("goes through a link (\"sub\")") != std::string::npos ||
                        failure.find("\"sub\" changed while it was opened") != std::string::npos)
                << failure;
    }
    stop = true;
    swapper.join();

    EXPECT_TRUE(Names(outside).empty()) << *Names(outside).begin();
    EXPECT_GT(delivered, 0);
    const fs::path inside = fs::is_symlink(spool / "sub") ? spool / "link" : spool / "sub";
    EXPECT_EQ(Names(inside), std::set<std::string>{"x.prn"});
    EXPECT_TRUE(hvtest::ReadFile(inside / "x.prn") == job);
}

// A delivery killed while it writes leaves no partial file beside the target: the file has no
// name until it is whole. A kill between its naming and the rename leaves that whole copy.
TEST_F(Delivery, KilledFileDeliveryLeavesNoPartialFile) {
    const fs::path spool = hv::folders::SpoolerDir();
    ASSERT_TRUE(hv::folders::EnsureDir(spool));
    const std::string job = Job(16 << 20);
    const hv::UniqueFd data = SpoolData(job);
    const PortInfo port = FilePort("out.prn");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            Deliver(port.name, port, data.get(), limits);
    }
    // Killed as soon as anything but the target shows, or after some deliveries.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until &&
           Names(spool).size() <= Names(spool).count("out.prn"))
        std::this_thread::sleep_for(1ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const std::string& name : Names(spool)) {
        if (name == "out.prn")
            continue;
        EXPECT_EQ(name.size(), std::string("out.prn.XXXXXX").size()) << name;
        EXPECT_TRUE(hvtest::ReadFile(spool / name) == job) << name << " is not the whole job";
    }
}

}  // namespace
