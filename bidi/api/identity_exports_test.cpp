// The printer identity exports end to end through the shared library: a spooler printer on a
// USB port whose device is a fake printer behind a pseudo-terminal, a spooler printer on a
// TCP/IP port answered by a fake SNMP agent, and printers opened by network address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "hvbidi.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "testing/export_testing.h"
#include "testing/fake_usb.h"
#include "testing/snmpd.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace {

using hvtest::FakeSnmpAgent;
using hvtest::RecordBuilder;
using hvtest::api::Answer;

// The spooler names of the two printers the tests open by name; each test gets them fresh from
// SetUp.
constexpr char kUsbPrinter[] = "HVQ-9 USB";
constexpr char kLanPrinter[] = "HVQ-9r LAN";
// The id the fake sysfs entry reports for the USB device. hvbidi_get_ieee1284_device_id must
// return it unchanged, and its MDL value is what the device column of the info document shows.
constexpr char kUsbDeviceId[] = "MFG:Orvanta;CMD:HVQ;MDL:HVQ880;CLS:PRINTER;";
// The id the fake SNMP agent answers with. It has no CMD or CLS field, yet its MDL value still
// becomes the device column for the LAN printer.
constexpr char kLanDeviceId[] = "MFG:Orvanta;MDL:HVQ880SBA;";

// What a text export gave back; the text is freed at once.
struct TextResult {
    std::int32_t code = 0;
    const char* detail = nullptr;
    // Stays nullopt when the export returned null, which is what the failure tests compare
    // against.
    std::optional<std::string> text;
};

// Looks up the export named by name in the shared library and types it as hvbidi_get_device_info,
// so it serves every text export with the same printer-and-error signature. The text is copied
// before hvbidi_free_string releases it, so no test holds library memory.
TextResult TextOf(const char* name, hvbidi_printer_tag* printer) {
    const auto& lib = hvtest::api::Library::Shared();
    // Seeded with a nonzero code and a detail so the tests can see that the export writes both
    // fields, code 0 and a null detail on success, instead of leaving them as they were.
    hvbidi_error_tag error{4242, "stale"};
    const char* text = lib.Get<decltype(::hvbidi_get_device_info)>(name)(printer, &error);
    TextResult result{error.code, error.detail, std::nullopt};
    if (text != nullptr) {
        result.text = text;
        CALL(hvbidi_free_string, text);
    }
    return result;
}

struct IntResult {
    std::int32_t value = 0;
    std::int32_t code = 0;
    const char* detail = nullptr;
};

// Works like TextOf for hvbidi_get_connection_interface, which returns a number and leaves nothing
// to free. The tests expect 1 for the USB printer, 2 for the TCP/IP and address printers, and 0
// whenever the call fails.
IntResult InterfaceOf(hvbidi_printer_tag* printer) {
    const auto& lib = hvtest::api::Library::Shared();
    hvbidi_error_tag error{4242, "stale"};
    const std::int32_t value = CALL(hvbidi_get_connection_interface, printer, &error);
    return {value, error.code, error.detail};
}

// Spooler printers under a temporary root: one on a USB port, one on a TCP/IP port at 127.0.0.1,
// one on a local port; the USB device is listed in a fake sysfs tree the library is pointed at.
class IdentityExports : public ::testing::Test {
  protected:
    // Set in the constructor, before SetUp and before any open, so the library looks for USB
    // devices under the fake sysfs and device roots.
    IdentityExports() {
        setenv("HVQ9_SYSFS_ROOT", sysfs_.sysfs_root().c_str(), 1);
        setenv("HVQ9_DEV_ROOT", sysfs_.dev_root().c_str(), 1);
    }
    // Closes every handle that Open or OpenAddress recorded, including a null one from a failed
    // open, since both record whatever they got.
    ~IdentityExports() override {
        unsetenv("HVQ9_SYSFS_ROOT");
        unsetenv("HVQ9_DEV_ROOT");
        for (hvbidi_printer_tag* h : handles_) {
            CALL(hvbidi_close_printer, h);
        }
    }

