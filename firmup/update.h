// The printer side of the firmware wizard: the model check, the printer's versions against the
// package's targets, sending the older parts and checking them after the restart. Each step
// opens the printer by name, runs one library call and closes it again; the demonstration
// flag turns every printer access off. Page routing is returned as data so the sheet only
// carries it out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/printers.h"
#include "firmup/package.h"
#include "wizard/printer_session.h"

namespace firmup {

// The printer's model code, compared with the start of its 18-digit code. Not the package tag.
inline constexpr std::string_view kModelCode = "OHV90NBJ2000032";
inline constexpr std::uint32_t kNotReported = 0xFFFFFFFF;
// What every printer reports in demonstration mode (0.01.0000).
inline constexpr std::uint32_t kDemoVersion = 0x00010000;

inline constexpr std::int32_t kInvalidReply = wizard::kInvalidReply;
inline constexpr std::int32_t kIoError = 1010;
inline constexpr std::int32_t kUnexpected = wizard::kUnexpected;

// Pages by dialog id, in wizard order.
inline constexpr int kFilePage = 183;
inline constexpr int kFirstPage = 106;
inline constexpr int kPrinterPage = 156;
inline constexpr int kConfirmPage = 166;
inline constexpr int kFinishPage = 154;
inline constexpr int kRestartPage = 169;

namespace msg {
inline constexpr std::uint32_t kStartUpdate = 109;
inline constexpr std::uint32_t kNotUpdated = 119;
inline constexpr std::uint32_t kCheckConnection = 130;
inline constexpr std::uint32_t kUpdated = 133;
inline constexpr std::uint32_t kUpdateFailed = 134;
inline constexpr std::uint32_t kNothingOlder = 136;
inline constexpr std::uint32_t kSelectPackage = 147;
inline constexpr std::uint32_t kOperating = 155;
inline constexpr std::uint32_t kOtherModel = 156;
inline constexpr std::uint32_t kCommError = 158;
inline constexpr std::uint32_t kPrinterFailed = 159;
inline constexpr std::uint32_t kSettingFailed = 160;
inline constexpr std::uint32_t kUnexpectedError = 161;
}  // namespace msg

// The message shown while staying on the page for a result code; 0 for none.
std::uint32_t BusyOrCommErrorMessage(std::int32_t code);
// The finish page's text for a result code; 0 for none.
std::uint32_t FatalErrorMessage(std::int32_t code);

// The member's "MM.mm.bbbb" text (hexadecimal) as a packed version. kNotReported when the
// member is absent, not a text or not of that form.
std::uint32_t ParseVersionField(const nlohmann::json& versions, std::string_view member);

// "%01x.%02x.%04x" of a packed version.
std::u16string VersionText(std::uint32_t version);

// The versions the printer reports, in the order it names them.
struct PrinterVersions {
    enum : std::size_t {
        kMain,
        kActuator1,
        kActuator2,
        kActuator3,
        kMessage,
        kTestPrint,
        kHeadColorA,
        kHeadColorB,
        kHeadWhiteA,
        kHeadWhiteB,
        kLcd,
        kCount
    };
    std::array<std::uint32_t, kCount> values{};
};

// One slot per package part, in package order.
struct VersionState {
    std::array<std::uint32_t, kPartCount> printer{};
    std::array<std::uint32_t, kPartCount> target{};
    std::array<int, kPartCount> needsUpdate{};
};

// The printer page's list: entries in the spooler's order and the selected one (-1: none).
struct PrinterList {
    std::vector<hvcommon::FoundPrinter> entries;
    int selected = -1;
    std::string SelectedName() const;
};
inline constexpr std::string_view kVirtualPrinter = "Virtual printer";

// Empties and refills the list: "Virtual printer" alone in demonstration mode, else the
// HVQ-9 printers on network and local ports. The printer selected before stays selected; when
// there was none, or it is gone, the first entry is. Returns the selected name (empty: none).
std::string RefillPrinterList(PrinterList& list, bool demo,
                              const hvcommon::PrinterServices& services = {});

// Where a Next handler leaves the wizard.
struct PageOutcome {
    enum class Action { kStay, kGoTo };
    Action action = Action::kStay;
    int page = 0;
    // kStay: shown with the code (0: nothing shown); kGoTo kFinishPage: the finish text.
    std::uint32_t message = 0;
    std::int32_t code = 0;
    bool failure = false;
    // kStay: whether Next is offered again.
    bool nextEnabled = false;
};

class FirmwareUpdate {
  public:
    explicit FirmwareUpdate(const FirmwarePackage& package) : package_(package) {}

    void SetDemoMode(bool demo) { demo_ = demo; }
    bool IsDemoMode() const { return demo_; }
    // The chosen printer's spooler name, UTF-8.
    void SetPrinterName(std::string name) { printerName_ = std::move(name); }
    const std::string& printerName() const { return printerName_; }
    const VersionState& state() const { return state_; }

    std::int32_t ReadPrinterIdentifiers(std::string& code18) const;
    std::int32_t CheckPrinterModel(bool& matches) const;
    std::int32_t ReadPrinterVersions(PrinterVersions& out) const;
    std::int32_t ComparePartVersions(bool& anyOlder);
    // The maintenance-mode check, then the flagged parts in one update; nothing is sent when
    // the check fails or a part block cannot be read whole.
    std::int32_t SendFirmwareParts();

    // Names lines and versions lines of page 166, for the flagged or the other parts.
    void ListPartsToUpdate(std::u16string& names, std::u16string& versions) const;
    void ListPartsUpToDate(std::u16string& names, std::u16string& versions) const;
    // The texts of controls 1010 and 1011.
    void UpdateListTexts(std::u16string& names, std::u16string& versions) const;

    // Next on the printer page, the confirm page and the restart page.
    PageOutcome NextOnPrinterPage(bool ctrlShift);
    PageOutcome NextOnConfirmPage();
    PageOutcome NextOnRestartPage();

  private:
    void ListParts(bool flagged, std::u16string& names, std::u16string& versions) const;

    const FirmwarePackage& package_;
    bool demo_ = false;
    std::string printerName_;
    VersionState state_{};
    // The parts of the last update that went out; the verification looks for every one.
    std::array<bool, kPartCount> sent_{};
};

}  // namespace firmup
