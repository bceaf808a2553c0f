// What the driver core and a UI plug-in share while a printer's property sheets are open: the
// option items of the core's pages, the common-UI parameter block, the property-sheet calls and
// their callbacks, the core's driver-UI helper and the plug-in's interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com.h"
#include "platform/spooler.h"
#include "platform/ui/sheet.h"
#include "platform/unidrv/device.h"

namespace hv::unidrv {

inline constexpr com::Guid CLSID_OEMUI = com::MakeGuid("{ABCE80D7-9F46-11D1-882A-00C04FB961EC}");
inline constexpr com::Guid IID_IPrintOemUI =
    com::MakeGuid("{C6A7A9D0-774C-11D1-947F-00A0C90640B8}");
inline constexpr com::Guid IID_IPrintOemDriverUI =
    com::MakeGuid("{92B05D50-78BC-11D1-9480-00A0C90640B8}");

// Last-error values the core reads after a failed plug-in call.
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorNotSupported = 50;

// Option item flags.
namespace opt {
inline constexpr std::uint32_t kCollapse = 0x1;
inline constexpr std::uint32_t kHide = 0x2;
inline constexpr std::uint32_t kDisabled = 0x4;
inline constexpr std::uint32_t kChanged = 0x8;
}  // namespace opt

// The public DEVMODE field an item edits; 0 for the core's items without one.
namespace dmpub {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kOrientation = 1;
inline constexpr std::int32_t kCopies = 3;
inline constexpr std::int32_t kPrintQuality = 5;
inline constexpr std::int32_t kColour = 6;
inline constexpr std::int32_t kForm = 9;
inline constexpr std::int32_t kColourMethod = 10;
inline constexpr std::int32_t kMediaType = 12;
inline constexpr std::int32_t kQuality = 15;
}  // namespace dmpub

enum class OptType : std::uint8_t { Header, List, UpDown, Text };

struct OptItem {
    std::u16string name;
    std::uint32_t flags = 0;
    std::uint8_t level = 1;
    OptType type = OptType::List;
    std::int32_t low = 0;  // up-down range
    std::int32_t high = 0;
    std::int32_t sel = 0;
    std::int32_t dmPubId = dmpub::kNone;
    std::int32_t ownId = 0;  // the own-item number of an item without a public id
};

// Reasons of a common-UI callback and its results.
namespace cb {
inline constexpr std::uint32_t kSelChanged = 0;
inline constexpr std::uint32_t kApply = 6;
inline constexpr std::uint32_t kSetActive = 10;
inline constexpr std::uint32_t kKillActive = 11;
inline constexpr std::int32_t kActionNone = 0;
inline constexpr std::int32_t kActionItemsChanged = 1;
inline constexpr std::int32_t kActionItemsApplied = 4;
}  // namespace cb

struct OemCuiParam;
class SheetServices;

// What a callback is told: why, on which sheet and page.
struct CallbackParam {
    std::uint32_t reason = 0;
    SheetServices* sheet = nullptr;
    ui::PropertyPage* page = nullptr;  // the page the reason concerns (activation, Apply)
    OptItem* item = nullptr;
};

using OemItemCallback = std::int32_t (*)(CallbackParam* param, OemCuiParam* block);
using PageCallback = std::int32_t (*)(CallbackParam* param);

// The core's common-UI parameter block for CommonUIProp.
struct OemCuiParam {
    std::uint32_t size = sizeof(OemCuiParam);
    PublicDevMode* publicDevMode = nullptr;
    std::span<std::uint8_t> oemDevMode;  // the plug-in's private part
    std::vector<OptItem>* drvItems = nullptr;
    // Null on the first call: the plug-in says in oemItemCount how many it wants.
    OptItem* oemItems = nullptr;
    std::uint32_t oemItemCount = 0;
    OemItemCallback callback = nullptr;
    SheetServices* sheet = nullptr;
};

// The sheet's UI parameter block, published to the plug-in's page (size field 88).
struct OemUiPsParam {
    std::uint32_t size = sizeof(OemUiPsParam);
    std::uint32_t flags = 0;  // kUserDefault
    void* reserved[10] = {};
};
static_assert(sizeof(OemUiPsParam) == 88);
inline constexpr std::uint32_t kUserDefault = 0x1;

// Property-sheet reasons and the version of the information block.
namespace psui {
inline constexpr std::uint32_t kVersion = 0x100;
inline constexpr std::uint32_t kInit = 0;
inline constexpr std::uint32_t kGetInfoHeader = 1;
inline constexpr std::uint32_t kDestroy = 2;
inline constexpr std::uint32_t kSetResult = 3;
}  // namespace psui

struct InfoHeader {
    std::u16string title;
    int startPage = 0;
};

struct PropSheetInfo {
    std::uint32_t size = sizeof(PropSheetInfo);
    std::uint32_t version = psui::kVersion;
    std::uint32_t reason = psui::kInit;
    SheetServices* sheet = nullptr;
    OemUiPsParam* params = nullptr;
    std::int64_t result = 0;
};

// One page the plug-in adds: a dialog page made by `create`, with the option item it brings.
struct CommonPage {
    std::u16string callerName;
    std::u16string itemName;
    std::u16string title;
    std::uint32_t templateId = 0;
    std::function<std::unique_ptr<ui::PropertyPage>()> create;
    PageCallback callback = nullptr;
    OptItem item;
};

// The core's side of an open sheet, as the plug-in reaches it.
class SheetServices {
  public:
    virtual ~SheetServices() = default;
    // The page's index in the sheet, or -1 when it is refused.
    virtual int AddPage(CommonPage page) = 0;
    virtual void PublishData(int id, std::vector<std::uint8_t> bytes) = 0;
    virtual std::optional<std::vector<std::uint8_t>> QueryData(int id) const = 0;
    virtual ui::PropertySheet& sheet() = 0;
    // The page that shows the option items, null when there is none.
    virtual ui::PropertyPage* optionPage() = 0;
    // The plug-in's private DEVMODE bytes of this sheet.
    virtual std::span<std::uint8_t> oemDevMode() = 0;
    virtual std::optional<spooler::DataValue> GetPrinterData(std::string_view name) = 0;
    virtual bool SetPrinterData(std::string_view name, const spooler::DataValue& value) = 0;
};

// The core's helper for the plug-in (published before the sheets).
class IPrintOemDriverUI : public com::IUnknown {
  public:
    // Pushes the item's selection to the core, which applies it to the DEVMODE.
    virtual com::HRESULT DrvUpdateUISetting(OemCuiParam* block, const OptItem& item) = 0;

