// The installation facts every module needs: the per-model tools keys of the registry, the
// driver folder, the user-interface language and texts from the module's own string tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/resources.h"
#include "printformat/setup_mode.h"  // the bits of ReadSetupMode

namespace hvcommon {

using LANGID = hv::resources::LangId;

inline constexpr std::size_t kMaxPath = 260;
inline constexpr LANGID kLangEnglish = 1033;
inline constexpr std::int32_t kStringMissing = -100;
inline constexpr std::int32_t kNoWindow = -101;
// LoadLangString's buffer: 1024 UTF-16 units, so texts keep at most 1023.
inline constexpr std::size_t kLangStringUnits = 1024;

// The model bits of this system's printers: the HVQ-9 (its driver, settings and tools) and the
// HVQ-9 LX, whose "SetupMode" the print data's header carries.
inline constexpr std::uint32_t kHvq9ModelBit = 8;
inline constexpr std::uint32_t kHvq9LxModelBit = 16;

// The tools key of one model bit (1 to 1024), e.g. "SOFTWARE\\Orvanta\\HVQ-9 Tools"; nothing for
// any other value, two bits at once included.
std::optional<std::string_view> GetModelToolsKey(std::uint32_t modelBit);

// A value under HKEY_LOCAL_MACHINE\<key>: returned when its data is exactly 4 bytes long, 0 in
// every other case (empty key, key or value missing, other size).
std::uint32_t ReadToolsDword(std::string_view key, std::string_view valueName);
std::uint32_t ReadSetupMode(std::uint32_t modelBit);
// The model's "SetupLangID" mapped to one of the ten UI languages (1033 by default).
LANGID ReadSetupLangId(std::uint32_t modelBit);
LANGID MapSetupLangId(std::uint32_t value);

// The driver folder: the system folder followed by "/spool/drivers/x64/3/". False, with an
// empty buffer, when it does not fit the buffer with its terminator (never a cut path).
bool GetDriverDirectoryA(char (&buffer)[kMaxPath]);
bool GetDriverDirectoryW(char16_t (&buffer)[kMaxPath]);

// The string tables of the module these helpers are compiled into; a module sets them once at
// start-up (null: no tables, every lookup gives -100).
void SetStringModule(const hv::resources::ModuleResources* module);
const hv::resources::ModuleResources* StringModule();

// The application's current UI language, used by LoadLangString and SetLangText (1033 until set).
void SetUiLanguage(LANGID lang);
LANGID UiLanguage();

// Copies the text of string `id` in exactly `lang` into the destination, cut to capacity - 1
// units and always terminated: 0, or -100 for a missing block, entry or language (the buffer
// then holds an empty text) and for a zero capacity.
std::int32_t LoadStringInLanguage(std::uint32_t id, LANGID lang, char16_t* destination,
                                  std::size_t capacity);
// The same in the UI language, at most 1023 units: 0 or -100 (out is then empty).
std::int32_t LoadLangString(std::uint32_t id, std::u16string& out);

// What SetLangText writes to; the UI layer adapts its windows to it.
class TextWindow {
  public:
    virtual ~TextWindow() = default;
    virtual void SetWindowText(std::u16string_view text) = 0;
};
// Makes string `id` in the UI language the window's text: 0, -100 (text left unchanged) or -101
// when there is no window.
std::int32_t SetLangText(TextWindow* window, std::uint32_t id);

}  // namespace hvcommon
