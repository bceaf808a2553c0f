// Real message boxes and common dialogs behind the prompt seam.
#include <wx/colordlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "platform/ui/app.h"
#include "platform/ui/words.h"
#include "platform/ui/wx_host.h"
#include "wx_gtk.h"
#include "wx_text.h"

namespace hv::ui {

namespace {

// Gives the toolkit window of the owner dialog, or null when there is no owner or the current host
// is not a WxHost; a null parent opens the prompt unowned.
wxWindow* OwnerWindow(Dialog* owner) {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    return host != nullptr && owner != nullptr ? host->WindowOf(*owner) : nullptr;
}

// What a file dialog's hook may do, on the wx dialog before it shows.
class WxCommonWindow : public CommonDialogWindow {
  public:
    // Holds a reference to the wx dialog, so it must not outlive it; FileDialog keeps it inside
    // the block that shows the hook.
    explicit WxCommonWindow(wxDialog& d) : d_(d) {}
    // Adds stay-on-top to the flags the dialog already has rather than replacing them.
    void SetTopmost() override { d_.SetWindowStyleFlag(d_.GetWindowStyleFlag() | wxSTAY_ON_TOP); }
    void CenterOnDesktop() override { d_.CentreOnScreen(); }
    void BringToFront() override { d_.Raise(); }

