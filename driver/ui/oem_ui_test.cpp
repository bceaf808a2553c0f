/*
 * Tests the UI plug-in object's GetInfo answers, its nothrow creation, the document and device
 * sheets built through a headless sheet host, the settings page's start-page switch and Apply, and
 * the module's C entries. A replacement nothrow operator new lets one test make allocation fail.
 * The OemUiSheet fixture installs a headless UI host and writes a four-entry form list into the
 * driver folder. It builds each sheet from a public DEVMODE and the default private part.
 */
#include "driver/ui/oem_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/setup.h"
#include "driver/common/private_devmode.h"
#include "platform/com/loader.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/ui/host.h"
#include "platform/unidrv/sheet_host.h"
#include "platform/unidrv/stored_devmode.h"
#include "settings_page/settings_page.h"
#include "testing/temp_root.h"

namespace {
// While set, allocations that may fail without throwing fail.
std::atomic<bool> gNoMemory{false};
}  // namespace

// Replaces the nothrow form for the whole test binary. While gNoMemory is set it returns null.
// Otherwise it forwards to the throwing form and turns any exception into null, as the nothrow
// contract requires.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gNoMemory)
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

namespace un = hv::unidrv;
namespace dm = drvcommon::dm;
using hv::com::E_FAIL;
using hv::com::HRESULT;
using hv::com::S_OK;

// Adopt takes over the reference NewOemUI returns, so the ComPtr's release is the only one.
hv::com::ComPtr<un::IPrintOemUI> NewUi() {
    return hv::com::ComPtr<un::IPrintOemUI>::Adopt(hvq9ui::NewOemUI());
}

// The factory behind the module's C entry allocates without throwing: lacking memory is an
// answer (E_OUTOFMEMORY), not an exception across the boundary.
TEST(OemUiServer, TheUiObjectIsMadeWithoutThrowing) {
    gNoMemory = true;
    un::IPrintOemUI* ui = hvq9ui::NewOemUI();
    // Cleared right after the one allocation so later nothrow allocations behave normally.
    gNoMemory = false;
    EXPECT_EQ(ui, nullptr);
    // Released only if creation unexpectedly succeeded, so a failing check leaks nothing.
    if (ui)
        ui->Release();
}

TEST(OemUiGetInfo, AnswersByModeAndBuffer) {
    struct Case {
        std::uint32_t mode;
        std::uint32_t size;
        bool neededPointer;
        HRESULT hr;
        std::uint32_t needed;
        std::uint32_t error;  // after a failure
        std::uint32_t value;  // after success
    };
    // Each row traces the order of checks. {4,2} fails on the buffer with needed 4 because the
    // size check comes before the mode-4 answer. {2,4} and the row without a needed pointer fail
    // validation first, so needed keeps its sentinel 99.
    const Case cases[] = {
        {1, 4, true, S_OK, 4, 0, 0x4D534654},
        {3, 4, true, S_OK, 4, 0, 1},
        {1, 3, true, E_FAIL, 4, un::kErrorInsufficientBuffer, 0},
        {3, 0, true, E_FAIL, 4, un::kErrorInsufficientBuffer, 0},
        {4, 4, true, E_FAIL, 0, un::kErrorNotSupported, 0},
        {4, 2, true, E_FAIL, 4, un::kErrorInsufficientBuffer, 0},
        {2, 4, true, E_FAIL, 99, un::kErrorInvalidParameter, 0},
        {1, 4, false, E_FAIL, 99, un::kErrorInvalidParameter, 0},
    };
    auto ui = NewUi();
    for (const Case& c : cases) {
        std::uint32_t buffer = 0;
        // 99 is a sentinel that shows whether GetInfo wrote needed at all.
        std::uint32_t needed = 99;
        const HRESULT hr =
            ui->GetInfo(c.mode, &buffer, c.size, c.neededPointer ? &needed : nullptr);
        EXPECT_EQ(hr, c.hr) << "mode " << c.mode << " size " << c.size;
        if (c.neededPointer) {
            EXPECT_EQ(needed, c.needed) << "mode " << c.mode << " size " << c.size;
        }
        if (hr == S_OK) {
            EXPECT_EQ(buffer, c.value);
        } else {
            // LastError is checked only after failures, since success sets no error.
            EXPECT_EQ(ui->LastError(), c.error) << "mode " << c.mode;
        }
    }
    EXPECT_EQ(ui->DevQueryPrintEx(), hv::com::E_NOTIMPL);
    EXPECT_EQ(ui->UpdateExternalFonts(), hv::com::E_NOTIMPL);
}

