/*
 * Builds the start page: a printer list with a search button, two hidden variant radios, and a
 * bordered place holding a child panel with one radio and one description per entry of
 * Procedures(). Its state lives in model_: found printers, the selection, the chosen procedure and
 * which procedures are enabled. ShowModel copies that state into the controls after every change.
 * The panel, a member, hands Enter and Escape to the sheet. Its scroll offset is kept by a
 * PanelScroll made in OnInitDialog and applied to the place after each scroll, and Next is left to
 * the model.
 */
#include "main_page.h"

#include <array>
#include <optional>

#include "lang.h"
#include "platform/ui/app.h"
#include "platform/ui/host.h"
#include "platform/ui/sheet.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

constexpr int kConfirmOnText = 1056;
constexpr int kSelectPrinterText = 1057;
constexpr int kMenuText = 1058;
constexpr std::uint32_t kCloseCaption = 260;

constexpr rs::ControlTemplate kPageControls[] = {
    {kConfirmOnText, rs::ControlKind::Static, 7, 7, 303, 10, 0, nullptr},
    {kSelectPrinterText, rs::ControlKind::Static, 7, 22, 303, 10, 0, nullptr},
    {kPrinterList, rs::ControlKind::ComboDropList, 7, 34, 220, 12, rs::style::kTabStop, nullptr},
    {kSearchButton, rs::ControlKind::PushButton, 235, 33, 75, 14, rs::style::kTabStop, nullptr},
    {kVariantK, rs::ControlKind::RadioButton, 7, 50, 60, 10, rs::style::kGroup, nullptr},
    {kVariantM, rs::ControlKind::RadioButton, 70, 50, 60, 10, 0, nullptr},
    // Below the list's full height as the window systems draw a drop-down list.
    {kMenuText, rs::ControlKind::Static, 7, 58, 303, 10, 0, nullptr},
    {kPanelPlace, rs::ControlKind::Panel, 7, 71, 303, 115,
     rs::style::kVertical | rs::style::kBorder, nullptr, kPanelDialog},
};
constexpr rs::DialogTemplate kPage{kStartPage, 317, 193,          rs::dialog_style::kChild,
                                   u"",        8,   kPageControls};

// Radio and description rows of the panel, top to bottom as the procedure table lists them.
constexpr std::int16_t kRowHeight = 34;
constexpr std::int16_t kPanelWidth = 290;

// Built once on first call and kept in statics, so the controls outlive every panel made from the
// template. Rows are kRowHeight apart from y 4: with three procedures the radios sit at 4, 38 and
// 72, and the panel is 4 + 3 × 34 = 106 high.
const rs::DialogTemplate& PanelTemplate() {
    static const auto controls = [] {
        std::vector<rs::ControlTemplate> c;
        std::int16_t y = 4;
        bool first = true;
        for (const Procedure& p : Procedures()) {
            // Only the first radio starts a group, so all the procedure radios belong to one
            // group.
            const std::uint32_t group = first ? rs::style::kGroup : 0u;
            c.push_back({static_cast<std::uint16_t>(p.radio), rs::ControlKind::RadioButton, 4, y,
                         280, 10, group | rs::style::kTabStop, nullptr});
            c.push_back({static_cast<std::uint16_t>(p.description), rs::ControlKind::Static, 16,
                         static_cast<std::int16_t>(y + 11), 268, 21, 0, nullptr});
            y = static_cast<std::int16_t>(y + kRowHeight);
            first = false;
        }
        return c;
    }();
    static const rs::DialogTemplate dialog{
        kPanelDialog,
        kPanelWidth,
        static_cast<std::int16_t>(4 + kRowHeight * static_cast<int>(Procedures().size())),
        rs::dialog_style::kChild,
        u"",
        8,
        controls};
    return dialog;
}

constexpr int kFirstRadio = 1045;
constexpr int kLastRadio = 1055;

