/*
 * Turns a loaded job's settings into the display texts of the viewer's information items, builds
 * the details list from them and computes where the main dialog's information rows sit.
 * JobInfoView::Text picks each item's value from the job by its label id, giving "-" where the
 * item does not apply to the job. DetailRows pairs each item's label text with that value, in a
 * fixed order that depends on which inks the job uses. MainInfoFields ties main-dialog controls to
 * items, and PlaceInfoRows walks a fixed row table to hide, show or move each control.
 */
#include "job_info.h"

#include <cstdio>
#include <ctime>

#include "platform/ui/app.h"
#include "viewer_app.h"
#include "viewer_dialogs.h"

namespace viewer::dlg {

namespace {

// The text is converted as UTF-8 into the dialog's UTF-16 strings; callers here pass only snprintf
// or strftime output or literals.
std::u16string Ascii(const char* s) {
    return hv::ui::FromUtf8(s);
}

// Formats one double with a printf format; snprintf cuts the output at 63 characters rather than
// overrunning the buffer.
std::u16string Fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return Ascii(buffer);
}

// Amounts are kept in hundredths: 1234 becomes "12.34 cc" and 5 becomes "0.05 cc"; the width 4
// only pads short values.
std::u16string Cc(int hundredths) {
    return Fixed("%4.2f cc", hundredths / 100.0);
}

// Value of any item that does not apply to the job's inks or switches.
constexpr std::u16string_view kNotApplicable = u"-";

}  // namespace

// Every on/off item goes through here, so texts 558 and 559 are shared by all of them.
std::u16string JobInfoView::OnOff(bool on) const {
    return viewer::dlg::Text(on ? 558 : 559);
}

// Only a roll job with no colour ink takes the white label 610; every other job, including a white
// job off roll, takes 533.
int JobInfoView::MultiplePassLabel() const {
    return !colour() && roll() ? item::kWhiteMultiplePass : item::kColourMultiplePass;
}

// Example, the tests' white job: no special character so f stays 10, byte 10 and multiPass 2 give
// 10 × (10 − 8) + 80 = 100, uni-directional is off, and 100 × 2.5 = 250. Uni-directional printing
// doubles the time before the scaling, and the final cast truncates toward zero.
int JobInfoView::PrintTimeBase() const {
    int f = 10;
    // Any character other than these three keeps the factor 10.
    switch (job_.whiteModeCharacter) {
        case '#':
            f = 12;
            break;
        case '<':
            f = 14;
            break;
        case ';':
            f = 15;
            break;
        default:
            break;
    }
    const int t = job_.printTimeByte;
    // With multiPass nonzero the byte counts only above 8 and 80 is added: byte 10 with factor 14
    // gives 14 × 2 + 80 = 108; otherwise byte times factor, e.g. 10 × 10 = 100.
    double time = job_.multiPass != 0 ? f * (t - 8) + 80 : t * f;
    if (job_.uniDirectional != 0) {
        time *= 2;
    }
    return static_cast<int>(time * 2.5);
}

