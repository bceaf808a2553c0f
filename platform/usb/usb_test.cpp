/*
 * Tests instance-id formatting, sysfs discovery against a fake sysfs tree, and DeviceFile I/O
 * against a fake printer. SysfsTest points the module's roots at a temporary tree before each test
 * and clears the override afterwards, so every later test sees the default roots again. Table rows
 * check each case of exact matching, packet-size choice, presence, bounded attribute reads and
 * refused node names.
 */
#include "platform/usb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/fake_usb.h"
#include "testing/temp_root.h"

namespace {

using hv::usb::DeviceFile;
using hvtest::FakeSysfs;

TEST(InstanceIdText, FormatsVendorAndProductInUpperCaseHexAndKeepsTheSerial) {
    struct Row {
        std::uint16_t vendor, product;
        const char* serial;
        const char* text;
    };
    const Row rows[] = {
        {0x1a2b, 0x0009, "HV0001", "USB\\VID_1A2B&PID_0009\\HV0001"},
        {0xffff, 0x0000, "abc", "USB\\VID_FFFF&PID_0000\\abc"},
        {0x0001, 0xbeef, "", "USB\\VID_0001&PID_BEEF\\"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(hv::usb::InstanceIdText(r.vendor, r.product, r.serial), r.text);
    }
}

class SysfsTest : public testing::Test {
  protected:
    void SetUp() override { hv::usb::SetRoots({sysfs_.sysfs_root(), sysfs_.dev_root()}); }
    // Resetting to empty Roots makes CurrentRoots fall back to the environment or /sys and /dev
    // again.
    void TearDown() override { hv::usb::SetRoots({}); }

    // A device node standing for the printer: any file that exists.
    std::filesystem::path Node(const std::string& name) {
        // Node files live outside the fake tree; IsPresent only needs the path to exist.
        const auto file = root_.path() / "nodes" / name;
        hvtest::WriteFile(file, "");
        return file;
    }

    // Declared before sysfs_, because members are built in declaration order and sysfs_'s
    // initializer uses root_.path().
    hvtest::TempRoot root_;
    FakeSysfs sysfs_{root_.path() / "fake"};
};

TEST_F(SysfsTest, DiscoveryMatchesInstanceIdsExactlyAndReadsPacketSizes) {
    // The rows below expect the fake's default entry to be lp0 with serial HV0001, ids 1A2B and
    // 0009, and a 512-byte IN endpoint.
    FakeSysfs::Entry plain;
    plain.node_target = Node("lp0");
    plain.ieee1284_id = "MFG:Orvanta;MDL:HVQ880;\n";
    sysfs_.Add(plain);

    FakeSysfs::Entry no_serial;
    no_serial.name = "lp1";
    // No serial, so no instance id; the row with an empty serial part must not match it.
    no_serial.serial.reset();
    no_serial.node_target = Node("lp1");
    sysfs_.Add(no_serial);

    FakeSysfs::Entry no_in;
    no_in.name = "lp2";
    no_in.serial = "NOIN";
    // Only the OUT endpoint 0x02, so the printer is found with packet size 0.
    no_in.endpoints = {{0x02, 64}};
    no_in.node_target = Node("lp2");
    sysfs_.Add(no_in);

    FakeSysfs::Entry two_in;
    two_in.name = "lp3";
    two_in.serial = "TWOIN";
    // 0x01 is OUT and 0x82 is below 0x83, so 64 is expected.
    two_in.endpoints = {{0x83, 8}, {0x01, 64}, {0x82, 64}};
    two_in.node_target = Node("lp3");
    sysfs_.Add(two_in);

    FakeSysfs::Entry unplugged;
    unplugged.name = "lp4";
    unplugged.serial = "GONE";
    sysfs_.Add(unplugged);  // listed, but its node is missing

    struct Row {
        const char* id;
        bool found;
        bool present;
        std::uint32_t packet;
    };
    // GONE is found but not present; ids that differ only in letter case are not matched.
    const Row rows[] = {
        {"USB\\VID_1A2B&PID_0009\\HV0001", true, true, 512},
        {"USB\\VID_1A2B&PID_0009\\hv0001", false, false, 0},  // letter case differs
        {"usb\\vid_1a2b&pid_0009\\HV0001", false, false, 0},
        {"USB\\VID_1A2B&PID_0009\\", false, false, 0},  // a device without serial matches nothing
        {"", false, false, 0},
        {"USB\\VID_1A2B&PID_0009\\NOIN", true, true, 0},
        {"USB\\VID_1A2B&PID_0009\\TWOIN", true, true, 64},  // the lowest IN endpoint
        {"USB\\VID_1A2B&PID_0009\\GONE", true, false, 512},
    };
    for (const Row& r : rows) {
        const auto printer = hv::usb::FindPrinter(r.id);
        EXPECT_EQ(printer.has_value(), r.found) << r.id;
        EXPECT_EQ(hv::usb::IsPresent(r.id), r.present) << r.id;
        if (printer) {
            EXPECT_EQ(printer->max_packet_size, r.packet) << r.id;
        }
    }

    // All five entries are listed in sorted order, including the one without a serial.
    const auto all = hv::usb::ListPrinters();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1].name, "lp1");
    EXPECT_FALSE(all[1].serial.has_value());
    EXPECT_TRUE(all[1].instance_id.empty());
    EXPECT_EQ(all[0].node, sysfs_.dev_root() / "usb" / "lp0");