class OemUiSheet : public ::testing::Test {
  protected:
    // Members are built in declaration order (root_, ui_, scoped_), so ui_ exists before scoped_
    // installs it and is destroyed after it.
    OemUiSheet() : scoped_(ui_) {
        hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9.znpi",
                          "list\nNum:4\n200,10 x 12,1,2,3,4\n201,14 x 16,1,2,3,4\n"
                          "202,16 x 18,1,2,3,4\n203,16 x 21,1,2,3,4\n");
    }
    // CommonUIProp records the core form selection process-wide, so it is reset to keep one test's
    // value out of the next.
    ~OemUiSheet() override { settings_page::SetCoreFormSelection(std::nullopt); }

    std::unique_ptr<un::SheetHost> Build(un::SheetKind kind, bool userDefault = false,
                                         std::int32_t form = 1) {
        // Each sheet gets a fresh plug-in object. The stored DEVMODE is the encoded public part
        // with the requested form index plus the default private part.
        auto host = std::make_unique<un::SheetHost>(NewUi(), kind, userDefault);
        un::PublicDevMode p;
        p.formIndex = form;
        const auto priv = drvcommon::OemPrivateDevMode::Defaults();
        EXPECT_TRUE(host->Build(un::EncodeDevMode(p, priv.bytes())).ok());
        return host;
    }
    // The page's DEVMODE, found through the block the plug-in published.
    drvcommon::OemPrivateDevMode& PageDevMode(un::SheetHost& host) {
        const auto bytes = host.QueryData(settings_page::kParamDataBlock);
        EXPECT_TRUE(bytes && bytes->size() == sizeof(void*));
        settings_page::PageParamBlock* block = nullptr;
        // The data block holds the parameter block's address as raw bytes, so it is copied out
        // rather than cast.
        std::memcpy(&block, bytes->data(), sizeof block);
        return *block->devmode;
    }
    std::uint32_t StoredPrivate(un::SheetHost& host, drvcommon::Field f) {
        auto d = drvcommon::OemPrivateDevMode::FromBytes(host.oemDevMode());
        // 0xFFFFFFFF marks stored bytes that do not parse, a value none of the expectations
        // accept.
        return d ? d->U32(f) : 0xFFFFFFFFu;
    }

    hvtest::TempRoot root_;
    hv::ui::HeadlessHost ui_;
    hv::ui::ScopedHost scoped_;
};

TEST_F(OemUiSheet, DocumentPropertiesTrimTheCoreItemsAndAddTheCopyCountItem) {
    un::OemCuiParam probe;
    std::vector<un::OptItem> items(1);
    probe.drvItems = &items;
    // A probe block with no item array asks only how many items the plug-in adds; here that is
    // one.
    ASSERT_EQ(hvq9ui::CommonUIProp(un::kDocumentProperties, &probe, nullptr), S_OK);
    EXPECT_EQ(probe.oemItemCount, 1u);  // asked without an array

    auto host = Build(un::SheetKind::Document);
    std::int32_t own = 0;
    // Media type and quality stay visible, and colour is hidden and disabled. Items without a
    // public id are hidden and numbered by ownId 0, 1, in order. Every other item is hidden but
    // left enabled.
    for (const un::OptItem& i : host->coreItems()) {
        const bool hidden = i.flags & un::opt::kHide;
        const bool disabled = i.flags & un::opt::kDisabled;
        switch (i.dmPubId) {
            case un::dmpub::kMediaType:
            case un::dmpub::kQuality:
                EXPECT_FALSE(hidden) << i.dmPubId;
                break;
            case un::dmpub::kColour:
                EXPECT_TRUE(hidden && disabled);
                break;
            case un::dmpub::kNone:
                EXPECT_TRUE(hidden);
                EXPECT_EQ(i.ownId, own++);
                break;
            default:
                EXPECT_TRUE(hidden && !disabled) << i.dmPubId;
        }
    }
    EXPECT_EQ(own, 2);
    ASSERT_EQ(host->oemItems().size(), 1u);
    const un::OptItem& copy = host->oemItems()[0];
    EXPECT_EQ(copy.name, u"CopyCount");
    EXPECT_EQ(copy.type, un::OptType::UpDown);
    EXPECT_EQ(copy.level, 1);
    EXPECT_EQ(copy.flags, un::opt::kCollapse);
    EXPECT_EQ(copy.low, 0);
    EXPECT_EQ(copy.high, 10000);
    EXPECT_EQ(copy.sel, 1);
    EXPECT_EQ(host->cuiParam().callback, &hvq9ui::OEMDocUICallBack);
    // CommonUIProp recorded the core form selection as 1, matching the form index Build was given.
    EXPECT_EQ(settings_page::CoreFormSelection(), 1);
    // The page is the settings page, second in the sheet, and the sheet starts on it.
    ASSERT_EQ(host->sheet().pages().size(), 2u);
    EXPECT_EQ(host->sheet().pages()[1]->title(), u"Main Setting");
    EXPECT_EQ(host->infoHeader().title, u"OEM UI Page");
    // Start page 1 is the added settings page, so the sheet opens on it.
    EXPECT_EQ(host->infoHeader().startPage, 1);
}

