// The IP address pages: the method (dialog 142), the fixed address (140), the host name (143)
// and the confirmation (141). Addresses, method and host name live in the wizard state.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "page.h"

namespace maintenance {

// What the host-name edit lets through as typed: '-', '.', digits, ASCII letters, backspace.
bool IsHostNameCharacter(char16_t c);
// Letters, digits, '-' and '.', every dot-separated label 1 to 63 characters long. Paste passes
// the typing filter, so Next checks the whole text.
bool IsValidHostName(std::u16string_view name);

inline constexpr int kManualRadio = 1170;
inline constexpr int kAutomaticRadio = 1171;
inline constexpr int kAddressField = 1162;
inline constexpr int kMaskField = 1163;
inline constexpr int kGatewayField = 1164;
inline constexpr int kHostNameEdit = 1173;

class CIp3Page : public CYuktPage {
  public:
    explicit CIp3Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
};

class CIp1Page : public CYuktPage {
  public:
    explicit CIp1Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
};

class CIp4Page : public CYuktPage {
  public:
    explicit CIp4Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
};

class CIp2Page : public CYuktPage {
  public:
    explicit CIp2Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
};

std::unique_ptr<hv::ui::PropertyPage> MakeIpPage(std::uint16_t dialogId,
                                                 const PageContext& context);

}  // namespace maintenance
