/*
 * Hosts a printer driver's UI plug-in inside a tabbed property sheet and keeps the public and
 * private DEVMODE it edits. Open goes from printer to driver to model file to the plug-in module
 * in the driver folder, checks the folder, the path and ownership before loading anything, creates
 * the UI object and hands it to Build. Build calls the plug-in in a fixed order: it publishes the
 * helper, then sizes, defaults and merges the private DEVMODE, asks for the OEM item count and
 * then the items, and adds the core option page before the plug-in's own pages. The Helper routes
 * the plug-in's DrvUpdateUISetting into ApplyUpdate, which mirrors the change into the core items
 * and the public DEVMODE. Store writes the encoded result back through an administer handle.
 */
#include "platform/unidrv/sheet_host.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/dialog_resources.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "platform/ui/control.h"
#include "platform/ui/words.h"
#include "platform/unidrv/stored_devmode.h"

namespace hv::unidrv {

namespace fs = std::filesystem;
using com::HRESULT;

namespace {

// The core's own page: the platform's word, in the UI layer's language.
std::u16string_view OptionPageTitle(SheetKind kind) {
    // The word is looked up on each call and not cached, so Build's second call, made after the
    // plug-in's header, gets whatever language the UI layer holds at that point.
    return ui::WordOf(kind == SheetKind::Document ? ui::Word::Advanced : ui::Word::DeviceSettings);
}

// A private DEVMODE larger than this is not one a plug-in may ask for.
constexpr std::uint32_t kMaxPrivate = kMaxPrivateDevMode;
// The most OEM items a plug-in may ask for.
constexpr std::uint32_t kMaxOemItems = 64;

using resources::ControlKind;
// OptionPage::Fill finds the list box by kIdItemList. The list and the static control have no text
// of their own and are filled at run time.
constexpr resources::ControlTemplate kOptionControls[] = {
    {kIdItemList, ControlKind::ListBox, 7, 7, 238, 150, 0, nullptr},
    {kIdItemSelection, ControlKind::Static, 7, 162, 238, 12, 0, nullptr},
    {kIdRestoreDefaults, ControlKind::PushButton, 7, 180, 90, 14, 0, u"Restore Defaults"},
    {kIdAbout, ControlKind::PushButton, 155, 180, 90, 14, 0, u"About..."},
};
// OptionPage is built from this template. Its caption is replaced through SetTitle in the
// constructor and again in Build.
constexpr resources::DialogTemplate kOptionTemplate{
    kOptionPageTemplate, 252, 200, resources::dialog_style::kChild, u"Advanced", 8,
    kOptionControls};

// The core's own option items of a document sheet, as a plain core lists them.
std::vector<OptItem> CoreDocumentItems(const PublicDevMode& p) {
    // Copies, form, print quality and ICM method start from the decoded public DEVMODE, so after a
    // merge the option page shows the stored settings. The other items start at fixed selections.
    // Items with dmpub::kNone are never matched in ApplyUpdate.
    std::vector<OptItem> items;
    const auto add = [&](std::u16string name, std::int32_t pub, std::int32_t sel) {
        OptItem i;
        i.name = std::move(name);
        i.dmPubId = pub;
        i.sel = sel;
        items.push_back(std::move(i));
    };
    add(u"Orientation", dmpub::kOrientation, 0);
    add(u"Copies", dmpub::kCopies, p.copies);
    add(u"Paper Size", dmpub::kForm, p.formIndex);
    add(u"Print Quality", dmpub::kPrintQuality, p.resolutionOption);
    add(u"Color", dmpub::kColour, 1);
    add(u"ICM Method", dmpub::kColourMethod, p.colourMethod);
    add(u"Media Type", dmpub::kMediaType, 0);
    add(u"Quality Settings", dmpub::kQuality, 0);
    add(u"Halftoning", dmpub::kNone, 0);
    add(u"Graphics Mode", dmpub::kNone, 0);
    return items;
}

// Only names are set here. Every other field keeps its OptItem default.
std::vector<OptItem> CoreDeviceItems() {
    std::vector<OptItem> items(2);
    items[0].name = u"Form To Tray Assignment";
    items[1].name = u"Installable Options";
    return items;
}

}  // namespace

// The core's driver-UI helper: records every update and applies it.
class SheetHost::Helper final : public IPrintOemDriverUI {
  public:
    // The host creates the helper with new and releases it once in its destructor. A plug-in that
    // still holds a reference after that point gets E_FAIL from DrvUpdateUISetting, because Detach
    // clears host_.
    explicit Helper(SheetHost& host) : host_(&host) {}
    HRESULT QueryInterface(const com::Guid& iid, void** out) override {
        if (out == nullptr)
            return com::E_POINTER;
        // A successful query adds a reference that the caller owns. The fake plug-in in the tests
        // keeps that reference and releases it in the fixture's destructor.
        if (iid == com::IID_IUnknown || iid == IID_IPrintOemDriverUI) {
            AddRef();
            *out = static_cast<IPrintOemDriverUI*>(this);
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return refs_.Increment(); }
    // n is a local copy, so returning it after delete this is sound.
    std::uint32_t Release() override {
        const auto n = refs_.Decrement();
        if (n == 0)
            delete this;
        return n;
    }
    // The parameter block is ignored. Only the item's dmPubId and sel reach the host.
    HRESULT DrvUpdateUISetting(OemCuiParam*, const OptItem& item) override {
        if (host_ == nullptr)
            return com::E_FAIL;
        host_->ApplyUpdate(item);
        return com::S_OK;
    }
    void Detach() { host_ = nullptr; }

  private:
    com::RefCount refs_;
    SheetHost* host_;
};

// The core's option page: the visible items of both lists, in a list box.
class SheetHost::OptionPage final : public ui::PropertyPage {
  public:
    // The host owns this page through optionPage_, so the host_ reference lives as long as the
    // page does.
    explicit OptionPage(SheetHost& host) : PropertyPage(&kOptionTemplate), host_(host) {}
    bool OnInitDialog() override {
        Fill();
        return true;
    }
    // Page activation, deactivation and apply go to the plug-in's OEM item callback. Each handler
    // returns true, so a change is never refused.
    bool OnSetActive() override {
        host_.NotifyOemItems(cb::kSetActive);
        return true;
    }
    bool OnKillActive() override {
        host_.NotifyOemItems(cb::kKillActive);
        return true;
    }
    bool OnApply() override {
        host_.NotifyOemItems(cb::kApply);
        return true;
    }
    // Rebuilds the list with the core items first and then the OEM items, skipping any flagged
    // kHide. It does nothing while the window has no list control, which is the case before the
    // page is created.
    void Fill() {
        ui::Control* list = Item(kIdItemList);
        if (list == nullptr)
            return;
        list->ResetContent();
        for (const auto* items : {&host_.coreItems_, &host_.oemItems_}) {
            for (const OptItem& i : *items) {
                if ((i.flags & opt::kHide) == 0)
                    list->AddString(i.name);
            }
        }
    }

