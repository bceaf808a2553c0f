// The tools' build pads every command packet by its one rule, whatever model the printer is, and
// never asks the connector which model or printer it serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "commands/firmware.h"
#include "hvbidi.h"
#include "protocol/packet.h"
#include "testing/fake_printer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"
#include "transport/connector.h"

namespace HvBidi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A connector that names a model with the small padding block and counts every question about
// the model or the printer.
class ModelSpy : public communications::Connector {
  public:
    ModelSpy() : Connector("Orvanta HVQ-2") {}
    std::string GetDeviceId() override {
        ++asked;
        return "MFG:Orvanta;MDL:HVQ-2xx;";
    }
    std::unique_ptr<communications::Stream> OpenUsbStream() override { return nullptr; }
    std::unique_ptr<communications::Stream> OpenNetworkStream(std::uint16_t) override {
        return nullptr;
    }
    bool IsReachable() override { return true; }
    std::int32_t ProtocolKind() override { return communications::kProtocolUsb; }
    std::uint32_t MaxPacketSize() override { return 512; }
    std::string ModelName() override {
        ++asked;
        return "HVQ-2xx";
    }
    int asked = 0;
};

struct Case {
    const char* name;
    Packet packet;
    std::size_t end_record;  // offset just past the end record
    std::size_t size;
};

hvbidi_firmware_part Part(const Bytes& data) {
    return hvbidi_firmware_part{1, 0, 0x01020003u, static_cast<std::uint32_t>(data.size()),
                                data.data()};
}

TEST(ToolPadding, EveryPacketEndsOnAMultipleOf10240AndTheModelIsNeverAsked) {
    const Bytes firmware(9000, 0x5A);
    const hvbidi_firmware_part parts[] = {Part(firmware)};
    // 2432 + 32 + 16 + 8 + 15944 = 18432; with the 2048 tail exactly 20480.
    const Case cases[] = {
        {"identifiers query", Packet::Request(9).Add(22, Bytes(8, 0)).Add(108, Bytes(8, 0)),
         2432 + 32 + 16 + 16 + 16, 10240},
        {"exactly 20480 before the fill", Packet::Request(9).Add(22, Bytes(15944, 0)), 18432,
         30720},
        {"firmware update over 10240", MakeUpdateFirmwareCommand(parts, 1, 9), 0, 20480},
        {"no fields", Packet::Request(9), 2432 + 32 + 16, 10240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelSpy spy;
        const Bytes out = EncodePacket(c.packet, spy);
        EXPECT_EQ(spy.asked, 0);
        ASSERT_EQ(out.size(), c.size);
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2432, [](auto b) { return b == 0; }));
        EXPECT_EQ(std::memcmp(&out[2432], "\x1B|10@\x0C\x43", 7), 0);
        // The end record sits where the fields end, and only zeros follow it: at least 2049.
        std::size_t end = c.end_record;
        if (end == 0) {
            end = 2432 + 32 + 16;
            for (const Field& f : c.packet.fields) {
                end += kRecordHeadSize + f.command.data.size();
            }
        }
        EXPECT_EQ(std::memcmp(&out[end - 16], "\x1B|10$", 5), 0);
        EXPECT_GE(out.size() - end, 2049u);
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(end), out.end(),
                                [](auto b) { return b == 0; }));
    }
}

// The same printer model pads differently in the shared library: the table shows what the rule
// replaces.
TEST(ToolPadding, DiffersFromTheSmallBlockModelRule) {
    const Packet p = Packet::Request(9).Add(22, Bytes(8, 0)).Add(108, Bytes(8, 0));
    EXPECT_EQ(EncodePacket(p, PrinterModel::kHvq880).size(), 6144u);
    ModelSpy spy;
    EXPECT_EQ(EncodePacket(p, spy).size(), 10240u);
}

// Through the export on a spooler printer of the HVQ-9 driver (small-block padding in the
// shared library): the printer receives 10240 bytes with the packet after 2432 zero bytes.
TEST(ToolPadding, OnTheWireThroughTheExport) {
    hvtest::TempRoot root;
    hvtest::FakePrinter printer;
    printer.On(108, {{hvtest::RecordBuilder(60)
                          .Result(0)
                          .FixedText("123456789012345678", 18)
                          .FixedText("A1234567", 18)
                          .Append({0, 0x11, 0x22, 0x33, 0x44, 0x55})},
                     {}});
    ASSERT_TRUE(
        hvtest::AddSpoolerPrinter("HVQ-9 on the network", hvtest::TcpPort(printer.address())));

    hvbidi_error_tag error{-5, "stale"};
    hvbidi_printer_tag* handle = hvbidi_open_printer("HVQ-9 on the network", &error);
    ASSERT_NE(handle, nullptr);
    const char* text = hvbidi_fetch_identifiers(handle, &error);
    hvbidi_close_printer(handle);
    ASSERT_EQ(error.code, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text,
                 R"({"digits_18_code":"123456789012345678","mac_address":"00:11:22:33:44:55",)"
                 R"("serial_number":"A1234567"})");
    hvbidi_free_string(text);
    const auto requests = printer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].frame_length, 10240u);
    EXPECT_EQ(requests[0].leading_zeros, 2432u);
}

}  // namespace
}  // namespace HvBidi
