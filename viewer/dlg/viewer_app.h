// The viewer library's application object, its one entry, the mode-1 file check, the language
// and the error boxes every viewer window uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resources.h"
#include "viewer/viewer_request.h"

// The string tables compiled into the library.
HV_DECLARE_MODULE_RESOURCES(ViewerStrings);

namespace hv::ui {
class Dialog;
}

namespace viewer::dlg {

inline constexpr const char16_t* kViewerCaption = u"HVQ-9 File Viewer";
// Longest dropped file name taken.
inline constexpr std::size_t kMaxDroppedName = 360;

class CHVQDlgApp {
  public:
    // One viewer run: the result of HVQ9Quick.
    std::intptr_t RunViewer(const ViewerRequest* request);
    hv::resources::LangId GetLanguage() const { return language_; }

  private:
    hv::resources::LangId language_ = 1033;
};
CHVQDlgApp& TheApp();

// The request's path: empty when it has no terminator within its 260 units.
std::u16string RequestPath(const ViewerRequest& request);

// 1 when the file is a print job to show (it begins with four zero bytes), else 0; any other
// non-empty file is a transfer file, offered for saving.
int CheckPreviewFile(const std::u16string& path);

// "SetupLangID" of the tools key, a REG_DWORD, mapped to a UI language; 1033 otherwise.
hv::resources::LangId ReadUiLanguage();
std::uint16_t GetUiLanguage();

// The text of an error box: "%s (%d)\n(%s)", "%s (%d)", "%s\n(%s)" or "%s".
std::u16string FormatViewerError(std::u16string_view text, int code, std::u16string_view detail);
// Error box with text `id`: 0 when shown, or the lookup's negative code (nothing shown).
int ShowViewerError(hv::ui::Dialog* owner, std::uint32_t id, int code);
int ShowViewerErrorDetail(hv::ui::Dialog* owner, std::uint32_t id, int code,
                          std::u16string_view detail);

// A text of a job record: at most its length, up to a NUL, as UTF-8.
std::u16string Utf8ToAnsiString(std::string_view bytes);

// Texts of the string tables in the UI language ("" when missing), and the two substitutions
// they hold: "%d" (one number) and "%%".
std::u16string Text(std::uint32_t id);
std::u16string FormatNumber(std::u16string_view format, long long value);
std::u16string Number(long long value);

}  // namespace viewer::dlg
