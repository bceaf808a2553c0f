// The wizard as a user meets it with the fake printer the README offers: the printer on a TCP/IP
// port of its own, listed on the start page, then Log Data Retrieval and the colour heads
// adjustment walked to their last page through the tools' library, the fake printer playing the
// state it starts with.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app.h"
#include "builtin_jobs.h"
#include "log_fetch_wait_testing.h"
#include "log_pages.h"
#include "main_page.h"
#include "maintenance_sheet.h"
#include "platform/ui/headless_windows.h"
#include "platform/ui/host.h"
#include "platform/ui/sheet.h"
#include "testing/fake_printer.h"
#include "testing/loopback.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace maintenance {
namespace {

namespace fs = std::filesystem;

class WizardOnTheFakePrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        hvtest::LoadPrinterState(printer_.script());
        int error = 0;
        hv::UniqueFd fd =
            hvtest::ListenTcp(printer_.address(), hvtest::RawPortHandler::kPort, error);
        ASSERT_TRUE(fd) << error;
        rawListener_ = std::make_unique<hvtest::Listener>(std::move(fd), raw_);
        ASSERT_TRUE(hvtest::AddSpoolerPrinter("HVQ-9 Shop", hvtest::TcpPort(printer_.address())));
        app_.Configure("/opt/hvq9/HVQ9Maintenance", u"");
        sheet_.Printer().SetJobSender(
            [](const std::u16string& name, std::uint16_t id) { return SendBuiltInJob(name, id); });
        ASSERT_TRUE(sheet_.Create());
    }
    void TearDown() override { sheet_.DestroyWindow(); }

    int Active() const { return sheet_.activePage()->templateId(); }
    hv::ui::PropertyPage& Page() const { return *sheet_.activePage(); }
    void Next() {
        windows_.host.Advance(60);  // the deferred buttons arrive 50 ms after a page asks
        ASSERT_TRUE(sheet_.Item(hv::ui::kIdWizNext)->enabled()) << "on page " << Active();
        sheet_.UserClick(hv::ui::kIdWizNext);
        hv::ui::DeliverPostedMessages();
    }
    // The start page lists the printer; the procedure is chosen there.
    void Choose(int radio) {
        ASSERT_EQ(Active(), kStartPage);
        auto& start = dynamic_cast<CMainPage&>(Page());
        ASSERT_EQ(start.model().printers().size(), 1u);
        EXPECT_EQ(start.model().printers()[0].name, "HVQ-9 Shop");
        start.panel().UserClick(radio);
        Next();
    }
    // Each page in order: a confirmation box ticked and a result page answered Yes, as the
    // operator does, then Next.
    void Walk(const std::vector<int>& pages) {
        for (const int id : pages) {
            ASSERT_EQ(Active(), id);
            windows_.host.Advance(60);
            for (const int tick : {1181, 1017}) {
                if (Page().Item(tick) != nullptr && Page().Item(tick)->visible()) {
                    Page().UserClick(tick);
                }
            }
            ASSERT_NO_FATAL_FAILURE(Next());
        }
    }

    hvtest::TempRoot root_;
    hvtest::FakePrinter printer_;
    hvtest::RawPortHandler raw_;
    std::unique_ptr<hvtest::Listener> rawListener_;
    hv::ui::HeadlessWindows windows_;
    CYuktToolApp app_;
    CYuktSheet sheet_{app_.demoMode(), u"HVQ9Maintenance"};
};

TEST_F(WizardOnTheFakePrinter, LogDataRetrievalSavesTheWholeLog) {
    const fs::path documents = root_.path() / "Documents";
    fs::create_directories(documents);
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);

    ASSERT_NO_FATAL_FAILURE(Choose(1047));
    ASSERT_EQ(Active(), 120);
    ASSERT_NO_FATAL_FAILURE(Next());
    ASSERT_EQ(Active(), 121);
    ASSERT_NO_FATAL_FAILURE(AwaitLogFetch(dynamic_cast<CLog2Page&>(Page())));
    windows_.host.Advance(60);
    const std::u16string path = sheet_.State().logFilePath;
    EXPECT_EQ(Page().ItemText(kLogStatus),
              path + u"\nA Log File was successfully created. Thanks for your cooperation.");
    EXPECT_EQ(Page().Item(kLogProgress)->pos(), kLogSteps);
    // The serial number's last four of eight name the file; it holds the printer's whole log.
    const fs::path file = hv::ui::ToUtf8(path);
    EXPECT_EQ(file.parent_path(), documents);
    EXPECT_TRUE(file.filename().string().starts_with("HVQ9_xxxx0001_")) << file;
    EXPECT_EQ(hvtest::ReadFile(file),
              "HVQ-9 fake printer log\r\nserial FAKE0001, firmware 01.00.0001\r\n"
              "no errors recorded\r\n");
    ASSERT_NO_FATAL_FAILURE(Next());
    EXPECT_EQ(Active(), kStartPage);
    EXPECT_TRUE(windows_.prompts.boxes().empty());
    EXPECT_TRUE(printer_.errors().empty());
    unsetenv("XDG_DOCUMENTS_DIR");
}

TEST_F(WizardOnTheFakePrinter, ColourHeadsAdjustmentRunsToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(Choose(1053));
    ASSERT_NO_FATAL_FAILURE(Walk({159, 160, 161, 162, 163, 164}));
    EXPECT_EQ(Active(), kStartPage);
    ASSERT_FALSE(windows_.prompts.boxes().empty());
    EXPECT_EQ(windows_.prompts.boxes().back().text,
              u"Color adjustments between the two color heads have been completed.\nReturn to "
              u"Main screen.");
    // The check pattern went through the spooler to the printer's raw port, the adjustment to
    // its command port, and the printer took both.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (raw_.received().empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(raw_.jobs().empty());
    bool adjusted = false;
    for (const hvtest::Request& r : printer_.requests()) {
        for (const hvtest::Record& record : r.records) {
            adjusted = adjusted || record.tag == 116;
        }
    }
    EXPECT_TRUE(adjusted);
    EXPECT_TRUE(printer_.errors().empty());
}

}  // namespace
}  // namespace maintenance
