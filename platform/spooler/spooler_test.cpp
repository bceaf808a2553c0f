#include "platform/spooler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "delivery.h"
#include "platform/folders.h"
#include "platform/net.h"
#include "platform/spooler_double.h"
#include "spool_file.h"
#include "state.h"
#include "testing/raw_peer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace {

using namespace hv::spooler;
namespace fs = std::filesystem;

constexpr const char* kDriver = "Orvanta HVQ-9";

PortInfo Port(std::string name, std::string monitor) {
    PortInfo p;
    p.name = std::move(name);
    p.monitor = std::move(monitor);
    return p;
}

PortInfo TcpPort(std::string name, std::string host, std::uint16_t number,
                 PortProtocol protocol = PortProtocol::Raw) {
    return hvtest::TcpPort(host, {.number = number, .protocol = protocol, .name = std::move(name)});
}

PrinterInfo Printer(std::string name, std::string port, std::string driver = kDriver) {
    PrinterInfo p;
    p.name = std::move(name);
    p.port = std::move(port);
    p.driver = std::move(driver);
    return p;
}

PrinterChanges ToPort(std::string port) {
    PrinterChanges c;
    c.port = std::move(port);
    return c;
}

// A root with a driver, a USB, a TCP/IP and a file port, and printers on each and on the
// built-in local port.
class SpoolerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(api.AddDriver({kDriver}));
        PortInfo usb = Port("USB001", "Dynamic Print Monitor");
        usb.usb_instance = "USB\\VID_1234&PID_5678\\SN1";
        ASSERT_TRUE(api.AddPort(usb));
        ASSERT_TRUE(api.AddPort(TcpPort("IP_127.0.0.9", "127.0.0.9", 9100)));
        PortInfo file = Port("OUT:", "Local Port");
        file.file = "out.prn";
        ASSERT_TRUE(api.AddPort(file));
        Add("Usb", "USB001");
        Add("Net", "IP_127.0.0.9");
        Add("Local", "LPT1:");
        Add("File", "OUT:");
    }

    void Add(const std::string& name, const std::string& port,
             PrinterAccess access = PrinterAccess::Full) {
        PrinterInfo info = Printer(name, port);
        info.access = access;
        ASSERT_TRUE(api.AddPrinter(info)) << name;
    }

    Handle Open(const std::string& name, Access access = Access::Use) {
        auto h = api.OpenPrinter(name, access);
        EXPECT_TRUE(h) << name << " " << h.error();
        return h ? std::move(h).value() : Handle();
    }

    // Spools one raw job; returns its id (0 on failure).
    std::uint32_t Print(const std::string& printer, const std::string& bytes) {
        Handle h = Open(printer);
        auto job = api.StartDocPrinter(h, {"doc", "RAW"});
        if (!job)
            return 0;
        EXPECT_TRUE(api.StartPagePrinter(h));
        auto written = api.WritePrinter(
            h, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        EXPECT_TRUE(written);
        EXPECT_EQ(written.value(), bytes.size());
        EXPECT_TRUE(api.EndPagePrinter(h));
        EXPECT_TRUE(api.EndDocPrinter(h));
        return job.value();
    }

    // Edits the state file by hand: the file port "OUT:" names `file` instead of its file.
    void EditFilePortFile(const std::string& file) {
        const fs::path state = detail::StateFile();
        std::string edited = hvtest::ReadFile(state);
        const std::string key = "\"file\": \"";
        const std::size_t at = edited.find(key);
        ASSERT_NE(at, std::string::npos) << edited;
        const std::size_t end = edited.find('"', at + key.size());
        edited.replace(at, end + 1 - at, key + file + "\"");
        hvtest::WriteFile(state, edited);
    }

    std::vector<JobInfo> Jobs(const std::string& printer) {
        Handle h = Open(printer);
        auto jobs = api.EnumJobs(h);
        EXPECT_TRUE(jobs);
        return jobs ? jobs.value() : std::vector<JobInfo>{};
    }

    hvtest::TempRoot root;
    Api& api = System();
};

TEST_F(SpoolerTest, OperationsReportTheirWindowsErrorNumbers) {
    Add("Denied", "LPT1:", PrinterAccess::None);
    Add("UserOnly", "LPT1:", PrinterAccess::Use);
    struct Case {
        const char* what;
        std::function<std::uint32_t()> run;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"open unknown printer", [&] { return api.OpenPrinter("Nope", Access::Use).error(); },
         1801},
        {"open denied printer", [&] { return api.OpenPrinter("Denied", Access::Use).error(); }, 5},
        {"administer a use-only printer",
         [&] { return api.OpenPrinter("UserOnly", Access::Administer).error(); }, 5},
        {"use a use-only printer", [&] { return api.OpenPrinter("UserOnly", Access::Use).error(); },
         0},
        {"names ignore letter case", [&] { return api.OpenPrinter("nET", Access::Use).error(); },
         0},
        {"open unknown port channel",
         [&] { return api.OpenPrinter(",XcvPort NOPORT", Access::Use).error(); }, 1801},
        {"set data without administering",
         [&] { return api.SetPrinterData(Open("Net"), "X", DataValue::Dword(0)).error(); }, 5},
        {"missing data value", [&] { return api.GetPrinterData(Open("Net"), "X").error(); }, 2},
        {"set printer without administering",
         [&] { return api.SetPrinter(Open("Net"), ToPort("LPT1:")).error(); }, 5},
        {"set printer to unknown port",
         [&] { return api.SetPrinter(Open("Net", Access::Administer), ToPort("X")).error(); },
         1796},
        {"add existing printer",
         [&] { return api.AddPrinter(Printer("net", "LPT1:", kDriver)).error(); }, 1802},
        {"add printer on unknown port",
         [&] { return api.AddPrinter(Printer("New", "COM9:", kDriver)).error(); }, 1796},
        {"add printer with unknown driver",
         [&] { return api.AddPrinter(Printer("New", "LPT1:", "Other")).error(); }, 1797},
        {"add printer with a comma",
         [&] { return api.AddPrinter(Printer("A,B", "LPT1:", kDriver)).error(); }, 1801},
        {"add existing port", [&] { return api.AddPort(Port("lpt1:", "Local Port")).error(); },
         183},
        {"delete unknown port", [&] { return api.DeletePort("COM9:").error(); }, 1796},
        {"add port through an unknown monitor",
         [&] { return api.AddPort(Port("COM9:", "Nope")).error(); }, 3000},
        {"delete a built-in port", [&] { return api.DeletePort("com1:").error(); }, 5},
        {"delete unknown monitor", [&] { return api.DeleteMonitor("HVQ9FPort").error(); }, 3000},
        {"delete monitor in use",
         [&] {
             EXPECT_TRUE(api.AddMonitor({"HVQ9FPort", "HVQ9Fportmon.so"}));
             EXPECT_TRUE(api.AddPort(Port("HVQ9FPort", "HVQ9FPort")));
             EXPECT_TRUE(api.AddPrinter(Printer("On the file port", "HVQ9FPort")));
             return api.DeleteMonitor("HVQ9FPort").error();
         },
         3008},
        {"delete a built-in monitor",
         [&] { return api.DeleteMonitor("Dynamic Print Monitor").error(); }, 5},
        {"add installed monitor",
         [&] {
             return api.AddMonitor({"Dynamic Print Monitor", "x.dll"}).error();
         },
         3006},
        {"delete driver in use", [&] { return api.DeleteDriver(kDriver).error(); }, 3001},
        {"delete unknown driver", [&] { return api.DeleteDriver("Other").error(); }, 1797},
        {"delete unknown printer", [&] { return api.DeletePrinter("Nope").error(); }, 1801},
        {"document of another data type",
         [&] {
             return api.StartDocPrinter(Open("Net"), {"d", "EMF"}).error();
         },
         1804},
        {"write without a document", [&] { return api.WritePrinter(Open("Net"), {}).error(); },
         3003},
        {"end without a document", [&] { return api.EndDocPrinter(Open("Net")).error(); }, 3003},
        {"unknown job", [&] { return api.GetJob(Open("Net"), 77).error(); }, 87},
        {"delete unknown job", [&] { return api.DeleteJob(Open("Net"), 77).error(); }, 87},
        {"host address of a local port",
         [&] {
             auto h = api.OpenPrinter(",XcvPort LPT1:", Access::Use);
             return api.PortHostAddress(h.value()).error();
         },
         87},
        {"printer operation on a port channel",
         [&] {
             auto h = api.OpenPrinter(",XcvPort LPT1:", Access::Use);
             return api.GetPrinter(h.value()).error();
         },
         6},
        {"closed handle",
         [&] {
             Handle h = Open("Net");
             const Handle stale(&api, h.id());
             h.Close();
             return api.GetPrinter(stale).error();
         },
         6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.what;
    }
}

