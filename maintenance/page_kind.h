// What every procedure page kind shares: a table of texts and one picture, chosen by the
// procedure's variant (a head or a background), from which the page's window is laid out.
// A procedure page is a kind's class with a table of its own, never a new class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "page.h"
#include "platform/dialog_resources.h"
#include "wizard_state.h"

namespace maintenance {

struct PageContext;

enum class TextLook : std::uint8_t {
    Plain,
    Bold,     // headings, notes the operator must not miss
    Warning,  // larger bold, red
    Small,    // long descriptions
    Hidden,   // in the template but never shown
};

// One text control. `texts` holds the string ids by variant; a single entry serves every
// variant. A text that is not in the string tables goes in `literals` instead (by variant).
struct PageText {
    PageText() = default;
    PageText(std::uint16_t id, std::vector<std::uint32_t> ids, std::int16_t height = 1,
             TextLook style = TextLook::Plain)
        : control(id), texts(std::move(ids)), lines(height), look(style) {}
    // A text the string tables do not hold.
    static PageText Literal(std::uint16_t id, std::vector<std::u16string> byVariant) {
        PageText t;
        t.control = id;
        t.literals = std::move(byVariant);
        return t;
    }

    std::uint16_t control = 0;
    std::vector<std::uint32_t> texts{};
    std::int16_t lines = 1;  // height in lines of the page font
    TextLook look = TextLook::Plain;
    std::vector<std::u16string> literals{};
};

// The variant the page shows: an index into every by-variant list. Null: always 0.
using VariantRule = std::function<int(const WizardState&)>;

// The entry of a list that is not empty for the variant; past the end (or a one-entry list)
// the last entry.
template <typename T>
const T& PickVariant(const std::vector<T>& list, int variant) {
    return list[std::min(list.size() - 1, static_cast<std::size_t>(std::max(0, variant)))];
}

inline constexpr std::uint16_t kStepTitle = 1100;
inline constexpr std::uint16_t kPictureControl = 1022;
inline constexpr std::uint16_t kYesRadio = 1017;
inline constexpr std::uint16_t kNoRadio = 1018;
inline constexpr std::uint16_t kExampleButton = 1019;
inline constexpr std::uint16_t kReturnButton = 1020;
inline constexpr std::uint16_t kReAdjustButton = 1021;
inline constexpr std::uint16_t kResetCheck = 1080;
inline constexpr std::uint16_t kConfirmCheck = 1181;

inline constexpr std::uint32_t kCloseText = 260;
inline constexpr std::uint32_t kNextHintText = 241;
inline constexpr std::uint32_t kExampleText = 244;
inline constexpr std::uint32_t kReAdjustText = 330;
inline constexpr std::uint32_t kResetText = 355;

// A bitmap shown in a picture control, by variant; no bitmaps: no picture.
struct PagePicture {
    std::uint16_t control = kPictureControl;
    std::vector<std::uint16_t> bitmaps{};
    std::int16_t cx = 110;  // dialog units
    std::int16_t cy = 100;
};

// The part of every kind's table that is the same for all kinds.
struct PageContent {
    std::uint16_t dialogId = 0;
    std::uint32_t title = 0;  // "Step n:", in bold
    std::uint16_t titleControl = kStepTitle;
    std::vector<PageText> texts{};  // top to bottom, above the kind's own controls
    std::vector<PageText> below{};  // under the kind's own controls
    PagePicture picture{};          // at the right of the texts
    VariantRule variant{};
    // Page ids to go to: 0 is the neighbour in page order.
    int back = 0;
    int next = 0;
    // Back returns to this page when the page was reached from it (0: never).
    int returnTo = 0;
    // The page names itself as the previous page before leaving, for the page it goes to.
    bool markOnBack = false;
    bool markOnNext = false;
};

// Shows a table's texts and picture for the current variant; the base of every kind.
class CKindPage : public CYuktPage {
  public:
    CKindPage(const PageContext& context, const PageContent& content,
              const hv::resources::DialogTemplate&);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

    const PageContent& content() const { return content_; }
    int variant() const;
    // The page the wizard state named when this page was last activated.
    int cameFrom() const { return cameFrom_; }

  protected:
    // Notes where the operator came from (and forgets it in the wizard state) and shows the
    // content; every kind's OnSetActive.
    void Activate();
    // Texts, fonts and the picture for the current variant.
    void ShowContent();
    // The id to leave to, naming this page as the previous one when the table says so.
    int Leave(int target, bool mark);
    template <typename T>
    const T& ByVariant(const std::vector<T>& list) const {
        return PickVariant(list, variant());
    }

  private:
    void ShowText(const PageText& text);
    PageContent content_;
    int cameFrom_ = -1;
};

// One text of a page or dialog in the variant's string or literal, with its look.
void ShowPageText(hv::ui::Dialog& dialog, const PageContext& context, const PageText& text,
                  int variant);

// A window laid out from a table, kept for the life of the program (one per dialog id): the
// sheet's pages and the window layer keep pointers into it. `fresh`: not laid out yet.
struct LaidOutTemplate {
    std::vector<hv::resources::ControlTemplate> controls{};
    hv::resources::DialogTemplate dialog{};
};
LaidOutTemplate& TemplateStore(std::uint16_t dialogId, bool& fresh);

// Dialog units of the laid-out windows.
namespace layout {
inline constexpr std::int16_t kMargin = 7;
inline constexpr std::int16_t kGap = 3;
inline constexpr std::int16_t kLine = 8;  // one line of the dialog font
}  // namespace layout

// The page window: title, texts, the kind's own rows and the picture, in one column layout
// that every kind shares. Kept for the life of the program, one per dialog id.
struct KindRow {
    std::uint16_t id = 0;
    hv::resources::ControlKind kind = hv::resources::ControlKind::Static;
    std::int16_t x = 0;  // inside the column
    std::int16_t cx = 0;
    std::int16_t cy = 10;
    std::uint32_t style = 0;
    bool sameLine = false;  // beside the row before instead of under it
};
const hv::resources::DialogTemplate& LayoutKindPage(const PageContent& content,
                                                    const std::vector<KindRow>& rows,
                                                    const std::vector<KindRow>& bottom = {});

}  // namespace maintenance
