/*
 * Tests Bidi::GetDeviceInfo with printers registered in the system spooler and a scripted device
 * behind the connector. It covers how the driver name and the device's model name each map to a
 * model, and that a printer without a name queries nothing. It also checks which ModelName
 * failures propagate and which only leave the device model unknown, and the JSON document built
 * from the result.
 */
#include "commands/identity_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands/bidi.h"
#include "commands/printer_testing.h"
#include "error/error.h"
#include "platform/spooler.h"
#include "testing/bidi_harness.h"
#include "testing/temp_root.h"

namespace HvBidi {
namespace {

using hvtest::bidi::ScriptedDevice;

constexpr const char* kPrinterName = "HVQ-9 Front";

// A spooler printer (the driver is looked up by name) whose connector is a scripted device.
class DeviceInfoTest : public ::testing::Test {
  protected:
    // Adds one port and four drivers, including one whose name has a trailing space and one that
    // names no known model.
    void SetUp() override {
        hv::spooler::PortInfo port;
        port.name = "USB001";
        port.monitor = "Dynamic Print Monitor";
        ASSERT_TRUE(spooler_.AddPort(port));
        for (const char* driver : {"Orvanta HVQ-9", "Orvanta HVQ500", "Orvanta HVQ-9 ", "Other"}) {
            ASSERT_TRUE(spooler_.AddDriver({driver}));
        }
        UseDriver("Orvanta HVQ-9");
        device_.name = kPrinterName;
    }

    // Deletes any printer of that name first, ignoring the result because the first call finds
    // none, then re-adds it with the given driver.
    void UseDriver(const std::string& driver) {
        (void)spooler_.DeletePrinter(kPrinterName);
        hv::spooler::PrinterInfo info;
        info.name = kPrinterName;
        info.port = "USB001";
        info.driver = driver;
        ASSERT_TRUE(spooler_.AddPrinter(info)) << driver;
    }

    // A name of std::nullopt stands for a printer opened without a spooler name; the connector
    // factory always hands back the scripted device.
    DeviceInfo Query(std::optional<std::string> name = kPrinterName) {
        const auto printer =
            testing::MakePrinter(std::move(name), [this] { return device_.MakeConnector(); });
        return Bidi(*printer).GetDeviceInfo();
    }

    // The code of the error that the query raised, 0 when it returned.
    std::int32_t FailureOf() {
        try {
            Query();
        } catch (const Error& e) {
            return e.code();
        }
        return 0;
    }

    hvtest::TempRoot root_;
    hv::spooler::Api& spooler_ = hv::spooler::System();
    ScriptedDevice device_;
};

// The ModelName hook would throw if it were called, yet the query returns unknown models and the
// device records no calls at all.
TEST_F(DeviceInfoTest, APrinterOpenedByAddressIsUnknownWithoutAnyQuery) {
    device_.model_name_raises = [] { throw Error::NotConnected(); };
    const DeviceInfo info = Query(std::nullopt);
    EXPECT_EQ(info.driver_model, PrinterModel::kUnknown);
    EXPECT_EQ(info.device_model, PrinterModel::kUnknown);
    EXPECT_TRUE(device_.calls.empty());
    EXPECT_EQ(device_.opened_streams, 0);
}

// The driver and the device are read separately; the second row shows they may disagree. Names
// must match exactly: the trailing-space driver and the lower-case "hvq880" give unknown, as does
// an empty model name.
TEST_F(DeviceInfoTest, DriverAndDeviceNameTheirModels) {
    struct Case {
        const char* driver;
        const char* model_name;
        PrinterModel driver_model;
        PrinterModel device_model;
    } cases[] = {
        {"Orvanta HVQ-9", "HVQ880", PrinterModel::kHvq880, PrinterModel::kHvq880},
        {"Orvanta HVQ500", "HVQ880", PrinterModel::kHvq500, PrinterModel::kHvq880},
        {"Other", "HVQ500", PrinterModel::kUnknown, PrinterModel::kHvq500},
        {"Orvanta HVQ-9 ", "hvq880", PrinterModel::kUnknown, PrinterModel::kUnknown},
        {"Orvanta HVQ-9", "", PrinterModel::kHvq880, PrinterModel::kUnknown},
    };
    for (const Case& c : cases) {
        UseDriver(c.driver);
        device_.model_name = c.model_name;
        const DeviceInfo info = Query();
        EXPECT_EQ(info.driver_model, c.driver_model) << c.driver << " / " << c.model_name;
        EXPECT_EQ(info.device_model, c.device_model) << c.driver << " / " << c.model_name;
    }
    // Asking is all it does: no stream is ever opened.
    EXPECT_EQ(device_.opened_streams, 0);
}

TEST_F(DeviceInfoTest, UnreachablePrintersFailAndOtherDeviceIdFailuresLeaveTheModelUnknown) {
    // These five codes propagate out of the query unchanged.
    const std::int32_t passed_on[] = {1001, 1003, 1005, 1009, 1011};
    for (const std::int32_t code : passed_on) {
        device_.model_name_raises = [code] { throw Error(code); };
        EXPECT_EQ(FailureOf(), code);
    }
    // Every other code, including -1 and 5, is swallowed: the driver model is still found and the
    // device model becomes unknown.
    const std::int32_t swallowed[] = {1000, 1002, 1004, 1006, 1007, 1008, 1010, -1, 5};
    for (const std::int32_t code : swallowed) {
        device_.model_name_raises = [code] { throw Error(code); };
        const DeviceInfo info = Query();
        EXPECT_EQ(info.driver_model, PrinterModel::kHvq880) << code;
        EXPECT_EQ(info.device_model, PrinterModel::kUnknown) << code;
    }
    // Only the library's own errors are judged; anything else goes on as it is.
    device_.model_name_raises = [] { throw std::runtime_error("spooler bidi"); };
    EXPECT_THROW(Query(), std::runtime_error);
}

// The connector's name has no printer in the spooler, so the driver lookup fails with
// kPrinterNotFound before ModelName is ever asked.
TEST_F(DeviceInfoTest, TheDriverIsLookedUpUnderTheConnectorsName) {
    device_.name = "Not Installed";
    EXPECT_EQ(FailureOf(), Error::kPrinterNotFound);
    EXPECT_EQ(device_.Count("ModelName"), 0u);
}

// nlohmann's default object keeps its keys sorted, so "device" always precedes "driver". Code 9
// names no model and prints as "unknown".
TEST(DeviceInfoDocument, NamesBothModelsUnderSortedKeys) {
    EXPECT_EQ(DeviceInfoToJson({PrinterModel::kHvq880, PrinterModel::kHvq880}).dump(),
              R"({"device":"HVQ880","driver":"HVQ880"})");
    EXPECT_EQ(DeviceInfoToJson({PrinterModel::kHvq9KegTank, static_cast<PrinterModel>(9)}).dump(),
              R"({"device":"unknown","driver":"HVQ9KEGTANK"})");
    EXPECT_EQ(DeviceInfoToJson({}).dump(), R"({"device":"unknown","driver":"unknown"})");
}

}  // namespace
}  // namespace HvBidi
