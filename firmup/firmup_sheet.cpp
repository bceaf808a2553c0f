/*
 * Runs the firmware-update wizard. The app reads demo mode and language, takes a single-instance
 * lock and shows a modal wizard sheet of six pages built from the dialog templates defined here.
 * The pages fill their texts from the language strings and hand each Next decision to the sheet's
 * FirmwareUpdate, whose PageOutcome Follow turns into a page to go to or a stay with a message
 * box. The sheet holds the state its pages share: the finish text and failure flag that Follow
 * records and the finish page shows and clears, and one pending timer through which pages set the
 * wizard buttons after a delay.
 */
#include "firmup_sheet.h"

#include <cstdio>
#include <utility>

#include "common/setup.h"
#include "platform/ui/control.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "platform/ui/types.h"
#include "texts.h"

namespace firmup {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

// The sheet's own title. Message boxes and the dialog templates use kTemplateCaption instead.
constexpr std::u16string_view kCaption = u"HVQ-9 Update";
constexpr std::u16string_view kTemplateCaption = u"HVQ-9 Firmware Update";
constexpr std::uint16_t kSheetIcon = 128;
constexpr std::uint16_t kAboutDialog = 155;
constexpr std::uint32_t kAboutItem = 101;
constexpr std::uint32_t kAboutText = 146;
constexpr std::uint32_t kAlreadyRunning = 137;
constexpr std::uint32_t kRestartNote = 118;

std::u16string Text(std::uint32_t id) {
    std::u16string text;
    hvcommon::LoadLangString(id, text);
    return text;
}

// Shows nothing when the string is missing. A nonzero code is appended in brackets, so code -3
// gives the text followed by " (-3)".
void ShowWithCode(std::uint32_t id, std::int32_t code) {
    std::u16string text = Text(id);
    if (text.empty())
        return;
    if (code != 0)
        text += hv::ui::FromUtf8(" (" + std::to_string(code) + ")");
    hv::ui::ShowMessageBox(nullptr, text, kTemplateCaption, hv::ui::mb::kOk);
}

// Wizard pages are 317 x 193 dialog units.
constexpr rs::ControlTemplate kFileControls[] = {
    {1005, rs::ControlKind::Static, 7, 7, 303, 20, 0, nullptr},
    {kIdPath, rs::ControlKind::Edit, 7, 40, 240, 14, rs::style::kTabStop, nullptr},
    {kIdBrowse, rs::ControlKind::PushButton, 252, 40, 58, 14, rs::style::kTabStop, nullptr},
};
// Control ids such as 1005 recur across pages; each page is its own dialog, so they do not clash.
constexpr rs::ControlTemplate kFirstControls[] = {
    {1005, rs::ControlKind::Static, 7, 7, 303, 16, 0, nullptr},
    {1009, rs::ControlKind::Static, 7, 28, 303, 36, 0, nullptr},
    {1010, rs::ControlKind::Static, 7, 70, 303, 12, 0, nullptr},
    {1011, rs::ControlKind::Static, 17, 86, 293, 20, 0, nullptr},
    {1015, rs::ControlKind::Static, 17, 110, 293, 20, 0, nullptr},
    {1013, rs::ControlKind::Static, 17, 134, 293, 12, 0, nullptr},
};
constexpr rs::ControlTemplate kPrinterControls[] = {
    {1005, rs::ControlKind::Static, 7, 7, 303, 12, 0, nullptr},
    {1008, rs::ControlKind::Static, 17, 22, 293, 20, 0, nullptr},
    {kIdPrinters, rs::ControlKind::ComboDropList, 17, 48, 200, 80, rs::style::kTabStop, nullptr},
    {kIdResearch, rs::ControlKind::PushButton, 222, 47, 88, 14, rs::style::kTabStop, nullptr},
    {1009, rs::ControlKind::Static, 7, 72, 303, 12, 0, nullptr},
};
constexpr rs::ControlTemplate kConfirmControls[] = {
    {1005, rs::ControlKind::Static, 7, 7, 303, 12, 0, nullptr},
    {1010, rs::ControlKind::Static, 7, 22, 160, 84, 0, nullptr},
    {1011, rs::ControlKind::Static, 170, 22, 140, 84, 0, nullptr},
    {1008, rs::ControlKind::Static, 7, 110, 303, 20, 0, nullptr},
    {1009, rs::ControlKind::Static, 7, 134, 303, 52, 0, nullptr},
};
constexpr rs::ControlTemplate kFinishControls[] = {
    {1005, rs::ControlKind::Static, 7, 7, 303, 120, 0, nullptr},
};
constexpr rs::ControlTemplate kRestartControls[] = {
    {1023, rs::ControlKind::Static, 7, 7, 303, 12, 0, nullptr},
    {1024, rs::ControlKind::Static, 7, 20, 303, 14, 0, nullptr},
    {1025, rs::ControlKind::Static, 7, 38, 303, 92, 0, nullptr},
    {1026, rs::ControlKind::Static, 7, 134, 303, 28, 0, nullptr},
    {kIdConfirm, rs::ControlKind::CheckBox, 7, 168, 200, 12, rs::style::kTabStop, nullptr},
};
constexpr rs::ControlTemplate kAboutControls[] = {
    {1000, rs::ControlKind::Static, 10, 10, 200, 24, 0, nullptr},
    {hv::ui::kIdOk, rs::ControlKind::PushButton, 160, 40, 50, 14, rs::style::kDefault, u"OK"},
};

constexpr auto kPageStyle = rs::dialog_style::kChild;
// Looked up by dialog id through FirmUpAssets. The six pages are child dialogs of the sheet, while
// the about box has its own caption and system menu.
const rs::DialogTemplate kTemplates[] = {
    {kFilePage, 317, 193, kPageStyle, kTemplateCaption.data(), 8, kFileControls},
    {kFirstPage, 317, 193, kPageStyle, kTemplateCaption.data(), 8, kFirstControls},
    {kPrinterPage, 317, 193, kPageStyle, kTemplateCaption.data(), 8, kPrinterControls},
    {kConfirmPage, 317, 193, kPageStyle, kTemplateCaption.data(), 8, kConfirmControls},
    {kFinishPage, 317, 193, kPageStyle, kTemplateCaption.data(), 8, kFinishControls},
    {kRestartPage, 317, 193, kPageStyle, kTemplateCaption.data(), 8, kRestartControls},
    {kAboutDialog, 220, 61, rs::dialog_style::kCaption | rs::dialog_style::kSysMenu,
     kTemplateCaption.data(), 8, kAboutControls},
};

// Each page keeps a reference to the sheet, which owns the pages in pages_ and so outlives them.
class Page : public hv::ui::PropertyPage {
  public:
    Page(CFirmUpSheet& sheet, int id)
        : PropertyPage(FirmUpAssets(), static_cast<std::uint16_t>(id)), sheet_(sheet) {}
    CFirmUpSheet& Sheet() const { return sheet_; }

