/*
 * Converts a printer's stored DEVMODE record between bytes and a StoredDevMode, which is a public
 * field set plus an opaque private byte part, and picks the settings a job starts from.
 * EncodeDevMode writes a 12-byte header (signature, public size, version, private size), then the
 * public fields as little-endian 32-bit values, then the private bytes. DecodeDevMode accepts both
 * the short version 1 public part and the full one, and falls back to DecodeLegacy when the
 * signature does not match. StartingDevMode merges a decoded record with the model file's
 * defaults.
 */
#include "platform/unidrv/stored_devmode.h"

#include "platform/bytes.h"
#include "platform/model_file.h"

namespace hv::unidrv {

namespace {

// The 220-byte layout earlier installers stored: UTF-16 device name (32 units), spec version at
// 64, sizes at 68 and 70, field flags at 72, then orientation and the paper fields.
namespace legacy {
constexpr std::size_t kSpecVersionAt = 64;
constexpr std::size_t kSizeAt = 68;
constexpr std::size_t kDriverExtraAt = 70;
constexpr std::size_t kFieldsAt = 72;
constexpr std::size_t kPaperSizeAt = 78;
constexpr std::size_t kPaperLengthAt = 80;
constexpr std::size_t kPaperWidthAt = 82;
// 84 bytes: every field read here ends by then.
constexpr std::size_t kEnd = kPaperWidthAt + 2;
constexpr std::uint16_t kSpecVersion = 0x0401;
}  // namespace legacy

// Keeps only the flags and the three paper fields, on top of UnsetDevMode. The first check keeps
// every fixed-offset load in range.
std::optional<StoredDevMode> DecodeLegacy(std::span<const std::uint8_t> bytes) {
    using namespace legacy;
    if (bytes.size() < kEnd || bytes::LoadLE16(&bytes[kSpecVersionAt]) != kSpecVersion)
        return std::nullopt;
    const std::size_t size = bytes::LoadLE16(&bytes[kSizeAt]);
    const std::size_t extra = bytes::LoadLE16(&bytes[kDriverExtraAt]);
    // Size plus driver extra must fit the buffer: a size of 220 with 12 extra needs 232 bytes. The
    // extra bytes are not kept, so privatePart stays empty.
    if (size < kEnd || size + extra > bytes.size())
        return std::nullopt;
    const auto s16 = [&](std::size_t at) {
        return static_cast<std::int16_t>(bytes::LoadLE16(&bytes[at]));
    };
    StoredDevMode d;
    d.publicPart = UnsetDevMode();  // the layout has no form or resolution of ours
    d.publicPart.fields = bytes::LoadLE32(&bytes[kFieldsAt]);
    d.publicPart.paperSize = s16(kPaperSizeAt);
    d.publicPart.paperLength = s16(kPaperLengthAt);
    d.publicPart.paperWidth = s16(kPaperWidthAt);
    return d;
}

}  // namespace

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
    w.LE32(p.fields);
    for (const std::int32_t v : {p.paperSize, p.paperLength, p.paperWidth})
        w.LE32(static_cast<std::uint32_t>(v));
    w.Append(privatePart);
    return out;
}

