// The render plug-in interface: what the driver core calls on a render plug-in, and the driver
// helper the core publishes to it (spool writes, standard variables).
#pragma once

#include <cstdint>

#include "platform/com/com.h"
#include "platform/unidrv/ddi.h"
#include "platform/unidrv/device.h"

namespace hv::unidrv {

using com::Guid;
using com::HRESULT;

// The class the core asks a render plug-in module for, and the interfaces of the contract.
inline constexpr Guid kCLSID_OemRenderPlugin =
    com::MakeGuid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
inline constexpr Guid kIID_RenderPlugin = com::MakeGuid("{B91220AC-15CC-4E7A-A21E-9591F34D6F6C}");
inline constexpr Guid kIID_DriverHelper = com::MakeGuid("{D67EBBF1-78BF-11D1-9480-00A0C90640B8}");

// Command ids the job script sends to CommandCallback.
inline constexpr std::uint32_t kCommandJobStart = 10;
inline constexpr std::uint32_t kCommandJobEnd = 11;
inline constexpr std::uint32_t kCommandPageEnd = 21;
inline constexpr std::uint32_t kCommandPlatenBase = 200;  // + the form index

// Standard variables of DrvGetStandardVariable.
enum StandardVariable : std::uint32_t {
    kStandardVariableCopies = 1,  // the job's copy count: a 32-bit unsigned value, 4 bytes
};

// GetInfo modes.
enum GetInfoMode : std::uint32_t {
    kGetInfoSignature = 1,  // the private DEVMODE signature, 4 bytes
    kGetInfoInterfaceVersion = 2,
    kGetInfoVersion = 3,  // the private DEVMODE version, 4 bytes
    kGetInfoPublisher = 4,
};

// The core's helper, handed to PublishDriverInterface as an IUnknown that answers
// kIID_DriverHelper.
class DriverHelper : public com::IUnknown {
  public:
    // Sends bytes into the job (through the plug-in's WritePrinter when it has one); *written is
    // what was taken. E_FAIL when not all was taken.
    virtual HRESULT DrvWriteSpoolBuf(DevObj* devobj, const void* buffer, std::uint32_t size,
                                     std::uint32_t* written) = 0;
    // Copies a standard variable into buffer; *needed is its size. E_FAIL when the buffer is
    // smaller, E_INVALIDARG for an unknown variable.
    virtual HRESULT DrvGetStandardVariable(DevObj* devobj, std::uint32_t variable, void* buffer,
                                           std::uint32_t size, std::uint32_t* needed) = 0;