  protected:
    void SetText(int control, std::uint32_t id) { SetItemText(control, Text(id)); }

  private:
    CFirmUpSheet& sheet_;
};

class CFirmUpSelectFile : public Page {
  public:
    explicit CFirmUpSelectFile(CFirmUpSheet& sheet) : Page(sheet, kFilePage) {
        OnClicked(kIdBrowse, [this] { Browse(); });
    }
    bool OnSetActive() override {
        Sheet().SetWizardButtons(wiz::kNext);
        SetText(1005, 107);
        SetText(kIdBrowse, 140);
        return true;
    }
    // A package that validates returns 0, which names no page, unlike the page ids the other pages
    // return. An invalid package keeps the wizard here and prompts the user to pick a package.
    int OnWizardNext() override {
        if (Sheet().package().ValidatePackage(hv::ui::ToUtf8(ItemText(kIdPath))))
            return 0;
        ShowWithCode(msg::kSelectPackage, 0);
        return hv::ui::kStay;
    }

  private:
    // The field changes only when the dialog returns a path; cancelling keeps whatever was typed.
    void Browse() {
        if (auto path =
                hv::ui::CurrentPrompts().FileDialog(PackageFileRequest(this, ItemText(kIdPath)))) {
            SetItemText(kIdPath, *path);
            Invalidate();
        }
    }
};

class CFirmUpFirst : public Page {
  public:
    explicit CFirmUpFirst(CFirmUpSheet& sheet) : Page(sheet, kFirstPage) {}
    bool OnSetActive() override {
        Sheet().SetWizardButtons(wiz::kBack | wiz::kNext);
        const std::u16string version = VersionText(Sheet().package().MainTargetVersion());
        std::u16string title = Text(102);
        // The 14 replaced characters are the placeholder "%01x.%02x.%04x" itself; a text without
        // the placeholder stays as loaded.
        if (const auto at = title.find(u"%01x.%02x.%04x"); at != std::u16string::npos)
            title.replace(at, 14, version);
        SetItemText(1005, title);
        SetText(1009, 103);
        if (hv::ui::Control* warning = Item(1009)) {
            warning->SetTextColor(hv::ui::Rgb(255, 0, 0));
            Sheet().SetControlLargeBoldFont(*warning);
        }
        SetText(1010, 104);
        SetText(1011, 105);
        SetText(1015, 106);
        SetText(1013, 108);
        return true;
    }
};

class CFirmUpSelectPrinter : public Page {
  public:
    explicit CFirmUpSelectPrinter(CFirmUpSheet& sheet) : Page(sheet, kPrinterPage) {
        // With Ctrl and Shift held, Research first switches demo mode on. Nothing in this file
        // switches it off again.
        OnClicked(kIdResearch, [this] {
            if (IsCtrlShiftHeld())
                Sheet().app().EnableDemoMode();
            Refill();
        });
        On(hv::ui::Msg::SelChange, kIdPrinters, [this](const hv::ui::Message&) { StoreChoice(); });
    }
    bool OnSetActive() override {
        SetText(1005, 112);
        SetText(1008, 113);
        SetText(1009, 114);
        SetText(kIdResearch, 115);
        Refill();
        return true;
    }
    int OnWizardNext() override {
        // The printer name is stored again and Next is withdrawn before the update decides. Follow
        // gives Next back when the outcome stays on the page with nextEnabled set.
        hv::ui::WaitCursor wait;
        Sheet().update().SetPrinterName(list_.SelectedName());
        Sheet().SetWizardButtons(wiz::kBack);
        return Sheet().Follow(Sheet().update().NextOnPrinterPage(IsCtrlShiftHeld()));
    }

