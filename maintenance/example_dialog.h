// The example dialogs of the procedures: a caption label and one or more pictures of a print,
// each with texts above it (the good and the bad example side by side), and Close. Modal, with
// no owner; the pictures may follow the procedure's variant.
#pragma once

#include <cstdint>
#include <vector>

#include "page_kind.h"
#include "platform/ui/dialog.h"

namespace maintenance {

struct PageContext;

// A picture control that shows one bitmap resource at a time.
class CPictureControl {
  public:
    explicit CPictureControl(hv::ui::Control* control = nullptr) : control_(control) {}
    void Attach(hv::ui::Control* control) { control_ = control; }
    // 0 clears the picture; an id with no bitmap leaves the old one.
    void SetBitmap(std::uint16_t bitmapId);
    std::uint16_t bitmap() const;

  private:
    hv::ui::Control* control_;
};

struct ExamplePicture {
    std::uint16_t control = 0;
    std::vector<std::uint16_t> bitmaps{};  // by variant
    std::vector<PageText> texts{};         // above the picture ("Good example :" in bold, ...)
    std::int16_t cx = 110;                 // dialog units
    std::int16_t cy = 90;
};

struct ExampleTable {
    std::uint16_t dialogId = 0;
    std::vector<PageText> texts{};  // the caption label and lines above the pictures
    std::vector<ExamplePicture> pictures{};
    VariantRule variant{};
};

class CExampleDlg : public hv::ui::Dialog {
  public:
    // The sheet gives the bold font and the variant; without it the texts stay plain.
    CExampleDlg(const ExampleTable& table, const PageContext* context);
    bool OnInitDialog() override;
    int variant() const;

  private:
    const ExampleTable& table_;
    const PageContext* context_;
};

// The window of an example table, kept for the life of the program.
const hv::resources::DialogTemplate& LayoutExample(const ExampleTable& table);

// Opens the example modally, without an owner.
int ShowExample(const ExampleTable& table, const PageContext& context);

}  // namespace maintenance
