// Resources compiled into a module: string tables keyed by LANGID and id, looked up in exactly
// the language asked for. Dialog templates, bitmaps and binary resources join ModuleResources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace hv::resources {

using LangId = std::uint16_t;

// Ids are 16-bit; a table block holds 16 consecutive ids (block number id / 16 + 1).
inline constexpr std::uint32_t kStringsPerBlock = 16;

struct StringEntry {
    std::uint16_t id;
    const char16_t* text;  // not terminated; length units
    std::uint16_t length;
};

// The strings of one language, sorted by id.
struct StringTable {
    LangId lang;
    const StringEntry* entries;
    std::size_t count;
};

struct ModuleResources {
    const char* module;
    const StringTable* stringTables;
    std::size_t stringTableCount;
};

// The text of a string in exactly `lang`: nothing when the language has no table, the id's
// block is absent or the entry is empty. No other language is tried.
std::optional<std::u16string_view> FindString(const ModuleResources& module, std::uint32_t id,
                                              LangId lang);

// True when `lang` has any string of the block that holds `id`.
bool HasStringBlock(const ModuleResources& module, std::uint32_t id, LangId lang);

// The languages a module carries strings in, in ascending order.
std::span<const StringTable> StringTables(const ModuleResources& module);

}  // namespace hv::resources

// Declares the accessor that hvq9_string_tables() generates for a module.
#define HV_DECLARE_MODULE_RESOURCES(symbol) const ::hv::resources::ModuleResources& symbol()
