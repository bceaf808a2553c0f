// Choosing the printer for the shown job and sending the file to it unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/printers.h"
#include "common/raw_job.h"
#include "platform/ui/dialog.h"

namespace viewer::dlg {

// 4 ".znx9", 3 ".znxmr" or ".znxm", 2 ".znx2", else 0 (the text after the last full stop).
int JobFileKind(std::u16string_view path);
// The printers that can print a kind: its model bits on a network or other local port.
std::uint32_t KindMask(int kind);

inline constexpr int kSelectCancelled = 512;
inline constexpr int kTooManyPrinters = 569;
inline constexpr int kPrinterNotFound = 570;
inline constexpr int kSendFailed = 571;
inline constexpr int kSendOpenFailed = 572;
inline constexpr int kPrinterNotSelected = 579;
inline constexpr std::size_t kMaxListedPrinters = 10;

struct ListedPrinter {
    std::string name;
    hvcommon::PrinterClass printerClass = 0;
};

// The list of template 103: the printers collected, the one chosen.
class CPrinterDlg : public hv::ui::Dialog {
  public:
    explicit CPrinterDlg(std::vector<ListedPrinter> printers);
    bool OnInitDialog() override;
    const ListedPrinter& selected() const { return selected_; }

  private:
    std::vector<ListedPrinter> printers_;
    ListedPrinter selected_;
};

// Message and code of a SendJobFile result: {0, 0} on success. Ending the page or the document
// failing (-8, -9) means the job may not be queued: a failure, shown with its own code.
struct SendMessage {
    int id;
    int code;
};
SendMessage SendResultMessage(int result);

class CPrinter {
  public:
    virtual ~CPrinter() = default;
    // 0 when a printer is chosen, 512 when the list was cancelled, 569, 570 or 579, or a
    // negative enumeration failure.
    int Select(int kind, const hvcommon::PrinterServices& services = {});
    // 0, or 571 / 572 with `code` set.
    int Send(const std::u16string& path, int kind, int& code,
             const hvcommon::RawJobServices& services = {});

    const std::string& name() const { return name_; }
    hvcommon::PrinterClass printerClass() const { return class_; }

  protected:
    // Runs the list; tests may answer in its place. kIdOk with the selection, else cancelled.
    virtual int RunList(CPrinterDlg& dialog) { return dialog.DoModal(); }

  private:
    std::string name_ = "Orvanta HVQ-9";
    hvcommon::PrinterClass class_ = 0;
};

}  // namespace viewer::dlg