// The printer's properties speak the installer's language, as the document sheet does: the
// header was English whatever the language.
TEST_F(OemUiSheet, PrinterPropertiesSpeakTheSetupLanguage) {
    // The device sheet's header and version lines follow the language stored under the tools key.
    // The end of the test writes 1033 back and sets English so later tests see English strings.
    ASSERT_TRUE(hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID",
                                       hv::registry::Value::Dword(17)));
    auto host = Build(un::SheetKind::Device);
    const auto& items = host->oemItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].name,
              u"\u30c9\u30e9\u30a4\u30d0\u30fc DLL \u306e\u30d0\u30fc\u30b8\u30e7\u30f3");
    EXPECT_NE(items[1].name.find(u"\u30d0\u30fc\u30b8\u30e7\u30f3"), std::u16string::npos);
    ASSERT_TRUE(hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID",
                                       hv::registry::Value::Dword(1033)));
    hvcommon::SetUiLanguage(hvcommon::kLangEnglish);
}

TEST_F(OemUiSheet, PrinterPropertiesShowAHeaderAndFiveVersionLinesInOrder) {
    auto host = Build(un::SheetKind::Device);
    // On the printer properties every core item is hidden, leaving only the plug-in's header and
    // version lines.
    for (const un::OptItem& i : host->coreItems())
        EXPECT_TRUE(i.flags & un::opt::kHide);
    const auto& items = host->oemItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].name, u"Version of Driver DLLs");
    EXPECT_EQ(items[0].level, 1);
    // Beside this test only HVQ9Ui.so is built; the others have no file and an empty line.
    const std::u16string ui = items[1].name;
    // rfind with position 0 tests for the prefix; the message narrows the text for display.
    EXPECT_EQ(ui.rfind(u"HVQ9Ui.so: Version ", 0), 0u) << std::string(ui.begin(), ui.end());
    for (std::size_t k = 1; k < 6; ++k) {
        EXPECT_EQ(items[k].level, 2);
        EXPECT_EQ(items[k].name, hvq9ui::GetFileVersionStr(hvq9ui::VersionFilePath(k - 1)));
    }
    EXPECT_TRUE(items[2].name.empty());
    EXPECT_EQ(hvq9ui::VersionFilePath(4), hv::folders::SystemDir() / "HVQ9LM.so");
    EXPECT_TRUE(hvq9ui::GetFileVersionStr(root_.path() / "nothing.so").empty());
}

