/*
 * Runs the driver package's install in one fixed order, driven by InstallAll. FindPortFiles checks
 * the package in the current folder against its manifest. The copying dialog then shows, unused
 * copies of this package are uninstalled, and family printers on the file port are parked on
 * another port. The port monitor is installed, then the driver: first through the PrintUI entry on
 * a worker thread, else by spawning the PrintUI program. Parked printers go back, the file-output
 * printer is ensured, and an error box or a summary ends the run. DriverSetup carries the shared
 * state between these steps: sources, manifest, moved printers, flags and the progress window.
 */
#include "installer.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <future>
#include <thread>

#include "copying_dialog.h"
#include "driver/common/driver_reads.h"
#include "platform/folders.h"
#include "platform/read_only_file.h"
#include "platform/ui/app.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "platform/unidrv/stored_devmode.h"

// Handed to posix_spawn so the spawned PrintUI program inherits the installer's environment.
extern char** environ;

namespace drvinst {

namespace fs = std::filesystem;
namespace pkg = hv::spooler::package;
using hv::spooler::Access;
using hv::spooler::Api;
using hv::spooler::PrinterChanges;
using hv::spooler::PrinterInfo;

namespace {

// Folds only ASCII capitals, so "HVQ9FPort" equals "hvq9fport", but other bytes must match
// exactly; unequal lengths fail before any byte is compared.
bool SameText(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix yields a shorter piece
    // that cannot match and never throws.
    return text.substr(0, prefix.size()) == prefix;
}

std::string PackagePath(std::string_view library) {
    // The same relative path locates the library's source under the package folder and looks up
    // its manifest entry in InstallPort, so both uses stay in step.
    return std::string(kPortFolder) + "/" + std::string(library);
}

// A box about the package itself: string `id` with the file's name in place of its "%s".
void ShowPackageError(const DriverSetup& setup, std::uint32_t id, std::string_view file) {
    std::u16string text;
    LoadInstallerString(id, setup.language, text);
    // Only the first "%s" is replaced; a string without one is shown unchanged.
    const std::size_t at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, hv::ui::FromUtf8(file));
    std::u16string caption;
    LoadInstallerString(kStrErrorCaption, setup.language, caption);
    hv::ui::ShowMessageBox(nullptr, text, caption, hv::ui::mb::kIconError);
}

// Waits for a result in steps, keeping the windows alive between the steps.
int WaitPumping(const DriverSetup& setup, std::future<int>& result) {
    // Each timed-out step pumps messages, so the progress window and the idle hook keep running
    // while the worker or child runs; get() then returns the value or rethrows what the task
    // threw.
    while (result.wait_for(setup.services.waitStep) != std::future_status::ready)
        PumpMessages(setup);
    return result.get();
}

}  // namespace

// printUiModule and printUiProgram must be absolute for PrintUIThreadProc and
// InstallDriverByRundll to use them.
InstallerServices DefaultServices() {
    InstallerServices s;
    // Absolute, from the program's own folder; none found leaves them empty, which the steps
    // report as a missing entry.
    s.printUiModule = hv::folders::FindBesideProgram(HVQ9_PRINTUI_MODULE);
    s.printUiProgram = hv::folders::FindBesideProgram(HVQ9_PRINTUI_PROGRAM);
    return s;
}

DriverSetup::DriverSetup(InstallerServices s, LANGID lang)
    : services(std::move(s)), language(lang) {}

DriverSetup::~DriverSetup() = default;

std::string PrintUiArguments() {
    return pkg::FormatPrintUiArguments({std::string(kModelName), ".\\HVQ-9.inf", "x64"});
}