// Each case reads only the job fields its item needs; ids not named here are looked up in
// viewer::kDetailSettings, and an id found nowhere yields an empty text.
std::u16string JobInfoView::Text(int labelId, int intervalOf) const {
    using namespace item;
    const auto& j = job_;
    switch (labelId) {
        case kJobName:
            return Utf8ToAnsiString(j.jobName);
        case kDate: {
            char buffer[32];
            // strftime returns 0 when the result does not fit the 32 bytes, and then an empty text
            // is shown instead of an unset buffer.
            const std::size_t n = std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M", &j.date);
            return Ascii(n > 0 ? buffer : "");
        }
        case kPlatenSize:
            return Utf8ToAnsiString(j.platenName);
        // Text 589 is read as consecutive two-character pairs, one per height value: value v takes
        // the pair at 2v, 18 always takes the last pair, and a negative value or one past the end
        // gives "-". A text shorter than one pair is returned as it is.
        case kPlatenHeight: {
            if (j.platenHeightSet == 0) {
                return viewer::dlg::Text(603);
            }
            const std::u16string letters = viewer::dlg::Text(589);
            if (letters.size() < 2) {
                return letters;
            }
            if (j.platenHeightValue == 18) {
                return letters.substr(letters.size() - 2);
            }
            // The size_t product of a negative value is huge; the value < 0 test below is what
            // rejects it.
            const std::size_t at = 2 * static_cast<std::size_t>(j.platenHeightValue);
            if (j.platenHeightValue < 0 || at >= letters.size()) {
                return std::u16string(kNotApplicable);
            }
            return letters.substr(at, 2);
        }
        // A cut-sheet value of 1 or 2 wins over the roll value; only when neither is 1 or 2 does
        // text 605 apply.
        case kPrintingMethod:
            if (j.cutSheetValue == 2)
                return viewer::dlg::Text(608);
            if (j.cutSheetValue == 1)
                return viewer::dlg::Text(609);
            if (j.rollValue == 2)
                return viewer::dlg::Text(607);
            if (j.rollValue == 1)
                return viewer::dlg::Text(606);
            return viewer::dlg::Text(605);
        case kMode:
            return viewer::dlg::Text(j.eco != 0 ? 582 : 581);
        case kResolution:
            // Ids 560 to 565 cover indexes 0 to 5; an index outside that range shows text 560.
            return viewer::dlg::Text(
                560u + static_cast<std::uint32_t>(j.resolutionIndex >= 0 && j.resolutionIndex <= 5
                                                      ? j.resolutionIndex
                                                      : 0));
        case kSelectInk:
            // Order matters: a job with both inks never reaches the black-only check, and
            // blackOnly already requires a colour bit.
            if (both())
                return viewer::dlg::Text(557);
            if (blackOnly())
                return viewer::dlg::Text(583);
            return viewer::dlg::Text(colour() ? 555 : 556);
        case kColourInkVolume:
            return colour() ? Number(j.inkVolume) : std::u16string(kNotApplicable);
        case kDoublePrinting:
            return Number(j.doublePrinting);
        case kWhiteInkVersion:
            return Number(j.whiteInkVersion);
        case kHighlight:
            return Number(j.highlight);
        case kMask:
            return Number(j.maskLevel);
        case kPrintTime: {
            const int base = PrintTimeBase();
            // Decimals follow the base: 300 prints "3", 250 prints "2.5", 175 prints "1.75", each
            // after text 590.
            const char* format = base % 100 == 0 ? "%1.0f" : base % 10 == 0 ? "%3.1f" : "%4.2f";
            return viewer::dlg::Text(590) + Fixed(format, base / 100.0);
        }
        case kWhiteness:
            return FormatNumber(viewer::dlg::Text(587), j.whiteness);
        case kTwoLayerWhite:
            return OnOff(j.twoLayerWhite != 0);
        case kPause:
            return OnOff(j.pause != 0);
        case kInterval:
            // Any intervalOf other than kPause, including the default 0, reports the two-layer
            // interval.
            if (intervalOf == kPause) {
                return j.pause != 0 ? Number(j.pauseInterval) : std::u16string(kNotApplicable);
            }
            return j.twoLayerWhite != 0 ? Number(j.twoLayerInterval)
                                        : std::u16string(kNotApplicable);
        case kBackgroundBlack:
            // The stored flag is inverted: backgroundBlack 0 shows as on. Only jobs with both inks
            // that are not roll show it.
            if (!both() || roll()) {
                return std::u16string(kNotApplicable);
            }
            return OnOff(j.backgroundBlack == 0);
        case kColourMultiplePass:
        case kWhiteMultiplePass:
            // Both multiple-pass labels share one value: on only for more than one pass.
            return OnOff(j.multiPass > 1);
        case kTransparentColour: {
            if (j.transparentOn == 0) {
                return OnOff(false);
            }
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "R=%d, G=%d, B=%d", j.transparentColour[0],
                          j.transparentColour[1], j.transparentColour[2]);
            return Ascii(buffer);
        }
        case kTolerance:
            return j.transparentOn != 0 ? Number(j.tolerance) : std::u16string(kNotApplicable);
        case kMinimumWhiteness:
            // Applies only with both inks and a nonzero backgroundBlack, which is the case shown
            // as background black off.
            return both() && j.backgroundBlack != 0 ? Number(j.minWhiteness)
                                                    : std::u16string(kNotApplicable);
        case kChokeWidth:
            return both() ? Number(j.chokeWidth) : std::u16string(kNotApplicable);
        case kColourInk:
            return colour() ? Cc(j.colourInkAmount) : std::u16string(kNotApplicable);
        case kWhiteInk:
            return Cc(j.whiteInkAmount);
        case kPrint:
            // A count of 0 or 1 takes the singular text 566.
            return Number(j.printCount) + u" " + viewer::dlg::Text(j.printCount <= 1 ? 566 : 567);
        default:
            // The row's member pointer reads the int from the job, and the row's text kind decides
            // between on/off and a plain number.
            for (const viewer::DetailSetting& d : viewer::kDetailSettings) {
                if (d.item == labelId) {
                    const int v = j.*d.member;
                    return d.text == viewer::DetailSetting::kOnOff ? OnOff(v != 0) : Number(v);
                }
            }
            return {};
    }
}

