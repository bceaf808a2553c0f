// The whole wizard in demonstration mode on the headless host: every procedure of the start
// page's menu is chosen there and walked through to its end, as an operator would, without a
// printer call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "headless_sheet.h"
#include "hv/ui/control.h"
#include "hv/ui/sheet.h"
#include "main_page.h"
#include "start_page.h"

namespace maintenance {
namespace {

class DemoRun : public ::testing::Test {
  protected:
    void SetUp() override {
        h_.app.EnableDemoMode();
        ASSERT_TRUE(sheet_.Create());
    }
    void TearDown() override { sheet_.DestroyWindow(); }

    int Active() const { return sheet_.activePage()->templateId(); }
    hv::ui::PropertyPage& Page() const { return *sheet_.activePage(); }
    // The wizard's buttons arrive 50 ms after a page asks for them.
    void Next() {
        h_.host.Advance(60);
        ASSERT_TRUE(sheet_.Item(hv::ui::kIdWizNext)->enabled()) << "on page " << Active();
        sheet_.UserClick(hv::ui::kIdWizNext);
    }
    void Choose(int radio) {
        ASSERT_EQ(Active(), kStartPage);
        auto& start = dynamic_cast<CMainPage&>(Page());
        start.panel().UserClick(radio);
        Next();
    }
    // Walks the pages in order, pressing Next on each; ticks a confirmation box and answers
    // Yes on a result page first.
    void Walk(const std::vector<int>& pages) {
        for (const int id : pages) {
            ASSERT_EQ(Active(), id);
            h_.host.Advance(60);  // the page's own buttons first, as a person reads it
            if (Page().Item(1181) != nullptr && Page().Item(1181)->visible()) {
                Page().UserClick(1181);
            }
            if (Page().Item(1017) != nullptr && Page().Item(1017)->visible()) {
                Page().UserClick(1017);
            }
            Next();
        }
    }
    std::u16string LastMessage() const {
        return h_.prompts.boxes().empty() ? u"" : h_.prompts.boxes().back().text;
    }

    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
};

TEST_F(DemoRun, EveryAdjustmentProcedureRunsToItsEnd) {
    struct Procedure {
        const char* name;
        int radio;
        std::vector<std::vector<int>> rounds;  // the pages of each head or pair
        const char16_t* completion;
    };
    const std::vector<Procedure> procedures = {
        {"colour heads",
         1053,
         {{159, 160, 161, 162, 163, 164}},
         u"Color adjustments between the two color heads have been completed.\nReturn to Main "
         u"screen."},
        {"firing",
         1051,
         {{103, 104, 105, 106, 107, 108, 109},
          {104, 105, 106, 107, 108, 109},
          {104, 105, 106, 107, 108, 109},
          {104, 105, 106, 107, 108, 109}},
         u"All combinations of firing adjustment are done.\nGo back to the Main Menu."},
        {"white/colour alignment",
         1052,
         {{112, 113, 114, 115, 116, 117}},
         u"White/Color alignments are done.\nReturn to Main screen."},
        {"head replacement",
         1045,
         {{122, 123}, {122, 123}, {122, 123}, {122, 123}},
         u"All initial settings have been completed after head replacement.\nReturning to the "
         u"main screen."},
        {"platen rolling",
         1054,
         {{131, 124, 125, 126, 127, 130, 135, 136, 132}},
         u"Platen-rolling adjustments are done.\nReturn to Main screen."},
        {"same-colour heads",
         1050,
         {{156, 150, 151, 152, 153, 154, 155}, {150, 151, 152, 153, 154, 155}},
         u"All combinations of 2 same color heads position adjustment are done.\nGo back to the "
         u"Main Menu."},
    };
    for (const Procedure& p : procedures) {
        SCOPED_TRACE(p.name);
        const std::size_t boxes = h_.prompts.boxes().size();
        Choose(p.radio);
        for (const auto& round : p.rounds) {
            Walk(round);
        }
        EXPECT_EQ(Active(), kStartPage);
        ASSERT_EQ(h_.prompts.boxes().size(), boxes + 1);
        EXPECT_EQ(LastMessage(), p.completion);
    }
    EXPECT_TRUE(sheet_.IsFiringHeadDone(3));
    EXPECT_TRUE(sheet_.IsVRatingHeadDone(3));
    EXPECT_TRUE(sheet_.AreAllHeadPositionsDone());
    EXPECT_TRUE(sheet_.IsAlignmentOnPaper());
    // Demonstration mode reaches no printer and sends no job.
    EXPECT_TRUE(h_.tools->calls().empty());
}

TEST_F(DemoRun, EveryOtherProcedureOfTheMenuOpensItsFirstPage) {
    struct Entry {
        int radio;
        int firstPage;
    };
    const Entry entries[] = {
        {1046, 142}, {1047, 120}, {1055, 147}, {1048, 144}, {1049, 145},
    };
    for (const Entry& e : entries) {
        Choose(e.radio);
        EXPECT_EQ(Active(), e.firstPage) << e.radio;
        sheet_.JumpToPage(kStartPage);
    }
    EXPECT_TRUE(h_.tools->calls().empty());
}

}  // namespace
}  // namespace maintenance
