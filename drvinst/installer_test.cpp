/*
 * Runs the installer sequence against a temporary machine root and checks what it leaves behind. A
 * Machine writes a driver package into a folder it makes current, wraps the system spooler in a
 * counting double that can also inject failures, and scripts the message boxes; Run then builds a
 * DriverSetup and calls InstallAll. Assertions read the real spooler and folders directly, so they
 * see every change the installer made through the wrapper. Further tests cover failure codes and
 * box captions, manifest ownership, version comparison, command-line language and string tables,
 * the text-only prompts and the app's exit code.
 */
#include "installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "app.h"
#include "driver/common/model_text.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "platform/spooler_double.h"
#include "platform/ui/headless_windows.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "platform/unidrv/stored_devmode.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"
#include "tools/package_writer.h"

namespace {

namespace fs = std::filesystem;
namespace pkg = hv::spooler::package;
using namespace drvinst;
using hv::spooler::PortInfo;
using hv::spooler::PrinterInfo;

constexpr const char* kModelFile = "Orvanta HVQ-9.model";
// These four plug-ins, plus the model file, plus every file in the build's drivers folder, give
// the expected number of files in the installed driver's record (see the check on hvq9->files).
constexpr const char* kPlugins[] = {"HVQ9Uni.so", "HVQ9Ui.so", "HVQ9AdUi.so", "HVQ9ImgPrcs.so"};

// The file-output port's monitor, when it is installed.
std::optional<hv::spooler::MonitorInfo> Monitor() {
    // Reads the real spooler rather than the counting wrapper; value() assumes the monitor list
    // can be read at all.
    for (const auto& m : hv::spooler::System().EnumMonitors().value()) {
        if (m.name == "HVQ9FPort")
            return m;
    }
    return std::nullopt;
}

// A file that was copied again gets a new inode, while an untouched one keeps its old inode. That
// is how the second run tells "not copied" from "reinstalled". A failed stat gives 0, so two
// missing files would compare equal.
std::uint64_t Inode(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A root folder with a driver package in its current folder and a spooler as a machine has it
// before the install; the installer's boxes are scripted.
struct Machine : hv::ui::HeadlessWindows {
    hvtest::TempRoot root;
    fs::path package = root.path() / "package";
    // Installer calls go through this wrapper, so they can be counted with calls() and made to
    // fail with FailNext/FailAfter. Setup and checks use System() directly, so they are neither
    // counted nor failed.
    hv::spooler::CountingApi spooler{hv::spooler::System()};
    // DefaultServices supplies the build's entry module and program twin. The constructor then
    // points the spooler at the wrapper and shortens the wait step so polling stays quick.
    InstallerServices services = DefaultServices();
    std::optional<hvtest::CurrentFolder> here;

    Machine() {
        // The build folder holds the source files the package is written from. The package folder
        // is created from them by WritePackage.
        const fs::path build = root.path() / "build";
        for (const char* f : kPlugins)
            hvtest::WriteFile(build / f, std::string("stand-in ") + f);
        // The model file names the render and UI plug-ins, and the install copies it with the
        // driver files.
        hvtest::WriteFile(build / kModelFile, drvcommon::ModelFileText("HVQ9Uni.so", "HVQ9Ui.so"));
        std::vector<driverpackage::PackageEntry> entries;
        for (const char* f : kPlugins)
            entries.push_back({pkg::Role::Driver, f, build / f});
        entries.push_back({pkg::Role::Driver, kModelFile, build / kModelFile});
        std::string error;
        // Every table the driver reads, as the build's package has them.
        EXPECT_TRUE(driverdata::WriteDriverFolder(build / "drivers", &error)) << error;
        EXPECT_TRUE(driverpackage::DriverFolderEntries(build / "drivers", entries, &error));
        // Both monitor entries come from the same built library. That is why the first test
        // compares both installed copies against a single read of it.
        entries.push_back({pkg::Role::Monitor, "FPort/HVQ9Fportmon.so", HVQ9_STAND_IN_MONITOR});
        entries.push_back({pkg::Role::Monitor, "FPort/HVQ9Fportui.so", HVQ9_STAND_IN_MONITOR});
        const std::vector<std::string> models{"Orvanta HVQ-9"};
        EXPECT_TRUE(driverpackage::WritePackage(package, models, entries, &error)) << error;
        // Making the package the current folder matters because an empty packageDir in the
        // services means the current folder.
        here.emplace(package);
        services.spooler = &spooler;
        services.waitStep = std::chrono::milliseconds(5);
        hv::spooler::Api& api = hv::spooler::System();
        // These drivers exist before any install. Installed() uses the first one for a family
        // printer, and Installation() lists both in every snapshot.
        for (const char* d : {"Orvanta HVQ-2", "Other Vendor Laser"})
            EXPECT_TRUE(api.AddDriver({d}));
    }

    // The machine of an earlier install: the port, its monitor, the driver, two family printers
    // on the file port, an HVQ-9 printer and an unrelated one parked on LPT1:, and installed
    // manifests, one of them ours.
    void Installed() {
        hv::spooler::Api& api = hv::spooler::System();
        // The port and its monitor share one name, which is also the name the installer adds the
        // monitor under.
        EXPECT_TRUE(api.AddMonitor({"HVQ9FPort", "HVQ9Fportmon.so"}));
        EXPECT_TRUE(api.AddPort({"HVQ9FPort", "HVQ9FPort", "", {}, {}, std::string("f.prn")}));
        EXPECT_TRUE(api.AddDriver({"Orvanta HVQ-9"}));
        Printer("Studio HVQ-9", "HVQ9FPort", "Orvanta HVQ-9");
        // The port name here is in lower case. The first test still expects this printer back on
        // "HVQ9FPort", so the file port is matched regardless of case and restored under the name
        // the installer uses.
        Printer("Shop HVQ-2", "hvq9fport", "Orvanta HVQ-2");
        Printer("Parked HVQ-9", "LPT1:", "Orvanta HVQ-9");
        Printer("Office", "LPT1:", "Other Vendor Laser");
        // This manifest begins with "; HVQ-9.inf", so IsOwnInfFile counts it as ours and the
        // removal of old packages takes it. oem3.inf has another first word and must survive.
        hvtest::WriteFile(pkg::InfDir() / "oem12.inf", "; HVQ-9.inf\nmodel Orvanta HVQ-9\n");
        hvtest::WriteFile(pkg::InfDir() / "oem3.inf", "; other.inf\n");
    }

    void Printer(const std::string& name, const std::string& port, const std::string& driver) {
        PrinterInfo p;
        p.name = name;
        p.port = port;
        p.driver = driver;
        EXPECT_TRUE(hv::spooler::System().AddPrinter(p)) << name;
    }

    std::string PortOf(const std::string& name) {
        for (const PrinterInfo& p : hv::spooler::System().EnumPrinters().value()) {
            if (p.name == name)
                return p.port;
        }
        // A distinct text is returned so that a missing printer can't pass as one with an empty
        // port.
        return "(none)";
    }

    std::optional<PrinterInfo> Find(const std::string& name) {
        for (const PrinterInfo& p : hv::spooler::System().EnumPrinters().value()) {
            if (p.name == name)
                return p;
        }
        return std::nullopt;
    }

    // A manifest line taken out of the package's manifest, the file left where it is.
    void Unlist(const std::string& path) {
        // Unlist parses the package manifest, drops every file entry whose path matches and writes
        // it back. ASSERT_LT fails the test if the path was not listed, so a misspelt name cannot
        // slip through.
        const auto manifest = pkg::ParseManifest(hvtest::ReadFile(package / pkg::kManifestName));
        ASSERT_TRUE(manifest);
        pkg::Manifest less = *manifest;
        std::erase_if(less.files, [&](const pkg::File& f) { return f.path == path; });
        ASSERT_LT(less.files.size(), manifest->files.size()) << path;
        hvtest::WriteFile(package / pkg::kManifestName, pkg::FormatManifest(less));
    }

    int Run() {
        DriverSetup setup(services, 1033);
        const int code = InstallAll(setup);
        // The failed flag must follow the code: 1 for any negative result and 0 for success.
        EXPECT_EQ(setup.failed, code < 0 ? 1 : 0);
        EXPECT_FALSE(setup.progress);  // closed at the end, whatever the end
        return code;
    }

    std::vector<std::u16string> Captions() const {
        std::vector<std::u16string> out;
        // Captions are returned in the order the boxes were shown, so the summary box is always
        // the last one.
        for (const auto& b : prompts.boxes())
            out.push_back(b.caption);
        return out;
    }
};

// Runs over the machine of an earlier install. The first run must replace every part without a
// single box.
TEST(Installer, FirstRunInstallsEverythingAndASecondRunCopiesNoLibrary) {
    Machine m;
    m.Installed();
    ASSERT_EQ(m.Run(), 0);
    EXPECT_TRUE(m.prompts.boxes().empty());

    const fs::path system = hv::folders::SystemDir();
    const std::string library = hvtest::ReadFile(HVQ9_STAND_IN_MONITOR);
    EXPECT_EQ(hvtest::ReadFile(system / "HVQ9Fportmon.so"), library);
    EXPECT_EQ(hvtest::ReadFile(system / "HVQ9Fportui.so"), library);
    const auto monitor = Monitor();
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->library, "HVQ9Fportmon.so");
    EXPECT_EQ(hvtest::ReadFile(hv::folders::DriverDir() / "HVQ9.znpi"),
              hvtest::ReadFile(m.root.path() / "build/drivers/HVQ9.znpi"));
    const auto drivers = hv::spooler::System().EnumDrivers().value();
    const auto hvq9 = std::find_if(drivers.begin(), drivers.end(),
                                   [](const auto& d) { return d.name == "Orvanta HVQ-9"; });
    ASSERT_NE(hvq9, drivers.end());
    // For example, 4 plug-ins plus 1 model file plus however many files are in build/drivers. The
    // record must name exactly these.
    EXPECT_EQ(hvq9->files.size(),
              std::size(kPlugins) + 1 +
                  static_cast<std::size_t>(
                      std::distance(fs::directory_iterator(m.root.path() / "build/drivers"), {})));
    // The old own manifest went, the foreign one stayed, the new one is kept.
    EXPECT_EQ(pkg::InstalledInfFiles(),
              (std::vector<fs::path>{pkg::InfDir() / hvq9->inf, pkg::InfDir() / "oem3.inf"}));
    // The new manifest copy gets a new name, so oem12.inf must be gone rather than reused.
    EXPECT_NE(hvq9->inf, "oem12.inf");

    // Moved off the port and back, each to its own port; nothing else moved, nothing added.
    EXPECT_EQ(m.PortOf("Studio HVQ-9"), "HVQ9FPort");
    EXPECT_EQ(m.PortOf("Shop HVQ-2"), "HVQ9FPort");
    EXPECT_EQ(m.PortOf("Parked HVQ-9"), "LPT1:");
    EXPECT_EQ(m.PortOf("Office"), "LPT1:");
    // Four SetPrinter calls: each of the two family printers is moved off the file port and back.
    // The printers parked on LPT1: are never touched.
    EXPECT_EQ(m.spooler.calls("SetPrinter"), 4);
    // No file-output printer is added here, unlike on a fresh machine, where family printers
    // already sat on the file port.
    EXPECT_FALSE(m.Find("Orvanta HVQ-9 FileOutput"));

    const auto monitorFile = Inode(system / "HVQ9Fportmon.so");
    const auto uiFile = Inode(system / "HVQ9Fportui.so");
    const auto driverFile = Inode(hv::folders::DriverDir() / "HVQ9Uni.so");
    // Run a second time, the monitor libraries have versions equal to the installed ones and are
    // left alone. The driver files are installed again.
    ASSERT_EQ(m.Run(), 0);
    EXPECT_TRUE(m.prompts.boxes().empty());
    EXPECT_EQ(Inode(system / "HVQ9Fportmon.so"), monitorFile);  // equal versions: not copied
    EXPECT_EQ(Inode(system / "HVQ9Fportui.so"), uiFile);
    EXPECT_NE(Inode(hv::folders::DriverDir() / "HVQ9Uni.so"), driverFile);  // reinstalled
    // Still two manifests: our previous copy was removed and replaced by the new one, and the
    // foreign manifest stays.
    EXPECT_EQ(pkg::InstalledInfFiles().size(), 2u);
    EXPECT_EQ(m.PortOf("Studio HVQ-9"), "HVQ9FPort");
    EXPECT_EQ(m.PortOf("Shop HVQ-2"), "HVQ9FPort");
    EXPECT_FALSE(m.Find("Orvanta HVQ-9 FileOutput"));
}

// What an install leaves: printers and their ports, the monitor, the driver with its files and
// the copy of its manifest; every file the driver's record names is there.
std::string Installation() {
    hv::spooler::Api& api = hv::spooler::System();
    std::string out;
    for (const PrinterInfo& p : api.EnumPrinters().value())
        out += "printer " + p.name + " on " + p.port + "\n";
    for (const PortInfo& p : api.EnumPorts().value())
        out += "port " + p.name + " of " + p.monitor + "\n";
    for (const auto& m : api.EnumMonitors().value())
        out += "monitor " + m.name + " " + m.library + "\n";
    for (const auto& d : api.EnumDrivers().value()) {
        out += "driver " + d.name + " from " + d.inf + "\n";
        if (!d.inf.empty() && !fs::is_regular_file(pkg::InfDir() / d.inf))
            out += "  missing " + d.inf + "\n";
        for (const std::string& f : d.files) {
            if (!fs::is_regular_file(hv::folders::DriverDir() / f))
                out += "  missing " + f + "\n";
        }
    }
    for (const fs::path& inf : pkg::InstalledInfFiles())
        out += "inf " + inf.filename().string() + "\n";
    return out;
}

// Run again on what it installed, the installer ends as the first run did: the file-output
// printer goes to the built-in "LPT1:" while the monitor is replaced, and back.
TEST(Installer, ASecondRunOnAFreshInstallEndsAsTheFirst) {
    Machine m;
    ASSERT_EQ(m.Run(), 0);
    const std::string first = Installation();
    EXPECT_NE(first.find("printer Orvanta HVQ-9 FileOutput on HVQ9FPort\n"), std::string::npos)
        << first;
    // On a fresh root the driver's manifest copy is the first one installed, hence oem0.inf.
    EXPECT_NE(first.find("driver Orvanta HVQ-9 from oem0.inf\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("missing"), std::string::npos) << first;
    ASSERT_EQ(m.Run(), 0);
    EXPECT_TRUE(m.prompts.boxes().empty());
    EXPECT_EQ(Installation(), first);
    // The counter spans both runs, so this one AddPrinter comes from the first run. The second run
    // only moves the existing file-output printer off the port and back.
    EXPECT_EQ(m.spooler.calls("AddPrinter"), 1);

    // A third run that fails after the old packages are out (the monitor cannot be added, so
    // the printer cannot go back to its port) leaves the driver with the copy it names.
    m.spooler.FailNext("AddMonitor", 5);
    // With the monitor failing after the old package was removed, the run ends with
    // kMoveBackFailed. The driver record must still name a manifest copy that exists.
    EXPECT_EQ(m.Run(), kMoveBackFailed);
    const std::string failed = Installation();
    EXPECT_EQ(failed.find("missing"), std::string::npos) << failed;
    EXPECT_NE(failed.find("driver Orvanta HVQ-9 from oem0.inf\n"), std::string::npos) << failed;
}

TEST(Installer, FreshMachineGetsTheFileOutputPrinterOnTheFilePort) {
    Machine m;
    ASSERT_EQ(m.Run(), 0);
    EXPECT_TRUE(m.prompts.boxes().empty());
    const auto printer = m.Find("Orvanta HVQ-9 FileOutput");
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->port, "HVQ9FPort");
    EXPECT_EQ(printer->driver, "Orvanta HVQ-9");
    EXPECT_EQ(printer->print_processor, "WinPrint");
    EXPECT_EQ(printer->datatype, "RAW");
    // The record both hosts read: paper 137 chosen by size id only, which the model file puts
    // on its default form.
    namespace un = hv::unidrv;
    // Decodes the devmode the installer stored with the printer.
    const auto stored = un::DecodeDevMode(printer->devmode, nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->publicPart.paperSize, 137);
    // Only the paper-size field is marked among the three, so no length or width overrides the
    // size id.
    EXPECT_EQ(stored->publicPart.fields &
                  (un::kFieldPaperSize | un::kFieldPaperLength | un::kFieldPaperWidth),
              un::kFieldPaperSize);
    EXPECT_TRUE(stored->privatePart.empty());
    const auto model = un::ParseModelFile(drvcommon::ModelFileText("HVQ9Uni.so"), nullptr);
    ASSERT_TRUE(model);
    // StartingDevMode combines the stored record with the model's defaults. The size id alone
    // selects the model's default form, "14x16", and the default resolution is kept.
    const auto start = un::StartingDevMode(printer->devmode, *model);
    EXPECT_EQ(start.publicPart.formIndex, model->defaultForm);
    EXPECT_EQ(model->Form(start.publicPart.formIndex)->name, "14x16");
    EXPECT_EQ(start.publicPart.resolutionOption, model->defaultResolution);
    const auto ports = hv::spooler::System().EnumPorts().value();
    const auto port = std::find_if(ports.begin(), ports.end(),
                                   [](const PortInfo& p) { return p.name == "HVQ9FPort"; });
    ASSERT_NE(port, ports.end());
    EXPECT_EQ(port->monitor, "HVQ9FPort");
    // The port must be a file port belonging to the installer's monitor.
    EXPECT_TRUE(port->file);
}

TEST(Installer, AnExistingFileOutputPrinterOnlyGetsItsPortBack) {
    Machine m;
    hv::spooler::Api& api = hv::spooler::System();
    ASSERT_TRUE(api.AddDriver({"Orvanta HVQ-9"}));
    ASSERT_TRUE(api.AddMonitor({"HVQ9FPort", "HVQ9Fportmon.so"}));
    ASSERT_TRUE(api.AddPort({"HVQ9FPort", "HVQ9FPort", "", {}, {}, std::string("f.prn")}));
    m.Printer("Orvanta HVQ-9 FileOutput", "LPT1:", "Orvanta HVQ-9");
    DriverSetup setup(m.services);
    // An existing file-output printer is only moved from LPT1: back to the file port. Its devmode
    // stays empty, so no new record is written over it.
    EXPECT_TRUE(AddNewHVFPrinter2(setup));
    const auto printer = m.Find("Orvanta HVQ-9 FileOutput");
    EXPECT_EQ(printer->port, "HVQ9FPort");
    EXPECT_TRUE(printer->devmode.empty());
    EXPECT_EQ(m.spooler.calls("AddPrinter"), 1);
    // And a printer that cannot be opened is a failure, with its box.
    EXPECT_FALSE(FindResetPrinter(setup, "Nowhere", "LPT1:"));
    ASSERT_EQ(m.prompts.boxes().size(), 1u);
    EXPECT_EQ(m.prompts.boxes()[0].caption, u"ERROR!   FindResetPrinter:OpenPrinter = 1801");
    EXPECT_EQ(m.prompts.boxes()[0].icon(), hv::ui::mb::kIconInformation);
}

// Strings 503 and 504 joined around the code. Summary replaces %d with the decimal code, so
// Summary(-4) gives "...Driver.  (-4)  \n\nPlease install...".
constexpr char16_t kFailed[] =
    u"Failed to install HVQ-9 Printer Driver.  (%d)  \n\nPlease install from the start once again.";

std::u16string Summary(int code) {
    std::u16string s = kFailed;
    s.replace(s.find(u"%d"), 2, hv::ui::FromUtf8(std::to_string(code)));
    return s;
}

TEST(Installer, FailuresEndWithTheirCodeAndBoxes) {
    struct Case {
        const char* what;
        bool installed;
        std::function<void(Machine&)> prepare;
        int code;
        // Only the boxes before the summary are listed here, because every case ends with the
        // summary box captioned with the error caption.
        std::vector<std::u16string> captions;  // before the summary box
        std::u16string firstText;              // of the first box, when it matters
    };
    const std::u16string error = u"vovovova - Error";
    const Case cases[] = {
        {"monitor library missing",
         false,
         [](Machine& m) { fs::remove(m.package / "FPort/HVQ9Fportmon.so"); },
         -1,
         {},
         {}},
        {"a driver file changed",
         false,
         [](Machine& m) { hvtest::WriteFile(m.package / "HVQ9.znpi", "changed"); },
         -1,
         {error},
         u"The file HVQ9.znpi does not match the driver package."},
        {"a monitor library changed",
         false,
         [](Machine& m) { hvtest::WriteFile(m.package / "FPort/HVQ9Fportui.so", "x"); },
         -1,
         {error},
         u"The file FPort/HVQ9Fportui.so does not match the driver package."},
        {"manifest missing",
         false,
         [](Machine& m) { fs::remove(m.package / "HVQ-9.inf"); },
         -1,
         {error},
         {}},
        {"fallback cannot start",
         false,
         [](Machine& m) {
             // Neither the entry module nor its program twin exists, so the fallback cannot start
             // at all: -5.
             m.services.printUiModule = m.root.path() / "missing/printui.so";
             m.services.printUiProgram = m.root.path() / "missing/hvq9-printui";
         },
         -5,
         {},
         {}},
        {"bare names are never looked for",
         false,
         [](Machine& m) {
             // Copies of both are placed in the package folder, which is the current folder, but
             // given as bare names. The result is still -5, because bare names are never resolved.
             fs::copy_file(m.services.printUiProgram, m.package / "hvq9-printui");
             fs::copy_file(m.services.printUiModule, m.package / "printui.so");
             m.services.printUiModule = "printui.so";
             m.services.printUiProgram = "hvq9-printui";
         },
         -5,
         {},
         {}},
        {"driver still missing",
         false,
         [](Machine& m) {
             // This library loads but has no entry point, so the twin runs. /bin/true exits
             // successfully without installing anything, and the later driver check finds no
             // driver: -4.
             m.services.printUiModule = HVQ9_STAND_IN_MONITOR;  // no entry in it
             m.services.printUiProgram = "/bin/true";
         },
         -4,
         {},
         {}},
        // The twin's refusal is a failure even where an earlier install left the driver.
        {"fallback refuses over an earlier install",
         true,
         [](Machine& m) {
             // The driver is already present from Installed(), yet a failing twin still ends the
             // run with -4.
             m.services.printUiModule = m.root.path() / "missing/printui.so";
             m.services.printUiProgram = "/bin/false";
         },
         -4,
         {},
         {}},
        {"monitor cannot be added",
         false,
         [](Machine& m) { m.spooler.FailNext("AddMonitor", 5); },
         -10,
         {u"ERROR!   InstallPort:AddMonitor = 5"},
         {}},
        {"a printer cannot go back",
         true,
         [](Machine& m) { m.spooler.FailAfter("SetPrinter", 2, 5); },
         -11,
         {u"ERROR!   SetPrinterPort:SetPrinter = 5"},
         {}},
        {"file-output printer cannot be added",
         false,
         [](Machine& m) { m.spooler.FailNext("AddPrinter", 5); },
         -12,
         {u"ERROR!   AddNewHVFPrinter2:AddPrinter = 5"},
         {}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh Machine, so the spooler and installed files of one case never
        // leak into the next.
        Machine m;
        if (c.installed)
            m.Installed();
        c.prepare(m);
        EXPECT_EQ(m.Run(), c.code) << c.what;
        auto captions = m.Captions();
        // Exactly one box more than the listed captions: the summary, which must come last.
        ASSERT_EQ(captions.size(), c.captions.size() + 1) << c.what;
        EXPECT_EQ(captions.back(), error) << c.what;
        captions.pop_back();
        EXPECT_EQ(captions, c.captions) << c.what;
        const auto& summary = m.prompts.boxes().back();
        EXPECT_EQ(summary.icon(), hv::ui::mb::kIconError) << c.what;
        EXPECT_EQ(summary.text,
                  c.code == -1 ? u"Not found required DLL modules.  (-1)  \n\n" : Summary(c.code))
            << c.what;
        if (!c.firstText.empty()) {
            EXPECT_EQ(m.prompts.boxes().front().text, c.firstText) << c.what;
        }
        // A -1 refusal happens before anything changes: no monitor is installed and no driver
        // folder exists.
        if (c.code == -1) {
            // Refused before anything was touched.
            EXPECT_FALSE(Monitor()) << c.what;
            EXPECT_FALSE(fs::exists(hv::folders::DriverDir())) << c.what;
        }
    }
}

// A package that cannot print is refused before anything changes: on a fresh root nothing is
// installed, over a good install that install stays as it was.
TEST(Installer, APackageThatLacksAFileTheDriverReadsChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(Machine&)> spoil;
        std::u16string text;
    };
    const Case cases[] = {
        {"a calibration table unlisted", [](Machine& m) { m.Unlist("HVQ9N_HR_WCMYK.znc"); },
         u"The driver package lacks the file HVQ9N_HR_WCMYK.znc, which the driver needs."},
        {"an AutoSetting file unlisted", [](Machine& m) { m.Unlist("HVQ9_HR.zna"); },
         u"The driver package lacks the file HVQ9_HR.zna, which the driver needs."},
        {"the render plug-in gone",
         [](Machine& m) {
             m.Unlist("HVQ9Uni.so");
             fs::remove(m.package / "HVQ9Uni.so");
         },
         u"The driver package lacks the file HVQ9Uni.so, which the driver needs."},
        {"the model file gone",
         [](Machine& m) {
             m.Unlist(kModelFile);
             fs::remove(m.package / kModelFile);
         },
         u"The driver package lacks the file Orvanta HVQ-9.model, which the driver needs."},
        {"a listed file with other bytes",
         [](Machine& m) { hvtest::WriteFile(m.package / "HVQ9N_HR_WCMYK_W1.znl", "other"); },
         u"The file HVQ9N_HR_WCMYK_W1.znl does not match the driver package."},
    };
    // Each spoilt package is tried on a fresh root and over a good install. Installation()
    // snapshots are compared before and after the refused run.
    for (const bool installed : {false, true}) {
        for (const Case& c : cases) {
            Machine m;
            std::string before;
            if (installed) {
                ASSERT_EQ(m.Run(), 0) << c.what;
                before = Installation();
            } else {
                before = Installation();
            }
            // Read before the spoil, so the installed plug-in can be compared byte for byte after
            // the refused run.
            const std::string drivers = hvtest::ReadFile(hv::folders::DriverDir() / "HVQ9Uni.so");
            c.spoil(m);
            EXPECT_EQ(m.Run(), kMissingModules) << c.what;
            // Two boxes: the lack or mismatch box naming the file, then the summary.
            ASSERT_EQ(m.prompts.boxes().size(), 2u) << c.what;
            EXPECT_EQ(m.prompts.boxes()[0].text, c.text) << c.what;
            EXPECT_EQ(Installation(), before) << c.what << (installed ? ", installed" : ", fresh");
            EXPECT_EQ(hvtest::ReadFile(hv::folders::DriverDir() / "HVQ9Uni.so"), drivers);
            if (!installed) {
                EXPECT_FALSE(Monitor()) << c.what;
                EXPECT_FALSE(fs::exists(hv::folders::SystemDir() / "HVQ9Fportmon.so")) << c.what;
                EXPECT_FALSE(fs::exists(hv::folders::DriverDir())) << c.what;
            }
        }
    }
}

// Where there are no windows, every box is a line and a good run says what it installed.
TEST(Installer, WithoutWindowsBoxesAreLinesAndARunSaysWhatItInstalled) {
    Machine m;
    std::vector<std::string> lines;
    // With a report sink set, a good run writes exactly one line.
    m.services.report = [&](std::string_view line) { lines.emplace_back(line); };
    ASSERT_EQ(m.Run(), 0);
    ASSERT_EQ(lines.size(), 1u);
    // The named file is kPortOutputFile inside the spooler's folder.
    EXPECT_EQ(lines[0],
              "installed the port monitor \"HVQ9FPort\", the driver \"Orvanta HVQ-9\" "
              "and the printer \"Orvanta HVQ-9 FileOutput\" on port \"HVQ9FPort\", "
              "which writes " +
                  (hv::folders::SpoolerDir() / "HVQ9FPort.prn").string());
    // A failed run says only what its boxes say.
    lines.clear();
    // The forced failure must leave the report sink unused, because only the boxes speak.
    m.spooler.FailNext("AddMonitor", 5);
    EXPECT_LT(m.Run(), 0);
    EXPECT_TRUE(lines.empty());

    std::vector<std::string> said;
    // TextPrompts writes the caption, ": ", then the text. Runs of blanks and line ends become
    // single blanks, and the answer is the box's first button, OK here.
    TextPrompts prompts([&](std::string_view line) { said.emplace_back(line); });
    hv::ui::MessageBoxRequest box;
    box.caption = u"vovovova - Error";
    box.text = Summary(-4);
    box.type = hv::ui::mb::kIconError;
    EXPECT_EQ(prompts.MessageBox(box), hv::ui::kIdOk);
    // With an empty caption the line is the text alone, trimmed of its surrounding blanks: "(-1)".
    box.caption.clear();
    box.text = u"  (-1)  \n\n";
    prompts.MessageBox(box);
    EXPECT_EQ(said, (std::vector<std::string>{"vovovova - Error: Failed to install HVQ-9 Printer "
                                              "Driver. (-4) Please install from the start once "
                                              "again.",
                                              "(-1)"}));
}

TEST(Installer, TheEntryModuleFallsBackToItsProgramTwin) {
    // Two ways the entry fails: the module is missing (kNoEntryModule) or it has no entry point
    // (kNoEntryPoint). Either way a full Run still succeeds through the program twin.
    const std::function<void(Machine&)> cases[] = {
        [](Machine& m) { m.services.printUiModule = m.root.path() / "missing/printui.so"; },
        [](Machine& m) { m.services.printUiModule = HVQ9_STAND_IN_MONITOR; },
    };
    for (const auto& prepare : cases) {
        Machine m;
        prepare(m);
        DriverSetup setup(m.services);
        EXPECT_EQ(
            PrintUIThreadProc(setup.services),
            m.services.printUiModule == HVQ9_STAND_IN_MONITOR ? kNoEntryPoint : kNoEntryModule);
        ASSERT_EQ(m.Run(), 0);
        EXPECT_TRUE(m.prompts.boxes().empty());
        EXPECT_EQ(m.Find("Orvanta HVQ-9 FileOutput")->driver, "Orvanta HVQ-9");
    }
}

TEST(Installer, WaitsKeepTheWindowsServed) {
    Machine m;
    int idle = 0;
    bool counts = true;
    m.services.idle = [&](int count) {
        // Idle must be called with 0 then 1 at each pump. The running call count taken modulo 2
        // therefore has to match every count passed in.
        counts = counts && count == idle % 2;
        ++idle;
    };
    // A missing entry module forces the program twin, whose wait makes the installer pump.
    m.services.printUiModule = m.root.path() / "missing/printui.so";
    ASSERT_EQ(m.Run(), 0);
    EXPECT_GT(idle, 0);  // the program twin takes longer than one step
    EXPECT_TRUE(counts);
}

TEST(InstallerFiles, OwnManifestsAreKnownByTheirFirstWord) {
    hvtest::TempRoot root;
    struct Case {
        const char* what;
        std::string bytes;
        bool own;
    };
    // A UTF-16LE mark followed by "; HVQ-9.inf\n", one zero byte after each character: 2 + 12×2 =
    // 26 bytes. "\0009" is written this way so the zero byte is not read together with the 9.
    const std::string utf16 = std::string("\xFF\xFE;\0 \0H\0V\0Q\0-\0009\0.\0i\0n\0f\0\n\0", 26);
    const Case cases[] = {
        {"ours", "; HVQ-9.inf\nmodel Orvanta HVQ-9\n", true},
        {"no blank", ";HVQ-9.inf\n", true},
        {"CRLF and blanks", ";   HVQ-9.inf\r\n", true},
        {"word then more", "; HVQ-9.inf copied\n", true},
        {"UTF-8 mark", "\xEF\xBB\xBF; HVQ-9.inf\n", true},
        {"UTF-16 mark", utf16, true},
        {"no line end", "; HVQ-9.inf", true},
        {"longer word", "; HVQ-9.inf.bak\n", false},
        {"other case", "; hvq-9.inf\n", false},
        {"blank before the semicolon", " ; HVQ-9.inf\n", false},
        {"other package", "; HVQ-2.inf\n", false},
        {"empty", "", false},
        {"only a semicolon", ";", false},
        {"a word longer than the buffer", "; HVQ-9.inf" + std::string(5000, 'x'), false},
        {"blanks past the buffer", ";" + std::string(2000, ' ') + "HVQ-9.inf", false},
    };
    for (const Case& c : cases) {
        const fs::path file = root.path() / "oem1.inf";
        hvtest::WriteFile(file, c.bytes);
        EXPECT_EQ(IsOwnInfFile(file), c.own) << c.what;
    }
    // A missing file and a folder are both not ours.
    EXPECT_FALSE(IsOwnInfFile(root.path() / "missing.inf"));
    EXPECT_FALSE(IsOwnInfFile(root.path()));
}

TEST(InstallerFiles, NewerVersionsByPartInOrder) {
    using V = std::optional<FileVersion>;
    struct Case {
        V source;
        V target;
        bool newer;
    };
    // Parts are compared most significant first, and the first difference decides. An absent
    // version on either side counts as newer.
    const Case cases[] = {
        {FileVersion{1, 0, 0, 0}, FileVersion{1, 0, 0, 0}, false},
        {FileVersion{1, 0, 0, 1}, FileVersion{1, 0, 0, 0}, true},
        {FileVersion{1, 0, 0, 0}, FileVersion{1, 0, 0, 1}, false},
        {FileVersion{1, 2, 0, 0}, FileVersion{1, 1, 9, 9}, true},
        {FileVersion{1, 1, 9, 9}, FileVersion{1, 2, 0, 0}, false},
        {FileVersion{2, 0, 0, 0}, FileVersion{1, 65535, 65535, 65535}, true},
        {FileVersion{1, 0, 300, 0}, FileVersion{1, 0, 44, 0}, true},  // whole 16-bit parts
        {std::nullopt, FileVersion{9, 9, 9, 9}, true},
        {FileVersion{0, 0, 0, 0}, std::nullopt, true},
        {std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(c.source, c.target), c.newer);

    hvtest::TempRoot root;
    hvtest::WriteFile(root.path() / "text.so", "no version here");
    // A file compared with itself is not newer. A target with no version record, or no file at
    // all, makes the source newer.
    EXPECT_FALSE(IsNewerVersion(HVQ9_STAND_IN_MONITOR, HVQ9_STAND_IN_MONITOR));
    EXPECT_TRUE(IsNewerVersion(HVQ9_STAND_IN_MONITOR, root.path() / "text.so"));
    EXPECT_TRUE(IsNewerVersion(HVQ9_STAND_IN_MONITOR, root.path() / "missing.so"));
    CFVerInfo info;
    // A file without a version record loads as false and gives an empty version string.
    EXPECT_FALSE(info.LoadVersionInfo(root.path() / "text.so"));
    EXPECT_EQ(info.GetFileVersionString(), "");
    ASSERT_TRUE(info.LoadVersionInfo(HVQ9_STAND_IN_MONITOR));
    EXPECT_EQ(info.GetFileVersion(), info.GetProductVersion());
    const auto v = *info.GetFileVersion();
    EXPECT_EQ(info.GetFileVersionString(), std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                                               std::to_string(v[2]) + "." + std::to_string(v[3]));
}

TEST(InstallerLanguage, CommandLineAndTables) {
    struct Case {
        std::u16string line;
        LANGID lang;
    };
    // The leading decimal number is taken after any blanks, and trailing text is ignored. Zero,
    // non-numeric text, a negative number and 99999 all give 1033. 3082 is accepted even though
    // the installer carries no table for it.
    const Case cases[] = {
        {u"", 1033},      {u"1041", 1041}, {u" 1041", 1041},   {u"1041 x", 1041},
        {u"0", 1033},     {u"abc", 1033},  {u"-5", 1033},      {u"3082", 3082},
        {u"99999", 1033}, {u"1034", 1034}, {u"2052abc", 2052},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCmdLineLangId(c.line), c.lang) << hv::ui::ToUtf8(c.line);

    struct Text {
        std::uint32_t id;
        std::u16string english;
    };
    const Text texts[] = {
        {502, u"Cannot install HVQ-9 Printer Driver on this operating system."},
        {503, u"Failed to install HVQ-9 Printer Driver."},
        {504, u"Please install from the start once again."},
        {505, u"Not found required DLL modules."},
        {512, u"vovovova - Error"},
        {513, u"Copying Files..."},
    };
    std::u16string out;
    for (const Text& t : texts) {
        // Only these IDs are checked, and they are the ones the installer's boxes and copying
        // dialog use.
        EXPECT_TRUE(LoadInstallerString(t.id, 1033, out)) << t.id;
        EXPECT_EQ(out, t.english);
        // Exactly the language asked for: no table here, no text.
        EXPECT_FALSE(LoadInstallerString(t.id, 3082, out)) << t.id;
        EXPECT_TRUE(out.empty());
    }
    // There is no entry 501, even in English.
    EXPECT_FALSE(LoadInstallerString(501, 1033, out));
    // Spanish is 1034 in the installer's set, never 3082.
    EXPECT_NE(std::find(kInstallerLanguages.begin(), kInstallerLanguages.end(), 1034),
              kInstallerLanguages.end());
    EXPECT_EQ(std::find(kInstallerLanguages.begin(), kInstallerLanguages.end(), 3082),
              kInstallerLanguages.end());
    // Every string table in the module must be in one of the listed languages.
    for (const auto& table : hv::resources::StringTables(InstallerStrings())) {
        EXPECT_NE(std::find(kInstallerLanguages.begin(), kInstallerLanguages.end(), table.lang),
                  kInstallerLanguages.end());
    }
}

TEST(InstallerApp, ExitCodeOneAfterAFailureAndTheCommandLineLanguage) {
    {
        Machine m;
        fs::remove(m.package / "FPort/HVQ9Fportmon.so");
        // A missing monitor library makes the app fail with exit code 1. argv[1] sets the language
        // ID even though no table exists for it.
        CPminstApp app(m.services);
        char name[] = "DrvInst9";
        char lang[] = "3082";
        char* argv[] = {name, lang, nullptr};
        EXPECT_EQ(app.Run(2, argv), 1);
        EXPECT_EQ(app.languageId(), 3082);
        // No table for 3082: the box comes with empty texts around the code.
        ASSERT_EQ(m.prompts.boxes().size(), 1u);
        // With no table for 3082 both strings load empty, so only "  (-1)  \n\n" remains.
        EXPECT_EQ(m.prompts.boxes()[0].caption, u"");
        EXPECT_EQ(m.prompts.boxes()[0].text, u"  (-1)  \n\n");
    }
    Machine m;
    CPminstApp app(m.services);
    char name[] = "DrvInst9";
    char* argv[] = {name, nullptr};
    // With no argument the language falls back to 1033, and a clean run exits with 0.
    EXPECT_EQ(app.Run(1, argv), 0);
    EXPECT_EQ(app.languageId(), 1033);
    EXPECT_TRUE(m.prompts.boxes().empty());
}

TEST(InstallerApp, PrintUiArgumentsAreTheSequencesOwn) {
    EXPECT_EQ(PrintUiArguments(), R"(/ia /m "Orvanta HVQ-9" /f ".\HVQ-9.inf" /h "x64")");
    // The fallback command line of the installer's table is 82 characters in all.
    EXPECT_EQ(("rundll32 printui.dll,PrintUIEntry " + PrintUiArguments()).size(), 82u);
}

}  // namespace