// Rows come out in display order; kInterval is added after both two-layer white and pause, each
// time with its own intervalOf so it shows the matching interval. Default-constructed rows, with
// empty label and value, separate the main items, the transparent and settings group, and the ink
// totals.
std::vector<JobInfoView::Row> JobInfoView::DetailRows() const {
    using namespace item;
    std::vector<Row> rows;
    const auto add = [&](int id, int intervalOf = 0) {
        rows.emplace_back(viewer::dlg::Text(static_cast<std::uint32_t>(id)), Text(id, intervalOf));
    };
    const auto gap = [&] { rows.emplace_back(); };
    for (int id : {kJobName, kDate, kPlatenSize, kPlatenHeight, kPrintingMethod})
        add(id);
    if (both())
        add(kMode);
    add(kResolution);
    add(kSelectInk);
    if (roll())
        add(kColourInkVolume);
    if (white()) {
        for (int id : {kWhiteInkVersion, kHighlight, kMask, kPrintTime, kWhiteness})
            add(id);
    } else {
        add(kColourInkVolume);
        add(kDoublePrinting);
    }
    if (white()) {
        add(kTwoLayerWhite);
        add(kInterval, kTwoLayerWhite);
    }
    if (both()) {
        add(kPause);
        add(kInterval, kPause);
    }
    if (white())
        add(kBackgroundBlack);
    add(MultiplePassLabel());
    gap();
    if (white()) {
        for (int id : {kTransparentColour, kTolerance, kMinimumWhiteness, kChokeWidth})
            add(id);
    }
    // Settings rows of any other shown kind, or whose ink condition fails, are left out, so a
    // black-only colour job drops the kColourNotBlackOnly rows.
    for (const viewer::DetailSetting& d : viewer::kDetailSettings) {
        if (d.shown == viewer::DetailSetting::kAlways ||
            (d.shown == viewer::DetailSetting::kColour && colour()) ||
            (d.shown == viewer::DetailSetting::kColourNotBlackOnly && colour() && !blackOnly()))
            add(d.item);
    }
    gap();
    add(kColourInk);
    if (white())
        add(kWhiteInk);
    add(kPrint);
    return rows;
}

// Built once on first call as a function-local static, and every call returns that same vector;
// its order is the order in which the values are filled.
const std::vector<InfoField>& MainInfoFields() {
    using namespace item;
    static const std::vector<InfoField> fields = {
        {ctl::kJobNameValue, kJobName},
        {ctl::kDateValue, kDate},
        {ctl::kPlatenValue, kPlatenSize},
        {ctl::kMethodValue, kPrintingMethod},
        {ctl::kResolutionValue, kResolution},
        {ctl::kInkValue, kSelectInk},
        {ctl::kInkVersionValue, kWhiteInkVersion},
        {ctl::kHighlightValue, kHighlight},
        {ctl::kMaskValue, kMask},
        {ctl::kPrintTimeValue, kPrintTime},
        {ctl::kWhitenessValue, kWhiteness},
        {ctl::kInkVolumeValue, kColourInkVolume},
        {ctl::kDoublePrintingValue, kDoublePrinting},
        {ctl::kBlackBackgroundValue, kBackgroundBlack},
        {ctl::kMultiplePassValue, kColourMultiplePass},
        {ctl::kColourInkValue, kColourInk},
        {ctl::kWhiteInkValue, kWhiteInk},
        {ctl::kPrintValue, kPrint},
    };
    return fields;
}

