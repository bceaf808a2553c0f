/*
 * Holds the fixed table that pairs each page class name with its dialog id, and builds the
 * property page for one row of it. PageTable hands out the table as a read-only span. A caller
 * walks that span and passes each row, with a shared PageContext, to MakePage. MakePage offers the
 * row's dialog id to each procedure's maker in a fixed list and returns the first page one of them
 * builds. Rows come out in the order they are written here, so moving a row changes the order in
 * which a caller meets its page.
 */
#include "pages.h"

#include <array>

#include "adjustment_pages.h"
#include "circulation_pages.h"
#include "clock_page.h"
#include "head_replacement.h"
#include "humidify_pages.h"
#include "ip_pages.h"
#include "log_pages.h"
#include "main_page.h"

namespace maintenance {
namespace {

// The size 50 must match the rows written: with fewer rows the rest would be value-initialised
// (null name, id 0), and more would not compile. Rows follow page order, not id order; for
// example, CImpact5Page (130) precedes CImpactPreCheckPage (131), which is listed several rows
// later. So nothing may search this table as if it were sorted by id.
constexpr std::array<PageEntry, 50> kPages{{
    {"CMainPage", 101},
    {"CColor1Page", 159},
    {"CColor2Page", 160},
    {"CColor3Page", 161},
    {"CColor4Page", 162},
    {"CColor5Page", 163},
    {"CColor6Page", 164},
    {"CFire0Page", 103},
    {"CFire1Page", 104},
    {"CFire2Page", 105},
    {"CFire3Page", 106},
    {"CFire4Page", 107},
    {"CFire5Page", 108},
    {"CFire6Page", 109},
    {"CPos1Page", 112},
    {"CPos2Page", 113},
    {"CPos3Page", 114},
    {"CPos4Page", 115},
    {"CPos5Page", 116},
    {"CPos6Page", 117},
    {"CIp1Page", 140},
    {"CIp2Page", 141},
    {"CIp3Page", 142},
    {"CIp4Page", 143},
    {"CLog1Page", 120},
    {"CLog2Page", 121},
    {"CVRating1Page", 122},
    {"CVRating2Page", 123},
    {"CImpact1Page", 124},
    {"CImpact2Page", 125},
    {"CImpact3Page", 126},
    {"CImpact4Page", 127},
    {"CImpact5Page", 130},
    {"CImpact6Page", 135},
    {"CImpact7Page", 136},
    {"CImpact8Page", 132},
    {"CImpactPreCheckPage", 131},
    {"CLocalTimeSetting1Page", 144},
    {"CCirculationSchedule1Page", 145},
    {"CCirculationSchedule2Page", 146},
    {"CHumid1Page", 147},
    {"CHumid2Page", 148},
    {"CHumid3Page", 149},
    {"CSame0Page", 156},
    {"CSame1Page", 150},
    {"CSame2Page", 151},
    {"CSame3Page", 152},
    {"CSame4Page", 153},
    {"CSame5Page", 154},
    {"CSame6Page", 155},
}};

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole program and
// copies nothing.
std::span<const PageEntry> PageTable() {
    return kPages;
}

// The first maker that returns a non-null page wins. If two makers ever claimed the same dialog
// id, only the earlier one in kMakers would be used, so the list order matters.
std::unique_ptr<hv::ui::PropertyPage> MakePage(const PageEntry& entry, const PageContext& context) {
    // One maker per procedure; each adds its line here.
    static constexpr PageMaker kMakers[] = {
        MakeStartPage, MakeAdjustmentPage, MakeHeadReplacementPage, MakeLogPage,
        MakeIpPage,    MakeClockPage,      MakeCirculationPage,     MakeHumidifyPage,
    };
    for (const PageMaker make : kMakers) {
        if (auto page = make(entry.dialogId, context)) {
            return page;
        }
    }
    return nullptr;
}

}  // namespace maintenance
