// The property-sheet host: the driver core's side of a printer's printing preferences (document
// sheet) or printer properties (device sheet). It loads the UI plug-in from the driver folder,
// builds the DEVMODE with it, lays out the core's option page with the core's and the plug-in's
// option items, hosts the plug-in's pages and stores the DEVMODE when the sheet ends with OK.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/loader.h"
#include "platform/model_file.h"
#include "platform/spooler.h"
#include "platform/ui/sheet.h"
#include "platform/unidrv/ui_plugin.h"

namespace hv::unidrv {

enum class SheetError {
    kNone,
    kUnknownPrinter,  // the spooler has no such printer, or refuses it
    kNoUiPlugin,      // the driver has no model file naming a UI plug-in, or it does not load
    kPlugin,          // a plug-in operation failed
    kSpooler,         // the settings could not be stored
};

struct SheetStatus {
    SheetError error = SheetError::kNone;
    std::string message;
    bool ok() const { return error == SheetError::kNone; }
};

enum class SheetKind { Document, Device };

// Controls of the core's option page: the item list and what the version view hides.
inline constexpr int kOptionPageTemplate = 1199;
inline constexpr int kIdItemList = 1200;
inline constexpr int kIdItemSelection = 1221;
inline constexpr int kIdRestoreDefaults = 1222;
inline constexpr int kIdAbout = 8000;

// A page the plug-in adds that tells the core of its activation, deactivation and Apply.
class HookedPage {
  public:
    virtual ~HookedPage() = default;
    std::function<void(std::uint32_t reason)> notify;
};
template <class Page>
class Hooked : public Page, public HookedPage {
  public:
    using Page::Page;
    bool OnSetActive() override {
        const bool ok = Page::OnSetActive();
        if (ok && notify)
            notify(cb::kSetActive);
        return ok;
    }
    bool OnKillActive() override {
        const bool ok = Page::OnKillActive();
        if (ok && notify)
            notify(cb::kKillActive);
        return ok;
    }
    bool OnApply() override {
        const bool ok = Page::OnApply();
        if (ok && notify)
            notify(cb::kApply);
        return ok;
    }
};

// One update-setting call of the plug-in, as the core recorded it.
struct SettingUpdate {
    std::int32_t dmPubId = 0;
    std::int32_t sel = 0;
};

class SheetHost : public SheetServices {
  public:
    // Opens the printer, reads its model file's "ui-plugin" and loads that plug-in from the
    // driver folder (no link may lead out of it).
    static std::unique_ptr<SheetHost> Open(spooler::Api& spooler, std::string_view printer,
                                           SheetKind kind, SheetStatus* status);
    // Over a plug-in object the caller made (tests), without a spooler printer.
    SheetHost(com::ComPtr<IPrintOemUI> plugin, SheetKind kind, bool userDefault);
    ~SheetHost() override;
    SheetHost(const SheetHost&) = delete;
    SheetHost& operator=(const SheetHost&) = delete;

    // Runs the plug-in's part of opening the sheet: helper, DEVMODE, option items, pages.
    SheetStatus Build(std::span<const std::uint8_t> storedDevMode = {});
    // Shows the sheet; true when it ended with OK.
    bool Run();
    // The DEVMODE record as it would be stored now.
    std::vector<std::uint8_t> EncodedDevMode() const;
    // Stores it as the printer's settings.
    SheetStatus Store();

    PublicDevMode& publicDevMode() { return public_; }
    std::vector<OptItem>& coreItems() { return coreItems_; }
    std::vector<OptItem>& oemItems() { return oemItems_; }
    OemCuiParam& cuiParam() { return cui_; }
    OemUiPsParam& psParam() { return ps_; }
    const std::vector<SettingUpdate>& updates() const { return updates_; }
    const InfoHeader& infoHeader() const { return header_; }
    std::int64_t sheetResult() const { return sheetResult_; }
    IPrintOemUI& plugin() { return *plugin_.get(); }
    // Calls the OEM items' callback as the core does (Apply, activation of the option page).
    std::int32_t NotifyOemItems(std::uint32_t reason);

    // SheetServices
    int AddPage(CommonPage page) override;
    void PublishData(int id, std::vector<std::uint8_t> bytes) override;
    std::optional<std::vector<std::uint8_t>> QueryData(int id) const override;
    ui::PropertySheet& sheet() override;
    ui::PropertyPage* optionPage() override;
    std::span<std::uint8_t> oemDevMode() override { return private_; }
    std::optional<spooler::DataValue> GetPrinterData(std::string_view name) override;
    bool SetPrinterData(std::string_view name, const spooler::DataValue& value) override;

  private:
    class Helper;
    class OptionPage;
    friend class Helper;
    void ApplyUpdate(const OptItem& item);
    SheetStatus Fail(SheetError e, std::string message);

    com::ComPtr<IPrintOemUI> plugin_;
    std::unique_ptr<com::Module> module_;  // after plugin_ in teardown order: see ~SheetHost
    SheetKind kind_;
    spooler::Api* spooler_ = nullptr;
    std::optional<spooler::Handle> printer_;
    std::string printerName_;
    std::optional<ModelFile>
        model_;  // the printer's model file; none for a host over a test plug-in
    Helper* helper_ = nullptr;
    PublicDevMode public_;
    std::vector<std::uint8_t> private_;
    std::vector<OptItem> coreItems_;
    std::vector<OptItem> oemItems_;
    OemCuiParam cui_;
    OemUiPsParam ps_;
    PropSheetInfo info_;
    InfoHeader header_;
    std::int64_t sheetResult_ = 0;
    std::vector<SettingUpdate> updates_;
    std::unique_ptr<ui::PropertySheet> sheet_;
    std::unique_ptr<OptionPage> optionPage_;
    std::vector<CommonPage> pageDescs_;
    std::vector<std::unique_ptr<ui::PropertyPage>> pages_;
    std::map<std::uint32_t, std::int32_t> lastActions_;
    bool built_ = false;
};

}  // namespace hv::unidrv