TEST(OemUiSheets, ReasonsOfBothMethodsAndAWrongVersion) {
    struct Case {
        std::uint32_t version;
        std::uint32_t reason;
        std::intptr_t param;
        HRESULT hr;
        std::int64_t result;
    };
    // Both methods accept only version 0x100. The info-header reason fills the header and sets
    // result 1. Destroy sets 1, SetResult copies the parameter (42), and an unknown reason 9 sets
    // 0. A wrong version leaves result at -5 and fails with invalid parameter.
    const Case cases[] = {
        {0x100, un::psui::kGetInfoHeader, 1, S_OK, 1},    {0x100, un::psui::kDestroy, 0, S_OK, 1},
        {0x100, un::psui::kSetResult, 42, S_OK, 42},      {0x100, 9, 0, S_OK, 0},
        {0x101, un::psui::kGetInfoHeader, 0, E_FAIL, -5}, {0, un::psui::kInit, 0, E_FAIL, -5},
    };
    auto ui = NewUi();
    for (bool document : {false, true}) {
        for (const Case& c : cases) {
            un::PropSheetInfo info;
            info.version = c.version;
            info.reason = c.reason;
            info.result = -5;
            un::InfoHeader header;
            // The header's address replaces the parameter only for the info-header row that asks
            // for it.
            const std::intptr_t param = c.reason == un::psui::kGetInfoHeader && c.param
                                            ? reinterpret_cast<std::intptr_t>(&header)
                                            : c.param;
            const HRESULT hr = document ? ui->DocumentPropertySheets(&info, param)
                                        : ui->DevicePropertySheets(&info, param);
            EXPECT_EQ(hr, c.hr) << document << " reason " << c.reason;
            EXPECT_EQ(info.result, c.result) << document << " reason " << c.reason;
            if (hr != S_OK) {
                EXPECT_EQ(ui->LastError(), un::kErrorInvalidParameter);
            }
            if (param == reinterpret_cast<std::intptr_t>(&header)) {
                EXPECT_EQ(header.title, u"OEM UI Page");
                // The start page differs: 1 for the document sheet, which adds the settings page,
                // and 0 for the device sheet.
                EXPECT_EQ(header.startPage, document ? 1 : 0);
            }
        }
    }
}

TEST_F(OemUiSheet, TheSettingsPageGetsTheSheetStateAndTheUserDefaultBit) {
    for (bool userDefault : {false, true}) {
        auto host = Build(un::SheetKind::Document, userDefault);
        const auto& d = PageDevMode(*host);
        EXPECT_EQ(d.U32(dm::kEditsDefaults) & 1u, userDefault ? 1u : 0u);
        EXPECT_EQ(d.U32(dm::kUiFlags), 0u);
        EXPECT_EQ(d.U32(dm::kUiLanguage), 1033u);
        // No address of this process goes into the DEVMODE.
        for (std::size_t o = dm::kDriverUiPointer.offset; o < dm::kUiParamPointer.end(); o += 4)
            EXPECT_EQ(StoredPrivate(*host, {o, 4}), 0u) << o;
    }
}

// Activating the core's option page with 724 and 728 as given.
TEST_F(OemUiSheet, TheStartPageSwitchOnTheOptionPage) {
    struct Case {
        std::int32_t page;   // 724 before
        std::uint32_t ui;    // 728 before
        std::int32_t after;  // 724 after
        std::uint32_t flags;
        bool refresh;
        bool view;
    };
    // Traced: without the done bit (0x0 or 0x1), 724 is reset to 0, the flags become 0x1002 (done
    // plus repaint pending), the refresh timer starts and the version view appears. With only 0x2
    // nothing changes. With 0x3, 724 is kept while the flags and timer change as before, but no
    // view appears.
    const Case cases[] = {
        {0, 0x0, 0, 0x1002, true, true}, {4, 0x0, 0, 0x1002, true, true},
        {0, 0x1, 0, 0x1002, true, true}, {0, 0x2, 0, 0x2, false, false},
        {5, 0x2, 5, 0x2, false, false},  {3, 0x3, 3, 0x1002, true, false},
    };
    for (const Case& c : cases) {
        auto host = Build(un::SheetKind::Document);
        ASSERT_TRUE(host->sheet().Create());
        auto& d = PageDevMode(*host);
        d.SetI32(dm::kStartPage, c.page);
        d.SetU32(dm::kUiFlags, c.ui);
        // The timer and item flags are cleared first, so the checks see only what this callback
        // sets.
        host->sheet().KillTimer(hvq9ui::kRefreshTimer);
        host->oemItems()[0].flags = 0;
        un::CallbackParam p;
        p.reason = un::cb::kSetActive;
        p.sheet = host.get();
        EXPECT_EQ(hvq9ui::OEMDocUICallBack(&p, &host->cuiParam()), un::cb::kActionItemsChanged);
        EXPECT_EQ(d.I32(dm::kStartPage), c.after) << c.page << "/" << c.ui;
        EXPECT_EQ(d.U32(dm::kUiFlags), c.flags) << c.page << "/" << c.ui;
        EXPECT_EQ(ui_.HasTimer(host->sheet(), hvq9ui::kRefreshTimer), c.refresh);
        EXPECT_TRUE(host->oemItems()[0].flags & un::opt::kChanged);
        EXPECT_EQ(host->optionPage()->Item(hvq9ui::kIdVersionView) != nullptr, c.view);
        host->sheet().DestroyWindow();
    }
}

