/*
 * Builds and edits a little-endian printer settings record: MakeDefault fills a zeroed public
 * part, ReadPaper checks the declared sizes before reading the paper fields, and SelectPaperBySize
 * reuses that check so it writes only to records ReadPaper accepts.
 */
#include "hv/devmode.h"

#include "hv/bytes.h"
#include "hv/utf8.h"

namespace hv::spooler::devmode {

std::vector<std::uint8_t> MakeDefault(std::string_view deviceName) {
    std::vector<std::uint8_t> out(kPublicSize, 0);
    std::u16string name;
    hv::AppendUtf16(deviceName, name, true);
    // The cut keeps kDeviceNameUnits - 1 units, so the last name unit stays zero from the
    // zero-filled buffer and ends the name.
    if (name.size() > kDeviceNameUnits - 1)
        name.resize(kDeviceNameUnits - 1);
    for (std::size_t i = 0; i < name.size(); ++i)
        hv::bytes::StoreLE16(&out[2 * i], static_cast<std::uint16_t>(name[i]));
    hv::bytes::StoreLE16(&out[kSpecVersionAt], kSpecVersion);
    hv::bytes::StoreLE16(&out[kSizeAt], static_cast<std::uint16_t>(kPublicSize));
    // Only the orientation flag is set, so a fresh record claims no paper size, length or width.
    hv::bytes::StoreLE32(&out[kFieldsAt], kFieldOrientation);
    hv::bytes::StoreLE16(&out[kOrientationAt], 1);
    return out;
}

std::optional<Paper> ReadPaper(std::span<const std::uint8_t> devmode) {
    // The buffer must reach past the two-byte paper width before any field is read.
    if (devmode.size() < kPaperWidthAt + 2)
        return std::nullopt;
    const std::size_t size = hv::bytes::LoadLE16(&devmode[kSizeAt]);
    const std::size_t extra = hv::bytes::LoadLE16(&devmode[kDriverExtraAt]);
    // The declared public size must also cover the paper width, and public size plus private extra
    // must fit in the bytes present; for example, size kPublicSize with extra 12 in kPublicSize +
    // 10 bytes is rejected.
    if (size < kPaperWidthAt + 2 || size + extra > devmode.size())
        return std::nullopt;
    const auto s16 = [&](std::size_t at) {
        return static_cast<std::int16_t>(hv::bytes::LoadLE16(&devmode[at]));
    };
    return Paper{hv::bytes::LoadLE32(&devmode[kFieldsAt]), s16(kPaperSizeAt), s16(kPaperLengthAt),
                 s16(kPaperWidthAt)};
}

bool SelectPaperBySize(std::vector<std::uint8_t>& devmode, std::int16_t paperSize) {
    const auto paper = ReadPaper(devmode);
    if (!paper)
        return false;
    // Choosing by size sets its flag and clears the length and width flags, keeping every other
    // bit and leaving the stored length and width values as they were.
    const std::uint32_t fields =
        (paper->fields | kFieldPaperSize) & ~(kFieldPaperLength | kFieldPaperWidth);
    hv::bytes::StoreLE32(&devmode[kFieldsAt], fields);
    hv::bytes::StoreLE16(&devmode[kPaperSizeAt], static_cast<std::uint16_t>(paperSize));
    return true;
}

}  // namespace hv::spooler::devmode