TEST_F(SpoolerTest, PrinterAndPortRecordsAreKeptAsGiven) {
    Handle net = Open("net");
    auto info = api.GetPrinter(net);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Net");  // the stored spelling, whatever the lookup's case
    EXPECT_EQ(info->port, "IP_127.0.0.9");
    EXPECT_EQ(PrinterDriverName(api, net).value(), kDriver);

    auto ports = api.EnumPorts();
    ASSERT_TRUE(ports);
    std::vector<std::string> names;
    for (const PortInfo& p : ports.value())
        names.push_back(p.name);
    // The built-in local ports first, then those added, in their order.
    EXPECT_EQ(names, (std::vector<std::string>{"LPT1:", "COM1:", "FILE:", "USB001", "IP_127.0.0.9",
                                               "OUT:"}));
    EXPECT_EQ(ports->at(3).monitor, "Dynamic Print Monitor");
    EXPECT_EQ(ports->at(3).usb_instance.value(), "USB\\VID_1234&PID_5678\\SN1");
    EXPECT_EQ(ports->at(0).monitor, "Local Port");

    // HostAddress and GetConfigInfo answer from the same stored record.
    auto xcv = api.OpenPrinter(",XcvPort IP_127.0.0.9", Access::Use);
    ASSERT_TRUE(xcv);
    EXPECT_EQ(api.PortHostAddress(xcv.value()).value(), "127.0.0.9");
    EXPECT_EQ(api.PortConfig(xcv.value())->port_number, 9100);

    Handle admin = Open("Net", Access::Administer);
    const std::vector<std::uint8_t> devmode = {1, 2, 3, 0, 255};
    ASSERT_TRUE(api.SetPrinter(admin, [&] {
        PrinterChanges c = ToPort("lpt1:");
        c.devmode = devmode;
        return c;
    }()));
    ASSERT_TRUE(api.SetPrinterData(admin, "OvQzmCheck", DataValue::Dword(0)));
    ASSERT_TRUE(api.SetPrinterData(admin, "OEMUI_VALUE", DataValue::String("x")));
    ASSERT_TRUE(api.SetPrinterData(admin, "ovqzmcheck", DataValue::Dword(7)));
    EXPECT_EQ(api.GetPrinterData(net, "OVQZMCHECK").value(), DataValue::Dword(7));
    EXPECT_EQ(api.GetPrinterData(net, "OEMUI_VALUE").value(), DataValue::String("x"));
    ASSERT_TRUE(api.DeletePrinterData(admin, "OEMUI_VALUE"));
    EXPECT_EQ(api.GetPrinterData(net, "OEMUI_VALUE").error(), 2u);
    info = api.GetPrinter(net);
    EXPECT_EQ(info->port, "LPT1:");
    EXPECT_EQ(info->devmode, devmode);
}

TEST_F(SpoolerTest, DeletingAPortLeavesItsPrintersOnAnUnlistedPort) {
    ASSERT_TRUE(api.DeletePort("USB001"));
    EXPECT_EQ(PrinterPortName(api, Open("Usb")).value(), "USB001");
    // A monitor goes only when no printer uses its ports, and takes its ports with it.
    ASSERT_TRUE(api.AddMonitor({"Vendor USB", "vendorusb.so"}));
    ASSERT_TRUE(api.AddPort(Port("USB002", "Vendor USB")));
    Handle usb = Open("Usb", Access::Administer);
    ASSERT_TRUE(api.SetPrinter(usb, ToPort("USB002")));
    EXPECT_EQ(api.DeleteMonitor("Vendor USB").error(), 3008u);
    ASSERT_TRUE(api.SetPrinter(usb, ToPort("LPT1:")));
    ASSERT_TRUE(api.DeleteMonitor("Vendor USB"));
    for (const PortInfo& p : api.EnumPorts().value())
        EXPECT_NE(p.name, "USB002");
}

// A loopback raw printer: accepts one connection and keeps everything until the sender ends.
class RawListener {
  public:
    RawListener() {
        auto listen = hv::net::ListenTcp("127.0.0.1", 0);
        EXPECT_TRUE(listen.socket.valid()) << listen.error;
        socket_ = std::move(listen.socket);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    std::uint16_t port() const { return port_; }

    // Reads one connection to its end, calls `before_close`, then closes it.
    std::string Serve(const std::function<void()>& before_close) {
        hv::net::Socket peer(::accept(socket_.get(), nullptr, nullptr));
        std::string got;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(peer.get(), buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        before_close();
        return got;
    }

  private:
    hv::net::Socket socket_;
    std::uint16_t port_ = 0;
};

TEST_F(SpoolerTest, RawJobReachesTheTcpPortWholeAndThenLeavesTheQueue) {
    RawListener listener;
    ASSERT_TRUE(api.AddPort(TcpPort("IP_LOOP", "127.0.0.1", listener.port(), PortProtocol::Raw)));
    Add("Loop", "IP_LOOP");
    std::string job(300000, '\0');
    for (std::size_t i = 0; i < job.size(); ++i)
        job[i] = static_cast<char>(i * 7 + i / 251);

    std::vector<JobInfo> during;
    auto served = std::async(std::launch::async, [&] {
        // While the printer still holds the connection the job is listed as printing.
        return listener.Serve([&] { during = Jobs("Loop"); });
    });
    const std::uint32_t id = Print("Loop", job);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(served.get(), job);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].id, id);
    EXPECT_EQ(during[0].status, kJobPrinting);
    EXPECT_EQ(during[0].size, job.size());
    EXPECT_EQ(during[0].document, "doc");
    EXPECT_TRUE(Jobs("Loop").empty());
    EXPECT_FALSE(fs::exists(hv::folders::SpoolerDir() / "jobs" / (std::to_string(id) + ".spl")));
}

TEST_F(SpoolerTest, FailedDeliveryMarksTheJobInErrorNeverPrinted) {
    std::uint16_t closed_port;
    {
        RawListener gone;  // bound and closed again: nothing listens there
        closed_port = gone.port();
    }
    ASSERT_TRUE(api.AddPort(TcpPort("IP_DEAD", "127.0.0.1", closed_port, PortProtocol::Raw)));
    ASSERT_TRUE(api.AddPort(TcpPort("IP_LPR", "127.0.0.1", 515, PortProtocol::Lpr)));
    Add("Dead", "IP_DEAD");
    Add("Lpr", "IP_LPR");
    Add("Unlisted", "LPT1:");
    Handle unlisted = Open("Unlisted", Access::Administer);
    ASSERT_TRUE(api.AddPort(Port("GONE:", "Local Port")));
    ASSERT_TRUE(api.SetPrinter(unlisted, ToPort("GONE:")));
    ASSERT_TRUE(api.DeletePort("GONE:"));

    struct Case {
        const char* printer;
        const char* reason;  // a part of the recorded error text
    };
    const Case cases[] = {
        {"Dead", "cannot connect"},     {"Lpr", "LPR"}, {"Usb", "USB"}, {"Local", "no device"},
        {"Unlisted", "does not exist"},
    };
    for (const Case& c : cases) {
        const std::uint32_t id = Print(c.printer, "payload");
        ASSERT_NE(id, 0u) << c.printer;
        const auto jobs = Jobs(c.printer);
        ASSERT_EQ(jobs.size(), 1u) << c.printer;
        EXPECT_EQ(jobs[0].status, kJobError) << c.printer;
        EXPECT_NE(jobs[0].error.find(c.reason), std::string::npos) << jobs[0].error;
        EXPECT_TRUE(api.DeleteJob(Open(c.printer), id)) << c.printer;
        EXPECT_TRUE(Jobs(c.printer).empty()) << c.printer;
    }
}

TEST_F(SpoolerTest, FilePortWritesItsFileAndAbandonedDocumentsAreDropped) {
    ASSERT_NE(Print("File", "file bytes"), 0u);
    EXPECT_EQ(hvtest::ReadFile(hv::folders::SpoolerDir() / "out.prn"), "file bytes");
    EXPECT_TRUE(Jobs("File").empty());

    {
        Handle h = Open("File");
        ASSERT_TRUE(api.StartDocPrinter(h, {"half", "RAW"}));
        EXPECT_EQ(api.StartDocPrinter(h, {"again", "RAW"}).error(), 1906u);
        ASSERT_TRUE(api.WritePrinter(h, {reinterpret_cast<const std::uint8_t*>("x"), 1}));
        ASSERT_EQ(Jobs("File").size(), 1u);
        EXPECT_EQ(Jobs("File")[0].status, kJobSpooling);
    }  // closed without EndDoc
    EXPECT_TRUE(Jobs("File").empty());
    EXPECT_EQ(hvtest::ReadFile(hv::folders::SpoolerDir() / "out.prn"), "file bytes");
}

// Waits, for at most `limit`, until `ready` holds.
bool Eventually(const std::function<bool()>& ready,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A job is its program's while the program holds the job's lock: one never spooled whole goes
// with its files once that program died, whatever process now has its id; one whose delivery was
// cut off stays, since it may have printed.
TEST_F(SpoolerTest, AJobWhoseProgramDiedIsProvenByItsLockNotItsProcessId) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto h = System().OpenPrinter("File", Access::Use);
        const bool started =
            h && System().StartDocPrinter(h.value(), {"lost", "RAW"}) &&
            System().WritePrinter(h.value(), {reinterpret_cast<const std::uint8_t*>("part"), 4});
        ::_exit(started ? 0 : 1);  // dies with the document open
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Jobs("File").empty());
    EXPECT_TRUE(fs::is_empty(detail::JobFolder()));

    // A live process with the dead program's id proves nothing.
    ASSERT_TRUE(detail::ModifyState([](detail::State& state) {
        detail::JobRecord job;
        job.info = {77, "File", "reused", "RAW", kJobSpooling, 0, {}};
        job.owner = ::getpid();
        state.jobs.push_back(job);
        return Ok();
    }));
    hvtest::WriteFile(detail::JobDataFile(77), "part");
    hvtest::WriteFile(detail::JobFolder() / "77.lock", "");
    EXPECT_TRUE(Jobs("File").empty());
    EXPECT_TRUE(fs::is_empty(detail::JobFolder()));

    // Killed while it delivers into a FIFO that nobody reads.
    hvtest::TempFolder outside;
    const fs::path fifo = outside.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EditFilePortFile(fifo.string());
    const pid_t printer = ::fork();
    ASSERT_GE(printer, 0);
    if (printer == 0) {
        ::setenv("HVQ9_DELIVERY_STALL_MS", "60000", 1);
        auto h = System().OpenPrinter("File", Access::Use);
        if (h && System().StartDocPrinter(h.value(), {"cut", "RAW"}) &&
            System().WritePrinter(h.value(), {reinterpret_cast<const std::uint8_t*>("whole"), 5}))
            System().EndDocPrinter(h.value());
        ::_exit(0);
    }
    ASSERT_TRUE(Eventually([&] {
        const auto jobs = Jobs("File");
        return jobs.size() == 1 && jobs[0].status == kJobPrinting;
    }));
    ::kill(printer, SIGKILL);
    ASSERT_EQ(::waitpid(printer, &status, 0), printer);
    const auto jobs = Jobs("File");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, kJobError);
    EXPECT_NE(jobs[0].error.find("may have printed"), std::string::npos) << jobs[0].error;
    EXPECT_EQ(hvtest::ReadFile(detail::JobDataFile(jobs[0].id)), "whole");
}