  private:
    // The selection is kept by position: the combo's current index is saved before the list is
    // rebuilt and set again afterwards. Next is offered only when the list has entries.
    void Refill() {
        if (hv::ui::Control* combo = Item(kIdPrinters))
            list_.selected = combo->curSel();
        RefillPrinterList(list_, Sheet().app().IsDemoMode());
        if (hv::ui::Control* combo = Item(kIdPrinters)) {
            combo->ResetContent();
            for (const auto& entry : list_.entries) {
                const int at = combo->AddString(hv::ui::FromUtf8(entry.name));
                combo->SetItemData(at, entry.printerClass);
            }
            combo->SetCurSel(list_.selected);
        }
        StoreChoice();
        Sheet().SetWizardButtons(list_.entries.empty() ? wiz::kBack : wiz::kBack | wiz::kNext);
    }
    // Keeps the update's printer name in step with the combo after every refill and every
    // selection change.
    void StoreChoice() {
        if (const hv::ui::Control* combo = Item(kIdPrinters))
            list_.selected = combo->curSel();
        Sheet().update().SetPrinterName(list_.SelectedName());
    }

    PrinterList list_;
};

class CFirmUp1Time : public Page {
  public:
    explicit CFirmUp1Time(CFirmUpSheet& sheet) : Page(sheet, kConfirmPage) {}
    bool OnSetActive() override {
        // The buttons go off at once and come back through the sheet's timer.
        Sheet().SetWizardButtonsDeferred(wiz::kBack | wiz::kNext);
        SetText(1005, 110);
        SetText(1008, 139);
        Sheet().SetRestartNote(Item(1009));
        std::u16string names, versions;
        Sheet().update().UpdateListTexts(names, versions);
        SetItemText(1010, names);
        SetItemText(1011, versions);
        return true;
    }
    int OnWizardNext() override { return Sheet().Follow(Sheet().update().NextOnConfirmPage()); }
};

class CFirmUpFinish : public Page {
  public:
    explicit CFirmUpFinish(CFirmUpSheet& sheet) : Page(sheet, kFinishPage) {}
    bool OnSetActive() override {
        // A failure of 1 offers only Next, which clears the finish state and returns to the file
        // page for another try. Any other value disables Cancel and offers Finish. With no
        // recorded text, the page falls back to the msg::kUpdated string.
        const auto [text, failure] = Sheet().GetFinishState();
        if (failure == 1) {
            Sheet().SetWizardButtonsDeferred(wiz::kNext);
        } else {
            Sheet().EnableCancelButton(false);
            Sheet().SetWizardButtonsDeferred(wiz::kFinish);
        }
        SetItemText(1005, text.empty() ? Text(msg::kUpdated) : text);
        return true;
    }
    int OnWizardNext() override {
        Sheet().ResetFinishState();
        return kFilePage;
    }
};

class CFirmUp3_From3 : public Page {
  public:
    explicit CFirmUp3_From3(CFirmUpSheet& sheet) : Page(sheet, kRestartPage) {
        // Next and Cancel are enabled only while the box is ticked. Each visit to the page unticks
        // the box and disables both.
        OnClicked(kIdConfirm, [this] {
            const bool ticked = IsChecked(kIdConfirm) != 0;
            Sheet().SetWizardButtons(ticked ? wiz::kNext : 0u);
            Sheet().EnableCancelButton(ticked);
        });
    }
    bool OnSetActive() override {
        Sheet().SetWizardButtons(0);
        Sheet().EnableCancelButton(false);
        CheckButton(kIdConfirm, 0);
        SetText(1023, 141);
        SetText(1024, 142);
        SetText(1025, 143);
        SetText(1026, 144);
        SetText(kIdConfirm, 151);
        if (hv::ui::Control* warning = Item(1024)) {
            warning->SetTextColor(hv::ui::Rgb(255, 0, 0));
            Sheet().SetControlLargeBoldFont(*warning);
        }
        return true;
    }
    int OnWizardNext() override { return Sheet().Follow(Sheet().update().NextOnRestartPage()); }
    // The sheet's order puts the finish page before this one; Next always leaves for it.
};

class CAboutDlg : public hv::ui::Dialog {
  public:
    CAboutDlg() : Dialog(FirmUpAssets(), kAboutDialog) {}
    bool OnInitDialog() override {
        SetItemText(1000, Text(kAboutText));
        return true;
    }
};

}  // namespace