bool IsOwnInfFile(const fs::path& file) {
    // The first line is all that counts; nothing past this buffer is read.
    std::array<unsigned char, 1024> buffer{};
    // Never waits: a pipe or a device of that name is simply not the package's manifest.
    const hv::ReadOnlyFile in(file);
    // RegularSize gives nothing for a file that is not regular or cannot be sized, and that
    // answers false without reading.
    const auto size = in.RegularSize();
    if (!size)
        return false;
    // At most 1024 bytes are read; a longer file is judged by its first 1024.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(*size, buffer.size()));
    if (!in.ReadAt(0, std::span(buffer).first(n)))
        return false;
    std::string text;
    std::size_t at = 0;
    // A UTF-16 byte-order mark decides the unit order, so FF FE 3B 00 decodes to ";" and FE FF 00
    // 3B does too.
    const bool le = n >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFE;
    const bool be = n >= 2 && buffer[0] == 0xFE && buffer[1] == 0xFF;
    if (le || be) {
        // Only ASCII matters for the word; anything else stands as a byte that matches nothing.
        for (at = 2; at + 1 < n; at += 2) {
            const unsigned unit =
                le ? (buffer[at] | buffer[at + 1] << 8) : (buffer[at] << 8 | buffer[at + 1]);
            text += unit < 0x80 ? static_cast<char>(unit) : '\x7F';
        }
    } else {
        // A UTF-8 byte-order mark is skipped; otherwise the bytes are taken as they are.
        at = (n >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF) ? 3 : 0;
        text.assign(reinterpret_cast<const char*>(buffer.data()) + at, n - at);
    }
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    // The ';' must be the very first character after any byte-order mark; a leading blank already
    // fails.
    if (text.empty() || text[0] != ';')
        return false;
    // The word starts after the blanks that follow ';' and ends at the next blank, line breaks
    // included.
    std::size_t i = 1;
    while (i < text.size() && blank(text[i]))
        ++i;
    std::size_t end = i;
    while (end < text.size() && !blank(text[end]))
        ++end;
    // A word that runs to the end of a full buffer goes on past it.
    if (end == text.size() && n == buffer.size())
        return false;
    // The word must equal the manifest's name exactly, case included.
    return std::string_view(text).substr(i, end - i) == pkg::kManifestName;
}

// Takes the current folder as the package and returns 0 only when the monitor library is there and
// the whole package matches its manifest; the manifest is then kept in setup.
int FindPortFiles(DriverSetup& setup) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    // A folder that cannot be read or whose path reaches kMaxPath fails with no box shown, as does
    // a missing monitor library below.
    if (ec || here.native().size() >= kMaxPath)
        return kMissingModules;
    setup.packageDir = here;
    setup.portUiSource = here / PackagePath(kMonitorUiLibrary);
    setup.portMonitorSource = here / PackagePath(kMonitorLibrary);
    // Only the monitor library is checked here; the settings library is vouched for by the
    // manifest check.
    if (!fs::is_regular_file(setup.portMonitorSource, ec))
        return kMissingModules;
    // Nothing of the package goes anywhere unless the whole of it is there: each file it lists
    // is the one it lists, and it lists every file the driver and its port monitor need.
    const fs::path manifestFile = here / pkg::kManifestName;
    const auto text = pkg::ReadManifestText(manifestFile);
    auto manifest = text ? pkg::ParseManifest(*text) : std::nullopt;
    if (!manifest) {
        ShowPackageError(setup, kStrManifestUnreadable, manifestFile.string());
        return kMissingModules;
    }
    std::string file;
    if (const hv::spooler::Status whole = pkg::CheckPackage(
            *manifest, here, std::string(kModelName), drvcommon::DriverReadFiles, &file);
        !whole) {
        // A path-not-found error means a listed file is absent; any other error means a file
        // differs from its entry.
        const bool lacking = whole.error() == hv::spooler::kErrorPathNotFound;
        // When CheckPackage names no file, the manifest itself is blamed.
        ShowPackageError(setup, lacking ? kStrFileLacking : kStrFileMismatch,
                         file.empty() ? std::string(pkg::kManifestName) : file);
        return kMissingModules;
    }
    // Kept for InstallPort, which copies a library only when the manifest lists it with a hash.
    setup.manifest = std::move(manifest);
    return 0;
}

