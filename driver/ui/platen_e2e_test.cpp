// One platen from the dialogs to the printed page: both real plug-ins loaded from a driver
// folder, the settings page opened through the sheet host and a pure-white page printed through
// the render host. For every form the platen the page shows, the platen command the host sends
// and the platen record of the job name the same platen; a fresh printer and one the installer
// made are on the model's default form; after Apply the public and private records agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "driver/common/model_text.h"
#include "driver/common/private_devmode.h"
#include "platform/bytes.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "platform/spooler.h"
#include "platform/ui/host.h"
#include "platform/unidrv/render_host.h"
#include "platform/unidrv/sheet_host.h"
#include "platform/unidrv/stored_devmode.h"
#include "platform/utf8.h"
#include "testdata/file_printer.h"
#include "testing/render_driver.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
namespace un = hv::unidrv;
namespace dm = drvcommon::dm;
using Bytes = std::vector<std::uint8_t>;

// The printer and driver names must match what SetUp installs. 1006 is the settings page's platen
// combo, which Preferences reads and edits.
constexpr const char* kPrinter = "HVQ-9";
constexpr const char* kDriver = "Orvanta HVQ-9";
constexpr int kPlatenCombo = 1006;

// Converts UTF-8 form names to UTF-16 so they can be compared with the text the platen combo
// shows.
std::u16string U16(std::string_view text) {
    std::u16string out;
    hv::AppendUtf16(text, out);
    return out;
}

// The platen of a page's header records: the name record 0x34 and the values of record 0x04.
struct JobPlaten {
    std::string name;
    // Width and height stay 0 unless an 0x04 record with at least 10 payload bytes is seen.
    std::int32_t width = 0, height = 0;
};

// Walks the records after offset 2464. Each record is "##", a big-endian 16-bit code, a big-endian
// 32-bit length n, then n payload bytes padded to a multiple of 4. The walk stops at the first
// position without "##", with fewer than 8 bytes left, or whose length would run past the end.
JobPlaten PlatenOfJob(const Bytes& job) {
    JobPlaten p;
    std::size_t at = 2432 + 32;  // the leading zeros and the start record
    while (at + 8 <= job.size() && job[at] == '#' && job[at + 1] == '#') {
        const std::uint16_t code = hv::bytes::LoadBE16(&job[at + 2]);
        const std::uint32_t n = hv::bytes::LoadBE32(&job[at + 4]);
        // Written as a subtraction so it cannot overflow; at + 8 <= size has already been checked.
        if (n > job.size() - at - 8)
            break;
        const std::uint8_t* payload = &job[at + 8];
        // A later 0x34 record overwrites an earlier one, so the last name in the header wins.
        if (code == 0x34)
            p.name.assign(reinterpret_cast<const char*>(payload), n);
        if (code == 0x04 && n >= 10) {
            // The values are read as signed 16-bit numbers: width at payload bytes 2–3, height at
            // bytes 4–5.
            p.width = static_cast<std::int16_t>(hv::bytes::LoadBE16(payload + 2));
            p.height = static_cast<std::int16_t>(hv::bytes::LoadBE16(payload + 4));
        }
        // The payload is padded to 4 bytes. For example, n = 10 advances 8 + 12 = 20 bytes, and n
        // = 0 advances just the 8-byte header.
        at += 8 + (n + 3) / 4 * 4;
    }
    return p;
}

class PlatenEndToEnd : public ::testing::Test {
  protected:
    // The render driver is installed with the real render plug-in and a model text naming
    // HVQ9Ui.so, and the UI plug-in is copied beside it. Jobs go to job_. model_ gives the forms
    // and the default form that the tests iterate.
    void SetUp() override {
        const fs::path dir = hv::folders::DriverDir();
        std::string why;
        ASSERT_TRUE(
            hvtest::InstallRenderDriver(dir, kDriver, HVQ9_UNI_PLUGIN, &why,
                                        drvcommon::ModelFileText(hvtest::kPluginFile, "HVQ9Ui.so")))
            << why;
        fs::copy_file(HVQ9_UI_PLUGIN, dir / "HVQ9Ui.so");
        ASSERT_TRUE(hvq9ui_test::AddFilePrinter(kPrinter, kDriver, job_));
        model_ = *un::ParseModelFile(drvcommon::ModelFileText(hvtest::kPluginFile), nullptr);
    }