// A FIFO or a character device at a file port's file is written into where it is, never
// replaced; its reader's faults fail the job, kept with the reason.
TEST_F(SpoolerTest, FilePortWritesIntoAFifoOrADeviceInPlace) {
    ::setenv("HVQ9_DELIVERY_STALL_MS", "300", 1);
    hvtest::TempFolder outside;
    const fs::path fifo = outside.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EditFilePortFile(fifo.string());
    const std::string job(1 << 20, 'j');  // far more than a pipe holds

    // A reader that comes late takes the whole job.
    std::future<std::string> read = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hv::UniqueFd in(::open(fifo.c_str(), O_RDONLY | O_CLOEXEC));
        std::string got;
        char chunk[4096];
        for (ssize_t n; (n = ::read(in.get(), chunk, sizeof chunk)) > 0;)
            got.append(chunk, static_cast<std::size_t>(n));
        return got;
    });
    ASSERT_NE(Print("File", job), 0u);
    for (const JobInfo& left : Jobs("File"))
        ADD_FAILURE() << left.error;
    EXPECT_TRUE(read.get() == job);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // Nobody reads: the job fails after the stall time.
    ASSERT_NE(Print("File", "unread"), 0u);
    auto jobs = Jobs("File");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, kJobError);
    EXPECT_EQ(jobs[0].error,
              "nobody opened the FIFO " + fifo.string() + " for reading within 300 ms");
    EXPECT_TRUE(fs::is_fifo(fifo));
    ASSERT_TRUE(api.DeleteJob(Open("File"), jobs[0].id));

    // A reader that goes midway, and one that stops taking.
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes);
        std::promise<void> done;
        std::thread reader([&] {
            hv::UniqueFd in(::open(fifo.c_str(), O_RDONLY | O_CLOEXEC));
            char some[100];
            EXPECT_EQ(::read(in.get(), some, sizeof some), 100);
            if (closes)
                in.Reset();
            done.get_future().wait();
        });
        ASSERT_NE(Print("File", job), 0u);
        done.set_value();
        reader.join();
        jobs = Jobs("File");
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].error,
                  "the reader of the FIFO " + fifo.string() +
                      (closes ? " closed it before the end of the job" : " takes no data"));
        EXPECT_TRUE(fs::is_fifo(fifo));
        ASSERT_TRUE(api.DeleteJob(Open("File"), jobs[0].id));
    }

    // A private null device, never the machine's own.
    const fs::path null = outside.path() / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
        ::unsetenv("HVQ9_DELIVERY_STALL_MS");
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    }
    if (hv::UniqueFd probe(::open(null.c_str(), O_WRONLY | O_CLOEXEC)); !probe) {
        ::unsetenv("HVQ9_DELIVERY_STALL_MS");
        GTEST_SKIP() << "this mount takes no device nodes (nodev): " << std::strerror(errno);
    }
    EditFilePortFile(null.string());
    ASSERT_NE(Print("File", job), 0u);
    EXPECT_TRUE(Jobs("File").empty());
    EXPECT_TRUE(fs::is_character_file(null));
    ::unsetenv("HVQ9_DELIVERY_STALL_MS");
}

// Block devices, sockets and folders are no file port's file: refused when the port is added,
// and at delivery when the state was edited to name one.
TEST_F(SpoolerTest, FilePortRefusesBlockDevicesSocketsAndFolders) {
    hvtest::TempFolder outside;
    const fs::path socket_path = outside.path() / "socket";
    hv::UniqueFd unix_socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(unix_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(outside.path() / "folder");
    struct Case {
        fs::path file;
        const char* reason;
    };
    std::vector<Case> cases = {
        {socket_path, "is a socket, which a file port never writes"},
        {outside.path() / "folder", "is a folder, not a file"},
    };
    if (::mknod((outside.path() / "block").c_str(), S_IFBLK | 0600, ::makedev(7, 0)) == 0)
        cases.push_back(
            {outside.path() / "block", "is a block device, which a file port never writes"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string refusal = "the file port's file \"" + c.file.string() + "\" " + c.reason;
        PortInfo port = Port("ODD:", "Local Port");
        port.file = c.file.string();
        const Status added = api.AddPort(port);
        EXPECT_EQ(added.error(), 87u);
        EXPECT_EQ(added.detail(), refusal);
        EditFilePortFile(c.file.string());
        ASSERT_NE(Print("File", "job"), 0u);
        const auto jobs = Jobs("File");
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].error, refusal);
        ASSERT_TRUE(api.DeleteJob(Open("File"), jobs[0].id));
        EditFilePortFile("out.prn");
    }
}

TEST_F(SpoolerTest, TwoProcessesAddingPrintersLoseNone) {
    constexpr int kEach = 15;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kEach; ++i) {
                PrinterInfo info =
                    Printer("P" + std::to_string(c) + "-" + std::to_string(i), "LPT1:");
                ok = System().AddPrinter(info).ok() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::set<std::string> names;
    for (const auto& p : api.EnumPrinters().value())
        names.insert(p.name);
    EXPECT_EQ(names.size(), 4u + 2 * kEach);
    EXPECT_TRUE(names.count("P0-14") && names.count("P1-14"));
}

TEST_F(SpoolerTest, PrinterNamesNeverBecomePaths) {
    // Beside the root folder, where "../../x" would land; another program may have left one.
    const fs::path outside = root.path().parent_path() / "x";
    const bool wasThere = fs::exists(outside);
    Add("../../x", "OUT:");
    Add("/etc/passwd", "LPT1:");
    ASSERT_NE(Print("../../x", "bytes"), 0u);
    Handle admin = Open("../../x", Access::Administer);
    ASSERT_TRUE(api.SetPrinterData(admin, "../../v", DataValue::String("s")));
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root.path())) {
        if (e.is_regular_file())
            files.insert(fs::relative(e.path(), root.path()).string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"spooler/printers.json", "spooler/state.lock",
                                            "spooler/out.prn"}));
    if (!wasThere) {
        EXPECT_FALSE(fs::exists(outside));
    }
}

TEST_F(SpoolerTest, CountingDoubleCountsHandlesAndInjectsFailures) {
    CountingApi counting(api);
    {
        auto h = counting.OpenPrinter("Net", Access::Use);
        ASSERT_TRUE(h);
        EXPECT_EQ(counting.open_now(), 1);
        counting.FailNext("GetPrinter", 1392);
        EXPECT_EQ(counting.GetPrinter(h.value()).error(), 1392u);
        EXPECT_EQ(counting.GetPrinter(h.value())->name, "Net");
        EXPECT_EQ(counting.calls("GetPrinter"), 2);
        counting.FailNext("OpenPortConfig", 5);
        EXPECT_EQ(counting.OpenPrinter(",XcvPort IP_127.0.0.9", Access::Use).error(), 5u);
        EXPECT_TRUE(counting.OpenPrinter(",XcvPort IP_127.0.0.9", Access::Use));
    }
    EXPECT_EQ(counting.opened(), 2);
    EXPECT_EQ(counting.open_now(), 0);
}

TEST_F(SpoolerTest, AdministeringIsAskedOfAUseHandle) {
    Add("Shared", "LPT1:", PrinterAccess::Use);
    Handle full = Open("Local");
    Handle shared = Open("Shared");
    ASSERT_TRUE(api.MayAdminister(full));
    EXPECT_TRUE(api.MayAdminister(full).value());
    EXPECT_FALSE(api.MayAdminister(shared).value());
    // The query never widens the handle: administering still needs an administering open.
    EXPECT_EQ(api.SetPrinterData(shared, "V", DataValue::Dword(1)).error(), 5u);
    auto port = api.OpenPrinter(",XcvPort LPT1:", Access::Use);
    ASSERT_TRUE(port);
    EXPECT_EQ(api.MayAdminister(port.value()).error(), 6u);
    shared.Close();
    EXPECT_EQ(api.MayAdminister(shared).error(), 6u);
}

