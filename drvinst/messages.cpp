// The installer's texts and boxes, its language from the command line, and module versions.
#include <algorithm>
#include <cstdio>

#include "common/sysinfo.h"
#include "installer.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"

// Supplies the installer's localized strings, reads the language id from the command line, reads
// and compares module file versions, and turns messages and error codes into message boxes.
// Strings come from the module's string tables, but only for languages listed in
// kInstallerLanguages. ShowInstallError builds its text from several of these strings in the
// setup's language. TextPrompts stands in for message boxes when there is no display: it turns
// each box into one line and answers with the box's default button. IsNewerVersion reads both
// files' version records through CFVerInfo and counts a missing record on either side as newer.
HV_DECLARE_MODULE_RESOURCES(InstallerStringTables);

namespace drvinst {

const hv::resources::ModuleResources& InstallerStrings() {
    return InstallerStringTables();
}

// Clears out first, so any failure leaves it empty. A language outside kInstallerLanguages fails
// without a table lookup, even if a table had the id.
bool LoadInstallerString(std::uint32_t id, LANGID lang, std::u16string& out) {
    out.clear();
    if (std::find(kInstallerLanguages.begin(), kInstallerLanguages.end(), lang) ==
        kInstallerLanguages.end()) {
        return false;
    }
    const auto text = hv::resources::FindString(InstallerStrings(), id, lang);
    if (!text)
        return false;
    out.assign(*text);
    return true;
}

// Skips leading blanks and tabs, reads the leading decimal digits and ignores whatever follows
// them. For "  1031 x" the result is 1031. No digits, or a value of zero, gives 1033.
LANGID GetCmdLineLangId(std::u16string_view commandLine) {
    std::size_t i = 0;
    while (i < commandLine.size() && (commandLine[i] == u' ' || commandLine[i] == u'\t'))
        ++i;
    std::uint32_t value = 0;
    for (; i < commandLine.size() && commandLine[i] >= u'0' && commandLine[i] <= u'9'; ++i) {
        // Returning as soon as the value passes 0xFFFF also keeps value * 10 from ever overflowing
        // the 32-bit accumulator.
        value = value * 10 + static_cast<std::uint32_t>(commandLine[i] - u'0');
        // No language id is that large: such a number selects nothing but the default.
        if (value > 0xFFFF)
            return 1033;
    }
    return value == 0 ? LANGID{1033} : static_cast<LANGID>(value);
}

// An empty path reads the running module's own file. The version is cleared first, so a failed
// read leaves GetFileVersion empty.
bool CFVerInfo::LoadVersionInfo(const std::filesystem::path& file) {
    version_.reset();
    const auto words = hvcommon::ReadFileVersion(file.empty() ? hv::ui::ModulePath() : file);
    if (!words)
        return false;
    // Each 32-bit word holds two 16-bit parts, high half first: 0x00020001 and 0x00030004 give
    // 2.1.3.4.
    version_ = FileVersion{static_cast<std::uint16_t>(words->mostSignificant >> 16),
                           static_cast<std::uint16_t>(words->mostSignificant),
                           static_cast<std::uint16_t>(words->leastSignificant >> 16),
                           static_cast<std::uint16_t>(words->leastSignificant)};
    return true;
}

std::optional<FileVersion> CFVerInfo::GetFileVersion() const {
    return version_;
}

std::string CFVerInfo::GetFileVersionString() const {
    if (!version_)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{(*version_)[0]},
                  unsigned{(*version_)[1]}, unsigned{(*version_)[2]}, unsigned{(*version_)[3]});
    return text;
}

// A missing version on either side counts as newer, so an unreadable source or target never yields
// false.
bool IsNewerVersion(const std::optional<FileVersion>& source,
                    const std::optional<FileVersion>& target) {
    if (!source || !target)
        return true;
    return *source > *target;
}

// The load results are ignored here: a failed load shows up as an empty version, and so as newer.
bool IsNewerVersion(const std::filesystem::path& source, const std::filesystem::path& target) {
    CFVerInfo s;
    CFVerInfo t;
    s.LoadVersionInfo(source);
    t.LoadVersionInfo(target);
    return IsNewerVersion(s.GetFileVersion(), t.GetFileVersion());
}

// Joins caption and text with ": ", or uses the text alone when there is no caption. Each run of
// spaces, tabs and line breaks becomes one space, and leading and trailing runs are dropped. So
// "Error" with "Disk\n\n full " becomes "Error: Disk full". The line goes to the callback if one
// is set, and the box's default button is returned as the answer.
int TextPrompts::MessageBox(const hv::ui::MessageBoxRequest& request) {
    std::string line;
    bool blank = false;
    const std::string whole = hv::ui::ToUtf8(request.caption) +
                              (request.caption.empty() ? "" : ": ") + hv::ui::ToUtf8(request.text);
    for (const char c : whole) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            blank = !line.empty();
            continue;
        }
        if (blank)
            line += ' ';
        blank = false;
        line += c;
    }
    if (line_)
        line_(line);
    return hv::ui::DefaultButton(request.type);
}

// The caption reads "ERROR!   tag = code", and the body is the spooler's text for the code.
void ShowApiError(const DriverSetup&, std::string_view tag, std::uint32_t code) {
    char caption[160];
    std::snprintf(caption, sizeof caption, "ERROR!   %.*s = %d", static_cast<int>(tag.size()),
                  tag.data(), static_cast<int>(code));
    hv::ui::ShowMessageBox(nullptr, hv::ui::FromUtf8(hv::spooler::ErrorText(code)),
                           hv::ui::FromUtf8(caption), hv::ui::mb::kIconInformation);
}

// Only negative codes are shown. Missing modules and codes -2 and -3 get their own first text and
// no closing start-again text. Every other code gets the failure text, the code and then the
// start-again text. For example, -5 gives the failure text, "  (-5)  ", a blank line and the
// start-again text. A string that fails to load adds nothing.
void ShowInstallError(const DriverSetup& setup, int code) {
    if (code >= 0)
        return;
    std::uint32_t first = kStrInstallFailed;
    bool closing = true;
    if (code == kMissingModules) {
        first = kStrMissingModules;
        closing = false;
    } else if (code == -2 || code == -3) {
        first = kStrUnsupportedSystem;
        closing = false;
    }
    std::u16string text;
    std::u16string part;
    LoadInstallerString(first, setup.language, part);
    text += part;
    char number[32];
    std::snprintf(number, sizeof number, "  (%d)  \n\n", code);
    text += hv::ui::FromUtf8(number);
    if (closing) {
        LoadInstallerString(kStrStartAgain, setup.language, part);
        text += part;
    }
    std::u16string caption;
    LoadInstallerString(kStrErrorCaption, setup.language, caption);
    hv::ui::ShowMessageBox(nullptr, text, caption, hv::ui::mb::kIconError);
}

}  // namespace drvinst
