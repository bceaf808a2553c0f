/*
 * Checks the host-information helpers against fixed inputs and then once against the running host:
 * packing file versions into a 32-bit word, the search for a version note in ELF files, kernel
 * release parsing, CPU brand text from cpuid leaves or cpuinfo, memory figures and the byte layout
 * of the PC information record. ELF inputs are built in memory by MakeElf from an ElfSpec, whose
 * notes come from Note and VersionDesc. Each is written to the same file in a temporary folder
 * before the readers open it. The live checks only require agreement with the parsers or a nonzero
 * result.
 */
#include "common/sysinfo.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "testing/temp_root.h"

namespace {

using namespace hvcommon;
using Bytes = std::vector<std::uint8_t>;

TEST(FileVersion, PartsArePackedModulo256) {
    // 1.2.300.4: build 300 is kept as 44.
    EXPECT_EQ(PackFileVersion(1u << 16 | 2, 300u << 16 | 4), 0x01022C04u);
    // Each 16-bit part keeps its low byte: 0x01FF gives FF, 0x0102 gives 02, 0x0003 gives 03 and
    // 0x0004 gives 04.
    EXPECT_EQ(PackFileVersion(0x01FF0102, 0x00030004), 0xFF020304u);
}

TEST(FileVersion, OwnModuleCarriesTheProjectVersion) {
    // The lowest byte stays zero, so the fourth part of the project's version must pack to 0.
    const std::uint32_t expected = std::uint32_t{HVQ9_VERSION_MAJOR & 0xFF} << 24 |
                                   std::uint32_t{HVQ9_VERSION_MINOR & 0xFF} << 16 |
                                   std::uint32_t{HVQ9_VERSION_PATCH & 0xFF} << 8;
    EXPECT_EQ(GetPackedFileVersion("/proc/self/exe"), expected);
    // The test executable and the probe module named by HVQ9_VERSION_PROBE must carry the same
    // version, so the note is not specific to one binary.
    EXPECT_EQ(GetPackedFileVersion(HVQ9_VERSION_PROBE), expected);
}

// A minimal little-endian ELF file: header, a null and a note section, and the notes.
struct ElfSpec {
    // Selects the 64-bit layout (class byte 2, 64-byte header and 64-byte section entries); false
    // gives the 32-bit one (class 1, 52 and 40 bytes).
    bool wide = true;
    // Written to the data-encoding byte. 1 is little-endian, and 2 (big-endian) must be rejected
    // because every other field is still stored little-endian.
    std::uint8_t byteOrder = 1;
    Bytes notes;
    // Written to the section count even though the table always holds two entries, so larger
    // counts point past the built entries into the notes.
    std::uint16_t sectionCount = 2;
    // Type of the second section; 7 is the ELF note type.
    std::uint32_t sectionType = 7;
    // Zero means the note section's size is the real length of `notes`; any other value is written
    // instead.
    std::uint64_t noteSizeOverride = 0;
};

// Builds one ELF note: name size counting the terminating NUL, description size and type, then the
// name and the description, each padded to 4 bytes. For owner "HVQ9" and an 8-byte description
// that is 12 + 8 + 8 = 28 bytes.
Bytes Note(const std::string& owner, std::uint32_t type, const Bytes& desc) {
    Bytes out;
    hv::bytes::Writer w(out);
    w.LE32(static_cast<std::uint32_t>(owner.size() + 1));
    w.LE32(static_cast<std::uint32_t>(desc.size()));
    w.LE32(type);
    w.Append(owner);
    w.U8(0);
    w.PadTo(4);
    w.Append(desc);
    w.PadTo(4);
    return out;
}

// Version description: the most and least significant words, each little-endian.
Bytes VersionDesc(std::uint32_t ms, std::uint32_t ls) {
    Bytes d(8);
    hv::bytes::StoreLE32(d.data(), ms);
    hv::bytes::StoreLE32(d.data() + 4, ls);
    return d;
}

// Lays out the header, then the section table right after it with a zeroed null entry and the note
// entry, then the notes. The notes start at 64 + 2 * 64 = 192 in the 64-bit case and at 52 + 2 *
// 40 = 132 in the 32-bit case.
Bytes MakeElf(const ElfSpec& s) {
    const std::size_t header = s.wide ? 64 : 52;
    const std::size_t entry = s.wide ? 64 : 40;
    const std::size_t table = header;
    const std::size_t notesAt = table + 2 * entry;
    Bytes f(notesAt, 0);
    f[0] = 0x7F;
    f[1] = 'E';
    f[2] = 'L';
    f[3] = 'F';
    f[4] = s.wide ? 2 : 1;
    f[5] = s.byteOrder;
    f[6] = 1;
    if (s.wide) {
        // Header fields at their 64-bit offsets: section table offset, entry size and entry count.
        // Only the low half of the offset is written; the high half stays zero.
        hv::bytes::StoreLE32(&f[0x28], static_cast<std::uint32_t>(table));
        hv::bytes::StoreLE16(&f[0x3A], static_cast<std::uint16_t>(entry));
        hv::bytes::StoreLE16(&f[0x3C], s.sectionCount);
    } else {
        hv::bytes::StoreLE32(&f[0x20], static_cast<std::uint32_t>(table));
        hv::bytes::StoreLE16(&f[0x2E], static_cast<std::uint16_t>(entry));
        hv::bytes::StoreLE16(&f[0x30], s.sectionCount);
    }
    // The second entry; the first stays all zero as the null section.
    std::uint8_t* note = &f[table + entry];
    hv::bytes::StoreLE32(note + 4, s.sectionType);
    const std::uint64_t size = s.noteSizeOverride ? s.noteSizeOverride : s.notes.size();
    if (s.wide) {
        hv::bytes::StoreLE32(note + 0x18, static_cast<std::uint32_t>(notesAt));
        hv::bytes::StoreLE32(note + 0x20, static_cast<std::uint32_t>(size));
        // The high word lets the 64-bit layout describe sizes beyond 4 GiB, as in the huge-section
        // case; the 32-bit layout keeps only the low word.
        hv::bytes::StoreLE32(note + 0x24, static_cast<std::uint32_t>(size >> 32));
    } else {
        hv::bytes::StoreLE32(note + 0x10, static_cast<std::uint32_t>(notesAt));
        hv::bytes::StoreLE32(note + 0x14, static_cast<std::uint32_t>(size));
    }
    f.insert(f.end(), s.notes.begin(), s.notes.end());
    return f;
}

TEST(FileVersion, VersionRecordIsFoundOnlyWhereItIsWhole) {
    hvtest::TempRoot root;
    const Bytes ours = Note("HVQ9", 1, VersionDesc(1u << 16 | 2, 300u << 16 | 4));
    const Bytes buildId = Note("GNU", 3, Bytes(20, 0xAB));
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t expected;
    };
    std::vector<Case> cases;
    cases.push_back({"64-bit", MakeElf({.notes = ours}), 0x01022C04u});
    cases.push_back({"32-bit", MakeElf({.wide = false, .notes = ours}), 0x01022C04u});
    Bytes both = buildId;
    both.insert(both.end(), ours.begin(), ours.end());
    cases.push_back({"after another note", MakeElf({.notes = both}), 0x01022C04u});
    // Each of these three changes one part of the note: the owner, the type, or a 4-byte
    // description instead of the 8 bytes a version needs.
    cases.push_back({"other owner", MakeElf({.notes = Note("HVQ8", 1, VersionDesc(1, 1))}), 0});
    cases.push_back({"other type", MakeElf({.notes = Note("HVQ9", 2, VersionDesc(1, 1))}), 0});
    cases.push_back({"short description", MakeElf({.notes = Note("HVQ9", 1, Bytes(4, 1))}), 0});
    cases.push_back({"not a note section", MakeElf({.notes = ours, .sectionType = 1}), 0});
    cases.push_back({"big-endian", MakeElf({.byteOrder = 2, .notes = ours}), 0});
    // The note holds 28 bytes, so a size of 60 claims 32 bytes past the end of the file.
    cases.push_back({"section past the file", MakeElf({.notes = ours, .noteSizeOverride = 60}), 0});
    cases.push_back({"huge section", MakeElf({.notes = ours, .noteSizeOverride = 1ull << 40}), 0});
    // The note must still be found although the count claims seven more entries than the table
    // holds.
    cases.push_back(
        {"more sections than there are", MakeElf({.notes = ours, .sectionCount = 9}), 0x01022C04u});
    Bytes lying = ours;
    hv::bytes::StoreLE32(&lying[4], 0xFFFFFFF0u);  // description size beyond the section
    cases.push_back({"description size beyond the section", MakeElf({.notes = lying}), 0});
    Bytes truncated = MakeElf({.notes = ours});
    // 40 bytes end before the 64-byte header does.
    truncated.resize(40);
    cases.push_back({"truncated header", truncated, 0});
    cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o'}, 0});
    cases.push_back({"empty", {}, 0});
    for (const Case& c : cases) {
        const auto path = root.path() / "module.so";
        hvtest::WriteFile(path, std::string(c.file.begin(), c.file.end()));
        EXPECT_EQ(GetPackedFileVersion(path), c.expected) << c.what;
        // The unpacked words keep what packing cuts to a byte (build 300).
        const auto words = ReadFileVersion(path);
        // ReadFileVersion yields a value exactly in the cases where the packed version is nonzero.
        EXPECT_EQ(words.has_value(), c.expected != 0) << c.what;
        if (words && c.expected != 0) {
            EXPECT_EQ(words->mostSignificant, 1u << 16 | 2) << c.what;
            EXPECT_EQ(words->leastSignificant, 300u << 16 | 4) << c.what;
        }
    }
    EXPECT_EQ(GetPackedFileVersion(root.path() / "missing.so"), 0u);
    // A directory path fails like a missing file.
    EXPECT_EQ(GetPackedFileVersion(root.path()), 0u);
}

