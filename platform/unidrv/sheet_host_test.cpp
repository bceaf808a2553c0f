/*
 * Drives SheetHost with FakeUi, a plug-in that records each call it gets into a Calls value; the
 * fixture points the global gCalls at its own Calls for each test. The tests check Build's call
 * order and the merge of the stored private part, a headless run whose apply pushes a form update
 * into the DEVMODE, the cap on OEM items, and the message each failing step of Open gives,
 * including refusals over folder and file ownership.
 */
#include "platform/unidrv/sheet_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/spooler.h"
#include "platform/ui/host.h"
#include "platform/unidrv/stored_devmode.h"
#include "testing/temp_root.h"

namespace {

using namespace hv::unidrv;
using hv::com::HRESULT;
using hv::com::S_OK;

// A UI plug-in that asks for two OEM items, hides nothing, adds one hooked page and records
// what the core calls it with; Apply pushes its item 0 to the core.
struct Calls {
    // Holds the names of the plug-in calls in the order they arrive, which the first test compares
    // exactly.
    std::vector<std::string> order;
    std::vector<std::uint32_t> pageReasons;
    std::vector<std::uint32_t> itemReasons;
    // Obtained through QueryInterface in PublishDriverInterface, which added a reference that the
    // fixture's destructor releases.
    IPrintOemDriverUI* helper = nullptr;
};
// The callbacks are plain function pointers with no context, so they reach the test's Calls
// through this global.
Calls* gCalls = nullptr;

// On apply it acts as a plug-in would: it sends form 4 through the helper and changes only its own
// item's selection.
std::int32_t ItemCallback(CallbackParam* p, OemCuiParam* block) {
    gCalls->itemReasons.push_back(p->reason);
    if (p->reason == cb::kApply) {
        OptItem form;
        form.dmPubId = dmpub::kForm;
        form.sel = 4;
        gCalls->helper->DrvUpdateUISetting(block, form);
        block->oemItems[0].sel = 7;
    }
    return cb::kActionNone;
}
std::int32_t PageCallback(CallbackParam* p) {
    gCalls->pageReasons.push_back(p->reason);
    return cb::kActionNone;
}

class FakeUi final : public IPrintOemUI {
  public:
    HRESULT QueryInterface(const hv::com::Guid&, void**) override { return hv::com::E_NOINTERFACE; }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return refs_;
    }
    HRESULT GetInfo(std::uint32_t, void*, std::uint32_t, std::uint32_t*) override { return S_OK; }
    // Mode 1 asks for 16 bytes and mode 2 fills them with 0xAB. Mode 4 copies the stored part over
    // them, so private bytes equal to the stored ones show that the merge was kept rather than the
    // defaults.
    HRESULT DevMode(std::uint32_t mode, UiDevModeParams* p) override {
        gCalls->order.push_back("DevMode " + std::to_string(mode));
        if (mode == 1)
            p->neededSize = 16;
        if (mode == 2)
            std::fill(p->oemOut.begin(), p->oemOut.end(), 0xAB);
        if (mode == 4)
            std::copy(p->oemIn.begin(), p->oemIn.end(), p->oemOut.begin());
        return S_OK;
    }
    HRESULT PublishDriverInterface(hv::com::IUnknown* helper) override {
        gCalls->order.push_back("Publish");
        void* out = nullptr;
        helper->QueryInterface(IID_IPrintOemDriverUI, &out);
        gCalls->helper = static_cast<IPrintOemDriverUI*>(out);
        return S_OK;
    }
    // A null oemItems marks the count call. On the items call it names both items, hides the
    // second, installs ItemCallback and hides the core's first item.
    HRESULT CommonUIProp(std::uint32_t, OemCuiParam* block) override {
        gCalls->order.push_back(block->oemItems ? "Items" : "Count");
        block->oemItemCount = items_;
        if (block->oemItems != nullptr) {
            block->oemItems[0].name = u"Mine";
            block->oemItems[1].name = u"Hidden";
            block->oemItems[1].flags = opt::kHide;
            block->callback = &ItemCallback;
            (*block->drvItems)[0].flags |= opt::kHide;
        }
        return S_OK;
    }
    // kInit adds a hooked page titled Mine and publishes data under id 1. The header sets
    // startPage 1, so the sheet opens on Mine.
    HRESULT DocumentPropertySheets(PropSheetInfo* info, std::intptr_t param) override {
        gCalls->order.push_back("Sheets " + std::to_string(info->reason));
        if (info->reason == psui::kInit) {
            CommonPage page;
            page.title = u"Mine";
            page.callback = &PageCallback;
            page.create = [] { return std::make_unique<Hooked<hv::ui::PropertyPage>>(); };
            info->sheet->AddPage(std::move(page));
            info->sheet->PublishData(1, {1, 2, 3});
        } else if (info->reason == psui::kGetInfoHeader) {
            reinterpret_cast<InfoHeader*>(param)->startPage = 1;
        }
        info->result = 1;
        return S_OK;
    }
    HRESULT DevicePropertySheets(PropSheetInfo* info, std::intptr_t) override {
        info->result = 1;
        return S_OK;
    }
    HRESULT DevQueryPrintEx() override { return S_OK; }
    HRESULT DeviceCapabilities() override { return S_OK; }
    HRESULT UpgradePrinter() override { return S_OK; }
    HRESULT PrinterEvent() override { return S_OK; }
    HRESULT DriverEvent() override { return S_OK; }
    HRESULT QueryColorProfile() override { return S_OK; }
    HRESULT FontInstallerDlgProc() override { return S_OK; }
    HRESULT UpdateExternalFonts() override { return S_OK; }
    std::uint32_t LastError() override { return 0; }

