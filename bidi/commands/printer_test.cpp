/*
 * Tests how a printer name becomes a connector. The fixture fills a spooler double, under a
 * temporary root, with one driver, several ports and several printers. Each test then asks
 * MakeSpoolerConnector or a SystemPrinter for a connector and compares the result with an Expected
 * value. A CountingApi wraps the spooler: it counts calls and open handles and can make the next
 * call of a named operation fail. This lets tests check that every handle opened during a lookup
 * is closed, whether the lookup succeeds or throws.
 */
#include "commands/printer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "commands/printer_testing.h"
#include "error/error.h"
#include "platform/spooler_double.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"
#include "transport/network.h"
#include "transport/text.h"
#include "transport/usb_connector.h"

namespace {

using namespace hv::spooler;
using HvBidi::Error;
using HvBidi::SystemPrinter;
using HvBidi::communications::Connector;
using HvBidi::communications::win::NetworkConnector;
using HvBidi::communications::win::UsbConnector;

// Driver name installed in SetUp and given to every printer that Add creates.
constexpr const char* kDriver = "Orvanta HVQ-9";

// Builds a port entry with only a name and a monitor set; in these tests the lookup picks the
// connector kind from the monitor string.
PortInfo Port(std::string name, std::string monitor) {
    PortInfo p;
    p.name = std::move(name);
    p.monitor = std::move(monitor);
    return p;
}

// What a connector lookup should give: a USB connector, a network connector to a host, or a code.
struct Usb {};
// A network expectation also names the host that the NetworkConnector must report.
struct Net {
    std::u16string host;
};
using Expected = std::variant<Usb, Net, std::int32_t>;

// Every test starts from the same spooler contents, so each printer name below stands for one
// branch of the lookup.
class PrinterObjects : public ::testing::Test {
  protected:
    // The ports cover a USB port under "Dynamic Print Monitor", a TCP port with a host, a TCP port
    // without configuration, the same monitor spelled in lower case, and a port that is removed
    // again; "Local Printer" uses LPT1:, which is never added as a port here.
    void SetUp() override {
        ASSERT_TRUE(spooler.AddDriver({kDriver}));
        ASSERT_TRUE(spooler.AddPort(Port("USB001", "Dynamic Print Monitor")));
        ASSERT_TRUE(spooler.AddPort(hvtest::TcpPort("127.0.0.10")));
        ASSERT_TRUE(spooler.AddPort(Port("TCP_NOCONFIG", "TCPMON.DLL")));
        ASSERT_TRUE(spooler.AddPort(Port("USB002", "dynamic print monitor")));
        ASSERT_TRUE(spooler.AddPort(Port("GONE", "Dynamic Print Monitor")));
        Add("Usb Printer", "USB001");
        Add("Net Printer", "IP_127.0.0.10");
        Add("No Config", "TCP_NOCONFIG");
        Add("Local Printer", "LPT1:");
        Add("Case Monitor", "USB002");
        Add("Unlisted", "GONE");
        Add("Denied", "USB001", PrinterAccess::None);
        // Deleting GONE after "Unlisted" was added leaves that printer pointing at a port missing
        // from the port list.
        ASSERT_TRUE(spooler.DeletePort("GONE"));
    }

    // An ASSERT inside a void helper only returns from the helper, so a failed add is reported
    // with the printer name while the calling code keeps running.
    void Add(const std::string& name, const std::string& port,
             PrinterAccess access = PrinterAccess::Full) {
        PrinterInfo info;
        info.name = name;
        info.port = port;
        info.driver = kDriver;
        info.access = access;
        ASSERT_TRUE(spooler.AddPrinter(info)) << name;
    }

    // Checks one connector (or failure) against what was expected for the printer `name`.
    static void Check(const std::function<std::unique_ptr<Connector>()>& make,
                      const std::string& name, const Expected& expected) {
        // code stays 0 when make returns without throwing; even if 0 were expected, EXPECT_FALSE
        // below still demands that no connector was made.
        std::unique_ptr<Connector> connector;
        std::int32_t code = 0;
        try {
            connector = make();
        } catch (const Error& e) {
            code = e.code();
        }
        // An integer expectation means the factory must have thrown exactly that code and left
        // connector empty.
        if (const auto* want = std::get_if<std::int32_t>(&expected)) {
            EXPECT_EQ(code, *want) << name;
            EXPECT_FALSE(connector) << name;
            return;
        }
        // Otherwise a connector must exist, and the message shows the code caught if make threw
        // instead.
        ASSERT_TRUE(connector) << name << " failed with " << code;
        EXPECT_EQ(connector->Name(), name);
        // These expectations tie ProtocolKind 0 to UsbConnector and 1 to NetworkConnector.
        if (std::holds_alternative<Usb>(expected)) {
            EXPECT_NE(dynamic_cast<UsbConnector*>(connector.get()), nullptr) << name;
            EXPECT_EQ(connector->ProtocolKind(), 0) << name;
        } else {
            auto* net = dynamic_cast<NetworkConnector*>(connector.get());
            ASSERT_NE(net, nullptr) << name;
            EXPECT_EQ(net->ProtocolKind(), 1) << name;
            EXPECT_EQ(net->host(), std::get<Net>(expected).host) << name;
        }
    }

