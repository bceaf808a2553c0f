// The start page as a window (dialog 101) on the StartPage model, and its scrolling panel of
// procedures (dialog 102).
#pragma once

#include <memory>
#include <optional>

#include "page.h"
#include "platform/ui/dialog.h"
#include "start_page.h"

namespace maintenance {

inline constexpr int kPanelPlace = 1044;
inline constexpr std::uint16_t kPanelDialog = 102;

// The procedure radios and their descriptions; Enter and Escape belong to the sheet.
class CMainPanelDlg : public hv::ui::Dialog {
  public:
    explicit CMainPanelDlg(WizardFrame& sheet);
    bool OnInitDialog() override;
    bool PreTranslateKey(const hv::ui::KeyEvent& key) override;

  private:
    WizardFrame& sheet_;
};

class CMainPage : public CYuktPage {
  public:
    explicit CMainPage(const PageContext& context);
    ~CMainPage() override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

    // The printers' stand-ins for tests; the process's spooler otherwise.
    void SetPrinterServices(hvcommon::PrinterServices services) { services_ = std::move(services); }
    const StartPage& model() const { return model_; }
    CMainPanelDlg& panel() { return panel_; }
    const PanelScroll* scroll() const { return scroll_.get(); }

  private:
    void SearchPrinters();
    // The list and the procedure radios from the model.
    void ShowModel();
    void PostButtons(std::optional<unsigned> buttons);
    void ScrollPanel(PanelScroll::Code code, int thumb = 0);
    void ShowSelectedProcedure();

    StartPage model_;
    hvcommon::PrinterServices services_;
    CMainPanelDlg panel_;
    std::unique_ptr<PanelScroll> scroll_;
};

// The start page's makers for MakePage: 101, or nothing for another id.
std::unique_ptr<hv::ui::PropertyPage> MakeStartPage(std::uint16_t dialogId,
                                                    const PageContext& context);

}  // namespace maintenance
