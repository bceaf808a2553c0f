// The updater's printer steps on the tools' archive against the fake printer behind a spooler
// printer on a TCP/IP port: a generated package reaches the wire as one part record per older
// part, and the verification reads the versions again.
#include <gtest/gtest.h>

#include "package_writer.h"
#include "platform/bytes.h"
#include "testing/fake_printer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"
#include "update.h"

namespace firmup {
namespace {

using hvtest::RecordBuilder;

constexpr std::uint16_t kIdentifiersRequest = 108;
constexpr std::uint16_t kVersionsRequest = 27;
constexpr std::uint16_t kMaintenanceRequest = 22;
constexpr std::uint16_t kPartRecord = 26;

// The version reply: main, actuators 1-3, message, test print, four heads, LCD.
hvtest::Record Versions(std::uint32_t main, std::uint32_t actuator, std::uint32_t head) {
    RecordBuilder b(4);
    b.Result(0);
    const std::pair<std::uint16_t, std::uint32_t> entries[] = {
        {256, main},       {512, actuator},    {513, actuator},   {514, actuator},
        {768, 0x09000000}, {1280, 0x09000000}, {1536, head},      {1537, head},
        {1538, head},      {1539, head},       {1792, 0x09000000}};
    for (const auto& [tag, version] : entries)
        b.BE16(tag).Zeros(2).BE32(version).Zeros(8);
    return b;
}

// The sum of the data's big-endian words, the last one padded with zeros.
std::uint32_t WordSum(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> padded = data;
    padded.resize((data.size() + 3) / 4 * 4, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < padded.size(); i += 4)
        sum += hv::bytes::LoadBE32(padded.data() + i);
    return sum;
}

TEST(UpdateOnTheFakePrinter, OlderPartsGoOutAsPartRecordsAndAreVerified) {
    hvtest::TempRoot root;
    writer::PackageRecipe recipe;
    const std::uint32_t sizes[kPartCount] = {9, 3, 4, 5, 6, 7};
    for (std::size_t i = 0; i < kPartCount; ++i)
        recipe.parts[i] = {0x01020003, sizes[i]};
    FirmwarePackage package;
    ASSERT_TRUE(writer::WritePackage(root.path() / "p.zfu", recipe));
    ASSERT_TRUE(package.ValidatePackage(root.path() / "p.zfu"));

    hvtest::FakePrinter printer;
    printer.On(kIdentifiersRequest, {{RecordBuilder(60)
                                          .Result(0)
                                          .FixedText("ohv90nbj2000032ABC", 18)
                                          .FixedText("SN-0001", 18)
                                          .Zeros(6)},
                                     {}});
    printer.On(kVersionsRequest, {{Versions(0x01000000, 0x01020003, 0x01000000)}, {}});
    printer.On(kMaintenanceRequest, {{RecordBuilder(48).Result(0).Zeros(12)}, {}});
    printer.On(kPartRecord, {{}, {}});
    ASSERT_TRUE(hvtest::AddSpoolerPrinter("HVQ-9 Werk", hvtest::TcpPort(printer.address())));

    FirmwareUpdate update(package);
    update.SetPrinterName("HVQ-9 Werk");
    EXPECT_EQ(update.NextOnPrinterPage(false).page, kConfirmPage);
    EXPECT_EQ(update.NextOnConfirmPage().page, kRestartPage);

    // Main PCB and head are older; the actuator, message, test print and LCD are not.
    const std::vector<hvtest::Request> requests = printer.requests();
    ASSERT_FALSE(requests.empty());
    const auto& records = requests.back().records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].tag, kMaintenanceRequest);
    const std::pair<std::size_t, std::int32_t> sent[] = {{0, 1}, {4, 6}};
    for (std::size_t r = 0; r < 2; ++r) {
        const auto [index, type] = sent[r];
        SCOPED_TRACE(type);
        const hvtest::Record& record = records[r + 1];
        const auto data = writer::PartData(index, sizes[index]);
        ASSERT_EQ(record.tag, kPartRecord);
        ASSERT_EQ(record.data.size(), data.size() + 16);
        EXPECT_EQ(record.data[0], type);
        EXPECT_EQ(record.data[1], 0);
        EXPECT_EQ(hv::bytes::LoadBE32(record.data.data() + 4), sizes[index]);
        EXPECT_EQ(hv::bytes::LoadBE32(record.data.data() + 8), 0x01020003u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), record.data.begin() + 12));
        EXPECT_EQ(hv::bytes::LoadBE32(record.data.data() + 12 + data.size()), WordSum(data));
    }

    // After the restart one head still reports the old version: the update failed.
    printer.On(kVersionsRequest, {{Versions(0x01020003, 0x01020003, 0x01000000)}, {}});
    EXPECT_EQ(update.NextOnRestartPage().message, msg::kUpdateFailed);
    printer.On(kVersionsRequest, {{Versions(0x01020003, 0x01020003, 0x01020003)}, {}});
    const PageOutcome done = update.NextOnRestartPage();
    EXPECT_EQ(done.page, kFinishPage);
    EXPECT_EQ(done.message, 0u);
}

}  // namespace
}  // namespace firmup
