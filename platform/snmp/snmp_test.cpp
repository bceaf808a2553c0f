/*
 * Tests the SNMP client against its inputs and against live and scripted agents. It checks the
 * limits of `ParseOid` and how `ReadSettings` treats registry values. It runs `Get` against a real
 * snmpd for byte-exact long values, a refused community and two threads querying at once. It also
 * runs `Get` against a `FakeSnmpAgent` scripted to answer oddly or stay silent, and checks
 * requests that fail before anything is sent. Each request comes from `To`, which aims at loopback
 * with the device id OID; tests needing snmpd are skipped where it is absent.
 */
#include "platform/snmp.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "platform/registry.h"
#include "testing/snmpd.h"
#include "testing/temp_root.h"

namespace {

using hv::snmp::Kind;
using hvtest::FakeSnmpAgent;

// Fifteen arcs long, as the first `ParseOid` row expects.
constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";

// The community defaults to "public", the one the tests' agents answer; passing another lets a
// test see it refused or echoed back.
hv::snmp::Request To(std::uint16_t port, std::string community = "public") {
    hv::snmp::Request r;
    r.agent = "127.0.0.1";
    r.port = port;
    r.community = std::move(community);
    r.oid = kDeviceIdOid;
    return r;
}

TEST(ParseOid, AcceptsOnlyNumericIdentifiers) {
    struct Row {
        const char* text;
        bool ok;
        std::size_t length;
    };
    // Each arc must fit in 32 bits, so 4294967295 passes and one more fails; a single arc, an
    // empty arc, a leading or trailing dot and any non-digit are all refused.
    const Row rows[] = {
        {"1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1", true, 15},
        {"1.3", true, 2},
        {"1.3.4294967295", true, 3},
        {"1.3.4294967296", false, 0},
        {"1", false, 0},
        {"", false, 0},
        {".1.3", false, 0},
        {"1.3.", false, 0},
        {"1..3", false, 0},
        {"1.3.x", false, 0},
        {"iso.3.6", false, 0},
    };
    for (const Row& r : rows) {
        const auto ids = hv::snmp::ParseOid(r.text);
        EXPECT_EQ(ids.has_value(), r.ok) << r.text;
        if (ids) {
            EXPECT_EQ(ids->size(), r.length) << r.text;
        }
    }
    // "1.3" plus 126 arcs of ".1" makes 128 arcs, which is accepted; the 129th arc makes the OID
    // fail.
    std::string long_oid = "1.3";
    for (int i = 0; i < 126; ++i) {
        long_oid += ".1";
    }
    EXPECT_TRUE(hv::snmp::ParseOid(long_oid).has_value());
    EXPECT_FALSE(hv::snmp::ParseOid(long_oid + ".1").has_value());
}

TEST(Settings, DefaultsAndRegistryValues) {
    hvtest::TempRoot root;
    const auto key = hv::snmp::kSettingsKey;
    // With no registry values set, the defaults apply.
    EXPECT_EQ(hv::snmp::ReadSettings().community, "public");
    EXPECT_EQ(hv::snmp::ReadSettings().port, 161);

    ASSERT_TRUE(
        hv::registry::SetValue(key, "SnmpCommunity", hv::registry::Value::String("s3cret")));
    ASSERT_TRUE(hv::registry::SetValue(key, "SnmpPort", hv::registry::Value::Dword(16161)));
    EXPECT_EQ(hv::snmp::ReadSettings().community, "s3cret");
    EXPECT_EQ(hv::snmp::ReadSettings().port, 16161);

    // Malformed ports fall back to the default one by one.
    for (const hv::registry::Value& bad :
         {hv::registry::Value::Dword(0), hv::registry::Value::Dword(70000),
          hv::registry::Value::String("161")}) {
        // A port of 0 or 70000 lies outside 1 to 65535, and a string holding "161" is the wrong
        // value type; each falls back to 161 even though a valid port was stored just before.
        ASSERT_TRUE(hv::registry::SetValue(key, "SnmpPort", bad));
        EXPECT_EQ(hv::snmp::ReadSettings().port, 161);
    }
}

class SnmpdTest : public testing::Test {
  protected:
    void SetUp() override {
        // Only the tests of this fixture need the snmpd program; the fake-agent tests run without
        // it.
        if (hvtest::SnmpdProgram().empty()) {
            GTEST_SKIP() << "snmpd is not installed";
        }
    }
};

// A device id longer than one short-form BER length, with every kind of byte a printer may send.
std::string LongDeviceId() {
    std::string id = "MFG:Orvanta;CMD:HVQ,PJL;MDL:HVQ880;CLS:PRINTER;DES:Orvanta HVQ-9 ";
    id += "\xC3\xA9\xE6\x97\xA5;";
    // Built with an explicit length so that the NUL byte is kept instead of ending the literal.
    id += std::string("\0\x01\xFF", 3);
    // Padding in 20-byte pieces stops at the first size of 700 or more.
    while (id.size() < 700) {
        id += "SN:0123456789ABCDEF;";
    }
    return id;
}

TEST_F(SnmpdTest, LongDeviceIdArrivesByteForByte) {
    const std::string id = LongDeviceId();
    hvtest::Snmpd agent(std::vector<hvtest::Snmpd::Object>{{kDeviceIdOid, id}});
    const hv::snmp::Result result = hv::snmp::Get(To(agent.port()));
    ASSERT_TRUE(result.reply.has_value()) << result.error;
    EXPECT_EQ(result.reply->value.kind, Kind::kOctetString);
    EXPECT_EQ(std::get<std::string>(result.reply->value.data), id);
    EXPECT_EQ(result.reply->oid, *hv::snmp::ParseOid(kDeviceIdOid));
    // The source is the replying agent's address and port, here loopback and the port the agent
    // bound.
    EXPECT_EQ(result.reply->source, "127.0.0.1:" + std::to_string(agent.port()));

    // Another community is not answered: the agent drops the request.
    const hv::snmp::Result refused = hv::snmp::Get(To(agent.port(), "private"));
    EXPECT_FALSE(refused.reply.has_value());
    EXPECT_EQ(refused.error, hv::snmp::kErrorTimeout);
}

TEST_F(SnmpdTest, TwoThreadsQueryAtOnce) {
    hvtest::Snmpd agent(
        std::vector<hvtest::Snmpd::Object>{{kDeviceIdOid, "MFG:Orvanta;MDL:HVQ9;"}});
    constexpr int kRounds = 10;
    // Each thread counts in its own slot, so nothing is shared between them; the counts are read
    // only after both joins.
    int ok[2] = {0, 0};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const auto r = hv::snmp::Get(To(agent.port()));
                if (r.reply && r.reply->value.kind == Kind::kOctetString &&
                    std::get<std::string>(r.reply->value.data) == "MFG:Orvanta;MDL:HVQ9;") {
                    ++ok[t];
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(ok[0], kRounds);
    EXPECT_EQ(ok[1], kRounds);
}

TEST(FakeAgent, AnswersThatAreNotADeviceIdAndSilence) {
    struct Row {
        FakeSnmpAgent::Answer answer;
        bool reply;
        Kind kind;
    };
    // An error status still yields a reply, but with no value kind. A wrong request id, a trap and
    // a packet from another source are ignored like silence.
    const Row rows[] = {
        {FakeSnmpAgent::Answer::kOctetString, true, Kind::kOctetString},
        {FakeSnmpAgent::Answer::kNoSuchObject, true, Kind::kNoSuchObject},
        {FakeSnmpAgent::Answer::kInteger, true, Kind::kInteger},
        {FakeSnmpAgent::Answer::kErrorStatus, true, Kind::kNothing},  // its value is not taken
        {FakeSnmpAgent::Answer::kWrongRequestId, false, Kind::kNothing},
        {FakeSnmpAgent::Answer::kTrap, false, Kind::kNothing},
        {FakeSnmpAgent::Answer::kOtherSource, false, Kind::kNothing},
        {FakeSnmpAgent::Answer::kSilence, false, Kind::kNothing},
    };
    for (const Row& r : rows) {
        FakeSnmpAgent agent(r.answer);
        const auto result = hv::snmp::Get(To(agent.port(), "c0mmunity"));
        // The row's index, from its place in the array, labels each failed expectation.
        const int row = static_cast<int>(&r - rows);
        EXPECT_EQ(result.reply.has_value(), r.reply) << row;
        EXPECT_EQ(agent.last_community(), "c0mmunity") << row;
        if (result.reply) {
            EXPECT_EQ(result.reply->value.kind, r.kind) << row;
        } else {
            // Every try was sent, then the wait ended.
            EXPECT_EQ(result.error, hv::snmp::kErrorTimeout) << row;
            // Three sends per query: an ignored answer neither ends nor shortens the tries.
            EXPECT_EQ(agent.requests(), 3) << row;
        }
    }
}

// Only this thread's CPU time is counted, so the fake agent's own work does not count against the
// query.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The tries and the margin after them are waited out asleep: the query costs the processor
// almost nothing however long the agent stays silent.
TEST(Get, ASilentAgentIsWaitedForAsleep) {
    FakeSnmpAgent agent(FakeSnmpAgent::Answer::kSilence);
    auto request = To(agent.port());
    // Three tries of 150 ms each give at least 0.45 s of wall time.
    request.timeout = std::chrono::milliseconds(150);
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ThreadCpuSeconds();
    const auto result = hv::snmp::Get(request);
    const double cpu = ThreadCpuSeconds() - cpu_start;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.error, hv::snmp::kErrorTimeout);
    EXPECT_EQ(agent.requests(), 3);
    EXPECT_GE(wall.count(), 0.45);
    // A busy-waiting loop would use about as much CPU time as wall time; a sleeping wait uses far
    // less than a quarter of it.
    EXPECT_LT(cpu, wall.count() / 4) << "the wait spun for " << cpu << " s of " << wall.count();
}

TEST(Get, RequestsThatCannotBeSent) {
    auto bad_oid = To(161);
    // A symbolic OID fails parsing, so no packet is built.
    bad_oid.oid = "iso.3.6.1";
    EXPECT_EQ(hv::snmp::Get(bad_oid).error, hv::snmp::kErrorBadOid);
    auto bad_address = To(161);
    bad_address.agent = "printer.example";
    EXPECT_EQ(hv::snmp::Get(bad_address).error, hv::snmp::kErrorUndeliverable);
}

}  // namespace