void ShowCopyingDlg(DriverSetup& setup) {
    // A second call keeps the open window rather than making another.
    if (setup.progress)
        return;
    auto dialog = std::make_unique<CCopyingDlg>(setup.language);
    // It has no control that takes input, so it needs no disabling to stay out of the way.
    if (!dialog->Create())
        return;
    setup.progress = std::move(dialog);
}

void CloseCopyingDlg(DriverSetup& setup) {
    if (setup.progress) {
        setup.progress->DestroyWindow();
        setup.progress.reset();
    }
}

// A copy an installed driver still names stays: should the run fail after this step, the driver
// would name a file that is gone. The install replaces it, and removes it once no driver names it.
void UninstallOldPackages(DriverSetup& setup) {
    // Removes this package's installed INF copies that no installed driver names, comparing file
    // names without case.
    Api& api = setup.services.Spooler();
    const auto drivers = api.EnumDrivers();
    if (!drivers)
        return;  // which copies are in use is not known: none is old
    for (const fs::path& inf : pkg::InstalledInfFiles()) {
        const std::string name = inf.filename().string();
        const bool named = std::any_of(drivers->begin(), drivers->end(),
                                       [&](const auto& d) { return SameText(d.inf, name); });
        if (!named && IsOwnInfFile(inf))
            pkg::UninstallInf(api, inf);  // a failure does not stop the run
    }
}

bool FindResetPrinter(DriverSetup& setup, std::string_view printer, std::string_view port) {
    Api& api = setup.services.Spooler();
    // Opens the printer for administration, reads it as a check that it can be read, then changes
    // only its port; each failure shows a box tagged with the step and returns false.
    auto handle = api.OpenPrinter(printer, Access::Administer);
    if (!handle) {
        ShowApiError(setup, "FindResetPrinter:OpenPrinter", handle.error());
        return false;
    }
    if (auto info = api.GetPrinter(handle.value()); !info) {
        ShowApiError(setup, "FindResetPrinter:GetPrinter1", info.error());
        return false;
    }
    PrinterChanges change;
    change.port = std::string(port);
    if (auto set = api.SetPrinter(handle.value(), change); !set) {
        ShowApiError(setup, "FindResetPrinter:SetPrinter", set.error());
        return false;
    }
    return true;
}

// Parks every printer whose driver starts with the family prefix and whose port is this monitor's
// port, recording its old port in setup.moved for SetPrinterPort.
bool FindHVFPrinter(DriverSetup& setup) {
    auto printers = setup.services.Spooler().EnumPrinters();
    if (!printers) {
        ShowApiError(setup, "FindHVFPrinter:EnumPrinters1", printers.error());
        return false;
    }
    bool ok = true;
    for (const PrinterInfo& p : printers.value()) {
        if (!StartsWith(p.driver, kFamilyPrefix) || !SameText(p.port, kPortName))
            continue;
        // The flags are set even when the move then fails, so SetPrinterPort still runs and the
        // HVQ-9 printer check still applies.
        setup.familyUsedFilePort = true;
        if (StartsWith(p.driver, kModelName))
            setup.hvq9UsedFilePort = true;
        if (FindResetPrinter(setup, p.name, kParkingPort)) {
            setup.moved.push_back({p.name, p.port});
        } else {
            ok = false;
        }
    }
    return ok;
}