// Damaged copies of a good file: the reader stays inside the bytes (the sanitizers watch) and
// finds the record only where a whole one is left.
TEST(FileVersion, DamagedFilesAreReadWithinTheirBytes) {
    hvtest::TempRoot root;
    const Bytes ours = Note("HVQ9", 1, VersionDesc(1u << 16 | 2, 300u << 16 | 4));
    const Bytes good = MakeElf({.notes = ours});
    // A fixed seed makes every run damage the same bytes.
    std::mt19937 random(7);
    const auto path = root.path() / "damaged.so";
    int found = 0;
    for (int round = 0; round < 500; ++round) {
        Bytes f = good;
        // One to four random bytes change per round, cycling with the round number.
        const int changes = 1 + round % 4;
        for (int k = 0; k < changes; ++k)
            f[random() % f.size()] = static_cast<std::uint8_t>(random());
        // Every seventh round, starting at 0, is also cut to a length below the full size. Because
        // the note's description ends the file, any cut removes part of it, and a cut to length 0
        // leaves an empty file.
        const bool cut = round % 7 == 0;
        if (cut)
            f.resize(random() % f.size());
        hvtest::WriteFile(path, std::string(f.begin(), f.end()));
        const std::uint32_t v = GetPackedFileVersion(path);
        // A file cut before its note's end never yields a version.
        if (cut) {
            EXPECT_EQ(v, 0u) << round;
        }
        found += v != 0;
    }
    EXPECT_GT(found, 0);  // most single changes miss the parts that matter
}