// True only when both keys are down at the time of the call.
bool IsCtrlShiftHeld() {
    return hv::ui::IsKeyDown(hv::ui::vk::kControl) && hv::ui::IsKeyDown(hv::ui::vk::kShift);
}

// Prefills the current path, defaults the extension to zfu and offers .zfu files or all files.
hv::ui::FileDialogRequest PackageFileRequest(hv::ui::Dialog* owner, std::u16string_view current) {
    hv::ui::FileDialogRequest request;
    request.owner = owner;
    request.defaultExtension = u"zfu";
    request.initialName = current;
    request.filters = hv::ui::ParseFilters(u"ZFU File (*.zfu)|*.zfu|All files (*.*)|*.*||");
    namespace ofn = hv::ui::ofn;
    request.flags =
        ofn::kOverwritePrompt | ofn::kHideReadOnly | ofn::kExplorer | ofn::kEnableSizing;
    return request;
}

// Built once, on first use, and shared by every page and by the about box.
const rs::ModuleAssets& FirmUpAssets() {
    static const rs::ModuleAssets assets{"HVQ9FirmwareUpdate", kTemplates, {}};
    return assets;
}

void CHVFirmUpApp::Configure(const std::filesystem::path& program,
                             std::u16string_view commandLine) {
    // Demo mode is reset, then switched on by "-demo" anywhere in the command line or by "demo" in
    // the program's file name, both matched in ASCII lower case. The UI language is detected from
    // the same lower-cased name.
    demo_ = 0;
    if (wizard::LowerAscii(hv::ui::ToUtf8(commandLine)).find("-demo") != std::string::npos)
        EnableDemoMode();
    const std::string name = wizard::LowerAscii(program.filename().string());
    if (name.find("demo") != std::string::npos)
        EnableDemoMode();
    language_ = wizard::DetectUiLanguage(name);
    SetLanguage(language_);
    hvcommon::SetStringModule(&FirmUpStrings());
    hvcommon::SetUiLanguage(language_);
}

