/*
 * Gathers host facts for a PC information record: the kernel release, the CPU brand text and three
 * memory figures in MiB. It also reads a version note from an ELF module's note sections.
 * ReadHostSystem fills a HostSystem from the OS, CPU and memory readers, and
 * MakePcInformationRecord lays that out at fixed offsets behind a record header. The parsing steps
 * take their input as arguments, while the Read functions make the system calls and pass the
 * results on. Failures give zeros or an empty optional rather than an error.
 */
#include "common/sysinfo.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "platform/bytes.h"
#include "platform/module_version.h"
#include "platform/read_only_file.h"
#include "printformat/format.h"

namespace hvcommon {

namespace {

using hv::bytes::Bytes;

// Little-endian ELF of either class: where the section headers are and what they hold.
struct ElfLayout {
    // True for ELFCLASS64 (header byte 4 is 2), which selects 64-byte section entries and 64-bit
    // offset fields.
    bool wide = false;  // 64-bit
    // File offset of the section header table; 0 is rejected, since it means there is no table.
    std::uint64_t sectionTable = 0;
    std::uint16_t sectionEntrySize = 0;
    std::uint16_t sectionCount = 0;
};

// SHT_NOTE in the ELF standard.
constexpr std::uint32_t kSectionNote = 7;
// Our modules carry a handful of small notes; a larger note section is not one of ours.
constexpr std::size_t kMaxNoteSection = 4096;
constexpr std::uint16_t kMaxSections = 4096;

// Reads the 52-byte 32-bit header first and the full 64 bytes only for class 2, so a short 32-bit
// file is not rejected. Byte 5 must be 1, which means little-endian. The table offset, entry size
// and count come from the standard header positions: 0x20 and 0x2E for 32-bit, 0x28 and 0x3A for
// 64-bit.
std::optional<ElfLayout> ReadElfLayout(const hv::ReadOnlyFile& file) {
    std::array<std::uint8_t, 64> header{};
    if (!file.ReadAt(0, std::span(header).first(52)))
        return std::nullopt;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F' ||
        header[5] != 1) {
        return std::nullopt;
    }
    ElfLayout layout;
    hv::bytes::Reader r(header);
    if (header[4] == 2) {
        if (!file.ReadAt(0, header))
            return std::nullopt;
        layout.wide = true;
        r.Seek(0x28);
        layout.sectionTable = r.LE64();
        r.Seek(0x3A);
    } else if (header[4] == 1) {
        r.Seek(0x20);
        layout.sectionTable = r.LE32();
        r.Seek(0x2E);
    } else {
        return std::nullopt;
    }
    layout.sectionEntrySize = r.LE16();
    layout.sectionCount = r.LE16();
    const std::uint16_t needed = layout.wide ? 64 : 40;
    if (!r.ok() || layout.sectionTable == 0 || layout.sectionEntrySize < needed ||
        layout.sectionCount > kMaxSections) {
        return std::nullopt;
    }
    return layout;
}

// Note names and descriptions are padded to 4 bytes.
std::size_t NoteAligned(std::size_t n) {
    // Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, and 0 stays 0.
    return (n + 3) & ~std::size_t{3};
}

// The version words of our note within one note section's bytes.
std::optional<FixedFileVersion> VersionInNotes(Bytes notes) {
    hv::bytes::Reader r(notes);
    // Each note starts with three 32-bit words (owner size, description size, type), so fewer than
    // 12 bytes left ends the scan.
    while (r.remaining() >= 12) {
        const std::uint32_t ownerSize = r.LE32();
        const std::uint32_t descSize = r.LE32();
        const std::uint32_t type = r.LE32();
        const std::size_t ownerPadded = NoteAligned(ownerSize);
        const std::size_t descPadded = NoteAligned(descSize);
        if (ownerPadded < ownerSize || descPadded < descSize)
            return std::nullopt;
        const Bytes owner = r.Span(ownerSize);
        r.Skip(ownerPadded - ownerSize);
        const Bytes desc = r.Span(descSize);
        r.Skip(descPadded - descSize);
        // A reader error from any of the four steps above ends the whole search with nothing,
        // before owner or desc is used.
        if (!r.ok())
            return std::nullopt;
        const std::string_view ownerText(reinterpret_cast<const char*>(owner.data()), owner.size());
        // The owner must match over exactly sizeof(hv::kVersionNoteOwner) bytes. The first
        // description word becomes mostSignificant and the second leastSignificant, both
        // little-endian.
        if (type == hv::kVersionNoteType && descSize == hv::kVersionNoteDescSize &&
            ownerText == std::string_view(hv::kVersionNoteOwner, sizeof(hv::kVersionNoteOwner))) {
            return FixedFileVersion{hv::bytes::LoadLE32(desc.data()),
                                    hv::bytes::LoadLE32(desc.data() + 4)};
        }
    }
    return std::nullopt;
}

// A file that cannot be opened yields an empty string. The bound is checked before each chunk, so
// the text can pass 1 MiB by less than one chunk.
std::string ReadSmallTextFile(const char* path) {
    std::ifstream in(path);
    std::string text;
    // /proc files report no size; they are read up to a bound instead.
    constexpr std::size_t kLimit = 1 << 20;
    std::array<char, 4096> chunk{};
    while (in && text.size() < kLimit) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

// The value of a "Key: value" line, trimmed.
std::optional<std::string_view> FieldOf(std::string_view text, std::string_view key) {
    // Returns the first line whose name matches. Spaces and tabs before the colon are trimmed,
    // which the "model name\t:" lines of /proc/cpuinfo need. For example, "MemTotal:   16318412
    // kB" gives "16318412 kB".
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        if (name != key)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
            value.remove_suffix(1);
        return value;
    }
    return std::nullopt;
}

// Leading decimal digits of a text, nothing when there are none or they overflow.
std::optional<std::uint64_t> LeadingNumber(std::string_view text, std::size_t& used) {
    std::uint64_t v = 0;
    used = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        const auto digit = static_cast<std::uint64_t>(text[used] - '0');
        // Stops before v * 10 + digit would pass the 64-bit maximum: 18446744073709551615 parses,
        // but one more fails.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        v = v * 10 + digit;
        ++used;
    }
    return used == 0 ? std::nullopt : std::optional(v);
}