TEST(OsVersion, KernelReleaseGivesMajorAndMinor) {
    // The first and last bytes are always 0, and major and minor keep their low byte (300 gives
    // 44). A release without a numeric major, a dot and a numeric minor, or with a number too
    // large, gives all zeros.
    const std::map<std::string, OsBytes> cases = {
        {"6.1.0-18-amd64", {0, 6, 1, 0}},
        {"5.15.90.1-microsoft-standard", {0, 5, 15, 0}},
        {"300.2", {0, 44, 2, 0}},  // low bytes only
        {"6", {0, 0, 0, 0}},
        {"6.", {0, 0, 0, 0}},
        {"v6.1", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"99999999999999999999999.1", {0, 0, 0, 0}},
    };
    for (const auto& [release, bytes] : cases)
        EXPECT_EQ(OsBytesFromRelease(release), bytes) << release;

    // Filled with 9 so the check sees that ReadOsVersion writes every byte.
    std::array<std::uint8_t, 4> out{9, 9, 9, 9};
    ReadOsVersion(out);
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_EQ(out, OsBytesFromRelease(name.release));
    EXPECT_EQ(out[0], 0);  // a workstation
}

std::uint32_t Word(const char* four) {
    return hv::bytes::LoadLE32(reinterpret_cast<const std::uint8_t*>(four));
}