TEST_F(SpoolerTest, CorruptStateIsReportedAndKept) {
    const auto file = hv::folders::SpoolerDir() / "printers.json";
    hvtest::WriteFile(file, "{\"printers\": [ {\"name\": 5} ]}");
    EXPECT_EQ(api.EnumPrinters().error(), 1392u);
    EXPECT_EQ(api.AddDriver({"Other"}).error(), 1392u);
    EXPECT_EQ(hvtest::ReadFile(file), "{\"printers\": [ {\"name\": 5} ]}");
}

// What the command line printed, standard output and error together, and its exit status;
// `before` goes ahead of the program (a time limit); `name`: the file its output goes to, one
// each for programs that run at once.
std::pair<int, std::string> ToolSays(const std::string& args, const std::string& before = {},
                                     const std::string& name = "tool.txt") {
    const fs::path out = fs::path(std::getenv("HVQ9_ROOT")) / name;
    const int rc = std::system(
        (before + HVQ9_SPOOLER_TOOL + " " + args + " >'" + out.string() + "' 2>&1").c_str());
    std::string text = hvtest::ReadFile(out);
    fs::remove(out);
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text};
}

// A state file that cannot be taken as it is keeps every operation away, and each says which
// file and what is wrong with it; the file is never replaced.
TEST_F(SpoolerTest, UnreadableStatesNameTheFileAndTheFault) {
    const fs::path file = detail::StateFile();
    const std::string good = hvtest::ReadFile(file);
    const fs::path saved = root.path() / "saved.json";
    fs::copy_file(file, saved);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string fault;  // after the file's name
    };
    const auto write = [&](std::string text) {
        return [&, text] { hvtest::WriteFile(file, text); };
    };
    const auto replace = [&](std::function<void()> make) {
        return [&, make] {
            fs::remove(file);
            make();
        };
    };
    std::string twice = good;
    twice.replace(twice.find("\"name\": \"Net\""), 13, "\"name\": \"Net\", \"name\": \"Other\"");
    const Case cases[] = {
        {"cut short", write(good.substr(0, 40)), "is not valid JSON at line "},
        {"a stray word on line 3", write("{\n \"printers\": [],\n \"ports\" x\n}"),
         "is not valid JSON at line 3, column 10"},
        {"not UTF-8", write("{\n \"printers\": [{\"name\": \"\xff\"}]}"),
         "is not UTF-8 text at line 2, column 25"},
        {"a key twice", write(twice), "has the key \"name\" twice"},
        {"a wrong entry", write("{\"printers\": [{\"name\": \"a\"}, {\"name\": 5}]}"),
         "has a wrong entry: printer 2: \"name\" is not a text"},
        {"not an object", write("[]"), "does not hold a JSON object"},
        {"too large",
         [&] {
             hvtest::WriteFile(file, good);
             fs::resize_file(file, 70u << 20);  // sparse: nothing of it is ever read
         },
         "is larger than 64 MiB"},
        {"a FIFO", replace([&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }), "is a FIFO"},
        {"a link", replace([&] { fs::create_symlink(saved, file); }), "is a link"},
        {"a directory", replace([&] { fs::create_directory(file); }), "is a folder"},
        {"writable by others",
         [&] {
             hvtest::WriteFile(file, good);
             ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
         },
         "is writable by others (mode 0666)"},
    };
    for (const Case& c : cases) {
        c.spoil();
        const std::string expected = file.string() + " " + c.fault;
        const auto list = api.EnumPrinters();
        EXPECT_EQ(list.error(), 1392u) << c.what;
        EXPECT_EQ(list.detail().substr(0, expected.size()), expected) << c.what;
        const Status added = api.AddDriver({"Other"});
        EXPECT_EQ(added.error(), 1392u) << c.what;
        EXPECT_EQ(added.detail().substr(0, expected.size()), expected) << c.what;
        EXPECT_EQ(api.OpenPrinter("Net", Access::Use).detail(), list.detail()) << c.what;
        const auto [rc, text] = ToolSays("jobs");
        EXPECT_EQ(rc, 1) << c.what;
        EXPECT_NE(text.find(": " + expected), std::string::npos) << c.what << ": " << text;
        // Nothing replaced it.
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(file)) && fs::file_size(file) < 1000) {
            EXPECT_NE(hvtest::ReadFile(file), good) << c.what;
        }
        EXPECT_FALSE(fs::exists(file.string() + ".tmp", ec)) << c.what;
        fs::remove_all(file);
    }
    hvtest::WriteFile(file, good);
    EXPECT_TRUE(api.AddDriver({"Other"}));
}

// Every spooler of the platform has its local ports and monitors, whatever its state file
// holds; a port needs a monitor the spooler has, and the built-in ones stay.
TEST_F(SpoolerTest, BuiltInPortsAndMonitorsAreAlwaysThere) {
    // A root made before they were listed: one TCP/IP port, no local port, no monitor.
    hvtest::WriteFile(
        detail::StateFile(),
        R"({"ports": [{"name": "IP_1", "monitor": "TCPMON.DLL",)"
        R"( "tcp": {"host": "127.0.0.9"}}], "drivers": [{"name": "Orvanta HVQ-9"}]})");
    std::vector<std::string> ports;
    for (const PortInfo& p : api.EnumPorts().value())
        ports.push_back(p.name + " " + p.monitor);
    EXPECT_EQ(ports, (std::vector<std::string>{"LPT1: Local Port", "COM1: Local Port",
                                               "FILE: Local Port", "IP_1 TCPMON.DLL"}));
    ASSERT_TRUE(api.AddMonitor({"HVQ9FPort", "HVQ9Fportmon.so"}));
    std::vector<std::string> monitors;
    for (const MonitorInfo& m : api.EnumMonitors().value())
        monitors.push_back(m.name);
    EXPECT_EQ(monitors, (std::vector<std::string>{"Local Port", "TCPMON.DLL",
                                                  "Dynamic Print Monitor", "HVQ9FPort"}));
    // Each local port takes a printer, and a job sent to it, with no device behind it, stays
    // queued with the reason.
    for (const char* port : {"LPT1:", "COM1:", "FILE:"}) {
        const std::string name = std::string("On ") + port;
        Add(name, port);
        const std::uint32_t id = Print(name, "bytes");
        ASSERT_NE(id, 0u) << port;
        const auto jobs = Jobs(name);
        ASSERT_EQ(jobs.size(), 1u) << port;
        EXPECT_EQ(jobs[0].status, kJobError) << port;
        EXPECT_EQ(jobs[0].error, "port \"" + std::string(port) + "\" has no device to deliver to");
    }
    EXPECT_EQ(api.DeletePort("LPT1:").error(), 5u);
    EXPECT_EQ(api.DeleteMonitor("local port").error(), 5u);
    const Status unknown = api.AddPort(Port("X:", "Nope"));
    EXPECT_EQ(unknown.error(), 3000u);
    EXPECT_EQ(unknown.detail(),
              "no port monitor \"Nope\"; the monitors are \"Local Port\", "
              "\"TCPMON.DLL\", \"Dynamic Print Monitor\", \"HVQ9FPort\"");

    // The tool lists both kinds and names the known monitors when one is unknown.
    auto [rc, text] = ToolSays("monitors");
    EXPECT_EQ(rc, 0);
    EXPECT_NE(text.find("Local Port\tlocalspl.dll\tbuilt-in"), std::string::npos) << text;
    EXPECT_NE(text.find("HVQ9FPort\tHVQ9Fportmon.so\tinstalled"), std::string::npos) << text;
    std::tie(rc, text) = ToolSays("add-port X: --monitor Nope --file x.prn");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(text.find("unknown port monitor (3000): no port monitor \"Nope\"; the monitors are "
                        "\"Local Port\""),
              std::string::npos)
        << text;
    std::tie(rc, text) = ToolSays("remove-monitor 'Dynamic Print Monitor'");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(text.find("is built into the spooler"), std::string::npos) << text;
}