// Only the leading digits count, and the unit after them is ignored: "2048 kB" gives 2097152. A
// number too large to multiply by 1024 gives nothing.
std::optional<std::uint64_t> KilobytesField(std::string_view text, std::string_view key) {
    const auto value = FieldOf(text, key);
    if (!value)
        return std::nullopt;
    std::size_t used = 0;
    const auto kb = LeadingNumber(*value, used);
    if (!kb || *kb > std::numeric_limits<std::uint64_t>::max() / 1024)
        return std::nullopt;
    return *kb * 1024;
}

}  // namespace

// Keeps the low byte of each 16-bit half: 0x00020003 and 0x00040005 pack to 0x02030405, and a
// major of 0x0102 keeps only 0x02.
std::uint32_t PackFileVersion(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
    const std::uint32_t major = (mostSignificant >> 16) & 0xFF;
    const std::uint32_t minor = mostSignificant & 0xFF;
    const std::uint32_t build = (leastSignificant >> 16) & 0xFF;
    const std::uint32_t revision = leastSignificant & 0xFF;
    return major << 24 | minor << 16 | build << 8 | revision;
}

std::uint32_t GetPackedFileVersion(const std::filesystem::path& file) {
    const auto version = ReadFileVersion(file);
    return version ? PackFileVersion(version->mostSignificant, version->leastSignificant) : 0;
}

