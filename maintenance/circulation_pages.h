// The white-ink circulation schedule pages: set or cancel (dialog 145) and the eight start
// times with the enhanced one (dialog 146), checked before the clock and the schedule are sent.
// The time-field rules here serve the humidification page too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "page.h"

namespace maintenance {

// hour * 256 + minute of a time field: digits alone as HHMM ("800" is 8:00), or two parts
// around one colon (an empty part is 0). -4 empty, -3 not two parts, -2 another character,
// -1 a time outside 0:00 to 23:59.
std::int32_t ParseScheduleTime(std::u16string_view text);
// "%02d:%02d".
std::u16string FormatScheduleTime(std::int32_t value);
// From one normalised time to the next, the second taken on the next day when it lies before
// the first: valid from 1 to 6 hours, both included.
bool IsValidCirculationInterval(std::u16string_view from, std::u16string_view to);

// A field's text rewritten as "%02d:%02d" when it is a time, else emptied (with message 503
// when it is out of range). False for a field that held no time; an empty field is true.
bool NormaliseTimeField(hv::ui::Dialog& page, int id);

inline constexpr int kSetScheduleRadio = 1312;
inline constexpr int kCancelScheduleRadio = 1313;
inline constexpr int kCirculationClock = 1315;
inline constexpr int kFirstLongRadio = 1321;
inline constexpr int kFirstCirculationField = 1329;
inline constexpr int kCirculationFields = 8;

class CCirculationSchedule1Page : public CYuktPage {
  public:
    explicit CCirculationSchedule1Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

  private:
    int radio_ = 0;  // 0 set, 1 cancel
};

class CCirculationSchedule2Page : public CYuktPage {
  public:
    explicit CCirculationSchedule2Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    bool PreTranslateKey(const hv::ui::KeyEvent& key) override;

  private:
    void UpdateButtons();
    void OnFieldChange(int id);
    // The outcome of the last non-empty field; false when all are empty.
    bool NormaliseAll();
    int FieldIndex(int id) const;
    int Validate(const std::vector<std::u16string>& times, bool normalised,
                 const std::u16string& longChoice);
    void WriteBack(const std::vector<std::u16string>& times, const std::u16string& longChoice);

    bool loaded_ = false;
};

std::unique_ptr<hv::ui::PropertyPage> MakeCirculationPage(std::uint16_t dialogId,
                                                          const PageContext& context);

}  // namespace maintenance
