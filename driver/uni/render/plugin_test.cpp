// The plug-in's component as the core sees it: class factory and unloading, the answers of
// GetInfo and GetImplementedMethod, the commands, the buffered spool writes and the DDI hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "driver/common/resolution.h"
#include "fake_device.h"
#include "platform/folders.h"
#include "platform/unidrv/render_host.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace {

using namespace hv::com;
using namespace hv::unidrv;
using unitest::Device;
namespace dm = drvcommon::dm;

// Creates through the class factory as the core does. EXPECT is used rather than ASSERT, so a
// failure still returns a possibly empty pointer, which callers check.
ComPtr<RenderPlugin> Create() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(hvuni::GetClassObject(&kCLSID_OemRenderPlugin, &IID_IClassFactory, factory.out()),
              S_OK);
    ComPtr<RenderPlugin> plugin;
    EXPECT_EQ(factory->CreateInstance(nullptr, kIID_RenderPlugin, plugin.out()), S_OK);
    return plugin;
}

TEST(RenderPluginServer, ServesOnlyTheRenderClassAndStaysWhileObjectsLive) {
    // A non-null starting value shows that the rejected request clears out.
    void* out = reinterpret_cast<void*>(1);
    const Guid other = MakeGuid("{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(hvuni::GetClassObject(&other, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // The module is free to unload before any object exists.
    EXPECT_EQ(hvuni::CanUnloadNow(), S_OK);
    {
        ComPtr<RenderPlugin> plugin = Create();
        ASSERT_TRUE(plugin);
        EXPECT_EQ(hvuni::CanUnloadNow(), S_FALSE);
        // The plug-in object does not also answer as a class factory.
        EXPECT_EQ(plugin->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    // The factory was already released inside Create, so ending the plug-in brings the count back
    // to zero.
    EXPECT_EQ(hvuni::CanUnloadNow(), S_OK);
}

TEST(RenderPluginServer, GetInfoAnswers) {
    struct Case {
        std::uint32_t mode;
        std::uint32_t size;
        bool neededPointer;
        HRESULT hr;
        std::uint32_t needed;
        std::uint32_t value;
    };
    // A buffer one byte short fails but still reports 4. The publisher reports 8 and always fails.
    // An unknown mode leaves needed at 0, and a null needed pointer fails at once. value stays 0
    // wherever nothing is written.
    const Case cases[] = {
        {kGetInfoSignature, 4, true, S_OK, 4, 0x4D534654},
        {kGetInfoVersion, 4, true, S_OK, 4, 1},
        {kGetInfoSignature, 3, true, E_FAIL, 4, 0},
        {kGetInfoPublisher, 8, true, E_FAIL, 8, 0},
        {kGetInfoInterfaceVersion, 4, true, E_FAIL, 0, 0},
        {kGetInfoVersion, 4, false, E_FAIL, 0, 0},
    };
    auto plugin = Create();
    for (const Case& c : cases) {
        std::uint32_t value = 0, needed = 0;
        EXPECT_EQ(plugin->GetInfo(c.mode, &value, c.size, c.neededPointer ? &needed : nullptr),
                  c.hr)
            << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        EXPECT_EQ(value, c.value) << c.mode;
    }
}

TEST(RenderPluginServer, ImplementedMethodsAreNamedExactly) {
    auto plugin = Create();
    for (const char* yes : {"DisableDriver", "TTYGetInfo", "ImageProcessing", "WritePrinter",
                            "CommandCallback", "DevMode", "FilterGraphics"})
        EXPECT_EQ(plugin->GetImplementedMethod(yes), S_OK) << yes;
    // Letter case, a suffix, a trailing space and the empty string all miss. Real methods that are
    // not in the list are also answered S_FALSE.
    for (const char* no : {"", "ttygetinfo", "WritePrinter2", "GetImplementedMethod",
                           "PublishDriverInterface", "ResetPDEV "})
        EXPECT_EQ(plugin->GetImplementedMethod(no), S_FALSE) << no;
    EXPECT_EQ(plugin->GetImplementedMethod(nullptr), S_FALSE);
}

class Plugin : public ::testing::Test {
  protected:
    // SetUp runs in the core's order: publish the helper, enable the driver, enable the device
    // with the core's table, then store the record in the device object.
    void SetUp() override {
        plugin_ = Create();
        ASSERT_EQ(plugin_->PublishDriverInterface(d_.helper), S_OK);
        DrvEnableData hooks;
        ASSERT_EQ(plugin_->EnableDriver(kDdiEngineVersion, sizeof hooks, &hooks), S_OK);
        hooks_ = hooks;
        DevInfo info;
        void* pdev = nullptr;
        ASSERT_EQ(plugin_->EnablePDEV(&d_.devobj, u"HVQ-9", 0, nullptr, nullptr, &info,
                                      &CoreDdiFunctions(), &pdev),
                  S_OK);
        EXPECT_EQ(info.graphicsCaps & kGraphicsCapsPlugInBands, kGraphicsCapsPlugInBands);
        d_.devobj.pdevOEM = pdev;
        // The device's core points at the recorder, which notes each call that reaches the core's
        // functions.
        d_.devobj.core = &recorder_;
    }
    void TearDown() override {
        plugin_->DisablePDEV(&d_.devobj);
        plugin_->DisableDriver();
        // Only a test that swapped in the scripted engine puts the real one back.
        if (engine_) {
            hvuni::UseEngine(hvuni::RealEngine());
            unitest::FakeEngine::current = nullptr;
        }
    }
    // The scripted engine behind the engine table until the test ends, with the driver folder's
    // platen list the first band reads.
    unitest::FakeEngine& UseFakeEngine() {
        // Only the platen list is copied into the driver folder under the temporary root; the
        // first band reads it from there.
        for (const auto& f : driverdata::DriverFiles()) {
            if (f.name == drvcommon::kPlatenListFile)
                hvtest::WriteFile(hv::folders::DriverDir() / f.name,
                                  std::string(f.bytes.begin(), f.bytes.end()));
        }
        engine_ = std::make_unique<unitest::FakeEngine>();
        unitest::FakeEngine::current = engine_.get();
        // The scripted engine's functions replace the engine table until TearDown restores the
        // real one.
        hvuni::UseEngine(unitest::FakeEngine::kFunctions);
        return *engine_;
    }
    // A band of 16 x 4 pixels at the page's top, as the core hands it over.
    HRESULT Band() {
        // 16 pixels × 3 bytes × 4 rows = 192 bytes, all filled with 0x40.
        std::vector<std::uint8_t> rows(16 * 3 * 4, 0x40);
        // Only width and height are set; they are what the engine checks below receive.
        BitmapInfoHeader header;
        header.biWidth = 16;
        header.biHeight = 4;
        BandParams band;
        std::int32_t consumed = 0;
        return plugin_->ImageProcessing(&d_.devobj, rows.data(), &header, nullptr, 0, &band,
                                        &consumed);
    }
    hvuni::OemPdev& Pdev() { return *static_cast<hvuni::OemPdev*>(d_.devobj.pdevOEM); }
    // A new device context on `devobj`, as the core starts one: its OEMPDEV, or null.
    hvuni::OemPdev* EnablePdev(DevObj& devobj) {
        DevInfo info;
        void* pdev = nullptr;
        EXPECT_EQ(plugin_->EnablePDEV(&devobj, u"HVQ-9", 0, nullptr, nullptr, &info,
                                      &CoreDdiFunctions(), &pdev),
                  S_OK);
        devobj.pdevOEM = pdev;
        return static_cast<hvuni::OemPdev*>(pdev);
    }
    // result starts at -1, so the check shows the callback set it to 0.
    void Command(std::uint32_t id) {
        std::int32_t result = -1;
        EXPECT_EQ(plugin_->CommandCallback(&d_.devobj, id, 0, nullptr, &result), S_OK);
        EXPECT_EQ(result, 0);
    }

    hvtest::TempRoot root_;
    Device d_;
    DdiRecorder recorder_;
    ComPtr<RenderPlugin> plugin_;
    DrvEnableData hooks_;
    std::unique_ptr<unitest::FakeEngine> engine_;
};

TEST_F(Plugin, CommandsSetTheBandGridAndThePlaten) {
    struct Case {
        std::uint32_t id;
        std::int32_t resolution;  // DEVMODE resolution code
        std::int32_t across, down, platen;
    };
    // 9 in the band-grid fields and 0 in the platen are markers. A case that expects 9 and 9 shows
    // the command left the grid alone, as 150, 199, 200, 205 and 10 do. Only 200 and 205 set the
    // platen, and 10 changes nothing at all.
    const Case cases[] = {
        {100, 1, 3, 3, 0},   {105, 2, 3, 4, 0}, {108, 3, 3, 0, 0}, {110, 4, 3, 3, 0},
        {111, 5, 0, 0, 0},   {150, 2, 9, 9, 0}, {199, 2, 9, 9, 0}, {200, 2, 9, 9, 200},
        {205, 2, 9, 9, 205}, {10, 2, 9, 9, 0},
    };
    for (const Case& c : cases) {
        d_.devmode.SetI32(dm::kResolution, c.resolution);
        Pdev().records.settings.horizontalClass = 9;
        Pdev().records.settings.verticalCode = 9;
        Pdev().platenId = 0;
        Command(c.id);
        EXPECT_EQ(Pdev().records.settings.horizontalClass, c.across) << c.id;
        EXPECT_EQ(Pdev().records.settings.verticalCode, c.down) << c.id;
        EXPECT_EQ(Pdev().platenId, c.platen) << c.id;
    }
}

// The engine is opened with the table's engine pair and quality variant for every code, whatever
// the band-grid command set before the first band.
TEST_F(Plugin, TheEngineReceivesTheResolutionTablesEnginePairForEveryCode) {
    unitest::FakeEngine& engine = UseFakeEngine();
    struct Case {
        std::int32_t code;
        std::uint32_t command;
        std::int32_t across, down, quality;  // what the engine receives
    };
    // Code 9 lies outside the table and is opened like code 1. The quality variant is the only
    // field that differs between codes 1, 4 and 5.
    const Case cases[] = {
        {0, 100, 0, 0, 1}, {1, 100, 3, 3, 1}, {2, 105, 3, 4, 1}, {3, 108, 3, 0, 1},
        {4, 110, 3, 3, 0}, {5, 111, 3, 3, 2}, {9, 100, 3, 3, 1},  // outside: the default code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh record for each case makes the next band the first band again.
        plugin_->DisablePDEV(&d_.devobj);
        ASSERT_TRUE(EnablePdev(d_.devobj));
        d_.devmode.SetI32(dm::kResolution, c.code);
        const drvcommon::ResolutionRow& row = drvcommon::ResolutionOf(c.code);
        Command(c.command);
        const drvcommon::ResolutionPair set{Pdev().records.settings.horizontalClass,
                                            Pdev().records.settings.verticalCode};
        // Before the band the record holds the command pair the band-grid command set.
        EXPECT_EQ(set, drvcommon::CommandPairOf(c.code));
        Command(203);
        // The count is cleared so the band alone must open the engine exactly once.
        engine.opens = 0;
        EXPECT_EQ(Band(), S_OK);
        ASSERT_EQ(engine.opens, 1);
        ASSERT_FALSE(engine.bands.empty());
        EXPECT_EQ(engine.bands.back().height, 4);  // the core's band header reaches the engine
        EXPECT_EQ(engine.width, 16);
        // The engine is opened with the table row's engine pair, not with the command pair set
        // above.
        EXPECT_EQ(engine.settings.horizontalClass, c.across);
        EXPECT_EQ(engine.settings.verticalCode, c.down);
        EXPECT_EQ(engine.settings.qualityVariant, c.quality);
        EXPECT_EQ(engine.settings.horizontalClass, row.engine.horizontalClass);
        EXPECT_EQ(engine.settings.verticalCode, row.engine.verticalCode);
        // The page end closes the engine before the next case builds a new record.
        Command(kCommandPageEnd);
    }
}

// ResetPDEV hands the open page (engine, streams) to the new device context: the old one lets
// go of nothing when it ends, the new one closes the engine once.
TEST_F(Plugin, ResetPdevMovesThePageAndNothingIsClosedTwice) {
    unitest::FakeEngine& engine = UseFakeEngine();
    // The first band opens the engine and the streams on the fixture's device.
    ASSERT_EQ(Band(), S_OK);
    ASSERT_EQ(engine.opens, 1);
    ASSERT_NE(Pdev().engine, nullptr);
    ASSERT_NE(Pdev().streams, nullptr);

    Device next;
    hvuni::OemPdev* pdev = EnablePdev(next.devobj);
    ASSERT_TRUE(pdev);
    EXPECT_EQ(plugin_->ResetPDEV(&d_.devobj, &next.devobj), S_OK);
    auto& moved = *pdev;
    EXPECT_EQ(Pdev().engine, nullptr);
    EXPECT_EQ(Pdev().streams, nullptr);
    ASSERT_NE(moved.engine, nullptr);
    ASSERT_NE(moved.streams, nullptr);
    // The moved streams now write for the new device object.
    EXPECT_EQ(moved.streams->devobj, &next.devobj);
    EXPECT_FALSE(moved.firstBand);
    // Missing records are no error and change nothing.
    EXPECT_EQ(plugin_->ResetPDEV(nullptr, &next.devobj), S_OK);
    EXPECT_EQ(plugin_->ResetPDEV(&next.devobj, &next.devobj), S_OK);
    EXPECT_NE(moved.engine, nullptr);

    // The old context ends first and owns nothing, so nothing is ended or closed.
    plugin_->DisablePDEV(&d_.devobj);  // the old context ends first: it owns nothing now
    EXPECT_EQ(engine.closes, 0);
    EXPECT_EQ(engine.ends, 0);
    std::int32_t result = -1;
    // The page end on the new context ends and closes the engine exactly once.
    EXPECT_EQ(plugin_->CommandCallback(&next.devobj, kCommandPageEnd, 0, nullptr, &result), S_OK);
    EXPECT_EQ(engine.ends, 1);
    EXPECT_EQ(engine.closes, 1);
    plugin_->DisablePDEV(&next.devobj);
    // Ending the context after its page end does not close the engine again.
    EXPECT_EQ(engine.closes, 1);
    EXPECT_TRUE(unitest::TempFilesLeft().empty());
    // The fixture's own TearDown ends a device context of its own.
    EXPECT_TRUE(EnablePdev(d_.devobj));
}

TEST_F(Plugin, FilterGraphicsPassesTheBytesToTheSpoolUnchanged) {
    // An escape byte, a zero and 0xFF show that no byte is changed or stripped.
    const std::uint8_t data[] = {0x1B, 0x00, 0xFF, 0x42, 0x10};
    EXPECT_EQ(plugin_->FilterGraphics(&d_.devobj, data, sizeof data), S_OK);
    EXPECT_EQ(d_.helper->spool, unitest::Bytes(std::begin(data), std::end(data)));
    EXPECT_EQ(d_.helper->writes, (std::vector<std::uint32_t>{5}));
    // After a failed write the answer is S_FALSE and the spool keeps only the first five bytes.
    d_.helper->failWrite = 1;
    EXPECT_EQ(plugin_->FilterGraphics(&d_.devobj, data, sizeof data), S_FALSE);
    EXPECT_EQ(d_.helper->spool.size(), sizeof data);
    // Without the core's helper nothing can be written.
    ComPtr<RenderPlugin> lonely = Create();
    EXPECT_EQ(lonely->FilterGraphics(&d_.devobj, data, sizeof data), S_FALSE);
}

// The printer's port, not the stored settings, says whether the page goes to the file port.
TEST_F(Plugin, DevModeSetsThePortFlagFromThePrintersPort) {
    // A printer whose port name is chosen per case; its writes always fail, which does not matter
    // here.
    struct Port final : Printer {
        explicit Port(const char* name) : name_(name) {}
        bool WritePrinter(const void*, std::uint32_t, std::uint32_t*) override { return false; }
        const char* Name() const override { return "HVQ-9"; }
        const char* PortName() const override { return name_; }
        const char* name_;
    };
    // The flag follows the port in each mode, whatever the stored value was. The lower-case port
    // name does not count as the file port.
    const struct {
        const char* port;
        std::uint32_t mode;
        std::int32_t stored;  // the flag in the merged-in record
        std::int32_t flag;
    } cases[] = {
        {"HVQ9FPort", kDevModeDefault, 0, 1}, {"IP_10.0.0.9", kDevModeDefault, 0, 0},
        {"HVQ9FPort", kDevModeMerge, 0, 1},   {"IP_10.0.0.9", kDevModeMerge, 1, 0},
        {"hvq9fport", kDevModeMerge, 1, 0},   {"HVQ9FPort", kDevModeConvert, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " mode " + std::to_string(c.mode));
        Port port(c.port);
        // The input record starts from the defaults with the stored flag set per case.
        auto in = drvcommon::OemPrivateDevMode::Defaults();
        in.SetI32(dm::kFilePort, c.stored);
        std::vector<std::uint8_t> out(drvcommon::kDevModeSize, 0);
        DevModeParams p;
        p.printer = &port;
        p.privateIn = in.bytes().data();
        p.privateInSize = static_cast<std::uint32_t>(in.bytes().size());
        p.privateOut = out.data();
        p.privateOutSize = static_cast<std::uint32_t>(out.size());
        ASSERT_EQ(plugin_->DevMode(c.mode, &p), S_OK);
        const auto got = drvcommon::OemPrivateDevMode::FromBytes(out);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->I32(dm::kFilePort), c.flag);
    }
    // The size query writes no record; a record too short for the flag is not written past.
    std::vector<std::uint8_t> small(8, 0xAA);
    DevModeParams size;
    Port file("HVQ9FPort");
    size.printer = &file;
    size.privateOut = small.data();
    size.privateOutSize = static_cast<std::uint32_t>(small.size());
    EXPECT_EQ(plugin_->DevMode(kDevModeSize, &size), S_OK);
    EXPECT_EQ(size.privateOutSize, drvcommon::kDevModeSize);
    EXPECT_EQ(small, std::vector<std::uint8_t>(8, 0xAA));
}

TEST_F(Plugin, WritePrinterSendsWholeBuffersAndTheRestAtJobEnd) {
    std::uint32_t written = 0;
    const std::vector<std::uint8_t> data(5000, 0x5A);
    // Single bytes: the 2048th sends the buffer.
    for (int i = 0; i < 2047; ++i)
        ASSERT_EQ(plugin_->WritePrinter(&d_.devobj, data.data(), 1, &written), S_OK);
    EXPECT_TRUE(d_.printer.writes.empty());
    // The 2048th byte fills the buffer, which is then sent.
    ASSERT_EQ(plugin_->WritePrinter(&d_.devobj, data.data(), 1, &written), S_OK);
    EXPECT_EQ(d_.printer.writes, std::vector<std::uint32_t>{2048});
    // Exactly the free space goes at once; a large write in whole buffers.
    ASSERT_EQ(plugin_->WritePrinter(&d_.devobj, data.data(), 100, &written), S_OK);
    // 100 were waiting, so 1948 fills the buffer exactly and sends it. All 1948 are reported
    // written.
    ASSERT_EQ(plugin_->WritePrinter(&d_.devobj, data.data(), 1948, &written), S_OK);
    EXPECT_EQ(written, 1948u);
    // 5000 bytes send two full buffers, 2048 + 2048 = 4096, and leave 904 waiting.
    ASSERT_EQ(plugin_->WritePrinter(&d_.devobj, data.data(), 5000, &written), S_OK);
    EXPECT_EQ(d_.printer.writes, (std::vector<std::uint32_t>{2048, 2048, 2048, 2048}));
    // A null buffer reports 0 written and sends nothing.
    EXPECT_EQ(plugin_->WritePrinter(&d_.devobj, nullptr, 10, &written), S_OK);
    EXPECT_EQ(written, 0u);
    Command(kCommandJobEnd);
    EXPECT_EQ(d_.printer.writes, (std::vector<std::uint32_t>{2048, 2048, 2048, 2048, 904}));
    // 2048 single bytes, then 100 + 1948, then 5000 give 9096 bytes in all.
    EXPECT_EQ(d_.printer.bytes.size(), 2048u + 2048 + 5000);
    // A second job end finds nothing waiting and sends nothing.
    Command(kCommandJobEnd);
    EXPECT_EQ(d_.printer.writes.size(), 5u);
}

TEST_F(Plugin, FailedSpoolerWriteDropsTheBufferAndSendsNothingTwice) {
    struct Case {
        std::uint32_t waiting, size, took;
        std::uint32_t written;  // of this call's bytes
    };
    // Each case traces the written count: with nothing waiting, all 1000 taken count; with 1000
    // waiting, 500 taken are all old bytes, so 0 count; 1500 taken leave 500 of this call; 0 taken
    // counts nothing.
    const Case cases[] = {
        {0, 3000, 1000, 1000},  // part of the first buffer
        {1000, 3000, 500, 0},   // less than what was waiting
        {1000, 3000, 1500, 500},
        {0, 5000, 0, 0},
    };
    for (const Case& c : cases) {
        // A new object for each case, so its buffer starts empty; it writes through the fixture's
        // device.
        auto plugin = Create();
        const std::vector<std::uint8_t> data(c.size, 1);
        std::uint32_t written = 0;
        if (c.waiting) {
            ASSERT_EQ(plugin->WritePrinter(&d_.devobj, data.data(), c.waiting, &written), S_OK);
        }
        d_.printer = {};
        // The printer takes only this many bytes, which makes the first full-buffer write fail.
        d_.printer.takeOnly = c.took;
        EXPECT_EQ(plugin->WritePrinter(&d_.devobj, data.data(), c.size, &written), E_FAIL);
        EXPECT_EQ(written, c.written) << c.waiting << " " << c.took;
        // The failure stops the call after its first 2048-byte write.
        EXPECT_EQ(d_.printer.writes, std::vector<std::uint32_t>{2048});
        // Nothing of the dropped buffer comes again.
        d_.printer = {};
        plugin->CommandCallback(&d_.devobj, kCommandJobEnd, 0, nullptr, nullptr);
        // The dropped buffer is not sent again at job end.
        EXPECT_TRUE(d_.printer.writes.empty());
    }
}

TEST_F(Plugin, DocumentNameIsKeptCutOnACharacterBoundary) {
    // The start-document hook is taken from the table EnableDriver returned, by its DDI index.
    const auto startDoc = FromDdi<PfnDrvStartDoc>(FindDdi(hooks_, kDrvStartDoc));
    // The surface points at the fixture's device, so the hook finds its record.
    Surface surface{&d_.devobj, 16, 16};
    struct Case {
        std::u16string name;
        std::string kept;
    };
    const Case cases[] = {
        {u"shirt.png", "shirt.png"},
        {std::u16string(200, u'a'), std::string(128, 'a')},
        // 63 two-byte characters and a third one do not fit with 'a': 127 bytes.
        {u"a" + std::u16string(70, u'\u00e9'), "a" +
                                                   [] {
                                                       std::string s;
                                                       for (int i = 0; i < 63; ++i)
                                                           s += "\xc3\xa9";
                                                       return s;
                                                   }()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(startDoc(&surface, c.name.c_str(), 1));
        EXPECT_EQ(Pdev().documentName, c.kept);
    }
    // A null name leaves the last kept name in place.
    EXPECT_TRUE(startDoc(&surface, nullptr, 1));
    EXPECT_EQ(Pdev().documentName, cases[2].kept) << "a missing name changes nothing";
    // Three names and the null one make four calls, and each reached the recorder.
    EXPECT_EQ(recorder_.calls.size(), 4u) << "every call reached the core";
}

// Every hook but the brush's reaches the core's function of its index, with the call's own
// arguments and its result given back.
class Forwarding : public Plugin, public ::testing::WithParamInterface<std::size_t> {};

// Holds the DDI index, the first argument and the last argument of the latest recorder call.
struct Seen {
    std::uint32_t index = 0;
    const void* first = nullptr;
    std::uintptr_t last = 0;
};
Seen gSeen;

template <std::uint32_t Index, class F>
struct Recorder;
template <std::uint32_t Index, class R, class... A>
struct Recorder<Index, R (*)(A...)> {
    // Each recorder notes its index and arguments and returns 0x77, so a forwarded call shows that
    // the result was passed back unchanged.
    static R Call(A... args) {
        // Every argument is widened to a pointer-sized value so pointers and integers can be
        // compared alike.
        const void* params[] = {reinterpret_cast<const void*>(std::uintptr_t(args))...};
        gSeen = {Index, params[0], reinterpret_cast<std::uintptr_t>(params[sizeof...(A) - 1])};
        if constexpr (std::is_pointer_v<R>)
            return reinterpret_cast<R>(std::uintptr_t{0x77});
        else
            return static_cast<R>(0x77);
    }
};

#define HVQ9_RECORDER(index, name, result, params) \
    {index, ToDdi(&Recorder<index, Pfn##name>::Call)},
// One recorder per DDI index, in the list's order, to stand in as the core's table.
const DrvFnEntry kRecorders[] = {HVQ9_DDI_FUNCTIONS(HVQ9_RECORDER)};
#undef HVQ9_RECORDER

// Calls a hook with the device first and a distinct value in every other argument.
template <class R, class... A>
R CallWith(DdiFunction f, void* first, std::uintptr_t lastValue) {
    // i counts the arguments as they are made: the first gets the device, the last gets lastValue,
    // and the ones between get 0x100 + i. With one parameter i == 1 wins, so that argument is the
    // device.
    std::size_t i = 0;
    const auto arg = [&]<class T>(T*) -> T {
        ++i;
        const std::uintptr_t v = i == 1              ? reinterpret_cast<std::uintptr_t>(first)
                                 : i == sizeof...(A) ? lastValue
                                                     : 0x100 + i;
        // The name argument must be a real string because the start-document hook reads it.
        if constexpr (std::is_same_v<T, const char16_t*>)
            return u"doc";  // the start-document hook reads the name
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(v);
        else
            return static_cast<T>(v);
    };
    // Braces fix the order in which the arguments are made.
    const std::tuple<A...> args{arg(static_cast<A*>(nullptr))...};
    // The hook is cast to its exact type and called with the built arguments.
    return std::apply(FromDdi<R (*)(A...)>(f), args);
}
// The result is widened to uintptr_t so every hook's result can be compared the same way.
template <class R, class... A>
std::uintptr_t Invoke(R (*)(A...), DdiFunction f, void* first, std::uintptr_t last) {
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<std::uintptr_t>(CallWith<R, A...>(f, first, last));
    else
        return static_cast<std::uintptr_t>(CallWith<R, A...>(f, first, last));
}

// One case per DDI entry: its index, whether the first parameter is a Surface*, and a caller typed
// for that entry.
struct HookCase {
    std::uint32_t index;
    bool surfaceFirst;
    std::uintptr_t (*invoke)(DdiFunction, void*, std::uintptr_t);
};
// The first parameter's type, from the pointer type of each call.
template <class F>
struct FirstOf;
template <class R, class First, class... A>
struct FirstOf<R (*)(First, A...)> {
    using type = First;
};
// The flag picks whether the first argument is a surface or the device; the lambda gives every
// case one calling signature.
#define HVQ9_CASE(index, name, result, params)                  \
    {index, std::is_same_v<FirstOf<Pfn##name>::type, Surface*>, \
     [](DdiFunction f, void* first, std::uintptr_t last) {      \
         return Invoke(Pfn##name{}, f, first, last);            \
     }},
const HookCase kHookCases[] = {HVQ9_DDI_FUNCTIONS(HVQ9_CASE)};
#undef HVQ9_CASE

TEST_P(Forwarding, HookReachesTheCoreWithItsArguments) {
    const HookCase& c = kHookCases[GetParam()];
    // The record is made again over a core whose functions note what they were given.
    plugin_->DisablePDEV(&d_.devobj);
    const DrvEnableData core{kDdiEngineVersion, static_cast<std::uint32_t>(std::size(kRecorders)),
                             kRecorders};
    DevInfo info;
    void* pdev = nullptr;
    ASSERT_EQ(plugin_->EnablePDEV(&d_.devobj, u"HVQ-9", 0, nullptr, nullptr, &info, &core, &pdev),
              S_OK);
    d_.devobj.pdevOEM = pdev;
    // 29 hooks, matching the range of parameters below.
    ASSERT_EQ(hooks_.count, 29u);
    const DdiFunction hook = FindDdi(hooks_, c.index);
    ASSERT_NE(hook, nullptr);
    Surface surface{&d_.devobj, 16, 16};
    // The first argument has the type the hook expects, so its device lookup finds the fixture's
    // record.
    void* first = c.surfaceFirst ? static_cast<void*>(&surface) : static_cast<void*>(&d_.devobj);
    gSeen = {};
    const std::uintptr_t result = c.invoke(hook, first, 0xABC);
    // The brush hook returns true and calls no recorder, so gSeen keeps the index 0 it was cleared
    // to.
    if (c.index == kDrvRealizeBrush) {
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(gSeen.index, 0u) << "the brush is answered without the core";
        return;
    }
    EXPECT_EQ(result, 0x77u);
    EXPECT_EQ(gSeen.index, c.index);
    EXPECT_EQ(gSeen.first, first);
    // For a call with one parameter the first and last values are the same device, so the
    // last-argument check only applies to longer calls.
    if (gSeen.first != reinterpret_cast<const void*>(gSeen.last)) {  // calls of one parameter
        EXPECT_EQ(gSeen.last, 0xABCu);
    }
}

// Each case is named by its DDI index, not by its position in the list.
INSTANTIATE_TEST_SUITE_P(EveryHook, Forwarding, ::testing::Range<std::size_t>(0, 29),
                         [](const auto& test) {
                             return "index" + std::to_string(kHookCases[test.param].index);
                         });

}  // namespace