    EXPECT_EQ(hv::usb::ReadDeviceId(all[0]), "MFG:Orvanta;MDL:HVQ880;");
    EXPECT_EQ(hv::usb::ReadDeviceId(all[1]), "");  // no attribute

    // Removing only the node keeps the sysfs entry but makes the printer absent; removing the
    // entry makes it unfindable.
    sysfs_.RemoveNode("lp0");
    EXPECT_FALSE(hv::usb::IsPresent("USB\\VID_1A2B&PID_0009\\HV0001"));
    sysfs_.Remove("lp0");
    EXPECT_FALSE(hv::usb::FindPrinter("USB\\VID_1A2B&PID_0009\\HV0001").has_value());
}

TEST_F(SysfsTest, AttributesAreReadBoundedAndMalformedDevicesAreSkipped) {
    FakeSysfs::Entry big;
    // Three times the cap must come back as exactly kMaxAttribute bytes.
    big.ieee1284_id = std::string(3 * hv::usb::kMaxAttribute, 'x');
    sysfs_.Add(big);
    FakeSysfs::Entry broken;
    broken.name = "lp7";
    broken.serial = "BROKEN";
    sysfs_.Add(broken);
    // A vendor id that is not four hex digits: the device is not taken.
    hvtest::WriteFile(sysfs_.sysfs_root() / "devices" / "usb-lp7" / "1-1" / "idVendor", "12345\n");

    const auto all = hv::usb::ListPrinters();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(hv::usb::ReadDeviceId(all[0]).size(), hv::usb::kMaxAttribute);
}

TEST_F(SysfsTest, NodeNamesThatLeaveTheDeviceFolderAreNotTaken) {
    FakeSysfs::Entry e;
    sysfs_.Add(e);
    const auto uevent = sysfs_.sysfs_root() / "class" / "usbmisc" / "lp0" / "uevent";
    struct Row {
        const char* devname;
        const char* node;  // under the device folder
    };
    const Row rows[] = {
        {"usb/lp9", "usb/lp9"},
        {"../etc/passwd", "usb/lp0"},
        {"/etc/passwd", "usb/lp0"},
        {"", "usb/lp0"},
    };
    for (const Row& r : rows) {
        // MAJOR comes first, so the parser must walk past it to the second line.
        hvtest::WriteFile(uevent, std::string("MAJOR=180\nDEVNAME=") + r.devname + "\n");
        const auto all = hv::usb::ListPrinters();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].node, sysfs_.dev_root() / r.node) << r.devname;
    }
}

TEST(DeviceFile, ReadsWaitsAndReportsAVanishedDevice) {
    // The test exercises a read that times out on silence, a write with a zero byte, and both
    // calls after the far end closes.
    hvtest::FakeUsbPrinter printer(/*raw_sink=*/true);
    int error = 0;
    DeviceFile file = DeviceFile::Open(printer.node(), error);
    ASSERT_TRUE(file.valid()) << std::strerror(error);

    std::uint8_t buffer[16];
    auto r = file.Read(buffer, sizeof buffer, std::chrono::milliseconds(50));
    EXPECT_EQ(r.status, DeviceFile::Status::kTimedOut);

    const std::uint8_t bytes[] = {1, 2, 0, 3};
    r = file.WriteSome(bytes, sizeof bytes, std::chrono::milliseconds(1000));
    ASSERT_EQ(r.status, DeviceFile::Status::kDone);
    EXPECT_EQ(r.count, sizeof bytes);

    // Waiting for the bytes before closing keeps received() complete for the check that follows.
    ASSERT_TRUE(printer.WaitReceived(sizeof bytes));
    printer.CloseMaster();
    EXPECT_EQ(printer.received(), (hvtest::Bytes{1, 2, 0, 3}));
    // After CloseMaster the read must fail rather than return a zero-length kDone.
    r = file.Read(buffer, sizeof buffer, std::chrono::milliseconds(1000));
    EXPECT_EQ(r.status, DeviceFile::Status::kFailed);
    r = file.WriteSome(bytes, sizeof bytes, std::chrono::milliseconds(50));
    EXPECT_EQ(r.status, DeviceFile::Status::kFailed);

    // A missing path gives an invalid file and the open errno.
    DeviceFile missing = DeviceFile::Open("/nonexistent/usb/lp0", error);
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
