// The base of every wizard page: the page conventions (texts from the string tables, fonts, the
// deferred buttons, a printer operation's code shown) and what a page is given to work with.
#pragma once

#include <cstdint>

#include "demo_mode.h"
#include "platform/dialog_resources.h"
#include "platform/ui/sheet.h"
#include "printer_operations.h"
#include "wizard_frame.h"
#include "wizard_state.h"

namespace maintenance {

inline constexpr int kStartPage = 101;

// What every page works with: the sheet that holds it, the wizard state and the printer
// operations the pages share, and the run's demonstration mode. The sheet owns them all.
struct PageContext {
    WizardFrame& frame;
    WizardState& state;
    PrinterOperations& printer;
    DemoMode& demo;
};

class CYuktPage : public hv::ui::PropertyPage {
  public:
    // The template's id is the page's id.
    CYuktPage(const PageContext& context, const hv::resources::DialogTemplate& dialogTemplate);
    const PageContext& Context() const { return context_; }
    WizardFrame& Sheet() const { return context_.frame; }
    PrinterOperations& Printer() const { return context_.printer; }
    WizardState& State() const { return context_.state; }
    DemoMode& Demo() const { return context_.demo; }

  protected:
    // Texts from the string table in the tool's language (0, -100 or -101).
    int SetText(int controlId, std::uint32_t stringId);
    int SetTextPair(int controlId, std::uint32_t first, std::uint32_t second);
    // The step heading in bold, a warning in the larger bold font and red, a description small.
    void SetStepHeading(int controlId, std::uint32_t stringId);
    void SetWarning(int controlId, std::uint32_t stringId);
    void SetDescription(int controlId, std::uint32_t stringId);
    void AskButtons(unsigned buttons);
    // A printer operation's code: 0 goes on (0), any other is shown and the page stays.
    int StayOnError(int code);

  public:
    // The procedure's completion message, then back to the start page.
    int FinishProcedure(std::uint32_t messageId);

  private:
    PageContext context_;
};

}  // namespace maintenance
