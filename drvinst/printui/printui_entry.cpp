// The spooler's printer-installation entry, loaded into the installer's process by absolute
// path: the printui argument string in UTF-16, relative package paths from the current folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "driver/common/driver_reads.h"
#include "platform/driver_package.h"

namespace {

// Unpaired surrogates become U+FFFD; the argument string is bounded before it is converted.
std::string Utf8Of(const char16_t* text) {
    std::u16string_view in(text);
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint32_t cp = in[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00u);
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Window, instance and show command are the caller's; there is no window to show here.
extern "C" std::uint32_t PrintUIEntryW(void* /*window*/, void* /*instance*/,
                                       const char16_t* commandLine, int /*show*/) {
    namespace pkg = hv::spooler::package;
    if (commandLine == nullptr ||
        std::u16string_view(commandLine).size() > pkg::kMaxPrintUiArguments) {
        return hv::spooler::kErrorInvalidParameter;
    }
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::current_path(ec);
    if (ec)
        return hv::spooler::kErrorPathNotFound;
    try {
        return pkg::RunPrintUi(hv::spooler::System(), Utf8Of(commandLine), base,
                               drvcommon::DriverReadFiles)
            .error();
    } catch (...) {
        // Nothing may cross the C boundary as an exception.
        return hv::spooler::kErrorWriteFault;
    }
}
