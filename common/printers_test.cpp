/*
 * Checks the printer helpers against a spooler double holding a fixed set of ports and printers:
 * classification by driver and port, the filtered printer walk, port host lookup, name resolving
 * and ping. The fixture sends every spooler call through a counting wrapper, so a test can assert
 * which calls ran and that each handle opened was closed again. It also replaces ping and resolve
 * with lambdas that record their arguments. Expected offers follow the order in which SetUp adds
 * the printers, because the walk reports them in the spooler's listing order.
 */
#include "common/printers.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "platform/spooler_double.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace {

using namespace hvcommon;
using hv::spooler::DataValue;
using hv::spooler::PortInfo;
using hv::spooler::PrinterAccess;
using hv::spooler::PrinterInfo;

constexpr const char* kHvq9 = "Orvanta HVQ-9";

// inet_addr gives the address in network byte order, the same form as s_addr and ResolveIPv4's
// result, so test values compare directly.
std::uint32_t Ip(const char* dotted) {
    return ::inet_addr(dotted);
}

// A lookup result holding the given IPv4 addresses in order, each with port 0, which ResolveIPv4
// accepts as a success.
hv::net::ResolveResult Resolved(std::initializer_list<const char*> addresses) {
    hv::net::ResolveResult r;
    for (const char* a : addresses)
        r.addresses.push_back(hv::net::Ipv4Address(a, 0));
    return r;
}

