// The program itself: its own options, a misspelt one, and a whole install from a package
// folder into a fresh root, with the program's built-in paths to the installation entry.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/driver_package.h"
#include "platform/folders.h"
#include "platform/spooler.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"
#include "tools/package_writer.h"

// The test's own environment, which RunProgram hands to each child after dropping the display
// variables unless kKept is asked for.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What one run gave: the exit status, or -1 when the spawn failed or the child did not exit
// normally, and everything written to standard output and standard error.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// kNone strips DISPLAY and WAYLAND_DISPLAY from the child's environment; kKept passes the
// environment through unchanged.
enum class Display { kNone, kKept };

// Reads a pipe to its end.
std::string Drain(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    // Stops when read returns 0 at end of file or -1 on an error, so the text ends there either
    // way; the descriptor is closed on return, so each pipe end can be drained only once.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The program as over ssh or in a container by default: no display at all.
Outcome RunProgram(std::vector<std::string> args, const char* program = DRVINST9,
                   Display display = Display::kNone) {
    // The program path becomes argv[0]; args is taken by value, so the caller's vector is
    // untouched, and argv points into these strings, which live until after the spawn.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (display == Display::kNone &&
            (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=")))
            continue;
        env.push_back(*e);
    }
    env.push_back(nullptr);
    int out[2];
    int err[2];
    // A failed pipe returns a default Outcome with code -1 and no text; when the second pipe
    // fails, the first is closed first so no descriptor leaks.
    if (::pipe(out) != 0)
        return {};
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each pipe's write end becomes the child's descriptor 1 or 2 and its read end is closed in
    // the child, so only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), env.data());
    // The parent closes its own write ends right after the spawn; if it kept them open, Drain
    // would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    Outcome o;
    // Standard error stays small (a few lines); standard output is read first to its end.
    o.out = Drain(out[0]);
    o.err = Drain(err[0]);
    // When the spawn failed, both drains end at once with empty text and the code stays -1; there
    // is no child to wait for.
    if (spawned != 0)
        return o;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal also gives -1, so no test expecting 0, 1 or 2 passes on a crash.
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// Counts newline characters, so a last line without a newline is not counted: "a\nb\n" gives 2,
// "a\nb" gives 1.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A small package of the current folder's kind: stand-in plug-ins, a model file and every
// table the driver reads.
fs::path SmallPackage(const fs::path& root) {
    namespace pkg = hv::spooler::package;
    // The plug-in file holds only the text "render plug-in"; the model file names that plug-in,
    // one resolution and one form.
    hvtest::WriteFile(root / "build/HVQ9Uni.so", "render plug-in");
    hvtest::WriteFile(root / "build/model",
                      "render-plugin HVQ9Uni.so\nresolution 1 100 1200 1200\nform 0 60 40 small\n");
    std::vector<driverpackage::PackageEntry> entries{
        {pkg::Role::Driver, "HVQ9Uni.so", root / "build/HVQ9Uni.so"},
        {pkg::Role::Driver, "Orvanta HVQ-9.model", root / "build/model"},
        {pkg::Role::Monitor, "FPort/HVQ9Fportmon.so", HVQ9_STAND_IN_MONITOR},
        {pkg::Role::Monitor, "FPort/HVQ9Fportui.so", HVQ9_STAND_IN_MONITOR}};
    std::string error;
    // The driver folder's tables are written first and then appended to entries by
    // DriverFolderEntries, so the package lists them beside the four entries above.
    EXPECT_TRUE(driverdata::WriteDriverFolder(root / "build/drivers", &error)) << error;
    EXPECT_TRUE(driverpackage::DriverFolderEntries(root / "build/drivers", entries, &error));
    const std::vector<std::string> models{"Orvanta HVQ-9"};
    EXPECT_TRUE(driverpackage::WritePackage(root / "package", models, entries, &error)) << error;
    return root / "package";
}

// The program's own options are answered without any install: help and version exit with 0 on
// standard output, and an option it does not know exits with 2.
TEST(InstallerProgram, OwnOptions) {
    const Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.code, 0);
    // rfind from position 0 can only match at the very start, so this returns 0 just when the
    // output begins with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: DrvInst9", 0), 0u);
    const Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("DrvInst9 ") + HVQ9_VERSION + "\n");
    EXPECT_EQ(RunProgram({"--quiet"}).code, 2);
}