    void SetUp() override {
        hv::spooler::Api& spooler = hv::spooler::System();
        // Drivers are added first because each printer below names one of them; Generic Text is
        // the driver that names no model.
        for (const char* driver : {"Orvanta HVQ-9", "Orvanta HVQ-9r", "Generic Text"}) {
            ASSERT_TRUE(spooler.AddDriver({driver}));
        }
        hv::spooler::PortInfo usb;
        usb.name = "USB001";
        usb.monitor = "Dynamic Print Monitor";
        usb.usb_instance = "USB\\VID_1A2B&PID_0009\\HV0001";
        // The TCP/IP port is on loopback, where the fake agent listens.
        hv::spooler::PortInfo lan = hvtest::TcpPort("127.0.0.1");
        for (const auto* port : {&usb, &lan}) {
            ASSERT_TRUE(spooler.AddPort(*port));
        }
        AddPrinter(kUsbPrinter, usb.name, "Orvanta HVQ-9");
        // A second printer on the same USB port whose driver names no model, so the device model
        // can be checked apart from the driver.
        AddPrinter("Text Printer", usb.name, "Generic Text");
        AddPrinter(kLanPrinter, lan.name, "Orvanta HVQ-9r");
        // This printer is on neither a USB nor a TCP/IP port; the connection interface test
        // expects code 1002 for it.
        AddPrinter("Local Printer", "LPT1:", "Orvanta HVQ-9");

        hvtest::FakeSysfs::Entry entry;  // the instance id above
        entry.ieee1284_id = kUsbDeviceId;
        // The entry's node points at the fake printer's device, so device queries reach it until a
        // test removes the node.
        entry.node_target = device_.node();
        sysfs_.Add(entry);
        // Stores the agent's listening port in the SNMP settings so the library asks the fake
        // agent. Tests that bring their own agent overwrite the same value.
        ASSERT_TRUE(hv::registry::SetValue(hv::snmp::kSettingsKey, hv::snmp::kPortValue,
                                           hv::registry::Value::Dword(agent_.port())));
    }

    // Static because it only touches the system spooler. The printer name goes into the failure
    // message.
    static void AddPrinter(const char* name, const std::string& port, const char* driver) {
        hv::spooler::PrinterInfo info;
        info.name = name;
        info.port = port;
        info.driver = driver;
        ASSERT_TRUE(hv::spooler::System().AddPrinter(info)) << name;
    }

    // Expects a handle but records it even when it is null, so the destructor sees every open.
    hvbidi_printer_tag* Open(const char* name) {
        hvbidi_error_tag error{};
        hvbidi_printer_tag* h = CALL(hvbidi_open_printer, name, &error);
        EXPECT_NE(h, nullptr) << name;
        handles_.push_back(h);
        return h;
    }
    hvbidi_printer_tag* OpenAddress(const char* address) {
        hvbidi_error_tag error{};
        hvbidi_printer_tag* h = CALL(hvbidi_open_network_printer, address, &error);
        EXPECT_NE(h, nullptr) << address;
        handles_.push_back(h);
        return h;
    }

    // Every CALL in this file has a lib in scope; this member supplies it to the fixture's methods
    // and tests.
    const hvtest::api::Library& lib = hvtest::api::Library::Shared();
    hvtest::TempRoot root_;
    // Declared after root_ so that its directory under the temporary root exists when it is built.
    // Members are destroyed in reverse order.
    hvtest::FakeSysfs sysfs_{root_.path() / "usb"};
    hvtest::FakeUsbPrinter device_;
    // Answers each request with the LAN device id as an octet string and counts the requests.
    FakeSnmpAgent agent_{FakeSnmpAgent::Answer::kOctetString, kLanDeviceId};
    std::vector<hvbidi_printer_tag*> handles_;
};

TEST_F(IdentityExports, AUsbPrinterIsAskedThroughItsDeviceAndNothingIsSent) {
    hvbidi_printer_tag* h = Open(kUsbPrinter);
    const TextResult info = TextOf("hvbidi_get_device_info", h);
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.detail, nullptr);
    // The device column comes from the device id's MDL, and the driver column comes from the
    // spooler driver's entry in the table.
    EXPECT_EQ(info.text, R"({"device":"HVQ880","driver":"HVQ880"})");
    const TextResult id = TextOf("hvbidi_get_ieee1284_device_id", h);
    EXPECT_EQ(id.code, 0);
    EXPECT_EQ(id.text, kUsbDeviceId);
    const IntResult kind = InterfaceOf(h);
    EXPECT_EQ(kind.value, 1);
    EXPECT_EQ(kind.code, 0);
    EXPECT_EQ(kind.detail, nullptr);
    // A driver outside the table names no model; the device still does.
    EXPECT_EQ(TextOf("hvbidi_get_device_info", Open("Text Printer")).text,
              R"({"device":"HVQ880","driver":"unknown"})");
    // Checked after all the queries. The USB answers come from the sysfs entry alone, so no
    // request reaches the fake printer and none reaches the agent.
    EXPECT_TRUE(device_.requests().empty());
    EXPECT_EQ(agent_.requests(), 0);
}