  private:
    SheetHost& host_;
};

// userDefault becomes kUserDefault in the property sheet flags the plug-in sees. The option page
// is created here, but Build adds it to the sheet.
SheetHost::SheetHost(com::ComPtr<IPrintOemUI> plugin, SheetKind kind, bool userDefault)
    : plugin_(std::move(plugin)), kind_(kind) {
    ps_.flags = userDefault ? kUserDefault : 0;
    sheet_ = std::make_unique<ui::PropertySheet>(
        kind == SheetKind::Document ? u"Printing Preferences" : u"Properties",
        ui::PropertySheet::Mode::Tabbed);
    optionPage_ = std::make_unique<OptionPage>(*this);
    optionPage_->SetTitle(OptionPageTitle(kind));
    helper_ = new Helper(*this);
}

// built_ is set only after kInit succeeds, so the plug-in gets kDestroy only for sheets it
// actually set up. The window is destroyed before pages_ is cleared because the sheet refers to
// those pages.
SheetHost::~SheetHost() {
    if (built_ && plugin_) {
        info_.reason = psui::kDestroy;
        if (kind_ == SheetKind::Document)
            plugin_->DocumentPropertySheets(&info_, 0);
        else
            plugin_->DevicePropertySheets(&info_, 0);
    }
    if (sheet_ && sheet_->isOpen())
        sheet_->DestroyWindow();
    pages_.clear();
    helper_->Detach();
    // Detach comes before Release so that a reference the plug-in keeps can no longer reach this
    // object.
    helper_->Release();
    // This runs in the destructor body, before module_ is destroyed as a member, so the plug-in
    // object goes while its code is still loaded.
    plugin_ = {};  // the module's code runs until its last object is gone
}

// A default SheetStatus means success; Build and Store return {} for that case.
SheetStatus SheetHost::Fail(SheetError e, std::string message) {
    return SheetStatus{e, std::move(message)};
}

// Each failure writes status, if one was given, and returns null. On success status is reset to
// {}.
std::unique_ptr<SheetHost> SheetHost::Open(spooler::Api& api, std::string_view name, SheetKind kind,
                                           SheetStatus* status) {
    const auto fail = [&](SheetError e, std::string m) {
        if (status)
            *status = SheetStatus{e, std::move(m)};
        return nullptr;
    };
    const std::string printer(name);
    auto handle = api.OpenPrinter(name, spooler::Access::Use);
    if (!handle) {
        return fail(SheetError::kUnknownPrinter,
                    "printer \"" + printer + "\": " + spooler::ErrorText(handle));
    }
    auto info = api.GetPrinter(handle.value());
    if (!info) {
        return fail(SheetError::kUnknownPrinter,
                    "printer \"" + printer + "\": " + spooler::ErrorText(info));
    }
    const std::string& driver = info->driver;
    // An empty name means the driver name does not map to a plain file in the driver folder.
    const std::string modelName = ModelFileName(driver);
    if (modelName.empty()) {
        return fail(SheetError::kNoUiPlugin,
                    "driver \"" + driver + "\" does not name a file in the driver folder");
    }
    const fs::path driverDir = hv::folders::DriverDir();
    // Another user's driver folder would run their code as ours.
    if (std::string problem = hv::folders::TrustProblem(driverDir); !problem.empty())
        return fail(SheetError::kNoUiPlugin, "driver \"" + driver + "\": " + problem);
    std::string why;
    auto model = ReadModelFile(driverDir / modelName, &why);
    if (!model) {
        return fail(SheetError::kNoUiPlugin,
                    "driver \"" + driver + "\" has no usable model file: " + why);
    }
    if (model->uiPlugin.empty())
        return fail(SheetError::kNoUiPlugin, "driver \"" + driver + "\" has no UI plug-in");
    std::error_code ec;
    // Both paths are made canonical, so "..", symlinks or a subfolder in the ui-plugin entry are
    // caught by the exact parent check. For example, "../x.so" resolves outside dir, and
    // "sub/U.so" has parent dir/sub; both are refused.
    const fs::path dir = fs::canonical(driverDir, ec);
    const fs::path file = ec ? fs::path() : fs::canonical(dir / model->uiPlugin, ec);
    if (ec || file.parent_path() != dir || !fs::is_regular_file(file, ec)) {
        return fail(SheetError::kNoUiPlugin, "driver \"" + driver + "\" has no UI plug-in " +
                                                 (driverDir / model->uiPlugin).string());
    }
    // The folder was checked above. This checks the plug-in file itself, before Load runs any of
    // its code.
    if (std::string problem = hv::folders::TrustProblem(driverDir / model->uiPlugin);
        !problem.empty())
        return fail(SheetError::kNoUiPlugin, "driver \"" + driver + "\": " + problem);
    auto module = com::Module::Load(file, &why);
    if (!module) {
        return fail(SheetError::kNoUiPlugin,
                    "the UI plug-in of \"" + driver + "\" does not load: " + why);
    }
    com::ComPtr<IPrintOemUI> plugin;
    // A success HRESULT with a null object is treated as a failure too.
    if (const HRESULT hr = com::CreateInstance(*module, CLSID_OEMUI, IID_IPrintOemUI, plugin);
        com::Failed(hr) || !plugin) {
        return fail(SheetError::kNoUiPlugin, "the UI plug-in of \"" + driver +
                                                 "\" serves no UI object: " + com::HresultText(hr));
    }
    // Printing preferences edit the printer's default settings here: there is one DEVMODE.
    auto host = std::make_unique<SheetHost>(std::move(plugin), kind, true);
    // These fields must be set before Build, which reads spooler_, printer_ and model_.
    host->module_ = std::move(module);
    host->spooler_ = &api;
    host->printer_ = std::move(handle).value();
    host->printerName_ = printer;
    host->model_ = std::move(*model);
    // The printer's stored DEVMODE bytes are the starting point for the merge.
    if (SheetStatus s = host->Build(info->devmode); !s.ok()) {
        if (status)
            *status = std::move(s);
        return nullptr;
    }
    if (status)
        *status = {};
    return host;
}

SheetStatus SheetHost::Build(std::span<const std::uint8_t> stored) {
    // The plug-in gets the helper before any other call, so it can push updates from then on.
    if (const HRESULT hr = plugin_->PublishDriverInterface(helper_); com::Failed(hr))
        return Fail(SheetError::kPlugin, "PublishDriverInterface: " + com::HresultText(hr));

    // The DEVMODE: the stored public part when it reads, the plug-in's defaults merged with the
    // stored private part.
    std::vector<std::uint8_t> storedPrivate;
    // With a model file, StartingDevMode decides which parts to keep. Without one, undecodable
    // bytes leave public_ as it is and there is no stored private part.
    if (model_) {
        StoredDevMode start = StartingDevMode(stored, *model_);
        public_ = start.publicPart;
        storedPrivate = std::move(start.privatePart);
    } else if (auto d = DecodeDevMode(stored, nullptr)) {
        public_ = d->publicPart;  // a host without a model file (tests) keeps what it reads
        storedPrivate = std::move(d->privatePart);
    }
    // The size field is forced to this build's public struct, whatever the stored bytes said.
    public_.size = sizeof(PublicDevMode);
    UiDevModeParams dm;
    dm.spooler = spooler_;
    // The pointer is null for hosts that were not opened on a printer, such as the tests.
    dm.printer = printer_ ? &*printer_ : nullptr;
    if (const HRESULT hr = plugin_->DevMode(1, &dm); com::Failed(hr))
        return Fail(SheetError::kPlugin, "DevMode (size): " + com::HresultText(hr));
    // The requested size is capped before anything is allocated.
    if (dm.neededSize > kMaxPrivate)
        return Fail(SheetError::kPlugin, "the UI plug-in asks for a private DEVMODE of " +
                                             std::to_string(dm.neededSize) + " bytes");
    // The buffer is zero-filled, so any bytes the plug-in does not write in mode 2 stay zero.
    private_.assign(dm.neededSize, 0);
    dm.oemOut = private_;
    if (const HRESULT hr = plugin_->DevMode(2, &dm); com::Failed(hr))
        return Fail(SheetError::kPlugin, "DevMode (default): " + com::HresultText(hr));
    if (!storedPrivate.empty()) {
        dm.oemIn = storedPrivate;
        // Mode 4 merges the stored private part over the defaults in oemOut. oemIn is cleared
        // before the fallback so the defaults call sees no input.
        if (com::Failed(plugin_->DevMode(4, &dm))) {
            dm.oemIn = {};
            plugin_->DevMode(2, &dm);  // settings the plug-in cannot take open with its defaults
        }
    }

    // Option items: the plug-in trims the core's and says how many of its own it wants.
    coreItems_ = kind_ == SheetKind::Document ? CoreDocumentItems(public_) : CoreDeviceItems();
    // Resetting cui_ leaves oemItems null, so the first CommonUIProp call acts as a count query.
    // The plug-in may also change flags on drvItems during that call.
    cui_ = {};
    cui_.publicDevMode = &public_;
    cui_.oemDevMode = private_;
    cui_.drvItems = &coreItems_;
    cui_.sheet = this;
    const std::uint32_t mode =
        kind_ == SheetKind::Document ? kDocumentProperties : kPrinterProperties;
    if (const HRESULT hr = plugin_->CommonUIProp(mode, &cui_); com::Failed(hr))
        return Fail(SheetError::kPlugin, "CommonUIProp: " + com::HresultText(hr));
    // For example, a request for 1000 items is refused here, before the array is allocated.
    if (cui_.oemItemCount > kMaxOemItems)
        return Fail(SheetError::kPlugin, "the UI plug-in asks for too many option items");
    // The second call gets an array of exactly the count it asked for. A count of zero skips this
    // call.
    if (cui_.oemItemCount > 0) {
        oemItems_.assign(cui_.oemItemCount, OptItem{});
        cui_.oemItems = oemItems_.data();
        if (const HRESULT hr = plugin_->CommonUIProp(mode, &cui_); com::Failed(hr))
            return Fail(SheetError::kPlugin, "CommonUIProp: " + com::HresultText(hr));
    }

    // Pages: the core's option page first, then the plug-in's.
    sheet_->AddPage(*optionPage_);
    info_ = {};
    info_.sheet = this;
    info_.params = &ps_;
    const auto call = [&](std::uint32_t reason, std::intptr_t param) {
        info_.reason = reason;
        return kind_ == SheetKind::Document ? plugin_->DocumentPropertySheets(&info_, param)
                                            : plugin_->DevicePropertySheets(&info_, param);
    };
    // kInit must succeed and report a positive result.
    if (const HRESULT hr = call(psui::kInit, 0); com::Failed(hr) || info_.result <= 0)
        return Fail(SheetError::kPlugin, "property sheets (init): " + com::HresultText(hr));
    built_ = true;
    // startPage is preset to 0, so a plug-in that leaves it unset opens on the option page.
    header_.startPage = 0;
    if (const HRESULT hr = call(psui::kGetInfoHeader, reinterpret_cast<std::intptr_t>(&header_));
        com::Failed(hr))
        return Fail(SheetError::kPlugin, "property sheets (header): " + com::HresultText(hr));
    if (!header_.title.empty())
        sheet_->SetWindowText(header_.title);
    // In the language the plug-in chose for its pages.
    optionPage_->SetTitle(OptionPageTitle(kind_));
    // The clamp keeps the start page within the real pages. With 2 pages, startPage 7 gives 1 and
    // -3 gives 0. The option page is always present, so the upper bound is never below 0.
    sheet_->SetStartPage(
        std::clamp<int>(header_.startPage, 0, static_cast<int>(sheet_->pages().size()) - 1));
    return {};
}

// The plug-in calls this through info_.sheet during kInit. It returns -1 when there is no factory
// or the factory yields nothing; otherwise it returns the new page's index.
int SheetHost::AddPage(CommonPage page) {
    if (!page.create)
        return -1;
    std::unique_ptr<ui::PropertyPage> p = page.create();
    if (!p)
        return -1;
    if (!page.title.empty())
        p->SetTitle(page.title);
    const int index = static_cast<int>(sheet_->pages().size());
    const PageCallback callback = page.callback;
    // Only HookedPage pages with a callback are wired. The captured raw pointer stays valid
    // because pages_ owns the page for as long as the host lives.
    if (auto* hooked = dynamic_cast<HookedPage*>(p.get()); hooked != nullptr && callback) {
        ui::PropertyPage* raw = p.get();
        hooked->notify = [this, raw, callback](std::uint32_t reason) {
            CallbackParam param;
            param.reason = reason;
            param.sheet = this;
            param.page = raw;
            // Only the latest action for each reason is kept.
            lastActions_[reason] = callback(&param);
        };
    }
    sheet_->AddPage(*p);
    pages_.push_back(std::move(p));
    pageDescs_.push_back(std::move(page));
    return index;
}

// With no callback, nothing is called and kActionNone is returned. The item given is the first OEM
// item, or null when there are none.
std::int32_t SheetHost::NotifyOemItems(std::uint32_t reason) {
    if (cui_.callback == nullptr)
        return cb::kActionNone;
    CallbackParam param;
    param.reason = reason;
    param.sheet = this;
    param.page = optionPage_.get();
    param.item = oemItems_.empty() ? nullptr : &oemItems_.front();
    const std::int32_t action = cui_.callback(&param, &cui_);
    // The list is refilled only while the page is open, since Fill needs the window's list
    // control.
    if (action == cb::kActionItemsChanged && optionPage_->isOpen())
        optionPage_->Fill();
    return action;
}

void SheetHost::PublishData(int id, std::vector<std::uint8_t> bytes) {
    sheet_->PublishData(id, std::move(bytes));
}

// Returns a copy, or nullopt for an id that was never published.
std::optional<std::vector<std::uint8_t>> SheetHost::QueryData(int id) const {
    const auto d = sheet_->QueryData(id);
    if (!d)
        return std::nullopt;
    return std::vector<std::uint8_t>(d->begin(), d->end());
}

ui::PropertySheet& SheetHost::sheet() {
    return *sheet_;
}

ui::PropertyPage* SheetHost::optionPage() {
    return optionPage_.get();
}

// Every update is recorded, including kNone ones. The selection is mirrored into each core item
// with the same non-kNone dmPubId.
void SheetHost::ApplyUpdate(const OptItem& item) {
    updates_.push_back({item.dmPubId, item.sel});
    for (OptItem& i : coreItems_) {
        if (i.dmPubId == item.dmPubId && item.dmPubId != dmpub::kNone)
            i.sel = item.sel;
    }
    switch (item.dmPubId) {
        case dmpub::kCopies:
            // A selection of 0 becomes 1 copies, and anything above kMaxCopies becomes kMaxCopies.
            public_.copies = std::clamp(item.sel, 1, kMaxCopies);
            break;
        case dmpub::kForm:
            SelectForm(public_, item.sel);
            break;
        case dmpub::kPrintQuality:
            public_.resolutionOption = item.sel;
            break;
        case dmpub::kColourMethod:
            public_.colourMethod = item.sel;
            break;
        // Ids such as orientation or colour change only the core item, not the public DEVMODE.
        default:
            break;
    }
}

// Reads through the Use handle from Open. It yields nullopt without a spooler or printer, or when
// the read fails.
std::optional<spooler::DataValue> SheetHost::GetPrinterData(std::string_view name) {
    if (spooler_ == nullptr || !printer_)
        return std::nullopt;
    auto v = spooler_->GetPrinterData(*printer_, name);
    if (!v)
        return std::nullopt;
    return std::move(v).value();
}

// Each call opens its own administer handle and returns false if either the open or the write
// fails.
bool SheetHost::SetPrinterData(std::string_view name, const spooler::DataValue& value) {
    if (spooler_ == nullptr)
        return false;
    auto admin = spooler_->OpenPrinter(printerName_, spooler::Access::Administer);
    return admin && spooler_->SetPrinterData(admin.value(), name, value).ok();
}

// Returns true only when the sheet closes with OK.
bool SheetHost::Run() {
    return sheet_->DoModal() == ui::kIdOk;
}

std::vector<std::uint8_t> SheetHost::EncodedDevMode() const {
    return EncodeDevMode(public_, private_);
}

// Only the DEVMODE is changed. The write needs an administer handle, whereas Open used a Use
// handle.
SheetStatus SheetHost::Store() {
    if (spooler_ == nullptr)
        return Fail(SheetError::kSpooler, "no printer to store the settings of");
    auto admin = spooler_->OpenPrinter(printerName_, spooler::Access::Administer);
    if (!admin) {
        return Fail(SheetError::kSpooler,
                    "printer \"" + printerName_ + "\": " + spooler::ErrorText(admin));
    }
    spooler::PrinterChanges changes;
    changes.devmode = EncodedDevMode();
    if (auto s = spooler_->SetPrinter(admin.value(), changes); !s.ok()) {
        return Fail(SheetError::kSpooler,
                    "printer \"" + printerName_ + "\": " + spooler::ErrorText(s));
    }
    return {};
}

}  // namespace hv::unidrv