// Returns false on every path, including after the sheet closes. A failed lock ends the run
// silently, while a lock held elsewhere shows a message first.
bool CHVFirmUpApp::InitInstance() {
    Configure(modulePath(), commandLine());
    wizard::InstanceLock lock = wizard::InstanceLock::Acquire(kLockName);
    if (lock.state() == wizard::InstanceLock::State::Failed)
        return false;
    if (lock.state() == wizard::InstanceLock::State::AlreadyRunning) {
        ShowWithCode(kAlreadyRunning, 0);
        return false;
    }
    lock_.emplace(std::move(lock));  // held until the process ends
    CFirmUpSheet sheet(*this, kCaption);
    sheet.DoModal();
    return false;
}

CFirmUpSheet::CFirmUpSheet(CHVFirmUpApp& app, std::u16string_view caption)
    : PropertySheet(caption, Mode::Wizard), app_(app) {
    SetIcon(kSheetIcon);
    pages_.push_back(std::make_unique<CFirmUpSelectFile>(*this));
    pages_.push_back(std::make_unique<CFirmUpFirst>(*this));
    pages_.push_back(std::make_unique<CFirmUpSelectPrinter>(*this));
    pages_.push_back(std::make_unique<CFirmUp1Time>(*this));
    pages_.push_back(std::make_unique<CFirmUpFinish>(*this));
    pages_.push_back(std::make_unique<CFirmUp3_From3>(*this));
    for (auto& page : pages_)
        AddPage(*page);
    // The only timer: its id is the flags it sets, offset so that no flags is a valid id too.
    OnRange(hv::ui::Msg::Timer, 0x100, 0x1FF, [this](const hv::ui::Message& m) {
        KillTimer(static_cast<std::uintptr_t>(m.id));
        // Every timer in the range is killed when it fires, but only the latest request changes
        // the buttons. Flags 0x03 arrive as id 0x103 and set buttons 0x03, while an older id is
        // dropped.
        if (static_cast<std::uintptr_t>(m.id) == pendingTimer_)
            SetWizardButtons(static_cast<unsigned>(m.id - 0x100));
    });
}

CFirmUpSheet::~CFirmUpSheet() = default;

// Each time the sheet opens, the failure flag starts at 0. The about entry is added only when its
// text loads.
bool CFirmUpSheet::OnInitDialog() {
    state_.finishFailure = 0;
    const std::u16string about = Text(kAboutItem);
    if (!about.empty())
        SetAbout(about, [this] { ShowAbout(); });
    return true;
}

// Copies the app's demo flag on every access, so a switch made later from the printer page still
// reaches the update.
FirmwareUpdate& CFirmUpSheet::update() {
    update_.SetDemoMode(app_.IsDemoMode());
    return update_;
}

// The buttons go off at once. The flags, kept to their low 8 bits, are stored in the timer id and
// applied when the timer fires after kDeferredButtonsDelay.
void CFirmUpSheet::SetWizardButtonsDeferred(unsigned flags) {
    SetWizardButtons(0);
    // One pending request: the last one wins.
    if (pendingTimer_ != 0)
        KillTimer(pendingTimer_);
    pendingTimer_ = 0x100 + (flags & 0xFF);
    SetTimer(pendingTimer_, kDeferredButtonsDelay);
}

void CFirmUpSheet::SetFinishMessage(std::uint32_t id, int failure) {
    state_.finishText = Text(id);
    state_.finishFailure = failure;
}

void CFirmUpSheet::ResetFinishState() {
    state_.finishText.clear();
    state_.finishFailure = 0;
}

// A null control is ignored.
void CFirmUpSheet::SetRestartNote(hv::ui::Control* control) {
    if (control != nullptr)
        control->SetText(Text(kRestartNote));
}

void CFirmUpSheet::ShowAbout() {
    CAboutDlg about;
    about.SetOwner(this);
    about.DoModal();
}

// A stay outcome shows its message and code, restores Back and Next if nextEnabled is set, and
// keeps the current page. Any other outcome returns its page. Going to the finish page with a
// message records that message, storing any nonzero failure as 1, the value the finish page tests.
int CFirmUpSheet::Follow(const PageOutcome& outcome) {
    if (outcome.action == PageOutcome::Action::kStay) {
        if (outcome.nextEnabled)
            SetWizardButtons(hv::ui::wizard::kBack | hv::ui::wizard::kNext);
        ShowWithCode(outcome.message, outcome.code);
        return hv::ui::kStay;
    }
    if (outcome.page == kFinishPage && outcome.message != 0)
        SetFinishMessage(outcome.message, outcome.failure ? 1 : 0);
    return outcome.page;
}

}  // namespace firmup
