// HVQ9Ui: the UI plug-in of the printer's property sheets. It keeps the private DEVMODE, trims
// the core's option items, adds the settings page to the printing preferences and shows the
// driver's file versions on the printer properties.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/com/com.h"
#include "platform/unidrv/ui_plugin.h"

namespace hvq9ui {

using hv::com::HRESULT;

inline constexpr std::uint32_t kInfoSignature = 0x4D534654;  // 'MSFT'
inline constexpr std::uint32_t kInfoVersion = 1;
enum InfoMode : std::uint32_t { kInfoGetSignature = 1, kInfoGetVersion = 3, kInfoGetMemory = 4 };

// Strings of the plug-in's tables.
inline constexpr std::uint32_t kStrVersionHeader = 201;
inline constexpr std::uint32_t kStrCopyCount = 206;
inline constexpr std::uint32_t kStrTabTitle = 209;
inline constexpr std::uint32_t kStrVersion = 210;
inline constexpr std::size_t kMaxTabTitle = 30;
inline constexpr std::size_t kMaxVersionLine = 127;
inline constexpr std::uint32_t kItemRing = 100;

// UI state flags at DEVMODE 728.
inline constexpr std::uint32_t kSwitchPending = 0x1;
inline constexpr std::uint32_t kSwitchDone = 0x2;
inline constexpr std::uint32_t kRepaintPending = 0x1000;
inline constexpr std::uintptr_t kRefreshTimer = 0x4856;  // the one-shot after the switch
inline constexpr unsigned kRefreshDelayMs = 100;
// The version view the core option page shows in place of its item controls.
inline constexpr int kIdVersionView = 1300;

// The driver files whose versions the printer properties show, in order; the last one lives in
// the system folder, the others beside the plug-in.
inline constexpr std::array<const char*, 5> kVersionFiles = {
    "HVQ9Ui.so", "HVQ9Uni.so", "libHVQ9ImgPrcs.so", "HVQ9AdUi.so", "HVQ9LM.so"};
std::filesystem::path VersionFilePath(std::size_t index);
// "<name>: Version a.b.c.d", empty when the file has no version record.
std::u16string GetFileVersionStr(const std::filesystem::path& file);
// The folder the plug-in's code was loaded from.
std::filesystem::path OwnFolder();

// The operations of the plug-in object, with the core's helper it keeps (null until published).
HRESULT CommonUIProp(std::uint32_t mode, hv::unidrv::OemCuiParam* block,
                     hv::unidrv::IPrintOemDriverUI* helper);
HRESULT DocumentPropertySheets(hv::unidrv::PropSheetInfo* info, std::intptr_t param,
                               hv::unidrv::IPrintOemDriverUI* helper);
HRESULT DevicePropertySheets(hv::unidrv::PropSheetInfo* info, std::intptr_t param);
void AddSettingsPage(hv::unidrv::PropSheetInfo& info, hv::unidrv::IPrintOemDriverUI* helper);
std::int32_t CPSUICallBackAddedPage(hv::unidrv::CallbackParam* param);
std::int32_t OEMDocUICallBack(hv::unidrv::CallbackParam* param, hv::unidrv::OemCuiParam* block);
std::int32_t PrinterPropsCallBack(hv::unidrv::CallbackParam* param, hv::unidrv::OemCuiParam* block);

// The last error of this thread's latest failed operation.
std::uint32_t LastError();
void SetLastError(std::uint32_t error);

// A new IOemUI object with one reference (what the class factory makes).
hv::unidrv::IPrintOemUI* NewOemUI();
hv::com::ModuleCount& Objects();
// DllGetClassObject's answer for the IOemUI class: a new class factory asked for `iid`.
HRESULT ServeOemUI(const hv::com::Guid& iid, void** out);

}  // namespace hvq9ui