    // Public so that Make can set the item count for each test.
    std::uint32_t items_ = 2;

  private:
    // Starts at 1 because Adopt takes over the creation reference.
    std::uint32_t refs_ = 1;
};

class SheetHostTest : public ::testing::Test {
  protected:
    // ScopedHost installs the headless UI host for the lifetime of the test.
    SheetHostTest() : scoped_(ui_) { gCalls = &calls_; }
    ~SheetHostTest() override {
        if (calls_.helper)
            calls_.helper->Release();
        gCalls = nullptr;
    }
    // The host has no spooler, printer or model file, so Build decodes the given bytes directly.
    std::unique_ptr<SheetHost> Make(std::uint32_t items = 2) {
        auto* fake = new FakeUi;
        fake->items_ = items;
        return std::make_unique<SheetHost>(hv::com::ComPtr<IPrintOemUI>::Adopt(fake),
                                           SheetKind::Document, false);
    }

    hvtest::TempRoot root_;
    hv::ui::HeadlessHost ui_;
    hv::ui::ScopedHost scoped_;
    Calls calls_;
};

// The stored public part carries formIndex 2, and the private part is 16 bytes of 0x5C, the size
// FakeUi asks for.
TEST_F(SheetHostTest, BuildCallsThePlugInInTheCoresOrderAndMergesTheStoredPart) {
    auto host = Make();
    PublicDevMode stored;
    stored.formIndex = 2;
    const std::vector<std::uint8_t> priv(16, 0x5C);
    ASSERT_TRUE(host->Build(EncodeDevMode(stored, priv)).ok());
    EXPECT_EQ(calls_.order,
              (std::vector<std::string>{"Publish", "DevMode 1", "DevMode 2", "DevMode 4", "Count",
                                        "Items", "Sheets 0", "Sheets 1"}));
    EXPECT_EQ(host->publicDevMode().formIndex, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(host->oemDevMode().begin(), host->oemDevMode().end()),
              priv);
    // The two pages are the core option page at index 0 and Mine at index 1.
    ASSERT_EQ(host->sheet().pages().size(), 2u);
    EXPECT_EQ(host->sheet().pages()[1]->title(), u"Mine");
    EXPECT_EQ(host->QueryData(1), (std::vector<std::uint8_t>{1, 2, 3}));
    // Id 2 was never published.
    EXPECT_FALSE(host->QueryData(2));
}

