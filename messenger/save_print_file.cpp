// The kind-2 flow: preview the print file in the viewer, offer to save it, delete it.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>

#include "messenger.h"
#include "platform/folders.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"
#include "platform/utf8.h"
#include "viewer/viewer_request.h"

namespace hvmsg {

namespace {

// Appended to every proposed and chosen save name; the dialog's default extension and filter use
// the same extension without the dot.
constexpr std::string_view kSaveExtension = ".znx9";
// Stripped from a chosen path before the save path is derived, so that path comes back without it,
// as the test with a drive path shows.
constexpr std::string_view kLongPathPrefix = "\\\\?\\";
// Only files whose name begins with this prefix are accepted as print files.
constexpr std::string_view kPrintFilePrefix = "OVZ";
// Bound on what is read of a small settings or sysfs file.
constexpr std::streamsize kMaxSmallFile = 64 * 1024;

// The last '.' of a file name that is not its first character, else npos.
std::size_t ExtensionDot(std::string_view name) {
    // For "a.b.c" this yields 3. For ".profile" the only dot is at 0, so the name counts as having
    // no extension and is kept whole.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

// Builds a preview request that holds the path as UTF-16. The value-initialised request leaves
// every unit after the path zero. A path that fails conversion, or needs kRequestPathUnits units
// or more, gives nothing, so at least one terminating zero always remains.
std::optional<ViewerRequest> MakeViewerRequest(const std::string& printFile) {
    ViewerRequest request{};
    request.mode = viewer::kModePreview;
    request.flag = 1;
    std::u16string wide;
    if (!hv::AppendUtf16(printFile, wide) || wide.size() >= viewer::kRequestPathUnits) {
        return std::nullopt;
    }
    std::copy(wide.begin(), wide.end(), request.path);
    return request;
}

// Runs the viewer for the request; nothing when no library could be loaded.
std::optional<std::intptr_t> RunViewer(ViewerRequest& request, const MessengerOptions& options) {
    // Tries the places in order and stops at the first library that loads. A library that lacks
    // the entry still ends the search, with result 0, and later places are not tried.
    for (const fs::path& library : options.viewerPaths) {
        if (!library.is_absolute()) {
            continue;  // never a search by bare name
        }
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            continue;
        }
        const auto entry = reinterpret_cast<HVQ9QuickFn>(::dlsym(handle, viewer::kViewerEntryName));
        const std::intptr_t result = entry != nullptr ? entry(&request) : 0;
        ::dlclose(handle);
        return result;
    }
    return std::nullopt;
}

// Passed as the dialog's hook: it keeps the dialog above other windows, centred on the desktop and
// in front.
void SaveDlgHookProc(hv::ui::CommonDialogWindow& dialog) {
    dialog.SetTopmost();
    dialog.CenterOnDesktop();
    dialog.BringToFront();
}

// Errors are ignored; on failure the working folder stays where it was.
void MakeCurrent(const fs::path& folder) {
    std::error_code ec;
    fs::current_path(folder, ec);
}

// An empty path stands for an unknown working folder, and IsInsideFolder and OnRemovableMedium
// both answer false for it.
fs::path CurrentFolder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path() : cwd;
}

// The dialog opens in the current working folder with a name proposed from the document name, e.g.
// "shirt.design.png" is offered as "shirt.design.znx9". The overwrite prompt flag makes the dialog
// confirm replacing an existing file.
hv::ui::FileDialogRequest SaveDialogRequest(const hvuni::PrintFileStrings& strings) {
    hv::ui::FileDialogRequest request;
    request.save = true;
    request.defaultExtension = u"znx9";
    request.initialName = ProposedSaveName(strings.documentName);
    request.initialFolder = hv::ui::FromUtf8(CurrentFolder().string());
    request.filters = {{u"HVQ9 Print File (*.znx9)", u"*.znx9"}, {u"All Files", u"*.*"}};
    using namespace hv::ui::ofn;
    request.flags =
        kOverwritePrompt | kHideReadOnly | kNoChangeDir | kExplorer | kEnableHook | kEnableSizing;
    request.hook = SaveDlgHookProc;
    return request;
}

// Until a copy succeeds or the user cancels; a failed copy offers the dialog again.
void RunSaveDialog(const hvuni::PrintFileStrings& strings) {
    // This must run before the request is built, because SaveDialogRequest takes the dialog's
    // starting folder from the working folder at that moment.
    if (IsInsideFolder(CurrentFolder(), hv::folders::WindowsDir())) {
        MakeCurrent(hv::folders::DocumentsDir());
    }
    const hv::ui::FileDialogRequest request = SaveDialogRequest(strings);
    // The dialog of this layer reports a cancel and no failure of its own, so the
    // save-dialog text is kept for a layer that can tell them apart.
    while (const auto chosen = hv::ui::CurrentPrompts().FileDialog(request)) {
        // The answer goes through SavePathFor, so any extension the user typed is replaced by the
        // save extension. A stem that is too long gives nothing and is treated like a failed copy.
        const auto target = SavePathFor(hv::ui::ToUtf8(*chosen));
        std::error_code ec;
        // The dialog has already asked about overwriting, so an existing target is replaced here
        // without asking again.
        if (target && fs::copy_file(strings.printFile, fs::path(*target),
                                    fs::copy_options::overwrite_existing, ec)) {
            return;
        }
        ShowMessageDialog(strings.copyFailed);
    }
}

// Reads at most kMaxSmallFile bytes. It gives nothing only when the file cannot be opened; an
// empty file gives an empty string.
std::optional<std::string> ReadSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(kMaxSmallFile), '\0');
    in.read(text.data(), kMaxSmallFile);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

