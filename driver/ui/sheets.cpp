// The plug-in's property sheets: the option items it gives the core, the settings page it adds
// to the printing preferences, the version lines of the printer properties and the start-page
// switch that lets the core's option page become the version view.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "common/setup.h"
#include "common/sysinfo.h"
#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"
#include "driver/common/setting_rows.h"
#include "driver/ui/oem_ui.h"
#include "platform/folders.h"
#include "platform/resources.h"
#include "platform/ui/app.h"
#include "platform/unidrv/sheet_host.h"
#include "settings_page/settings_page.h"

namespace hvq9ui {

namespace un = hv::unidrv;
namespace dm = drvcommon::dm;
namespace sp = settings_page;
using hv::com::E_FAIL;
using hv::com::S_OK;

namespace {

// Title written into the info header on kGetInfoHeader, for document and device sheets alike.
constexpr const char16_t* kHeaderTitle = u"OEM UI Page";
// Caller name of the added settings page; kItemName below is both that page's item name and the
// name of the up-down item placed in its ring slot.
constexpr const char16_t* kCallerName = u"Orvanta HVQ-9 Printer Driver";
constexpr const char16_t* kItemName = u"HVQ-9 Printer setting";
// Printer-data value name under which the printer properties' Apply stores the first OEM item's
// selection.
constexpr const char* kPrinterValue = "OEMUI_VALUE";

// Error slot behind LastError and SetLastError; each thread reads only what it set itself,
// starting at zero.
thread_local std::uint32_t tLastError = 0;

// What one open sheet keeps in this process: the DEVMODE the page edits, the parameter block
// published to it and the core's helper. The DEVMODE's pointer fields stay zero.
struct SheetState {
    // Working copy of the private DEVMODE; the core's bytes see a change only when Flush runs.
    drvcommon::OemPrivateDevMode devmode;
    // Block whose address AddSettingsPage publishes to the page; its devmode member points at the
    // field above, so the state must not move, which the unique_ptr in gSheets keeps true while
    // the entry lives.
    settings_page::PageParamBlock block;
    // Set from CommonUIProp or AddSettingsPage when they get a non-null helper; while it is null,
    // OEMDocUICallBack skips DrvUpdateUISetting.
    un::IPrintOemDriverUI* helper = nullptr;
    un::SheetServices* sheet = nullptr;
    // Page index the refresh timer selects when it fires: the stored start page plus one.
    int refreshTarget = 0;
    // Set once the timer handler is registered, so later activations only restart the timer
    // instead of adding another handler.
    bool timerHooked = false;
};

// Guards only lookups and erasure in gSheets; the SheetState a lookup returns is used afterwards
// without the lock.
std::mutex gMutex;
std::map<un::SheetServices*, std::unique_ptr<SheetState>> gSheets;

// The ring of option items new document sheets take theirs from.
std::array<un::OptItem, kItemRing> gRing;
// fetch_add gives concurrent AddSettingsPage calls distinct values and the modulo wraps them, so a
// slot is reused after kItemRing more pages.
std::atomic<std::uint32_t> gRingIndex{0};

// Finds or creates the state of a sheet; a null sheet yields null. On first sight the DEVMODE is
// parsed from the sheet's bytes, with defaults when FromBytes rejects them, and the block is
// pointed at it; later calls return that object until Forget erases it.
SheetState* StateOf(un::SheetServices* sheet) {
    if (sheet == nullptr)
        return nullptr;
    std::lock_guard lock(gMutex);
    // operator[] inserts an empty slot for an unknown sheet, which the branch below fills.
    auto& slot = gSheets[sheet];
    if (!slot) {
        slot = std::make_unique<SheetState>();
        slot->sheet = sheet;
        const auto bytes = sheet->oemDevMode();
        if (auto d = drvcommon::OemPrivateDevMode::FromBytes(bytes))
            slot->devmode = *d;
        else
            slot->devmode = drvcommon::OemPrivateDevMode::Defaults();
        slot->block.devmode = &slot->devmode;
    }
    return slot.get();
}

// Runs on kDestroy; the DEVMODE is not flushed here, so edits made after the last Flush are
// dropped. Erasing an unknown sheet does nothing.
void Forget(un::SheetServices* sheet) {
    std::lock_guard lock(gMutex);
    gSheets.erase(sheet);
}

// Writes the sheet's DEVMODE back to the core's bytes.
void Flush(SheetState& s) {
    const auto out = s.sheet->oemDevMode();
    const auto in = s.devmode.bytes();
    // Copies only what both sides hold: a shorter core buffer drops the private DEVMODE's tail, a
    // longer one keeps its own tail unchanged.
    std::copy_n(in.begin(), std::min(out.size(), in.size()), out.begin());
}

// Looks the id up in the requested language, then in English; an id found in neither gives an
// empty string instead of failing.
std::u16string Str(std::uint32_t id, hvcommon::LANGID lang) {
    auto t = hv::resources::FindString(settings_page::PageStrings(), id, lang);
    if (!t)
        t = hv::resources::FindString(settings_page::PageStrings(), id, hvcommon::kLangEnglish);
    return t ? std::u16string(*t) : std::u16string();
}

hvcommon::LANGID SheetLanguage(const SheetState* s) {
    // A language stored in the DEVMODE wins; zero there, or no state at all, falls back to the
    // process UI language.
    const std::uint32_t lang = s ? s->devmode.U32(dm::kUiLanguage) : 0;
    return lang != 0 ? static_cast<hvcommon::LANGID>(lang) : hvcommon::UiLanguage();
}

// Clears one field's bytes in place; the field's offset plus size must lie inside the DEVMODE's
// bytes.
void ZeroField(drvcommon::OemPrivateDevMode& d, drvcommon::Field f) {
    std::fill_n(d.bytes().begin() + static_cast<std::ptrdiff_t>(f.offset), f.size, 0);
}

// Collapsed level-1 up-down option ranging 0 to 10000 and starting at 1; both the copy count item
// and the ring items use it.
un::OptItem UpDownItem(std::u16string name) {
    un::OptItem i;
    i.name = std::move(name);
    i.flags = un::opt::kCollapse;
    i.level = 1;
    i.type = un::OptType::UpDown;
    i.low = 0;
    i.high = 10000;
    i.sel = 1;
    return i;
}

// Position of the page in the sheet's list, or -1 when absent; callers clamp -1 to 0.
int IndexOf(hv::ui::PropertySheet& sheet, const hv::ui::PropertyPage* page) {
    const auto& pages = sheet.pages();
    const auto it = std::find(pages.begin(), pages.end(), page);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

// Until the switch is done, marks it pending, stores the index of the page before this one as
// start page and posts its selection, so the core's option page shows first; a settings page at
// index 2 stores and selects 1, one at index 0 stays at 0. A pending repaint is honoured and
// cleared in either case.
void SettingsPageActivated(SheetState& s, hv::ui::PropertyPage& page) {
    auto& d = s.devmode;
    std::uint32_t flags = d.U32(dm::kUiFlags);
    hv::ui::PropertySheet* sheet = page.sheet();
    if (flags & kSwitchDone) {
        flags &= ~kSwitchPending;
    } else if (sheet != nullptr) {
        flags |= kSwitchPending;
        const int index = std::max(IndexOf(*sheet, &page), 0);
        const int before = index > 0 ? index - 1 : 0;
        d.SetI32(dm::kStartPage, before);
        sheet->Post(hv::ui::Msg::SelectPage, 0, before);
    }
    if ((flags & kRepaintPending) && sheet != nullptr) {
        sheet->Invalidate();
        flags &= ~kRepaintPending;
    }
    // One write-back carries both branches' flag changes and the repaint clear.
    d.SetU32(dm::kUiFlags, flags);
}

// On losing focus, stores the platen combo's selection (-1 without a combo, and only when the page
// has its own state) and the checked resolution radio.
void SettingsPageDeactivated(SheetState& s, hv::ui::PropertyPage& page) {
    if (const settings_page::PageState* p = settings_page::StateOf(page)) {
        const int pos =
            page.Item(sp::ctl::kPlatenCombo) ? page.Item(sp::ctl::kPlatenCombo)->curSel() : -1;
        p->model.StorePosition(s.devmode, sp::kPlaten, pos);
    }
    // The resolution row is stored even without page state, since its radio range comes from the
    // row descriptor.
    const drvcommon::PositionRow& resolution = drvcommon::Row(sp::kResolution);
    resolution.store(s.devmode, page.CheckedRadioButton(resolution.control, resolution.lastRadio),
                     {});
}

// Turns the core's option page into the version view by hiding its list, selection, defaults and
// about controls and showing a header plus one line per version file. The static control is
// created on the first call and only retitled later, so reactivation does not stack controls.
void BuildVersionView(hv::ui::PropertyPage& page) {
    for (int id : {un::kIdItemList, un::kIdItemSelection, un::kIdRestoreDefaults, un::kIdAbout})
        page.ShowItem(id, false);
    std::u16string text = Str(kStrVersionHeader, hvcommon::UiLanguage());
    for (std::size_t i = 0; i < kVersionFiles.size(); ++i)
        text += u"\n" + GetFileVersionStr(VersionFilePath(i));
    if (page.Item(kIdVersionView) == nullptr) {
        // Dialog units are mapped to pixels so the control follows the page's font.
        const hv::ui::Rect r = page.MapDialogRect({7, 7, 245, 120});
        page.AddControl(kIdVersionView, hv::resources::ControlKind::Static, r, 0, text);
    } else {
        page.SetItemText(kIdVersionView, text);
    }
}

// Unless the switch is done, this page becomes the version view and its own index the start page.
// With a switch pending, a one-shot timer later selects the page after it, the settings page: an
// option page at index 1 gives refreshTarget 2. Each activation marks the first OEM item changed.
void OptionPageActivated(SheetState& s, un::OemCuiParam* block) {
    auto& d = s.devmode;
    std::uint32_t flags = d.U32(dm::kUiFlags);
    hv::ui::PropertyPage* page = s.sheet->optionPage();
    hv::ui::PropertySheet& sheet = s.sheet->sheet();
    if (page != nullptr && !(flags & kSwitchDone)) {
        BuildVersionView(*page);
        d.SetI32(dm::kStartPage, std::max(IndexOf(sheet, page), 0));
    }
    // No flags and start page 0 (this page at index 0 or not found) forces a pending switch, so
    // the timer path runs.
    if (flags == 0 && d.I32(dm::kStartPage) == 0)
        flags = kSwitchPending;
    if (block != nullptr && block->oemItems != nullptr && block->oemItemCount > 0)
        block->oemItems[0].flags |= un::opt::kChanged;
    // Without a pending switch the work ends here; marking it done makes later activations skip
    // the version rebuild.
    if (!(flags & kSwitchPending)) {
        d.SetU32(dm::kUiFlags, flags | kSwitchDone);
        return;
    }
    // Back to the settings page once the sheet has shown this one, on the UI thread.
    s.refreshTarget = d.I32(dm::kStartPage) + 1;
    // The handler reads refreshTarget when it fires, so the latest activation's target is the one
    // selected; it kills the timer so it fires once per SetTimer.
    if (!s.timerHooked) {
        s.timerHooked = true;
        SheetState* state = &s;
        sheet.On(hv::ui::Msg::Timer, static_cast<int>(kRefreshTimer),
                 [&sheet, state](const hv::ui::Message&) {
                     sheet.KillTimer(kRefreshTimer);
                     sheet.Post(hv::ui::Msg::SelectPage, 0, state->refreshTarget);
                     sheet.Invalidate();
                 });
    }
    // Only a timer that started moves the state to done with a repaint pending; if SetTimer fails
    // the switch stays pending for the next activation.
    if (sheet.SetTimer(kRefreshTimer, kRefreshDelayMs))
        flags = (flags & ~kSwitchPending) | kSwitchDone | kRepaintPending;
    d.SetU32(dm::kUiFlags, flags);
}

}  // namespace

std::uint32_t LastError() {
    return tLastError;
}
void SetLastError(std::uint32_t error) {
    tLastError = error;
}

// Finds the module holding this function through dladdr on its own address and returns its
// canonical folder; any failure yields an empty path.
std::filesystem::path OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const auto p = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::path() : p.parent_path();
}

// An index past the list gives an empty path; the last name is looked up in the system folder and
// every other beside this module, so with four names index 3 is in SystemDir and 0 to 2 in
// OwnFolder.
std::filesystem::path VersionFilePath(std::size_t index) {
    if (index >= kVersionFiles.size())
        return {};
    if (index + 1 == kVersionFiles.size())
        return hv::folders::SystemDir() / kVersionFiles[index];
    return OwnFolder() / kVersionFiles[index];
}

// Formats "name: word a.b.c.d" by splitting each 32-bit half into its high and low 16 bits, so
// 0x00020001 and 0x00000005 read 2.1.0.5. A file without version data gives an empty string, and
// snprintf cuts the line at kMaxVersionLine.
std::u16string GetFileVersionStr(const std::filesystem::path& file) {
    const auto v = hvcommon::ReadFileVersion(file);
    if (!v)
        return {};
    const std::string name = file.filename().string();
    const std::string word = hv::ui::ToUtf8(Str(kStrVersion, hvcommon::UiLanguage()));
    char line[kMaxVersionLine + 1];
    const int n = std::snprintf(line, sizeof line, "%s: %s %u.%u.%u.%u", name.c_str(), word.c_str(),
                                v->mostSignificant >> 16, v->mostSignificant & 0xFFFFu,
                                v->leastSignificant >> 16, v->leastSignificant & 0xFFFFu);
    if (n < 0)
        return {};
    return hv::ui::FromUtf8(line);
}

// Fills the core's option items for a document or printer sheet; any other mode, a null block or
// null driver items fails with an invalid-parameter error. With null oemItems it only reports how
// many items it needs (1 for documents, 6 for printers); with the buffer it installs the callback
// and builds them.
HRESULT CommonUIProp(std::uint32_t mode, un::OemCuiParam* block, un::IPrintOemDriverUI* helper) {
    if (block == nullptr || block->drvItems == nullptr ||
        (mode != un::kDocumentProperties && mode != un::kPrinterProperties)) {
        SetLastError(un::kErrorInvalidParameter);
        return E_FAIL;
    }
    SheetState* s = StateOf(block->sheet);
    if (s != nullptr && helper != nullptr)
        s->helper = helper;
    if (mode == un::kDocumentProperties) {
        if (s != nullptr) {
            // Clearing the field before Flush keeps it zero in the core's bytes.
            ZeroField(s->devmode, dm::kUiParamPointer);
            Flush(*s);
        }
        std::int32_t own = 0;
        std::optional<std::int32_t> form;
        // Items without a public id are hidden and numbered in order, colour is hidden and
        // disabled, media type and quality are shown, and all others are hidden; the form's
        // selection goes to the settings page, the last form item winning and none leaving it
        // empty.
        for (un::OptItem& i : *block->drvItems) {
            switch (i.dmPubId) {
                case un::dmpub::kNone:
                    i.flags |= un::opt::kHide;
                    i.ownId = own++;
                    break;
                case un::dmpub::kColour:
                    i.flags |= un::opt::kHide | un::opt::kDisabled;
                    break;
                case un::dmpub::kMediaType:
                case un::dmpub::kQuality:
                    i.flags &= ~un::opt::kHide;
                    break;
                default:
                    if (i.dmPubId == un::dmpub::kForm)
                        form = i.sel;
                    i.flags |= un::opt::kHide;
                    break;
            }
        }
        settings_page::SetCoreFormSelection(form);
        if (block->oemItems == nullptr) {
            block->oemItemCount = 1;
            return S_OK;
        }
        block->callback = &OEMDocUICallBack;
        // The whole buffer is reset first, so items after the first stay blank.
        std::fill_n(block->oemItems, block->oemItemCount, un::OptItem{});
        block->oemItems[0] = UpDownItem(Str(kStrCopyCount, SheetLanguage(s)));
        return S_OK;
    }
    // Every core item is hidden: this sheet shows only the version lines.
    for (un::OptItem& i : *block->drvItems)
        i.flags |= un::opt::kHide;
    // The printer's properties have no DEVMODE of their own to say the language: they speak the
    // one the installer chose, as the document sheet does.
    hvcommon::SetUiLanguage(hvcommon::ReadSetupLangId(hvcommon::kHvq9ModelBit));
    if (block->oemItems == nullptr) {
        block->oemItemCount = 6;
        return S_OK;
    }
    block->callback = &PrinterPropsCallBack;
    std::fill_n(block->oemItems, block->oemItemCount, un::OptItem{});
    // Caps at six even when the core gives more; item 0 is the header and items 1 to 5 take
    // version files 0 to 4.
    const std::uint32_t count = std::min<std::uint32_t>(block->oemItemCount, 6);
    for (std::uint32_t k = 0; k < count; ++k) {
        un::OptItem& i = block->oemItems[k];
        if (k == 0) {
            i.name = Str(kStrVersionHeader, hvcommon::UiLanguage());
            i.level = 1;
            i.type = un::OptType::Header;
        } else {
            i.name = GetFileVersionStr(VersionFilePath(k - 1));
            i.level = 2;
            i.type = un::OptType::Text;
        }
    }
    return S_OK;
}

// Acts on Apply only: stores the first OEM item's selection as a DWORD printer-data value, or 0
// without items; other reasons or a missing sheet do nothing.
std::int32_t PrinterPropsCallBack(un::CallbackParam* param, un::OemCuiParam* block) {
    if (param == nullptr || param->reason != un::cb::kApply || param->sheet == nullptr)
        return un::cb::kActionNone;
    const std::uint32_t sel = block && block->oemItems && block->oemItemCount > 0
                                  ? static_cast<std::uint32_t>(block->oemItems[0].sel)
                                  : 0;
    param->sheet->SetPrinterData(kPrinterValue, hv::spooler::DataValue::Dword(sel));
    return un::cb::kActionNone;
}

namespace {
// Common path of both sheet entries; a null info or a wrong version fails. Init adds the settings
// page only for documents, the info header gets the title and for documents start page 1, Destroy
// forgets the state, SetResult echoes param and any other reason answers 0.
HRESULT Sheets(un::PropSheetInfo* info, std::intptr_t param, bool document,
               un::IPrintOemDriverUI* helper) {
    if (info == nullptr || info->version != un::psui::kVersion) {
        SetLastError(un::kErrorInvalidParameter);
        return E_FAIL;
    }
    switch (info->reason) {
        case un::psui::kInit:
            if (document)
                AddSettingsPage(*info, helper);
            info->result = 1;
            break;
        case un::psui::kGetInfoHeader:
            // param carries the header's address; zero leaves it untouched but still reports
            // success.
            if (auto* header = reinterpret_cast<un::InfoHeader*>(param)) {
                header->title = kHeaderTitle;
                if (document)
                    header->startPage = 1;
            }
            info->result = 1;
            break;
        case un::psui::kDestroy:
            Forget(info->sheet);
            info->result = 1;
            break;
        case un::psui::kSetResult:
            info->result = param;
            break;
        default:
            info->result = 0;
            break;
    }
    return S_OK;
}
}  // namespace

HRESULT DocumentPropertySheets(un::PropSheetInfo* info, std::intptr_t param,
                               un::IPrintOemDriverUI* helper) {
    return Sheets(info, param, true, helper);
}

HRESULT DevicePropertySheets(un::PropSheetInfo* info, std::intptr_t param) {
    return Sheets(info, param, false, nullptr);
}

// Resets the switch flags and start page, sets the installer's language, records in bit 0 whether
// user defaults are edited, publishes the block's address and adds the page.
void AddSettingsPage(un::PropSheetInfo& info, un::IPrintOemDriverUI* helper) {
    SheetState* s = StateOf(info.sheet);
    if (s == nullptr)
        return;
    if (helper != nullptr)
        s->helper = helper;
    auto& d = s->devmode;
    ZeroField(d, dm::kDriverUiPointer);
    d.SetU32(dm::kUiFlags, 0);
    d.SetI32(dm::kStartPage, 0);
    d.SetU32(dm::kUiLanguage, hvcommon::ReadSetupLangId(hvcommon::kHvq9ModelBit));
    // Only bit 0 of this field is touched: it is cleared, then set again when the core's params
    // carry the user-default flag; other bits are kept.
    std::uint32_t edits = d.U32(dm::kEditsDefaults) & ~1u;
    const std::uint32_t userDefault = info.params ? info.params->flags & un::kUserDefault : 0;
    if (userDefault != 0)
        edits |= 1u;
    d.SetU32(dm::kEditsDefaults, edits);
    s->block.flags = userDefault;

    // The page reads the block through this raw address, so the published bytes mean something
    // only in this process and while the state lives.
    const settings_page::PageParamBlock* address = &s->block;
    std::vector<std::uint8_t> bytes(sizeof address);
    std::memcpy(bytes.data(), &address, sizeof address);
    info.sheet->PublishData(settings_page::kParamDataBlock, std::move(bytes));

    // The sheet's own words speak the language of its pages.
    hv::ui::SetUiLanguage(SheetLanguage(s));
    std::u16string title = Str(kStrTabTitle, SheetLanguage(s));
    if (title.size() > kMaxTabTitle)
        title.resize(kMaxTabTitle);
    un::CommonPage page;
    page.callerName = kCallerName;
    page.itemName = kItemName;
    page.title = title;
    page.templateId = settings_page::kPageDialogId;
    page.create = [] { return std::make_unique<un::Hooked<settings_page::SettingsPage>>(); };
    page.callback = &CPSUICallBackAddedPage;
    // Each added page takes the next ring slot, wrapping after kItemRing pages.
    const std::uint32_t slot = gRingIndex.fetch_add(1) % kItemRing;
    gRing[slot] = UpDownItem(kItemName);
    page.item = gRing[slot];
    // Flushed before AddPage so the core's bytes already hold the reset flags and language when
    // the page is created.
    Flush(*s);
    info.sheet->AddPage(std::move(page));
}

// Reasons outside 2 to 11 or a missing page are ignored. Apply stores the page's controls and
// reports items applied when StoreSettingsPage returns non-zero; activation and deactivation run
// the helpers above, and each handled reason flushes.
std::int32_t CPSUICallBackAddedPage(un::CallbackParam* param) {
    if (param == nullptr || param->reason < 2 || param->reason > 11 || param->page == nullptr)
        return un::cb::kActionNone;
    SheetState* s = StateOf(param->sheet);
    if (s == nullptr)
        return un::cb::kActionNone;
    switch (param->reason) {
        case un::cb::kApply: {
            const std::uint32_t r = settings_page::StoreSettingsPage(*param->page);
            Flush(*s);
            return r != 0 ? un::cb::kActionItemsApplied : un::cb::kActionNone;
        }
        case un::cb::kSetActive:
            SettingsPageActivated(*s, *param->page);
            Flush(*s);
            return un::cb::kActionNone;
        case un::cb::kKillActive:
            SettingsPageDeactivated(*s, *param->page);
            Flush(*s);
            return un::cb::kActionNone;
        default:
            return un::cb::kActionNone;
    }
}

// On Apply, editing defaults resets the switch flags and the defaults field; then print quality,
// form and colour method items take their values from the DEVMODE and go through the helper.
// Activation runs the start-page switch; activation and deactivation both report items changed.
std::int32_t OEMDocUICallBack(un::CallbackParam* param, un::OemCuiParam* block) {
    if (param == nullptr || block == nullptr)
        return un::cb::kActionNone;
    // The callback's sheet is preferred, the block's is the fallback.
    SheetState* s = StateOf(param->sheet ? param->sheet : block->sheet);
    if (s == nullptr)
        return un::cb::kActionNone;
    auto& d = s->devmode;
    switch (param->reason) {
        case un::cb::kApply: {
            if (d.U32(dm::kEditsDefaults) & 1u) {
                d.SetU32(dm::kUiFlags, 0);
                d.SetU32(dm::kEditsDefaults, 0);
            }
            if (block->drvItems != nullptr) {
                for (un::OptItem& i : *block->drvItems) {
                    if (i.dmPubId == un::dmpub::kPrintQuality) {
                        i.sel = drvcommon::ReadResolutionCode(d);
                        if (block->publicDevMode != nullptr) {
                            block->publicDevMode->printQuality = 600;
                            block->publicDevMode->yResolution = 600;
                        }
                    } else if (i.dmPubId == un::dmpub::kForm) {
                        i.sel = d.I32(dm::kFormIndex);
                    } else if (i.dmPubId == un::dmpub::kColourMethod) {
                        i.sel = 2;
                    } else {
                        // Items other than these three skip the helper update.
                        continue;
                    }
                    if (s->helper != nullptr)
                        s->helper->DrvUpdateUISetting(block, i);
                }
            }
            Flush(*s);
            return un::cb::kActionNone;
        }
        case un::cb::kSetActive:
            OptionPageActivated(*s, block);
            Flush(*s);
            return un::cb::kActionItemsChanged;
        case un::cb::kKillActive:
            return un::cb::kActionItemsChanged;
        default:
            return un::cb::kActionNone;
    }
}

}  // namespace hvq9ui
