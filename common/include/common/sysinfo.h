// The description of the computer that print data carries: versions of our modules, the
// operating-system version, the processor brand and the memory, and the records they fill.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace hvcommon {

// major << 24 | minor << 16 | build << 8 | revision, each part modulo 256, from the two words
// of a fixed version (major << 16 | minor, build << 16 | revision).
std::uint32_t PackFileVersion(std::uint32_t mostSignificant, std::uint32_t leastSignificant);

// The packed version of the module's version record (see platform/module_version.h); 0 when the
// file cannot be read, is not an ELF file of ours or has no record.
std::uint32_t GetPackedFileVersion(const std::filesystem::path& file);

// The record's two words as stored: major << 16 | minor, build << 16 | revision.
struct FixedFileVersion {
    std::uint32_t mostSignificant = 0;
    std::uint32_t leastSignificant = 0;
};
// Nothing when GetPackedFileVersion would give 0 for lack of a record.
std::optional<FixedFileVersion> ReadFileVersion(const std::filesystem::path& file);

// Product flag (0: Linux counts as a workstation), major, minor, 0.
using OsBytes = std::array<std::uint8_t, 4>;
// The kernel release ("6.1.0-18-amd64") as major and minor; zeros when it does not start so.
OsBytes OsBytesFromRelease(std::string_view release);
void ReadOsVersion(std::span<std::uint8_t, 4> destination);

using CpuBrand = std::array<std::uint8_t, 48>;
struct CpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
using CpuidQuery = std::function<CpuidRegisters(std::uint32_t leaf)>;
// The brand string of leaves 0x80000002 to 0x80000004 where the processor has them, else the
// vendor id of leaf 0 followed by zeros.
CpuBrand CpuBrandFromCpuid(const CpuidQuery& cpuid);
// Where there is no cpuid: the "model name" (else "Hardware", else "vendor_id") line of
// /proc/cpuinfo, cut to 48 bytes; zeros when there is none.
CpuBrand CpuBrandFromCpuInfo(std::string_view cpuinfo);
void ReadCpuBrand(std::span<std::uint8_t, 48> destination);

// Total physical, available physical and available virtual memory in MiB (low 16 bits).
using MemoryMiB = std::array<std::uint16_t, 3>;
constexpr std::uint16_t ToMiB(std::uint64_t bytes) {
    return static_cast<std::uint16_t>(bytes >> 20);
}
// The user address space of an x86-64 process, which stands in for the total virtual memory.
inline constexpr std::uint64_t kUserAddressSpace = std::uint64_t{1} << 47;
// Free address space: the address-space limit (none: the 47-bit user space, also when the limit
// is larger) less the process's mapped size.
std::uint64_t AvailableVirtualBytes(std::optional<std::uint64_t> addressSpaceLimit,
                                    std::uint64_t mappedBytes);
struct MeminfoValues {
    std::optional<std::uint64_t> totalBytes;
    std::optional<std::uint64_t> availableBytes;
};
// "MemTotal" and "MemAvailable" of /proc/meminfo (kB lines).
MeminfoValues ParseMeminfo(std::string_view text);
void ReadMemoryStatus(std::span<std::uint16_t, 3> destination);

struct HostSystem {
    OsBytes os{};
    CpuBrand brand{};
    MemoryMiB memory{};
};
HostSystem ReadHostSystem();

// The PC-information record of a resent job (72 bytes): header, OS bytes, brand, memory least
// significant byte first, 1, zeros.
using PcInformationRecord = std::array<std::uint8_t, 72>;
PcInformationRecord MakePcInformationRecord(const HostSystem& host);

}  // namespace hvcommon
