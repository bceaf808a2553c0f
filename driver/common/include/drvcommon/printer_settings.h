// The driver's side of the printer settings (znp/setting_rows.h, one row per setting): how the
// DEVMODE holds a value and how a value out of range is read, the page control kinds, and the
// DEVMODE form of a value.
#pragma once

#include <cstdint>

#include "znp/setting_rows.h"

namespace drvcommon {

// How the DEVMODE holds a value v.
enum class SettingForm : std::uint8_t {
    kSame,      // v
    kTenMinus,  // 10 - v (the ink volume)
    kPlusOne,   // v + 1 (the tolerance)
};

// How a DEVMODE value outside the range is taken.
enum class SettingCheck : std::uint8_t {
    kClamp,          // the page clamps it; the record takes it as stored
    kRecordDefault,  // the page clamps it; the record takes the default outside 0 to high
    kZeroDefault,    // as kRecordDefault, and the page also reads a stored 0 as the default
};

// Page controls of a setting.
enum class SettingControl : std::uint8_t {
    kSlider,
    kCheck,
    kCombo,        // the selected position
    kSecondRadio,  // the second of a pair of radios; checked is on
};

// The DEVMODE form of a value, and the value of a DEVMODE form (in 64 bits: a stored value at
// the end of its range must not overflow).
constexpr std::int64_t ToDevModeForm(SettingForm form, std::int64_t v) {
    return form == SettingForm::kTenMinus ? 10 - v : form == SettingForm::kPlusOne ? v + 1 : v;
}
constexpr std::int64_t FromDevModeForm(SettingForm form, std::int64_t v) {
    return form == SettingForm::kTenMinus ? 10 - v : form == SettingForm::kPlusOne ? v - 1 : v;
}

}  // namespace drvcommon
