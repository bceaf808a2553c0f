// The driver installer's sequence: old packages out, the file-output port monitor in, the driver
// installed through the printer-installation entry (or its program twin), printers on the file
// port put back, and the file-output printer made sure of.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/driver_package.h"
#include "platform/model_file.h"
#include "platform/resources.h"
#include "platform/spooler.h"
#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"

namespace drvinst {

using LANGID = hv::resources::LangId;

// Fixed names of the sequence.
inline constexpr std::string_view kModelName = "Orvanta HVQ-9";
inline constexpr std::string_view kFamilyPrefix = "Orvanta HVQ";
inline constexpr std::string_view kFileOutputPrinter = "Orvanta HVQ-9 FileOutput";
inline constexpr std::string_view kPortName = "HVQ9FPort";
inline constexpr std::string_view kMonitorLibrary = "HVQ9Fportmon.so";
inline constexpr std::string_view kMonitorUiLibrary = "HVQ9Fportui.so";
inline constexpr std::string_view kEnvironment = "Windows x64";
inline constexpr std::string_view kParkingPort = "LPT1:";
inline constexpr std::string_view kPrintProcessor = "WinPrint";
inline constexpr std::string_view kDatatype = "RAW";
inline constexpr std::string_view kPortFolder = "FPort";
// The file the port writes, in the spooler's folder.
inline constexpr std::string_view kPortOutputFile = "HVQ9FPort.prn";
inline constexpr std::int32_t kFileOutputPaperSize = hv::unidrv::kInstallerPaperSize;
inline constexpr std::size_t kMaxPath = 260;
inline constexpr int kShowCommand = 5;  // shown

// Results of the sequence and its steps.
inline constexpr int kMissingModules = -1;
inline constexpr int kDriverStillMissing = -4;
inline constexpr int kFallbackNotStarted = -5;
inline constexpr int kNoEntryPoint = -6;
inline constexpr int kNoEntryModule = -7;
inline constexpr int kPortFailed = -10;
inline constexpr int kMoveBackFailed = -11;
inline constexpr int kFileOutputFailed = -12;

// Strings of the installer's table.
inline constexpr std::uint32_t kStrUnsupportedSystem = 502;
inline constexpr std::uint32_t kStrInstallFailed = 503;
inline constexpr std::uint32_t kStrStartAgain = 504;
inline constexpr std::uint32_t kStrMissingModules = 505;
inline constexpr std::uint32_t kStrFileMismatch = 506;
inline constexpr std::uint32_t kStrManifestUnreadable = 507;
inline constexpr std::uint32_t kStrFileLacking = 508;
inline constexpr std::uint32_t kStrErrorCaption = 512;
inline constexpr std::uint32_t kStrCopying = 513;

// The languages the installer carries tables for (Spanish as 1034).
inline constexpr std::array<LANGID, 10> kInstallerLanguages = {1031, 1033, 1034, 1036, 1040,
                                                               1041, 1042, 1049, 1055, 2052};

const hv::resources::ModuleResources& InstallerStrings();
const hv::resources::ModuleAssets& InstallerAssets();

// The entry in exactly `lang`, no other language tried; false (out empty) when missing.
bool LoadInstallerString(std::uint32_t id, LANGID lang, std::u16string& out);

// An empty command line, or one whose leading decimal number is 0, gives 1033.
LANGID GetCmdLineLangId(std::u16string_view commandLine);

// The four 16-bit parts, most significant first.
using FileVersion = std::array<std::uint16_t, 4>;

// The version record of one module file: file and product versions (our modules carry one
// record, which serves as both).
class CFVerInfo {
  public:
    // None: the running program. False, with no record, when the file has none.
    bool LoadVersionInfo(const std::filesystem::path& file = {});
    std::optional<FileVersion> GetFileVersion() const;
    std::optional<FileVersion> GetProductVersion() const { return GetFileVersion(); }
    // "%u.%u.%u.%u", empty without a record.
    std::string GetFileVersionString() const;
    std::string GetProductVersionString() const { return GetFileVersionString(); }