// Opening on the settings page visits the option page once, comes back after the timer, and
// OK stores the page, pushes the resolution, form and colour method and sets 600 dpi.
TEST_F(OemUiSheet, OpenSwitchOnceThenApplyPushesTheSettingsToTheCore) {
    auto host = Build(un::SheetKind::Document, true, 1);
    // 300 is preset so that reading 600 afterwards shows the Apply set it.
    host->publicDevMode().printQuality = 300;
    std::vector<int> visits;
    ui_.SetIdleScript([&](hv::ui::Dialog& dlg) {
        auto& sheet = static_cast<hv::ui::PropertySheet&>(dlg);
        visits.push_back(sheet.activeIndex());
        // Returning false while the timer is pending lets the host advance its clock, so the
        // script acts only after the switch back.
        if (ui_.HasTimer(sheet, hvq9ui::kRefreshTimer))
            return false;  // the loop moves the clock to the timer
        auto* page = sheet.activePage();
        page->UserClick(1099);      // 1200 x 600
        page->UserSelect(1006, 2);  // platen 202
        sheet.OnOK();
        return true;
    });
    ASSERT_TRUE(host->Run());
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits.back(), 1);
    // The last visit is the settings page and the clock passed the delay, so the return went
    // through the timer.
    EXPECT_GE(ui_.now(), hvq9ui::kRefreshDelayMs);

    std::vector<std::pair<std::int32_t, std::int32_t>> pushed;
    for (const auto& u : host->updates())
        pushed.emplace_back(u.dmPubId, u.sel);
    // The updates reach the core in this order: form, print quality, colour method.
    EXPECT_EQ(
        pushed,
        (std::vector<std::pair<std::int32_t, std::int32_t>>{
            {un::dmpub::kForm, 2}, {un::dmpub::kPrintQuality, 3}, {un::dmpub::kColourMethod, 2}}));
    const auto stored = un::DecodeDevMode(host->EncodedDevMode(), nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->publicPart.formIndex, 2);
    EXPECT_EQ(stored->publicPart.resolutionOption, 3);
    EXPECT_EQ(stored->publicPart.colourMethod, 2);
    EXPECT_EQ(stored->publicPart.printQuality, 600);
    EXPECT_EQ(stored->publicPart.yResolution, 600);
    EXPECT_EQ(StoredPrivate(*host, dm::kResolution), 3u);
    EXPECT_EQ(StoredPrivate(*host, dm::kFormIndex), 2u);
    // The user-default bit cleared 728 to 735 on Apply.
    EXPECT_EQ(StoredPrivate(*host, dm::kUiFlags), 0u);
    // The user-default bit itself is cleared too.
    EXPECT_EQ(StoredPrivate(*host, dm::kEditsDefaults), 0u);
}

TEST(OemUiModule, ServesOnlyTheUiClassAndStaysWhileAnObjectLives) {
    std::string why;
    auto module = hv::com::Module::Load(HVQ9_UI_PLUGIN, &why);
    ASSERT_TRUE(module) << why;
    hv::com::ComPtr<un::IPrintOemUI> ui;
    // A class id other than the UI class is refused even though the interface is valid.
    EXPECT_EQ(hv::com::CreateInstance(*module, hv::com::IID_IUnknown, un::IID_IPrintOemUI, ui),
              hv::com::CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(hv::com::CreateInstance(*module, un::CLSID_OEMUI, un::IID_IPrintOemUI, ui), S_OK);
    // A live object keeps the module count above zero, so unloading is refused.
    EXPECT_EQ(module->CanUnloadNow(), hv::com::S_FALSE);
    void* other = nullptr;
    // The object answers only for its own interfaces, not for the helper's.
    EXPECT_EQ(ui->QueryInterface(un::IID_IPrintOemDriverUI, &other), hv::com::E_NOINTERFACE);
    std::uint32_t needed = 0, sig = 0;
    EXPECT_EQ(ui->GetInfo(1, &sig, 4, &needed), S_OK);
    EXPECT_EQ(sig, 0x4D534654u);
    // Dropping the only reference deletes the object and brings the count back to zero.
    ui = {};
    EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

}  // namespace
