// The IP address pages: the method read from the stored configuration and its update checked,
// the fixed address with the printer's 12 and 13, the host name's filter and Next check, and
// the confirmation page's Back.
#include "ip_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "page_driver_testing.h"

namespace maintenance {
namespace {

namespace wiz = hv::ui::wizard;
using Ints = std::vector<std::int64_t>;
using Ops = std::vector<std::string>;

// SetUp stores a 72-byte block for 0x8011 whose bytes 60..71 hold the address, mask and gateway,
// four bytes each, which TheMethodIsSentAndCheckedBeforeTheFetch reads back as 0x0A010203,
// 0xFFFF0000 and 0x0A010001. It also scripts the host-name fetch.
class IpPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hvtest::tool::EepromBlock block;
        block.bytes.assign(72, 0);
        const std::uint8_t settings[12] = {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1};
        std::copy(std::begin(settings), std::end(settings), block.bytes.begin() + 60);
        d_.tools->SetEepromBlock(0x8011, block);
        d_.tools->Script("hvbidi_fetch_hostname", {0, "printer-7", 0});
    }
    // The configuration is fetched into the wizard state before 142 opens, because OnSetActive
    // reads it from there.
    void OpenMethod(int configuration) {
        d_.tools->ScriptOnce("hvbidi_fetch_ip_address_configuration",
                             {0, std::nullopt, configuration});
        ASSERT_EQ(d_.sheet.Printer().FetchIpAddressConfiguration(), 0);
        d_.Open(142);
    }

    PageDriver d_;
};

TEST_F(IpPagesTest, AnyNonZeroConfigurationIsAutomatic) {
    for (const int configuration : {0, 1, 2}) {
        OpenMethod(configuration);
        EXPECT_EQ(d_.page().IsChecked(kAutomaticRadio), configuration != 0 ? 1 : 0);
        EXPECT_EQ(d_.page().IsChecked(kManualRadio), configuration != 0 ? 0 : 1);
        EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);
        d_.Back();
        EXPECT_EQ(d_.active(), kStartPage);
    }
}

// A failed method update (7) keeps 142, shows 221 "(7)" and makes no fetch.
TEST_F(IpPagesTest, TheMethodIsSentAndCheckedBeforeTheFetch) {
    OpenMethod(0);
    d_.tools->Reset();
    d_.tools->ScriptOnce("hvbidi_update_ip_address_configuration", {7, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 142);
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(221) + u" (7)"}));
    EXPECT_EQ(d_.Operations(), (Ops{"hvbidi_update_ip_address_configuration"}));

    // SetUp runs again so the block and host-name script are in place for the fetch after the
    // method update.
    SetUp();
    d_.Next();
    ASSERT_EQ(d_.active(), 140);
    EXPECT_EQ(d_.tools->calls("hvbidi_update_ip_address_configuration").back().ints, (Ints{0}));
    std::uint32_t address = 0, mask = 0, gateway = 0;
    d_.page().Item(kAddressField)->GetAddress(address);
    d_.page().Item(kMaskField)->GetAddress(mask);
    d_.page().Item(kGatewayField)->GetAddress(gateway);
    EXPECT_EQ(address, 0x0A010203u);
    EXPECT_EQ(mask, 0xFFFF0000u);
    EXPECT_EQ(gateway, 0x0A010001u);

    // Back reads the configuration again; automatic now leads to the host name.
    d_.tools->ScriptOnce("hvbidi_fetch_ip_address_configuration", {0, std::nullopt, 1});
    d_.Back();
    ASSERT_EQ(d_.active(), 142);
    EXPECT_EQ(d_.page().IsChecked(kAutomaticRadio), 1);
    // The host-name fetch fails once with 1011, keeping 142. The retry gets the fixture's
    // "printer-7".
    d_.tools->ScriptOnce("hvbidi_fetch_hostname", {1011, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 142);
    d_.Next();
    ASSERT_EQ(d_.active(), 143);
    EXPECT_EQ(d_.page().ItemText(kHostNameEdit), u"printer-7");
}