// Codes other than these eight give nullopt, and the VScroll handler ignores them.
std::optional<PanelScroll::Code> ScrollCode(int code) {
    using C = PanelScroll::Code;
    switch (code) {
        case hv::ui::sb::kLineUp:
            return C::LineUp;
        case hv::ui::sb::kLineDown:
            return C::LineDown;
        case hv::ui::sb::kPageUp:
            return C::PageUp;
        case hv::ui::sb::kPageDown:
            return C::PageDown;
        case hv::ui::sb::kTop:
            return C::Top;
        case hv::ui::sb::kBottom:
            return C::Bottom;
        case hv::ui::sb::kThumbTrack:
            return C::ThumbTrack;
        case hv::ui::sb::kThumbPosition:
            return C::ThumbPosition;
        default:
            return std::nullopt;
    }
}

}  // namespace

CMainPanelDlg::CMainPanelDlg(WizardFrame& sheet) : Dialog(&PanelTemplate()), sheet_(sheet) {}

bool CMainPanelDlg::OnInitDialog() {
    for (const Procedure& p : Procedures()) {
        SetLangText(Item(p.radio), p.text);
        SetLangText(Item(p.description), p.descriptionText);
        if (hv::ui::Control* c = Item(p.description)) {
            sheet_.SetControlSmallFont(*c);
        }
    }
    return true;
}

bool CMainPanelDlg::PreTranslateKey(const hv::ui::KeyEvent& key) {
    // Enter is Next and Escape is Cancel of the sheet, not the panel's own.
    if (key.key == hv::ui::vk::kReturn || key.key == hv::ui::vk::kEscape) {
        // The key is consumed, so the panel's own dialog handling never sees it.
        sheet_.UserKey(key);
        return true;
    }
    return false;
}

CMainPage::CMainPage(const PageContext& context)
    : CYuktPage(context, kPage), panel_(context.frame) {
    OnClicked(kSearchButton, [this] {
        // Holding Ctrl and Shift while clicking Search turns on demonstration mode first, so the
        // search that follows runs in that mode.
        if (hv::ui::IsKeyDown(hv::ui::vk::kControl) && hv::ui::IsKeyDown(hv::ui::vk::kShift)) {
            Demo().Enable();
        }
        SearchPrinters();
        PostButtons(model_.printers().empty() ? 0u : wiz::kNext);
    });
    On(hv::ui::Msg::SelChange, kPrinterList, [this](const hv::ui::Message&) {
        // The model picks the printer by list index and may return new buttons; nullopt leaves the
        // current ones.
        model_.SelectPrinter(Item(kPrinterList)->curSel());
        PostButtons(model_.OnSelectionChange());
        ShowModel();
    });
    On(hv::ui::Msg::VScroll, kPanelPlace, [this](const hv::ui::Message& m) {
        if (const auto code = ScrollCode(m.scrollCode)) {
            ScrollPanel(*code, m.scrollPos);
        }
    });
    for (const Procedure& p : Procedures()) {
        // The radio id is captured by value because p is a loop reference.
        panel_.OnClicked(p.radio, [this, radio = p.radio] {
            model_.SelectProcedure(radio);
            ShowModel();
        });
    }
}

CMainPage::~CMainPage() {
    // The panel is a member: close the page while it still exists.
    if (isOpen()) {
        // Members are destroyed after this body but before the base-class destructor, so a
        // teardown left to the base would run after panel_ is gone.
        Teardown();
    }
}