int Tool(const std::string& args) {
    const int rc =
        std::system((std::string(HVQ9_SPOOLER_TOOL) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(SpoolerTest, CommandLineAdministersTheSamePrinters) {
    const fs::path job = root.path() / "job.prn";
    hvtest::WriteFile(job, "raw job");
    struct Case {
        std::string args;
        int rc;
    };
    const Case cases[] = {
        {"add-port IP_10 --monitor TCPMON.DLL --host 127.0.0.10 --port-number 9101", 0},
        {"add-printer 'Tool Printer' --port IP_10 --driver 'Orvanta HVQ-9' --access use", 0},
        {"add-printer 'Tool Printer' --port IP_10 --driver 'Orvanta HVQ-9'", 1},
        {"add-port BAD --monitor X --host h --port-number 70000", 2},
        {"set-data Net OvQzmCheck --dword 0", 0},
        {"get-data Net OvQzmCheck", 0},
        {"jobs", 0},
        {"remove-printer Local", 0},
        {"remove-printer Local", 1},
        {"print File '" + job.string() + "' --document d", 0},
        {"print Usb '" + job.string() + "'", 1},  // USB delivery fails and says so
        {"frobnicate", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tool(c.args), c.rc) << c.args;
    }
    EXPECT_EQ(hvtest::ReadFile(hv::folders::SpoolerDir() / "out.prn"), "raw job");
    ASSERT_EQ(Jobs("Usb").size(), 1u);
    EXPECT_EQ(Jobs("Usb")[0].status, kJobError);

    Handle h = Open("Tool Printer");
    EXPECT_EQ(api.GetPrinter(h)->access, PrinterAccess::Use);
    auto xcv = api.OpenPrinter(",XcvPort IP_10", Access::Use);
    EXPECT_EQ(api.PortConfig(xcv.value())->port_number, 9101);
    EXPECT_EQ(api.GetPrinterData(Open("Net"), "OvQzmCheck").value(), DataValue::Dword(0));
    EXPECT_EQ(api.OpenPrinter("Local", Access::Use).error(), 1801u);
}

// The descriptor this process holds open on `file`, -1 when none.
int DescriptorOf(const fs::path& file) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == file)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// A document whose data cannot be taken (its spool file's descriptor made a pipe nobody drains)
// blocks only its own write: the spooler's other calls go on meanwhile.
TEST_F(SpoolerTest, BlockedWriteStallsNoOtherCall) {
    Handle h = Open("File");
    ASSERT_EQ(api.StartDocPrinter(h, {"slow", "RAW"}).value(), 1u);
    const int spool = DescriptorOf(detail::JobDataFile(1));
    ASSERT_GE(spool, 0);
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    ASSERT_GE(::dup3(pipe_ends[1], spool, O_CLOEXEC), 0);
    ::close(pipe_ends[1]);
    const int drain = pipe_ends[0];
    ASSERT_EQ(::fcntl(drain, F_SETFL, O_NONBLOCK), 0);
    const int capacity = ::fcntl(drain, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);

    const std::string bytes(static_cast<std::size_t>(capacity) * 8, 'x');
    auto writing = std::async(std::launch::async, [&] {
        return api.WritePrinter(
            h, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    });
    // The write is blocked once the pipe is full.
    for (int queued = 0; queued < capacity;) {
        ASSERT_EQ(::ioctl(drain, FIONREAD, &queued), 0);
        std::this_thread::yield();
    }

    auto other =
        std::async(std::launch::async, [&] { return api.OpenPrinter("Net", Access::Use); });
    const bool answered = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;

    ASSERT_EQ(::fcntl(drain, F_SETFL, 0), 0);
    std::string got;
    char buf[4096];
    while (got.size() < bytes.size()) {
        const ssize_t n = ::read(drain, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(drain);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(other.get());
    EXPECT_EQ(writing.get().value(), bytes.size());
    EXPECT_EQ(got, bytes);
}

TEST_F(SpoolerTest, JobResetByThePrinterStaysQueuedWithItsError) {
    hvtest::RawPeer peer({hvtest::RawPeer::Behaviour::kResetUnread});
    ASSERT_TRUE(api.AddPort(TcpPort("IP_RESET", "127.0.0.1", peer.port())));
    Add("Reset", "IP_RESET");
    const std::uint32_t id = Print("Reset", "a small job the printer drops unread");
    ASSERT_NE(id, 0u);
    const auto jobs = Jobs("Reset");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, id);
    EXPECT_EQ(jobs[0].status, kJobError);
    EXPECT_NE(jobs[0].error.find("reset"), std::string::npos) << jobs[0].error;
    EXPECT_TRUE(fs::exists(detail::JobDataFile(id)));  // kept for a retry
    const auto [rc, text] = ToolSays("jobs Reset");
    EXPECT_EQ(rc, 0);
    EXPECT_NE(text.find(jobs[0].error), std::string::npos) << text;
}

// `hvq9-spooler delete-job` while another program delivers the job to a printer that holds its
// window shut: the delivery ends with a reset, the job leaves the queue and the printing
// program says the job was deleted.
TEST_F(SpoolerTest, DeletingAJobEndsItsDelivery) {
    hvtest::RawPeer peer({hvtest::RawPeer::Behaviour::kPauseThenReadAll, 4096,
                          std::chrono::milliseconds(10), 4 << 10, std::chrono::seconds(4)});
    ASSERT_TRUE(api.AddPort(TcpPort("IP_PAUSE", "127.0.0.1", peer.port())));
    Add("Pause", "IP_PAUSE");
    const fs::path file = root.path() / "job.bin";
    const std::string job(4 << 20, 'j');
    hvtest::WriteFile(file, job);
    auto printing = std::async(std::launch::async, [&] {
        return ToolSays("print Pause '" + file.string() + "'", "HVQ9_DELIVERY_STALL_MS=1000 ",
                        "print.txt");
    });
    std::vector<JobInfo> jobs;
    for (int i = 0; i < 200 && (jobs.empty() || jobs[0].status != kJobPrinting); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jobs = Jobs("Pause");
    }
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].status, kJobPrinting);
    const auto [deleted, said] = ToolSays("delete-job Pause " + std::to_string(jobs[0].id));
    EXPECT_EQ(deleted, 0) << said;
    ASSERT_EQ(printing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [rc, text] = printing.get();
    EXPECT_EQ(rc, 1) << text;
    EXPECT_NE(text.find("the job was deleted while it was delivered (63)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("hvq9-spooler: waiting for the printer at 127.0.0.1:" +
                        std::to_string(peer.port()) + ": "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" of " + std::to_string(job.size()) + " bytes taken"), std::string::npos)
        << text;
    EXPECT_TRUE(Jobs("Pause").empty());
    EXPECT_FALSE(fs::exists(detail::JobDataFile(jobs[0].id)));
    for (int i = 0; i < 100 && !peer.was_reset(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(peer.was_reset());
    EXPECT_LT(peer.received().size(), job.size());
}

// A printer, port, driver or job that is not there is named by what the user typed, with exit 1.
TEST_F(SpoolerTest, TheToolNamesWhatIsNotThere) {
    ASSERT_TRUE(api.AddPort(TcpPort("IP_1", "127.0.0.1", 9)));
    Add("HVQ-9 Demo", "IP_1");
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        {"delete-job 'HVQ-9 Demo' 999", "there is no job 999 on \"HVQ-9 Demo\""},
        {"restart-job 'HVQ-9 Demo' 999", "there is no job 999 on \"HVQ-9 Demo\""},
        {"delete-job Nope 1", "there is no printer \"Nope\""},
        {"jobs Nope", "there is no printer \"Nope\""},
        {"remove-printer Nope", "there is no printer \"Nope\""},
        {"get-data Nope V", "there is no printer \"Nope\""},
        {"set-printer 'HVQ-9 Demo' --port NOPORT", "there is no port \"NOPORT\""},
        {"add-printer Q --port NOPORT --driver 'Orvanta HVQ-9'", "there is no port \"NOPORT\""},
        {"add-printer Q --port IP_1 --driver Nodriver", "there is no driver \"Nodriver\""},
    };
    for (const auto& c : cases) {
        const auto [rc, text] = ToolSays(c.args);
        EXPECT_EQ(rc, 1) << c.args;
        EXPECT_EQ(text, std::string("hvq9-spooler: ") + c.said + "\n") << c.args;
    }
}

// A job kept after a failed delivery: `jobs` says so in words, `--json` gives the numbers as
// numbers; `restart-job` sends it again through the printer's port as it is now, keeps it with
// its new reason when that fails too (the error bit alone), and while it is delivered again the
// job carries the restart and printing bits.
TEST_F(SpoolerTest, AKeptJobIsListedInWordsAndSentAgain) {
    hvtest::RawPeer reset({hvtest::RawPeer::Behaviour::kResetUnread});
    hvtest::RawPeer slow({hvtest::RawPeer::Behaviour::kPauseThenReadAll, 4096,
                          std::chrono::milliseconds(10), 4 << 10, std::chrono::milliseconds(1500)});
    ASSERT_TRUE(api.AddPort(TcpPort("IP_RESET", "127.0.0.1", reset.port())));
    ASSERT_TRUE(api.AddPort(TcpPort("IP_SLOW", "127.0.0.1", slow.port())));
    Add("Kept", "IP_RESET");
    const std::string job(4096, 'k');
    const std::uint32_t id = Print("Kept", job);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(Jobs("Kept").size(), 1u);
    const std::string reason = Jobs("Kept")[0].error;
    ASSERT_FALSE(reason.empty());

    auto [rc, text] = ToolSays("jobs Kept");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text, "ID\tPRINTER\tDOCUMENT\tDATATYPE\tSTATUS\tSIZE\n" + std::to_string(id) +
                        "\tKept\tdoc\tRAW\tkept: " + reason + "\t" + std::to_string(job.size()) +
                        "\n");
    std::tie(rc, text) = ToolSays("jobs Kept --json");
    EXPECT_EQ(rc, 0);
    const nlohmann::json listed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(listed.is_array() && listed.size() == 1) << text;
    EXPECT_EQ(listed[0]["id"], id);
    EXPECT_EQ(listed[0]["size"], job.size());
    EXPECT_EQ(listed[0]["status"], kJobError);
    EXPECT_EQ(listed[0]["status_words"], "kept: " + reason);
    EXPECT_EQ(listed[0]["error"], reason);

    // The printer is not there now: kept again, with the new reason and the error bit alone.
    ASSERT_TRUE(api.AddPort(TcpPort("IP_NONE", "127.0.0.1", 1)));
    ASSERT_TRUE(api.SetPrinter(Open("Kept", Access::Administer), ToPort("IP_NONE")));
    std::tie(rc, text) = ToolSays("restart-job Kept " + std::to_string(id));
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(text.rfind("hvq9-spooler: job " + std::to_string(id) + " failed: ", 0), 0u) << text;
    ASSERT_EQ(Jobs("Kept").size(), 1u);
    EXPECT_EQ(Jobs("Kept")[0].status, kJobError);
    EXPECT_NE(Jobs("Kept")[0].error, reason);
    EXPECT_NE(text.find(Jobs("Kept")[0].error), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(detail::JobDataFile(id)));

    // Mended: the printer on another port takes the whole job, which then leaves the queue.
    ASSERT_TRUE(api.SetPrinter(Open("Kept", Access::Administer), ToPort("IP_SLOW")));
    auto sending = std::async(std::launch::async, [&] {
        return ToolSays("restart-job Kept " + std::to_string(id), {}, "restart.txt");
    });
    std::vector<JobInfo> jobs;
    for (int i = 0; i < 200 && (jobs.empty() || jobs[0].status == kJobError); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        jobs = Jobs("Kept");
    }
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, kJobRestart | kJobPrinting);
    // Its program holds the job's lock: no other takes the job for abandoned.
    EXPECT_FALSE(detail::JobProgramEnded(id, true));
    std::tie(rc, text) = ToolSays("jobs Kept");
    EXPECT_NE(text.find("\tbeing sent again\t"), std::string::npos) << text;
    // Only a kept job is sent again.
    std::tie(rc, text) = ToolSays("restart-job Kept " + std::to_string(id));
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(text, "hvq9-spooler: job " + std::to_string(id) +
                        " on \"Kept\" is being sent again, not kept after a failed delivery\n");
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::tie(rc, text) = sending.get();
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(text, std::to_string(id) + "\n");
    EXPECT_TRUE(Jobs("Kept").empty());
    EXPECT_FALSE(fs::exists(detail::JobDataFile(id)));
    for (int i = 0; i < 100 && slow.received().size() < job.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(slow.received(), job);
}

TEST_F(SpoolerTest, NamesThatAreNotUtf8AreRefused) {
    const std::string bytes[] = {"\xfe", "\xfd", "\xfc", "A\xc3", "\xed\xa0\x80", "\xc0\xaf"};
    for (const std::string& name : bytes) {
        EXPECT_EQ(api.AddPrinter(Printer(name, "LPT1:")).error(), 1801u);
        EXPECT_EQ(api.AddPort(Port(name, "Local Port")).error(), 87u);
        PortInfo file = Port("FILE9:", "Local Port");
        file.file = name + ".prn";  // would be written to another file's name
        EXPECT_EQ(api.AddPort(file).error(), 87u);
        EXPECT_EQ(api.AddDriver({name}).error(), 87u);
        EXPECT_EQ(api.AddMonitor({name, "x.dll"}).error(), 87u);
        EXPECT_EQ(
            api.SetPrinterData(Open("Net", Access::Administer), name, DataValue::Dword(1)).error(),
            87u);
    }
    EXPECT_EQ(api.EnumPrinters()->size(), 4u);
    EXPECT_TRUE(api.AddPrinter(Printer("Drucker für Hemden", "LPT1:")));
    EXPECT_TRUE(api.DeletePrinter("Drucker für Hemden"));
}

// Each port refused says why, so that every caller can tell its user, not only the tool; and the
// tool refuses a local port without the file it would write.
TEST_F(SpoolerTest, RefusedPortsSayWhy) {
    const auto with = [](PortInfo port, const std::function<void(PortInfo&)>& change) {
        change(port);
        return port;
    };
    const struct {
        PortInfo port;
        std::string said;
    } cases[] = {
        {Port("", "Local Port"), "the port name \"\" is empty"},
        {Port(std::string(261, 'P'), "Local Port"), "is longer than 260 bytes"},
        {Port(",X", "Local Port"), "the port name \",X\" begins with a comma"},
        {Port("A\tB", "Local Port"), "the port name \"A\\x09B\" holds a control character"},
        {Port("A\xc3", "Local Port"), "is not UTF-8"},
        {TcpPort("IP_0", "127.0.0.1", 0), "a TCP/IP port's number is 1 to 65535, not 0"},
        {with(Port("D:", "Local Port"), [](PortInfo& p) { p.description = "\xfe"; }),
         "the port's description \"\\xfe\" is not UTF-8"},
        {with(Port("F:", "Local Port"), [](PortInfo& p) { p.file = "../x.prn"; }),
         "the file port's file \"../x.prn\" leaves the spooler folder"},
    };
    for (const auto& c : cases) {
        const Status refused = api.AddPort(c.port);
        EXPECT_EQ(refused.error(), kErrorInvalidParameter) << c.said;
        EXPECT_NE(refused.detail().find(c.said), std::string::npos) << refused.detail();
    }
    const auto [rc, text] = ToolSays("add-port BARE: --monitor 'Local Port'");
    EXPECT_EQ(rc, 2) << text;
    EXPECT_NE(text.find("hvq9-spooler add-port: a port of the monitor \"Local Port\" needs --file "
                        "PATH, the file it writes"),
              std::string::npos)
        << text;
    const auto ports = api.EnumPorts();
    ASSERT_TRUE(ports);
    EXPECT_TRUE(std::none_of(ports->begin(), ports->end(),
                             [](const PortInfo& p) { return p.name == "BARE:"; }));
}

TEST_F(SpoolerTest, FilePortReplacesALinkAndStaysInsideTheSpoolerFolder) {
    // A link at the port's file is replaced by the job, never followed.
    const fs::path victim = root.path() / "victim.txt";
    hvtest::WriteFile(victim, "keep me");
    const fs::path target = hv::folders::SpoolerDir() / "out.prn";
    fs::create_symlink(victim, target);
    ASSERT_NE(Print("File", "job bytes"), 0u);
    EXPECT_TRUE(Jobs("File").empty());
    EXPECT_EQ(hvtest::ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(hvtest::ReadFile(target), "job bytes");

    // A relative path that leaves the folder, by ".." or through a linked folder, is refused
    // when the port is added...
    fs::create_directory_symlink(root.path(), hv::folders::SpoolerDir() / "up");
    for (const char* escape :
         {"../../x", "../out.prn", "a/../../out.prn", "up/out.prn", "..", "", "sub/"}) {
        PortInfo port = Port("ESCAPE:", "Local Port");
        port.file = escape;
        EXPECT_EQ(api.AddPort(port).error(), 87u) << escape;
    }
    const auto [rc, text] = ToolSays("add-port ESC: --monitor 'Local Port' --file ../../x");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(text.find("leaves the spooler folder"), std::string::npos) << text;
    // ...and again at delivery, after the state was edited by hand.
    EditFilePortFile("../escaped.prn");
    const std::uint32_t id = Print("File", "job bytes");
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(fs::exists(root.path() / "escaped.prn"));
    ASSERT_EQ(Jobs("File").size(), 1u);
    EXPECT_NE(Jobs("File")[0].error.find("leaves the spooler folder"), std::string::npos);
    // A path inside the folder is taken, and an absolute one as the administrator gave it.
    PortInfo inside = Port("INSIDE:", "Local Port");
    inside.file = "sub/../in.prn";
    EXPECT_TRUE(api.AddPort(inside));
    PortInfo absolute = Port("ABS:", "Local Port");
    absolute.file = (hv::folders::SpoolerDir() / "abs.prn").string();
    EXPECT_TRUE(api.AddPort(absolute));
}

// What the spooler and the driver keep under the root is no port's file, by any name: a port
// naming it is refused when it is added, and a state edited by hand to name it fails the job
// at delivery with nothing of it written.
TEST_F(SpoolerTest, FilePortNeverNamesWhatTheSpoolerKeeps) {
    const fs::path spool = hv::folders::SpoolerDir();
    const fs::path system = hv::folders::SystemDir();
    const fs::path inf = hv::folders::WindowsDir() / "inf";
    ASSERT_TRUE(hv::folders::EnsureDir(hv::folders::DriverDir()));
    ASSERT_TRUE(hv::folders::EnsureDir(inf));
    hvtest::WriteFile(inf / "oem0.inf", "; HVQ-9.inf");
    fs::create_directory_symlink(system, root.path() / "sys");
    struct Case {
        std::string file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"printers.json", "is the spooler's state file"},
        {"state.lock", "is the spooler's lock file"},
        {"./jobs/../jobs/2.spl", "lies inside the spooler's job folder"},  // not made yet
        {"jobs", "is the spooler's job folder"},
        {system.string(), "is the system folder"},
        {(hv::folders::DriverDir() / "HVQ9.gpd").string(), "lies inside the driver folder"},
        {(inf / "oem0.inf").string(), "lies inside the folder of installed INF files"},
        {(root.path() / "sys" / "x.prn").string(), "lies inside the system folder"},
    };
    const auto refused = [&](const char* when) {
        for (const Case& c : cases) {
            PortInfo port = Port("KEPT:", "Local Port");
            port.file = c.file;
            EXPECT_EQ(api.AddPort(port).error(), 87u) << when << ": " << c.file;
            std::string why;
            EXPECT_FALSE(detail::FilePortTarget(c.file, &why)) << when << ": " << c.file;
            EXPECT_NE(why.find(c.reason), std::string::npos) << when << ": " << why;
        }
        // Another name for the state file as it is now (every change replaces it).
        fs::remove(spool / "alias.prn");
        fs::create_hard_link(detail::StateFile(), spool / "alias.prn");
        PortInfo port = Port("KEPT:", "Local Port");
        port.file = "alias.prn";
        EXPECT_EQ(api.AddPort(port).error(), 87u) << when;
    };
    refused("before the first job");
    ASSERT_NE(Print("File", "first job"), 0u);  // the job folder exists from now on
    refused("after a job");
    const auto [rc, text] = ToolSays("add-port KEPT: --monitor 'Local Port' --file jobs/2.spl");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(text.find("the file port's file \"jobs/2.spl\" lies inside the spooler's job folder"),
              std::string::npos)
        << text;

    // A state edited by hand to name the spooler's own file.
    EditFilePortFile("printers.json");
    ASSERT_NE(Print("File", "job bytes"), 0u);
    ASSERT_EQ(Jobs("File").size(), 1u);
    EXPECT_NE(Jobs("File")[0].error.find("is the spooler's state file"), std::string::npos)
        << Jobs("File")[0].error;
    EXPECT_EQ(api.EnumPrinters()->size(), 4u);
}

// A file port writes outside the root or beneath the spooler's folder, and nowhere else under
// the root: not on the spooler's own files, nor on or inside anything else the root holds or
// leads to, by whatever name. Refused with the reason when the port is added, by the program
// and by the call, and again at delivery after a hand edit, with nothing written.
TEST_F(SpoolerTest, FilePortWritesOnlyWhereTheUsersFilesAre) {
    const fs::path r = root.path();
    const hvtest::TempFolder outside;
    const fs::path o = outside.path();
    hvtest::WriteFile(hv::folders::RegistryFile(), "{}\n");
    hvtest::WriteFile(hv::folders::RunDir() / "bidi.lock", "");
    hvtest::WriteFile(hv::folders::WindowsDir() / "hvdata.hvd", "kept");
    ASSERT_TRUE(hv::folders::EnsureDir(o / "programdata"));
    fs::create_directory_symlink(o / "programdata", hv::folders::ProgramDataDir());
    hvtest::WriteFile(o / "settings.json", "theirs");
    fs::create_symlink(o / "settings.json", r / "settings.json");
    fs::create_directory_symlink(r, o / "root-link");
    fs::create_directory_symlink(hv::folders::WindowsDir(), o / "windows-link");
    ASSERT_NE(Print("File", "first job"), 0u);  // the job folder exists
    const auto quoted = [](const fs::path& p) { return "\"" + p.string() + "\""; };
    const std::string kept = ", which the system keeps under the root";
    const std::string in_root = "lies inside the root folder " + quoted(r) +
                                ", where only the spooler's folder " + quoted(r / "spooler") +
                                " is open to a file port";
    struct Case {
        std::string file;
        std::string reason;  // empty: taken
    };
    const std::vector<Case> cases = {
        {(r / "registry.json").string(), "is " + quoted(r / "registry.json") + kept},
        {(r / "run" / "x").string(), "lies inside " + quoted(r / "run") + kept},
        {(r / "windows" / "hvdata.hvd").string(), "lies inside " + quoted(r / "windows") + kept},
        {(r / "new.prn").string(), in_root},
        {(r / "later" / "x.prn").string(), in_root},  // its folder not made yet
        {r.string(), "is the root folder " + quoted(r)},
        {(r / "spooler" / "printers.json").string(), "is the spooler's state file"},
        {"state.lock", "is the spooler's lock file"},
        {"jobs/9.spl", "lies inside the spooler's job folder"},
        {(o / "root-link" / "registry.json").string(), "is " + quoted(r / "registry.json") + kept},
        {(o / "windows-link" / "hvdata.hvd").string(),
         "lies inside " + quoted(r / "windows") + kept},
        // A link of the root is named by what it leads to, then by itself.
        {(o / "programdata" / "x.prn").string(),
         "lies inside " + quoted(fs::canonical(o / "programdata")) + " (reached through " +
             quoted(r / "programdata") + ")" + kept},
        {(o / "settings.json").string(), "is " + quoted(fs::canonical(o / "settings.json")) +
                                             " (reached through " + quoted(r / "settings.json") +
                                             ")" + kept},
        {(o / "shirt.znx9").string(), ""},
        {"shirt.znx9", ""},
        {(r / "spooler" / "abs.znx9").string(), ""},
    };
    std::string current = "out.prn";  // the file the port "OUT:" names in the state
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PortInfo port = Port("KEPT:", "Local Port");
        port.file = c.file;
        const Status added = api.AddPort(port);
        const auto [rc, text] =
            ToolSays("add-port KEPT2: --monitor 'Local Port' --file '" + c.file + "'");
        if (c.reason.empty()) {
            EXPECT_TRUE(added) << added.detail();
            EXPECT_EQ(rc, 0) << text;
            EXPECT_TRUE(api.DeletePort("KEPT:"));
            EXPECT_TRUE(api.DeletePort("KEPT2:"));
        } else {
            EXPECT_EQ(added.error(), kErrorInvalidParameter);
            EXPECT_EQ(added.detail(), "the file port's file \"" + c.file + "\" " + c.reason);
            EXPECT_EQ(rc, 1);
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        // At delivery, after the state was edited to name it.
        const fs::path state = detail::StateFile();
        std::string edited = hvtest::ReadFile(state);
        const std::string from = "\"file\": \"" + current + "\"";
        ASSERT_NE(edited.find(from), std::string::npos) << edited;
        edited.replace(edited.find(from), from.size(), "\"file\": \"" + c.file + "\"");
        hvtest::WriteFile(state, edited);
        current = c.file;
        const std::uint32_t id = Print("File", "job bytes");
        ASSERT_NE(id, 0u);
        const auto jobs = Jobs("File");
        if (c.reason.empty()) {
            EXPECT_TRUE(jobs.empty()) << jobs.front().error;
            const fs::path written = fs::path(c.file).is_absolute()
                                         ? fs::path(c.file)
                                         : hv::folders::SpoolerDir() / c.file;
            EXPECT_EQ(hvtest::ReadFile(written), "job bytes");
        } else {
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_NE(jobs[0].error.find(c.reason), std::string::npos) << jobs[0].error;
            EXPECT_TRUE(api.DeleteJob(Open("File"), id));
        }
    }
    EXPECT_EQ(hvtest::ReadFile(hv::folders::RegistryFile()), "{}\n");
    EXPECT_EQ(hvtest::ReadFile(hv::folders::WindowsDir() / "hvdata.hvd"), "kept");
    EXPECT_FALSE(fs::exists(r / "new.prn"));
    EXPECT_FALSE(fs::exists(r / "run" / "x"));
    EXPECT_FALSE(fs::exists(o / "programdata" / "x.prn"));
    EXPECT_EQ(hvtest::ReadFile(o / "settings.json"), "theirs");
}

// The command line's output, standard output and error together, and its exit status; a run
// that hangs is ended after 30 s.
std::pair<int, std::string> ToolSaysWithin(const std::string& args) {
    return ToolSays(args, "timeout -s KILL 30 ");
}

// A job's spool file is made new, never opened where something else took its name: a FIFO, a
// link and a file left behind are each skipped to the next free id, reported by the program
// that printed, and left as they are; the spooler is never blocked by them.
TEST_F(SpoolerTest, TakenSpoolNamesAreSkippedAndNeverOpened) {
    const fs::path jobs = detail::JobDataFile(1).parent_path();
    ASSERT_TRUE(hv::folders::EnsureDir(jobs));
    const fs::path victim = root.path() / "victim.txt";
    hvtest::WriteFile(victim, "keep me");
    ASSERT_EQ(::mkfifo(detail::JobDataFile(1).c_str(), 0600), 0);
    fs::create_symlink(victim, detail::JobDataFile(2));
    hvtest::WriteFile(detail::JobDataFile(3), "stale");
    const fs::path job = root.path() / "job.prn";
    hvtest::WriteFile(job, "job bytes");

    const auto [rc, text] = ToolSaysWithin("print File '" + job.string() + "'");
    ASSERT_EQ(rc, 0) << text;
    for (const char* said : {"job id 1 skipped", "(a FIFO)", "job id 2 skipped", "(a link)",
                             "job id 3 skipped", "(a file left behind)", "hvq9-spooler: "}) {
        EXPECT_NE(text.find(said), std::string::npos) << said << " in " << text;
    }
    EXPECT_NE(text.find("4\n"), std::string::npos) << text;
    EXPECT_EQ(hvtest::ReadFile(hv::folders::SpoolerDir() / "out.prn"), "job bytes");
    EXPECT_EQ(hvtest::ReadFile(victim), "keep me");
    EXPECT_EQ(hvtest::ReadFile(detail::JobDataFile(3)), "stale");
    EXPECT_TRUE(fs::is_fifo(detail::JobDataFile(1)));
    EXPECT_TRUE(fs::is_symlink(detail::JobDataFile(2)));
    // The ids move on: the next job skips nothing.
    EXPECT_EQ(Print("File", "next"), 5u);
    EXPECT_TRUE(api.AddPort(Port("LPT9:", "Local Port")));
}

// A job folder that is no folder of the spooler's own fails each print naming the folder and
// what it is, and printing works again once it is a folder.
TEST_F(SpoolerTest, AJobFolderThatIsNoFolderIsNamedInTheFailure) {
    const fs::path jobs = detail::JobFolder();
    const fs::path elsewhere = root.path() / "elsewhere";
    ASSERT_TRUE(hv::folders::EnsureDir(elsewhere));
    const fs::path data = root.path() / "job.prn";
    hvtest::WriteFile(data, "job bytes");
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* said;
    };
    const Case cases[] = {
        {"link", [&] { fs::create_symlink(elsewhere, jobs); },
         "is a link, which the spooler never follows; make it a folder"},
        {"file", [&] { hvtest::WriteFile(jobs, "not a folder"); }, "is a file, not a folder"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(jobs.c_str(), 0600), 0); }, "is a FIFO, not a folder"},
    };
    for (const Case& c : cases) {
        fs::remove_all(jobs);
        c.make();
        const std::string expected = "the spooler's job folder \"" + jobs.string() + "\" " + c.said;
        Handle h = Open("File");
        const auto refused = api.StartDocPrinter(h, {"doc", "RAW"});
        EXPECT_EQ(refused.error(), kErrorWriteFault) << c.what;
        EXPECT_EQ(refused.detail(), expected) << c.what;
        const auto [rc, text] = ToolSaysWithin("print File '" + data.string() + "'");
        EXPECT_EQ(rc, 1) << c.what;
        EXPECT_NE(text.find(expected), std::string::npos) << c.what << ": " << text;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        EXPECT_TRUE(Jobs("File").empty()) << c.what;
    }
    fs::remove_all(jobs);
    EXPECT_NE(Print("File", "again"), 0u);
}

