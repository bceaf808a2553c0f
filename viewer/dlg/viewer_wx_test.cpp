// The viewer as real windows under Xvfb, on a job our engine printed (white under colour on a
// 10 x 12 inch platen): the main dialog as it opens, after a change of layer and zoom, and the
// details dialog, each photographed into the build folder, in English and in the languages of
// the language shots; then with each other variant's job and its details, opened from the main
// dialog.
#include <gtest/gtest.h>

#include <wx/slider.h>
#include <wx/window.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/setup.h"
#include "engine_job_testing.h"
#include "job_builder_testing.h"
#include "job_info.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"
#include "printformat/format.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"
#include "viewer_app.h"
#include "viewer_dialogs.h"

namespace {

using namespace hv::ui;
namespace fs = std::filesystem;
using hv::resources::LangId;

constexpr int kLayerCombo = 4062;
constexpr int kZoomSlider = 4058;
constexpr int kHScroll = 4050;
constexpr int kVScroll = 4051;

// A disc of red, green and blue bands on white: colour with white under it.
std::vector<std::uint8_t> Picture(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3), 255);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            if (std::sqrt(dx * dx + dy * dy) > h * 0.4)
                continue;
            std::uint8_t* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
            const int band = x * 3 / w;
            p[0] = band == 0 ? 220 : 20;
            p[1] = band == 1 ? 200 : 30;
            p[2] = band == 2 ? 230 : 40;
        }
    }
    return rgb;
}

// The job's bytes, printed once per program into the first test's driver folder.
const std::vector<std::uint8_t>& JobBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::string why;
        EXPECT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) << why;
        viewertest::EnginePage page = viewertest::BasePage(true, 6000, 7200);
        viewertest::SetText(page.job.jobName, sizeof page.job.jobName, "smoke shirt");
        viewertest::SetText(page.job.platenName, sizeof page.job.platenName, "10 x 12");
        constexpr int kW = 1800, kH = 1800;
        const auto image = Picture(kW, kH);
        return viewertest::PrintPage(page, kW, kH, 120, [&](int y, int) {
            return image.data() + static_cast<std::size_t>(y * kW * 3);
        });
    }();
    return bytes;
}

fs::path WriteJob(const fs::path& folder) {
    const auto& bytes = JobBytes();
    EXPECT_FALSE(bytes.empty());
    const fs::path path = folder / "smoke.znx9";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The language as the installer leaves it and the viewer reads it at start-up.
void SetLanguage(LangId language) {
    // The installer writes its own Spanish id.
    const LangId setup = language == 3082 ? LangId{1034} : language;
    ASSERT_TRUE(hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID",
                                       hv::registry::Value::Dword(setup)));
    hvcommon::SetStringModule(&::ViewerStrings());
    hvcommon::SetUiLanguage(viewer::dlg::GetUiLanguage());
    ASSERT_EQ(hvcommon::UiLanguage(), language);
}

// Runs its steps from a timer once the window is painted, then closes.
class SmokeViewer : public viewer::dlg::CQZMQuickDlg {
  public:
    explicit SmokeViewer(LangId language)
        : CQZMQuickDlg(viewer::kModeStandalone, u""), language_(language) {}
    bool OnInitDialog() override {
        const bool r = CQZMQuickDlg::OnInitDialog();
        MoveWindow({20, 20, 20 + windowRect().Width(), 20 + windowRect().Height()});
        script_.Start([this](int tick) { Step(tick); });
        return r;
    }
    void Step(int ticks) {
        auto& host = static_cast<WxHost&>(CurrentHost());
        if (ticks == 3) {
            EXPECT_NE(reader(), nullptr);
            // The window shows the module's texts in the language read.
            const wxString close = host.WidgetOf(*this, kIdCancel)->GetLabel();
            EXPECT_EQ(close == "Close", language_ == 1033) << close;
            shots.push_back(shots::Take(*this, "hvq9qdlg_102_white_under_colour.png", language_));
            UserSelect(kLayerCombo, 0);
            UserScroll(kZoomSlider, sb::kThumbPosition, 2);
            // The picture lies in the platen's top left corner.
            UserScroll(kHScroll, sb::kThumbPosition, 0);
            UserScroll(kVScroll, sb::kThumbPosition, 0);
        } else if (ticks == 5) {
            EXPECT_EQ(geometry().zoom(), 200);
            // The window follows the model: the slider reads 200 % too.
            EXPECT_EQ(static_cast<wxSlider*>(host.WidgetOf(*this, kZoomSlider))->GetValue(), 2);
            shots.push_back(shots::Take(*this, "hvq9qdlg_102_layer1_zoom200.png", language_));
            UserClick(2);
        }
    }
    std::vector<fs::path> shots;