bool InstallPort(DriverSetup& setup) {
    Api& api = setup.services.Spooler();
    // An unknown-monitor error means none was registered and is not shown; any other error is
    // shown, yet the step goes on to copy the libraries.
    if (auto deleted = api.DeleteMonitor(kPortName);
        !deleted && deleted.error() != hv::spooler::kErrorUnknownPrintMonitor) {
        ShowApiError(setup, "InstallPort:DeleteMonitor", deleted.error());
    }
    struct Library {
        const fs::path& source;
        std::string_view name;
        const char* tag;
    };
    const Library libraries[] = {
        {setup.portMonitorSource, kMonitorLibrary, "InstallPort:CopyFile1"},
        {setup.portUiSource, kMonitorUiLibrary, "InstallPort:CopyFile2"}};
    for (const Library& library : libraries) {
        const fs::path target = hv::folders::SystemDir() / library.name;
        // A library is copied only when the package's copy is newer than the one in the system
        // folder; the same version is left in place.
        if (!IsNewerVersion(library.source, target))
            continue;
        const pkg::File* listed =
            setup.manifest ? setup.manifest->Find(PackagePath(library.name)) : nullptr;
        // A library the manifest does not list fails as invalid data; a listed one is copied only
        // if its content matches the listed hash.
        const std::uint32_t copied = listed
                                         ? pkg::CopyVerified(library.source, target, listed->hash)
                                         : std::uint32_t{hv::spooler::kErrorInvalidData};
        if (copied != 0) {
            ShowApiError(setup, library.tag, copied);
            return false;
        }
    }
    if (auto added = api.AddMonitor(
            {std::string(kPortName), std::string(kMonitorLibrary), std::string(kEnvironment)});
        !added) {
        ShowApiError(setup, "InstallPort:AddMonitor", added.error());
        return false;
    }
    // The monitor's own port; the spooler here cannot ask the library for it.
    hv::spooler::PortInfo port;
    port.name = std::string(kPortName);
    port.monitor = std::string(kPortName);
    port.description = "HVQ-9 file output";
    port.file = std::string(kPortOutputFile);
    // A port that already exists is accepted, so a second run succeeds here.
    if (auto added = api.AddPort(port);
        !added && added.error() != hv::spooler::kErrorAlreadyExists) {
        ShowApiError(setup, "InstallPort:AddPort", added.error());
        return false;
    }
    return true;
}

// Runs on the worker thread with its own copy of the services and returns 0, kNoEntryModule,
// kNoEntryPoint or kDriverStillMissing.
int PrintUIThreadProc(const InstallerServices& services) {
    using Entry = std::uint32_t (*)(void*, void*, const char16_t*, int);
    // Only the system's own entry, by its absolute path: never one found in the package folder.
    if (!services.printUiModule.is_absolute())
        return kNoEntryModule;
    void* module = ::dlopen(services.printUiModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return kNoEntryModule;
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "PrintUIEntryW"));
    if (entry == nullptr) {
        ::dlclose(module);
        return kNoEntryPoint;
    }
    const std::u16string arguments = hv::ui::FromUtf8(PrintUiArguments());
    const std::uint32_t result = entry(nullptr, module, arguments.c_str(), kShowCommand);
    ::dlclose(module);
    // A refusal is not made a success by a driver an earlier install left.
    return result == 0 ? 0 : kDriverStillMissing;
}

int InstallDriverByThread(DriverSetup& setup) {
    std::packaged_task<int()> task(
        [services = setup.services] { return PrintUIThreadProc(services); });
    std::future<int> result = task.get_future();
    std::thread worker(std::move(task));
    const int code = WaitPumping(setup, result);
    // The future is ready before join, so join only reaps the thread.
    worker.join();
    return code;
}