    // Tests also pass empty or undecodable bytes here, to stand for a printer with no readable
    // settings.
    void StoreDevMode(const Bytes& devmode) {
        auto& api = hv::spooler::System();
        auto h = api.OpenPrinter(kPrinter, hv::spooler::Access::Administer);
        ASSERT_TRUE(h);
        hv::spooler::PrinterChanges changes;
        changes.devmode = devmode;
        ASSERT_TRUE(api.SetPrinter(h.value(), changes));
    }
    // Returns empty bytes when the printer cannot be opened.
    Bytes StoredDevMode() {
        auto& api = hv::spooler::System();
        auto h = api.OpenPrinter(kPrinter, hv::spooler::Access::Use);
        return h ? api.GetPrinter(h.value())->devmode : Bytes{};
    }

    // Opens the printing preferences on the settings page; `edit` acts on the page before OK.
    // The platen the page shows.
    std::u16string Preferences(const std::function<void(hv::ui::PropertyPage&)>& edit = {}) {
        // Returns an empty string when the host cannot open or the page has no platen combo.
        un::SheetStatus status;
        auto host =
            un::SheetHost::Open(hv::spooler::System(), kPrinter, un::SheetKind::Document, &status);
        EXPECT_TRUE(host) << status.message;
        if (!host)
            return {};
        std::u16string shown;
        ui_.SetIdleScript([&](hv::ui::Dialog& d) {
            auto& sheet = static_cast<hv::ui::PropertySheet&>(d);
            // The script does nothing and returns false until the sheet is on page 1 and timer
            // 0x4856 is no longer pending. Acting earlier would read the wrong page.
            if (sheet.activeIndex() != 1 || ui_.HasTimer(sheet, 0x4856))
                return false;
            hv::ui::PropertyPage& page = *sheet.activePage();
            const hv::ui::Control* combo = page.Item(kPlatenCombo);
            // The platen is read before `edit` runs, so the result is the platen shown on opening,
            // not the edited one.
            if (combo)
                shown = combo->ItemText(combo->curSel());
            if (edit)
                edit(page);
            sheet.OnOK();
            return true;
        });
        EXPECT_TRUE(host->Run());
        // Store writes the sheet's settings back to the printer after OK; without it, nothing
        // would reach the next job.
        EXPECT_TRUE(host->Store().ok());
        return shown;
    }

    struct Printed {
        std::vector<std::uint32_t> commands;
        JobPlaten platen;
        std::size_t bytes = 0;
    };
    // Prints a white page into job_ and reads the job back. It returns an empty Printed when
    // printing fails.
    Printed Print() {
        std::string why;
        const auto report = hvq9ui_test::PrintWhitePage(kPrinter, &why);
        EXPECT_TRUE(report) << why;
        if (!report)
            return {};
        const std::string text = hvtest::ReadFile(job_);
        const Bytes job(text.begin(), text.end());
        return {report->commands, PlatenOfJob(job), job.size()};
    }
    // Platen command ids are 200 plus the form index; lower ids, such as resolution commands, are
    // skipped. Returns 0 when the job sent no platen command.
    static std::uint32_t PlatenCommand(const std::vector<std::uint32_t>& commands) {
        const auto it = std::find_if(commands.begin(), commands.end(),
                                     [](std::uint32_t id) { return id >= 200; });
        return it == commands.end() ? 0 : *it;
    }