  private:
    LangId language_;
    shots::Script script_{*this,
                          {.settle = 1, .watchdog = 40000, .stalled = "the viewer did not end"}};
};

// The details dialog, photographed once on screen under its shot's name. Beside the main
// dialog it takes the main dialog's place; alone it lies in the screen's top left corner.
class SmokeDetails : public shots::Photographed<viewer::dlg::CDetailDlg> {
  public:
    SmokeDetails(const viewer::CZnpFile* reader, Dialog* main, std::string name, LangId language)
        : Photographed({.watchdog = 0}, reader, main),
          alone_(main == nullptr),
          name_(std::move(name)),
          language_(language) {}
    bool OnInitDialog() override {
        const bool r = Photographed::OnInitDialog();
        if (alone_)
            MoveWindow({20, 20, 20 + 350, 20 + 480});
        return r;
    }
    void OnShown() override {
        shot = shots::Take(*this, name_, language_);
        UserClick(2);
    }
    fs::path shot;

  private:
    bool alone_;
    std::string name_;
    LangId language_;
};

class ViewerWindows : public shots::WindowTestWithParam<LangId> {};

TEST_P(ViewerWindows, MainDialogLayerZoomAndDetails) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvtest::TempRoot root;
    const fs::path job = WriteJob(root.path());
    SetLanguage(GetParam());
    shots::Windows windows(&viewer::dlg::ViewerAssets());
    ScriptedPrompts& prompts = windows.prompts;
    prompts.AnswerFile(FromUtf8(job.string()));
    SmokeViewer viewer(GetParam());
    EXPECT_EQ(viewer.DoModal(), kIdCancel);
    ASSERT_EQ(viewer.shots.size(), 2u);
    for (const auto& s : viewer.shots)
        EXPECT_FALSE(s.empty());
    EXPECT_TRUE(prompts.boxes().empty());

    // The details of the same job, beside a main dialog that stays closed.
    viewer::CZnpFile reader(FromUtf8(job.string()));
    std::u16string diagnostic;
    std::uint32_t background = 0;
    ASSERT_EQ(reader.Load(diagnostic, 0, background), 0);
    SmokeDetails details(&reader, nullptr, "hvq9qdlg_104_details.png", GetParam());
    details.DoModal();
    EXPECT_FALSE(details.shot.empty());
}

// The job contents whose texts the main dialog and the details follow: the ink (its rows and
// its "Select Ink" text), the printing method and the multiple-pass label. The first is the
// engine's job above; the others are small jobs built record by record.
struct JobVariant {
    const char* name;
    std::uint8_t inkFlags;  // 0: the engine's job
    bool blackOnly;
    bool roll;
    std::uint8_t cutSheetValue;
    std::uint8_t rollValue;
};
constexpr JobVariant kJobVariants[] = {
    {"white under colour", 0, false, false, 0, 0},
    {"colour only, cut sheet", 0x10, false, false, 2, 0},
    {"white only on roll", 0x01, false, true, 0, 1},
    {"black only, cut sheet*", 0x10, true, false, 1, 0},
    {"white under colour on roll", 0x11, false, true, 0, 2},
};
// The items whose text a variant chooses, with every text the item can show: a text no variant
// shows fails the test.
struct VariantItem {
    int item;
    std::vector<std::uint32_t> texts;
};
const VariantItem kVariantItems[] = {
    {viewer::dlg::item::kSelectInk, {555, 556, 557, 583}},
    {viewer::dlg::item::kPrintingMethod, {605, 606, 607, 608, 609}},
};

// A record's payload with one byte set (its offset counted from the record's header).
std::vector<std::uint8_t> Payload(std::size_t size, std::uint8_t fill,
                                  std::initializer_list<std::pair<znp::Field, int>> fields) {
    std::vector<std::uint8_t> p(size - 8, fill);
    for (const auto& [field, value] : fields) {
        p[field.offset - 8] = static_cast<std::uint8_t>(value);
    }
    return p;
}