int InstallDriverByRundll(DriverSetup& setup) {
    const fs::path& program = setup.services.printUiProgram;
    if (!program.is_absolute())
        return kFallbackNotStarted;
    // Parsed back from the same string the threaded path passes, so both paths ask for the same
    // model, INF and environment.
    const auto request = pkg::ParsePrintUiArguments(PrintUiArguments());
    std::vector<std::string> args{
        program.string(),    "/ia", "/m", request->model, "/f", request->inf, "/h",
        request->environment};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Started directly, no shell between: the arguments reach the program as they are.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return kFallbackNotStarted;
    std::future<int> ended = std::async(std::launch::async, [pid] {
        int status = 0;
        // waitpid is retried when a signal interrupts it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    });
    const int status = WaitPumping(setup, ended);
    // A program that refused leaves at most the driver of an earlier install: not this one.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kDriverStillMissing;
}

// Returns 1 when a driver with the model's exact name and environment is installed, 0 when none
// is, and -1 after showing a box when drivers cannot be listed.
int FindHVDriver(DriverSetup& setup) {
    auto drivers = setup.services.Spooler().EnumDrivers();
    if (!drivers) {
        ShowApiError(setup, "FindHVDriver:EnumPrinterDrivers1", drivers.error());
        return -1;
    }
    for (const hv::spooler::DriverInfo& d : drivers.value()) {
        if (d.name == kModelName && d.environment == kEnvironment)
            return 1;
    }
    return 0;
}

// Trusts neither path's success alone: for example, the thread returns 0 but no driver is listed,
// so the program runs; if it also returns 0 with no driver listed, the answer is
// kDriverStillMissing, while its own error code is returned as it is.
int InstallDriver(DriverSetup& setup) {
    const int threaded = InstallDriverByThread(setup);
    if (threaded == 0 && FindHVDriver(setup) == 1)
        return 0;
    const int fallback = InstallDriverByRundll(setup);
    if (fallback == 0 && FindHVDriver(setup) != 1)
        return kDriverStillMissing;
    return fallback;
}

bool SetPrinterPort(DriverSetup& setup) {
    Api& api = setup.services.Spooler();
    // Lists printers afresh, so a printer deleted, renamed or moved off the parking port since
    // FindHVFPrinter is skipped.
    auto printers = api.EnumPrinters();
    if (!printers) {
        ShowApiError(setup, "SetPrinterPort:EnumPrinters1", printers.error());
        return false;
    }
    bool ok = true;
    for (const MovedPrinter& moved : setup.moved) {
        // Only a printer still parked where it was put goes back.
        const auto it = std::find_if(printers->begin(), printers->end(), [&](const PrinterInfo& p) {
            return SameText(p.name, moved.name) && p.port == kParkingPort;
        });
        if (it == printers->end())
            continue;
        auto handle = api.OpenPrinter(moved.name, Access::Administer);
        // A printer that cannot be opened ends the whole move-back, while a failed port change
        // lets the remaining printers still move.
        if (!handle) {
            ShowApiError(setup, "SetPrinterPort:OpenPrinter", handle.error());
            return false;
        }
        PrinterChanges change;
        change.port = moved.port;
        if (auto set = api.SetPrinter(handle.value(), change); !set) {
            ShowApiError(setup, "SetPrinterPort:SetPrinter", set.error());
            ok = false;
        }
    }
    return ok;
}

bool AddNewHVFPrinter2(DriverSetup& setup) {
    Api& api = setup.services.Spooler();
    PrinterInfo printer;
    printer.name = std::string(kFileOutputPrinter);
    printer.port = std::string(kPortName);
    printer.driver = std::string(kModelName);
    printer.print_processor = std::string(kPrintProcessor);
    printer.datatype = std::string(kDatatype);
    if (auto added = api.AddPrinter(printer); !added) {
        // An existing printer of that name keeps its settings and only has its port set back to
        // the file port.
        if (added.error() == hv::spooler::kErrorPrinterAlreadyExists)
            return FindResetPrinter(setup, kFileOutputPrinter, kPortName);
        ShowApiError(setup, "AddNewHVFPrinter2:AddPrinter", added.error());
        return false;
    }
    auto handle = api.OpenPrinter(kFileOutputPrinter, Access::Administer);
    if (!handle) {
        ShowApiError(setup, "AddNewHVFPrinter2:OpenPrinter", handle.error());
        return false;
    }
    auto info = api.GetPrinter(handle.value());
    if (!info) {
        ShowApiError(setup, "AddNewHVFPrinter2:GetPrinter", info.error());
        return false;
    }
    // Its own settings when they read, else none: the hosts then start from the model's.
    std::vector<std::uint8_t> devmode =
        hv::unidrv::SelectStoredPaperBySize(info->devmode, kFileOutputPaperSize);
    PrinterChanges change;
    change.devmode = std::move(devmode);
    if (auto set = api.SetPrinter(handle.value(), change); !set) {
        ShowApiError(setup, "AddNewHVFPrinter2:SetPrinter", set.error());
        return false;
    }
    return true;
}

void PumpMessages(const DriverSetup& setup) {
    hv::ui::DeliverPostedMessages();
    if (setup.services.idle) {
        // The idle hook is called with 0 and then 1 on every pumping step.
        setup.services.idle(0);
        setup.services.idle(1);
    }
}

int InstallAll(DriverSetup& setup) {
    int code = FindPortFiles(setup);
    // A failing package check shows its error and returns before the dialog opens or anything is
    // changed.
    if (code < 0) {
        ShowInstallError(setup, code);
        setup.failed = 1;
        return code;
    }
    ShowCopyingDlg(setup);
    UninstallOldPackages(setup);
    // Its result is not checked: a printer that could not be parked does not stop the install.
    FindHVFPrinter(setup);
    std::fflush(nullptr);
    if (!InstallPort(setup)) {
        code = kPortFailed;
    } else if (code == 0) {
        code = InstallDriver(setup);
    }
    // Parked printers go back even after a failed step, and a failure here replaces any earlier
    // code.
    if (setup.familyUsedFilePort && !SetPrinterPort(setup))
        code = kMoveBackFailed;
    // The file-output printer is made sure of unless an HVQ-9 printer already serves the port.
    if (code == 0 && !setup.hvq9UsedFilePort && !AddNewHVFPrinter2(setup))
        code = kFileOutputFailed;
    CloseCopyingDlg(setup);
    // The error box follows the closing of the progress window; the summary is reported only on
    // success and only when a report hook is set.
    if (code < 0) {
        ShowInstallError(setup, code);
        setup.failed = 1;
    } else if (setup.services.report) {
        setup.services.report(InstalledSummary(setup));
    }
    return code;
}

// Builds a line such as: installed the port monitor "P", the driver "M" and the printer "X" on
// port "P", which writes /spool/P.prn, where P, M and X stand for the port, model and printer
// names; a failed enumeration just leaves its part out.
std::string InstalledSummary(DriverSetup& setup) {
    Api& api = setup.services.Spooler();
    std::vector<std::string> printers;
    if (auto list = api.EnumPrinters()) {
        for (const PrinterInfo& p : list.value()) {
            if (StartsWith(p.driver, kModelName) && SameText(p.port, kPortName))
                printers.push_back("\"" + p.name + "\"");
        }
    }
    std::string out = "installed the port monitor \"" + std::string(kPortName) +
                      "\", the driver \"" + std::string(kModelName) + "\" and ";
    if (printers.empty()) {
        out += "no printer";
    } else {
        out += printers.size() == 1 ? "the printer " : "the printers ";
        for (std::size_t i = 0; i < printers.size(); ++i)
            out += (i == 0 ? "" : ", ") + printers[i];
    }
    out += " on port \"" + std::string(kPortName) + "\"";
    if (auto ports = api.EnumPorts()) {
        for (const hv::spooler::PortInfo& p : ports.value()) {
            if (SameText(p.name, kPortName) && p.file && !p.file->empty()) {
                const fs::path file(*p.file);
                // A relative output file is shown under the spooler's folder, where the port
                // writes it.
                out += ", which writes " +
                       (file.is_absolute() ? file : hv::folders::SpoolerDir() / file).string();
            }
        }
    }
    return out;
}

}  // namespace drvinst