    // Members initialize in declaration order, so root exists before System() is called to bind
    // spooler.
    hvtest::TempRoot root;
    Api& spooler = System();
};

// One table runs through two paths: MakeSpoolerConnector over a fresh CountingApi, and
// SystemPrinter::FromName over the process spooler; both must give the same result. "Not
// Installed" is never added, so its lookup reports kPrinterNotFound.
TEST_F(PrinterObjects, ConnectorKindFollowsThePortMonitorAndEveryHandleIsClosed) {
    struct Case {
        std::string name;
        Expected expected;
    };
    const Case cases[] = {
        {"Usb Printer", Usb{}},
        {"Net Printer", Net{u"127.0.0.10"}},
        {"Local Printer", Error::kNotSupported},
        {"Case Monitor", Error::kNotSupported},  // monitor names compare case-sensitively
        {"Unlisted", Error::kNotSupported},      // port missing from the port list
        {"No Config", Error::kSystemError},      // no host address to read
        {"Denied", Error::kAccessDenied},
        {"Not Installed", Error::kPrinterNotFound},
    };
    for (const Case& c : cases) {
        // A new counter for each case, so open_now reflects only the handles of this case's
        // lookup.
        CountingApi counting(spooler);
        Check([&] { return HvBidi::MakeSpoolerConnector(counting, HvBidi::Utf8ToWide(c.name)); },
              c.name, c.expected);
        EXPECT_EQ(counting.open_now(), 0) << c.name;
        // The same through the printer object over the process's spooler.
        auto printer = SystemPrinter::FromName(c.name);
        // Name() returns the name passed to FromName, even for a printer that is not installed,
        // before any lookup runs.
        ASSERT_EQ(printer->Name(), c.name);
        Check([&] { return printer->CreateConnector(); }, c.name, c.expected);
    }
}

// Each row fails one spooler call with a system error and expects the mapped Error code. opened
// tells how far the lookup got: 0 when OpenPrinter itself fails, 1 while only the printer handle
// is open, and 2 once OpenPortConfig has opened the second handle.
TEST_F(PrinterObjects, SpoolerFailuresAreReportedAndCloseWhatWasOpened) {
    struct Case {
        const char* operation;
        std::uint32_t error;
        std::int32_t code;
        int opened;  // handles open when the failure happened
    };
    const Case cases[] = {
        {"OpenPrinter", 5, Error::kAccessDenied, 0},
        {"OpenPrinter", 1801, Error::kPrinterNotFound, 0},
        {"GetPrinter", 1801, Error::kPrinterNotFound, 1},  // the port name cannot be read
        {"GetPrinter", 31, Error::kSystemError, 1},
        {"EnumPorts", 1392, Error::kSystemError, 1},
        {"OpenPortConfig", 5, Error::kAccessDenied, 1},
        {"PortHostAddress", 1460, Error::kSystemError, 2},
    };
    for (const Case& c : cases) {
        CountingApi counting(spooler);
        counting.FailNext(c.operation, c.error);
        Check([&] { return HvBidi::MakeSpoolerConnector(counting, u"Net Printer"); }, "Net Printer",
              c.code);
        // opened counts handles ever opened and open_now those still open; together they show that
        // every handle opened before the failure was closed.
        EXPECT_EQ(counting.opened(), c.opened) << c.operation;
        EXPECT_EQ(counting.open_now(), 0) << c.operation;
    }
    // Success closes both handles too.
    CountingApi counting(spooler);
    // The unfailed lookup opens both the printer handle and the port configuration handle, and
    // still leaves none open.
    Check([&] { return HvBidi::MakeSpoolerConnector(counting, u"Net Printer"); }, "Net Printer",
          Net{u"127.0.0.10"});
    EXPECT_EQ(counting.opened(), 2);
    EXPECT_EQ(counting.open_now(), 0);
}

// A printer from FromName does no spooler work when it is created, and each CreateConnector
// repeats the lookup. So adding the printer, reassigning its port and recreating the port with a
// new host each change what the next connector is.
TEST_F(PrinterObjects, EveryConnectorRepeatsTheWholeLookup) {
    CountingApi counting(spooler);
    auto unknown = SystemPrinter::FromName("Later Printer", counting);
    EXPECT_EQ(counting.calls("OpenPrinter"), 0);  // nothing looked up at creation
    Check([&] { return unknown->CreateConnector(); }, "Later Printer", Error::kPrinterNotFound);
    Add("Later Printer", "IP_127.0.0.10");
    Check([&] { return unknown->CreateConnector(); }, "Later Printer", Net{u"127.0.0.10"});

    // The port reassigned, then its host changed: each next connector goes the new way.
    auto admin = spooler.OpenPrinter("Later Printer", Access::Administer);
    ASSERT_TRUE(admin);
    PrinterChanges to_usb;
    to_usb.port = "USB001";
    ASSERT_TRUE(spooler.SetPrinter(admin.value(), to_usb));
    Check([&] { return unknown->CreateConnector(); }, "Later Printer", Usb{});
    PrinterChanges back;
    back.port = "IP_127.0.0.10";
    ASSERT_TRUE(spooler.SetPrinter(admin.value(), back));
    ASSERT_TRUE(spooler.DeletePort("IP_127.0.0.10"));
    ASSERT_TRUE(spooler.AddPort(hvtest::TcpPort("127.0.0.11", {.name = "IP_127.0.0.10"})));
    Check([&] { return unknown->CreateConnector(); }, "Later Printer", Net{u"127.0.0.11"});
    // Add and SetPrinter went straight to spooler, so counting saw only the lookups made through
    // unknown, and none of them left a handle open.
    EXPECT_EQ(counting.open_now(), 0);
}

// A printer made from an address has no name and needs no spooler entry; its connector reports an
// empty name and carries the given host.
TEST_F(PrinterObjects, NetworkAddressPrinterHasNoName) {
    auto printer = SystemPrinter::FromNetworkAddress("127.0.0.12");
    EXPECT_FALSE(printer->Name().has_value());
    auto connector = printer->CreateConnector();
    auto* net = dynamic_cast<NetworkConnector*>(connector.get());
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->host(), u"127.0.0.12");
    EXPECT_EQ(net->Name(), "");
    // The first connector is still alive when the pointers are compared, so a different address
    // proves that the second call built a new object.
    EXPECT_NE(printer->CreateConnector().get(), connector.get());  // a fresh one every time
}