std::vector<std::uint8_t> VariantJob(const JobVariant& v) {
    namespace ds = znp::driver_settings;
    namespace ds2 = znp::driver_settings2;
    viewertest::JobBuilder b;
    b.Zeros(64).Start(v.inkFlags).Platen(2400, 1800);
    b.Record(znp::kCodeDriverSettings,
             Payload(ds::kSize, 0, {{ds::kColourMode, v.blackOnly ? 2 : 0}}));
    b.Record(znp::kCodeDriverSettings2,
             Payload(ds2::kSize, ds2::kUnset,
                     {{ds2::kFilmMode2, v.cutSheetValue}, {ds2::kRollValue, v.rollValue}}));
    if (v.roll) {
        b.Record(znp::kCodeWithRoll, Payload(znp::with_roll::kSize, 0, {{znp::with_roll::kOn, 1}}));
    }
    if ((v.inkFlags & 0x0F) != 0) {
        viewertest::Block w;
        w.colour = 0;
        w.white = 1;
        b.Graphics(w).GraphicsEnd();
    }
    if ((v.inkFlags & 0xF0) != 0) {
        b.Graphics(viewertest::Block{}).GraphicsEnd();
    }
    std::vector<std::uint8_t> amounts(136, 0);
    amounts[131] = 5;  // white and colour amounts, 1/100 cc
    amounts[135] = 50;
    b.Record(83, amounts).End();
    return b.bytes;
}

// Every variant's job, written beside the engine's, and a reader over each.
struct VariantJobs {
    explicit VariantJobs(const fs::path& folder) {
        for (const JobVariant& v : kJobVariants) {
            fs::path path = folder / ("variant_" + std::to_string(paths.size()) + ".znx9");
            if (v.inkFlags == 0) {
                path = WriteJob(folder);
            } else {
                const auto bytes = VariantJob(v);
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
            }
            paths.push_back(FromUtf8(path.string()));
            auto& reader = readers.emplace_back(std::make_unique<viewer::CZnpFile>(paths.back()));
            std::u16string diagnostic;
            std::uint32_t background = 0;
            EXPECT_EQ(reader->Load(diagnostic, 0, background), 0) << v.name << ToUtf8(diagnostic);
        }
    }
    std::vector<std::u16string> paths;
    std::vector<std::unique_ptr<viewer::CZnpFile>> readers;
};

// The main dialog with each variant's job loaded in turn.
void VisitVariants(const VariantJobs& jobs, Dialog& window,
                   const std::function<void(std::string_view)>& check) {
    auto& viewer = static_cast<viewer::dlg::CQZMQuickDlg&>(window);
    for (std::size_t i = 0; i < jobs.paths.size(); ++i) {
        if (i > 0) {
            EXPECT_TRUE(viewer.LoadJobFile(jobs.paths[i])) << kJobVariants[i].name;
        }
        check(kJobVariants[i].name);
    }
}

// A shot's name for a variant: its words joined by underscores, without the mark.
std::string ShotName(std::string_view page, std::string_view variant) {
    std::string name = "hvq9qdlg_" + std::string(page) + "_";
    for (const char c : variant) {
        if (c == ' ')
            name += '_';
        else if (c != '*' && c != ',')
            name += c;
    }
    return name + ".png";
}

// The main dialog loads each variant's job in turn (the engine's, shot above, first) and is
// photographed with it, then its details.
class VariantViewer : public viewer::dlg::CQZMQuickDlg {
  public:
    VariantViewer(const VariantJobs& jobs, LangId language)
        : CQZMQuickDlg(viewer::kModeStandalone, u""), jobs_(jobs), language_(language) {}
    bool OnInitDialog() override {
        const bool r = CQZMQuickDlg::OnInitDialog();
        MoveWindow({20, 20, 20 + windowRect().Width(), 20 + windowRect().Height()});
        script_.Start([this](int) { Step(); });
        return r;
    }
    // One tick loads the next job, the next photographs it: the toolkit places the moved rows
    // in between.
    void Step() {
        if (!loaded_) {
            if (++next_ >= jobs_.paths.size()) {
                UserClick(2);
                return;
            }
            EXPECT_TRUE(LoadJobFile(jobs_.paths[next_])) << kJobVariants[next_].name;
            loaded_ = true;
            return;
        }
        loaded_ = false;
        const char* variant = kJobVariants[next_].name;
        shots.push_back(shots::Take(*this, ShotName("102", variant), language_));
        SmokeDetails details(reader(), this, ShotName("104", variant), language_);
        details.DoModal();
        shots.push_back(details.shot);
    }
    std::vector<fs::path> shots;