TEST(InstallerProgram, ALanguageThatIsNoNumberIsRefused) {
    hvtest::TempRoot root;
    // Each word holds something other than digits: letters after or instead of digits, or a space
    // before or inside, so all four must be refused with code 2.
    for (const char* word : {"abc", "1041x", " 1041", "10 41"}) {
        const Outcome o = RunProgram({word});
        EXPECT_EQ(o.code, 2) << word;
        EXPECT_NE(o.err.find("is not a decimal number"), std::string::npos) << o.err;
    }
    // A refused language leaves no trace: no driver is registered and the system folder is never
    // created.
    EXPECT_TRUE(hv::spooler::System().EnumDrivers()->empty());
    EXPECT_FALSE(fs::exists(hv::folders::SystemDir()));
}

// Without a display, what the boxes would say is on standard error, with the same codes.
TEST(InstallerProgram, WithoutADisplayTheBoxesAreLinesOnStandardError) {
    hvtest::TempRoot root;
    // The current folder is the empty temporary root, so there is no package and the run fails
    // with code 1.
    hvtest::CurrentFolder here(root.path());
    const Outcome empty = RunProgram({});
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.err, "DrvInst9: vovovova - Error: Not found required DLL modules. (-1)\n");
    // With 1031 the one line lacks the text checked just above, so the message follows the
    // language given on the command line.
    const Outcome german = RunProgram({"1031"});
    EXPECT_EQ(german.code, 1);
    EXPECT_EQ(Lines(german.err), 1u) << german.err;
    EXPECT_EQ(german.err.find("Not found"), std::string::npos) << german.err;
}

TEST(InstallerProgram, InstallsThePackageOfTheCurrentFolder) {
    hvtest::TempRoot root;
    const fs::path package = SmallPackage(root.path());
    Outcome o;
    {
        // The folder change is scoped to the run, so the checks below run from the former current
        // folder again.
        hvtest::CurrentFolder here(package);
        o = RunProgram({});
    }
    // The expected path is built from SpoolerDir, so the check holds for whatever root the test
    // runs in.
    EXPECT_EQ(o.code, 0) << o.err;
    // One line, saying what is installed where.
    EXPECT_EQ(o.err,
              "DrvInst9: installed the port monitor \"HVQ9FPort\", the driver \"Orvanta "
              "HVQ-9\" and the printer \"Orvanta HVQ-9 FileOutput\" on port \"HVQ9FPort\", "
              "which writes " +
                  (hv::folders::SpoolerDir() / "HVQ9FPort.prn").string() + "\n");
    // Exactly one printer is registered, named after the model with FileOutput appended and
    // attached to the monitor's port.
    auto printers = hv::spooler::System().EnumPrinters();
    ASSERT_TRUE(printers);
    ASSERT_EQ(printers->size(), 1u);
    EXPECT_EQ(printers->front().name, "Orvanta HVQ-9 FileOutput");
    EXPECT_EQ(printers->front().port, "HVQ9FPort");
}

// With a display the boxes stand as they are and nothing more is said.
TEST(InstallerProgram, WithADisplayNothingGoesToStandardError) {
    // Without DISPLAY in the test's own environment, kKept would give the child no display either,
    // so the test is skipped rather than failed.
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display to run with";
    hvtest::TempRoot root;
    const fs::path package = SmallPackage(root.path());
    hvtest::CurrentFolder here(package);
    const Outcome o = RunProgram({}, DRVINST9, Display::kKept);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
}

#ifdef HVQ9_BUILT_PACKAGE
// The build's own driver package: what the installer leaves is a driver with every file its
// printer needs to print and to open its preferences, and the package's port monitor modules.
TEST(InstallerProgram, InstallsTheBuiltPackageWithEverythingItsPrinterNeeds) {
    hvtest::TempRoot root;
    const fs::path package = HVQ9_BUILT_PACKAGE;
    {
        hvtest::CurrentFolder here(package);
        ASSERT_EQ(RunProgram({}).code, 0);
    }
    auto drivers = hv::spooler::System().EnumDrivers();
    ASSERT_TRUE(drivers);
    ASSERT_EQ(drivers->size(), 1u);
    const auto& files = drivers->front().files;
    // Each of these six names must both be listed among the driver's files and exist in the driver
    // folder.
    for (const char* file : {"Orvanta HVQ-9.model", "HVQ9Uni.so", "HVQ9Ui.so", "HVQ9AdUi.so",
                             "libHVQ9ImgPrcs.so", "HVQ9.znpi"}) {
        EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
        EXPECT_TRUE(fs::is_regular_file(hv::folders::DriverDir() / file)) << file;
    }
    const std::string model = hvtest::ReadFile(hv::folders::DriverDir() / "Orvanta HVQ-9.model");
    // The searches put newlines on both sides, so each entry must be a whole line and not the
    // first in the file; default-form is checked only for its key.
    EXPECT_NE(model.find("\nrender-plugin HVQ9Uni.so\n"), std::string::npos) << model;
    EXPECT_NE(model.find("\nui-plugin HVQ9Ui.so\n"), std::string::npos) << model;
    EXPECT_NE(model.find("\ndefault-form "), std::string::npos) << model;
    // The monitor modules are compared byte for byte with the package's FPort folder, so the
    // installer must copy them unchanged into the system folder.
    for (const char* library : {"HVQ9Fportmon.so", "HVQ9Fportui.so"}) {
        EXPECT_EQ(hvtest::ReadFile(hv::folders::SystemDir() / library),
                  hvtest::ReadFile(package / "FPort" / library))
            << library;
    }
    // The debug dialog is no part of the system.
    for (const auto& f : files)
        EXPECT_EQ(f.find("debug"), std::string::npos) << f;
}