TEST(CpuBrand, BrandLeavesOrVendorId) {
    const char text[49] = "  Example(R) Processor 9000 @ 3.20GHz\0\0\0\0\0\0\0\0\0\0";
    // Fake cpuid: leaf 0x80000000 reports 0x80000008 as the highest extended leaf, so the three
    // brand leaves exist. Each of those leaves returns 16 bytes of the text in EAX, EBX, ECX, EDX
    // order.
    const auto withBrand = [&](std::uint32_t leaf) {
        CpuidRegisters r;
        if (leaf == 0x80000000u) {
            r.eax = 0x80000008u;
        } else if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
            const char* p = text + 16 * (leaf - 0x80000002u);
            r = {Word(p), Word(p + 4), Word(p + 8), Word(p + 12)};
        }
        return r;
    };
    const CpuBrand brand = CpuBrandFromCpuid(withBrand);
    // All 48 bytes are kept as given, leading spaces included.
    EXPECT_EQ(std::memcmp(brand.data(), text, 48), 0);

    // Here the highest extended leaf is 0x80000001, below the first brand leaf, so the brand falls
    // back to the 12-byte vendor ID from leaf 0 and the rest stays zero.
    const auto vendorOnly = [](std::uint32_t leaf) {
        CpuidRegisters r;
        if (leaf == 0x80000000u)
            r.eax = 0x80000001u;
        if (leaf == 0)
            r = {1, Word("Host"), Word("orID"), Word("Vend")};  // EBX, EDX, ECX
        return r;
    };
    const CpuBrand vendor = CpuBrandFromCpuid(vendorOnly);
    EXPECT_EQ(std::string(vendor.begin(), vendor.begin() + 12), "HostVendorID");
    EXPECT_TRUE(
        std::all_of(vendor.begin() + 12, vendor.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(CpuBrand, CpuinfoLines) {
    const std::string longName(60, 'Z');
    // The value after the colon is taken and cut to 48 bytes. "model name" is chosen over
    // vendor_id in the first case, "Hardware" and vendor_id are each taken when alone, and no
    // match leaves the brand empty.
    const std::map<std::string, std::string> cases = {
        {"processor\t: 0\nvendor_id\t: SomeVendor\nmodel name\t: Some CPU @ 2GHz\n",
         "Some CPU @ 2GHz"},
        {"processor : 0\nHardware : Board X\n", "Board X"},
        {"vendor_id : OnlyVendor\n", "OnlyVendor"},
        {"model name : " + longName + "\n", longName.substr(0, 48)},
        {"nothing here\n", ""},
    };
    for (const auto& [cpuinfo, expected] : cases) {
        const CpuBrand b = CpuBrandFromCpuInfo(cpuinfo);
        // strnlen stops at the array's end because a full 48-byte brand has no terminating NUL.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()),
                              strnlen(reinterpret_cast<const char*>(b.data()), b.size())),
                  expected);
    }
    std::array<std::uint8_t, 48> live{};
    ReadCpuBrand(live);
    // Only requires the host to yield some brand text.
    EXPECT_TRUE(std::any_of(live.begin(), live.end(), [](std::uint8_t b) { return b != 0; }));
}