  private:
    const VariantJobs& jobs_;
    LangId language_;
    std::size_t next_ = 0;
    bool loaded_ = false;
    shots::Script script_{*this,
                          {.settle = 3, .watchdog = 60000, .stalled = "the viewer did not end"}};
};

TEST_P(ViewerWindows, MainDialogAndDetailsInEveryVariant) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvtest::TempRoot root;
    SetLanguage(GetParam());
    shots::Windows windows(&viewer::dlg::ViewerAssets());
    const VariantJobs jobs(root.path());
    windows.prompts.AnswerFile(jobs.paths.front());
    VariantViewer viewer(jobs, GetParam());
    EXPECT_EQ(viewer.DoModal(), kIdCancel);
    ASSERT_EQ(viewer.shots.size(), 2 * (jobs.paths.size() - 1));
    for (const auto& s : viewer.shots)
        EXPECT_FALSE(s.empty());
    EXPECT_TRUE(windows.prompts.boxes().empty());
}

// The layout check over the viewer's dialogs in every language it ships: the main dialog
// without a job, with each variant's job, in preview mode, its details and its About box.
class ViewerLayout : public shots::WindowTest {};

TEST_F(ViewerLayout, EveryDialogFitsItsTextsInEveryVariant) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvtest::TempRoot root;
    shots::Windows windows(&viewer::dlg::ViewerAssets());
    ScriptedPrompts& prompts = windows.prompts;
    const VariantJobs jobs(root.path());
    const std::u16string& path = jobs.paths.front();
    std::vector<layout::Case> cases = {
        {"102 no job",
         [&](LangId) {
             prompts.AnswerFile(std::nullopt);
             return std::make_shared<viewer::dlg::CQZMQuickDlg>(viewer::kModeStandalone, u"");
         },
         {}},
        {"102 mode 0",
         [&](LangId) {
             prompts.AnswerFile(path);
             return std::make_shared<viewer::dlg::CQZMQuickDlg>(viewer::kModeStandalone, u"");
         },
         [&](Dialog& d, const std::function<void(std::string_view)>& check) {
             VisitVariants(jobs, d, check);
         }},
        {"102 mode 1",
         [&](LangId) {
             return std::make_shared<viewer::dlg::CQZMQuickDlg>(viewer::kModePreview, path);
         },
         {}},
        {"about", [](LangId) { return std::make_shared<viewer::dlg::CAboutDlg>(); }, {}},
    };
    // The details' rows are cells of one list, which the check measures as a whole: their
    // window is the same for every job.
    const viewer::CZnpFile* details = jobs.readers.front().get();
    cases.push_back(
        {"104",
         [details](LangId) { return std::make_shared<viewer::dlg::CDetailDlg>(details, nullptr); },
         {}});
    layout::Checker checker("HVQ9QDlg");
    for (const LangId language : layout::kShippedLanguages) {
        SetLanguage(language);
        for (const layout::Case& c : cases) {
            checker.Run(c, language);
        }
        for (const VariantItem& item : kVariantItems) {
            std::set<std::u16string> shown;
            for (const auto& reader : jobs.readers) {
                shown.insert(viewer::dlg::JobInfoView(reader->Settings()).Text(item.item));
            }
            for (const std::uint32_t text : item.texts) {
                std::u16string want;
                hvcommon::LoadLangString(text, want);
                EXPECT_TRUE(shown.contains(want))
                    << "item " << item.item << " shows text " << text << " in no variant";
            }
        }
    }
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

INSTANTIATE_TEST_SUITE_P(Languages, ViewerWindows, ::testing::ValuesIn(shots::kShotLanguages),
                         shots::NumberOf);

}  // namespace
