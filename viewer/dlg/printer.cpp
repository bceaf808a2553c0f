/*
 * Picks the printer for a job file and sends the file to it. JobFileKind maps the extension to a
 * kind, and KindMask turns that kind into the mask for EnumTargetPrinters, whose callback fills a
 * capped list. Select keeps a single match or asks through CPrinterDlg. Send then passes the
 * stored name and class to SendJobFile and turns its result into a message id and code.
 */
#include "printer.h"

#include <algorithm>

#include "platform/ui/app.h"
#include "viewer_app.h"
#include "viewer_dialogs.h"

namespace viewer::dlg {

namespace {

// Only ASCII letters are folded; other characters compare as they are.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

int CollectTargetPrinter(hvcommon::PrinterClass printerClass, std::string_view name,
                         void* context) {
    // context is the vector Select passes; once it holds kMaxListedPrinters entries, the callback
    // returns 0 without adding.
    auto& list = *static_cast<std::vector<ListedPrinter>*>(context);
    if (list.size() >= kMaxListedPrinters) {
        return 0;
    }
    list.push_back({std::string(name), printerClass});
    return 1;
}

}  // namespace

int JobFileKind(std::u16string_view path) {
    // Only the last full stop counts, so "job.znx9.bak" gives 0 and "JOB.ZNX2" gives 2.
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        return 0;
    }
    const std::u16string_view ext = path.substr(dot);
    if (SameIgnoringCase(ext, u".znx9"))
        return 4;
    if (SameIgnoringCase(ext, u".znxmr") || SameIgnoringCase(ext, u".znxm"))
        return 3;
    if (SameIgnoringCase(ext, u".znx2"))
        return 2;
    return 0;
}

std::uint32_t KindMask(int kind) {
    // Kind 2 takes bits 14, kind 3 bits 12 and every other kind 8; each wider set contains the
    // narrower ones.
    const std::uint32_t models = kind == 2 ? 14 : kind == 3 ? 12 : 8;
    return models | hvcommon::kPortTcpIp | hvcommon::kPortLocal;
}

SendMessage SendResultMessage(int result) {
    switch (result) {
        case hvcommon::kRawJobWriteFailed:
        case hvcommon::kRawJobShortWrite:
            return {kSendFailed, -6};
        case hvcommon::kRawJobNoConnection:
            return {kSendFailed, -5};
        case hvcommon::kRawJobNoDocument:
            return {kSendFailed, -4};
        case hvcommon::kRawJobNoPrinter:
            return {kSendFailed, -3};
        case hvcommon::kRawJobNoSource:
            return {kSendOpenFailed, -1};
        case hvcommon::kRawJobEndPageFailed:
        case hvcommon::kRawJobEndDocFailed:
            return {kSendFailed, result};
        // Success and any result not listed here map to {0, 0}.
        default:
            return {0, 0};
    }
}

int CPrinter::Select(int kind, const hvcommon::PrinterServices& services) {
    std::vector<ListedPrinter> list;
    const int r =
        hvcommon::EnumTargetPrinters(KindMask(kind), CollectTargetPrinter, &list, services);
    // A result of -4 from the enumeration is reported as too many printers; any other nonzero
    // result passes through.
    if (r == -4) {
        return kTooManyPrinters;
    }
    if (r != 0) {
        return r;
    }
    if (list.empty()) {
        return kPrinterNotFound;
    }
    // A single match is taken without showing the list.
    if (list.size() == 1) {
        name_ = list.front().name;
        class_ = list.front().printerClass;
        return 0;
    }
    // The list is moved into the dialog and is not used afterwards.
    CPrinterDlg dialog(std::move(list));
    // Any answer other than kIdOk counts as cancelled.
    if (RunList(dialog) != hv::ui::kIdOk) {
        return kSelectCancelled;
    }
    if (dialog.selected().name.empty()) {
        return kPrinterNotSelected;
    }
    name_ = dialog.selected().name;
    class_ = dialog.selected().printerClass;
    return 0;
}

int CPrinter::Send(const std::u16string& path, int kind, int& code,
                   const hvcommon::RawJobServices& services) {
    // Before Select chooses a printer, name_ and class_ hold their initial values, and class 0
    // leaves this flag clear.
    const bool flag = (class_ & 8) != 0 && kind != 4;
    const int r = hvcommon::SendJobFile(name_, hv::ui::ToUtf8(path), 0, flag, services);
    const SendMessage m = SendResultMessage(r);
    // code is written on every call, and is 0 on success.
    code = m.code;
    return m.id;
}

}  // namespace viewer::dlg