bool CMainPage::OnInitDialog() {
    SetText(kConfirmOnText, 278);
    SetText(kSelectPrinterText, 279);
    SetText(kSearchButton, 264);
    SetText(kVariantK, 265);
    SetText(kVariantM, 266);
    SetStepHeading(kMenuText, 280);
    if (hv::ui::Control* place = Item(kPanelPlace)) {
        place->AttachChild(panel_);
        panel_.Show(true);
        // One row, converted from dialog units to pixels, is the scroll step. PanelScroll also
        // gets the panel's full height and the place's visible height.
        const int row = panel_.MapDialogRect({0, 0, 0, kRowHeight}).bottom;
        scroll_ = std::make_unique<PanelScroll>(panel_.windowRect().Height(),
                                                place->rect().Height(), row);
    }
    // With M checked and both radios hidden, IsChecked(kVariantK) is 0, so the model gets false
    // here every time.
    CheckRadioButton(kVariantK, kVariantM, kVariantM);
    ShowItem(kVariantK, false);
    ShowItem(kVariantM, false);
    model_.ApplyVariant(IsChecked(kVariantK) != 0);
    ShowModel();
    return true;
}

bool CMainPage::OnSetActive() {
    // Printers are searched again on every activation, so coming back to this page shows the
    // current list.
    SearchPrinters();
    AskButtons(model_.printers().empty() ? 0u : wiz::kNext);
    Sheet().EnableCancel(true);
    Sheet().SetCancelButtonText(kCloseCaption);
    ShowSelectedProcedure();
    return true;
}

void CMainPage::ShowSelectedProcedure() {
    // From the top, as little further as shows the selected procedure's row: its radio and its
    // description.
    ScrollPanel(PanelScroll::Code::Top);
    for (const Procedure& p : Procedures()) {
        const hv::ui::Control* radio = panel_.Item(p.radio);
        const hv::ui::Control* text = panel_.Item(p.description);
        // Only the selected procedure acts, and only when both its controls and the scroller
        // exist.
        if (p.radio != model_.procedure() || radio == nullptr || text == nullptr || !scroll_) {
            continue;
        }
        // Show gets the row's top and bottom in panel coordinates and moves the position on from
        // the top that was just set.
        scroll_->Show(radio->rect().top, text->rect().bottom);
        if (hv::ui::Control* place = Item(kPanelPlace)) {
            place->ScrollTo({0, scroll_->position()});
        }
    }
}

int CMainPage::OnWizardNext() {
    return model_.OnWizardNext(Context());
}

void CMainPage::SearchPrinters() {
    model_.SearchPrinters(Demo().IsOn(), services_);
    ShowModel();
}

void CMainPage::ShowModel() {
    if (hv::ui::Control* list = Item(kPrinterList)) {
        // The list is rebuilt on every call, each entry carrying its printer class as item data,
        // and then the model's selection is set again.
        list->ResetContent();
        for (const auto& p : model_.printers()) {
            const int i = list->AddString(hv::ui::FromUtf8(p.name));
            list->SetItemData(i, p.printerClass);
        }
        list->SetCurSel(model_.selected());
    }
    for (const Procedure& p : Procedures()) {
        const bool on = model_.IsEnabled(p.radio);
        // A disabled procedure greys both its radio and its description.
        panel_.EnableItem(p.radio, on);
        panel_.EnableItem(p.description, on);
    }
    panel_.CheckRadioButton(kFirstRadio, kLastRadio, model_.procedure());
}

void CMainPage::PostButtons(std::optional<unsigned> buttons) {
    // The selection rules post at once, without the deferral.
    if (buttons) {
        Sheet().SetWizardButtons(*buttons);
    }
}

void CMainPage::ScrollPanel(PanelScroll::Code code, int thumb) {
    // Before OnInitDialog, or without the place control, there is no scroller and scrolling does
    // nothing.
    if (scroll_ == nullptr) {
        return;
    }
    scroll_->Scroll(code, thumb);
    if (hv::ui::Control* place = Item(kPanelPlace)) {
        place->ScrollTo({0, scroll_->position()});
    }
}

std::unique_ptr<hv::ui::PropertyPage> MakeStartPage(std::uint16_t dialogId,
                                                    const PageContext& context) {
    if (dialogId != kStartPage) {
        return nullptr;
    }
    return std::make_unique<CMainPage>(context);
}

}  // namespace maintenance
