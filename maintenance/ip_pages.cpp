/*
 * These four wizard pages set the printer's IP configuration. The method page (142) sends manual
 * or automatic, then fetches either the stored IPv4 settings for the address page (140) or the
 * host name for the host-name page (143). Each Next sends its data to the printer and stays on any
 * failure; on success it ends with message 509 through FinishProcedure. State() holds the method,
 * addresses and host name the pages show, and previousPage records which page asked for a re-read.
 * MakeIpPage maps each dialog id to its page class.
 */
#include "ip_pages.h"

#include "lang.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

// The ids do not follow the step order: 142 is step 1, 140 and 143 are the two step-2 pages, and
// 141 is step 3.
constexpr int kAddressPage = 140;
constexpr int kConfirmationPage = 141;
constexpr int kMethodPage = 142;
constexpr int kHostNamePage = 143;
// The longest dot-separated label IsValidHostName accepts.
constexpr std::size_t kMaxLabel = 63;

// OnInitDialog replaces these English texts with string-table entries. Only the Manual radio
// carries kGroup, which starts the two-button group.
constexpr rs::ControlTemplate kMethodControls[] = {
    {1168, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 1:"},
    {1169, rs::ControlKind::Static, 7, 24, 303, 18, 0, u"Select the method."},
    {kManualRadio, rs::ControlKind::RadioButton, 20, 56, 280, 12,
     rs::style::kGroup | rs::style::kTabStop, u"Manual"},
    {kAutomaticRadio, rs::ControlKind::RadioButton, 20, 76, 280, 12, 0, u"Automatic"},
};
constexpr rs::DialogTemplate kMethodTemplate{
    kMethodPage, 317, 193, rs::dialog_style::kChild, u"", 8, kMethodControls};

// Each address control has kTabStop and kGroup, so each starts its own tab and group stop.
constexpr rs::ControlTemplate kAddressControls[] = {
    {1156, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 2:"},
    {1157, rs::ControlKind::Static, 7, 22, 303, 10, 0, u"Input IP address."},
    {1158, rs::ControlKind::Static, 7, 36, 303, 18, 0, u"Input the address."},
    {1159, rs::ControlKind::Static, 20, 66, 90, 10, 0, u"IP Address"},
    {kAddressField, rs::ControlKind::IpAddress, 116, 64, 100, 14,
     rs::style::kTabStop | rs::style::kGroup, nullptr},
    {1160, rs::ControlKind::Static, 20, 88, 90, 10, 0, u"Subnet Mask"},
    {kMaskField, rs::ControlKind::IpAddress, 116, 86, 100, 14,
     rs::style::kTabStop | rs::style::kGroup, nullptr},
    {1161, rs::ControlKind::Static, 20, 110, 90, 10, 0, u"Default Gateway"},
    {kGatewayField, rs::ControlKind::IpAddress, 116, 108, 100, 14,
     rs::style::kTabStop | rs::style::kGroup, nullptr},
};
constexpr rs::DialogTemplate kAddressTemplate{
    kAddressPage, 317, 193, rs::dialog_style::kChild, u"", 8, kAddressControls};

constexpr rs::ControlTemplate kHostNameControls[] = {
    {1172, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 2:"},
    {1174, rs::ControlKind::Static, 7, 22, 303, 10, 0, u"Enter the host name."},
    {1175, rs::ControlKind::Static, 7, 36, 303, 18, 0, u"Enter the host name."},
    {1176, rs::ControlKind::Static, 20, 68, 80, 10, 0, u"Host name :"},
    {kHostNameEdit, rs::ControlKind::Edit, 104, 66, 180, 14,
     rs::style::kTabStop | rs::style::kBorder, nullptr},
    {1177, rs::ControlKind::Static, 7, 100, 303, 18, 0, u"Press Next."},
};
constexpr rs::DialogTemplate kHostNameTemplate{
    kHostNamePage, 317, 193, rs::dialog_style::kChild, u"", 8, kHostNameControls};

constexpr rs::ControlTemplate kConfirmationControls[] = {
    {1165, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 3:"},
    {1166, rs::ControlKind::Static, 7, 22, 303, 10, 0, u"IP address was assigned."},
    {1167, rs::ControlKind::Static, 7, 40, 303, 18, 0, u"IP address was assigned."},
};
constexpr rs::DialogTemplate kConfirmationTemplate{
    kConfirmationPage, 317, 193, rs::dialog_style::kChild, u"", 8, kConfirmationControls};

// The message FinishProcedure shows after an address or host name is assigned.
constexpr std::uint32_t kAssigned = 509;

// ASCII only: a letter such as 'ä' is rejected.
bool IsAsciiLetterOrDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Back to the method page after the configuration is read again.
int BackToMethod(CYuktPage& page, int self) {
    // previousPage is set before the fetch, so it is recorded even when the fetch fails and the
    // page stays.
    page.State().previousPage = self;
    const int code = page.Printer().FetchIpAddressConfiguration();
    // On failure the error is shown and the page stays. On success the method page shows the
    // freshly read configuration.
    if (code != 0) {
        page.Sheet().ShowPrinterError(code);
        return hv::ui::kStay;
    }
    return kMethodPage;
}

}  // namespace

bool IsHostNameCharacter(char16_t c) {
    // Backspace passes the filter so deleting still works in the edit.
    return IsAsciiLetterOrDigit(c) || c == u'-' || c == u'.' || c == u'\b';
}

// The scan counts the current label's length and resets at each dot. For "a..b", 'a' makes 1, the
// first dot resets to 0, and the second dot sees 0 and fails. A 64th character in one label also
// fails.
bool IsValidHostName(std::u16string_view name) {
    std::size_t label = 0;
    for (const char16_t c : name) {
        if (c == u'.') {
            if (label == 0) {
                return false;
            }
            label = 0;
        } else if (IsAsciiLetterOrDigit(c) || c == u'-') {
            if (++label > kMaxLabel) {
                return false;
            }
        } else {
            return false;
        }
    }
    // Rejects the empty name and a trailing dot, both of which leave the last label at 0.
    return label > 0;
}

CIp3Page::CIp3Page(const PageContext& context) : CYuktPage(context, kMethodTemplate) {}

bool CIp3Page::OnInitDialog() {
    SetStepHeading(1168, 227);
    SetText(1169, 382);
    SetText(kManualRadio, 383);
    SetText(kAutomaticRadio, 384);
    return true;
}

bool CIp3Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    // Any non-zero ipConfiguration (1, 2, ...) checks Automatic, and 0 checks Manual.
    CheckRadioButton(kManualRadio, kAutomaticRadio,
                     State().ipConfiguration != 0 ? kAutomaticRadio : kManualRadio);
    return true;
}

int CIp3Page::OnWizardBack() {
    // Back from step 1 leaves the procedure for the start page without a printer call.
    return kStartPage;
}

// The method is sent before any fetch. If StayOnError reports the failure with a non-zero result,
// no fetch happens.
int CIp3Page::OnWizardNext() {
    const bool automatic = IsChecked(kAutomaticRadio) != 0;
    // A printer that refuses the change must not look as if it had made it.
    if (StayOnError(Printer().UpdateIpAddressConfiguration(automatic ? 1 : 0)) != 0) {
        return hv::ui::kStay;
    }
    if (automatic) {
        return StayOnError(Printer().FetchHostname()) != 0 ? hv::ui::kStay : kHostNamePage;
    }
    return StayOnError(Printer().FetchIpv4FromEeprom()) != 0 ? hv::ui::kStay : kAddressPage;
}

CIp1Page::CIp1Page(const PageContext& context) : CYuktPage(context, kAddressTemplate) {}

bool CIp1Page::OnInitDialog() {
    SetStepHeading(1156, 228);
    // Ids 1157..1161 take strings 373..377, for example 1159 → 375.
    for (int id = 1157; id <= 1161; ++id) {
        SetText(id, static_cast<std::uint32_t>(373 + id - 1157));
    }
    return true;
}

bool CIp1Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    const Ipv4Settings& ipv4 = State().ipv4;
    Item(kAddressField)->SetAddress(ipv4.address);
    Item(kMaskField)->SetAddress(ipv4.mask);
    Item(kGatewayField)->SetAddress(ipv4.gateway);
    return true;
}

int CIp1Page::OnWizardBack() {
    return BackToMethod(*this, kAddressPage);
}

int CIp1Page::OnWizardNext() {
    State().previousPage = kAddressPage;
    std::uint32_t address = 0, mask = 0, gateway = 0;
    Item(kAddressField)->GetAddress(address);
    Item(kMaskField)->GetAddress(mask);
    Item(kGatewayField)->GetAddress(gateway);
    // Codes 12 and 13 get their own messages, 378 and 379, without the code. Any other non-zero
    // code goes through StayOnError, and its result is returned.
    switch (const int code = Printer().UpdateIpv4Address(address, mask, gateway)) {
        case 0:
            return FinishProcedure(kAssigned);
        case 12:
            ShowLangMessage(378, this);
            return hv::ui::kStay;
        case 13:
            ShowLangMessage(379, this);
            return hv::ui::kStay;
        default:
            return StayOnError(code);
    }
}

CIp4Page::CIp4Page(const PageContext& context) : CYuktPage(context, kHostNameTemplate) {}

bool CIp4Page::OnInitDialog() {
    SetStepHeading(1172, 228);
    // Ids 1174..1177 take strings 385..388.
    for (int id = 1174; id <= 1177; ++id) {
        SetText(id, static_cast<std::uint32_t>(385 + id - 1174));
    }
    // The filter sees only typed characters. Pasted text reaches the edit unfiltered, which is why
    // Next checks the whole name.
    Item(kHostNameEdit)->SetCharFilter(IsHostNameCharacter);
    return true;
}

bool CIp4Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    SetItemText(kHostNameEdit, State().hostName);
    return true;
}