// A run of taken spool names longer than the spooler skips costs one print: that print fails
// naming the job folder, the job counter stays past the names, and the next print goes on.
TEST_F(SpoolerTest, ARunOfTakenSpoolNamesCostsOnePrintAtMost) {
    const fs::path jobs = detail::JobFolder();
    ASSERT_TRUE(hv::folders::EnsureDir(jobs));
    constexpr std::uint32_t kTaken = 1001;  // one more than a print skips
    for (std::uint32_t id = 1; id <= kTaken; ++id)
        hvtest::WriteFile(detail::JobDataFile(id), "stale");
    const fs::path data = root.path() / "job.prn";
    hvtest::WriteFile(data, "job bytes");
    const auto [rc, text] = ToolSaysWithin("print File '" + data.string() + "'");
    EXPECT_EQ(rc, 1) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_NE(text.find("the spool file names of job ids 1 to 1001 are all taken in the "
                        "spooler's job folder \"" +
                        jobs.string() + "\"; the next job goes on after them"),
              std::string::npos)
        << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_TRUE(Jobs("File").empty());
    EXPECT_EQ(Print("File", "next"), kTaken + 1);
    EXPECT_EQ(hvtest::ReadFile(detail::JobDataFile(kTaken)), "stale");
}

// The job is delivered from the descriptor it was spooled to: a FIFO or a link put in place of
// its spool file afterwards neither blocks the delivery nor sends another file.
TEST_F(SpoolerTest, DeliveryNeverReopensTheSpoolFile) {
    const fs::path victim = root.path() / "victim.txt";
    hvtest::WriteFile(victim, "another file");
    for (const bool fifo : {false, true}) {
        Handle h = Open("File");
        const auto id = api.StartDocPrinter(h, {"doc", "RAW"});
        ASSERT_TRUE(id);
        const std::string bytes = fifo ? "job before a FIFO" : "job before a link";
        ASSERT_TRUE(api.WritePrinter(
            h, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
        const fs::path data = detail::JobDataFile(id.value());
        fs::remove(data);
        if (fifo)
            ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
        else
            fs::create_symlink(victim, data);
        auto ended = std::async(std::launch::async, [&] { return api.EndDocPrinter(h); });
        if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the delivery waits on the FIFO";
            ::close(::open(data.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));  // lets it go on
        }
        EXPECT_TRUE(ended.get());
        EXPECT_EQ(hvtest::ReadFile(hv::folders::SpoolerDir() / "out.prn"), bytes);
        fs::remove(data);
    }
}

// A spool write that fails (here the file size limit, with SIGXFSZ ignored as the programs do)
// fails the job with the reason, and the partial spool file goes at once.
TEST_F(SpoolerTest, FailedSpoolWriteRemovesThePartialFile) {
    Handle h = Open("File");
    const auto id = api.StartDocPrinter(h, {"doc", "RAW"});
    ASSERT_TRUE(id);
    const std::string bytes(256 << 10, 'x');
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    Result<std::uint32_t> first = 0u;
    Result<std::uint32_t> again = 0u;
    {
        const auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 64 << 10;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        first = api.WritePrinter(h, data);
        again = api.WritePrinter(h, data);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previous_signal);
    }
    // Each refusal says why, the later ones too, so that whoever wrote can tell its user.
    for (const auto* refused : {&first, &again}) {
        EXPECT_EQ(refused->error(), kErrorFileTooLarge);
        EXPECT_EQ(refused->detail(), "the spool file \"" +
                                         detail::JobDataFile(id.value()).string() +
                                         "\" could not be written: File too large");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(detail::JobDataFile(id.value()))));
    EXPECT_TRUE(api.EndDocPrinter(h));
    const auto jobs = Jobs("File");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, kJobError);
    EXPECT_NE(jobs[0].error.find("could not be stored: File too large"), std::string::npos)
        << jobs[0].error;
    EXPECT_FALSE(fs::exists(hv::folders::SpoolerDir() / "out.prn"));
    EXPECT_EQ(ErrorText(kErrorFileTooLarge), "the job is larger than the file size limit (223)");
}

