/*
 * Tests the spooler state's JSON reader and writer and how names are quoted in messages. One test
 * fills a state with every kind of entry, sends it through Serialise and Parse, and checks that a
 * second Serialise gives the same bytes. Another feeds Parse broken documents and expects each to
 * be refused as corrupt. The last checks where Quoted cuts a name and that Problems keeps its text
 * short for a huge name.
 */
#include "state.h"
#include "testing/tcp_port_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace hv::spooler;
using detail::Parse;
using detail::Serialise;

TEST(SpoolerState, RoundTripKeepsEveryField) {
    detail::State s;
    detail::PrinterRecord p;
    p.info = {"Pr", "IP_1", "Orvanta HVQ-9", "WinPrint", "RAW", {0, 1, 0xfe}, PrinterAccess::Use};
    p.data.emplace_back("OvQzmCheck", DataValue::Dword(0x01020304));
    s.printers.push_back(p);
    PortInfo tcp =
        hvtest::TcpPort("h", {.number = 9101, .protocol = PortProtocol::Lpr, .name = "IP_1"});
    tcp.description = "d";
    s.ports.push_back(tcp);
    PortInfo usb;
    usb.name = "USB001";
    usb.monitor = "Dynamic Print Monitor";
    usb.usb_instance = "USB\\VID_1&PID_2\\S";
    s.ports.push_back(usb);
    s.monitors.push_back({"HVQ9FPort", "HVQ9Fportmon.dll"});
    s.drivers.push_back({"Orvanta HVQ-9", "Windows x64"});
    detail::JobRecord job;
    job.info = {7, "Pr", "doc", "RAW", kJobError, 12, "why"};
    s.jobs.push_back(job);
    s.next_job_id = 8;

    // Comparing two Serialise outputs catches any field that Parse drops or changes, without
    // needing an equality operator on State.
    auto back = Parse(Serialise(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(Serialise(back.value()), Serialise(s));
    // The devmode bytes cover zero and a byte above 0x7f.
    EXPECT_EQ(back->printers[0].info.devmode, (std::vector<std::uint8_t>{0, 1, 0xfe}));
    EXPECT_EQ(back->printers[0].data[0].second, DataValue::Dword(0x01020304));
    EXPECT_EQ(back->ports[0].tcp->protocol, PortProtocol::Lpr);
    EXPECT_EQ(back->ports[1].usb_instance.value(), "USB\\VID_1&PID_2\\S");
    // The USB port must come back with no tcp part, so an absent part stays absent.
    EXPECT_FALSE(back->ports[1].tcp);
    EXPECT_EQ(back->next_job_id, 8u);
}

TEST(SpoolerState, MalformedDocumentsAreCorrupt) {
    const char* const cases[] = {
        "",
        "{\"printers\": [",
        "[]",
        "{\"printers\": {}}",
        "{\"printers\": [{\"name\": 5}]}",
        "{\"printers\": [{\"port\": \"x\"}]}",
        "{\"printers\": [{\"name\": \"a\", \"devmode\": \"abc\"}]}",
        "{\"printers\": [{\"name\": \"a\", \"devmode\": \"zz\"}]}",
        "{\"printers\": [{\"name\": \"a\", \"access\": \"root\"}]}",
        "{\"printers\": [{\"name\": \"a\", \"data\": [{\"name\": \"v\", \"type\": -1}]}]}",
        "{\"ports\": [{\"name\": \"p\", \"tcp\": {\"port_number\": 65536}}]}",
        "{\"ports\": [{\"name\": \"p\", \"tcp\": {\"protocol\": \"ipp\"}}]}",
        "{\"ports\": [{\"name\": \"p\", \"tcp\": 3}]}",
        "{\"jobs\": [{\"id\": 0}]}",
        "{\"jobs\": [{\"id\": 4294967296}]}",
        "{\"next_job_id\": \"1\"}",
        // The last value would win: a job or a printer would read as another one.
        "{\"jobs\": [{\"id\": 1, \"printer\": \"HVQ-9 Demo\", \"printer\": \"Other\"}]}",
        "{\"printers\": [], \"printers\": []}",
    };
    for (const char* text : cases) {
        // The cases span syntax, types, ranges and repeated keys. Port number 65536 is one past 16
        // bits, and job ids 0 and 2^32 fall outside the nonzero 32-bit range.
        EXPECT_EQ(Parse(text).error(), kErrorFileCorrupt) << text;
    }
    EXPECT_TRUE(Parse("{}"));
    // Nesting that no state has is refused before it is parsed, wherever it sits.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // An unknown key is accepted. 100000 levels of nesting fail, but 60 levels pass.
    EXPECT_EQ(Parse("{\"extra\": " + deep + "}").error(), kErrorFileCorrupt);
    EXPECT_TRUE(Parse("{\"extra\": " + std::string(60, '[') + std::string(60, ']') + "}"));
}

// A name from a hand-edited state file is shown by its start in messages, however long it is.
TEST(SpoolerState, ANameInAMessageIsCutToAReadableLength) {
    const std::string start(detail::kMostShownCharacters - 1, 'n');
    // The start is 119 bytes, so the two-byte é is character 120, exactly the limit, and the name
    // is shown whole.
    EXPECT_EQ(detail::Quoted(start + "\xC3\xA9"), "\"" + start + "\xC3\xA9\"");
    EXPECT_EQ(detail::Quoted(start + "\xC3\xA9" + "x"), "\"" + start + "\xC3\xA9\u2026\"");
    // A control byte counts as one character and shows as \x01 before the cut.
    EXPECT_EQ(detail::Quoted(start + "\x01" + "x"), "\"" + start + "\\x01\u2026\"");

    detail::State s;
    detail::PrinterRecord p;
    p.info.name = std::string(8 << 20, 'P');
    p.info.port = "IP_1";
    s.printers.push_back(p);
    // Only the 8 MiB name counts here, since it is over 220 bytes. The unlisted port IP_1 belongs
    // to UnlistedPorts, not Problems.
    const std::vector<std::string> problems = detail::Problems(s);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_LT(problems[0].size(), 300u) << problems[0].substr(0, 300);
    EXPECT_NE(problems[0].find("\"" + std::string(detail::kMostShownCharacters, 'P') + "\u2026\""),
              std::string::npos)
        << problems[0];
}

}  // namespace