TEST_F(SheetHostTest, ARunPassesActivationAndApplyAndTheUpdateReachesTheDevMode) {
    auto host = Make();
    ASSERT_TRUE(host->Build().ok());
    // The sheet opens on Mine because of startPage 1. The script first switches to the option
    // page, then presses OK, so each callback sees activate, deactivate and apply.
    ui_.SetIdleScript([&](hv::ui::Dialog& d) {
        auto& sheet = static_cast<hv::ui::PropertySheet&>(d);
        if (sheet.activeIndex() == 1) {
            sheet.SetActivePage(0);
            return true;
        }
        sheet.OnOK();
        return true;
    });
    ASSERT_TRUE(host->Run());
    EXPECT_EQ(calls_.pageReasons,
              (std::vector<std::uint32_t>{cb::kSetActive, cb::kKillActive, cb::kApply}));
    EXPECT_EQ(calls_.itemReasons,
              (std::vector<std::uint32_t>{cb::kSetActive, cb::kKillActive, cb::kApply}));
    // The only update is the form that ItemCallback pushes on apply.
    ASSERT_EQ(host->updates().size(), 1u);
    EXPECT_EQ(host->updates()[0].dmPubId, dmpub::kForm);
    EXPECT_EQ(host->publicDevMode().formIndex, 4);
    // A round trip through the encoding shows that Store would write form 4.
    const auto stored = DecodeDevMode(host->EncodedDevMode(), nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->publicPart.formIndex, 4);
    // The option page lists what is not hidden: the core's items but the first, and "Mine".
    auto* list = host->optionPage()->Item(kIdItemList);
    ASSERT_NE(list, nullptr);
    // There are 10 core items; with the first hidden, 9 are listed, and adding "Mine" gives 10,
    // the core count again.
    EXPECT_EQ(list->count(), static_cast<int>(host->coreItems().size()));
    EXPECT_EQ(list->items().back().text, u"Mine");
}

TEST_F(SheetHostTest, APlugInAskingForTooManyItemsFails) {
    auto host = Make(1000);
    // 1000 exceeds the limit of 64.
    EXPECT_EQ(host->Build().error, SheetError::kPlugin);
}

TEST_F(SheetHostTest, OpenNamesWhatIsMissing) {
    auto& api = hv::spooler::System();
    // Sets up printer P on a file port with driver Drv, so that only the model file and the
    // plug-in vary between cases.
    ASSERT_TRUE(api.AddDriver({"Drv"}));
    hv::spooler::PortInfo port;
    port.name = "FILE1:";
    port.monitor = "Local Port";
    port.file = (root_.path() / "spooler" / "out.bin").string();
    ASSERT_TRUE(api.AddPort(port));
    hv::spooler::PrinterInfo p;
    p.name = "P";
    p.port = "FILE1:";
    p.driver = "Drv";
    ASSERT_TRUE(api.AddPrinter(p));
    struct Case {
        const char* printer;
        const char* model;  // null: none written
        SheetError error;
        const char* says;
    };
    const Case cases[] = {
        {"Nobody", nullptr, SheetError::kUnknownPrinter, "Nobody"},
        {"P", nullptr, SheetError::kNoUiPlugin, "model file"},
        {"P", "render-plugin R.so\nresolution 1 100 1200 1200\nform 0 1 1 f\n",
         SheetError::kNoUiPlugin, "no UI plug-in"},
        {"P", "render-plugin R.so\nui-plugin U.so\nresolution 1 100 1200 1200\nform 0 1 1 f\n",
         SheetError::kNoUiPlugin, "U.so"},
    };
    // Each case overwrites the same Drv.model, so the cases build on each other in order.
    for (const Case& c : cases) {
        if (c.model)
            hvtest::WriteFile(hv::folders::DriverDir() / "Drv.model", c.model);
        SheetStatus s;
        EXPECT_FALSE(SheetHost::Open(api, c.printer, SheetKind::Document, &s)) << c.says;
        EXPECT_EQ(s.error, c.error) << c.says;
        EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
    }
    // A plug-in another user could have put there is never loaded: the module never runs.
    const std::filesystem::path module = hv::folders::DriverDir() / "U.so";
    // The file is a regular file so that it passes the path check, leaving trust as the only
    // expected reason for refusal.
    hvtest::WriteFile(module, "not even a module");
    const auto refused = [&](const std::string& says) {
        SheetStatus s;
        EXPECT_FALSE(SheetHost::Open(api, "P", SheetKind::Document, &s)) << says;
        EXPECT_EQ(s.error, SheetError::kNoUiPlugin) << says;
        EXPECT_NE(s.message.find(says), std::string::npos) << s.message;
    };
    // A group-writable driver folder is refused. The mode is restored afterward so that the
    // ownership check can be reached.
    ASSERT_EQ(::chmod(hv::folders::DriverDir().c_str(), 0775), 0);
    refused(hv::folders::DriverDir().string() + " is writable by its group");
    ASSERT_EQ(::chmod(hv::folders::DriverDir().c_str(), 0755), 0);
    // Changing a file's owner needs root, so this case runs only as root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(module.c_str(), 54321, 0), 0);
        refused(module.string() + " is owned by user 54321, not by you");
    }
}

}  // namespace
