// The records the driver core and a render plug-in share for one device context: the device
// object, its printer, the public DEVMODE, the drawing surface and the per-band parameters.
#pragma once

#include <cstdint>

namespace hv::unidrv {

using Bool = std::int32_t;  // a DDI truth value: 0 false, anything else true
inline constexpr Bool kTrue = 1;
inline constexpr Bool kFalse = 0;

// The spooler printer behind a device object: the plug-in writes raw job bytes here itself (its
// WritePrinter), and reads the port name for its port check.
class Printer {
  public:
    // Sends bytes into the open job; *written is what the spooler took. False on failure.
    virtual bool WritePrinter(const void* data, std::uint32_t size, std::uint32_t* written) = 0;
    virtual const char* Name() const = 0;      // UTF-8
    virtual const char* PortName() const = 0;  // UTF-8

  protected:
    ~Printer() = default;
};

// Field flags of the public DEVMODE: which paper fields are in force.
inline constexpr std::uint32_t kFieldOrientation = 0x1;
inline constexpr std::uint32_t kFieldPaperSize = 0x2;
inline constexpr std::uint32_t kFieldPaperLength = 0x4;
inline constexpr std::uint32_t kFieldPaperWidth = 0x8;

// The core's part of the DEVMODE, as the core holds it in memory. The band grid is always 600 x
// 600 per inch; printQuality and yResolution say so. A record made without the model file (a
// value-initialised one) has no form of its own: the hosts start from the model's defaults
// (StartingDevMode), never from these member defaults.
struct PublicDevMode {
    std::uint32_t size = sizeof(PublicDevMode);
    std::int32_t copies = 1;            // 1 to 999
    std::int32_t formIndex = 0;         // the core's selected form (platen); platen id = 200 + it
    std::int32_t printQuality = 600;    // band-grid dots per inch across
    std::int32_t yResolution = 600;     // band-grid lines per inch
    std::int32_t resolutionOption = 1;  // selection of the print-quality item (resolution code)
    std::int32_t colourMethod = 2;      // selection of the colour-method item
    // The paper as the installer chose it: with kFieldPaperSize set, paperSize names the form
    // through the model file's "paper" statements and outranks formIndex.
    std::uint32_t fields = 0;
    std::int32_t paperSize = 0;
    std::int32_t paperLength = 0;  // tenths of a millimetre
    std::int32_t paperWidth = 0;
};

// One device context: what the core hands to every plug-in call.
struct DevObj {
    std::uint32_t size = sizeof(DevObj);
    void* pdevOEM = nullptr;  // the plug-in's per-device record, as EnablePDEV returned it
    void* core = nullptr;     // the core's own device; plug-ins never look inside
    Printer* printer = nullptr;
    const PublicDevMode* publicDevMode = nullptr;
    // The plug-in's private DEVMODE part, after the DEVMODE operations; privateDevModeSize bytes.
    void* privateDevMode = nullptr;
    std::uint32_t privateDevModeSize = 0;
};

// The page surface the DDI calls draw on; it leads back to its device object.
struct Surface {
    DevObj* devobj = nullptr;
    std::int32_t width = 0;  // pixels of the band grid
    std::int32_t height = 0;
};

inline DevObj* DevObjOf(Surface* surface) {
    return surface ? surface->devobj : nullptr;
}
inline DevObj* DevObjOf(DevObj* devobj) {
    return devobj;
}

// Device description EnablePDEV may adjust (graphics capabilities).
struct DevInfo {
    std::uint32_t size = sizeof(DevInfo);
    std::uint32_t graphicsCaps = 0;
    std::uint32_t graphicsCaps2 = 0;
};

// What the core tells the plug-in about the page: band-grid resolution and size in pixels.
struct GdiInfo {
    std::uint32_t size = sizeof(GdiInfo);
    std::int32_t xResolution = 600;
    std::int32_t yResolution = 600;
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
};

// The header of one band of ImageProcessing (40 bytes): the fields of a device-independent
// bitmap header; plug-ins read the width (pixels) and height (rows, positive).
struct BitmapInfoHeader {
    std::uint32_t biSize = sizeof(BitmapInfoHeader);
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// One band of ImageProcessing: its offset on the page and whether it holds only white (then the
// row pointer is null).
struct BandParams {
    std::uint32_t size = sizeof(BandParams);
    Bool banding = kTrue;
    Bool blankBand = kFalse;
    std::int32_t xOffset = 0;
    std::int32_t yOffset = 0;  // the band's first line on the page
};

// DevMode operations on the plug-in's private part.
enum DevModeMode : std::uint32_t {
    kDevModeSize = 1,     // privateOutSize := the size the plug-in needs
    kDevModeDefault = 2,  // write the defaults into privateOut
    kDevModeConvert = 3,  // privateIn (another version) into privateOut
    kDevModeMerge = 4,    // privateIn (stored settings) merged into privateOut
};

// The parameter block of the DevMode operations. Sizes are the buffers' real sizes; a plug-in
// reads and writes no byte outside them.
struct DevModeParams {
    std::uint32_t size = sizeof(DevModeParams);
    Printer* printer = nullptr;
    const PublicDevMode* publicIn = nullptr;
    PublicDevMode* publicOut = nullptr;
    const void* privateIn = nullptr;
    std::uint32_t privateInSize = 0;
    void* privateOut = nullptr;
    std::uint32_t privateOutSize = 0;
};

}  // namespace hv::unidrv
