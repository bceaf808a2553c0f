/*
 * Runs one viewer session and supplies the text, number and error-box helpers that every viewer
 * window uses. RunViewer first sets the string module and UI language, because later Text lookups
 * depend on them. It then checks the request and, in preview mode, tests the file with
 * CheckPreviewFile. A file that is not a print job is offered for saving instead of being shown.
 * The dialog's end code then becomes kViewerSave or kViewerClosed.
 */
#include "viewer_app.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/setup.h"
#include "platform/registry.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"
#include "viewer_dialogs.h"

namespace viewer::dlg {

namespace fs = std::filesystem;

namespace {

// Returns whatever LoadLangString left in out and passes its status through result, so callers can
// tell a failed lookup from an empty text.
std::u16string LoadText(std::uint32_t id, int& result) {
    std::u16string out;
    result = hvcommon::LoadLangString(id, out);
    return out;
}

// Copies the file to a place the user picks, overwriting any existing file there; the dialog has
// already asked about overwriting. Cancelling the dialog copies nothing.
void OfferTransferFile(const std::u16string& path) {
    hv::ui::FileDialogRequest request;
    request.save = true;
    request.defaultExtension = u"zntr";
    request.filters = hv::ui::ParseFilters(u"HVQ9 Trans File (*.zntr)|*.zntr|All Files (*.*)|*.*|");
    namespace ofn = hv::ui::ofn;
    request.flags =
        ofn::kHideReadOnly | ofn::kOverwritePrompt | ofn::kExplorer | ofn::kEnableSizing;
    const auto target = hv::ui::CurrentPrompts().FileDialog(request);
    if (!target) {
        return;
    }
    std::error_code error;
    fs::copy_file(fs::path(hv::ui::ToUtf8(path)), fs::path(hv::ui::ToUtf8(*target)),
                  fs::copy_options::overwrite_existing, error);
    if (error) {
        // Saying nothing would leave the user believing the file was saved.
        ShowViewerErrorDetail(nullptr, 572, 0, *target + u"\n" + hv::ui::FromUtf8(error.message()));
    }
}

}  // namespace

CHVQDlgApp& TheApp() {
    // A function-local static, so it is built on the first call and shared by every later one.
    static CHVQDlgApp app;
    return app;
}

std::u16string RequestPath(const ViewerRequest& request) {
    // Scans at most kRequestPathUnits units for a NUL. A path whose units are all non-zero gives
    // an empty string, never a read past the buffer.
    for (std::size_t i = 0; i < kRequestPathUnits; ++i) {
        if (request.path[i] == 0) {
            return std::u16string(request.path, i);
        }
    }
    return {};
}

std::intptr_t CHVQDlgApp::RunViewer(const ViewerRequest* request) {
    // These settings are made before the request is checked, so even a rejected request changes
    // the process-wide language.
    hvcommon::SetStringModule(&::ViewerStrings());
    language_ = GetUiLanguage();
    hvcommon::SetUiLanguage(language_);
    hv::ui::SetUiLanguage(language_);  // the message boxes' buttons
    if (request == nullptr || (request->mode != kModeStandalone && request->mode != kModePreview)) {
        return kViewerNotShown;
    }
    std::u16string path;
    if (request->mode == kModePreview) {
        path = RequestPath(*request);
        if (CheckPreviewFile(path) != 1) {
            return kViewerNotShown;
        }
    }
    CQZMQuickDlg dialog(request->mode, path);
    const int code = dialog.DoModal();
    // Only preview mode can return kViewerSave: its Browse button ends the dialog with kIdOk.
    return code == hv::ui::kIdOk && request->mode == kModePreview ? kViewerSave : kViewerClosed;
}

int CheckPreviewFile(const std::u16string& path) {
    if (path.empty()) {
        return 0;
    }
    // Example: an empty path or a file that cannot be opened returns 0 without offering anything.
    std::ifstream in(fs::path(hv::ui::ToUtf8(path)), std::ios::binary);
    if (!in) {
        return 0;  // nothing to show when it cannot be read
    }
    char head[4] = {};
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    in.close();
    // A zero-length file returns 0 and is not offered for saving.
    if (got <= 0) {
        return 0;
    }
    // Example: a file starting 00 00 00 00 returns 1. A file starting with other bytes, or shorter
    // than four bytes, takes the branch below.
    if (got == 4 && head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 0) {
        return 1;
    }
    OfferTransferFile(path);
    return 0;
}

hv::resources::LangId ReadUiLanguage() {
    const auto key = hvcommon::GetModelToolsKey(hvcommon::kHvq9ModelBit);
    if (!key) {
        return hvcommon::kLangEnglish;
    }
    const auto value = hv::registry::GetValue("HKLM\\" + std::string(*key), "SetupLangID");
    if (!value || value->type != hv::registry::Type::Dword) {
        return hvcommon::kLangEnglish;
    }
    const auto number = value->AsDword();
    // Falls back to English when AsDword yields no value, just as it does for a missing key or a
    // value that is not a DWORD.
    return number ? hvcommon::MapSetupLangId(*number) : hvcommon::kLangEnglish;
}

std::uint16_t GetUiLanguage() {
    return ReadUiLanguage();
}

// Example: text "X", code -3 and detail "d" give "X (-3)\n(d)". A zero code and an empty detail
// leave "X" as it is.
std::u16string FormatViewerError(std::u16string_view text, int code, std::u16string_view detail) {
    std::u16string out(text);
    if (code != 0) {
        out += u" (" + Number(code) + u")";
    }
    if (!detail.empty()) {
        out += u"\n(";
        out += detail;
        out += u")";
    }
    return out;
}

int ShowViewerError(hv::ui::Dialog* owner, std::uint32_t id, int code) {
    return ShowViewerErrorDetail(owner, id, code, {});
}

int ShowViewerErrorDetail(hv::ui::Dialog* owner, std::uint32_t id, int code,
                          std::u16string_view detail) {
    int result = 0;
    const std::u16string text = LoadText(id, result);
    // A failed lookup returns its negative code and shows no box; a lookup that succeeds with an
    // empty text still shows a box.
    if (result < 0) {
        return result;
    }
    hv::ui::ShowMessageBox(owner, FormatViewerError(text, code, detail), kViewerCaption,
                           hv::ui::mb::kOk | hv::ui::mb::kIconError);
    return 0;
}

std::u16string Utf8ToAnsiString(std::string_view bytes) {
    // When there is no NUL, find returns npos, and substr keeps the whole view.
    const std::size_t end = bytes.find('\0');
    return hv::ui::FromUtf8(bytes.substr(0, end));
}

std::u16string Text(std::uint32_t id) {
    int result = 0;
    return LoadText(id, result);
}

std::u16string Number(long long value) {
    // 24 chars fit any long long, including the sign and the terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    return hv::ui::FromUtf8(buffer);
}

// Example: "%d of %d%%" with 7 gives "7 of %d%". Only the first %d is replaced. Any other %
// sequence, and a lone trailing %, is copied as it stands.
std::u16string FormatNumber(std::u16string_view format, long long value) {
    std::u16string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (format[i + 1] == u'd' && !used) {
                out += Number(value);
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace viewer::dlg