int CIp4Page::OnWizardBack() {
    return BackToMethod(*this, kHostNamePage);
}

int CIp4Page::OnWizardNext() {
    State().previousPage = kHostNamePage;
    const std::u16string name = ItemText(kHostNameEdit);
    // An invalid name shows message 385, puts focus back in the edit and sends nothing.
    if (!IsValidHostName(name)) {
        ShowLangMessage(385, this);
        SetFocus(kHostNameEdit);
        return hv::ui::kStay;
    }
    if (StayOnError(Printer().UpdateHostname(name)) != 0) {
        return hv::ui::kStay;
    }
    return FinishProcedure(kAssigned);
}

CIp2Page::CIp2Page(const PageContext& context) : CYuktPage(context, kConfirmationTemplate) {}

bool CIp2Page::OnInitDialog() {
    SetStepHeading(1165, 229);
    SetText(1166, 380);
    SetText(1167, 381);
    return true;
}

bool CIp2Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    return true;
}

int CIp2Page::OnWizardBack() {
    // Which page is re-read depends on previousPage: the address page re-reads the stored IPv4
    // settings, and any other value re-reads the host name. A failed read stays on 141.
    const bool fromAddress = State().previousPage == kAddressPage;
    const int code = fromAddress ? Printer().FetchIpv4FromEeprom() : Printer().FetchHostname();
    if (StayOnError(code) != 0) {
        return hv::ui::kStay;
    }
    return fromAddress ? kAddressPage : kHostNamePage;
}

int CIp2Page::OnWizardNext() {
    return kStartPage;
}

std::unique_ptr<hv::ui::PropertyPage> MakeIpPage(std::uint16_t dialogId,
                                                 const PageContext& context) {
    switch (dialogId) {
        case kMethodPage:
            return std::make_unique<CIp3Page>(context);
        case kAddressPage:
            return std::make_unique<CIp1Page>(context);
        case kHostNamePage:
            return std::make_unique<CIp4Page>(context);
        case kConfirmationPage:
            return std::make_unique<CIp2Page>(context);
        default:
            // An id other than 140 to 143 yields no page.
            return nullptr;
    }
}

}  // namespace maintenance
