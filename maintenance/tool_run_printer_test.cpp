// The tool against the fake printer over TCP, through a spooler printer on a TCP/IP port as an
// operator would have it: the identifiers, one adjustment written, and one check-pattern job
// that reaches the printer's raw port byte for byte.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "app.h"
#include "builtin_jobs.h"
#include "maintenance_sheet.h"
#include "platform/ui/host.h"
#include "testing/fake_printer.h"
#include "testing/loopback.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace maintenance {
namespace {

constexpr std::uint16_t kRawPort = 9100;

// The printer's raw job port: keeps what each connection sent until it closed.
class RawPortSink : public hvtest::PortHandler {
  public:
    explicit RawPortSink(const std::string& address) {
        int error = 0;
        hv::UniqueFd fd = hvtest::ListenTcp(address, kRawPort, error, 4);
        if (!fd) {
            return;
        }
        listener_ = std::make_unique<hvtest::Listener>(std::move(fd), *this);
    }
    bool listening() const { return listener_ != nullptr; }

    void Serve(hvtest::PeerConnection& connection) override {
        hvtest::Bytes job;
        std::uint8_t chunk[65536];
        while (const std::size_t n = connection.ReadSome(chunk, sizeof chunk)) {
            job.insert(job.end(), chunk, chunk + n);
        }
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        arrived_.notify_all();
    }
    // The jobs received so far, after waiting at most `limit` for `count` of them.
    std::vector<hvtest::Bytes> WaitForJobs(std::size_t count, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, limit, [&] { return jobs_.size() >= count; });
        return jobs_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<hvtest::Bytes> jobs_;
    std::unique_ptr<hvtest::Listener> listener_;  // last: stops before the rest goes
};

hvtest::Record IdentifiersReply() {
    return hvtest::RecordBuilder(60)
        .Result(0)
        .FixedText("OHVQ224H0001234", 18)
        .FixedText("A1234567", 18)
        .Append({0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
}

TEST(ToolOnTheFakePrinter, IdentifiersAdjustmentAndCheckPattern) {
    hvtest::TempRoot root;
    hvtest::FakePrinter printer;
    RawPortSink raw(printer.address());
    ASSERT_TRUE(raw.listening());
    // The maintenance-mode record that leads every request, and the identifiers.
    printer.On(22, {{hvtest::RecordBuilder(48).Result(0)}, {}});
    printer.On(108, {{IdentifiersReply()}, {}});
    printer.On(116, {{hvtest::RecordBuilder(97).Result(0).Zeros(12)}, {}});
    ASSERT_TRUE(hvtest::AddSpoolerPrinter("HVQ-9 Bench", hvtest::TcpPort(printer.address())));

    hv::ui::HeadlessHost host;
    hv::ui::ScopedHost scopedHost(host);
    CYuktToolApp app;
    app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
    CYuktSheet sheet(app.demoMode(), u"HVQ9Maintenance");
    sheet.Printer().SetJobSender(
        [](const std::u16string& name, std::uint16_t id) { return SendBuiltInJob(name, id); });
    sheet.State().printerName = u"HVQ-9 Bench";

    std::u16string code, serial, mac;
    ASSERT_EQ(sheet.Printer().FetchIdentifiers(code, serial, mac), 0);
    EXPECT_EQ(code, u"OHVQ224H0001234");
    EXPECT_EQ(serial, u"A1234567");
    EXPECT_EQ(mac, u"00:1b:2c:3d:4e:5f");

    // The colour heads' adjustment of "-2": head A -2, head B +2.
    ASSERT_EQ(sheet.Printer().UpdateVRatingAdjustment(0xFE, 0x02), 0);
    const std::vector<hvtest::Request> requests = printer.requests();
    ASSERT_EQ(requests.size(), 2u);
    const hvtest::Record& adjustment = requests[1].records.back();
    EXPECT_EQ(adjustment.tag, 116);
    EXPECT_EQ(adjustment.data, (hvtest::Bytes{0, 0, 0xFE, 0x02, 0, 0, 0, 0}));
    EXPECT_TRUE(printer.errors().empty());

    // The colour adjustment's pattern goes through the spooler to the raw port unchanged.
    ASSERT_EQ(sheet.Printer().PrintCheckPattern(178), 0);
    const auto jobs = raw.WaitForJobs(1, std::chrono::seconds(20));
    ASSERT_EQ(jobs.size(), 1u);
    const auto resource =
        hv::resources::FindBinary({"HVQ9Maintenance", {}, ToolBinaries()}, "ZNP", 178);
    ASSERT_TRUE(resource);
    EXPECT_EQ(jobs[0], hvtest::Bytes(resource->begin(), resource->end()));
    EXPECT_EQ(printer.requests().size(), 2u);  // nothing more on the command port
}

}  // namespace
}  // namespace maintenance