// Only regular files are scanned, so a folder or pipe never reaches the header reads. Entries are
// visited at sectionTable + i * sectionEntrySize, and the first note section holding the version
// note wins. A failed entry read ends the search, while a note section that is too large or
// unreadable is skipped.
std::optional<FixedFileVersion> ReadFileVersion(const std::filesystem::path& file) {
    const hv::ReadOnlyFile in(file);
    if (!in.RegularSize())
        return std::nullopt;
    const auto layout = ReadElfLayout(in);
    if (!layout)
        return std::nullopt;
    std::array<std::uint8_t, 64> entry{};
    std::array<std::uint8_t, kMaxNoteSection> notes{};
    const std::size_t entrySize = layout->wide ? 64 : 40;
    for (std::uint16_t i = 0; i < layout->sectionCount; ++i) {
        const std::uint64_t step = std::uint64_t{i} * layout->sectionEntrySize;
        if (layout->sectionTable > std::numeric_limits<std::uint64_t>::max() - step)
            return std::nullopt;
        if (!in.ReadAt(layout->sectionTable + step, std::span(entry).first(entrySize)))
            return std::nullopt;
        hv::bytes::Reader r(entry);
        // sh_type follows the 4-byte name index. Offset and size sit at 0x18 and 0x20 in a 64-bit
        // entry and at 0x10 and 0x14 in a 32-bit one.
        r.Skip(4);
        const std::uint32_t type = r.LE32();
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        if (layout->wide) {
            r.Seek(0x18);
            offset = r.LE64();
            size = r.LE64();
        } else {
            r.Seek(0x10);
            offset = r.LE32();
            size = r.LE32();
        }
        if (!r.ok() || type != kSectionNote || size == 0 || size > notes.size())
            continue;
        const auto bytes = std::span(notes).first(static_cast<std::size_t>(size));
        if (!in.ReadAt(offset, bytes))
            continue;
        if (const auto version = VersionInNotes(bytes))
            return *version;
    }
    return std::nullopt;
}

// Takes the first two dot-separated numbers: "6.1.2" gives {0, 6, 1, 0}. If there is no dot, or no
// digits after it, all bytes are zero. Each number keeps only its low 8 bits.
OsBytes OsBytesFromRelease(std::string_view release) {
    std::size_t used = 0;
    const auto major = LeadingNumber(release, used);
    if (!major || used >= release.size() || release[used] != '.')
        return {};
    const auto minor = LeadingNumber(release.substr(used + 1), used);
    if (!minor)
        return {};
    return {0, static_cast<std::uint8_t>(*major), static_cast<std::uint8_t>(*minor), 0};
}

void ReadOsVersion(std::span<std::uint8_t, 4> destination) {
    OsBytes bytes{};
    utsname name{};
    if (::uname(&name) == 0)
        bytes = OsBytesFromRelease(hv::bytes::FixedText(
            {reinterpret_cast<const std::uint8_t*>(name.release), sizeof(name.release)}));
    std::copy(bytes.begin(), bytes.end(), destination.begin());
}

// If the extended leaves reach 0x80000004, the 48-byte brand string comes from leaves 0x80000002
// to 0x80000004, 16 bytes each, in eax, ebx, ecx, edx order. Otherwise the 12-byte vendor string
// of leaf 0 is stored in ebx, edx, ecx order, and the rest stays zero.
CpuBrand CpuBrandFromCpuid(const CpuidQuery& cpuid) {
    CpuBrand brand{};
    const auto put = [&](std::size_t at, std::uint32_t v) { hv::bytes::StoreLE32(&brand[at], v); };
    if (cpuid(0x80000000u).eax >= 0x80000004u) {
        for (std::uint32_t k = 0; k < 3; ++k) {
            const CpuidRegisters r = cpuid(0x80000002u + k);
            put(16 * k, r.eax);
            put(16 * k + 4, r.ebx);
            put(16 * k + 8, r.ecx);
            put(16 * k + 12, r.edx);
        }
        return brand;
    }
    const CpuidRegisters vendor = cpuid(0);
    put(0, vendor.ebx);
    put(4, vendor.edx);
    put(8, vendor.ecx);
    return brand;
}

// The first of the three keys with a non-empty value wins. Its text is cut at the array's size; a
// shorter text leaves the rest zero, and a full-length one has no terminator.
CpuBrand CpuBrandFromCpuInfo(std::string_view cpuinfo) {
    CpuBrand brand{};
    for (std::string_view key : {"model name", "Hardware", "vendor_id"}) {
        const auto value = FieldOf(cpuinfo, key);
        if (!value || value->empty())
            continue;
        const std::size_t n = std::min(value->size(), brand.size());
        std::memcpy(brand.data(), value->data(), n);
        break;
    }
    return brand;
}