  protected:
    ~DriverHelper() = default;
};

struct MemoryUsage {
    std::uint32_t fixedMemory = 0;
    std::uint32_t percentPerBand = 0;
    std::uint32_t maxBandSize = 0;
};

// The render plug-in, in the order of its operations. E_NOTIMPL for what it does not do; the
// core asks GetImplementedMethod before it relies on an optional one.
class RenderPlugin : public com::IUnknown {
  public:
    // GetInfoMode into a buffer of size bytes; *needed is the size the answer takes.
    virtual HRESULT GetInfo(std::uint32_t mode, void* buffer, std::uint32_t size,
                            std::uint32_t* needed) = 0;
    // One DevModeMode operation on the private DEVMODE part.
    virtual HRESULT DevMode(std::uint32_t mode, DevModeParams* params) = 0;
    // Fills `out` with the plug-in's hooks (engine version, count, table it keeps alive).
    virtual HRESULT EnableDriver(std::uint32_t engineVersion, std::uint32_t size,
                                 DrvEnableData* out) = 0;
    virtual HRESULT DisableDriver() = 0;
    // Makes the per-device record (*pdevOEM, kept in devobj->pdevOEM); `core` holds the core's
    // own function for every DDI index, to forward to.
    virtual HRESULT EnablePDEV(DevObj* devobj, const char16_t* printerName,
                               std::uint32_t patternCount, Surface** patterns, GdiInfo* gdiInfo,
                               DevInfo* devInfo, const DrvEnableData* core, void** pdevOEM) = 0;
    virtual HRESULT DisablePDEV(DevObj* devobj) = 0;
    // Moves the state of the old device's record into the new one's.
    virtual HRESULT ResetPDEV(DevObj* oldDevobj, DevObj* newDevobj) = 0;
    // The core's helper; the plug-in asks it for kIID_DriverHelper and keeps that reference.
    virtual HRESULT PublishDriverInterface(com::IUnknown* helper) = 0;
    // S_OK when the named method is implemented, S_FALSE otherwise (names as in this class).
    virtual HRESULT GetImplementedMethod(const char* name) = 0;
    virtual HRESULT DriverDMS(void* devobj, void* buffer, std::uint32_t size,
                              std::uint32_t* needed) = 0;
    // A command of the job script; *result is the command's answer (0).
    virtual HRESULT CommandCallback(DevObj* devobj, std::uint32_t commandId,
                                    std::uint32_t paramCount, const std::int32_t* params,
                                    std::int32_t* result) = 0;
    // One band of RGB rows (3 bytes per pixel, rows back to back, each a multiple of 4 bytes;
    // null for a blank band). *consumed is 1 when the plug-in took the band, 0 on failure.
    virtual HRESULT ImageProcessing(DevObj* devobj, const std::uint8_t* rows,
                                    const BitmapInfoHeader* header, const std::uint8_t* colourTable,
                                    std::int32_t callbackId, const BandParams* band,
                                    std::int32_t* consumed) = 0;
    virtual HRESULT FilterGraphics(DevObj* devobj, const std::uint8_t* data,
                                   std::uint32_t size) = 0;
    virtual HRESULT Compression(DevObj* devobj, const std::uint8_t* in, std::uint8_t* out,
                                std::uint32_t inSize, std::uint32_t outSize,
                                std::int32_t* result) = 0;
    virtual HRESULT HalftonePattern(DevObj* devobj, std::uint8_t* pattern, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t patternId,
                                    const std::uint8_t* resource, std::uint32_t resourceSize) = 0;
    virtual HRESULT MemoryUsage(DevObj* devobj, hv::unidrv::MemoryUsage* usage) = 0;
    virtual HRESULT DownloadFontHeader(DevObj* devobj, Font* font, std::uint32_t* result) = 0;
    virtual HRESULT DownloadCharGlyph(DevObj* devobj, Font* font, std::uint32_t glyph,
                                      std::uint32_t* width, std::uint32_t* result) = 0;
    virtual HRESULT TTDownloadMethod(DevObj* devobj, Font* font, std::uint32_t* result) = 0;
    virtual HRESULT OutputCharStr(DevObj* devobj, Font* font, std::uint32_t type,
                                  std::uint32_t count, const void* glyphs) = 0;
    virtual HRESULT SendFontCmd(DevObj* devobj, Font* font, const void* info) = 0;
    virtual HRESULT TextOutAsBitmap(Surface* surface, Str* str, Font* font, Clip* clip,
                                    const Rect* extra, const Rect* opaque, Brush* fore, Brush* back,
                                    const Point* origin, std::uint32_t mix) = 0;
    virtual HRESULT TTYGetInfo(DevObj* devobj, std::uint32_t mode, void* buffer, std::uint32_t size,
                               std::uint32_t* needed) = 0;
    // Job bytes on their way to the spooler; *written is what was taken. When implemented, every
    // spool byte of the job passes through here.
    virtual HRESULT WritePrinter(DevObj* devobj, const void* buffer, std::uint32_t size,
                                 std::uint32_t* written) = 0;
    // The system's failure (a Windows error number: 112 the disk is full, 223 the file size
    // limit) that cut short the files the plug-in keeps for the job on this thread, else 0. The
    // core fails the job with it whatever the calls answered: the job's data is incomplete.
    virtual std::uint32_t SystemError() = 0;

  protected:
    ~RenderPlugin() = default;
};

// The operations a raster plug-in leaves to the core (filtering, compression, halftoning, memory
// use, fonts, text), all answering E_NOTIMPL; a plug-in derives from this and overrides what it
// does.
class RenderPluginDefaults : public RenderPlugin {
  public:
    HRESULT DriverDMS(void*, void*, std::uint32_t, std::uint32_t*) override {
        return com::E_NOTIMPL;
    }
    HRESULT FilterGraphics(DevObj*, const std::uint8_t*, std::uint32_t) override {
        return com::E_NOTIMPL;
    }
    HRESULT Compression(DevObj*, const std::uint8_t*, std::uint8_t*, std::uint32_t, std::uint32_t,
                        std::int32_t*) override {
        return com::E_NOTIMPL;
    }
    HRESULT HalftonePattern(DevObj*, std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                            const std::uint8_t*, std::uint32_t) override {
        return com::E_NOTIMPL;
    }
    HRESULT MemoryUsage(DevObj*, hv::unidrv::MemoryUsage*) override { return com::E_NOTIMPL; }
    HRESULT DownloadFontHeader(DevObj*, Font*, std::uint32_t*) override { return com::E_NOTIMPL; }
    HRESULT DownloadCharGlyph(DevObj*, Font*, std::uint32_t, std::uint32_t*,
                              std::uint32_t*) override {
        return com::E_NOTIMPL;
    }
    HRESULT TTDownloadMethod(DevObj*, Font*, std::uint32_t*) override { return com::E_NOTIMPL; }
    HRESULT OutputCharStr(DevObj*, Font*, std::uint32_t, std::uint32_t, const void*) override {
        return com::E_NOTIMPL;
    }
    HRESULT SendFontCmd(DevObj*, Font*, const void*) override { return com::E_NOTIMPL; }
    HRESULT TextOutAsBitmap(Surface*, Str*, Font*, Clip*, const Rect*, const Rect*, Brush*, Brush*,
                            const Point*, std::uint32_t) override {
        return com::E_NOTIMPL;
    }
    HRESULT TTYGetInfo(DevObj*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) override {
        return com::E_NOTIMPL;
    }
    std::uint32_t SystemError() override { return 0; }

  protected:
    ~RenderPluginDefaults() = default;
};

}  // namespace hv::unidrv