// Every size is checked before a field is read. On failure, `why` gets a short reason when it is
// given.
std::optional<StoredDevMode> DecodeDevMode(std::span<const std::uint8_t> bytes, std::string* why) {
    const auto fail = [&](const char* text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    bytes::Reader r(bytes);
    if (r.LE32() != kDevModeSignature || !r.ok()) {
        if (auto old = DecodeLegacy(bytes))
            return old;
        return fail("not a DEVMODE record");
    }
    const std::uint16_t publicSize = r.LE16();
    r.LE16();  // a later version keeps the fields of this one at their offsets
    const std::uint32_t privateSize = r.LE32();
    if (!r.ok() || publicSize < kPublicDevModeBytesV1 || publicSize > bytes.size())
        return fail("the public part is cut short");
    // The subtraction cannot wrap because publicSize was already bounded by the buffer size.
    if (privateSize > kMaxPrivateDevMode || privateSize > bytes.size() - publicSize)
        return fail("the private part is larger than the record");
    StoredDevMode d;
    PublicDevMode& p = d.publicPart;
    for (std::int32_t* v : {&p.copies, &p.formIndex, &p.printQuality, &p.yResolution,
                            &p.resolutionOption, &p.colourMethod})
        *v = r.LE32s();
    // A version 1 public part ends before the flags, so the flags and paper fields keep
    // PublicDevMode's defaults.
    if (publicSize >= kPublicDevModeBytes) {
        p.fields = r.LE32();
        for (std::int32_t* v : {&p.paperSize, &p.paperLength, &p.paperWidth})
            *v = r.LE32s();
    }
    // The private part starts at the declared public size, so any public bytes a later version
    // adds are skipped.
    const auto priv = bytes.subspan(publicSize, privateSize);
    d.privatePart.assign(priv.begin(), priv.end());
    return d;
}

PublicDevMode UnsetDevMode() {
    PublicDevMode p;
    p.formIndex = -1;         // forms are 0 to 799
    p.resolutionOption = -1;  // codes are 0 to 99
    return p;
}

void SelectPaperBySize(PublicDevMode& p, std::int32_t paperSize) {
    // Sets the size flag and clears the length and width flags, leaving other flags such as
    // orientation as they were.
    p.fields = (p.fields | kFieldPaperSize) & ~(kFieldPaperLength | kFieldPaperWidth);
    p.paperSize = paperSize;
}

std::vector<std::uint8_t> SelectStoredPaperBySize(std::span<const std::uint8_t> stored,
                                                  std::int32_t paperSize) {
    auto decoded = DecodeDevMode(stored, nullptr);
    // An empty or unreadable record becomes UnsetDevMode with no private bytes. A readable one
    // keeps its private part. Either way the result is written in the current encoding.
    StoredDevMode d = decoded ? std::move(*decoded) : StoredDevMode{UnsetDevMode(), {}};
    SelectPaperBySize(d.publicPart, paperSize);
    return EncodeDevMode(d.publicPart, d.privatePart);
}

void SelectForm(PublicDevMode& p, std::int32_t formIndex) {
    p.formIndex = formIndex;
    p.fields &= ~(kFieldPaperSize | kFieldPaperLength | kFieldPaperWidth);
}

// Without a readable record the model's defaults stand, and a readable record replaces them
// wholly. A set paper-size flag that the model maps to a form overrides the stored form. After
// that, an unknown form or resolution falls back to the model's default, copies outside 1 to
// kMaxCopies become 1, and both resolutions become 600.
StoredDevMode StartingDevMode(std::span<const std::uint8_t> stored, const ModelFile& model) {
    StoredDevMode d;
    PublicDevMode& p = d.publicPart;
    p.formIndex = model.defaultForm;
    p.resolutionOption = model.defaultResolution;
    if (!stored.empty()) {
        if (auto decoded = DecodeDevMode(stored, nullptr)) {
            // p still names d.publicPart, so the steps that follow act on the decoded values.
            d = std::move(*decoded);
            if ((p.fields & kFieldPaperSize) != 0) {
                if (const FormEntry* paper = model.FormOfPaper(p.paperSize))
                    p.formIndex = paper->index;
            }
        }
    }
    p.size = sizeof(PublicDevMode);
    if (!model.Form(p.formIndex))
        p.formIndex = model.defaultForm;
    if (!model.Resolution(p.resolutionOption))
        p.resolutionOption = model.defaultResolution;
    if (p.copies < 1 || p.copies > kMaxCopies)
        p.copies = 1;
    p.printQuality = 600;
    p.yResolution = 600;
    return d;
}

}  // namespace hv::unidrv