  private:
    std::optional<FileVersion> version_;
};

// True when either has no version, else only when the source's is strictly greater.
bool IsNewerVersion(const std::optional<FileVersion>& source,
                    const std::optional<FileVersion>& target);
bool IsNewerVersion(const std::filesystem::path& source, const std::filesystem::path& target);

// The first word after a leading ';' (and optional blanks) of an installed manifest is
// "HVQ-9.inf"; the file is read through a bounded buffer, UTF-16 or UTF-8 by its mark.
bool IsOwnInfFile(const std::filesystem::path& file);

// What the installer asks of the system; tests replace members.
struct InstallerServices {
    hv::spooler::Api* spooler = nullptr;  // none: the process's spooler
    std::filesystem::path packageDir;     // empty: the current folder
    // Both by absolute path, never searched for: the in-process entry and its program twin.
    std::filesystem::path printUiModule;
    std::filesystem::path printUiProgram;
    // The window system's idle processing, run twice (counts 0 and 1) at every pump.
    std::function<void(int)> idle;
    // Where a run without windows says what it installed; none: nothing is said.
    std::function<void(std::string_view)> report;
    std::chrono::milliseconds waitStep{100};

    hv::spooler::Api& Spooler() const {
        return spooler != nullptr ? *spooler : hv::spooler::System();
    }
};
// The build's entry module and program.
InstallerServices DefaultServices();

class CCopyingDlg;

struct MovedPrinter {
    std::string name;
    std::string port;  // where it was
};

// The install context of one run.
struct DriverSetup {
    explicit DriverSetup(InstallerServices s, LANGID language = 1033);
    ~DriverSetup();

    std::filesystem::path portUiSource;
    std::filesystem::path portMonitorSource;
    hv::ui::Dialog* owner = nullptr;
    int failed = 0;
    std::unique_ptr<CCopyingDlg> progress;

    InstallerServices services;
    LANGID language;
    std::filesystem::path packageDir;
    std::optional<hv::spooler::package::Manifest> manifest;
    // Printers moved off the file port, to be moved back: these and no others.
    std::vector<MovedPrinter> moved;
    bool familyUsedFilePort = false;
    bool hvq9UsedFilePort = false;
};

// Message boxes as lines, where there are no windows: caption and text on one line (blanks and
// line ends within them made single blanks), and the box's first button as its answer.
class TextPrompts : public hv::ui::Prompts {
  public:
    explicit TextPrompts(std::function<void(std::string_view)> line) : line_(std::move(line)) {}
    int MessageBox(const hv::ui::MessageBoxRequest& request) override;
    std::optional<std::u16string> FileDialog(const hv::ui::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::u16string> BrowseFolder(const hv::ui::FolderRequest&) override {
        return std::nullopt;
    }
    std::optional<hv::ui::ColorRef> ChooseColor(const hv::ui::ColorRequest&) override {
        return std::nullopt;
    }

  private:
    std::function<void(std::string_view)> line_;
};

// Message boxes.
void ShowApiError(const DriverSetup& setup, std::string_view tag, std::uint32_t code);
void ShowInstallError(const DriverSetup& setup, int code);

// The sequence; its code (0 or negative); sets the failed flag on a negative one. A run that
// succeeds reports what it installed through the services' report.
int InstallAll(DriverSetup& setup);
// What a successful run leaves: the port monitor, the driver and the printers on the file port,
// and the file that port writes.
std::string InstalledSummary(DriverSetup& setup);

// Its steps.
int FindPortFiles(DriverSetup& setup);
void ShowCopyingDlg(DriverSetup& setup);
void CloseCopyingDlg(DriverSetup& setup);
void UninstallOldPackages(DriverSetup& setup);
bool FindHVFPrinter(DriverSetup& setup);
bool FindResetPrinter(DriverSetup& setup, std::string_view printer, std::string_view port);
bool InstallPort(DriverSetup& setup);
int InstallDriver(DriverSetup& setup);
int InstallDriverByThread(DriverSetup& setup);
int PrintUIThreadProc(const InstallerServices& services);
int InstallDriverByRundll(DriverSetup& setup);
// 1 found, 0 not, -1 when the drivers cannot be listed.
int FindHVDriver(DriverSetup& setup);
bool SetPrinterPort(DriverSetup& setup);
bool AddNewHVFPrinter2(DriverSetup& setup);
void PumpMessages(const DriverSetup& setup);

// The printui arguments of the sequence: /ia /m "Orvanta HVQ-9" /f ".\HVQ-9.inf" /h "x64".
std::string PrintUiArguments();

}  // namespace drvinst