TEST(Memory, MiBValuesAndTheFreeAddressSpace) {
    constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
    EXPECT_EQ(ToMiB(65 * GiB), 1024);  // more than 64 GiB: modulo 65536 MiB
    // Bytes are truncated to whole MiB: the extra byte is dropped, and one byte short of 1 MiB
    // gives 0.
    EXPECT_EQ(ToMiB(8 * GiB + 1), 8192);
    EXPECT_EQ(ToMiB((1u << 20) - 1), 0);

    // Without a limit, the free space is the user address space minus what is used.
    EXPECT_EQ(AvailableVirtualBytes(std::nullopt, 4 * GiB), kUserAddressSpace - 4 * GiB);
    EXPECT_EQ(AvailableVirtualBytes(16 * GiB, 4 * GiB), 12 * GiB);
    // A limit above the user address space is cut to it.
    EXPECT_EQ(AvailableVirtualBytes(kUserAddressSpace * 2, 0), kUserAddressSpace);
    // Use beyond the limit gives 0 instead of wrapping around.
    EXPECT_EQ(AvailableVirtualBytes(GiB, 2 * GiB), 0u);

    const auto m = ParseMeminfo(
        "MemTotal:       16318412 kB\nMemFree:  1000 kB\n"
        "MemAvailable:   12000000 kB\n");
    // Values are given in kB and come back in bytes; the MemFree line is not part of the result.
    EXPECT_EQ(m.totalBytes, std::uint64_t{16318412} * 1024);
    EXPECT_EQ(m.availableBytes, std::uint64_t{12000000} * 1024);
    // A non-numeric value and one that overflows both leave their field empty.
    const auto none = ParseMeminfo("MemTotal: lots\nMemAvailable: 99999999999999999999 kB\n");
    EXPECT_FALSE(none.totalBytes);
    EXPECT_FALSE(none.availableBytes);

    std::array<std::uint16_t, 3> live{};
    ReadMemoryStatus(live);
    // Only the first live figure is required to be nonzero.
    EXPECT_GT(live[0], 0);
}

// A host with distinct bytes in every field, so that any shift or swap in the record shows; the
// brand cycles from A to Z.
HostSystem Example() {
    HostSystem h;
    h.os = {2, 10, 3, 0};
    for (std::size_t i = 0; i < h.brand.size(); ++i)
        h.brand[i] = static_cast<std::uint8_t>('A' + i % 26);
    h.memory = {0x1234, 0x5678, 0x9ABC};
    return h;
}

TEST(HostRecords, PcInformationStoresMemoryLeastSignificantByteFirst) {
    const HostSystem h = Example();
    const PcInformationRecord r = MakePcInformationRecord(h);
    // The first 8 bytes are fixed header values, not taken from the host.
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 8), (Bytes{0x23, 0x23, 0x00, 0x75, 0, 0, 0, 64}));
    EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 12), (Bytes{2, 10, 3, 0}));
    EXPECT_TRUE(std::equal(h.brand.begin(), h.brand.end(), r.begin() + 12));
    // The three 16-bit memory figures follow the brand at 60, each low byte first: 0x1234 is
    // stored as 34 12.
    EXPECT_EQ(Bytes(r.begin() + 60, r.begin() + 66), (Bytes{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}));
    EXPECT_EQ(r[66], 1);
    // Byte 66 is 1 and the last 5 bytes stay zero, so the record is 72 bytes long.
    EXPECT_EQ(Bytes(r.begin() + 67, r.end()), Bytes(5, 0));
}

}  // namespace
