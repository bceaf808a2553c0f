/*
 * Builds the two log retrieval pages from in-code dialog templates, along with the file name they
 * write to. The folder page reads the printer's identifiers and forms the name from the folder,
 * the serial and the PC clock. It proves the folder writable by creating the file, stores the path
 * in the shared State() and jumps to the fetch page. The fetch page reopens that path and starts a
 * worker thread that streams chunks into it, posting one progress message per chunk and then a
 * final one; the UI thread handles these, joins the worker, closes the file and reports. In
 * demonstration mode no file is opened and the worker only posts progress.
 */
#include "log_pages.h"

#include "platform/folders.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "clock_page.h"
#include "lang.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

constexpr int kFolderPage = 120;
constexpr int kFetchPage = 121;
constexpr char16_t kSeparator = u'/';

constexpr rs::ControlTemplate kFolderControls[] = {
    {1148, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 1:"},
    {1144, rs::ControlKind::Static, 7, 22, 303, 10, 0, u"Log Data Retrieval"},
    {1145, rs::ControlKind::Static, 7, 38, 303, 90, 0, u"Choose the folder."},
    {kLogFolderEdit, rs::ControlKind::Edit, 7, 140, 240, 14,
     rs::style::kTabStop | rs::style::kBorder, nullptr},
    {kLogBrowse, rs::ControlKind::PushButton, 252, 140, 58, 14, rs::style::kTabStop, u"Browse..."},
};
constexpr rs::DialogTemplate kFolderTemplate{
    kFolderPage, 317, 193, rs::dialog_style::kChild, u"", 8, kFolderControls};

constexpr rs::ControlTemplate kFetchControls[] = {
    {1151, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 2:"},
    {1152, rs::ControlKind::Static, 7, 22, 303, 10, 0, u"Log Data Retrieval"},
    {kLogStatus, rs::ControlKind::Static, 7, 40, 303, 80, 0, u""},
    {kLogProgress, rs::ControlKind::Progress, 7, 130, 303, 12, 0, nullptr},
};
constexpr rs::DialogTemplate kFetchTemplate{
    kFetchPage, 317, 193, rs::dialog_style::kChild, u"", 8, kFetchControls};

// An empty folder counts as lacking a separator, so callers append one and an empty edit yields
// "/".
bool EndsInSeparator(std::u16string_view folder) {
    return !folder.empty() && folder.back() == kSeparator;
}

// Made and closed again: the folder takes a file.
bool CreateEmptyFile(const std::u16string& path) {
    // Returns false when either the open or the close fails; on success the file stays on disk,
    // empty.
    std::FILE* f = std::fopen(hv::ui::ToUtf8(path).c_str(), "wb");
    return f != nullptr && std::fclose(f) == 0;
}

}  // namespace

std::u16string LogFileName(std::u16string_view folder, std::u16string_view serial,
                           std::int64_t time) {
    // Worked example: "A1B2C3D4E5" keeps its first eight, "A1B2C3D4", then the last four of those,
    // "C3D4"; "12345" gives "2345"; a serial of four or fewer characters, an empty one included,
    // is used whole.
    std::u16string_view part = serial.substr(0, 8);
    if (part.size() > 4) {
        part = part.substr(part.size() - 4);
    }
    std::u16string safe(part);
    // The serial comes from the printer and must not reach outside the folder.
    for (char16_t& c : safe) {
        // Only ASCII letters and digits are kept, and every other unit becomes one '_': "../x/..y"
        // is cut to "/..y" and becomes "___y".
        const bool keep =
            (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (!keep) {
            c = u'_';
        }
    }
    // gmtime_r ignores the TZ setting, so the stamp is in UTC; the test runs nine hours ahead and
    // still expects the UTC hour.
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm utc{};
    char stamp[32] = "";
    // If the time cannot be converted or formatted, the stamp stays empty and the name ends in
    // "_.log" instead of failing.
    if (gmtime_r(&t, &utc) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M", &utc) == 0) {
        stamp[0] = '\0';
    }
    std::u16string name(folder);
    name += u"HVQ9_xxxx";
    name += safe;
    name += u'_';
    name += hv::ui::FromUtf8(stamp);
    name += u".log";
    return name;
}

CLog1Page::CLog1Page(const PageContext& context) : CYuktPage(context, kFolderTemplate) {
    OnClicked(kLogBrowse, [this] { OnBrowse(); });
}

bool CLog1Page::OnInitDialog() {
    SetStepHeading(1148, 227);
    SetText(1144, 338);
    SetText(1145, 339);
    SetText(kLogBrowse, 349);
    return true;
}

bool CLog1Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    const std::u16string& stored = State().logFolder;
    SetItemText(kLogFolderEdit,
                stored.empty() ? hv::ui::FromUtf8(hv::folders::DocumentsDir().string()) : stored);
    return true;
}

void CLog1Page::OnBrowse() {
    hv::ui::FolderRequest request;
    request.owner = this;
    LoadLangString(342, request.title);
    request.start = ItemText(kLogFolderEdit);
    // No value means the operator cancelled the prompt; the edit and the stored folder are left as
    // they were.
    std::optional<std::u16string> chosen = hv::ui::CurrentPrompts().BrowseFolder(request);
    if (!chosen) {
        return;
    }
    // "/chosen" becomes "/chosen/", so both the edit and State hold a folder that LogFileName can
    // append to.
    if (!EndsInSeparator(*chosen)) {
        *chosen += kSeparator;
    }
    SetItemText(kLogFolderEdit, *chosen);
    State().logFolder = *chosen;
}

int CLog1Page::OnWizardBack() {
    State().previousPage = kFolderPage;
    return kStartPage;
}

int CLog1Page::OnWizardNext() {
    std::u16string code18, serial, mac;
    // Only the serial is used. A nonzero result through StayOnError keeps the operator on this
    // page.
    if (StayOnError(Printer().FetchIdentifiers(code18, serial, mac)) != 0) {
        return hv::ui::kStay;
    }
    // The edit is read afresh here, so a folder typed by hand is used even though only Browse
    // stores one in State.
    std::u16string folder = ItemText(kLogFolderEdit);
    if (!EndsInSeparator(folder)) {
        folder += kSeparator;
    }
    const std::u16string path = LogFileName(folder, serial, PcTime());
    // Creating the file now shows on this page whether the folder exists and can be written. In
    // demonstration mode nothing is created, but the path is still stored for the fetch page to
    // show.
    if (!Demo().IsOn() && !CreateEmptyFile(path)) {
        ShowLangMessage(343, this);
        return hv::ui::kStay;
    }
    State().logFilePath = path;
    // A page that refuses activation on Next makes the sheet carry on to the next procedure's
    // page; jumped to, a refusal leaves the operator here.
    Sheet().JumpToPage(kFetchPage);
    return hv::ui::kStay;
}

CLog2Page::CLog2Page(const PageContext& context) : CYuktPage(context, kFetchTemplate) {
    // The worker's posted messages are handled here on the UI thread, so the bar, buttons and file
    // closing are never touched from the worker.
    On(kLogProgressMessage, 0, [this](const hv::ui::Message& m) { OnProgress(m); });
}

CLog2Page::~CLog2Page() {
    // Joining before CloseFile keeps a worker still running at destruction from writing to a
    // closed file.
    if (worker_.joinable()) {
        worker_.join();
    }
    CloseFile();
}

bool CLog2Page::OnInitDialog() {
    SetStepHeading(1151, 228);
    SetText(1152, 344);
    return true;
}

bool CLog2Page::OnSetActive() {
    // Back, Next and Cancel stay withheld while the worker runs; they return in OnProgress's end
    // branch or on the failed open below.
    AskButtons(0);
    Sheet().EnableCancel(false);
    SetText(kLogStatus, 345);
    if (!Demo().IsOn()) {
        // "wb" truncates, so a retry after Back overwrites what an earlier run left.
        file_ = std::fopen(hv::ui::ToUtf8(State().logFilePath).c_str(), "wb");
        if (file_ == nullptr) {
            AskButtons(wiz::kBack | wiz::kNext);
            Sheet().EnableCancel(true);
            ShowLangMessage(343, this);
            // After JumpToPage, refusing activation leaves the operator on the folder page with
            // the message shown, and no worker is started.
            return false;
        }
    }
    if (hv::ui::Control* bar = Item(kLogProgress)) {
        bar->SetRange(0, kLogSteps);
        bar->SetPos(0);
    }
    // Both flags are reset on each activation because the page can be entered again after Back.
    // running_ must be true before the thread starts, since OnQueryCancel and the wait loops read
    // it.
    writeFailed_ = false;
    running_ = true;
    // The thread captures this, so it is joined by OnProgress or by the destructor before the page
    // goes away.
    worker_ = std::thread([this] { LogFetchThread(); });
    return true;
}

void CLog2Page::LogFetchThread() {
    int result = 0;
    // file_ is null here only in demonstration mode, because a failed open returns before the
    // thread starts. A source set by a test replaces the printer call and receives the same
    // callback and context.
    if (file_ != nullptr) {
        result = source_ ? source_(LogChunkCallback, this)
                         : Printer().FetchPrinterLog(LogChunkCallback, this);
    } else {
        // Demonstration: the bar fills in about a second.
        for (int i = 1; i <= kLogSteps; ++i) {
            Post(kLogProgressMessage, 0, 0, 0);
            // A 1 ms sleep after every 64th post gives 656 pauses over the 42001 posts.
            if (i % 64 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    // This final message, with the library result in wParam, is the thread's last act, so
    // OnProgress can join at once.
    Post(kLogProgressMessage, 0, result, 1);
}

bool CLog2Page::LogChunkCallback(void* context, const unsigned char* data, std::uint64_t size) {
    auto* page = static_cast<CLog2Page*>(context);
    // Runs on the worker thread. An empty chunk writes nothing but still steps the bar. A null
    // pointer with a nonzero size counts as a failed write.
    if (page->file_ != nullptr && size > 0) {
        if (data == nullptr || std::fwrite(data, 1, size, page->file_) != size) {
            // The library reports success when the callback stops it; the flag remembers.
            page->writeFailed_ = true;
            return false;
        }
    }
    page->Post(kLogProgressMessage, 0, 0, 0);
    return true;
}

bool CLog2Page::CloseFile() {
    if (file_ == nullptr) {
        return true;
    }
    // fclose flushes the buffer, so a write the buffer had hidden, such as one to a full device,
    // shows up here as a failed close.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
}

void CLog2Page::OnProgress(const hv::ui::Message& m) {
    hv::ui::Control* bar = Item(kLogProgress);
    if (m.lParam == 0) {
        if (bar != nullptr) {
            bar->SetPos(bar->pos() + 1);
        }
        return;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    const bool closed = CloseFile();
    running_ = false;
    AskButtons(wiz::kBack | wiz::kNext);
    Sheet().EnableCancel(true);
    // Any of three failures resets the bar and shows the failure text: a nonzero library result, a
    // rejected write, or a failed close. The file keeps whatever arrived.
    if (m.wParam != 0 || writeFailed_ || !closed) {
        if (bar != nullptr) {
            bar->SetPos(0);
        }
        SetText(kLogStatus, 347);
        return;
    }
    if (bar != nullptr) {
        bar->SetPos(kLogSteps);
    }
    std::u16string done;
    LoadLangString(346, done);
    // The status is the file's full path followed by the loaded text, even in demonstration mode,
    // where no file was created.
    SetItemText(kLogStatus, State().logFilePath + done);
}

int CLog2Page::OnWizardBack() {
    State().previousPage = kFetchPage;
    return kFolderPage;
}

int CLog2Page::OnWizardNext() {
    return kStartPage;
}

std::unique_ptr<hv::ui::PropertyPage> MakeLogPage(std::uint16_t dialogId,
                                                  const PageContext& context) {
    // Any other dialog id gives null.
    if (dialogId == kFolderPage) {
        return std::make_unique<CLog1Page>(context);
    }
    if (dialogId == kFetchPage) {
        return std::make_unique<CLog2Page>(context);
    }
    return nullptr;
}

}  // namespace maintenance