  private:
    wxDialog& d_;
};

}  // namespace

// The toolkit offers only OK, OK/Cancel, Yes/No and Yes/No/Cancel sets, so Retry/Cancel borrows
// OK/Cancel and Abort/Retry/Ignore borrows Yes/No/Cancel. The buttons are relabelled below, and
// the answer is mapped back to the requested meaning at the end.
int WxPrompts::MessageBox(const MessageBoxRequest& r) {
    const ScopedToolkitLanguage language;  // the toolkit's own words in the UI language
    long style = 0;
    switch (r.buttons()) {
        case mb::kOkCancel:
            style = wxOK | wxCANCEL;
            break;
        case mb::kYesNoCancel:
            style = wxYES_NO | wxCANCEL;
            break;
        case mb::kYesNo:
            style = wxYES_NO;
            break;
        case mb::kRetryCancel:
            style = wxOK | wxCANCEL;
            break;
        case mb::kAbortRetryIgnore:
            style = wxYES_NO | wxCANCEL;
            break;
        // Any other button set, plain OK included, gets a single OK.
        default:
            style = wxOK;
            break;
    }
    switch (r.icon()) {
        case mb::kIconError:
            style |= wxICON_ERROR;
            break;
        case mb::kIconQuestion:
            style |= wxICON_QUESTION;
            break;
        case mb::kIconWarning:
            style |= wxICON_WARNING;
            break;
        case mb::kIconInformation:
            style |= wxICON_INFORMATION;
            break;
        default:
            break;
    }
    if (r.topmost()) {
        style |= wxSTAY_ON_TOP;
    }
    // The style built above fixes which buttons exist; the labels that follow must name them in
    // the same order.
    wxMessageDialog box(OwnerWindow(r.owner), W(r.text), W(r.caption), style);
    // The buttons speak the UI language, not the process locale.
    const auto word = [](Word w) { return W(WordIn(w, UiLanguage())); };
    // Each branch matches the style pair chosen in the first switch, e.g. Abort/Retry/Ignore
    // relabels Yes, No and Cancel as Abort, Retry and Ignore.
    if (r.buttons() == mb::kRetryCancel) {
        box.SetOKCancelLabels(word(Word::Retry), word(Word::Cancel));
    } else if (r.buttons() == mb::kAbortRetryIgnore) {
        box.SetYesNoCancelLabels(word(Word::Abort), word(Word::Retry), word(Word::Ignore));
    } else if (r.buttons() == mb::kYesNoCancel) {
        box.SetYesNoCancelLabels(word(Word::Yes), word(Word::No), word(Word::Cancel));
    } else if (r.buttons() == mb::kYesNo) {
        box.SetYesNoLabels(word(Word::Yes), word(Word::No));
    } else if (r.buttons() == mb::kOkCancel) {
        box.SetOKCancelLabels(word(Word::Ok), word(Word::Cancel));
    } else {
        box.SetOKLabel(word(Word::Ok));
    }
    const int answer = box.ShowModal();
    // Example: with Abort/Retry/Ignore, the middle button is the toolkit's No, so wxID_NO returns
    // kIdRetry; with Yes/No it returns kIdNo.
    switch (answer) {
        case wxID_OK:
            return r.buttons() == mb::kRetryCancel ? kIdRetry : kIdOk;
        case wxID_YES:
            return r.buttons() == mb::kAbortRetryIgnore ? kIdAbort : kIdYes;
        case wxID_NO:
            return r.buttons() == mb::kAbortRetryIgnore ? kIdRetry : kIdNo;
        case wxID_CANCEL:
            return r.buttons() == mb::kAbortRetryIgnore ? kIdIgnore : kIdCancel;
        // Any other id the dialog returns counts as Cancel.
        default:
            return kIdCancel;
    }
}

std::optional<std::u16string> WxPrompts::FileDialog(const FileDialogRequest& r) {
    const ScopedToolkitLanguage language;  // the toolkit's own words in the UI language
    wxString wildcard;
    // Builds the toolkit's "name|patterns" pairs joined by '|'; filters {Text, *.txt} and {All, *}
    // give "Text|*.txt|All|*".
    for (const FileFilter& f : r.filters) {
        if (!wildcard.empty()) {
            wildcard += '|';
        }
        wildcard += W(f.name) + '|' + W(f.patterns);
    }
    // With no filters the dialog still gets one pattern, matching every file.
    if (wildcard.empty()) {
        wildcard = "*";
    }
    long style = r.save ? wxFD_SAVE : wxFD_OPEN;
    if (r.save && (r.flags & ofn::kOverwritePrompt) != 0)
        style |= wxFD_OVERWRITE_PROMPT;
    if (!r.save && (r.flags & ofn::kFileMustExist) != 0)
        style |= wxFD_FILE_MUST_EXIST;
    // The working directory follows the chosen file unless the caller asked to keep it.
    if ((r.flags & ofn::kNoChangeDir) == 0)
        style |= wxFD_CHANGE_DIR;
    wxFileDialog d(OwnerWindow(r.owner), W(r.title), W(r.initialFolder), W(r.initialName), wildcard,
                   style);
    // The hook may adjust the dialog through the wrapper only before it shows.
    if (r.hook) {
        WxCommonWindow w(d);
        r.hook(w);
    }
    // Cancelling or closing the dialog yields no path.
    if (d.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    std::u16string path = U(d.GetPath());
    // The default extension joins a name typed without one.
    if (!r.defaultExtension.empty()) {
        // Only '/' is treated as a separator. For "/tmp/a.b/report" the last dot (6) lies before
        // the last slash (8), so "txt" makes "/tmp/a.b/report.txt"; "/tmp/report.csv" is left as
        // typed.
        const std::size_t slash = path.find_last_of(u'/');
        const std::size_t dot = path.find_last_of(u'.');
        if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) {
            path += u"." + r.defaultExtension;
        }
    }
    return path;
}

std::optional<std::u16string> WxPrompts::BrowseFolder(const FolderRequest& r) {
    const ScopedToolkitLanguage language;  // the toolkit's own words in the UI language
    // Only an existing folder can be chosen; cancelling yields no path.
    wxDirDialog d(OwnerWindow(r.owner), W(r.title), W(r.start), wxDD_DIR_MUST_EXIST);
    if (d.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return U(d.GetPath());
}

std::optional<ColorRef> WxPrompts::ChooseColor(const ColorRequest& r) {
    const ScopedToolkitLanguage language;  // the toolkit's own words in the UI language
    wxColourData data;
    // The initial colour is split into its red, green and blue parts for the toolkit and rebuilt
    // with Rgb on return; cancelling yields no colour.
    data.SetColour(wxColour(RedOf(r.initial), GreenOf(r.initial), BlueOf(r.initial)));
    wxColourDialog d(OwnerWindow(r.owner), &data);
    if (d.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    const wxColour c = d.GetColourData().GetColour();
    return Rgb(c.Red(), c.Green(), c.Blue());
}

}  // namespace hv::ui
