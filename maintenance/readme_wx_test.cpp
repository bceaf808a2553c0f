// The README's instructions as a user follows them: the last line of its "Installing" section,
// which chooses the windows' language, run as a user would (hvq9-registry on the path), then the
// maintenance wizard started under its plain name in real windows, where the start page speaks
// German; and the job files its examples write, named so that the viewer lists them.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app.h"
#include "assets.h"
#include "main_page.h"
#include "maintenance_sheet.h"
#include "pages.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_shots_testing.h"
#include "start_page.h"
#include "testing/temp_root.h"

namespace maintenance {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Readme() {
    return ReadText(HVQ9_SOURCE_DIR "/README.md");
}

// The last line of the README's "Installing" section, as the user types it.
std::string LastInstallingLine() {
    const std::string readme = Readme();
    const std::size_t start = readme.find("\n## Installing\n");
    const std::size_t end = readme.find("\n## ", start + 1);
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::string section = readme.substr(start, end - start);
    while (!section.empty() && section.back() == '\n') {
        section.pop_back();
    }
    std::string line = section.substr(section.rfind('\n') + 1);
    return line.starts_with("    ") ? line.substr(4) : std::string();
}

// A text of the German string table as the file holds it.
std::string GermanText(std::uint32_t id) {
    std::istringstream table(ReadText(HVQ9_SOURCE_DIR "/maintenance/strings/1031.txt"));
    const std::string prefix = std::to_string(id) + "\t";
    for (std::string line; std::getline(table, line);) {
        if (line.starts_with(prefix)) {
            return line.substr(prefix.size());
        }
    }
    return {};
}

// The start page, read once it is shown, then closed with Cancel.
class ReadStartPage : public CYuktSheet {
  public:
    using CYuktSheet::CYuktSheet;
    bool OnInitDialog() override {
        script_.Once([this] {
            auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
            auto& start = static_cast<CMainPage&>(*activePage());
            for (const Procedure& p : Procedures()) {
                if (wxWindow* radio = host.WidgetOf(start.panel(), p.radio)) {
                    labels.push_back(radio->GetLabel().utf8_string());
                }
            }
            wxWindow* cancel = host.WidgetOf(*this, hv::ui::kIdCancel);
            ASSERT_NE(cancel, nullptr);
            wxCommandEvent e(wxEVT_BUTTON, cancel->GetId());
            e.SetEventObject(cancel);
            cancel->ProcessWindowEvent(e);
        });
        return CYuktSheet::OnInitDialog();
    }
    std::vector<std::string> labels;

  private:
    hv::ui::shots::Script script_{*this, {.period = 300, .settle = 2}};
};

class ReadmeLanguage : public hv::ui::shots::WindowTest {};

TEST_F(ReadmeLanguage, TheInstallingLineMakesTheWizardGerman) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    hvtest::TempRoot root;
    const std::string line = LastInstallingLine();
    ASSERT_TRUE(line.starts_with("hvq9-registry ")) << line;
    const std::string path =
        fs::path(HVQ9_REGISTRY_TOOL).parent_path().string() + ":" + std::getenv("PATH");
    const std::string command = "PATH='" + path + "' " + line;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    hv::ui::shots::Windows windows{&MaintenanceAssets()};
    CYuktToolApp app;
    app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
    app.EnableDemoMode();  // a printer to list; the language is the program's all the same
    EXPECT_EQ(app.GetLanguageId(), 1031);
    ReadStartPage sheet(app.demoMode(), u"HVQ9Maintenance");
    sheet.DoModal();
    ASSERT_FALSE(sheet.labels.empty());
    EXPECT_EQ(sheet.labels[0], GermanText(Procedures()[0].text));
    EXPECT_EQ(sheet.labels[0], "Ausstoßjustierung");
}

// The viewer's open dialog lists job files by their extensions: a job the README writes to a
// file port is named with the first of them, and the README says where other names show.
TEST(ReadmeJobFiles, AreNamedWithTheExtensionTheViewerLists) {
    const std::string readme = Readme();
    int named = 0;
    for (std::size_t at = readme.find("--file "); at != std::string::npos;
         at = readme.find("--file ", at + 1)) {
        const std::size_t end = readme.find_first_of(" \n`", at + 7);
        const std::string file = readme.substr(at + 7, end - at - 7);
        EXPECT_TRUE(file.ends_with(".znx9")) << file;
        ++named;
    }
    EXPECT_GT(named, 0);
    EXPECT_NE(readme.find("under \"All files\""), std::string::npos);
}

}  // namespace
}  // namespace maintenance