// A spooler with USB, TCP/IP and file ports and a printer on each kind, in a fixed order.
class PrintersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& api = hv::spooler::System();
        // "Orvanta HVQ-9 Custom" can be installed but is not in the model table, so a printer
        // using it classifies with no model bit.
        for (const char* d : {kHvq9, "Orvanta HVQ500", "Orvanta HVQ-9 Custom"})
            ASSERT_TRUE(api.AddDriver({d}));
        for (const char* usb : {"USB001", "USB002", "USB003", "USB004"}) {
            PortInfo p{usb, "Dynamic Print Monitor", "", {}, std::string("USB\\") + usb, {}};
            ASSERT_TRUE(api.AddPort(p));
        }
        // IP_DOWN's host is the one the ping double reports as unreachable, and IP_NAMED's host
        // needs the resolve double. IP_EMPTY is a TCP/IP port without a host, so its printers
        // classify as local.
        ASSERT_TRUE(api.AddPort(Tcp("IP_UP", "127.1.2.3")));
        ASSERT_TRUE(api.AddPort(Tcp("IP_DOWN", "127.1.2.4")));
        ASSERT_TRUE(api.AddPort(Tcp("IP_NAMED", "printer.example")));
        ASSERT_TRUE(api.AddPort(Tcp("IP_EMPTY", "")));
        ASSERT_TRUE(api.AddPort({"HVQ9FPort:", "Local Port", "", {}, {}, std::string("f.prn")}));

        // The check value decides local printers: Usb OK passes, Usb Check1 has a nonzero first
        // byte and Usb NoCheck has no value at all.
        Add("Usb OK", "USB001", kHvq9, DataValue::Dword(0));
        Add("Usb Check1", "USB002", kHvq9, DataValue::Dword(1));
        Add("Usb NoCheck", "USB003", kHvq9, std::nullopt);
        Add("Usb Shared", "USB004", kHvq9, DataValue::Dword(0));
        Add("Net Up", "IP_UP", kHvq9, std::nullopt);
        Add("Net Down", "IP_DOWN", kHvq9, std::nullopt);
        Add("File", "FILE:", kHvq9, std::nullopt);
        // A name containing "FileOutput" makes a file-output printer whatever its port, here a USB
        // one.
        Add("HVQ9 FileOutput", "USB001", kHvq9, DataValue::Dword(0));
        Add("Other Model", "USB001", "Orvanta HVQ500", DataValue::Dword(0));
        // The spooler matches driver names regardless of case; the table below checks that
        // classification does not. A driver outside the table is never offered.
        Add("Other Driver", "USB001", "Orvanta HVQ-9 Custom", DataValue::Dword(0));
        // Eight bytes do not fit the four-byte read, so this printer is refused although its first
        // byte is 0.
        const std::uint8_t longValue[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        Add("Usb Long Value", "USB001", kHvq9, DataValue::Binary(longValue));
        // The walk tests expect this printer to be offered: only the first stored byte is
        // compared, and it is 0 even though the value is not.
        Add("Usb OK 2", "USB001", kHvq9, DataValue::Dword(0x100));
        // The user may print to this one but not administer it: a rule of the spooler's state.
        SetAccess("Usb Shared", "use");

        // Spooler calls go through the counting wrapper, so tests can read call counts and the
        // number of handles still open.
        services.spooler = &counting;
        services.ping = [this](in_addr address, hv::net::Milliseconds wait) {
            pinged.push_back(address.s_addr);
            waits.push_back(wait);
            return hv::net::PingResult{address.s_addr != Ip("127.1.2.4"),
                                       hv::net::PingMethod::kIcmpDatagram};
        };
        // Only "printer.example" gets a made-up answer; any other node goes to the real resolver,
        // which these tests give only numeric texts.
        services.resolve = [this](const std::string& node, const std::string&,
                                  const hv::net::ResolveHints&) {
            resolved.push_back(node);
            if (node == "printer.example")
                return Resolved({"127.7.7.7"});
            return hv::net::Resolve(node, "", {AF_UNSPEC, 0});  // numeric texts only here
        };
    }

    static PortInfo Tcp(const char* name, const char* host) {
        return hvtest::TcpPort(host, {.name = name});
    }

    void Add(const std::string& name, const std::string& port, const std::string& driver,
             const std::optional<DataValue>& check) {
        auto& api = hv::spooler::System();
        PrinterInfo info;
        info.name = name;
        info.port = port;
        info.driver = driver;
        ASSERT_TRUE(api.AddPrinter(info)) << name;
        if (check) {
            auto h = api.OpenPrinter(name, hv::spooler::Access::Administer);
            ASSERT_TRUE(h);
            ASSERT_TRUE(api.SetPrinterData(h.value(), kCheckValueName, *check));
        }
    }

    // Rewrites the spooler double's saved state so the named printer gets the given access. "use"
    // still lets the printer be opened for printing, but the local check then refuses it.
    static void SetAccess(const std::string& name, const std::string& access) {
        const auto file = hv::folders::SpoolerDir() / "printers.json";
        nlohmann::json state = nlohmann::json::parse(hvtest::ReadFile(file));
        for (auto& p : state["printers"]) {
            if (p["name"] == name)
                p["access"] = access;
        }
        hvtest::WriteFile(file, state.dump());
    }

    struct Offer {
        PrinterClass cls;
        std::string name;
        bool operator==(const Offer&) const = default;
    };
    // Records each offer and returns 1 so the walk goes on; a return of 0 would end it with -4.
    static int Collect(PrinterClass cls, std::string_view name, void* context) {
        static_cast<std::vector<Offer>*>(context)->push_back({cls, std::string(name)});
        return 1;
    }

    hvtest::TempRoot root;
    hv::spooler::CountingApi counting{hv::spooler::System()};
    PrinterServices services;
    std::vector<std::uint32_t> pinged;
    std::vector<hv::net::Milliseconds> waits;
    std::vector<std::string> resolved;
};