TEST_F(IdentityExports, ASpoolerNetworkPrinterIsAskedOverSnmpEveryTime) {
    hvbidi_printer_tag* h = Open(kLanPrinter);
    // The device column comes from the agent's MDL, and the driver column comes from the spooler
    // driver, so the two differ here.
    EXPECT_EQ(TextOf("hvbidi_get_device_info", h).text,
              R"({"device":"HVQ880SBA","driver":"HVQ880NBA"})");
    const TextResult id = TextOf("hvbidi_get_ieee1284_device_id", h);
    EXPECT_EQ(id.code, 0);
    EXPECT_EQ(id.text, kLanDeviceId);
    // One SNMP request per text query, two in all: nothing is kept between calls.
    EXPECT_EQ(agent_.requests(), 2);
    EXPECT_EQ(InterfaceOf(h).value, 2);
    EXPECT_EQ(agent_.requests(), 2);  // the connection kind asks nothing
}

TEST_F(IdentityExports, APrinterOpenedByAddressHasNoModelsToAskFor) {
    // A printer opened by address has no spooler driver, and its device info asks no agent, so
    // both columns are unknown and the request count stays 0.
    hvbidi_printer_tag* h = OpenAddress("127.0.0.1");
    const TextResult info = TextOf("hvbidi_get_device_info", h);
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.text, R"({"device":"unknown","driver":"unknown"})");
    EXPECT_EQ(agent_.requests(), 0);
    EXPECT_EQ(InterfaceOf(h).value, 2);
    // Its device id is still there to be read.
    EXPECT_EQ(TextOf("hvbidi_get_ieee1284_device_id", h).text, kLanDeviceId);
}

TEST_F(IdentityExports, TheDeviceIdEndsAtItsFirstNul) {
    // The length is 23: 11 bytes of MDL:HVQ880;, then the NUL, then 11 bytes of MDL:HVQ500;. The
    // explicit length keeps the NUL and the tail in the answer, and the export must stop at the
    // first 11 bytes.
    FakeSnmpAgent agent(FakeSnmpAgent::Answer::kOctetString,
                        std::string("MDL:HVQ880;\0MDL:HVQ500;", 23));
    ASSERT_TRUE(hv::registry::SetValue(hv::snmp::kSettingsKey, hv::snmp::kPortValue,
                                       hv::registry::Value::Dword(agent.port())));
    EXPECT_EQ(TextOf("hvbidi_get_ieee1284_device_id", OpenAddress("127.0.0.1")).text,
              "MDL:HVQ880;");
}

TEST_F(IdentityExports, ASwitchedOffUsbPrinterFailsItsQueriesButKeepsItsInterface) {
    // Removed before the open, so the handle opens from the spooler but the device is gone when
    // the queries run. Both text exports then fail with 1003 and return null.
    sysfs_.RemoveNode("lp0");
    hvbidi_printer_tag* h = Open(kUsbPrinter);
    for (const char* name : {"hvbidi_get_device_info", "hvbidi_get_ieee1284_device_id"}) {
        const TextResult r = TextOf(name, h);
        EXPECT_EQ(r.code, 1003) << name;
        EXPECT_EQ(r.text, std::nullopt) << name;
    }
    // The interface comes from the spooler port and not from the device, so it is still 1 with
    // code 0.
    const IntResult kind = InterfaceOf(h);
    EXPECT_EQ(kind.value, 1);
    EXPECT_EQ(kind.code, 0);
}

TEST_F(IdentityExports, AnUnansweredNetworkDeviceIdFailsTheDocument) {
    // kSilence never answers. The device info fails as a whole with 1003 instead of showing
    // unknown in its device column.
    FakeSnmpAgent silent(FakeSnmpAgent::Answer::kSilence);
    ASSERT_TRUE(hv::registry::SetValue(hv::snmp::kSettingsKey, hv::snmp::kPortValue,
                                       hv::registry::Value::Dword(silent.port())));
    const TextResult r = TextOf("hvbidi_get_device_info", Open(kLanPrinter));
    EXPECT_EQ(r.code, 1003);
    EXPECT_EQ(r.text, std::nullopt);
}

