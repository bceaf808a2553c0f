// The humidification schedule pages: set or cancel (dialog 147), a start and an end time per
// day of the week (148), and the extension outside the schedule (149).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "page.h"
#include "printer_data.h"

namespace maintenance {

inline constexpr int kSetHumidifyRadio = 1241;
inline constexpr int kCancelHumidifyRadio = 1242;
inline constexpr int kHumidifyClock = 1244;
inline constexpr int kFirstDayCheck = 1252;  // Sunday first
inline constexpr int kFirstStartField = 1259;
inline constexpr int kFirstEndField = 1266;
inline constexpr int kDays = 7;
inline constexpr int kExtensionTitle = 1273;
inline constexpr int kExtensionRadioBase = 1276;  // the radio of value v is base + v

class CHumid1Page : public CYuktPage {
  public:
    explicit CHumid1Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
};

class CHumid2Page : public CYuktPage {
  public:
    explicit CHumid2Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    bool PreTranslateKey(const hv::ui::KeyEvent& key) override;

  private:
    static bool IsTimeField(int id);
    void ApplyDayChecks();
    void OnFieldChange(int id);
    // 0 when every ticked day has a start before its end, else the message to show.
    std::uint32_t ReadDays(std::array<std::int32_t, kHumidifyDays>& starts,
                           std::array<std::int32_t, kHumidifyDays>& ends) const;

    bool loaded_ = false;
};

class CHumid3Page : public CYuktPage {
  public:
    explicit CHumid3Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

  private:
    void UpdateButtons();
    int cameFrom_ = -1;
};

std::unique_ptr<hv::ui::PropertyPage> MakeHumidifyPage(std::uint16_t dialogId,
                                                       const PageContext& context);

}  // namespace maintenance
