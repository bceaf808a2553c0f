/*
 * Tests driver-name and model lookup against an in-process spooler double. The fixture registers
 * one port, two drivers whose names differ only by a trailing space, and the printers "Shop" and
 * "Blank" on them, so that one printer resolves to a model and the other does not. The tests check
 * the error codes of failing spooler calls, the chain from printer to internal model name, and how
 * ModelOfConnector falls back from the device id to the spooler driver, together with the padded
 * size each resulting code produces.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "error/error.h"
#include "platform/spooler.h"
#include "platform/spooler_double.h"
#include "protocol/model.h"
#include "protocol/packet.h"
#include "protocol/printer_driver.h"
#include "testing/bidi_harness.h"
#include "testing/error_code.h"
#include "testing/temp_root.h"

namespace HvBidi {
namespace {

using hvtest::bidi::CodeOf;

class DriverModelTest : public testing::Test {
  protected:
    void SetUp() override {
        auto& s = hv::spooler::System();
        hv::spooler::PortInfo port;
        port.name = "USB001";
        port.monitor = "Dynamic Print Monitor";
        ASSERT_TRUE(s.AddPort(port));
        // The second name carries a trailing space, so it is missing from the driver table and the
        // printer "Blank" on it maps to no model.
        for (const char* driver : {"Orvanta HVQ-9", "Orvanta HVQ-9 "}) {
            hv::spooler::DriverInfo d;
            d.name = driver;
            ASSERT_TRUE(s.AddDriver(d));
        }
        hv::spooler::PrinterInfo p;
        p.port = "USB001";
        p.name = "Shop";
        p.driver = "Orvanta HVQ-9";
        ASSERT_TRUE(s.AddPrinter(p));
        p.name = "Blank";
        p.driver = "Orvanta HVQ-9 ";
        ASSERT_TRUE(s.AddPrinter(p));
    }

    hvtest::TempRoot root_;
};

TEST_F(DriverModelTest, DriverNameThroughTheSpooler) {
    // The counting wrapper lets a single named call be forced to fail; the final open_now() check
    // expects no handle left open after the failed calls.
    hv::spooler::CountingApi spooler(hv::spooler::System());
    EXPECT_EQ(PrinterDriverName(spooler, "Shop"), "Orvanta HVQ-9");
    EXPECT_EQ(CodeOf([&] { PrinterDriverName(spooler, "Missing"); }), 1001);
    // Denied access on opening the printer becomes 1004, whereas the same error on reading its
    // info only empties the name.
    spooler.FailNext("OpenPrinter", hv::spooler::kErrorAccessDenied);
    EXPECT_EQ(CodeOf([&] { PrinterDriverName(spooler, "Shop"); }), 1004);
    // A driver name that cannot be read counts as empty.
    spooler.FailNext("GetPrinter", hv::spooler::kErrorAccessDenied);
    EXPECT_EQ(PrinterDriverName(spooler, "Shop"), "");
    EXPECT_EQ(spooler.open_now(), 0);
}

TEST_F(DriverModelTest, InternalModelNameOfPrinter) {
    EXPECT_EQ(InternalModelNameOfPrinter("Shop"), "HVQ880");
    // The driver name of "Blank" has a trailing space, so no exact match is found and the result
    // is empty rather than an error.
    EXPECT_EQ(InternalModelNameOfPrinter("Blank"), "");
    EXPECT_EQ(CodeOf([] { InternalModelNameOfPrinter("Missing"); }), 1001);
}

TEST_F(DriverModelTest, ModelOfConnector) {
    const auto raise = [] { throw std::runtime_error("no device id"); };
    // Each row scripts the device id's model name, whether reading it throws, and the spooler
    // printer name, then gives the expected model code, or -1 when the lookup must raise 1001.
    struct Row {
        const char* what;
        std::string model_name;
        bool model_fails;
        std::string name;
        std::int32_t model;  // -1: the command fails with 1001
    } rows[] = {
        {"device id names the model", "HVQ500", false, "Shop", 8},
        {"device id in other letter case", "hvq500", false, "Shop", 0},
        {"device id fails, driver named", "", true, "Shop", 3},
        {"device id fails, driver unknown", "", true, "Blank", 0},
        {"device id fails, no spooler name", "", true, "", 0},
        {"device id fails, printer gone", "", true, "Missing", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        hvtest::bidi::ScriptedDevice device;
        device.model_name = r.model_name;
        if (r.model_fails) {
            device.model_name_raises = raise;
        }
        device.name = r.name;
        auto connector = device.MakeConnector();
        // A printer missing from the spooler raises during the fallback, so no packet can be sized
        // for that row.
        if (r.model < 0) {
            EXPECT_EQ(CodeOf([&] { ModelOfConnector(*connector); }), 1001);
            continue;
        }
        EXPECT_EQ(static_cast<std::int32_t>(ModelOfConnector(*connector)), r.model);
        const std::size_t size = EncodePacket(Packet::Request(1), *connector).size();
        // Request(1) has no fields, so its size is lead-in, header, trailer and padding. Codes 1
        // to 7 round up to a multiple of 2048 and then add 2048, while codes 0 and 8 add 2048 and
        // then round up to 10240; for this request that gives 6144 and 10240.
        EXPECT_EQ(size, r.model >= 1 && r.model <= 7 ? 6144u : 10240u);
    }
}

}  // namespace
}  // namespace HvBidi