// No printer is added under this TempRoot, so each USB operation that needs the port throws
// kPrinterNotFound; OpenNetworkStream throws std::logic_error rather than an Error.
TEST(UsbConnectorOfUnknownPrinter, ReportsNotFoundAndNeverOpensTheNetwork) {
    hvtest::TempRoot root;
    UsbConnector usb(u"Usb Printer");
    EXPECT_EQ(usb.Name(), "Usb Printer");
    EXPECT_EQ(usb.printer_name(), u"Usb Printer");
    EXPECT_EQ(usb.ProtocolKind(), 0);
    // The spooler does not know the printer: whatever needs its port reports that.
    const std::function<void()> operations[] = {
        [&] { usb.GetDeviceId(); },
        [&] { usb.OpenUsbStream(); },
        [&] { usb.ModelName(); },
    };
    for (const auto& op : operations) {
        try {
            op();
            // Reached only when op returns normally, which counts as a failure.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), Error::kPrinterNotFound);
        }
    }
    EXPECT_THROW(usb.OpenNetworkStream(48000), std::logic_error);
}

// The factory runs lazily: nothing is made when MakePrinter is called, and one connector is made
// per CreateConnector call.
TEST(TestPrinter, WrapsAConnectorFactory) {
    int made = 0;
    auto printer = HvBidi::testing::MakePrinter("Fake", [&] {
        ++made;
        return std::make_unique<UsbConnector>(u"Fake");
    });
    EXPECT_EQ(printer->Name(), "Fake");
    EXPECT_EQ(made, 0);
    EXPECT_EQ(printer->CreateConnector()->Name(), "Fake");
    EXPECT_EQ(made, 1);
}

}  // namespace
