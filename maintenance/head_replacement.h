// Head replacement: which head was replaced (page 122), then its serial number and V-rating
// (page 123), written to the printer head by head until every head is set. A scanner types
// the serial, a blank and the V-rating into the serial field in one go.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "page.h"
#include "platform/dialog_resources.h"

namespace maintenance {

// The page's own code for a serial of the wrong form; shown as message 225.
inline constexpr int kBadSerial = -223;

// Upper case and half-width (the full-width ASCII forms and the ideographic space), then
// without leading and trailing white space.
std::u16string NormaliseSerial(std::u16string_view text);
// Seven characters: the kind's two ("6C" colour, "6W" white, two letters for any other head),
// a letter, four digits.
bool IsSerialOfHead(std::u16string_view serial, int head);
// What demonstration mode puts into the serial field.
std::u16string_view DemoSerial(int head);
// The V-ratings as the printer holds them before they are read: colour A, colour B, white A,
// white B, special A, special B.
inline constexpr std::array<std::uint8_t, 6> kVRatingsBeforeFetch{6, 6, 9, 9, 12, 12};

// Controls of page 122.
inline constexpr int kFirstHeadRadio = 1011;
inline constexpr int kFirstHeadStatus = 1001;
// Controls of page 123.
inline constexpr int kHeadName = 1305;
inline constexpr int kSerialEdit = 1307;
inline constexpr int kVRatingCombo = 1308;

class CVRating1Page : public CYuktPage {
  public:
    explicit CVRating1Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
};

class CVRating2Page : public CYuktPage {
  public:
    explicit CVRating2Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    bool PreTranslateKey(const hv::ui::KeyEvent& key) override;
    bool typed() const { return typed_; }

  private:
    void OnSerialChange();
    // Focus in the serial field with its whole text selected.
    void FocusSerial();

    bool typed_ = false;
};

// Page 122 or 123; nothing for any other id.
std::unique_ptr<hv::ui::PropertyPage> MakeHeadReplacementPage(std::uint16_t dialogId,
                                                              const PageContext& context);

}  // namespace maintenance
