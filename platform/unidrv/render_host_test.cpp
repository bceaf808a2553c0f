/*
 * Checks a host that reads a printer's model file, loads the render plug-in it names from the
 * driver folder, drives one page through it in bands and delivers the result to a file port. SetUp
 * copies the test plug-in into the driver folder, loads it to get a control object that sets
 * plug-in options and logs every call, writes the model, and registers the driver, a port writing
 * to out_, and the printer. Most tests print a Pattern page through RenderDriver and then compare
 * the call log, the JobReport and the parsed output file. Other tests cover core DDI dispatch,
 * module unloading, devmode merging, and the refusal of unknown printers and of unsuitable or
 * exposed plug-ins.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <type_traits>

#include "platform/com/loader.h"
#include "platform/folders.h"
#include "platform/unidrv/render_host.h"
#include "platform/unidrv/render_interface.h"
#include "platform/unidrv/stored_devmode.h"
#include "test_plugin.h"
#include "test_plugin_output.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::unidrv;
using hv::com::ComPtr;

// WriteModel names the model file after this driver, so the driver registered in SetUp and the
// model the host reads stay linked through it.
constexpr const char* kDriver = "Test Driver";
constexpr const char* kPrinter = "Test Printer";
// Platen 30 x 21 pixels: bands 32 pixels wide (white beyond 30).
constexpr std::int32_t kWidth = 30, kHeight = 21;

// Rows of a page: a colour per line and column, white lines 5 to 8 and from 15 on.
class Pattern final : public PageSource {
  public:
    static bool White(std::int32_t y) { return (y >= 5 && y <= 8) || y >= 15; }
    static std::uint8_t Value(std::int32_t x, std::int32_t y, int c) {
        // For example, x 2, y 1, colour 0 gives 2*7+1*3+0 = 17. The largest painted value, at x
        // 29, y 14, c 2, is 247, so the cast never wraps. Columns 30 and 31 pad the band out to 32
        // and stay white.
        return x >= kWidth || White(y) ? 0xFF : static_cast<std::uint8_t>(x * 7 + y * 3 + c);
    }
    // Fills count rows of 32 pixels with 3 bytes each. Returning false for a top of 15 or more
    // leaves out untouched and marks the band white. Rows 5 to 8 are still written as 0xFF, yet
    // bands holding only them are expected to come out blank.
    bool Rows(std::int32_t top, std::int32_t count, std::uint8_t* out) override {
        if (top >= 15)
            return false;  // known white
        for (std::int32_t y = top; y < top + count; ++y)
            for (std::int32_t x = 0; x < 32; ++x)
                for (int c = 0; c < 3; ++c)
                    *out++ = Value(x, y, c);
        return true;
    }
};

// Every printer goes to FILE1:, the port that SetUp points at out_.
hv::spooler::Status AddPrinter(const std::string& name, const std::string& driver) {
    hv::spooler::PrinterInfo p;
    p.name = name;
    p.port = "FILE1:";
    p.driver = driver;
    return hv::spooler::System().AddPrinter(p);
}

class RenderHost : public ::testing::Test {
  protected:
    // The module must be copied before it is loaded, and the model and port must exist before the
    // printer that uses them is added.
    void SetUp() override {
        // The test talks to the very module the host loads from the driver folder.
        const fs::path dir = hv::folders::DriverDir();
        fs::create_directories(dir);
        // copy_file with default options fails if the target already exists.
        fs::copy_file(HVQ9_TEST_PLUGIN, dir / "TestRender.so");
        std::string why;
        // This loaded module and the one the host loads are the same file, so control_ sees the
        // calls the host causes.
        module_ = hv::com::Module::Load(dir / "TestRender.so", &why);
        ASSERT_TRUE(module_) << why;
        ASSERT_EQ(hv::com::CreateInstance(*module_, kCLSID_TestPluginControl,
                                          kIID_TestPluginControl, control_),
                  hv::com::S_OK);
        // Options go back to their defaults and the log is emptied, so each test starts with an
        // empty log.
        control_->SetOptions({});
        control_->Clear();
        // Each resolution line's second number, 100 or 105, shows up among the job's commands when
        // that resolution is chosen. The tiny form gives the 30 x 21 platen.
        WriteModel(
            "render-plugin TestRender.so\n"
            "resolution 1 100 1200 1200\nresolution 2 105 1200 900\n"
            "form 0 30 21 tiny   # 30 x 21 pixels\nform 4 64 64 square\n");
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({kDriver}));
        hv::spooler::PortInfo port;
        port.name = "FILE1:";
        port.monitor = "Local Port";
        // Delivered reads back whatever the job sends through FILE1: from this file.
        port.file = out_.string();
        ASSERT_TRUE(api.AddPort(port));
        ASSERT_TRUE(AddPrinter(kPrinter, kDriver));
    }

    // Overwrites the model, and the next RenderDriver::Open reads the new text.
    void WriteModel(const std::string& text) {
        hvtest::WriteFile(hv::folders::DriverDir() / (std::string(kDriver) + ".model"), text);
    }
    // Needs Administer access to change the printer. The stored devmode takes effect at the next
    // RenderDriver::Open.
    void StoreDevMode(const std::vector<std::uint8_t>& bytes) {
        auto& api = hv::spooler::System();
        auto h = api.OpenPrinter(kPrinter, hv::spooler::Access::Administer);
        ASSERT_TRUE(h);
        hv::spooler::PrinterChanges c;
        c.devmode = bytes;
        ASSERT_TRUE(api.SetPrinter(h.value(), c));
    }

    // Opens a fresh driver on each call. If the open fails, its status is returned and no page is
    // printed. An empty document name becomes "page one", which shows up in DrvStartDoc and in the
    // DOC line.
    HostStatus Print(JobReport& report, std::int32_t bandHeight = 7, JobRequest request = {}) {
        HostStatus status;
        auto driver = RenderDriver::Open(hv::spooler::System(), kPrinter, {bandHeight}, &status);
        if (!driver)
            return status;
        Pattern page;
        if (request.document.empty())
            request.document = "page one";
        return driver->PrintPage(page, request, &report);
    }

    // A job that delivered nothing, or whose file is gone, reads as an empty string.
    std::string Delivered() const {
        std::error_code ec;
        return fs::exists(out_, ec) ? hvtest::ReadFile(out_) : std::string();
    }

    // The calls of the log that make up the job's sequence.
    std::vector<std::string> Sequence() {
        // Leaves out calls whose number depends on band height or options, so one expected
        // sequence fits every height. rfind with position 0 is a prefix test.
        std::vector<std::string> out;
        for (const std::string& c : control_->Calls()) {
            if (c.rfind("GetImplementedMethod", 0) != 0 && c.rfind("WritePrinter", 0) != 0 &&
                c.rfind("ImageProcessing", 0) != 0 && c.rfind("DrvNextBand", 0) != 0)
                out.push_back(c);
        }
        return out;
    }

    hvtest::TempRoot root_;
    // Declared after root_, so root_ is already built when this is initialised.
    fs::path out_ = root_.path() / "spooler" / "out.prn";  // beneath the root, only there
    std::unique_ptr<hv::com::Module> module_;
    ComPtr<TestPluginControl> control_;
};

// Calls a DDI function with the device for its Surface* and DevObj* parameters, zeros elsewhere.
template <class R, class... A>
R CallWith(R (*f)(A...), DevObj* devobj, Surface* surface) {
    // A template lambda picks each argument by its parameter type, and every other type is
    // value-initialised to zero or null.
    const auto arg = [&]<class T>(std::type_identity<T>) -> T {
        if constexpr (std::is_same_v<T, Surface*>) {
            return surface;
        } else if constexpr (std::is_same_v<T, DevObj*>) {
            return devobj;
        } else {
            return T{};
        }
    };
    // The pack expands to one argument per parameter of f.
    return f(arg(std::type_identity<A>{})...);
}

// HVQ9_DDI_FUNCTIONS expands the macro once per DDI entry. Each function found by its index must
// record exactly that index on the recorder reached through devobj.core.
TEST(CoreDdi, EveryIndexHasAFunctionThatRecordsItsCall) {
    const DrvEnableData& core = CoreDdiFunctions();
    ASSERT_EQ(core.count, kDdiFunctionCount);
    EXPECT_EQ(core.count, 29u);
    DdiRecorder recorder;
    DevObj devobj;
    devobj.core = &recorder;
    Surface surface{&devobj, 8, 8};
#define HVQ9_CALL_CORE(index, name, result, params)                        \
    recorder.calls.clear();                                                \
    CallWith(FromDdi<Pfn##name>(FindDdi(core, index)), &devobj, &surface); \
    EXPECT_EQ(recorder.calls, std::vector<std::uint32_t>{index}) << #name;
    HVQ9_DDI_FUNCTIONS(HVQ9_CALL_CORE)
#undef HVQ9_CALL_CORE
}

TEST_F(RenderHost, RunsTheJobScriptAndCoversEveryLineOnceForEachBandHeight) {
    for (const std::int32_t height : {1, 7, 128}) {
        SCOPED_TRACE(height);
        control_->Clear();
        std::error_code ec;
        fs::remove(out_, ec);
        JobReport report;
        const HostStatus s = Print(report, height);
        ASSERT_TRUE(s.ok()) << s.message;
        // The job's own commands come in this order: 10 before the document's settings, 100 for
        // resolution 1, 200 for form 0, then 21 and 11 at page and document end.
        EXPECT_EQ(report.commands, (std::vector<std::uint32_t>{10, 100, 200, 21, 11}));
        EXPECT_EQ(Sequence(),
                  (std::vector<std::string>{
                      "PublishDriverInterface", "DevMode size", "DevMode default", "EnableDriver",
                      "EnablePDEV Test Printer 32x21", "DrvStartDoc page one", "CommandCallback 10",
                      "CommandCallback 100", "CommandCallback 200", "DrvStartPage",
                      "DrvStartBanding", "DrvSendPage", "CommandCallback 21", "DrvEndDoc",
                      "CommandCallback 11", "DisablePDEV", "DisableDriver", "Destroyed"}));
        // The plug-in's hooks reached the core's own functions.
        EXPECT_EQ(std::count(report.coreDdiCalls.begin(), report.coreDdiCalls.end(), kDrvNextBand),
                  report.bands);
        EXPECT_EQ(std::count(report.coreDdiCalls.begin(), report.coreDdiCalls.end(), kDrvStartDoc),
                  1);

        const TestOutput out = ParseTestPluginOutput(Delivered());
        // Asserted first so that lines[0] and lines[1] can be indexed safely.
        ASSERT_EQ(out.lines.size() >= 6, true);
        EXPECT_EQ(out.lines[0], "DOC page one");
        EXPECT_EQ(out.lines[1], "CMD 10");
        std::int32_t next = 0;
        for (const TestBand& b : out.bands) {
            EXPECT_EQ(b.top, next);
            EXPECT_EQ(b.width, 32);
            bool white = true;
            for (std::int32_t y = b.top; y < b.top + b.height; ++y)
                white = white && Pattern::White(y);
            EXPECT_EQ(b.blank, white) << "band at " << b.top;
            // Only bands that are not blank carry rows. Their pixels, padding columns included,
            // must match Pattern exactly.
            for (std::int32_t y = 0; !b.blank && y < b.height; ++y)
                for (std::int32_t x = 0; x < 32; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(static_cast<std::uint8_t>(b.rows[(y * 32 + x) * 3 + c]),
                                  Pattern::Value(x, b.top + y, c));
            next = b.top + b.height;
        }
        EXPECT_EQ(next, kHeight);
        EXPECT_EQ(static_cast<std::int32_t>(out.bands.size()), report.bands);
        // Rounded-up division: (21+7-1)/7 = 3 and (21+128-1)/128 = 1.
        EXPECT_EQ(out.bands.size(), static_cast<std::size_t>((kHeight + height - 1) / height));
    }
}

TEST_F(RenderHost, SpoolBytesPassThroughWritePrinterOnlyWhenThePluginHasIt) {
    std::string bytes[2];
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes);
        control_->SetOptions({writes, -1});
        control_->Clear();
        JobReport report;
        ASSERT_TRUE(Print(report).ok());
        std::uint64_t through = 0;
        // Each log entry is "WritePrinter " followed by a byte count, a 13-character prefix that
        // substr skips.
        for (const std::string& c : control_->Calls())
            if (c.rfind("WritePrinter ", 0) == 0)
                through += std::stoull(c.substr(13));
        // The bool indexes the array, so writes true goes to bytes[1].
        bytes[writes] = Delivered();
        EXPECT_EQ(report.bytes, bytes[writes].size());
        EXPECT_EQ(through, writes ? bytes[writes].size() : 0);
    }
    // The delivered bytes are the same whether they passed through the plug-in's WritePrinter or
    // not.
    EXPECT_EQ(bytes[0], bytes[1]);
}

// Releasing control_ leaves plugin as the only live object, which keeps the module busy until its
// scope ends.
TEST_F(RenderHost, ModuleMayUnloadAfterTheLastRelease) {
    {
        ComPtr<RenderPlugin> plugin;
        ASSERT_EQ(
            hv::com::CreateInstance(*module_, kCLSID_OemRenderPlugin, kIID_RenderPlugin, plugin),
            hv::com::S_OK);
        control_.Reset();
        EXPECT_EQ(module_->CanUnloadNow(), hv::com::S_FALSE);
    }
    EXPECT_EQ(module_->CanUnloadNow(), hv::com::S_OK);
    // A whole job leaves no object behind: the host released the plug-in, the plug-in the helper.
    JobReport report;
    // A full job run after that must also leave the module free to unload.
    ASSERT_TRUE(Print(report).ok());
    EXPECT_EQ(module_->CanUnloadNow(), hv::com::S_OK);
}

// A stored private part of 20 bytes whose own size claims 64: the plug-in sees 20.
TEST_F(RenderHost, StoredPrivateDevModeReachesThePluginThroughItsMergeOnly) {
    // Builds stored private bytes: the first 16 hold ownSize, signature, 1 and value, cut short to
    // stored, with the rest zero.
    const auto record = [](std::uint32_t ownSize, std::uint32_t signature, std::uint32_t value,
                           std::size_t stored) {
        std::vector<std::uint8_t> p(stored, 0);
        const std::uint32_t fields[] = {ownSize, signature, 1, value};
        std::memcpy(p.data(), fields, std::min(stored, sizeof fields));
        return p;
    };
    // The size the plug-in's merge sees is the stored length, never the claimed one. With a
    // foreign signature the merge keeps the default value 7.
    const struct {
        const char* what;
        std::vector<std::uint8_t> stored;
        const char* merge;
        std::uint32_t value;
    } cases[] = {
        {"shorter, claims more", record(64, kTestPluginSignature, 42, 20), "DevMode merge in=20",
         42},
        {"longer", record(100, kTestPluginSignature, 9, 100), "DevMode merge in=100", 9},
        {"another signature", record(64, 0x12345678, 42, 64), "DevMode merge in=64", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PublicDevMode pub;
        pub.copies = 2;
        StoreDevMode(EncodeDevMode(pub, c.stored));
        control_->Clear();
        JobReport report;
        ASSERT_TRUE(Print(report).ok());
        const auto calls = control_->Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.merge), calls.end());
        // Whatever was stored, the merged result has the plug-in's own size, and its own size
        // field says so.
        ASSERT_EQ(report.privateDevMode.size(), kTestPluginDevModeSize);
        std::uint32_t fields[4];
        std::memcpy(fields, report.privateDevMode.data(), sizeof fields);
        EXPECT_EQ(fields[0], kTestPluginDevModeSize);
        EXPECT_EQ(fields[3], c.value);
        // What the stored record did not hold keeps the default.
        EXPECT_TRUE(std::all_of(report.privateDevMode.begin() + 20, report.privateDevMode.end(),
                                [](std::uint8_t v) { return v == 0; }));
        const TestOutput out = ParseTestPluginOutput(Delivered());
        EXPECT_NE(
            std::find(out.lines.begin(), out.lines.end(), "DEVMODE " + std::to_string(c.value)),
            out.lines.end());
        // The public part's copies reach the output alongside the private value.
        EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "COPIES 2"), out.lines.end());
    }
}

// Form 4 is 64 x 64, and at 1200 x 900 the requested band height 7 is rounded to the even height
// 8.
TEST_F(RenderHost, PublicDevModeChoosesFormResolutionAndCopies) {
    PublicDevMode pub;
    pub.formIndex = 4;
    pub.resolutionOption = 2;  // 900 lines per inch: bands of even heights
    pub.copies = 5;
    StoreDevMode(EncodeDevMode(pub, {}));
    HostStatus status;
    auto driver = RenderDriver::Open(hv::spooler::System(), kPrinter, {7}, &status);
    ASSERT_TRUE(driver) << status.message;
    EXPECT_EQ(driver->geometry().bandHeight, 8);
    EXPECT_EQ(driver->geometry().bandWidth, 64);
    EXPECT_EQ(driver->geometry().pageHeight, 64);
    JobReport report;
    // The request's 3 copies, not the stored 5, are what reach the output.
    JobRequest request{"copies", 3, nullptr};
    ASSERT_TRUE(Print(report, 7, request).ok());
    // Commands 105 and 204 take the places of 100 and 200.
    EXPECT_EQ(report.commands, (std::vector<std::uint32_t>{10, 105, 204, 21, 11}));
    const TestOutput out = ParseTestPluginOutput(Delivered());
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "COPIES 3"), out.lines.end());

    // Values the model does not know fall back to its defaults.
    pub.formIndex = 9;
    pub.resolutionOption = 77;
    pub.copies = 0;
    StoreDevMode(EncodeDevMode(pub, {}));
    // With no band height given, Open chooses 128.
    driver = RenderDriver::Open(hv::spooler::System(), kPrinter, {}, &status);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->geometry().form.index, 0);
    EXPECT_EQ(driver->geometry().resolution.code, 1);
    EXPECT_EQ(driver->publicDevMode().copies, 1);
    EXPECT_EQ(driver->geometry().bandHeight, 128);
}

TEST_F(RenderHost, FailedBandEndsThePageAndSendsNothing) {
    control_->SetOptions({true, 1});
    JobReport report;
    const HostStatus s = Print(report);
    EXPECT_EQ(s.error, HostError::kPlugin);
    EXPECT_EQ(s.hr, hv::com::E_FAIL);
    EXPECT_NE(s.message.find("ImageProcessing at line 7"), std::string::npos) << s.message;
    // The page and document end commands still run, and Destroyed comes last. Nothing reaches the
    // file, and no job is left queued.
    const auto seq = Sequence();
    EXPECT_NE(std::find(seq.begin(), seq.end(), "CommandCallback 21"), seq.end());
    EXPECT_NE(std::find(seq.begin(), seq.end(), "CommandCallback 11"), seq.end());
    EXPECT_EQ(seq.back(), "Destroyed");
    EXPECT_EQ(Delivered(), "");
    auto& api = hv::spooler::System();
    auto h = api.OpenPrinter(kPrinter, hv::spooler::Access::Use);
    ASSERT_TRUE(h);
    EXPECT_TRUE(api.EnumJobs(h.value())->empty());
}

// Link.so is a symlink to a copy outside the driver folder. The driver "../Test Driver" and the
// model's "../TestRender.so" both climb out of it, and Missing.so does not exist.
TEST_F(RenderHost, RefusesPrintersAndDriversWithoutARenderPlugin) {
    auto& api = hv::spooler::System();
    const fs::path outside = root_.path() / "elsewhere.so";
    fs::copy_file(HVQ9_TEST_PLUGIN, outside);
    fs::create_symlink(outside, hv::folders::DriverDir() / "Link.so");
    ASSERT_TRUE(api.AddDriver({"No Model"}));
    ASSERT_TRUE(api.AddDriver({"../Test Driver"}));
    ASSERT_TRUE(AddPrinter("P2", "No Model"));
    ASSERT_TRUE(AddPrinter("P3", "../Test Driver"));
    const struct {
        const char* printer;
        const char* model;  // null: keep
        HostError error;
        const char* text;
    } cases[] = {
        {"Nobody", nullptr, HostError::kUnknownPrinter, "Nobody"},
        {"P2", nullptr, HostError::kNoRenderPlugin, "No Model.model: no such file"},
        {"P3", nullptr, HostError::kNoRenderPlugin, "does not name a file"},
        {kPrinter, "render-plugin Missing.so\nresolution 1 100 1200 1200\nform 0 8 8 x\n",
         HostError::kNoRenderPlugin, "has no render plug-in"},
        {kPrinter, "render-plugin Link.so\nresolution 1 100 1200 1200\nform 0 8 8 x\n",
         HostError::kNoRenderPlugin, "has no render plug-in"},
        {kPrinter, "render-plugin ../TestRender.so\n", HostError::kNoRenderPlugin,
         "line 1: render-plugin needs a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        // Cases with a model overwrite the current one, and later cases do not restore it.
        if (c.model)
            WriteModel(c.model);
        HostStatus status;
        EXPECT_EQ(RenderDriver::Open(api, c.printer, {}, &status), nullptr);
        EXPECT_EQ(status.error, c.error);
        EXPECT_NE(status.message.find(c.text), std::string::npos) << status.message;
    }
}

// A plug-in that another user could have put in place is never loaded: neither one of another
// owner nor one in a folder others may write.
TEST_F(RenderHost, RefusesAPluginAnotherUserCouldHaveChanged) {
    auto& api = hv::spooler::System();
    const fs::path dir = hv::folders::DriverDir();
    const fs::path plugin = dir / "TestRender.so";
    struct Case {
        const char* what;
        fs::path at;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* fault;
    };
    const Case cases[] = {
        {"a module of another owner", plugin,
         [&] { ASSERT_EQ(::chown(plugin.c_str(), 54321, 0), 0); },
         [&] { ASSERT_EQ(::chown(plugin.c_str(), ::geteuid(), 0), 0); },
         " is owned by user 54321, not by you: remove it or set HVQ9_ROOT"},
        {"a driver folder its group may write", dir,
         [&] { ASSERT_EQ(::chmod(dir.c_str(), 0770), 0); },
         [&] { ASSERT_EQ(::chmod(dir.c_str(), 0700), 0); }, " is writable by its group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // chown to another user needs root, so that case runs only as root.
        if (::geteuid() != 0 && c.at == plugin)
            continue;  // only root can give a file away
        // After spoiling, the open must fail. After mending, it must succeed again, which shows
        // the refusal came from the spoiled item alone.
        c.spoil();
        HostStatus status;
        EXPECT_EQ(RenderDriver::Open(api, kPrinter, {}, &status), nullptr);
        EXPECT_EQ(status.error, HostError::kNoRenderPlugin);
        // The message starts with the offending path, followed by the fault.
        EXPECT_NE(status.message.find(c.at.string() + c.fault), std::string::npos)
            << status.message;
        c.mend();
        EXPECT_NE(RenderDriver::Open(api, kPrinter, {}, &status), nullptr) << status.message;
    }
}

}  // namespace
