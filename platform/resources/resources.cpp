// Lookup in the string tables compiled into a module.
#include "platform/resources.h"

#include <algorithm>

namespace hv::resources {

namespace {

// Scans the module's tables in order and returns the first whose language matches exactly. No
// related or default language is tried, so a language without a table yields nullptr.
const StringTable* TableOf(const ModuleResources& module, LangId lang) {
    for (const StringTable& t : StringTables(module)) {
        if (t.lang == lang) {
            return &t;
        }
    }
    return nullptr;
}

}  // namespace

// A module with no table pointer gives an empty span, so callers can loop over the result without
// a null check.
std::span<const StringTable> StringTables(const ModuleResources& module) {
    if (module.stringTables == nullptr) {
        return {};
    }
    return {module.stringTables, module.stringTableCount};
}

bool HasStringBlock(const ModuleResources& module, std::uint32_t id, LangId lang) {
    const StringTable* t = TableOf(module, lang);
    if (t == nullptr || id > 0xFFFF) {
        return false;
    }
    // Rounds id down to the start of its block. With 16 ids per block, id 31 gives first 16. The
    // lower_bound below needs the entries sorted by ascending id.
    const std::uint32_t first = id / kStringsPerBlock * kStringsPerBlock;
    const StringEntry* end = t->entries + t->count;
    const StringEntry* e = std::lower_bound(
        t->entries, end, first, [](const StringEntry& s, std::uint32_t v) { return s.id < v; });
    // The block exists when the first entry at or after its start still lies before the next
    // block's start.
    return e != end && e->id < first + kStringsPerBlock;
}

std::optional<std::u16string_view> FindString(const ModuleResources& module, std::uint32_t id,
                                              LangId lang) {
    const StringTable* t = TableOf(module, lang);
    if (t == nullptr || id > 0xFFFF) {
        return std::nullopt;
    }
    const StringEntry* end = t->entries + t->count;
    const StringEntry* e = std::lower_bound(
        t->entries, end, id, [](const StringEntry& s, std::uint32_t v) { return s.id < v; });
    // An entry of length zero counts as absent, just like a missing id.
    if (e == end || e->id != id || e->length == 0) {
        return std::nullopt;
    }
    return std::u16string_view{e->text, e->length};
}

}  // namespace hv::resources