  protected:
    ~IPrintOemDriverUI() = default;
};

// The DevMode operation's buffers (modes 1 size, 2 default, 3 convert, 4 merge).
struct UiDevModeParams {
    spooler::Api* spooler = nullptr;
    const spooler::Handle* printer = nullptr;
    std::span<const std::uint8_t> oemIn;
    std::span<std::uint8_t> oemOut;
    std::uint32_t neededSize = 0;
};

class IPrintOemUI : public com::IUnknown {
  public:
    virtual com::HRESULT GetInfo(std::uint32_t mode, void* buffer, std::uint32_t size,
                                 std::uint32_t* needed) = 0;
    virtual com::HRESULT DevMode(std::uint32_t mode, UiDevModeParams* params) = 0;
    virtual com::HRESULT PublishDriverInterface(com::IUnknown* helper) = 0;
    virtual com::HRESULT CommonUIProp(std::uint32_t mode, OemCuiParam* block) = 0;
    virtual com::HRESULT DocumentPropertySheets(PropSheetInfo* info, std::intptr_t param) = 0;
    virtual com::HRESULT DevicePropertySheets(PropSheetInfo* info, std::intptr_t param) = 0;
    virtual com::HRESULT DevQueryPrintEx() = 0;
    virtual com::HRESULT DeviceCapabilities() = 0;
    virtual com::HRESULT UpgradePrinter() = 0;
    virtual com::HRESULT PrinterEvent() = 0;
    virtual com::HRESULT DriverEvent() = 0;
    virtual com::HRESULT QueryColorProfile() = 0;
    virtual com::HRESULT FontInstallerDlgProc() = 0;
    virtual com::HRESULT UpdateExternalFonts() = 0;
    // The thread's last error after a failed call.
    virtual std::uint32_t LastError() = 0;

  protected:
    ~IPrintOemUI() = default;
};

// CommonUIProp modes.
inline constexpr std::uint32_t kDocumentProperties = 1;
inline constexpr std::uint32_t kPrinterProperties = 2;

}  // namespace hv::unidrv