#ifdef HVQ9_PRINT
// Run again on the root it installed, the installer ends as the first run did, and the printer
// it made prints.
TEST(InstallerProgram, InstallsTheBuiltPackageTwiceAndThePrinterPrints) {
    hvtest::TempRoot root;
    namespace pkg = hv::spooler::package;
    hv::spooler::Api& api = hv::spooler::System();
    // Lists printers with their ports and drivers with the INF they came from, and checks on the
    // way that every INF and driver file exists, so a run that drops a file fails even when the
    // listing is unchanged.
    const auto installed = [&] {
        std::string out;
        for (const auto& p : api.EnumPrinters().value())
            out += p.name + " on " + p.port + "\n";
        for (const auto& d : api.EnumDrivers().value()) {
            out += d.name + " from " + d.inf + "\n";
            EXPECT_TRUE(fs::is_regular_file(pkg::InfDir() / d.inf)) << d.inf;
            for (const auto& f : d.files)
                EXPECT_TRUE(fs::is_regular_file(hv::folders::DriverDir() / f)) << f;
        }
        return out;
    };
    std::string first;
    // Run 1 records the listing and run 2 must give the same, so installing over an install
    // neither adds a printer nor changes the INF name.
    for (int run = 1; run <= 2; ++run) {
        {
            hvtest::CurrentFolder here(HVQ9_BUILT_PACKAGE);
            ASSERT_EQ(RunProgram({}).code, 0) << "run " << run;
        }
        if (run == 1)
            first = installed();
        EXPECT_EQ(installed(), first) << "run " << run;
    }
    EXPECT_EQ(first, "Orvanta HVQ-9 FileOutput on HVQ9FPort\nOrvanta HVQ-9 from oem0.inf\n");
    // The printer writes through the HVQ9FPort monitor, so a non-empty HVQ9FPort.prn in the
    // spooler folder shows the job reached the port.
    const Outcome printed =
        RunProgram({"--printer", "Orvanta HVQ-9 FileOutput", HVQ9_PICTURE}, HVQ9_PRINT);
    EXPECT_EQ(printed.code, 0) << printed.out;
    std::error_code ec;
    EXPECT_GT(fs::file_size(hv::folders::SpoolerDir() / "HVQ9FPort.prn", ec), 0u);
}

