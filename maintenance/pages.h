// The wizard's pages: the table of all fifty in the order the sheet adds them, the base class
// that carries the page conventions, and the About box.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/dialog_resources.h"
#include "platform/ui/sheet.h"

namespace maintenance {

class CYuktSheet;
class PrinterOperations;
struct WizardState;

struct PageEntry {
    const char* className;
    std::uint16_t dialogId;
};

// Add order, which is also the wizard's page order.
std::span<const PageEntry> PageTable();
// The tool's dialog templates and bitmaps.
const hv::resources::ModuleAssets& MaintenanceAssets();
// The page of one table row from its procedure's maker; null when no maker makes it.
std::unique_ptr<hv::ui::PropertyPage> MakePage(const PageEntry& entry, CYuktSheet& sheet);
// A procedure's maker: the page of that dialog id, or nothing when the id is not its own.
// MakePage asks each maker of its list in turn.
using PageMaker = std::unique_ptr<hv::ui::PropertyPage> (*)(std::uint16_t dialogId,
                                                            CYuktSheet& sheet);

class CYuktPage : public hv::ui::PropertyPage {
  public:
    // The template's id is the page's id.
    CYuktPage(CYuktSheet& sheet, const hv::resources::DialogTemplate& dialogTemplate);
    CYuktSheet& Sheet() const { return sheet_; }
    // The sheet's printer operations and the wizard state they and the pages share.
    PrinterOperations& Printer() const;
    WizardState& State() const;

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
    CYuktSheet& sheet_;
};

class CAboutDlg : public hv::ui::Dialog {
  public:
    CAboutDlg();
    bool OnInitDialog() override;
};

// Control ids of the shared templates.
inline constexpr int kAboutVersion = 1039;
inline constexpr int kAboutThirdLine = 1040;
inline constexpr int kAboutPicture = 1041;

}  // namespace maintenance
