/*
 * Packs the core's six public DEVMODE fields and a plug-in's private bytes into one little-endian
 * record (12-byte header, fields, private bytes) and unpacks it. Decoding checks the header's
 * sizes against the span before any field is read or the private part copied.
 */
#include "hv/unidrv/devmode.h"

#include "hv/bytes.h"

namespace hv::unidrv {

std::vector<std::uint8_t> EncodeDevMode(const PublicDevMode& p,
                                        std::span<const std::uint8_t> privatePart) {
    std::vector<std::uint8_t> out;
    bytes::Writer w(out);
    w.LE32(kDevModeSignature);
    w.LE16(kPublicDevModeBytes);
    w.LE16(kPublicDevModeVersion);
    w.LE32(static_cast<std::uint32_t>(privatePart.size()));
    for (const std::int32_t v :
         {p.copies, p.formIndex, p.printQuality, p.yResolution, p.resolutionOption, p.colourMethod})
        w.LE32(static_cast<std::uint32_t>(v));
    w.Append(privatePart);
    return out;
}

std::optional<StoredDevMode> DecodeDevMode(std::span<const std::uint8_t> bytes, std::string* why) {
    const auto fail = [&](const char* text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    bytes::Reader r(bytes);
    if (r.LE32() != kDevModeSignature || !r.ok())
        return fail("not a DEVMODE record");
    const std::uint16_t publicSize = r.LE16();
    r.LE16();  // a later version keeps the fields of this one at their offsets
    const std::uint32_t privateSize = r.LE32();
    // A public size of at least 36 keeps the six field reads below inside the bytes. A larger
    // public size is skipped over, since the private part starts at publicSize.
    if (!r.ok() || publicSize < kPublicDevModeBytes || publicSize > bytes.size())
        return fail("the public part is cut short");
    // The subtraction cannot wrap because publicSize is at most bytes.size(). A 44-byte record
    // with public size 36 allows up to 8 private bytes; any bytes past them are ignored.
    if (privateSize > kMaxPrivateDevMode || privateSize > bytes.size() - publicSize)
        return fail("the private part is larger than the record");
    StoredDevMode d;
    PublicDevMode& p = d.publicPart;
    for (std::int32_t* v : {&p.copies, &p.formIndex, &p.printQuality, &p.yResolution,
                            &p.resolutionOption, &p.colourMethod})
        *v = r.LE32s();
    const auto priv = bytes.subspan(publicSize, privateSize);
    d.privatePart.assign(priv.begin(), priv.end());
    return d;
}

}  // namespace hv::unidrv
