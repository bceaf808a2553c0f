// The printer's model file: which render plug-in the driver uses, its forms (platens) and
// resolutions with their band-grid commands, and the band height the core renders in.
//
// "<driver name>.model" in the driver folder, UTF-8 text, at most 64 KiB, one statement a line
// of at most 255 characters; words are separated by blanks, "#" starts a comment:
//   render-plugin FILE              plug-in module in the driver folder (a bare file name)
//   ui-plugin FILE                  the property sheets' plug-in, likewise (optional)
//   band-height N                   lines per band, 1 to 4096 (default 128)
//   resolution CODE COMMAND XDPI YDPI
//                                   resolution code 0 to 99 (the print-quality selection), its
//                                   band-grid command id (1 to 65535) and output resolution
//   form INDEX WIDTH HEIGHT NAME    form index 0 to 799 (platen command 200 + index), size in
//                                   1/600 inch (1 to 28800), name: the rest of the line
//   default-form INDEX              (default: the first form)
//   paper SIZE INDEX                a DEVMODE that chooses its paper by size id SIZE (1 to
//                                   32767) prints on form INDEX
//   default-resolution CODE         (default: the first resolution)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv::unidrv {

struct FormEntry {
    std::int32_t index = 0;
    std::int32_t width = 0;   // 1/600 inch
    std::int32_t height = 0;  // 1/600 inch
    std::string name;
};

struct ResolutionEntry {
    std::int32_t code = 0;
    std::uint32_t command = 0;  // the band-grid command
    std::int32_t xDpi = 0;
    std::int32_t yDpi = 0;
};

// A paper size id and the form it selects.
struct PaperEntry {
    std::int32_t size = 0;
    std::int32_t form = 0;
};

struct ModelFile {
    std::string renderPlugin;
    std::string uiPlugin;  // empty: the driver has no UI plug-in
    std::int32_t bandHeight = 128;
    std::vector<ResolutionEntry> resolutions;
    std::vector<FormEntry> forms;
    std::vector<PaperEntry> papers;
    std::int32_t defaultForm = 0;
    std::int32_t defaultResolution = 0;

    const FormEntry* Form(std::int32_t index) const;
    const ResolutionEntry* Resolution(std::int32_t code) const;
    // The form a paper size selects; null when the model does not name the size.
    const FormEntry* FormOfPaper(std::int32_t paperSize) const;
};

// The paper size the installer gives a printer it makes (chosen by size id only).
inline constexpr std::int32_t kInstallerPaperSize = 137;

inline constexpr std::size_t kModelFileMaxBytes = 64 * 1024;
inline constexpr std::int32_t kMaxBandHeight = 4096;

// Parses a model file's text; nullopt with "line N: why" in `error`.
std::optional<ModelFile> ParseModelFile(std::string_view text, std::string* error);
// Reads and parses a file (regular file, at most kModelFileMaxBytes).
std::optional<ModelFile> ReadModelFile(const std::filesystem::path& file, std::string* error);

// The model file's name for a driver, or empty when the driver name cannot be a file name in the
// driver folder (empty, ".", "..", a slash, a NUL or a control character).
std::string ModelFileName(std::string_view driverName);

}  // namespace hv::unidrv
