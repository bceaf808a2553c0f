// The USB transport against the fake printer behind a pseudo-terminal and a fake sysfs tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "error/error.h"
#include "platform/spooler.h"
#include "platform/spooler_double.h"
#include "platform/usb.h"
#include "protocol/exchange.h"
#include "testing/fake_usb.h"
#include "testing/temp_root.h"
#include "transport/usb_connector.h"
#include "transport/usb_port.h"

namespace HvBidi {
namespace {

using communications::TimeoutException;
using communications::UsbPortBusyException;
using communications::win::UsbConnector;
using communications::win::UsbPort;
using communications::win::UsbServices;
using communications::win::UsbStream;
using hv::spooler::JobInfo;

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The command id of the request; the reply header must carry it back.
constexpr std::uint32_t kId = 5150;
// Attach strips the "USB\VID_1A2B&PID_0009\" prefix, so the fake device's serial is "HV0001".
constexpr const char* kInstance = "USB\\VID_1A2B&PID_0009\\HV0001";
// ModelName is expected to return this id's MDL field, "HVQ880".
constexpr const char* kDeviceId = "MFG:Orvanta;CMD:HVQ;MDL:HVQ880;CLS:PRINTER;";
constexpr const char16_t* kPrinter = u"HVQ-9 USB";

// Two records with tags 22 and 29, eight bytes each; the reply must list the same tags.
Packet TwoRecords() {
    return Packet::Request(kId).Add(22, Bytes(8, 0)).Add(29, Bytes(8, 1));
}

std::vector<std::uint16_t> TagsOf(const std::vector<ReplyPacket>& replies) {
    std::vector<std::uint16_t> tags;
    for (const auto& p : replies) {
        for (const auto& c : p.commands) {
            tags.push_back(c.tag);
        }
    }
    return tags;
}

// Returns the code of an Error thrown by f, or 0 when f returns; other exception types pass
// through.
template <class F>
std::int32_t CodeOf(F f, const char** detail = nullptr) {
    try {
        f();
    } catch (const Error& e) {
        if (detail) {
            *detail = e.detail();
        }
        return e.code();
    }
    return 0;
}

// A spooler printer on a USB port whose device is the fake printer.
class UsbTest : public testing::Test {
  protected:
    void SetUp() override {
        // Points the USB layer at the fake tree before the device entry is added; TearDown clears
        // it again for later tests.
        hv::usb::SetRoots({sysfs_.sysfs_root(), sysfs_.dev_root()});
        Attach(device_, kInstance);
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({"HVQ-9"}));
        AddUsbPrinter("HVQ-9 USB", "USB001", kInstance);
    }
    void TearDown() override { hv::usb::SetRoots({}); }

    // A printer on a port of the USB monitor; no instance id: a port that names no device.
    static void AddUsbPrinter(const std::string& name, const std::string& port_name,
                              std::optional<std::string> instance) {
        auto& api = hv::spooler::System();
        hv::spooler::PortInfo port;
        port.name = port_name;
        port.monitor = "Dynamic Print Monitor";
        port.usb_instance = std::move(instance);
        ASSERT_TRUE(api.AddPort(port));
        hv::spooler::PrinterInfo printer;
        printer.name = name;
        printer.port = port_name;
        printer.driver = "HVQ-9";
        ASSERT_TRUE(api.AddPrinter(printer));
    }

    void Attach(const hvtest::FakeUsbPrinter& device, const std::string& instance,
                const std::string& name = "lp0") {
        hvtest::FakeSysfs::Entry entry;
        entry.name = name;
        const std::string prefix = "USB\\VID_1A2B&PID_0009\\";
        // The serial is the part of the instance id after the fixed prefix.
        entry.serial = instance.substr(prefix.size());
        entry.ieee1284_id = kDeviceId;
        // The entry's node points at the fake printer's node.
        entry.node_target = device.node();
        sysfs_.Add(entry);
    }

