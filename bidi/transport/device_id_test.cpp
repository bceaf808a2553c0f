// Network device ids by SNMP against snmpd and a fake agent, with the registry's settings.
#include "transport/device_id.h"

#include <gtest/gtest.h>

#include "error/error.h"
#include "platform/registry.h"
#include "testing/error_code.h"
#include "testing/snmpd.h"
#include "testing/temp_root.h"
#include "transport/network.h"

namespace HvBidi {
namespace {

using hvtest::FakeSnmpAgent;

// ASSERT_TRUE can only be used in a void function, which is why this helper returns nothing; it
// points the SNMP settings of the temporary root at the agent's port.
void UsePort(std::uint16_t port) {
    ASSERT_TRUE(hv::registry::SetValue(hv::snmp::kSettingsKey, hv::snmp::kPortValue,
                                       hv::registry::Value::Dword(port)));
}

// A resolver that knows one name; everything else does not resolve.
hv::net::ResolveResult Resolve(const std::string& node, const std::string&,
                               const hv::net::ResolveHints&) {
    hv::net::ResolveResult r;
    if (node == "printer.test" || node == "127.0.0.1") {
        r.addresses.push_back(hv::net::Ipv4Address("127.0.0.1", 0));
    } else if (node != "v6only.test") {
        r.status = -2;
    }
    return r;
}

TEST(SnmpDeviceId, AnswersThatAreNotADeviceIdAre1003) {
    hvtest::TempRoot root;
    struct Row {
        FakeSnmpAgent::Answer answer;
        std::int32_t code;
    };
    // Only the OCTET STRING answer yields a device id. Every other answer, including no answer at
    // all, must come out as 1003.
    const Row rows[] = {
        {FakeSnmpAgent::Answer::kOctetString, 0},
        {FakeSnmpAgent::Answer::kNoSuchObject, Error::kNotConnected},
        {FakeSnmpAgent::Answer::kInteger, Error::kNotConnected},
        {FakeSnmpAgent::Answer::kErrorStatus, Error::kNotConnected},
        {FakeSnmpAgent::Answer::kSilence, Error::kNotConnected},
    };
    for (const Row& r : rows) {
        FakeSnmpAgent agent(r.answer, "MFG:Orvanta;MDL:HVQ880;");
        UsePort(agent.port());
        std::string id;
        EXPECT_EQ(
            hvtest::bidi::CodeOf([&] { id = QueryDeviceIdOverSnmp(u"printer.test", Resolve); }),
            r.code)
            << static_cast<int>(r.answer);
        if (r.code == 0) {
            EXPECT_EQ(id, "MFG:Orvanta;MDL:HVQ880;");
        }
        // Nothing is written to the community value in the fresh root, so the settings supply
        // "public".
        EXPECT_EQ(agent.last_community(), "public");
    }
}

TEST(SnmpDeviceId, CommunityComesFromTheSettings) {
    hvtest::TempRoot root;
    FakeSnmpAgent agent(FakeSnmpAgent::Answer::kOctetString);
    UsePort(agent.port());
    ASSERT_TRUE(hv::registry::SetValue(hv::snmp::kSettingsKey, hv::snmp::kCommunityValue,
                                       hv::registry::Value::String("inkjet")));
    // An agent built without a device id answers "MDL:fake;".
    EXPECT_EQ(QueryDeviceIdOverSnmp(u"printer.test", Resolve), "MDL:fake;");
    EXPECT_EQ(agent.last_community(), "inkjet");
}

TEST(SnmpDeviceId, HostsThatGiveNoAddress) {
    hvtest::TempRoot root;
    // nowhere.test fails resolution and surfaces as 1011 from GetAddressInfo. v6only.test resolves
    // to nothing and surfaces as 1001.
    EXPECT_EQ(hvtest::bidi::CodeOf([] { QueryDeviceIdOverSnmp(u"nowhere.test", Resolve); }),
              Error::kCommunicationError);
    EXPECT_EQ(hvtest::bidi::CodeOf([] { QueryDeviceIdOverSnmp(u"v6only.test", Resolve); }),
              Error::kPrinterNotFound);
}

TEST(SnmpDeviceId, NetworkConnectorAsksSnmpdForItsModel) {
    if (hvtest::SnmpdProgram().empty()) {
        GTEST_SKIP() << "snmpd is not installed";
    }
    hvtest::TempRoot root;
    hvtest::Snmpd agent(std::vector<hvtest::Snmpd::Object>{
        {kDeviceIdOid, "MFG:Orvanta;CMD:HVQ;MDL:HVQ9-E;CLS:PRINTER;"}});
    UsePort(agent.port());
    communications::win::NetworkServices services;
    services.resolve = Resolve;
    communications::win::NetworkConnector connector(u"127.0.0.1", u"", services);
    EXPECT_EQ(connector.GetDeviceId(), "MFG:Orvanta;CMD:HVQ;MDL:HVQ9-E;CLS:PRINTER;");
    // ModelName queries the device id again, so snmpd answers a second GetRequest. The model is
    // the text between "MDL:" and the next semicolon.
    EXPECT_EQ(connector.ModelName(), "HVQ9-E");
}

}  // namespace
}  // namespace HvBidi