// Codes 0, 12, 13 and any other code map to the finish message, the two assignment-failure texts,
// and message 217 with the code. Only 0 leaves page 140.
TEST_F(IpPagesTest, TheAddressUpdateAnswers) {
    struct Case {
        std::int32_t code;
        std::u16string message;
        int page;
    };
    const Case cases[] = {
        {0, u"IP address has been assigned.\nReturn to Main screen.", kStartPage},
        {12, u"Assignment Failure of IP address and Subnet Mask to the Printer.", 140},
        {13, u"Assignment Failure of Default Gateway to the Printer.", 140},
        {1003, d_.Text(217) + u" (1003)", 140},
    };
    for (const Case& c : cases) {
        d_.prompts = {};
        d_.Open(140, 142);
        d_.page().Item(kGatewayField)->SetAddress(0xC0A80101u);
        d_.tools->ScriptOnce("hvbidi_update_ipv4_address", {c.code, std::nullopt, 0});
        d_.Next();
        EXPECT_EQ(d_.active(), c.page) << c.code;
        EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{c.message})) << c.code;
    }
    const auto sent = d_.tools->calls("hvbidi_update_ipv4_address");
    ASSERT_EQ(sent.size(), 4u);
    // The stored defaults as the controls held them, and the gateway the operator changed.
    EXPECT_EQ(sent[0].bytes,
              (hvtest::tool::Bytes{192, 168, 0, 0, 255, 255, 255, 0, 192, 168, 1, 1}));
}

// '_', ' ', '@' and 'ä' are dropped as they are typed.
TEST_F(IpPagesTest, TheHostNameFilterDropsWhatAHostNameCannotHold) {
    d_.Open(143, 142);
    auto& page = d_.page();
    page.UserEditText(kHostNameEdit, u"");
    for (const char16_t c : std::u16string(u"Ab9-._ @\u00E4z")) {
        page.UserType(kHostNameEdit, c);
    }
    EXPECT_EQ(page.ItemText(kHostNameEdit), u"Ab9-.z");
}

// A 63-letter label is accepted and a 64-letter one is refused. Every bad name shows 385 and makes
// no printer call.
TEST_F(IpPagesTest, NextChecksTheWholeHostName) {
    const std::u16string label63(63, u'a');
    struct Case {
        std::u16string name;
        bool valid;
    };
    const Case cases[] = {
        {u"printer-1.local", true}, {label63 + u".b", true}, {u"", false},
        {u"a..b", false},           {u".lead", false},       {u"trail.", false},
        {u"bad_name", false},       {u"two words", false},   {label63 + u"a", false},
    };
    for (const Case& c : cases) {
        d_.prompts = {};
        d_.tools->Reset();
        d_.Open(143, 142);
        d_.page().UserEditText(kHostNameEdit, c.name);  // pasted: the filter does not see it
        d_.Next();
        // The char-by-char narrowing gives the name the tool double recorded only because every
        // case is ASCII.
        const std::string name(c.name.begin(), c.name.end());
        if (c.valid) {
            EXPECT_EQ(d_.active(), kStartPage) << name;
            EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(509)}));
            ASSERT_EQ(d_.tools->calls("hvbidi_update_hostname").size(), 1u);
            EXPECT_EQ(d_.tools->calls("hvbidi_update_hostname")[0].text, name);
            EXPECT_EQ(d_.sheet.State().hostName, c.name);
        } else {
            EXPECT_EQ(d_.active(), 143) << name;
            EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(385)})) << name;
            EXPECT_TRUE(d_.tools->calls().empty()) << name;
        }
    }
}

// From 140, Back reads the stored block. From 143, a failed host-name fetch (1001) keeps 141, and
// Next still goes to the start page.
TEST_F(IpPagesTest, ConfirmationBackReReadsThePageItCameFrom) {
    d_.Open(141, 140);
    EXPECT_EQ(d_.page().ItemText(1165), u"Step 3:");
    d_.Back();
    EXPECT_EQ(d_.active(), 140);
    EXPECT_EQ(d_.Operations(), (Ops{"hvbidi_load_eeprom_block_data"}));

    d_.tools->Reset();
    d_.tools->ScriptOnce("hvbidi_fetch_hostname", {1001, std::nullopt, 0});
    d_.Open(141, 143);
    d_.Back();
    EXPECT_EQ(d_.active(), 141);
    d_.Next();
    EXPECT_EQ(d_.active(), kStartPage);
}

}  // namespace
}  // namespace maintenance