TEST_F(PrintersTest, ClassifiesByExactDriverNameAndPortKind) {
    struct Case {
        const char* name;
        const char* driver;
        const char* port;
        PrinterClass expected;
    };
    // "FILE" without a colon stays local, because only the family ports are also accepted without
    // their colon. Driver names must match the table exactly, so a lowercase or padded name gets
    // no model bit.
    const Case cases[] = {
        {"P", kHvq9, "USB001", 8 | kPortLocal},
        {"P", kHvq9, "IP_UP", 8 | kPortTcpIp},
        {"P", kHvq9, "FILE:", 8 | kPortFileOutput},
        {"P", kHvq9, "HVQ9FPort:", 8 | kPortFileOutput},
        {"P", kHvq9, "HVQ9FPort", 8 | kPortFileOutput},  // as the installer creates it
        {"P", kHvq9, "HVQ500FPort", 8 | kPortFileOutput},
        {"P", kHvq9, "FILE", 8 | kPortLocal},
        {"P", kHvq9, "HVQ9FPort::", 8 | kPortLocal},
        {"P", kHvq9, "hvq9fport:", 8 | kPortLocal},  // port names compare exactly
        {"My FileOutput", kHvq9, "USB001", 8 | kPortFileOutput},
        {"My FileOutput", kHvq9, "IP_UP", 8 | kPortFileOutput},
        {"P", kHvq9, "IP_EMPTY", 8 | kPortLocal},  // a TCP/IP port without a host
        {"P", kHvq9, "NOWHERE:", 8 | kPortLocal},
        {"P", "orvanta hvq-9", "USB001", kPortLocal},
        {"P", "Orvanta HVQ-9 ", "USB001", kPortLocal},
        {"P", "Orvanta HV-8", "USB001", 1 | kPortLocal},
        {"P", "Orvanta HVQ-9 Vivid Plus", "USB001", 16 | kPortLocal},
        {"P", "Orvanta HVQ-9r Vivid Plus", "IP_UP", 512 | kPortTcpIp},
        {"P", "Orvanta HVQ500", "FILE:", 1024 | kPortFileOutput},
        {"", kHvq9, "USB001", 0},
    };
    for (const Case& c : cases) {
        PrinterInfo info;
        info.name = c.name;
        info.driver = c.driver;
        info.port = c.port;
        EXPECT_EQ(ClassifyPrinter(info, services), c.expected)
            << c.name << " / " << c.driver << " / " << c.port;
    }
    // Classification opened port channels to look for hosts, and every one was closed again.
    EXPECT_EQ(counting.open_now(), 0);
}

TEST_F(PrintersTest, ToolsMaskOffersExactlyTheReachableAdministrablePrinters) {
    std::vector<Offer> offers;
    // Several printers are left out. Usb Check1, Usb NoCheck, Usb Shared and Usb Long Value fail
    // the local check, and Net Down gives no ping answer. The file-output printers lie outside the
    // mask, and Other Model and Other Driver have no model bit in it.
    ASSERT_EQ(EnumTargetPrinters(kToolsMask, Collect, &offers, services), 0);
    const std::vector<Offer> expected = {
        {8 | kPortLocal, "Usb OK"},
        {8 | kPortTcpIp, "Net Up"},
        {8 | kPortLocal, "Usb OK 2"},
    };
    EXPECT_EQ(offers, expected);
    // Only the two network printers were pinged, once each, with this module's own wait.
    EXPECT_EQ(pinged, (std::vector<std::uint32_t>{Ip("127.1.2.3"), Ip("127.1.2.4")}));
    EXPECT_EQ(waits, (std::vector<hv::net::Milliseconds>(2, kPingWait)));
    // Administering was asked, never opened for; every handle was closed again.
    EXPECT_GT(counting.calls("MayAdminister"), 0);
    EXPECT_EQ(counting.open_now(), 0);
}

TEST_F(PrintersTest, FoundPrintersKeepNameAndClassInOrder) {
    std::vector<FoundPrinter> found;
    ASSERT_EQ(EnumTargetPrinters(kToolsMask, AddFoundPrinter, &found, services), 0);
    const std::vector<FoundPrinter> expected = {
        {"Usb OK", 8 | kPortLocal}, {"Net Up", 8 | kPortTcpIp}, {"Usb OK 2", 8 | kPortLocal}};
    EXPECT_EQ(found, expected);
    // Without a list the walk stops at the first printer.
    EXPECT_EQ(EnumTargetPrinters(kToolsMask, AddFoundPrinter, nullptr, services), -4);
}

