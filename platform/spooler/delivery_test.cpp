#include "delivery.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd.h"
#include "platform/folders.h"
#include "testing/raw_peer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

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
    return hvtest::TcpPort("127.0.0.1", {.number = number, .name = "IP_PEER"});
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
        {"a printer that reads but never closes",
         {Behaviour::kReadAllNeverClose},
         2000,
         kKept,
         true},
        // Its end of stream before ours proves nothing: its kernel took the job unread.
        // Its kernel took every byte: how much its program left unread, as its window shows.
        {"a printer that ends its stream at once, the job in its buffer",
         {Behaviour::kHalfCloseEarly, 4096, 10ms, 0, 3s},
         100 << 10,
         "closed before reading the whole job: about ",
         false},
        {"a printer that ends its stream at once and resets with its window shut",
         {Behaviour::kHalfCloseEarly, 4096, 10ms, 4 << 10, 1500ms},
         1 << 20,
         "closed before taking the whole job",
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
// drain. So is one whose kernel took the job's tail into its buffer: it is waited for until its
// program reads it, and only then told the job's end, since its kernel would send no window
// update after our end and nothing would show it reading.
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
        // Its window shut for three stall times, its kernel answering every probe
        {"a printer that pauses",
         {Behaviour::kPauseThenReadAll, 16 << 10, 10ms, 4 << 10, 3s},
         1 << 20},
        {"a printer that holds the tail unread for three stall times",
         {Behaviour::kPauseThenReadAll, 16 << 10, 10ms, 256 << 10, 3s, (4 << 20) - (300 << 10)},
         4 << 20},
        // A fixed buffer of twice 1 MiB: its window grows to the buffer's size early in the job
        // and stays there while the printer keeps up, so the tail shows in it. A buffer the
        // kernel sizes itself may grow past what the window offers, or offer its largest only
        // between two looks, and hide the tail (the README's delivery rules name such printers).
        {"the same with a large receive buffer",
         {Behaviour::kPauseThenReadAll, 16 << 10, 10ms, 1 << 20, 3s, (4 << 20) - (300 << 10)},
         4 << 20},
        // 160 KB/s, a buffer of twice 256 KiB: three stall times of its reading
        {"a slow reader with a large buffer",
         {Behaviour::kReadSlowly, 8 << 10, 50ms, 256 << 10},
         768 << 10},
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

// A printer whose window stays shut is waited for as long as its kernel answers the window
// probes, however long that is; deleting the job ends the delivery with a reset.
TEST_F(Delivery, AShutWindowIsWaitedForUntilTheJobIsDeleted) {
    struct Case {
        const char* what;
        RawPeer::Options peer;
    };
    const Case cases[] = {
        {"a printer that stops reading", {Behaviour::kStopReading, 4096, 10ms, 4 << 10}},
        {"a printer that never accepts", {Behaviour::kNeverAccept}},
        // Reads once the job is deleted: what it then finds ends with our reset.
        {"a printer that pauses", {Behaviour::kPauseThenReadAll, 4096, 10ms, 4 << 10, 6s}},
    };
    const std::string job = Job(8 << 20);
    std::atomic<bool> deleted{false};
    hv::spooler::detail::DeliveryWatch watch;
    watch.deleted = [&] { return deleted.load(); };
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<hv::UniqueFd> data;
    std::vector<PortInfo> ports;
    std::vector<std::future<std::string>> sent;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        peers.push_back(std::make_unique<RawPeer>(cases[i].peer));
        data.push_back(SpoolData(job, "job" + std::to_string(i) + ".spl"));
        ports.push_back(TcpPort(peers.back()->port()));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        sent.push_back(std::async(std::launch::async, [&, i] {
            return Deliver(ports[i].name, ports[i], data[i].get(), limits, watch);
        }));
    // Four stall times, every one of them with the window shut.
    std::this_thread::sleep_for(limits.stall * 4);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sent[i].wait_for(0s), std::future_status::timeout) << cases[i].what;
    deleted = true;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(sent[i].wait_for(limits.stall * 20), std::future_status::ready) << cases[i].what;
        EXPECT_EQ(sent[i].get(), hv::spooler::detail::kDeliveryDeleted) << cases[i].what;
    }
    RawPeer& paused = *peers[2];
    for (int i = 0; i < 100 && !paused.was_reset(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(paused.was_reset());
    EXPECT_LT(paused.received().size(), job.size());
}

// The child's end of `InOwnNetwork`'s pipe: the first byte says whether the namespace was made.
void SendBack(int fd, char made, const std::string& text) {
    const std::string message = made + text;
    hv::WriteAll(fd, message.data(), message.size());
}

bool SetLoopback(bool up, std::string& why) {
    const hv::UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (!s || ::ioctl(s.get(), SIOCGIFFLAGS, &request) != 0) {
        why = std::string("the loopback cannot be read: ") + std::strerror(errno);
        return false;
    }
    request.ifr_flags =
        static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    if (::ioctl(s.get(), SIOCSIFFLAGS, &request) != 0) {
        why = std::string("the loopback cannot be set: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// What a body run in a network namespace of its own said.
struct InNamespace {
    bool made = false;  // false: the machine cannot make one, `said` says why
    std::string said;
};

// What `body` returns, run in a child process in a network namespace of its own whose only
// device is its loopback, up. A child that says nothing within `limit` is reported as such.
InNamespace InOwnNetwork(const std::function<std::string()>& body,
                         std::chrono::seconds limit = 120s) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {true, "no pipe"};
    hv::UniqueFd in(ends[0]), out(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        in.Reset();
        std::string failed;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            SendBack(out.get(), 'N', std::string("unshare: ") + std::strerror(errno));
            ::_exit(0);
        }
        if (!SetLoopback(true, failed)) {
            SendBack(out.get(), 'N', failed);
            ::_exit(0);
        }
        SendBack(out.get(), 'Y', body());
        ::_exit(0);  // no destructor waits for a delivery still going
    }
    out.Reset();
    if (child < 0)
        return {true, "no child process"};
    std::string said;
    std::array<char, 4096> buffer;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{in.get(), POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n <= 0)
            break;
        said.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (said.empty())
        return {true, "the child said nothing within " + std::to_string(limit.count()) + " s"};
    return {said[0] == 'Y', said.substr(1)};
}

// A printer that vanishes while it holds the job, its window shut or the job's tail unread in
// its buffer, leaves the kernel's probes unanswered: the delivery fails, however patient it is
// with a printer that answers.
TEST_F(Delivery, APrinterThatVanishesWhileItHoldsTheJobFails) {
    struct Case {
        const char* what;
        RawPeer::Options peer;
        std::size_t size;
        const char* failure;
    };
    const Case cases[] = {
        {"its window shut",
         {Behaviour::kStopReading, 4096, 10ms, 4 << 10},
         1 << 20,
         "stopped answering while its receive window was shut"},
        {"the job's tail unread",
         {Behaviour::kPauseThenReadAll, 16 << 10, 10ms, 256 << 10, 3600s, (1 << 20) - (150 << 10)},
         1 << 20,
         "of the job unread: no answer to the keepalive probes"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const hv::UniqueFd data = SpoolData(Job(c.size), "job" + std::to_string(i) + ".spl");
        const InNamespace outcome = InOwnNetwork([&]() -> std::string {
            // Its own thread, left to the process's end: a delivery that never ends holds up
            // no destructor, and the test says what it saw.
            auto peer = std::make_shared<RawPeer>(c.peer);
            const PortInfo port = TcpPort(peer->port());
            auto result = std::make_shared<std::promise<std::string>>();
            std::future<std::string> delivered = result->get_future();
            std::thread([=, this, fd = data.get()] {
                result->set_value(Deliver(port.name, port, fd, limits));
            }).detach();
            // Past a few answered probes, then the network is gone.
            std::this_thread::sleep_for(limits.stall * 3);
            if (delivered.wait_for(0s) == std::future_status::ready)
                return "ended early: " + delivered.get();
            std::string down;
            if (!SetLoopback(false, down))
                return down;
            if (delivered.wait_for(60s) != std::future_status::ready)
                return "the delivery did not end within 60 s of the network's going";
            return delivered.get();
        });
        if (!outcome.made)
            GTEST_SKIP() << "no network namespace of the test's own can be made: " << outcome.said;
        EXPECT_NE(outcome.said.find(c.failure), std::string::npos)
            << c.what << ": " << outcome.said;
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
    // Where the spooler keeps its jobs: each delivery links this one file in again.
    const hv::UniqueFd data = SpoolData(job, "spooler/jobs/job.spl");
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

namespace {

// A regular file is replaced whole or not at all, with the mode the umask gives. Where the spool
// file lies on the port's file system and a new file would be no different, the port's file is
// the spool file itself (no byte is copied), else a copy; nothing else is left in the folder, also
// when the same job goes twice. A write the file size limit stops (SIGXFSZ ignored, as the
// programs do) says why and leaves the old file and nothing beside it.
TEST_F(Delivery, AFileJobIsWholeOrNothingWithTheModeOfTheUmask) {
    const fs::path spool = hv::folders::SpoolerDir();
    ASSERT_TRUE(hv::folders::EnsureDir(spool / "plain"));
    // A folder that gives new files its own group: a linked file would keep the job's.
    ASSERT_TRUE(hv::folders::EnsureDir(spool / "group"));
    ASSERT_EQ(::chmod((spool / "group").c_str(), 02700), 0);
    const std::string job = Job(256 << 10);
    const hv::UniqueFd data = SpoolData(job, "spooler/jobs/job.spl");
    struct stat spooled {};
    ASSERT_EQ(::fstat(data.get(), &spooled), 0);
    for (const auto& [folder, linked] :
         {std::pair<const char*, bool>{"plain", true}, {"group", false}}) {
        const PortInfo port = FilePort(std::string(folder) + "/out.prn");
        for (const auto& [mask, mode] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}}) {
            const mode_t previous = ::umask(mask);
            const std::string failure = Deliver(port.name, port, data.get(), limits);
            ::umask(previous);
            EXPECT_EQ(failure, "");
            struct stat s {};
            ASSERT_EQ(::stat((spool / folder / "out.prn").c_str(), &s), 0);
            EXPECT_EQ(s.st_mode & 07777, mode) << folder << " " << mask;
            EXPECT_EQ(s.st_ino == spooled.st_ino, linked) << folder;
            EXPECT_TRUE(hvtest::ReadFile(spool / folder / "out.prn") == job);
            EXPECT_EQ(Names(spool / folder), std::set<std::string>{"out.prn"}) << folder;
        }
    }

    const PortInfo port = FilePort("group/out.prn");
    hvtest::WriteFile(spool / "group" / "out.prn", "the last job");
    const auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string failure = Deliver(port.name, port, data.get(), limits);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_signal);
    EXPECT_EQ(failure,
              "cannot write " + (spool / "group" / "out.prn").string() + ": File too large");
    EXPECT_EQ(hvtest::ReadFile(spool / "group" / "out.prn"), "the last job");
    EXPECT_EQ(Names(spool / "group"), std::set<std::string>{"out.prn"});
}

}  // namespace