// The viewer library beside the running module comes first, then the places BesideProgram gives
// for the built library name. RunViewer tries them in this order.
std::vector<fs::path> DefaultViewerPaths() {
    std::vector<fs::path> paths{hv::ui::ModulePath().parent_path() / viewer::kViewerLibraryName};
    for (fs::path& path : hv::folders::BesideProgram(HVQ9_VIEWER_LIBRARY))
        paths.push_back(std::move(path));
    return paths;
}

std::optional<fs::path> AcceptPrintFile(std::string_view path) {
    std::error_code ec;
    // Both the folder and the file are made canonical, so links and ".." parts are resolved before
    // comparing: a link into the folder is accepted as its target, and a link out of it is
    // refused.
    const fs::path folder = fs::canonical(hv::folders::ProgramDataDir() / "Orvanta", ec);
    if (ec || path.empty()) {
        return std::nullopt;
    }
    const fs::path file = fs::canonical(fs::path(path), ec);
    // The file must be a direct child of the folder, not in a subfolder. It must also carry the
    // print-file prefix, be a regular file and have a path short enough for a viewer request.
    if (ec || file.parent_path() != folder ||
        !file.filename().string().starts_with(kPrintFilePrefix) || !fs::is_regular_file(file, ec) ||
        !MakeViewerRequest(file.string())) {
        return std::nullopt;
    }
    return file;
}

// Keeps the last component after '/' or '\\' and drops its extension. It cuts the stem to
// kMaxProposedStem bytes without splitting a UTF-8 sequence, then appends the save extension.
// "C:\\jobs\\shirt.design.png" becomes "shirt.design.znx9", and an empty name becomes just the
// extension.
std::u16string ProposedSaveName(std::string_view documentName) {
    const std::size_t slash = documentName.find_last_of("/\\");
    std::string_view name =
        slash == std::string_view::npos ? documentName : documentName.substr(slash + 1);
    name = name.substr(0, ExtensionDot(name));
    std::u16string out;
    hv::AppendUtf16(hv::Utf8Prefix(name, kMaxProposedStem), out, /*lossy=*/true);
    out.append(kSaveExtension.begin(), kSaveExtension.end());
    return out;
}

// Only the last '/'-separated component is searched for an extension. So "/home/ann/my.jobs/shirt"
// becomes "/home/ann/my.jobs/shirt.znx9", while "/home/ann/out/a.b.c" becomes
// "/home/ann/out/a.b.znx9".
std::optional<std::string> SavePathFor(std::string_view chosen) {
    if (chosen.starts_with(kLongPathPrefix)) {
        chosen.remove_prefix(kLongPathPrefix.size());
    }
    const std::size_t slash = chosen.rfind('/');
    const std::size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = ExtensionDot(chosen.substr(nameAt));
    const std::string_view stem =
        dot == std::string_view::npos ? chosen : chosen.substr(0, nameAt + dot);
    // The bound covers the whole stem, folders included; the tests keep a 254-character stem and
    // refuse one of 255.
    if (stem.empty() || stem.size() > kMaxSavePathStem) {
        return std::nullopt;  // a cut path would save where the user did not choose
    }
    return std::string(stem) + std::string(kSaveExtension);
}

// Compares whole components after weakly_canonical. So "windows2" is not inside "windows" although
// its text starts with it, a link is judged by its target, and a folder counts as inside itself.
bool IsInsideFolder(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    const fs::path f = ec ? fs::path() : fs::weakly_canonical(folder, ec);
    if (ec || p.empty() || f.empty()) {
        return false;
    }
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        // A trailing separator leaves an empty last component in the folder; skipping it makes
        // "windows/" behave like "windows".
        if (fi->empty() && std::next(fi) == f.end()) {
            break;  // a trailing separator
        }
        if (pi == p.end() || *pi != *fi) {
            return false;
        }
    }
    return true;
}

// Finds the block device holding the path from its device number, as
// sysfsRoot/dev/block/MAJOR:MINOR, and resolves that link to the device's sysfs folder. A path
// that cannot be stat'ed, or a device without an entry, counts as not removable.
bool OnRemovableMedium(const fs::path& path, const fs::path& sysfsRoot) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    const fs::path device =
        sysfsRoot / "dev/block" /
        (std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
    std::error_code ec;
    const fs::path real = fs::canonical(device, ec);
    if (ec) {
        return false;
    }
    // A partition has no flag of its own: its disk, one folder up, carries it.
    for (const fs::path& flag : {real / "removable", real.parent_path() / "removable"}) {
        if (const auto text = ReadSmallFile(flag)) {
            return text->starts_with('1');
        }
    }
    return false;
}

// Runs in this order: preview, optional save, deletion of the print file, then leaving a removable
// working folder. Deletion and the folder check happen whatever the viewer answered, and the
// result is always 0.
int SavePrintFile(const hvuni::PrintFileStrings& strings, const MessengerOptions& options) {
    auto request = MakeViewerRequest(strings.printFile);
    std::optional<std::intptr_t> result;
    // A path that does not fit a viewer request is handled like a missing viewer.
    if (request) {
        result = RunViewer(*request, options);
    }
    if (!result) {
        ShowMessageDialog(strings.viewerMissing);
        result = viewer::kViewerSave;  // the file can still be saved without a preview
    }
    if (*result == viewer::kViewerSave) {
        RunSaveDialog(strings);
    }
    std::error_code ec;
    // remove returns false when the file no longer exists, so an already vanished file also brings
    // the delete-failed message.
    if (!fs::remove(strings.printFile, ec) || ec) {
        ShowMessageDialog(strings.deleteFailed);
    }
    if (OnRemovableMedium(CurrentFolder(), options.sysfsRoot)) {
        MakeCurrent(hv::folders::DocumentsDir());
    }
    return 0;
}

}  // namespace hvmsg