TEST_F(PrintersTest, OtherMasksSelectOtherModelsAndPortKinds) {
    struct Case {
        std::uint32_t mask;
        std::vector<std::string> names;
    };
    // Each mask combines model bits with port-kind bits, and a printer is offered only when its
    // class shares at least one of each with the mask. Local and TCP/IP printers must still pass
    // their own checks, which keeps Usb Check1 and Net Down out even under the widest mask.
    const Case cases[] = {
        {0x80000008, {"File", "HVQ9 FileOutput"}},
        {0x20000008, {"Net Up"}},
        {0x40000400, {"Other Model"}},
        {0xE0000408, {"Usb OK", "Net Up", "File", "HVQ9 FileOutput", "Other Model", "Usb OK 2"}},
        {0x00000008, {}},  // no port kind
        {0x60000000, {}},  // no model
    };
    for (const Case& c : cases) {
        std::vector<Offer> offers;
        EXPECT_EQ(EnumTargetPrinters(c.mask, Collect, &offers, services), 0);
        std::vector<std::string> names;
        for (const Offer& o : offers)
            names.push_back(o.name);
        EXPECT_EQ(names, c.names) << std::hex << c.mask;
    }
}

TEST_F(PrintersTest, WalkEndsWhenTheCallbackStopsOrThrows) {
    int calls = 0;
    const auto stop = [](PrinterClass, std::string_view, void* context) {
        ++*static_cast<int*>(context);
        return 0;
    };
    // Usb OK is listed first and is offered, so the walk stops there with -4.
    EXPECT_EQ(EnumTargetPrinters(kToolsMask, stop, &calls, services), -4);
    EXPECT_EQ(calls, 1);
    // The first printer offered is the first listed: no later port was looked at.
    EXPECT_EQ(counting.calls("OpenPortConfig"), 1);

    const auto thrower = [](PrinterClass, std::string_view, void*) -> int {
        throw std::runtime_error("caller failed");
    };
    // An exception thrown by the callback becomes -3, and a null callback gives -3 before any
    // printer is listed.
    EXPECT_EQ(EnumTargetPrinters(kToolsMask, thrower, nullptr, services), -3);
    EXPECT_EQ(EnumTargetPrinters(kToolsMask, nullptr, nullptr, services), -3);
    EXPECT_EQ(counting.open_now(), 0);
}

TEST_F(PrintersTest, UnlistablePrintersAndUnopenablePrinters) {
    std::vector<Offer> offers;
    // The next listing fails with the given error: the walk gives -1 and never calls back.
    counting.FailNext("EnumPrinters", hv::spooler::kErrorFileCorrupt);
    EXPECT_EQ(EnumTargetPrinters(kToolsMask, Collect, &offers, services), -1);
    EXPECT_TRUE(offers.empty());
    // A printer that cannot be opened is skipped, the walk goes on.
    counting.FailNext("OpenPrinter", hv::spooler::kErrorAccessDenied);
    // The failed open falls on Usb OK, the first printer listed, so it is skipped while the walk
    // goes on to offer Net Up and Usb OK 2.
    EXPECT_EQ(EnumTargetPrinters(kToolsMask, Collect, &offers, services), 0);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].name, "Net Up");
}

TEST_F(PrintersTest, HostAddressOfAPortFitsItsDestinationOrIsNotGiven) {
    struct Case {
        const char* port;
        std::size_t capacity;
        int result;
        std::u16string text;
    };
    const Case cases[] = {
        {"IP_UP", 64, 1, u"127.1.2.3"},
        {"IP_UP", 10, 1, u"127.1.2.3"},  // exactly the text and its
                                         // terminator
        {"IP_UP", 9, 0, u""},            // no room for the terminator: never a cut address
        {"IP_UP", 0, 1, u""},            // asking only
        {"IP_EMPTY", 64, 0, u""},
        {"USB001", 64, 0, u""},
        {"NOWHERE:", 64, 0, u""},
    };
    for (const Case& c : cases) {
        // Filled with 'x', so a missing terminator would show in the text read back.
        std::u16string buffer(64, u'x');
        const int result =
            GetPortHostAddress(std::span(buffer.data(), c.capacity), c.port, services);
        EXPECT_EQ(result, c.result) << c.port << " " << c.capacity;
        if (c.capacity > 0) {
            const std::u16string text(buffer.c_str());
            EXPECT_EQ(text, c.text) << c.port << " " << c.capacity;
            // The text read back always ends inside the capacity, which proves a terminator was
            // written within it.
            EXPECT_LT(text.size(), c.capacity);
        }
    }
    EXPECT_EQ(counting.open_now(), 0);
}

