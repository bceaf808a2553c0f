// The viewer headless: the entry's modes and results, the main dialog's flows, printer choice
// and sending through the spooler stand-in and to the fake printer.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/setup.h"
#include "job_builder_testing.h"
#include "platform/folders.h"
#include "platform/spooler_double.h"
#include "platform/ui/app.h"
#include "platform/ui/headless_windows.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "printer.h"
#include "testing/fake_printer.h"
#include "testing/temp_root.h"
#include "viewer_app.h"
#include "viewer_dialogs.h"

namespace {

namespace fs = std::filesystem;
using hv::ui::Dialog;
using viewertest::Block;
using viewertest::JobBuilder;

using Bytes = std::vector<std::uint8_t>;

// Dot counts as the engine writes them: white and colour amounts in 1/100 cc.
Bytes Amounts(std::uint32_t white, std::uint32_t colour) {
    // Builds a 136-byte payload that is all zeros except two big-endian 32-bit words, white at
    // offset 128 and colour at 132. For example, white = 10 writes 0, 0, 0, 10 into bytes 128 to
    // 131, which the dialog later shows as "0.10 cc".
    Bytes p(136, 0);
    for (int i = 0; i < 4; ++i) {
        p[128 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(white >> (24 - 8 * i));
        p[132 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(colour >> (24 - 8 * i));
    }
    return p;
}

// Builds a minimal job: 64 zero bytes, a start code of 0x11 for white or 0x10 for colour, and the
// platen. A white job adds a graphics block with white set and colour cleared. Every job then has
// a default block, record 83 with the amounts, and the end.
Bytes Job(bool white, std::uint32_t whiteAmount, std::uint32_t colourAmount) {
    JobBuilder b;
    b.Zeros(64)
        .Start(white ? 0x11 : 0x10)
        .Platen(2400, 1800);  // 4 x 3 inches keeps the planes small
    if (white) {
        Block w;
        w.colour = 0;
        w.white = 1;
        b.Graphics(w).GraphicsEnd();
    }
    b.Graphics(Block{}).GraphicsEnd();
    // Job(true, 0, 0) gives a job with no ink at all, which is how the send flow test gets a blank
    // file.
    b.Record(83, Amounts(whiteAmount, colourAmount)).End();
    return b.bytes;
}

// Runs idle steps in order against the innermost modal dialog; the loop fails after the last.
class Steps {
  public:
    using Step = std::function<void(Dialog&)>;
    // The idle script runs the next step and returns true, and returns false once every step has
    // run. The lambda captures this, so a Steps object must stay alive, unmoved, for as long as
    // the host can call it.
    explicit Steps(hv::ui::HeadlessHost& host, std::vector<Step> steps) : steps_(std::move(steps)) {
        host.SetIdleScript([this](Dialog& d) {
            if (next_ >= steps_.size())
                return false;
            steps_[next_++](d);
            return true;
        });
    }
    // Counts the steps that have run; tests compare it with the number of idle points they expect
    // the dialogs to reach.
    std::size_t done() const { return next_; }

  private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

class Viewer : public ::testing::Test {
  protected:
    // These settings make the dialogs produce the English texts that the expectations compare
    // against.
    void SetUp() override {
        hvcommon::SetStringModule(&::ViewerStrings());
        hvcommon::SetUiLanguage(1033);
    }

    // Each file goes under the temp root's jobs folder, which is created on first use.
    fs::path Write(const std::string& name, const Bytes& bytes) {
        const fs::path p = root_.path() / "jobs" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // r{} zero-fills path, and at most kRequestPathUnits - 1 units are copied. The last unit
    // therefore stays zero, and longer paths are cut short.
    static ViewerRequest Request(int mode, const fs::path& path) {
        ViewerRequest r{};
        r.mode = mode;
        const std::u16string p = hv::ui::FromUtf8(path.string());
        std::copy_n(p.begin(), std::min(p.size(), viewer::kRequestPathUnits - 1), r.path);
        return r;
    }

    std::intptr_t Run(const ViewerRequest& r) { return viewer::dlg::TheApp().RunViewer(&r); }

    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> out;
        for (const auto& b : ui_.prompts.boxes())
            out.push_back(b.text);
        return out;
    }

    hvtest::TempRoot root_;
    hv::ui::HeadlessWindows ui_;
};

// 4045 is ctl::kBrowse; 2 is the id that Close shares with cancel.
const auto kClickSave = [](Dialog& d) { d.UserClick(4045); };
const auto kClickClose = [](Dialog& d) { d.UserClick(2); };

TEST_F(Viewer, EntryModesAndResults) {
    const fs::path job = Write("a.znx9", Job(true, 10, 20));
    const fs::path broken = Write("broken.znx9", Bytes(20000, 0));
    const fs::path three = Write("three.zntr", {1, 2, 3});
    const fs::path missing = root_.path() / "jobs" / "missing.znx9";
    ViewerRequest unterminated = Request(1, job);
    // Every unit of the path is overwritten, so no terminating zero is left in the request.
    std::fill(std::begin(unterminated.path), std::end(unterminated.path), u'a');
    // result is what RunViewer returns and dialogsRun is how many idle steps ran. Rejected
    // requests return -1 with no dialog, a job that fails to load returns 2 without showing one,
    // Save returns 1 and Close returns 2.
    struct Case {
        const char* name;
        ViewerRequest request;
        std::vector<Steps::Step> steps;
        std::intptr_t result;
        std::size_t dialogsRun;
    } cases[] = {
        {"mode 2", Request(2, job), {}, -1, 0},
        {"mode -1", Request(-1, job), {}, -1, 0},
        {"mode 1, empty path", Request(1, ""), {}, -1, 0},
        {"mode 1, unterminated path", unterminated, {}, -1, 0},
        {"mode 1, missing file", Request(1, missing), {}, -1, 0},
        {"mode 1, three-byte file", Request(1, three), {}, -1, 0},
        {"mode 1, job that fails to load", Request(1, broken), {}, 2, 0},
        {"mode 1, Save", Request(1, job), {kClickSave}, 1, 1},
        {"mode 1, Close", Request(1, job), {kClickClose}, 2, 1},
        {"mode 1, window closed", Request(1, job), {[](Dialog& d) { d.UserClose(); }}, 2, 1},
        {"mode 0, Close", Request(0, job), {kClickClose}, 2, 1},
        {"mode 0, Browse opens a file", Request(0, job), {kClickSave, kClickClose}, 2, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its own idle script, replacing the previous case's, so its steps run
        // against that case's dialog.
        Steps steps(ui_.host, c.steps);
        EXPECT_EQ(Run(c.request), c.result);
        EXPECT_EQ(steps.done(), c.dialogsRun);
        // A failed mode-1 load says nothing; a load failure in mode 0 would.
        EXPECT_TRUE(ui_.prompts.boxes().empty());
    }
}

TEST_F(Viewer, TransferFilesAreOfferedForSaving) {
    // A file without a job extension is offered for saving instead of being shown. Two answers are
    // queued, one for each run: the second points into a folder that doesn't exist, so that copy
    // fails.
    const fs::path transfer = Write("mask.bin", {7, 0, 0, 0, 9});
    const fs::path target = root_.path() / "saved.zntr";
    ui_.prompts.AnswerFile(hv::ui::FromUtf8(target.string()));
    ui_.prompts.AnswerFile(hv::ui::FromUtf8((root_.path() / "no" / "such" / "x.zntr").string()));
    EXPECT_EQ(Run(Request(1, transfer)), -1);
    ASSERT_EQ(ui_.prompts.fileDialogs().size(), 1u);
    const auto& dialog = ui_.prompts.fileDialogs()[0];
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.defaultExtension, u"zntr");
    EXPECT_EQ(dialog.flags, 0x880006u);
    ASSERT_EQ(dialog.filters.size(), 2u);
    EXPECT_EQ(dialog.filters[0].patterns, u"*.zntr");
    // The saved copy is exactly the five source bytes.
    EXPECT_EQ(fs::file_size(target), 5u);
    EXPECT_TRUE(ui_.prompts.boxes().empty());
    // A copy that fails says so, with the path.
    EXPECT_EQ(Run(Request(1, transfer)), -1);
    ASSERT_EQ(ui_.prompts.boxes().size(), 1u);
    EXPECT_NE(ui_.prompts.boxes()[0].text.find(u"x.zntr"), std::u16string::npos);
    EXPECT_EQ(ui_.prompts.boxes()[0].text.substr(0, 16), u"Open File Error.");
}

TEST_F(Viewer, MainDialogShowsAWhiteJobAndKeepsOpenOnEscapeAndEnter) {
    const fs::path job = Write("white.znx9", Job(true, 10, 20));
    viewer::dlg::CQZMQuickDlg dlg(viewer::kModePreview, hv::ui::FromUtf8(job.string()));
    Steps steps(ui_.host, {[&](Dialog& d) {
                               // This check passes when the key is either not taken or taken
                               // without ending the dialog.
                               EXPECT_FALSE(d.UserKey({hv::ui::vk::kEscape}) && d.ended());
                               d.SetFocus(4062);  // Enter on a button would press it
                               d.UserKey({hv::ui::vk::kReturn});
                               EXPECT_FALSE(d.ended());
                           },
                           [&](Dialog& d) {
                               // Mode 1: Send hidden, Browse reads Save, drops ignored.
                               EXPECT_FALSE(d.Item(4044)->visible());
                               EXPECT_EQ(d.ItemText(4045), u"Save");
                               EXPECT_EQ(d.caption(), u"Orvanta HVQ-9 File Output Preview window");
                               EXPECT_TRUE(d.topmost());
                               EXPECT_FALSE(d.minimizeBox());
                               const hv::ui::Control* layers = d.Item(4062);
                               // A white job lists its layers and then Total, which is selected at
                               // the start; entries begin with their number, as in "1  ".
                               ASSERT_GE(layers->count(), 3);
                               EXPECT_EQ(layers->ItemText(layers->count() - 1), u"Total");
                               EXPECT_EQ(layers->curSel(), layers->count() - 1);
                               EXPECT_EQ(layers->ItemText(0).substr(0, 3), u"1  ");
                               for (int id : {4061, 4062, 4063, 4064, 4065, 4066, 4077, 4078})
                                   EXPECT_TRUE(d.Item(id)->visible()) << id;
                               // A white job hides the ink volume row but shows the layer and
                               // background group and the ink version row. Its white amount of 10
                               // reads as "0.10 cc".
                               EXPECT_FALSE(d.Item(4025)->visible());
                               EXPECT_EQ(d.ItemText(4016), u"Color+White Ink");
                               EXPECT_EQ(d.ItemText(4040), u"0.10 cc");
                               d.UserDropFiles({u"/elsewhere/other.png"});
                               EXPECT_TRUE(ui_.prompts.boxes().empty());
                           },
                           [&](Dialog& d) {
                               // Position 2 gives zoom 200. Five page-downs then run the
                               // horizontal position up to its limit, where it stops, and the
                               // scroll bar's pos matches it.
                               d.UserScroll(4058, hv::ui::sb::kThumbPosition, 2);
                               EXPECT_EQ(dlg.geometry().zoom(), 200);
                               for (int i = 0; i < 5; ++i)
                                   d.UserScroll(4050, hv::ui::sb::kPageDown);
                               EXPECT_EQ(dlg.geometry().hPos(), dlg.geometry().hLimit());
                               EXPECT_EQ(d.Item(4050)->pos(), dlg.geometry().hLimit());
                               d.UserSelect(4062, 0);
                               // Change...: the swatch shows the new background at once.
                               ui_.prompts.AnswerColor(hv::ui::Rgb(10, 20, 30));
                               d.UserClick(4066);
                               EXPECT_EQ(d.Item(4065)->color(), hv::ui::Rgb(10, 20, 30));
                           },
                           kClickClose});
    // Escape and Enter did not end the dialog, so only the final Close step does, and all four
    // steps ran.
    EXPECT_EQ(dlg.DoModal(), hv::ui::kIdCancel);
    EXPECT_EQ(steps.done(), 4u);
}

TEST_F(Viewer, ColourJobHidesTheWhiteRowsAndADroppedFileMustBeAJob) {
    const fs::path colour = Write("colour.znx9", Job(false, 0, 30));
    const fs::path white = Write("white.znxm", Job(true, 10, 20));
    // This answer serves the Open dialog that the standalone mode shows at start, since its path
    // is empty.
    ui_.prompts.AnswerFile(hv::ui::FromUtf8(colour.string()));
    viewer::dlg::CQZMQuickDlg dlg(viewer::kModeStandalone, u"");
    Steps steps(ui_.host,
                {[&](Dialog& d) {
                     EXPECT_EQ(d.caption(), hv::ui::FromUtf8(colour.string()));
                     // A colour job hides the layer and background group, the ink version row and
                     // the white ink rows, while it shows the ink volume row.
                     for (int id : {4061, 4062, 4063, 4064, 4065, 4066, 4077, 4039, 4040})
                         EXPECT_FALSE(d.Item(id)->visible()) << id;
                     EXPECT_TRUE(d.Item(4025)->visible());
                     EXPECT_EQ(d.Item(4062)->count(), 1);  // one layer, no Total
                     EXPECT_EQ(d.ItemText(4016), u"Color Ink Only");
                     // Because the first dropped file is not a job, the drop brings up a data
                     // error box.
                     d.UserDropFiles({u"/jobs/picture.png", hv::ui::FromUtf8(white.string())});
                 },
                 [&](Dialog& d) {
                     ASSERT_EQ(ui_.prompts.boxes().size(), 1u);
                     EXPECT_EQ(ui_.prompts.boxes()[0].text, u"Znx9 Data Error");
                     d.UserDropFiles({hv::ui::FromUtf8(white.string())});
                     EXPECT_EQ(dlg.currentPath(), hv::ui::FromUtf8(white.string()));
                     EXPECT_TRUE(d.Item(4077)->visible());
                 },
                 kClickClose});
    EXPECT_EQ(dlg.DoModal(), hv::ui::kIdCancel);
    EXPECT_EQ(steps.done(), 3u);
    // The Open dialog of the start.
    ASSERT_EQ(ui_.prompts.fileDialogs().size(), 1u);
    EXPECT_EQ(ui_.prompts.fileDialogs()[0].defaultExtension, u"znx9");
}

TEST_F(Viewer, DetailsListTheJobsRows) {
    const fs::path job = Write("white.znx9", Job(true, 10, 20));
    viewer::dlg::CQZMQuickDlg dlg(viewer::kModePreview, hv::ui::FromUtf8(job.string()));
    int rows = 0;
    // Clicking Details opens a nested modal dialog, so the next step runs against the Details
    // dialog. Its click on 2 closes it, and the last step then closes the main dialog.
    Steps steps(ui_.host, {[](Dialog& d) { d.UserClick(4035); },
                           [&](Dialog& d) {
                               EXPECT_EQ(d.caption(), u"Details");
                               const hv::ui::Control* list = d.Item(4071);
                               rows = list->rowCount();
                               EXPECT_EQ(list->CellText(0, 0), u"Job Name :");
                               EXPECT_EQ(list->ColumnTitle(1), u"Value");
                               d.UserClick(2);
                           },
                           kClickClose});
    dlg.DoModal();
    EXPECT_EQ(rows, 36);
}

// Printers of the family on a TCP/IP port (answering) and on admitted local ports.
class Printers : public Viewer {
  protected:
    // Registers three drivers and a local port that writes out.prn. Spooler calls go through the
    // counting wrapper so that a test can make a named call fail, and every ping answers through a
    // TCP connect.
    void SetUp() override {
        Viewer::SetUp();
        auto& api = hv::spooler::System();
        for (const char* d : {"Orvanta HVQ-9", "Orvanta HVQ-2", "Orvanta HV-8"})
            ASSERT_TRUE(api.AddDriver({d}));
        ASSERT_TRUE(api.AddPort({"OUT:", "Local Port", "", {}, {}, std::string("out.prn")}));
        services_.spooler = &counting_;
        services_.ping = [](in_addr, hv::net::Milliseconds) {
            return hv::net::PingResult{true, hv::net::PingMethod::kTcpConnect};
        };
    }

    void Add(const std::string& name, const std::string& driver, const std::string& port = "OUT:") {
        auto& api = hv::spooler::System();
        hv::spooler::PrinterInfo info;
        info.name = name;
        info.port = port;
        info.driver = driver;
        ASSERT_TRUE(api.AddPrinter(info));
        auto h = api.OpenPrinter(name, hv::spooler::Access::Administer);
        ASSERT_TRUE(h);
        // Every printer these tests add carries kCheckValueName set to 0.
        ASSERT_TRUE(api.SetPrinterData(h.value(), hvcommon::kCheckValueName,
                                       hv::spooler::DataValue::Dword(0)));
    }

    // Returns what the port wrote since the last call and deletes the file, so each check sees
    // only its own output; it returns nullopt when nothing was written.
    static std::optional<Bytes> Delivered() {
        const auto file = hv::folders::SpoolerDir() / "out.prn";
        if (!fs::exists(file))
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(file);
        return b;
    }

    // counting_ wraps the system spooler; SetUp points services_.spooler at it.
    hv::spooler::CountingApi counting_{hv::spooler::System()};
    hvcommon::RawJobServices services_;
};

// Answers the list as the user would: picks an entry (or none) and confirms or cancels.
class ScriptedPrinter : public viewer::dlg::CPrinter {
  public:
    ScriptedPrinter(int pick, int answer) : pick_(pick), answer_(answer) {}
    std::vector<std::string> listed;

  protected:
    // Installs a one-shot idle script that records the listed names, picks pick_ when it isn't
    // negative and clicks answer_; later idle calls return false. It assumes the current host is
    // the headless one and clears the script after the dialog ends.
    int RunList(viewer::dlg::CPrinterDlg& dialog) override {
        hv::ui::HeadlessHost& host = static_cast<hv::ui::HeadlessHost&>(hv::ui::CurrentHost());
        bool once = false;
        host.SetIdleScript([&](Dialog& d) {
            if (once)
                return false;
            once = true;
            EXPECT_EQ(d.caption(), u"Select Printer.");
            for (const auto& item : d.Item(4067)->items())
                listed.push_back(hv::ui::ToUtf8(item.text));
            if (pick_ >= 0)
                d.UserSelect(4067, pick_);
            d.UserClick(answer_);
            return true;
        });
        const int code = dialog.DoModal();
        host.SetIdleScript(nullptr);
        return code;
    }

  private:
    int pick_;
    int answer_;
};

TEST_F(Printers, SelectionByCountKindAndPort) {
    Add("Nine A", "Orvanta HVQ-9");
    Add("Two", "Orvanta HVQ-2");
    Add("Eight", "Orvanta HV-8");
    Add("Nine to file", "Orvanta HVQ-9", "FILE:");
    Add("Nine FileOutput", "Orvanta HVQ-9");

    ScriptedPrinter one(-1, hv::ui::kIdOk);
    // With kind 4, the FILE: printer and the FileOutput printer are left out, so "Nine A" is the
    // only match and is chosen without a list.
    EXPECT_EQ(one.Select(4, services_), 0);  // file-output printers never count
    EXPECT_EQ(one.name(), "Nine A");
    EXPECT_TRUE(one.listed.empty());

    // A .znx2 file: HVQ-2 and HVQ-9 printers, listed in the spooler's order.
    ScriptedPrinter chosen(1, hv::ui::kIdOk);
    // Kind 2 admits HVQ-2 and HVQ-9 printers, so two entries are listed and picking index 1 gives
    // "Two", whose class has model bits 2.
    ASSERT_EQ(chosen.Select(2, services_), 0);
    EXPECT_EQ(chosen.listed, (std::vector<std::string>{"Nine A", "Two"}));
    EXPECT_EQ(chosen.name(), "Two");
    EXPECT_EQ(chosen.printerClass() & hvcommon::kModelBits, 2u);
    ScriptedPrinter none(-1, hv::ui::kIdOk);
    // Confirming without a pick and cancelling each give their own result code.
    EXPECT_EQ(none.Select(2, services_), viewer::dlg::kPrinterNotSelected);
    ScriptedPrinter cancelled(0, hv::ui::kIdCancel);
    EXPECT_EQ(cancelled.Select(2, services_), viewer::dlg::kSelectCancelled);
    EXPECT_EQ(cancelled.name(), "Orvanta HVQ-9");

    // The low nibble narrows as the kind rises, from E for kind 2 to C for kind 3 to 8 for kind 4;
    // kind 0 gets the same mask as kind 4.
    EXPECT_EQ(viewer::dlg::KindMask(2), 0x6000000Eu);
    EXPECT_EQ(viewer::dlg::KindMask(3), 0x6000000Cu);
    EXPECT_EQ(viewer::dlg::KindMask(4), 0x60000008u);
    EXPECT_EQ(viewer::dlg::KindMask(0), 0x60000008u);
}

TEST_F(Printers, NoneAndElevenPrinters) {
    ScriptedPrinter p(-1, hv::ui::kIdOk);
    // With no printers the result is kPrinterNotFound. With eleven matching printers it is
    // kTooManyPrinters, and no list is shown.
    EXPECT_EQ(p.Select(4, services_), viewer::dlg::kPrinterNotFound);
    for (int i = 0; i < 11; ++i)
        Add("Nine " + std::to_string(i), "Orvanta HVQ-9");
    EXPECT_EQ(p.Select(4, services_), viewer::dlg::kTooManyPrinters);
    EXPECT_TRUE(p.listed.empty());
}

// The extension is matched without regard to case: znx9 gives 4, znxm and znxmr give 3, znx2 gives
// 2. Anything else gives 0, including a bare "znx9", a trailing ".bak", an extension on a folder
// name and an empty path.
TEST(JobFileKind, ByExtension) {
    struct Case {
        std::u16string path;
        int kind;
    } cases[] = {
        {u"a.znx9", 4}, {u"A.ZNX9", 4}, {u"a.znxmr", 3},    {u"a.ZnXm", 3},     {u"a.znx2", 2},
        {u"a.znx", 0},  {u"znx9", 0},   {u"a.znx9.bak", 0}, {u"dir.znx2/a", 0}, {u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::dlg::JobFileKind(c.path), c.kind) << hv::ui::ToUtf8(c.path);
}

TEST(SendResults, MessageAndCode) {
    struct Case {
        int result;
        int id;
        int code;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {-1, 572, -1},
        {-2, 571, -3},
        {-3, 571, -4},
        {-4, 571, -5},
        {-6, 571, -6},
        {-7, 571, -6},
        // Ending the page or the document failed: the job may not be queued.
        {-8, 571, -8},
        {-9, 571, -9},
    };
    for (const Case& c : cases) {
        const viewer::dlg::SendMessage m = viewer::dlg::SendResultMessage(c.result);
        EXPECT_EQ(m.id, c.id) << c.result;
        EXPECT_EQ(m.code, c.code) << c.result;
    }
}

TEST_F(Printers, SendingThroughTheSpoolerAndItsFailures) {
    Add("Nine A", "Orvanta HVQ-9");
    const fs::path job = Write("send.znx9", Job(true, 10, 20));
    viewer::dlg::CPrinter printer;
    ASSERT_EQ(printer.Select(4, services_), 0);
    int code = 0;
    // A send with no failures returns 0 and writes out.prn through the local port.
    EXPECT_EQ(printer.Send(hv::ui::FromUtf8(job.string()), 4, code, services_), 0);
    const auto spooled = Delivered();
    ASSERT_TRUE(spooled);
    EXPECT_GT(spooled->size(), fs::file_size(job));  // the inserted records and the tail

    struct Case {
        const char* operation;
        int id;
        int code;
    } cases[] = {
        {"StartDocPrinter", 571, -4}, {"StartPagePrinter", 571, -5}, {"WritePrinter", 571, -6},
        {"EndPagePrinter", 571, -8},  {"EndDocPrinter", 571, -9},
    };
    for (const Case& c : cases) {
        // Only the named call fails, with a write fault. The send then reports 571 and that call's
        // code, and the port receives nothing.
        counting_.FailNext(c.operation, hv::spooler::kErrorWriteFault);
        EXPECT_EQ(printer.Send(hv::ui::FromUtf8(job.string()), 4, code, services_), c.id)
            << c.operation;
        EXPECT_EQ(code, c.code) << c.operation;
        EXPECT_FALSE(Delivered()) << c.operation;
    }
    // A path that doesn't exist gives 572 and code -1.
    EXPECT_EQ(printer.Send(u"/no/such/file.znx9", 4, code, services_), 572);
    EXPECT_EQ(code, -1);
}

TEST_F(Printers, SendingToTheFakePrinterOverTcp) {
    hvtest::FakePrinter fake;
    const fs::path job = Write("net.znx9", Job(true, 10, 20));
    // Names go through real resolution here, so the fake printer's address resolves.
    services_.resolve = [](const std::string& node, const std::string&,
                           const hv::net::ResolveHints&) {
        return hv::net::Resolve(node, "", {AF_UNSPEC, 0});
    };
    // A name the spooler does not know is taken as the printer's address.
    const int r = hvcommon::SendJobFile(fake.address(), job, 0, false, services_);
    EXPECT_EQ(viewer::dlg::SendResultMessage(r).id, 0) << r;
    // The printer reads the frame on its own thread.
    for (int i = 0; i < 300 && fake.requests().empty() && fake.errors().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fake.connections(), 1u);
    for (const auto& e : fake.errors())
        ADD_FAILURE() << e;
    ASSERT_EQ(fake.requests().size(), 1u);
    // The frame is longer than the job file, as the spooled output is in the spooler test.
    EXPECT_GT(fake.requests()[0].frame_length, fs::file_size(job));
}

TEST_F(Printers, SendButtonFlow) {
    const fs::path blank = Write("blank.znx9", Job(true, 0, 0));
    const fs::path job = Write("send.znx9", Job(true, 10, 20));
    viewer::dlg::CQZMQuickDlg dlg(viewer::kModeStandalone, u"");
    dlg.SetSendServices(services_);
    ui_.prompts.AnswerFile(hv::ui::FromUtf8(blank.string()));
    Steps steps(ui_.host, {[&](Dialog& d) {
                               // A blank job disables Send. Calling the command directly still
                               // runs the blank check, which shows its box and sends nothing.
                               EXPECT_FALSE(d.Item(4044)->enabled());  // no ink at all
                               d.Command(4044);
                               ASSERT_EQ(BoxTexts().size(), 1u);
                               EXPECT_EQ(BoxTexts()[0], u"Znx9 File is blank.");
                               EXPECT_FALSE(Delivered());
                               d.UserDropFiles({hv::ui::FromUtf8(job.string())});
                               EXPECT_TRUE(d.Item(4044)->enabled());
                               // With a job loaded but no printer added, Send shows "Printer not
                               // found."; after one printer is added, the next click sends.
                               d.UserClick(4044);  // no printer yet
                               ASSERT_EQ(BoxTexts().size(), 2u);
                               EXPECT_EQ(BoxTexts()[1].substr(0, 18), u"Printer not found.");
                               Add("Nine A", "Orvanta HVQ-9");
                               d.UserClick(4044);
                           },
                           [&](Dialog& d) {
                               // The send added no box and delivered output. Send then stays
                               // disabled until the host's clock has moved past 50 ms, which
                               // Advance(60) covers.
                               EXPECT_EQ(BoxTexts().size(), 2u);
                               EXPECT_TRUE(Delivered());
                               EXPECT_FALSE(d.Item(4044)->enabled());  // for 50 ms
                               EXPECT_EQ(d.ItemText(4044), u"Send to Printer");
                               ui_.host.Advance(60);
                               EXPECT_TRUE(d.Item(4044)->enabled());
                           },
                           kClickClose});
    dlg.DoModal();
    EXPECT_EQ(steps.done(), 3u);
}

}  // namespace
