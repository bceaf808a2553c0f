/*
 * Tests the package code. Hashing is checked against known digests, manifest parsing against the
 * line numbers it reports, and print-UI parsing against both the string and token forms. The
 * PackageTest fixture builds a full package in a temporary folder and drives installation, refusal
 * cases that must leave no driver file, inf copy or driver behind, verified copies, removal of
 * stored copies, reading of older state files, and the exported entry in both its module and
 * program forms. SetUp rebuilds the package and its manifest. Cases that spoil it remove the
 * folder first.
 */
#include "platform/driver_package.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/common/driver_reads.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "state.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

// Passed to posix_spawn so the spawned program sees this test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace hv::spooler;
using namespace hv::spooler::package;

Sha256 HashOf(std::string_view text) {
    return HashBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Besides the digests, this checks the hex round trip: upper case is accepted, while 63 digits or
// a non-hex digit is refused.
TEST(PackageHash, StandardVectors) {
    EXPECT_EQ(HexOf(HashOf("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexOf(HashOf("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(HexOf(HashOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string hex = HexOf(HashOf("abc"));
    EXPECT_EQ(HashFromHex(hex), HashOf("abc"));
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(HashFromHex(upper), HashOf("abc"));
    EXPECT_FALSE(HashFromHex(hex.substr(1)));
    EXPECT_FALSE(HashFromHex(hex.substr(1) + "g"));
}

// ParseManifest checks only the form of a hash, so one valid hash serves every line of the parsing
// tests.
const std::string kHash = HexOf(HashOf("x"));

TEST(PackageManifest, LinesAreReadOrRefusedWithTheirNumber) {
    // Starts with a CRLF first line, a comment and a blank line, which checks that '\r' is
    // stripped and that skipped lines still count.
    const std::string good = "; HVQ-9.inf\r\n; built by hand\n\nmodel Orvanta HVQ-9\ndriver " +
                             kHash + " HVQ9Uni.so\nmonitor " + kHash + " FPort/HVQ9Fportmon.so\n";
    ManifestError error;
    const auto m = ParseManifest(good, &error);
    ASSERT_TRUE(m) << error.what;
    EXPECT_EQ(m->models, std::vector<std::string>{"Orvanta HVQ-9"});
    ASSERT_EQ(m->files.size(), 2u);
    EXPECT_EQ(m->files[1].role, Role::Monitor);
    EXPECT_EQ(m->files[1].path, "FPort/HVQ9Fportmon.so");
    // Formatting and then parsing keeps both files, and a second format gives identical text.
    EXPECT_EQ(ParseManifest(FormatManifest(*m))->files.size(), 2u);
    EXPECT_EQ(FormatManifest(*ParseManifest(FormatManifest(*m))), FormatManifest(*m));
    // The model file's own name carries a blank.
    const auto spaced = ParseManifest("; HVQ-9.inf\ndriver " + kHash + " Orvanta HVQ-9.model\n");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->files[0].path, "Orvanta HVQ-9.model");

    struct Case {
        std::string text;
        std::size_t line;
    };
    const std::string head = "; HVQ-9.inf\n";
    const Case cases[] = {
        {"", 0},
        {"; HVQ-9.inf.bak\n", 1},
        {";HVQ-9.inf\n", 1},
        {head + "model\n", 2},
        {head + "driver " + kHash + "\n", 2},
        {head + "driver " + kHash.substr(2) + " a.so\n", 2},
        {head + "printer " + kHash + " a.so\n", 2},
        {head + "driver " + kHash + " ../a.so\n", 2},
        {head + "driver " + kHash + " /etc/passwd\n", 2},
        {head + "driver " + kHash + " a//b\n", 2},
        {head + "driver " + kHash + " a/./b\n", 2},
        {head + "driver " + kHash + " a /b\n", 2},
        {head + "driver " + kHash + " a/ b\n", 2},
        {head + "driver " + kHash + " a\tb\n", 2},
        {head + "driver " + kHash +
             " a\x7f"
             "b\n",
         2},
        {head + "driver " + kHash + " a\\b\n", 2},
        {head + "\ndriver " + kHash + " a\nmonitor " + kHash + " a\n", 4},
    };
    for (const Case& c : cases) {
        ManifestError e;
        EXPECT_FALSE(ParseManifest(c.text, &e)) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text << ": " << e.what;
        EXPECT_FALSE(e.what.empty());
    }
    // The comment line plus kMaxManifestBytes bytes is just over the limit, so the size check
    // refuses it before parsing.
    EXPECT_FALSE(ParseManifest(head + std::string(kMaxManifestBytes, ';')));
}

TEST(PrintUiArguments, StringAndTokenForms) {
    const auto r = ParsePrintUiArguments(R"(/ia /m "Orvanta HVQ-9" /f ".\HVQ-9.inf" /h "x64")");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->model, "Orvanta HVQ-9");
    EXPECT_EQ(r->inf, ".\\HVQ-9.inf");
    EXPECT_EQ(r->environment, "x64");
    EXPECT_EQ(FormatPrintUiArguments(*r), R"(/ia /m "Orvanta HVQ-9" /f ".\HVQ-9.inf" /h "x64")");
    // Unquoted values work too, and a missing /h falls back to "x64".
    EXPECT_EQ(ParsePrintUiArguments("/ia /m M /f F")->environment, "x64");
    const char* const bad[] = {
        R"(/m "M" /f "F")",         // not an install
        R"(/ia /m "M")",            // no package
        R"(/ia /f "F")",            // no model
        R"(/ia /m "M /f "F")",      // unclosed quote
        R"(/ia /m "M" /f)",         // value missing
        R"(/ia /m "M" /f "F" /q)",  // unknown switch
        R"(/ia /m "" /f "F")",      // empty model
    };
    for (const char* text : bad)
        EXPECT_FALSE(ParsePrintUiArguments(text)) << text;
    // Refused on total length alone, before tokenizing.
    EXPECT_FALSE(ParsePrintUiArguments("/ia /m M /f " + std::string(kMaxPrintUiArguments, 'F')));
}

// A package folder with the driver's model file, the two plug-ins it names and the advanced
// dialog's module, the generated driver folder, a data file in a subfolder and the two monitor
// modules.
class PackageTest : public ::testing::Test {
  public:
    void SetUp() override {
        package = root.path() / "package";
        manifest = {};
        manifest.models = {"Orvanta HVQ-9"};
        Put("HVQ9Uni.so", "render plug-in", Role::Driver);
        Put("Orvanta HVQ-9.model", kModelText, Role::Driver);
        Put("HVQ9Ui.so", "ui plug-in", Role::Driver);
        Put("HVQ9AdUi.so", "advanced dialog", Role::Driver);
        // The generated driver folder's files are all listed as driver files, which supplies the
        // tables and modules the driver's read list asks for.
        for (const auto& [name, bytes] : DriverData())
            Put(name, bytes, Role::Driver);
        Put("data/HVQ9.znpi", "platens", Role::Driver);
        Put("FPort/HVQ9Fportmon.so", "monitor", Role::Monitor);
        Put("FPort/HVQ9Fportui.so", "monitor ui", Role::Monitor);
        // Written last, so the manifest lists every file put above. The manifest itself is written
        // unlisted.
        WriteManifest();
    }
    // Writes the file without listing it, which is how tests replace a listed file's bytes.
    void Put(const std::string& path, std::string_view bytes) {
        hvtest::WriteFile(package / path, bytes);
    }
    // A file of the package, listed in the manifest.
    void Put(const std::string& path, std::string_view bytes, Role role) {
        Put(path, bytes);
        manifest.files.push_back({role, path, HashOf(bytes)});
    }
    // A file left out of the package and of its manifest.
    void Drop(const std::string& path) {
        fs::remove(package / path);
        std::erase_if(manifest.files, [&](const File& f) { return f.path == path; });
        WriteManifest();
    }
    // The least model file that names both plug-ins.
    static inline const std::string kModelText =
        "render-plugin HVQ9Uni.so\n"
        "ui-plugin HVQ9Ui.so\n"
        "band-height 64\n"
        "resolution 1 100 1200 1200\n"
        "default-resolution 1\n"
        "form 5 4200 4800 7 x 8\n"
        "default-form 5\n";
    // Must be called after any change to manifest, because the file on disk and the struct
    // otherwise differ.
    void WriteManifest() { Put(std::string(kManifestName), FormatManifest(manifest)); }
    // The generated driver folder, by name, sorted.
    static const std::vector<std::pair<std::string, std::string>>& DriverData() {
        // Generated once per process and shared by all tests. It is sorted because directory
        // iteration order is unspecified.
        static const auto files = [] {
            hvtest::TempRoot scratch;
            const fs::path folder = scratch.path() / "generated";
            std::string error;
            EXPECT_TRUE(driverdata::WriteDriverFolder(folder, &error)) << error;
            std::vector<std::pair<std::string, std::string>> out;
            for (const auto& e : fs::directory_iterator(folder))
                out.emplace_back(e.path().filename().string(), hvtest::ReadFile(e.path()));
            std::sort(out.begin(), out.end());
            return out;
        }();
        return files;
    }
    // The driver files of the package, in the manifest's order.
    std::vector<std::string> DriverFiles() const {
        std::vector<std::string> out;
        for (const File& f : manifest.files) {
            if (f.role == Role::Driver)
                out.push_back(f.path);
        }
        return out;
    }
    Status Install(const PrintUiRequest& request) {
        // Passes the package folder as base, so the request's relative ".\HVQ-9.inf" resolves to
        // the fixture's manifest.
        return InstallDriverPackage(api, request, package, drvcommon::DriverReadFiles);
    }
    PrintUiRequest Request(std::string model = "Orvanta HVQ-9") {
        return {std::move(model), ".\\HVQ-9.inf", "x64"};
    }

    hvtest::TempRoot root;
    fs::path package;
    Manifest manifest;
    Api& api = System();
};

TEST_F(PackageTest, InstallCopiesDriverFilesKeepsTheManifestAndAddsTheDriver) {
    ASSERT_EQ(Install(Request()).error(), 0u);
    const fs::path drivers = hv::folders::DriverDir();
    EXPECT_EQ(hvtest::ReadFile(drivers / "HVQ9Uni.so"), "render plug-in");
    EXPECT_EQ(hvtest::ReadFile(drivers / "data/HVQ9.znpi"), "platens");
    EXPECT_FALSE(fs::exists(drivers / "FPort"));  // monitor libraries are the installer's
    auto list = api.EnumDrivers();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list.value()[0].name, "Orvanta HVQ-9");
    EXPECT_EQ(list.value()[0].environment, "Windows x64");
    EXPECT_EQ(list.value()[0].files, DriverFiles());
    EXPECT_EQ(list.value()[0].inf, "oem0.inf");
    // The stored copy equals FormatManifest's output, because WriteManifest wrote that text and
    // StoreInf stores it unchanged.
    EXPECT_EQ(hvtest::ReadFile(InfDir() / "oem0.inf"), FormatManifest(manifest));

    // The same package again keeps its one copy; another package takes the next free name.
    ASSERT_EQ(Install(Request()).error(), 0u);
    EXPECT_EQ(InstalledInfFiles().size(), 1u);
    // A new model changes the manifest text, so the next install cannot reuse oem0.inf. Because
    // the driver name differs, nothing is superseded and both copies stay.
    manifest.models.push_back("Orvanta HVQ-9 Vivid Plus");
    Put("Orvanta HVQ-9 Vivid Plus.model", kModelText, Role::Driver);
    WriteManifest();
    ASSERT_EQ(Install(Request("Orvanta HVQ-9 Vivid Plus")).error(), 0u);
    EXPECT_EQ(InstalledInfFiles(),
              (std::vector<fs::path>{InfDir() / "oem0.inf", InfDir() / "oem1.inf"}));
}

TEST_F(PackageTest, RefusedPackagesLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(PackageTest&)> spoil;
        PrintUiRequest request;
        std::uint32_t error;
    };
    // Listed files that are missing, piped, linked outside the package or changed fail their hash
    // check with kErrorInvalidData. Files left out of the manifest as well fail the listing checks
    // with kErrorPathNotFound. A manifest that cannot be read fails with kErrorPathNotFound, and
    // one that does not parse with kErrorInvalidData.
    const Case cases[] = {
        {"second file changed", [](PackageTest& t) { t.Put("data/HVQ9.znpi", "platens!"); },
         Request(), kErrorInvalidData},
        {"driver file missing", [](PackageTest& t) { fs::remove(t.package / "HVQ9Uni.so"); },
         Request(), kErrorInvalidData},
        {"manifest missing", [](PackageTest& t) { fs::remove(t.package / kManifestName); },
         Request(), kErrorPathNotFound},
        {"manifest not ours", [](PackageTest& t) { t.Put("HVQ-9.inf", "; other.inf\n"); },
         Request(), kErrorInvalidData},
        // A pipe is refused at once, never waited for.
        {"manifest is a pipe",
         [](PackageTest& t) {
             fs::remove(t.package / kManifestName);
             ASSERT_EQ(::mkfifo((t.package / kManifestName).c_str(), 0600), 0);
         },
         Request(), kErrorPathNotFound},
        {"driver file is a pipe",
         [](PackageTest& t) {
             fs::remove(t.package / "HVQ9Uni.so");
             ASSERT_EQ(::mkfifo((t.package / "HVQ9Uni.so").c_str(), 0600), 0);
         },
         Request(), kErrorInvalidData},
        // The right bytes, but from outside the package.
        {"driver file links outside the package",
         [](PackageTest& t) {
             hvtest::WriteFile(t.root.path() / "elsewhere", "platens");
             fs::remove(t.package / "data/HVQ9.znpi");
             fs::create_symlink(t.root.path() / "elsewhere", t.package / "data/HVQ9.znpi");
         },
         Request(), kErrorInvalidData},
        {"model not in the package", [](PackageTest&) {}, Request("Orvanta HVQ-2"),
         kErrorUnknownPrinterDriver},
        {"other environment",
         [](PackageTest&) {},
         {"Orvanta HVQ-9", "HVQ-9.inf", "arm64"},
         kErrorInvalidEnvironment},
        // What the driver needs is needed whatever the manifest lists.
        {"render plug-in left out, manifest line too", [](PackageTest& t) { t.Drop("HVQ9Uni.so"); },
         Request(), kErrorPathNotFound},
        {"ui plug-in left out, manifest line too", [](PackageTest& t) { t.Drop("HVQ9Ui.so"); },
         Request(), kErrorPathNotFound},
        {"model file left out, manifest line too",
         [](PackageTest& t) { t.Drop("Orvanta HVQ-9.model"); }, Request(), kErrorPathNotFound},
        {"a monitor module left out, manifest line too",
         [](PackageTest& t) { t.Drop("FPort/HVQ9Fportui.so"); }, Request(), kErrorPathNotFound},
        {"a listed monitor module missing",
         [](PackageTest& t) { fs::remove(t.package / "FPort/HVQ9Fportmon.so"); }, Request(),
         kErrorInvalidData},
        {"a monitor module changed",
         [](PackageTest& t) { t.Put("FPort/HVQ9Fportmon.so", "tampered"); }, Request(),
         kErrorInvalidData},
        // Tables the engine asks for by name, and the module the settings page opens.
        {"a calibration table left out, manifest line too",
         [](PackageTest& t) { t.Drop("HVQ9N_HR_WCMYK.znc"); }, Request(), kErrorPathNotFound},
        {"an AutoSetting file left out, manifest line too",
         [](PackageTest& t) { t.Drop("HVQ9_HR.zna"); }, Request(), kErrorPathNotFound},
        {"the advanced dialog left out, manifest line too",
         [](PackageTest& t) { t.Drop("HVQ9AdUi.so"); }, Request(), kErrorPathNotFound},
        {"a data file listed as a monitor module",
         [](PackageTest& t) {
             for (File& f : t.manifest.files) {
                 if (f.path == "HVQ9.zncb")
                     f.role = Role::Monitor;
             }
             t.WriteManifest();
         },
         Request(), kErrorPathNotFound},
        {"a model file that does not parse",
         [](PackageTest& t) {
             std::erase_if(t.manifest.files,
                           [](const File& f) { return f.path == "Orvanta HVQ-9.model"; });
             t.Put("Orvanta HVQ-9.model", "render-plugin\n", Role::Driver);
             t.WriteManifest();
         },
         Request(), kErrorInvalidData},
        // The package is the folder of the manifest as given, never of a file a link leads to.
        {"manifest is a link",
         [](PackageTest& t) {
             fs::rename(t.package / kManifestName, t.root.path() / "real.inf");
             fs::create_symlink(t.root.path() / "real.inf", t.package / kManifestName);
         },
         Request(), kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        // SetUp alone would not replace a pipe or link left by the previous case, so the folder
        // goes first.
        fs::remove_all(package);  // the last case's pipe or link with it
        SetUp();
        c.spoil(*this);
        EXPECT_EQ(Install(c.request).error(), c.error) << c.what;
        // After any refusal there must be no copied driver file, no stored inf copy and no driver.
        EXPECT_FALSE(fs::exists(hv::folders::DriverDir() / "HVQ9Uni.so")) << c.what;
        EXPECT_TRUE(InstalledInfFiles().empty()) << c.what;
        EXPECT_TRUE(api.EnumDrivers()->empty()) << c.what;
    }
    // The reason says what the package lacks.
    fs::remove_all(package);
    SetUp();
    Drop("HVQ9Uni.so");
    // The render plug-in is checked through the model file before the driver's read list, so that
    // message is the one that appears.
    EXPECT_EQ(Install(Request()).detail(),
              "the driver package lacks \"HVQ9Uni.so\", which its model file names");
    // The reason names what the manifest is.
    ManifestError error;
    // Given the folder instead of a file, the open problem is described rather than reported as a
    // change during reading.
    EXPECT_FALSE(ReadManifestText(package, &error));
    EXPECT_EQ(error.what, "the manifest is not a regular file");
    fs::remove_all(package);
    SetUp();
    Drop("HVQ9N_HR_WCMYK.znc");
    std::string file;
    EXPECT_EQ(Install(Request()).detail(),
              "the driver package lacks \"HVQ9N_HR_WCMYK.znc\", which the driver reads");
    // Called directly, CheckPackage reports through file which path the package lacks.
    EXPECT_EQ(
        CheckPackage(manifest, package, "Orvanta HVQ-9", drvcommon::DriverReadFiles, &file).error(),
        kErrorPathNotFound);
    EXPECT_EQ(file, "HVQ9N_HR_WCMYK.znc");
    // Without the driver's list nothing is known to print.
    fs::remove_all(package);
    SetUp();
    // A null read list is refused even though the package is otherwise complete.
    EXPECT_EQ(InstallDriverPackage(api, Request(), package, nullptr).error(),
              kErrorInvalidParameter);
    EXPECT_TRUE(api.EnumDrivers()->empty());
}

TEST_F(PackageTest, CopyVerifiedWritesOnlyWhatMatches) {
    // The target lies outside the driver folder, so only CopyVerified's own behavior is tested.
    const fs::path target = root.path() / "system/HVQ9Fportmon.so";
    hvtest::WriteFile(target, "old");
    EXPECT_EQ(CopyVerified(package / "FPort/HVQ9Fportmon.so", target, HashOf("other")),
              kErrorInvalidData);
    EXPECT_EQ(hvtest::ReadFile(target), "old");
    EXPECT_EQ(CopyVerified(package / "missing.so", target, HashOf("monitor")), kErrorPathNotFound);
    // A directory as the source fails like a missing file.
    EXPECT_EQ(CopyVerified(package / "FPort", target, HashOf("monitor")), kErrorPathNotFound);
    EXPECT_EQ(CopyVerified(package / "FPort/HVQ9Fportmon.so", target, HashOf("monitor")), 0u);
    EXPECT_EQ(hvtest::ReadFile(target), "monitor");
}

TEST_F(PackageTest, UninstallRemovesOnlyStoreCopiesAndForgetsThem) {
    ASSERT_EQ(Install(Request()).error(), 0u);
    hvtest::WriteFile(InfDir() / "other.inf", "; HVQ-9.inf\n");
    // The file name is not an oem name, so it is refused before any existence check.
    EXPECT_EQ(UninstallInf(api, InfDir() / "other.inf").error(), kErrorInvalidParameter);
    EXPECT_EQ(UninstallInf(api, package / kManifestName).error(), kErrorInvalidParameter);
    // This path resolves into the package folder, so it is refused as lying outside the inf
    // folder.
    EXPECT_EQ(UninstallInf(api, InfDir() / "../inf/oem0.inf/../../" / kManifestName).error(),
              kErrorInvalidParameter);
    // The name and folder are acceptable, but no such file exists.
    EXPECT_EQ(UninstallInf(api, InfDir() / "oem7.inf").error(), kErrorFileNotFound);
    ASSERT_TRUE(UninstallInf(api, InfDir() / "oem0.inf"));
    EXPECT_TRUE(InstalledInfFiles().empty());
    EXPECT_TRUE(fs::exists(InfDir() / "other.inf"));
    ASSERT_EQ(api.EnumDrivers()->size(), 1u);
    // The driver stays installed with its files, but no longer names the removed copy.
    EXPECT_EQ(api.EnumDrivers()->front().inf, "");
    EXPECT_EQ(api.EnumDrivers()->front().files, DriverFiles());
}

// Drivers and monitors written before they had files, an inf or an environment still read.
TEST(PackageState, OlderStateFilesReadWithDefaults) {
    // Missing fields take their defaults; afterwards, a full state survives a round trip, and
    // fields of the wrong type are refused as corrupt.
    const auto state = detail::Parse(
        R"({"drivers": [{"name": "Orvanta HVQ-9"}], "monitors": [{"name": "M", "library": "m.so"}]})");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->drivers[0].environment, "Windows x64");
    EXPECT_TRUE(state->drivers[0].files.empty());
    EXPECT_EQ(state->drivers[0].inf, "");
    EXPECT_EQ(state->monitors[0].environment, "Windows x64");
    detail::State s;
    s.drivers.push_back({"D", "Windows x64", {"a.so", "b/c"}, "oem3.inf"});
    s.monitors.push_back({"M", "m.so", "Windows x64"});
    const auto back = detail::Parse(detail::Serialise(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->drivers[0].files, (std::vector<std::string>{"a.so", "b/c"}));
    EXPECT_EQ(back->drivers[0].inf, "oem3.inf");
    EXPECT_EQ(detail::Parse(R"({"drivers": [{"name": "D", "files": [1]}]})").error(),
              kErrorFileCorrupt);
    EXPECT_EQ(detail::Parse(R"({"drivers": [{"name": "D", "files": "a"}]})").error(),
              kErrorFileCorrupt);
}

// The entry as the installer reaches it: the module by absolute path, then its program twin.

TEST_F(PackageTest, ModuleEntryInstallsFromTheCurrentFolder) {
    // HVQ9_PRINTUI_MODULE and HVQ9_PRINTUI_PROGRAM are paths supplied by the build.
    void* module = ::dlopen(HVQ9_PRINTUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    using Entry = std::uint32_t (*)(void*, void*, const char16_t*, int);
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "PrintUIEntryW"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(::dlsym(module, "_ZN2hv7spooler6SystemEv"), nullptr);  // one export only
    {
        // The entry resolves the relative inf against the current folder, so the test runs it from
        // inside the package.
        hvtest::CurrentFolder here(package);
        EXPECT_EQ(
            entry(nullptr, nullptr, u"/ia /m \"Orvanta HVQ-9\" /f \".\\HVQ-9.inf\" /h \"x64\"", 5),
            0u);
        // An incomplete or null command string fails with kErrorInvalidParameter, and no driver is
        // added.
        EXPECT_EQ(entry(nullptr, nullptr, u"/ia /m", 5), kErrorInvalidParameter);
        EXPECT_EQ(entry(nullptr, nullptr, nullptr, 5), kErrorInvalidParameter);
    }
    ::dlclose(module);
    ASSERT_EQ(api.EnumDrivers()->size(), 1u);
    EXPECT_EQ(api.EnumDrivers()->front().inf, "oem0.inf");
}

// Runs the program with dir as its current folder and returns its exit code, or -1 if it could not
// be spawned or did not exit normally. args is taken by value so argv can point at writable
// strings that live until waitpid returns.
int RunTwin(const fs::path& dir, std::vector<std::string> args) {
    hvtest::CurrentFolder here(dir);
    args.insert(args.begin(), HVQ9_PRINTUI_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, HVQ9_PRINTUI_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PackageTest, ProgramTwinInstallsAndNamesItsFailures) {
    // Exit codes as expected here: 0 for help and success, 2 for arguments that do not parse, 1
    // for a refused install.
    EXPECT_EQ(RunTwin(package, {"--help"}), 0);
    EXPECT_EQ(RunTwin(package, {"/ia", "/m"}), 2);
    EXPECT_EQ(RunTwin(package, {"/ia", "/m", "Orvanta HVQ-2", "/f", "HVQ-9.inf"}), 1);
    EXPECT_TRUE(api.EnumDrivers()->empty());
    // The same check as the installer's: a table the engine reads left out.
    Drop("HVQ9_HR.zna");
    EXPECT_EQ(RunTwin(package, {"/ia", "/m", "Orvanta HVQ-9", "/f", "HVQ-9.inf"}), 1);
    EXPECT_TRUE(api.EnumDrivers()->empty());
    // SetUp writes the dropped table and the manifest again, so the last run installs a complete
    // package.
    SetUp();
    EXPECT_EQ(RunTwin(package, {"/ia", "/m", "Orvanta HVQ-9", "/f", ".\\HVQ-9.inf", "/h", "x64"}),
              0);
    EXPECT_EQ(api.EnumDrivers()->size(), 1u);
}

}  // namespace