TEST_F(PrintersTest, ResolvesNamesToTheirFirstIpv4Address) {
    EXPECT_EQ(ResolveIPv4("127.0.0.5", services), Ip("127.0.0.5"));
    // An empty host gives 0 without asking the resolver.
    EXPECT_EQ(ResolveIPv4("", services), 0u);
    // Answers with an IPv6 address before two IPv4 ones, so the first IPv4 address in the list is
    // the one returned.
    services.resolve = [](const std::string&, const std::string& service,
                          const hv::net::ResolveHints& hints) {
        EXPECT_TRUE(service.empty());
        EXPECT_EQ(hints.family, AF_UNSPEC);
        hv::net::ResolveResult r;
        hv::net::Address v6;
        v6.family = AF_INET6;
        r.addresses = {v6, hv::net::Ipv4Address("127.3.3.3", 0),
                       hv::net::Ipv4Address("127.4.4.4", 0)};
        return r;
    };
    EXPECT_EQ(ResolveIPv4("dual", services), Ip("127.3.3.3"));
    // A failed lookup status makes ResolveIPv4 give 0.
    services.resolve = [](const std::string&, const std::string&, const hv::net::ResolveHints&) {
        hv::net::ResolveResult r;
        r.status = EAI_NONAME;
        return r;
    };
    EXPECT_EQ(ResolveIPv4("nothing", services), 0u);
}

TEST_F(PrintersTest, PrinterAddressComesFromItsPortAndOnlyUnknownNamesAreHosts) {
    struct Case {
        const char* name;
        std::uint32_t address;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"Net Up", Ip("127.1.2.3"), {"127.1.2.3"}},
        {"127.9.9.9", Ip("127.9.9.9"), {"127.9.9.9"}},  // not installed: the name is a host
        {"Usb OK", 0, {}},                              // installed, no host: never resolved
        {"Usb Shared", 0, {}},
    };
    for (const Case& c : cases) {
        resolved.clear();
        EXPECT_EQ(GetPrinterIPv4(c.name, services), c.address) << c.name;
        EXPECT_EQ(resolved, c.asked) << c.name;
    }
    auto& api = hv::spooler::System();
    PrinterInfo named;
    named.name = "Named";
    named.port = "IP_NAMED";
    named.driver = kHvq9;
    ASSERT_TRUE(api.AddPrinter(named));
    // The port's host name goes through the resolve double, which maps it to 127.7.7.7.
    EXPECT_EQ(GetPrinterIPv4("Named", services), Ip("127.7.7.7"));
    EXPECT_EQ(counting.open_now(), 0);
}

TEST_F(PrintersTest, PingIsOneEchoWithItsOwnWait) {
    EXPECT_TRUE(PingHost(Ip("127.1.2.3"), services));
    EXPECT_FALSE(PingHost(Ip("127.1.2.4"), services));
    // An address that was not found is not this machine's 0.0.0.0.
    EXPECT_FALSE(PingHost(0, services));
    // Address 0 returns false before the ping double is called, so only two pings were recorded.
    EXPECT_EQ(pinged.size(), 2u);
    // Both pings used the services' default echo wait of 1000 ms, since the fixture never sets it.
    EXPECT_EQ(waits, (std::vector<hv::net::Milliseconds>(2, hv::net::Milliseconds(1000))));
}

}  // namespace
