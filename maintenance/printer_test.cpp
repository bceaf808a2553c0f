// Three of the sheet's wrappers on the tools' archive, against the fake printer behind a
// spooler printer on a TCP/IP port: names and texts cross as UTF-8, every packet is padded by
// the tools' rule.
#include <gtest/gtest.h>

#include "app.h"
#include "maintenance_sheet.h"
#include "platform/ui/host.h"
#include "testing/fake_printer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace maintenance {
namespace {

TEST(SheetOnTheFakePrinter, HostNameRoundTripAndIpConfiguration) {
    hvtest::TempRoot root;
    hvtest::FakePrinter printer;
    printer.On(22, {{hvtest::RecordBuilder(48).Result(0)}, {}});
    printer.On(74, {{hvtest::RecordBuilder(63).Result(0).Zeros(4)}, {}});
    printer.On(75, {{hvtest::RecordBuilder(64).Result(0).FixedText("Drucker-\xC3\x84", 32)}, {}});
    printer.On(77, {{hvtest::RecordBuilder(66).Result(0).BE32(1)}, {}});
    ASSERT_TRUE(hvtest::AddSpoolerPrinter("HVQ-9 \xC3\x9C", hvtest::TcpPort(printer.address())));

    hv::ui::HeadlessHost host;
    hv::ui::ScopedHost scopedHost(host);
    CYuktToolApp app;
    app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
    CYuktSheet sheet(app.demoMode(), u"HVQ9Maintenance");
    sheet.State().printerName = u"HVQ-9 \u00DC";

    EXPECT_EQ(sheet.Printer().UpdateHostname(u"Neu-\u00C4"), 0);
    EXPECT_EQ(sheet.Printer().FetchHostname(), 0);
    EXPECT_EQ(sheet.State().hostName, u"Drucker-\u00C4");
    EXPECT_EQ(sheet.Printer().FetchIpAddressConfiguration(), 0);
    const std::uint8_t configuration = sheet.State().ipConfiguration;
    EXPECT_EQ(configuration, 1);

    const std::vector<hvtest::Request> requests = printer.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const hvtest::Request& r : requests) {
        EXPECT_EQ(r.frame_length % 10240, 0u);
        EXPECT_EQ(r.leading_zeros, 2432u);
    }
    ASSERT_EQ(requests[0].records.size(), 2u);
    EXPECT_EQ(requests[0].records[1].tag, 74);
    const hvtest::Bytes& name = requests[0].records[1].data;
    ASSERT_EQ(name.size(), 32u);
    EXPECT_EQ(std::string(name.begin(), name.begin() + 7), std::string("Neu-\xC3\x84\0", 7));

    // A printer that closes the connection without a reply is a communication failure.
    hvtest::Fault cut;
    cut.close_without_reply = true;
    printer.FaultNext(cut);
    EXPECT_EQ(sheet.Printer().FetchHostname(), 1006);
    EXPECT_EQ(sheet.State().hostName, u"Drucker-\u00C4");
}

}  // namespace
}  // namespace maintenance