    UsbServices Services() {
        UsbServices s;
        // Calls go through the counting wrapper of the system spooler, which tests read back with
        // calls() and open_now().
        s.spooler = &spooler_;
        s.read_wait = 300ms;
        s.lock_wait = 100ms;  // a held lock is still waited for, only not the product's second
        return s;
    }
    std::unique_ptr<UsbConnector> Connector() {
        return std::make_unique<UsbConnector>(kPrinter, Services());
    }
    std::vector<JobInfo> Jobs() {
        // Opened on the system spooler directly, so these lookups are not counted.
        auto printer = hv::spooler::System().OpenPrinter("HVQ-9 USB", hv::spooler::Access::Use);
        return hv::spooler::System().EnumJobs(printer.value()).value();
    }

    hvtest::TempRoot root_;
    hvtest::FakeSysfs sysfs_{root_.path() / "usbfake"};
    hvtest::FakeUsbPrinter device_;
    hv::spooler::CountingApi spooler_{hv::spooler::System()};
};

TEST_F(UsbTest, FullCommandExchangeOverUsb) {
    auto connector = Connector();
    const auto replies = Exchange(*connector, TwoRecords());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].header.id, kId);
    EXPECT_EQ(TagsOf(replies), (std::vector<std::uint16_t>{22, 29}));

    const auto requests = device_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command_id, kId);
    ASSERT_EQ(requests[0].records.size(), 2u);
    EXPECT_EQ(requests[0].records[1].data, Bytes(8, 1));
    EXPECT_TRUE(device_.errors().empty());
    // The job was listed while the packet went out and left the queue after it.
    EXPECT_EQ(spooler_.calls("StartDocPrinter"), 1);
    EXPECT_TRUE(Jobs().empty());
    // Every spooler handle the exchange opened has been closed again.
    EXPECT_EQ(spooler_.open_now(), 0);

    // A second exchange finds the device and the lock free again.
    EXPECT_EQ(TagsOf(Exchange(*connector, TwoRecords())), (std::vector<std::uint16_t>{22, 29}));
}

TEST_F(UsbTest, ConnectorAnswersFromTheDeviceDatabase) {
    auto connector = Connector();
    EXPECT_TRUE(connector->IsReachable());
    EXPECT_EQ(connector->ProtocolKind(), communications::kProtocolUsb);
    // 512 comes from the fake device's entry in the device database.
    EXPECT_EQ(connector->MaxPacketSize(), 512u);
    EXPECT_EQ(connector->GetDeviceId(), kDeviceId);
    EXPECT_EQ(connector->ModelName(), "HVQ880");
    EXPECT_EQ(connector->Name(), "HVQ-9 USB");
    EXPECT_THROW(connector->OpenNetworkStream(48000), std::logic_error);
    // Nothing of it opens the device or takes the lock.
    EXPECT_FALSE(std::filesystem::exists(communications::win::LockFolder()));
}

TEST_F(UsbTest, RemovedDeviceIsUnreachableAndNothingIsOpened) {
    // RemoveNode drops the device node but keeps the listing, so the device is unreachable while
    // its entry stays.
    sysfs_.RemoveNode("lp0");
    auto connector = Connector();
    EXPECT_FALSE(connector->IsReachable());
    EXPECT_EQ(CodeOf([&] { connector->GetDeviceId(); }), Error::kNotConnected);
    // The exchange fails before any job is started or any byte is sent.
    EXPECT_EQ(CodeOf([&] { Exchange(*connector, TwoRecords()); }), Error::kNotConnected);
    EXPECT_TRUE(device_.requests().empty());
    EXPECT_EQ(spooler_.calls("StartDocPrinter"), 0);

    sysfs_.Remove("lp0");  // unplugged entirely: the packet size is then not found
    EXPECT_FALSE(connector->IsReachable());
    // With the listing gone, FindPrinter finds nothing and the size falls back to 0.
    EXPECT_EQ(connector->MaxPacketSize(), 0u);
}

TEST_F(UsbTest, PortLookupFailuresAreReported) {
    // A port with no instance id: the lookup breaks out of its loop and raises the plain not-found
    // failure.
    AddUsbPrinter("Bare", "USB002", std::nullopt);
    UsbConnector bare(u"Bare", Services());
    try {
        bare.IsReachable();
        ADD_FAILURE() << "no error";
    } catch (const PlainFailure& e) {
        EXPECT_STREQ(e.what(), "GetUSBPrintDeviceInstanceID: USB Port not found.");
    }
    UsbConnector missing(u"No such printer", Services());
    // An unknown printer fails at OpenPrinter, and its spooler error maps to kPrinterNotFound.
    EXPECT_EQ(CodeOf([&] { missing.IsReachable(); }), Error::kPrinterNotFound);
}

