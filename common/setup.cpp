// Setup registry key, driver folder and UI-language strings.
#include "common/setup.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/utf8.h"

namespace hvcommon {

namespace {

// Each model has its own bit. A key is found only for an exact bit match, so a value with two bits
// set, such as 24, finds none.
struct ModelKey {
    std::uint32_t bit;
    std::string_view key;
};

constexpr ModelKey kModelKeys[] = {
    {1, "SOFTWARE\\Orvanta\\HV-8 Tools"},      {2, "SOFTWARE\\Orvanta\\HVQ-2 Tools"},
    {4, "SOFTWARE\\Orvanta\\HVQmax Tools"},    {8, "SOFTWARE\\Orvanta\\HVQ-9 Tools"},
    {16, "SOFTWARE\\Orvanta\\HVQ-9 LX Tools"}, {32, "SOFTWARE\\Orvanta\\HVQ-9 KT Tools"},
    {64, "SOFTWARE\\Orvanta\\HVQ150QM Tools"}, {128, "SOFTWARE\\Orvanta\\HVQ250 Tools"},
    {256, "SOFTWARE\\Orvanta\\HVQ-9r Tools"},  {512, "SOFTWARE\\Orvanta\\HVQ-9r LX Tools"},
    {1024, "SOFTWARE\\Orvanta\\HVQ500 Tools"},
};

// Null until SetStringModule is called; while it is null, every string load reports
// kStringMissing.
std::atomic<const hv::resources::ModuleResources*> g_module{nullptr};
std::atomic<LANGID> g_uiLanguage{kLangEnglish};

std::string DriverDirectory() {
    return hv::folders::SystemDir().string() + "/spool/drivers/x64/3/";
}

// UTF-8 to UTF-16; false for malformed input.
bool Widen(std::string_view in, std::u16string& out) {
    return hv::AppendUtf16(in, out);
}

}  // namespace

// A linear scan of kModelKeys. The returned view points into that static table, so it stays valid
// for the whole run.
std::optional<std::string_view> GetModelToolsKey(std::uint32_t modelBit) {
    for (const ModelKey& m : kModelKeys) {
        if (m.bit == modelBit) {
            return m.key;
        }
    }
    return std::nullopt;
}

// An empty key returns 0 without a registry lookup. A missing key or value also returns 0, so
// callers cannot tell a stored zero from nothing stored.
std::uint32_t ReadToolsDword(std::string_view key, std::string_view valueName) {
    if (key.empty()) {
        return 0;
    }
    const std::optional<hv::registry::Value> v =
        hv::registry::GetValue("HKLM\\" + std::string(key), valueName);
    // Any value of exactly four bytes reads; its type is not looked at.
    if (!v || v->data.size() != 4) {
        return 0;
    }
    // The bytes are joined little-endian: {4, 0, 0, 0} gives 4, and {0, 1, 0, 0} gives 256.
    const auto& d = v->data;
    return std::uint32_t{d[0]} | (std::uint32_t{d[1]} << 8) | (std::uint32_t{d[2]} << 16) |
           (std::uint32_t{d[3]} << 24);
}

std::uint32_t ReadSetupMode(std::uint32_t modelBit) {
    const auto key = GetModelToolsKey(modelBit);
    return key ? ReadToolsDword(*key, "SetupMode") : 0;
}

// Both the short code and the full id of each listed language are accepted. 1034 is the only one
// mapped to a different id, 3082. Any other value, including 3082 itself and 0, falls back to
// kLangEnglish.
LANGID MapSetupLangId(std::uint32_t value) {
    switch (value) {
        case 4:
        case 2052:
            return 2052;
        case 7:
        case 1031:
            return 1031;
        case 10:
        case 1034:
            return 3082;
        case 12:
        case 1036:
            return 1036;
        case 16:
        case 1040:
            return 1040;
        case 17:
        case 1041:
            return 1041;
        case 18:
        case 1042:
            return 1042;
        case 25:
        case 1049:
            return 1049;
        case 31:
        case 1055:
            return 1055;
        default:
            return kLangEnglish;
    }
}

LANGID ReadSetupLangId(std::uint32_t modelBit) {
    const auto key = GetModelToolsKey(modelBit);
    return MapSetupLangId(key ? ReadToolsDword(*key, "SetupLangID") : 0);
}

// The buffer is emptied first, so on failure it holds an empty string rather than a cut path. A
// length equal to kMaxPath fails, because the terminator needs a unit too.
bool GetDriverDirectoryA(char (&buffer)[kMaxPath]) {
    buffer[0] = '\0';
    const std::string dir = DriverDirectory();
    if (dir.size() >= kMaxPath) {
        return false;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return true;
}

bool GetDriverDirectoryW(char16_t (&buffer)[kMaxPath]) {
    buffer[0] = u'\0';
    std::u16string dir;
    if (!Widen(DriverDirectory(), dir) || dir.size() >= kMaxPath) {
        return false;
    }
    std::copy(dir.begin(), dir.end(), buffer);
    buffer[dir.size()] = u'\0';
    return true;
}

void SetStringModule(const hv::resources::ModuleResources* module) {
    g_module.store(module);
}
const hv::resources::ModuleResources* StringModule() {
    return g_module.load();
}

void SetUiLanguage(LANGID lang) {
    g_uiLanguage.store(lang);
}
LANGID UiLanguage() {
    return g_uiLanguage.load();
}

// Looks only in the requested language, with no fallback to another one. Longer text is cut to
// capacity - 1 units and still returns 0: with capacity 6 it yields five units and a terminator at
// index 5.
std::int32_t LoadStringInLanguage(std::uint32_t id, LANGID lang, char16_t* destination,
                                  std::size_t capacity) {
    if (destination == nullptr || capacity == 0) {
        return kStringMissing;
    }
    // Set before the later checks, so after the argument checks the destination holds an empty
    // string on every failure.
    destination[0] = u'\0';
    const hv::resources::ModuleResources* module = StringModule();
    if (module == nullptr) {
        return kStringMissing;
    }
    const auto text = hv::resources::FindString(*module, id, lang);
    if (!text) {
        return kStringMissing;
    }
    const std::size_t n = std::min(text->size(), capacity - 1);
    std::copy_n(text->data(), n, destination);
    destination[n] = u'\0';
    return 0;
}

std::int32_t LoadLangString(std::uint32_t id, std::u16string& out) {
    char16_t buffer[kLangStringUnits] = {};
    // On failure the buffer is still empty, so out is cleared rather than kept.
    const std::int32_t r = LoadStringInLanguage(id, UiLanguage(), buffer, kLangStringUnits);
    out.assign(buffer);
    return r;
}

// The window is changed only when the text loads; otherwise its old text stays and the load's code
// is returned.
std::int32_t SetLangText(TextWindow* window, std::uint32_t id) {
    if (window == nullptr) {
        return kNoWindow;
    }
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r != 0) {
        return r;
    }
    window->SetWindowText(text);
    return 0;
}

}  // namespace hvcommon