TEST_F(SpoolerTest, HandEditedStateIsReportedAndNeverRewrittenUntilMended) {
    const fs::path state = detail::StateFile();
    const std::string good = hvtest::ReadFile(state);
    auto entry = [](const std::string& name, const std::string& port) {
        return "{\"name\": \"" + name + "\", \"port\": \"" + port +
               "\", \"driver\": \"Orvanta HVQ-9\"}";
    };
    struct Case {
        const char* what;
        std::string printer;  // a printer entry added by hand
        const char* named;    // how the report names it
    };
    const Case cases[] = {
        {"duplicate name", entry("NET", "LPT1:"), "printer \"NET\" (entry 5)"},
        {"control character", entry("Tab\\tbed", "LPT1:"), "printer \"Tab\\x09bed\""},
        {"over-long name", entry(std::string(221, 'n'), "LPT1:"), "(entry 5): the name"},
    };
    for (const Case& c : cases) {
        std::string edited = good;
        const std::string key = "\"printers\": [";
        ASSERT_NE(edited.find(key), std::string::npos);
        // Appended after the four printers of the fixture.
        const std::size_t end = edited.find("\n ]", edited.find(key));
        ASSERT_NE(end, std::string::npos);
        edited.insert(end, ",\n" + c.printer);
        hvtest::WriteFile(state, edited);
        ASSERT_TRUE(api.EnumPrinters()) << c.what;
        EXPECT_EQ(api.EnumPrinters()->size(), 5u) << c.what;  // read as it is
        EXPECT_EQ(api.AddDriver({"Other"}).error(), 1392u) << c.what;
        EXPECT_EQ(api.DeletePrinter("Net").error(), 1392u) << c.what;
        EXPECT_EQ(Print("File", "x"), 0u) << c.what;
        EXPECT_EQ(hvtest::ReadFile(state), edited) << c.what;
        const auto [rc, text] = ToolSays("remove-printer Net");
        EXPECT_EQ(rc, 1) << c.what;
        EXPECT_NE(text.find(c.named), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(hvtest::ReadFile(state), edited) << c.what;
    }
    // Mended, it is written again.
    hvtest::WriteFile(state, good);
    EXPECT_TRUE(api.AddDriver({"Other"}));
    // A printer left on a deleted port is a state the spooler makes itself: noted, never in the
    // way of a write.
    ASSERT_TRUE(api.DeletePort("USB001"));
    EXPECT_TRUE(api.AddDriver({"Third"}));
    const auto [rc, text] = ToolSays("printers");
    EXPECT_EQ(rc, 0);
    EXPECT_NE(text.find("printer \"Usb\" is on port \"USB001\", which is not listed"),
              std::string::npos)
        << text;
}

}  // namespace