TEST_F(UsbTest, SilenceAndAVanishedDevice) {
    struct Row {
        const char* what;
        hvtest::Fault fault;
        std::int32_t code;
        const char* detail;
    };
    // silent: the fake takes the request and never replies; closed: it closes its side without
    // replying.
    hvtest::Fault silent;
    silent.silent = true;
    hvtest::Fault closed;
    closed.close_without_reply = true;
    const Row rows[] = {
        {"silence", silent, Error::kTimeout,
         "UsbPort::Read: timed out while reading from USB port"},
        {"closed master", closed, Error::kIoError, "UsbPort::Read"},
    };
    for (const Row& r : rows) {
        // Each row gets a fresh fake under lp0, so the previous row's fault cannot carry over.
        hvtest::FakeUsbPrinter device;
        sysfs_.Remove("lp0");
        Attach(device, kInstance);
        device.FaultNext(r.fault);
        auto connector = Connector();
        const char* detail = nullptr;
        EXPECT_EQ(CodeOf([&] { Exchange(*connector, TwoRecords()); }, &detail), r.code) << r.what;
        EXPECT_STREQ(detail, r.detail) << r.what;
        // The request reached the device before the failure.
        EXPECT_EQ(device.requests().size(), 1u) << r.what;
        // The job was deleted even though the exchange failed.
        EXPECT_TRUE(Jobs().empty()) << r.what;
    }
}

TEST(LockFileName, KeepsSafeBytesAndEncodesTheRest) {
    struct Row {
        std::string id;
        std::string name;
    };
    // The second row shows '/' as "%2F", the space as "%20" and each backslash as '_'.
    const Row rows[] = {
        {"USB\\VID_1A2B&PID_0009\\HV0001", "hvbidi_USB_VID_1A2B&PID_0009_HV0001"},
        {"USB\\VID_1A2B&PID_0009\\../../etc/x y",
         "hvbidi_USB_VID_1A2B&PID_0009_..%2F..%2Fetc%2Fx%20y"},
        {"A%2F", "hvbidi_A%252F"},  // the escape character itself is escaped
        {std::string("S\0N\n\xFF", 5), "hvbidi_S%00N%0A%FF"},
        {"", "hvbidi_"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(communications::win::LockFileName(r.id), r.name) << r.id;
    }
    // Long ids fit a file name and stay apart by their hash.
    const std::string a = std::string(300, '/') + "a";
    const std::string b = std::string(300, '/') + "b";
    const std::string name_a = communications::win::LockFileName(a);
    EXPECT_LE(name_a.size(), 200u);
    // The 300 slashes escape to 900 bytes, so both names are cut to the same prefix and only the
    // hash tells them apart.
    EXPECT_NE(name_a, communications::win::LockFileName(b));
    // The escaped prefix keeps no separator even after the cut.
    EXPECT_EQ(name_a.find('/'), std::string::npos);
}

TEST_F(UsbTest, HostileSerialStaysInsideTheLockFolder) {
    // The "..\" steps become ".._" and the '/' becomes "%2F", so the file lands in the lock folder
    // itself.
    const std::string hostile = "USB\\VID_1A2B&PID_0009\\..\\..\\x/y";
    hvtest::FakeUsbPrinter device;
    // sysfs cannot hold a '/' in a serial file name, but it can in its contents.
    Attach(device, hostile, "lp1");
    AddUsbPrinter("Hostile", "USB009", hostile);
    // Constructing the stream creates the lock file, which is all this test inspects.
    UsbStream stream(u"Hostile", Services());
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(communications::win::LockFolder())) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"hvbidi_USB_VID_1A2B&PID_0009_.._.._x%2Fy"});
}

