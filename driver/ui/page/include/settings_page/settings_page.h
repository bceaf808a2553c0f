// The settings page ("Main Setting", template 101 of the UI plug-in): its dialog procedure over
// the page model, the page state it keeps in the page window, and what a sheet must publish.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "driver/common/private_devmode.h"
#include "platform/dialog_resources.h"
#include "platform/resources.h"
#include "platform/ui/sheet.h"
#include "settings_page/settings_page_model.h"

namespace settings_page {

inline constexpr std::uint32_t kPageDialogId = 101;
// The sheet's data block that carries the address of the parameter block (8 bytes).
inline constexpr int kParamDataBlock = 1;
inline constexpr std::uint32_t kStoreResult = 4;
inline constexpr const char* kDebugLibrary = "HVQ9ddlg.so";
inline constexpr const char* kDebugExport = "OVZNDebugDlg";

// The UI parameter block the sheet hands to its pages (size field 88).
struct PageParamBlock {
    std::uint32_t size = sizeof(PageParamBlock);
    std::uint32_t flags = 0;
    drvcommon::OemPrivateDevMode* devmode = nullptr;
    void* reserved[9] = {};
};
static_assert(sizeof(PageParamBlock) == 88);

// The core's form item as CommonUIProp found it (its selection among the driver items), kept
// for the page in this process; nothing when there is none.
void SetCoreFormSelection(std::optional<std::int32_t> selection);
std::optional<std::int32_t> CoreFormSelection();

const hv::resources::ModuleAssets& PageAssets();
// The plug-in's string tables the page's texts come from.
const hv::resources::ModuleResources& PageStrings();

// What the page keeps in its window while it lives.
struct PageState {
    PageParamBlock* params = nullptr;
    int hover = kHoverNone;
    std::array<hv::ui::Rect, kHoverRegionCount> hoverRects{};
    SettingsPageModel model;
    std::uint16_t lang = 1033;
};
// The page's state, null while it is uninitialised.
PageState* StateOf(const hv::ui::Dialog& page);

// The dialog procedure of template 101; true when it handled the message.
bool SettingsPageProc(hv::ui::Dialog& page, const hv::ui::Message& m);
// Writes the page into the DEVMODE (Apply); kStoreResult, or 0 for an uninitialised page.
std::uint32_t StoreSettingsPage(hv::ui::Dialog& page);

// The page as a property page driven by the procedure.
class SettingsPage : public hv::ui::PropertyPage {
  public:
    SettingsPage();
    // Frees the state when the page object goes before its window.
    ~SettingsPage() override;
    bool OnInitDialog() override;
    void OnDestroy() override;
    bool Dispatch(const hv::ui::Message& m) override;
};

// What the outside debug dialog is given: the advanced block, this block and the record bytes.
using DebugDialogFn = void(void* advancedBlock, const std::int32_t* info, const void* record);

}  // namespace settings_page