    // The stored records agree: public form index with 720, public resolution with 716.
    void ExpectRecordsAgree(const char* what) {
        // The decode fails the check, labelled with `what`, when either the public or the private
        // part does not decode.
        const auto stored = un::DecodeDevMode(StoredDevMode(), nullptr);
        ASSERT_TRUE(stored) << what;
        const auto priv = drvcommon::OemPrivateDevMode::FromBytes(stored->privatePart);
        ASSERT_TRUE(priv) << what;
        EXPECT_EQ(stored->publicPart.formIndex, priv->I32(dm::kFormIndex)) << what;
        EXPECT_EQ(stored->publicPart.resolutionOption, priv->I32(dm::kResolution)) << what;
    }

    hvtest::TempRoot root_;
    // This initializer uses root_, so root_ must stay declared before job_.
    fs::path job_ = root_.path() / "spooler" / "job.bin";
    un::ModelFile model_;
    hv::ui::HeadlessHost ui_;
    // Declared after ui_, so it is built after ui_ and destroyed before it.
    hv::ui::ScopedHost scoped_{ui_};
};

TEST_F(PlatenEndToEnd, EveryFormReachesThePageTheCommandAndTheJobAsOnePlaten) {
    // Each form starts from an unset public record with an empty private part. The job must then
    // carry command 200 + index and that form's name, and the page and a second job after OK must
    // agree.
    ASSERT_EQ(model_.forms.size(), 8u);
    for (const un::FormEntry& form : model_.forms) {
        SCOPED_TRACE(form.name);
        un::PublicDevMode pub = un::UnsetDevMode();
        un::SelectForm(pub, form.index);
        StoreDevMode(un::EncodeDevMode(pub, {}));
        const Printed job = Print();
        EXPECT_EQ(PlatenCommand(job.commands), 200u + static_cast<std::uint32_t>(form.index));
        EXPECT_EQ(job.platen.name, form.name);
        EXPECT_LT(job.bytes, 64u * 1024) << "a white page is a small job";
        EXPECT_EQ(Preferences(), U16(form.name));
        EXPECT_EQ(Print().platen.name, form.name) << "after OK";
    }
}

TEST_F(PlatenEndToEnd, AFreshPrinterAndTheInstallersPrinterAreOnTheDefaultForm) {
    const std::string expected = model_.Form(model_.defaultForm)->name;
    // The default form's index is 3, hence the expected command 203. All three cases, including
    // unreadable bytes, must fall back to it.
    ASSERT_EQ(expected, "14x16");
    const struct {
        const char* what;
        Bytes stored;
    } cases[] = {
        {"no stored settings", {}},
        {"settings that do not read", {1, 2, 3}},
        {"the installer's record", un::SelectStoredPaperBySize({}, un::kInstallerPaperSize)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreDevMode(c.stored);
        const Printed first = Print();
        EXPECT_EQ(PlatenCommand(first.commands), 203u);
        EXPECT_EQ(first.platen.name, expected);
        EXPECT_EQ(Preferences(), U16(expected));
        ExpectRecordsAgree(c.what);
        EXPECT_EQ(Print().platen.name, expected);
    }
}

TEST_F(PlatenEndToEnd, AfterApplyThePublicAndPrivateRecordsAgree) {
    // A combo position is not a form index: position 0 is "24x24" and position 5 is "7 x 8". The
    // radio ids 1096–1099 give resolutions 1, 4, 2 and 3.
    const struct {
        int combo;
        int radio;
        const char* platen;
        std::int32_t resolution;
    } cases[] = {
        {0, 1096, "24x24", 1},
        {5, 1098, "7 x 8", 2},
        {1, 1099, "18x22", 3},
        {4, 1097, "10x12", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platen);
        Preferences([&](hv::ui::PropertyPage& page) {
            page.UserSelect(kPlatenCombo, c.combo);
            page.UserClick(c.radio);
        });
        ExpectRecordsAgree(c.platen);
        const auto stored = un::DecodeDevMode(StoredDevMode(), nullptr);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->publicPart.resolutionOption, c.resolution);
        EXPECT_EQ(Print().platen.name, c.platen);
        EXPECT_EQ(Preferences(), U16(c.platen));
    }
}

}  // namespace
