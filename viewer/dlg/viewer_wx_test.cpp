// The viewer as real windows under Xvfb, on a job our engine printed (white under colour):
// the main dialog as it opens, after a change of layer and zoom, and the details dialog, each
// photographed into the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driverdata/driver_data.h"
#include "engine_job.h"
#include "hv/folders.h"
#include "hv/ui/app.h"
#include "hv/ui/prompts.h"
#include "hv/ui/wx_host.h"
#include "hvcommon/setup.h"
#include "hvtest/temp_root.h"
#include "viewer_app.h"
#include "viewer_dialogs.h"

namespace {

using namespace hv::ui;
namespace fs = std::filesystem;

constexpr std::uintptr_t kStepTimer = 901;
constexpr std::uintptr_t kWatchdog = 902;

fs::path ShotFolder() {
    const char* dir = std::getenv("HVQ9_UI_SHOTS");
    return dir != nullptr ? fs::path(dir) : fs::temp_directory_path();
}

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

fs::path PrintJob(const fs::path& folder) {
    std::string why;
    EXPECT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) << why;
    viewertest::EnginePage page = viewertest::BasePage(true, 1200, 900);
    viewertest::SetText(page.job.jobName, sizeof page.job.jobName, "smoke shirt");
    viewertest::SetText(page.job.platenName, sizeof page.job.platenName, "2x1.5 inch");
    constexpr int kW = 480, kH = 360;
    const auto image = Picture(kW, kH);
    const auto stream = viewertest::PrintPage(page, kW, kH, 120, [&](int y, int) {
        return image.data() + static_cast<std::size_t>(y * kW * 3);
    });
    EXPECT_FALSE(stream.empty());
    const fs::path path = folder / "smoke.znx9";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()),
               static_cast<std::streamsize>(stream.size()));
    return path;
}

// Runs its steps from a timer once the window is painted, then closes.
class SmokeViewer : public hvviewer::CQZMQuickDlg {
  public:
    SmokeViewer() : CQZMQuickDlg(hvviewer::kModeStandalone, u"") {
        On(Msg::Timer, static_cast<int>(kStepTimer), [this](const Message&) { Step(); });
        On(Msg::Timer, static_cast<int>(kWatchdog), [this](const Message&) {
            ADD_FAILURE() << "the viewer did not end";
            EndDialog(kModalFailed);
        });
    }
    bool OnInitDialog() override {
        const bool r = CQZMQuickDlg::OnInitDialog();
        MoveWindow({20, 20, 20 + windowRect().Width(), 20 + windowRect().Height()});
        SetTimer(kStepTimer, 250);
        SetTimer(kWatchdog, 40000);
        return r;
    }
    void Step() {
        ++ticks;
        if (ticks == 4) {
            EXPECT_NE(reader(), nullptr);
            shots.push_back(ShotFolder() / "hvq9qdlg_102_white_under_colour.png");
            EXPECT_TRUE(SaveScreenshot(*this, shots.back()));
            UserSelect(4062, 0);
            UserScroll(4058, sb::kThumbPosition, 2);
        } else if (ticks == 8) {
            EXPECT_EQ(geometry().zoom(), 200);
            shots.push_back(ShotFolder() / "hvq9qdlg_102_layer1_zoom200.png");
            EXPECT_TRUE(SaveScreenshot(*this, shots.back()));
            UserClick(2);
        }
    }
    std::vector<fs::path> shots;
    int ticks = 0;
};

class SmokeDetails : public hvviewer::CDetailDlg {
  public:
    SmokeDetails(const viewer::CZnpFile* reader, Dialog* main) : CDetailDlg(reader, main) {
        On(Msg::Timer, static_cast<int>(kStepTimer), [this](const Message&) {
            if (++ticks < 8)
                return;
            KillTimer(kStepTimer);
            shot = ShotFolder() / "hvq9qdlg_104_details.png";
            EXPECT_TRUE(SaveScreenshot(*this, shot));
            UserClick(2);
        });
    }
    bool OnInitDialog() override {
        const bool r = CDetailDlg::OnInitDialog();
        MoveWindow({20, 20, 20 + 350, 20 + 480});
        SetTimer(kStepTimer, 250);
        return r;
    }
    fs::path shot;
    int ticks = 0;
};

TEST(ViewerWindows, MainDialogLayerZoomAndDetails) {
    hvtest::TempRoot root;
    const fs::path job = PrintJob(root.path());
    int argc = 1;
    static char name[] = "viewer_dlg_wx_test";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(StartWindowSystem(argc, argv)) << "no display: this test runs under xvfb-run";
    hvcommon::SetStringModule(&::ViewerStrings());
    hvcommon::SetUiLanguage(1033);
    {
        WxHost host;
        host.SetAssets(&hvviewer::ViewerAssets());
        ScopedHost scoped(host);
        ScriptedPrompts prompts;
        prompts.AnswerFile(FromUtf8(job.string()));
        ScopedPrompts scopedPrompts(prompts);
        SmokeViewer viewer;
        EXPECT_EQ(viewer.DoModal(), kIdCancel);
        ASSERT_EQ(viewer.shots.size(), 2u);
        for (const auto& s : viewer.shots)
            EXPECT_GT(fs::file_size(s), 0u);
        EXPECT_TRUE(prompts.boxes().empty());

        // The details of the same job, beside a main dialog that stays closed.
        viewer::CZnpFile reader(FromUtf8(job.string()));
        std::u16string diagnostic;
        std::uint32_t background = 0;
        ASSERT_EQ(reader.Load(diagnostic, 0, background), 0);
        SmokeDetails details(&reader, nullptr);
        details.DoModal();
        ASSERT_FALSE(details.shot.empty());
        EXPECT_GT(fs::file_size(details.shot), 0u);
    }
    StopWindowSystem();
}

}  // namespace