void ReadCpuBrand(std::span<std::uint8_t, 48> destination) {
#if defined(__x86_64__) || defined(__i386__)
    const CpuBrand brand = CpuBrandFromCpuid([](std::uint32_t leaf) {
        CpuidRegisters r;
        __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    });
#else
    const CpuBrand brand = CpuBrandFromCpuInfo(ReadSmallTextFile("/proc/cpuinfo"));
#endif
    std::copy(brand.begin(), brand.end(), destination.begin());
}

// The smaller of the limit and kUserAddressSpace, minus what is mapped, and never below 0. A 4 GiB
// limit with 1 GiB mapped gives 3 GiB, and 5 GiB mapped gives 0.
std::uint64_t AvailableVirtualBytes(std::optional<std::uint64_t> addressSpaceLimit,
                                    std::uint64_t mappedBytes) {
    const std::uint64_t limit =
        addressSpaceLimit ? std::min(*addressSpaceLimit, kUserAddressSpace) : kUserAddressSpace;
    return limit > mappedBytes ? limit - mappedBytes : 0;
}

MeminfoValues ParseMeminfo(std::string_view text) {
    return {KilobytesField(text, "MemTotal"), KilobytesField(text, "MemAvailable")};
}

void ReadMemoryStatus(std::span<std::uint16_t, 3> destination) {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    struct sysinfo info {};
    // The sysinfo counts are in units of mem_unit bytes; these values are used only where
    // /proc/meminfo lacks the field.
    if (::sysinfo(&info) == 0) {
        total = std::uint64_t{info.totalram} * info.mem_unit;
        available = (std::uint64_t{info.freeram} + info.bufferram) * info.mem_unit;
    }
    // The kernel's estimate of what can be had without swapping, where it gives one.
    const MeminfoValues meminfo = ParseMeminfo(ReadSmallTextFile("/proc/meminfo"));
    if (meminfo.totalBytes)
        total = *meminfo.totalBytes;
    if (meminfo.availableBytes)
        available = *meminfo.availableBytes;

    std::optional<std::uint64_t> limit;
    rlimit as{};
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        limit = static_cast<std::uint64_t>(as.rlim_cur);
    // If VmSize cannot be read, nothing is counted as mapped.
    const auto mapped = KilobytesField(ReadSmallTextFile("/proc/self/status"), "VmSize");
    const std::uint64_t virtualFree = AvailableVirtualBytes(limit, mapped.value_or(0));

    destination[0] = ToMiB(total);
    destination[1] = ToMiB(available);
    destination[2] = ToMiB(virtualFree);
}

HostSystem ReadHostSystem() {
    HostSystem host;
    ReadOsVersion(host.os);
    ReadCpuBrand(host.brand);
    ReadMemoryStatus(host.memory);
    return host;
}

// The static_asserts tie the record size and the HostSystem field sizes to the layout, so a size
// mismatch stops the build. The header's length counts only the bytes after the header. Each
// memory figure is stored as a little-endian 16-bit word at its own offset.
PcInformationRecord MakePcInformationRecord(const HostSystem& host) {
    namespace f = znp::host_system;
    static_assert(std::tuple_size_v<PcInformationRecord> == znp::kPcInformationSize);
    static_assert(std::tuple_size_v<decltype(host.os)> == f::kOs.size &&
                  std::tuple_size_v<decltype(host.brand)> == f::kProcessor.size);
    PcInformationRecord record{};
    znp::PutRecordHeader(record.data(), znp::kCodePcInformation,
                         static_cast<std::uint32_t>(record.size() - znp::kRecordHeaderSize));
    std::copy(host.os.begin(), host.os.end(), record.begin() + f::kOs.offset);
    std::copy(host.brand.begin(), host.brand.end(), record.begin() + f::kProcessor.offset);
    for (std::size_t i = 0; i < host.memory.size(); ++i)
        hv::bytes::StoreLE16(record.data() + f::kMemoryMiB[i].offset, host.memory[i]);
    znp::Put8(record, f::kPresent, 1);
    return record;
}

}  // namespace hvcommon