TEST_F(UsbTest, SecondStreamIsBusyUntilTheFirstIsGone) {
    // The first stream holds the lock until it is reset below.
    auto first = std::make_unique<UsbStream>(kPrinter, Services());
    testing::internal::CaptureStderr();
    // The second stream waits lock_wait, 100 ms here, then gives up.
    EXPECT_THROW(UsbStream(kPrinter, Services()), UsbPortBusyException);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mutex already locked\n");
    // Through the exchange the same condition is the port-busy code.
    auto connector = Connector();
    testing::internal::CaptureStderr();
    // Exchange maps UsbPortBusyException to kPortBusy.
    EXPECT_EQ(CodeOf([&] { Exchange(*connector, TwoRecords()); }), Error::kPortBusy);
    // Only discards the captured line.
    testing::internal::GetCapturedStderr();
    first.reset();
    // Resetting the first stream released the lock.
    EXPECT_NO_THROW(UsbStream(kPrinter, Services()));
}

TEST_F(UsbTest, ALockHeldByAnotherProcessIsFreedWhenItEnds) {
    std::filesystem::create_directories(communications::win::LockFolder());
    const std::string file =
        (communications::win::LockFolder() / communications::win::LockFileName(kInstance)).string();
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child takes the lock with flock, reports through locked, and holds the lock until its
    // read on release reaches end of file.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(release[1]);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        // 'y' only when the file opened and the exclusive flock succeeded.
        char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(locked[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);  // the lock goes with the process
    }
    ASSERT_GT(child, 0);
    char c = 0;
    // Blocks until the child holds the lock, so the busy check below does not race it.
    ASSERT_EQ(::read(locked[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    testing::internal::CaptureStderr();
    EXPECT_THROW(UsbStream(kPrinter, Services()), UsbPortBusyException);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mutex already locked\n");
    ::close(release[1]);
    int status = 0;
    // Closing the parent's write end of release lets the child's read return and the child exit;
    // waiting for it makes sure the lock is gone before the retry.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_NO_THROW(UsbStream(kPrinter, Services()));
    ::close(locked[0]);
    ::close(locked[1]);
    ::close(release[0]);
}

TEST(IsQueueBusy, ActiveJobStatesMakeThePortBusy) {
    struct Row {
        std::uint32_t status;
        bool busy;
    };
    const Row rows[] = {
        {0, false},
        {hv::spooler::kJobPaused, false},
        {hv::spooler::kJobError, false},
        {hv::spooler::kJobDeleting, false},
        {hv::spooler::kJobPaused | hv::spooler::kJobError | hv::spooler::kJobDeleting, false},
        {hv::spooler::kJobSpooling, true},
        {hv::spooler::kJobPrinting, true},
        {hv::spooler::kJobPrinted, true},
        {hv::spooler::kJobRestart, true},
        {hv::spooler::kJobComplete, true},
        {hv::spooler::kJobPaused | hv::spooler::kJobPrinting, true},
    };
    for (const Row& r : rows) {
        JobInfo quiet;
        // A paused job beside each row shows that a job that is not busy never changes the result.
        quiet.status = hv::spooler::kJobPaused;
        JobInfo job;
        job.status = r.status;
        EXPECT_EQ(communications::win::IsQueueBusy({quiet, job}), r.busy) << r.status;
    }
    EXPECT_FALSE(communications::win::IsQueueBusy({}));
}

TEST_F(UsbTest, AnotherProgramsJobInTheQueueMakesThePortBusy) {
    auto& api = hv::spooler::System();
    // A second handle on the same printer plays another program.
    auto other = api.OpenPrinter("HVQ-9 USB", hv::spooler::Access::Use);
    ASSERT_TRUE(other);
    ASSERT_TRUE(api.StartDocPrinter(other.value(), {"report.txt", "RAW"}));  // still spooling
    auto connector = Connector();
    EXPECT_EQ(CodeOf([&] { Exchange(*connector, TwoRecords()); }), Error::kPortBusy);
    // Nothing reached the device, and the other program's job stays queued.
    EXPECT_TRUE(device_.requests().empty());
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].document, "report.txt");
}

TEST_F(UsbTest, JobStillUnwrittenAfterTheLimitIsDeletedAndTimesOut) {
    device_.Pause();  // the printer takes nothing more
    std::atomic<int> reads{0};
    UsbServices services = Services();
    const auto start = std::chrono::steady_clock::now();
    // Each look at the clock is a minute later.
    services.clock = [&] { return start + std::chrono::minutes(reads++); };
    // A short step times out quickly against the paused device, so the clock is read often.
    services.write_step = 10ms;
    UsbPort port(kPrinter, services);
    // 4 MiB, so bytes still remain when each step times out.
    const Bytes big(4u << 20, 0x55);
    try {
        port.Write(big.data(), big.size());
        ADD_FAILURE() << "no time-out";
    } catch (const TimeoutException& e) {
        EXPECT_STREQ(e.what(), "Timeout: job was not completed");
    }
    EXPECT_GE(reads.load(), 3);
    // The timed-out job was deleted.
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(UsbTest, OnlyACompleteWriteIsSuccess) {
    UsbPort port(kPrinter, Services());
    // CloseMaster makes WriteSome fail, so Write deletes its job and returns false.
    device_.CloseMaster();  // the device goes away before the packet is written
    const Bytes packet(64, 1);
    EXPECT_FALSE(port.Write(packet.data(), packet.size()));
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(UsbTest, JobPollFailuresWhileTheDeviceIsSlow) {
    device_.Pause();
    struct Row {
        std::uint32_t error;
        std::int32_t code;  // 0: Write returns false
    };
    const Row rows[] = {
        {hv::spooler::kErrorInvalidParameter, 0},               // the job was cancelled
        {hv::spooler::kErrorFileCorrupt, Error::kSystemError},  // the queue cannot be read
    };
    for (const Row& r : rows) {
        UsbServices services = Services();
        services.write_step = 10ms;
        UsbPort port(kPrinter, services);
        // Only the next GetJob fails, and the first timed-out step makes that call.
        spooler_.FailNext("GetJob", r.error);
        const Bytes big(4u << 20, 0x55);
        bool result = true;
        EXPECT_EQ(CodeOf([&] { result = port.Write(big.data(), big.size()); }), r.code) << r.error;
        if (r.code == 0) {
            EXPECT_FALSE(result);
        }
        // Nothing is left behind to keep the port busy.
        auto printer = hv::spooler::System().OpenPrinter("HVQ-9 USB", hv::spooler::Access::Use);
        // In the cancelled row Write ends its job without deleting it, so any job still listed is
        // removed here before the next row checks the queue.
        for (const JobInfo& job : hv::spooler::System().EnumJobs(printer.value()).value()) {
            hv::spooler::System().DeleteJob(printer.value(), job.id);
        }
    }
}

TEST_F(UsbTest, SpoolerDeliversARawJobOnAUsbPortToTheDevice) {
    // The fake in raw_sink mode keeps the bytes it receives for received().
    hvtest::FakeUsbPrinter sink(/*raw_sink=*/true);
    const std::string instance = "USB\\VID_1A2B&PID_0009\\RAW1";
    Attach(sink, instance, "lp1");
    AddUsbPrinter("Raw", "USB010", instance);
    auto& api = hv::spooler::System();
    auto printer = api.OpenPrinter("Raw", hv::spooler::Access::Use);
    ASSERT_TRUE(printer);
    ASSERT_TRUE(api.StartDocPrinter(printer.value(), {"page", "RAW"}));
    Bytes job(100000);
    for (std::size_t i = 0; i < job.size(); ++i) {
        // The pattern i*7 mod 256 makes lost or reordered bytes show.
        job[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_TRUE(api.WritePrinter(printer.value(), job));
    ASSERT_TRUE(api.EndDocPrinter(printer.value()));
    // The spooler delivers the job by itself, so the test waits for every byte to arrive.
    ASSERT_TRUE(sink.WaitReceived(job.size()));
    EXPECT_EQ(sink.received(), job);
    // A delivered job leaves the queue.
    EXPECT_TRUE(api.EnumJobs(printer.value()).value().empty());

    // An unplugged device leaves the job in error with the reason.
    sysfs_.RemoveNode("lp1");
    ASSERT_TRUE(api.StartDocPrinter(printer.value(), {"page", "RAW"}));
    ASSERT_TRUE(api.EndDocPrinter(printer.value()));
    const auto jobs = api.EnumJobs(printer.value()).value();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, hv::spooler::kJobError);
    EXPECT_NE(jobs[0].error.find("not connected"), std::string::npos);
}

}  // namespace
}  // namespace HvBidi
