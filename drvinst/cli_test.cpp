// The program itself: its own options, a misspelt one, and a whole install from a package
// folder into a fresh root, with the program's built-in paths to the installation entry.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driverpackage/package_writer.h"
#include "hv/driver_package.h"
#include "hv/folders.h"
#include "hv/spooler.h"
#include "hvtest/temp_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;
};

Outcome RunProgram(std::vector<std::string> args, const char* program = DRVINST9) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    Outcome o;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        o.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    if (spawned != 0)
        return o;
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

TEST(InstallerProgram, OwnOptions) {
    const Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: DrvInst9", 0), 0u);
    const Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("DrvInst9 ") + HVQ9_VERSION + "\n");
    EXPECT_EQ(RunProgram({"--quiet"}).code, 2);
}

TEST(InstallerProgram, InstallsThePackageOfTheCurrentFolder) {
    hvtest::TempRoot root;
    namespace pkg = hv::spooler::package;
    hvtest::WriteFile(root.path() / "build/HVQ9.znpi", "platens");
    hvtest::WriteFile(root.path() / "build/HVQ9Uni.so", "render plug-in");
    hvtest::WriteFile(root.path() / "build/model",
                      "render-plugin HVQ9Uni.so\nresolution 1 100 1200 1200\nform 0 60 40 small\n");
    const std::vector<driverpackage::PackageEntry> entries{
        {pkg::Role::Driver, "HVQ9.znpi", root.path() / "build/HVQ9.znpi"},
        {pkg::Role::Driver, "HVQ9Uni.so", root.path() / "build/HVQ9Uni.so"},
        {pkg::Role::Driver, "Orvanta HVQ-9.model", root.path() / "build/model"},
        {pkg::Role::Monitor, "FPort/HVQ9Fportmon.so", HVQ9_STAND_IN_MONITOR},
        {pkg::Role::Monitor, "FPort/HVQ9Fportui.so", HVQ9_STAND_IN_MONITOR}};
    const std::vector<std::string> models{"Orvanta HVQ-9"};
    std::string error;
    ASSERT_TRUE(driverpackage::WritePackage(root.path() / "package", models, entries, &error));
    {
        hvtest::CurrentFolder here(root.path() / "package");
        EXPECT_EQ(RunProgram({}).code, 0);
    }
    auto printers = hv::spooler::System().EnumPrinters();
    ASSERT_TRUE(printers);
    ASSERT_EQ(printers->size(), 1u);
    EXPECT_EQ(printers->front().name, "Orvanta HVQ-9 FileOutput");
    EXPECT_EQ(printers->front().port, "HVQ9FPort");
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
    for (const char* file : {"Orvanta HVQ-9.model", "HVQ9Uni.so", "HVQ9Ui.so", "HVQ9AdUi.so",
                             "libHVQ9ImgPrcs.so", "HVQ9.znpi"}) {
        EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
        EXPECT_TRUE(fs::is_regular_file(hv::folders::DriverDir() / file)) << file;
    }
    const std::string model = hvtest::ReadFile(hv::folders::DriverDir() / "Orvanta HVQ-9.model");
    EXPECT_NE(model.find("\nrender-plugin HVQ9Uni.so\n"), std::string::npos) << model;
    EXPECT_NE(model.find("\nui-plugin HVQ9Ui.so\n"), std::string::npos) << model;
    EXPECT_NE(model.find("\ndefault-form "), std::string::npos) << model;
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
    const Outcome printed =
        RunProgram({"--printer", "Orvanta HVQ-9 FileOutput", HVQ9_PICTURE}, HVQ9_PRINT);
    EXPECT_EQ(printed.code, 0) << printed.out;
    std::error_code ec;
    EXPECT_GT(fs::file_size(hv::folders::SpoolerDir() / "HVQ9FPort.prn", ec), 0u);
}
#endif
#endif

}  // namespace
