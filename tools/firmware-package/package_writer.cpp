/*
 * Builds a firmware package in a byte buffer and can write it to a file. BuildPackage zero-fills
 * room for the header and every part. It stores the complemented tag and the marker, then writes
 * each part's version, offset and size as big-endian header words and copies its generated data
 * behind the header in part order. The region and check words come last, over the finished blocks.
 * Only then is the chosen break applied, so a break never alters the check value that was
 * computed. ParseVersionText and BreakByName turn command-line text into recipe values.
 */
#include "package_writer.h"

#include <charconv>
#include <fstream>
#include <numeric>
#include <utility>

#include "platform/bytes.h"

namespace firmup::writer {

namespace {

// BreakByName searches this table by exact, case-sensitive name, and BreakNames lists the names in
// this order.
constexpr std::array<std::pair<std::string_view, Break>, 8> kBreakNames = {{
    {"none", Break::kNone},
    {"tag", Break::kPlainTag},
    {"marker", Break::kSwappedMarker},
    {"region-size", Break::kRegionIsFile},
    {"check", Break::kWrongCheck},
    {"region-past-end", Break::kRegionPastEnd},
    {"block-past-end", Break::kBlockPastEnd},
    {"truncate", Break::kTruncated},
}};

// `word` counts four-byte words from the start of the file, so word 3 is bytes 12 to 15; the word
// must lie inside `out`.
void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word, std::uint32_t value) {
    hv::bytes::StoreBE32(out.data() + std::size_t{word} * 4, value);
}

// Accepts only bare hexadecimal digits filling the whole text. Empty text, more than maxDigits
// digits, a sign, a prefix or a trailing character all give nothing.
std::optional<std::uint32_t> Hex(std::string_view text, std::size_t maxDigits) {
    std::uint32_t value = 0;
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::uint8_t> PartData(std::size_t index, std::uint32_t size) {
    std::vector<std::uint8_t> data(size);
    // The cast to a byte wraps each value mod 256; a part type of 2 gives seed 74 and bytes 74,
    // 75, 76 and so on.
    const auto seed = static_cast<std::uint32_t>(kParts[index].type) * 37u;
    for (std::uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i);
    return data;
}

std::vector<std::uint8_t> BuildPackage(const PackageRecipe& recipe) {
    // Summed in 64 bits so that the part sizes cannot wrap before the buffer is sized.
    std::uint64_t total = kHeaderSize;
    for (const PartRecipe& part : recipe.parts)
        total += part.size;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(total), 0);

    for (std::size_t i = 0; i < kTagLength; ++i) {
        const auto c = static_cast<std::uint8_t>(kPackageTag[i]);
        out[kTagOffset + i] = recipe.breaks == Break::kPlainTag ? c : static_cast<std::uint8_t>(~c);
    }
    out[kMarkerOffset] = kMarker[0];
    out[kMarkerOffset + 1] = kMarker[1];
    if (recipe.breaks == Break::kSwappedMarker)
        std::swap(out[kMarkerOffset], out[kMarkerOffset + 1]);

    std::uint32_t offset = kHeaderSize;
    for (std::size_t i = 0; i < kPartCount; ++i) {
        const PartRecipe& part = recipe.parts[i];
        PutWord(out, kParts[i].versionWord, part.version);
        PutWord(out, kParts[i].offsetWord, offset);
        PutWord(out, kParts[i].sizeWord, part.size);
        const auto data = PartData(i, part.size);
        std::copy(data.begin(), data.end(), out.begin() + offset);
        offset += part.size;
    }

    // The region covers the part blocks, so damage to any of them shows.
    const auto regionLength = static_cast<std::uint32_t>(out.size() - kHeaderSize);
    PutWord(out, kRegionOffsetWord, kHeaderSize);
    PutWord(out, kRegionLengthWord, regionLength);
    const std::span<const std::uint8_t> region(out.data() + kHeaderSize, regionLength);
    std::uint16_t check = PackageCheck(region);
    if (recipe.breaks == Break::kWrongCheck)
        check = static_cast<std::uint16_t>(check + 1);
    // The check fills the upper 16 bits of the word and `ignored` the lower 16.
    PutWord(out, kCheckWord, (std::uint32_t{check} << 16) | recipe.ignored);

    switch (recipe.breaks) {
        case Break::kRegionIsFile:
            PutWord(out, kRegionOffsetWord, 0);
            PutWord(out, kRegionLengthWord, static_cast<std::uint32_t>(out.size()));
            break;
        case Break::kRegionPastEnd:
            // Shorter than the file, but starting too late to end inside it.
            PutWord(out, kRegionOffsetWord, static_cast<std::uint32_t>(kHeaderSize + 1));
            break;
        case Break::kBlockPastEnd: {
            const PartLayout& last = kParts.back();
            // The last block ended exactly at the end of the file, so one more byte of size puts
            // its end just outside.
            PutWord(out, last.sizeWord, recipe.parts.back().size + 1);
            break;
        }
        case Break::kTruncated:
            // Cut after every word is written. resize also pads with zeros if the package is
            // shorter than 120 bytes.
            out.resize(120);
            break;
        default:
            break;
    }
    return out;
}

bool WritePackage(const std::filesystem::path& path, const PackageRecipe& recipe) {
    const auto bytes = BuildPackage(recipe);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    // The stream state is read after close, so a failed open, write or close all give false.
    return static_cast<bool>(file);
}

std::optional<std::uint32_t> ParseVersionText(std::string_view text) {
    const auto dot1 = text.find('.');
    // The second dot is sought only after a first is found, so text with fewer than two dots is
    // rejected.
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos)
        return std::nullopt;
    const auto major = Hex(text.substr(0, dot1), 2);
    const auto minor = Hex(text.substr(dot1 + 1, dot2 - dot1 - 1), 2);
    const auto build = Hex(text.substr(dot2 + 1), 4);
    if (!major || !minor || !build)
        return std::nullopt;
    // "1.02.0003" gives 0x01020003. The digit limits keep major and minor within a byte each and
    // build within 16 bits, so the fields never overlap.
    return (*major << 24) | (*minor << 16) | *build;
}

std::optional<Break> BreakByName(std::string_view name) {
    for (const auto& [n, b] : kBreakNames) {
        if (n == name)
            return b;
    }
    return std::nullopt;
}

std::vector<std::string_view> BreakNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : kBreakNames)
        names.push_back(entry.first);
    return names;
}

}  // namespace firmup::writer