namespace {

unsigned ModeOf(const fs::path& path) {
    struct stat s {};
    EXPECT_EQ(::stat(path.c_str(), &s), 0) << path;
    return static_cast<unsigned>(s.st_mode & 07777);
}

// The user's print data is the user's alone; the state takes the mode the umask gives.
TEST_F(SpoolerTest, SpoolFilesArePrivateAndTheStateFollowsTheUmask) {
    for (const auto& [mask, mode] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}}) {
        SCOPED_TRACE(mask);
        fs::remove_all(detail::JobFolder());
        const mode_t previous = ::umask(mask);
        Handle h = Open("File");
        const auto job = api.StartDocPrinter(h, {"private", "RAW"});
        ::umask(previous);
        ASSERT_TRUE(job);
        EXPECT_EQ(ModeOf(detail::JobFolder()), 0700u);
        EXPECT_EQ(ModeOf(detail::JobDataFile(job.value())), 0600u);
        EXPECT_EQ(ModeOf(detail::StateFile()), mode);
        ASSERT_TRUE(api.EndDocPrinter(h));
    }
}

// Another user's root is never read, nor is anything made in it.
TEST(SpoolerRoot, AnotherUsersRootIsNeitherReadNorWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    hvtest::TempRoot root;
    ASSERT_EQ(::chown(root.path().c_str(), 54321, 54321), 0);
    const std::string refusal =
        root.path().string() + " is owned by user 54321, not by you: remove it or set HVQ9_ROOT";
    const auto printers = System().EnumPrinters();
    EXPECT_EQ(printers.error(), 1392u);
    EXPECT_EQ(printers.detail(), refusal);
    const Status added = System().AddDriver({kDriver});
    EXPECT_EQ(added.error(), 1392u);
    EXPECT_EQ(added.detail(), refusal);
    EXPECT_TRUE(fs::is_empty(root.path()));
}

}  // namespace