// The build's package tampered as a package on its way may be: refused on a fresh root with
// nothing installed, and over a good install with that install left whole and printing.
TEST(InstallerProgram, ATamperedPackageChangesNothingAndTheOldInstallPrints) {
    namespace pkg = hv::spooler::package;
    // A case either drops a file from the manifest, optionally removing the file too, or
    // overwrites the file's bytes and leaves the manifest alone; said is the text the refusal must
    // contain.
    struct Case {
        const char* what;
        const char* file;  // taken out of the manifest
        bool removed;      // and out of the folder
        bool changed;      // its bytes changed instead
        const char* said;
    };
    const Case cases[] = {
        {"a calibration table unlisted", "HVQ9N_HR_WCMYK.znc", false, false,
         "lacks the file HVQ9N_HR_WCMYK.znc"},
        {"an AutoSetting file unlisted", "HVQ9_HR.zna", false, false, "lacks the file HVQ9_HR.zna"},
        {"the render plug-in gone", "HVQ9Uni.so", true, false, "lacks the file HVQ9Uni.so"},
        {"the model file gone", "Orvanta HVQ-9.model", true, false,
         "lacks the file Orvanta HVQ-9.model"},
        {"a table changed", "HVQ9.zncb", false, true, "The file HVQ9.zncb does not match"},
    };
    hv::spooler::Api& api = hv::spooler::System();
    // Takes the first 64 bytes of each driver file along with printers, monitors and ports, so a
    // refusal that rewrote the start of any installed file would change the snapshot.
    const auto installation = [&] {
        std::string out;
        for (const auto& p : api.EnumPrinters().value())
            out += p.name + " on " + p.port + "\n";
        for (const auto& m : api.EnumMonitors().value())
            out += "monitor " + m.name + "\n";
        for (const auto& p : api.EnumPorts().value())
            out += "port " + p.name + "\n";
        for (const auto& d : api.EnumDrivers().value()) {
            out += d.name + " from " + d.inf + "\n";
            for (const auto& f : d.files)
                out +=
                    f + " " + hvtest::ReadFile(hv::folders::DriverDir() / f).substr(0, 64) + "\n";
        }
        return out;
    };
    // Each case on one fresh root and on one good install: a refusal leaves either as it was.
    for (const bool installed : {false, true}) {
        hvtest::TempRoot root;
        // The good install is made from the untouched built package, before the copy below is
        // tampered with.
        if (installed) {
            hvtest::CurrentFolder here(HVQ9_BUILT_PACKAGE);
            ASSERT_EQ(RunProgram({}).code, 0);
        }
        const std::string before = installation();
        // HVQ9FPort appears in the snapshot exactly when the good install was made.
        EXPECT_EQ(before.find("HVQ9FPort") == std::string::npos, !installed) << before;
        const fs::path package = root.path() / "package";
        fs::copy(HVQ9_BUILT_PACKAGE, package, fs::copy_options::recursive);
        const fs::path manifestFile = package / pkg::kManifestName;
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (installed ? ", installed" : ", fresh");
            // One copy, each case's change undone after it.
            const std::string text = hvtest::ReadFile(manifestFile);
            const fs::path aside = root.path() / "aside";
            // The file is always moved aside first, so every case is undone by the same rename
            // back. A changed file gets new bytes in its place, and an unlisted file is copied
            // back unless the case removes it.
            fs::rename(package / c.file, aside);
            if (c.changed) {
                hvtest::WriteFile(package / c.file, "changed");
            } else {
                auto manifest = pkg::ParseManifest(text);
                ASSERT_TRUE(manifest) << what;
                // Every manifest entry whose path equals the case's file is dropped, and the
                // manifest is written back in its formatted form.
                std::erase_if(manifest->files,
                              [&](const pkg::File& f) { return f.path == c.file; });
                hvtest::WriteFile(manifestFile, pkg::FormatManifest(*manifest));
                if (!c.removed)
                    fs::copy_file(aside, package / c.file);
            }
            Outcome o;
            {
                hvtest::CurrentFolder here(package);
                o = RunProgram({});
            }
            // Every refusal exits with 1 and writes two lines, which together hold the case's
            // reason and the code (-1).
            EXPECT_EQ(o.code, 1) << what;
            EXPECT_EQ(Lines(o.err), 2u) << what << ": " << o.err;
            EXPECT_NE(o.err.find(c.said), std::string::npos) << what << ": " << o.err;
            EXPECT_NE(o.err.find("(-1)"), std::string::npos) << what << ": " << o.err;
            // The snapshot must not change; on a fresh root even the system and driver folders
            // must not be created.
            EXPECT_EQ(installation(), before) << what;
            if (!installed) {
                EXPECT_FALSE(fs::exists(hv::folders::SystemDir())) << what;
                EXPECT_FALSE(fs::exists(hv::folders::DriverDir())) << what;
            }
            // The saved manifest text is restored, and the moved file goes back in place of
            // whatever now stands at its path, so the next case starts from the untampered copy.
            hvtest::WriteFile(manifestFile, text);
            fs::remove(package / c.file);
            fs::rename(aside, package / c.file);
        }
        // After all cases, printing shows that the good install still works, and that a fresh
        // root, where every install was refused, has no printer to print on.
        const Outcome printed =
            RunProgram({"--printer", "Orvanta HVQ-9 FileOutput", HVQ9_PICTURE}, HVQ9_PRINT);
        std::error_code ec;
        if (installed) {
            EXPECT_EQ(printed.code, 0) << printed.err;
            EXPECT_GT(fs::file_size(hv::folders::SpoolerDir() / "HVQ9FPort.prn", ec), 0u);
        } else {
            EXPECT_NE(printed.code, 0);
        }
    }
}
#endif
#endif

}  // namespace
