// The version record every module of ours carries: an ELF note that a file-version reader finds
// in the file without loading it, set from the project's version when the module is built.
#pragma once

#include <cstdint>

namespace hv {

// Note owner and type; the description is the fixed version information as two 32-bit words,
// (major << 16 | minor) then (build << 16 | revision), in the file's byte order.
inline constexpr char kVersionNoteOwner[] = "HVQ9";
inline constexpr std::uint32_t kVersionNoteType = 1;
inline constexpr std::uint32_t kVersionNoteDescSize = 8;

// The note as it lies in the section: owner size, description size, type, owner padded to 8.
struct VersionNote {
    std::uint32_t ownerSize;
    std::uint32_t descSize;
    std::uint32_t type;
    char owner[8];
    std::uint32_t mostSignificant;
    std::uint32_t leastSignificant;
};
static_assert(sizeof(VersionNote) == 28);

constexpr VersionNote MakeVersionNote(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                                      std::uint32_t revision) {
    return {sizeof(kVersionNoteOwner),
            kVersionNoteDescSize,
            kVersionNoteType,
            {'H', 'V', 'Q', '9', 0, 0, 0, 0},
            (major & 0xFFFF) << 16 | (minor & 0xFFFF),
            (build & 0xFFFF) << 16 | (revision & 0xFFFF)};
}

}  // namespace hv

// Emits the record once per module (hvq9_module_version() in CMake writes the one use).
#define HVQ9_MODULE_VERSION(major, minor, build, revision)                     \
    [[gnu::used, gnu::section(".note.hvq9.version"),                           \
      gnu::aligned(4)]] static const ::hv::VersionNote hvq9ModuleVersionNote = \
        ::hv::MakeVersionNote(major, minor, build, revision)