TEST_F(IdentityExports, TheConnectionInterfaceReportsTheSpoolerLookup) {
    // Open returns a handle even for a name the spooler does not know. The lookup error only shows
    // when the interface is asked for, with value 0 and no detail.
    struct Case {
        const char* printer;
        std::int32_t code;
    } cases[] = {
        {"No Such Printer", 1001},
        {"Local Printer", 1002},
    };
    for (const Case& c : cases) {
        const IntResult r = InterfaceOf(Open(c.printer));
        EXPECT_EQ(r.value, 0) << c.printer;
        EXPECT_EQ(r.code, c.code) << c.printer;
        EXPECT_EQ(r.detail, nullptr) << c.printer;
    }
}

TEST_F(IdentityExports, ANullHandleIsRefused) {
    for (const char* name : {"hvbidi_get_device_info", "hvbidi_get_ieee1284_device_id"}) {
        const TextResult r = TextOf(name, nullptr);
        // A null handle fails with code 1000 and detail "printer" in every export checked here.
        EXPECT_EQ(r.code, 1000) << name;
        EXPECT_STREQ(r.detail, "printer") << name;
        EXPECT_EQ(r.text, std::nullopt) << name;
        // The same call with a null error pointer as well must still return null and write
        // nothing.
        EXPECT_EQ(lib.Get<decltype(::hvbidi_get_device_info)>(name)(nullptr, nullptr), nullptr);
    }
    const IntResult kind = InterfaceOf(nullptr);
    EXPECT_EQ(kind.value, 0);
    EXPECT_EQ(kind.code, 1000);
    EXPECT_STREQ(kind.detail, "printer");
    hvbidi_error_tag error{};
    // The maintenance-mode export refuses a null handle the same way, returning false.
    EXPECT_FALSE(CALL(hvbidi_is_maintenance_mode_acceptable, nullptr, &error));
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
    EXPECT_FALSE(CALL(hvbidi_is_maintenance_mode_acceptable, nullptr, nullptr));
    // With both pointers null, the interface export returns 0.
    EXPECT_EQ(CALL(hvbidi_get_connection_interface, nullptr, nullptr), 0);
}

// The maintenance-mode query against a fake printer reached by address.
class MaintenanceModeExport : public hvtest::api::Fixture {};

// Each case answers the next tag 22 request with one record. Only tag 48 with result 0 and a full
// body is accepted. A nonzero result comes back as its own code, such as 7, while a short body or
// another tag gives 1006. The detail stays null in every case.
TEST_F(MaintenanceModeExport, ThePrinterResultDecidesWithOrWithoutAnErrorRecord) {
    const auto& lib = lib_;
    struct Case {
        const char* name;
        hvtest::Record answer;
        bool accepted;
        std::int32_t code;
    } cases[] = {
        {"accepted", RecordBuilder(48).Result(0).Zeros(12), true, 0},
        {"printer code 7", RecordBuilder(48).Result(7).Zeros(12), false, 7},
        {"15 bytes", RecordBuilder(48).Result(0).Zeros(11), false, 1006},
        {"another tag", RecordBuilder(33).Result(0).Zeros(12), false, 1006},
    };
    for (const Case& c : cases) {
        // Once arms the answer for a single request, so it is armed again before the second call.
        printer_.Once(22, Answer({c.answer}));
        // The seeded values show that a rejection overwrites the record as well as an acceptance
        // does.
        hvbidi_error_tag error{4242, "stale"};
        EXPECT_EQ(CALL(hvbidi_is_maintenance_mode_acceptable, handle_, &error), c.accepted)
            << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.detail, nullptr) << c.name;
        // The request is the same in every case, whatever the answer will be: tag 22 with eight
        // zero bytes.
        EXPECT_EQ(LastRecords(), (std::vector<hvtest::Record>{{22, hvtest::Bytes(8, 0)}}))
            << c.name;

        printer_.Once(22, Answer({c.answer}));
        // Without an error record, the returned boolean alone must carry the same decision.
        EXPECT_EQ(CALL(hvbidi_is_maintenance_mode_acceptable, handle_, nullptr), c.accepted)
            << c.name << " without a record";
    }
}

}  // namespace