namespace {

// A on every layout, W on the white layout only, C on the colour-only layout only, N never shown.
enum Modes : char { kAlways = 'A', kWhite = 'W', kColourOnly = 'C', kNever = 'N' };
// spacing indexes the layout's spacing table; index 0 adds nothing, so a value stays on the line
// of the label before it.
struct RowEntry {
    int control;
    int spacing;  // -1: shown only
    char modes;
};
// Order is placement order: each moved row's top is the previous moved row's top plus its spacing,
// so inserting or reordering entries shifts everything below.
constexpr RowEntry kRows[] = {
    {ctl::kJobNameValue, 0, 'A'},
    {ctl::kDateLabel, 1, 'A'},
    {ctl::kDateValue, 0, 'A'},
    {ctl::kCommentLabel, 1, 'N'},
    {ctl::kComment, 0, 'N'},
    {ctl::kHeaderRule, 2, 'A'},
    {ctl::kPlatenLabel, 3, 'A'},
    {ctl::kPlatenValue, 0, 'A'},
    {ctl::kMethodLabel, 1, 'A'},
    {ctl::kMethodValue, 0, 'A'},
    {ctl::kResolutionLabel, 1, 'A'},
    {ctl::kResolutionValue, 0, 'A'},
    {ctl::kPageRule, 2, 'A'},
    {ctl::kInkLabel, 3, 'A'},
    {ctl::kInkValue, 0, 'A'},
    {ctl::kInkVersionLabel, 1, 'W'},
    {ctl::kInkVersionValue, 0, 'W'},
    {ctl::kHighlightLabel, 1, 'W'},
    {ctl::kHighlightValue, 0, 'W'},
    {ctl::kMaskLabel, 1, 'W'},
    {ctl::kMaskValue, 0, 'W'},
    {ctl::kPrintTimeLabel, 1, 'W'},
    {ctl::kPrintTimeValue, 0, 'W'},
    {ctl::kWhitenessLabel, 1, 'W'},
    {ctl::kWhitenessValue, 0, 'W'},
    {ctl::kInkVolumeLabel, 1, 'C'},
    {ctl::kInkVolumeValue, 0, 'C'},
    {ctl::kDoublePrintingLabel, 1, 'C'},
    {ctl::kDoublePrintingValue, 0, 'C'},
    {ctl::kBlackBackgroundLabel, 1, 'W'},
    {ctl::kBlackBackgroundValue, 0, 'W'},
    {ctl::kSpareLabel, 1, 'N'},
    {ctl::kSpareValue, 0, 'N'},
    {ctl::kMultiplePassLabel, 1, 'A'},
    {ctl::kMultiplePassValue, 0, 'A'},
    {ctl::kDetails, 5, 'A'},
    {ctl::kDetailsRule, 6, 'A'},
    {ctl::kColourInkLabel, 3, 'A'},
    {ctl::kColourInkValue, 0, 'A'},
    {ctl::kWhiteInkLabel, 1, 'W'},
    {ctl::kWhiteInkValue, 0, 'W'},
    {ctl::kPrintLabel, 1, 'A'},
    {ctl::kPrintValue, 0, 'A'},
    {ctl::kButtonsRow, 2, 'A'},
    {ctl::kSend, 3, 'A'},
    {ctl::kBrowse, 4, 'A'},
    {ctl::kClose, 0, 'A'},
    {ctl::kLayerLabel, -1, 'W'},
    {ctl::kLayer, -1, 'W'},
    {ctl::kWhiteData, -1, 'W'},
    {ctl::kBackgroundLabel, -1, 'W'},
    {ctl::kSwatch, -1, 'W'},
    {ctl::kChangeColour, -1, 'W'},
};
// Pins the table size; the tests check that PlaceInfoRows returns this many places.
static_assert(std::size(kRows) == 53);
// Both tables are indexed by RowEntry::spacing and start with 0 for rows that share the previous
// top.
constexpr int kWhiteSpacing[] = {0, 19, 22, 9, 34, 22, 32};
constexpr int kColourSpacing[] = {0, 28, 25, 12, 34, 30, 37};

}  // namespace

// Example at scale 1 from firstTop 10 on the white layout: the first row stays at 10, the date
// label adds 19 to reach 29, its value adds 0, the two never-shown comment rows add nothing, and
// the header rule adds 22 to reach 51. Each scaled spacing is truncated on its own, so at scale
// 2.0 the date label lands at 10 + 38 = 48.
std::vector<RowPlace> PlaceInfoRows(bool whiteLayout, double scale, int firstTop) {
    const int* spacing = whiteLayout ? kWhiteSpacing : kColourSpacing;
    std::vector<RowPlace> out;
    int top = firstTop;
    for (const RowEntry& e : kRows) {
        const bool on = e.modes == kAlways || (e.modes == kWhite && whiteLayout) ||
                        (e.modes == kColourOnly && !whiteLayout);
        // Hidden rows keep their slot in the output but do not advance top.
        if (!on) {
            out.push_back({e.control, false, false, 0});
            continue;
        }
        // Rows with spacing -1 are only made visible and keep their own position.
        if (e.spacing < 0) {
            out.push_back({e.control, true, false, 0});
            continue;
        }
        top += static_cast<int>(spacing[e.spacing] * scale);
        out.push_back({e.control, true, true, top});
    }
    return out;
}

}  // namespace viewer::dlg
