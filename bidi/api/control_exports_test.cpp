// The control-channel exports end to end: the shared library loaded with dlopen, a network handle
// on the fake printer's control port over loopback TCP, and a spooler printer on USB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/spooler.h"
#include "reports/documents.h"
#include "reports/ink.h"
#include "reports/test_records.h"
#include "testing/export_testing.h"
#include "testing/fake_usb.h"
#include "testing/temp_root.h"

namespace {

using hvtest::Bytes;
using hvtest::ControlAnswer;
using hvtest::ControlFault;
using hvtest::ControlRequest;
using hvtest::api::kInvalidReply;
using hvtest::api::Outcome;
using nlohmann::json;

// One status export pair: its request and reply codes, the record the fake printer sends, and the
// document expected from it.
struct ControlRow {
    const char* name;  // the document export; the raw export adds "_raw"
    // The code the document export sends. The row's reply is the code its answer must carry:
    // request + 256 in each row except the HVQ-500 rows (32→311, 33→314, 35→318).
    std::uint16_t request;
    std::uint16_t reply;
    // These differ from request and reply only in the hvq9 rows (13→269) and the hvq9lx rows
    // (19→275).
    std::uint16_t raw_request;
    std::uint16_t raw_reply;
    // Called once per use, so each test builds a fresh record. want maps that record to the
    // expected JSON.
    std::function<Bytes()> record;
    hvtest::ExpectedDocument want;  // the expected document of that record
};

using hvtest::From;
using hvtest::GoldenFile;

// Wraps Hvq9LiveMarker with the given block_end. The rows use 696, 700 and 768.
std::function<Bytes()> Hvq9(std::size_t block_end) {
    return [block_end] { return hvtest::Hvq9LiveMarker(block_end); };
}

// The status records of the command-channel tests; the control payload has the same layout.
const ControlRow kControlRows[] = {
    {"hvbidictrl_fetch_realtime_status", 7, 263, 7, 263, hvtest::BaseLiveMarker,
     From(HvBidi::RealtimeStatusDocument)},
    {"hvbidictrl_fetch_realtime_status_ex", 10, 266, 10, 266, hvtest::BaseLiveMarker,
     From(HvBidi::RealtimeStatusExDocument)},
    {"hvbidictrl_fetch_realtime_status_hvq9", 10, 266, 13, 269, Hvq9(696),
     From(HvBidi::RealtimeStatusHvq9Document)},
    {"hvbidictrl_fetch_realtime_status_hvq9lx", 10, 266, 19, 275, Hvq9(696),
     From(HvBidi::RealtimeStatusHvq9Document)},
    {"hvbidictrl_fetch_realtime_status_hvq9lx_enhance_ex", 23, 279, 23, 279, Hvq9(768),
     From(HvBidi::StatusHvq9lxEnhanceDocument)},
    {"hvbidictrl_fetch_realtime_status_hvq500", 32, 311, 32, 311, hvtest::Hvq500LiveMarker,
     From(HvBidi::RealtimeStatusHvq500Document)},
    {"hvbidictrl_fetch_realtime_status_hvq500_ex", 33, 314, 33, 314, hvtest::Hvq500LiveMarker,
     From(HvBidi::RealtimeStatusHvq500ExDocument)},
    {"hvbidictrl_fetch_live_status", 12, 268, 12, 268, hvtest::BaseLiveMarker,
     GoldenFile("live_status.json")},
    {"hvbidictrl_fetch_live_status_hvq9", 14, 270, 14, 270, Hvq9(696),
     GoldenFile("live_status_hvq9.json")},
    {"hvbidictrl_fetch_live_status_hvq9lx", 20, 276, 20, 276, Hvq9(700),
     GoldenFile("live_status_hvq9lx.json")},
    {"hvbidictrl_fetch_live_status_hvq9lx_enhance", 22, 278, 22, 278, Hvq9(768),
     GoldenFile("live_status_hvq9lx_enhance.json")},
    {"hvbidictrl_fetch_live_status_hvq500", 35, 318, 35, 318, hvtest::Hvq500LiveMarker,
     GoldenFile("live_status_hvq500.json")},
};

// The ink exports without a row. Only the versions record has a raw export.
const char* const kInkDocuments[] = {"hvbidictrl_fetch_ink_versions",
                                     "hvbidictrl_fetch_ink_cartridge_status"};
constexpr char kInkVersionsRaw[] = "hvbidictrl_fetch_ink_versions_raw";

// The raw export of a row is named by appending "_raw" to the document export's name.
std::string RawName(const ControlRow& row) {
    return std::string(row.name) + "_raw";
}

// A failed call must set the given code, leave detail null and return a null result.
void ExpectFailure(const Outcome& o, std::int32_t code, const std::string& what) {
    EXPECT_EQ(o.code, code) << what;
    EXPECT_EQ(o.detail, nullptr) << what;
    EXPECT_TRUE(o.null_result) << what;
}

// A status request as the library sends it.
ControlRequest Sent(std::uint16_t code) {
    // The library sends every control request with a four-byte zero body. Tests compare
    // LastRequest against this to check both the code and the body.
    return ControlRequest{code, Bytes(4, 0)};
}

// Cyan exists with 350 cc and 5 left; the other five cartridges are absent.
Bytes InkCartridges(std::uint32_t result) {
    // The record is 4 + 40 + 5×4 + 60 = 124 bytes, with the result field first. The test asserts
    // that this equals kInkCartridgeStatusSize and that a cut to 123 bytes fails.
    hvtest::RecordBuilder b(0);
    b.BE32(result).Zeros(40).BE32(1).BE32(0).BE32(8).BE32(0).BE32(5).Zeros(60);
    return b.Build().data;
}

class ControlExportsTest : public hvtest::api::ExportFixture {
  protected:
    // Arms the fake printer's control port to answer a request code with this reply code and
    // payload, optionally disturbed by a fault.
    void Script(std::uint16_t request, std::uint16_t reply, Bytes payload,
                ControlFault fault = {}) {
        printer_.OnControl(request, ControlAnswer{reply, std::move(payload), std::move(fault)});
    }
    // Yields a default-constructed request when nothing was sent, so a comparison fails instead of
    // reading past an empty list.
    ControlRequest LastRequest() const {
        const auto requests = printer_.control_requests();
        return requests.empty() ? ControlRequest{} : requests.back();
    }
};

// Each row is checked once as a document and once as a raw payload, and both requests must go out
// on the control port only.
TEST_F(ControlExportsTest, DocumentAndRawOfEachStatus) {
    for (const ControlRow& row : kControlRows) {
        // The same record is scripted and fed to want, so the expected document always matches the
        // bytes sent.
        const Bytes record = row.record();
        Script(row.request, row.reply, record);
        const Outcome doc = Document(row.name);
        EXPECT_EQ(doc.code, 0) << row.name;
        EXPECT_EQ(doc.detail, nullptr) << row.name;
        EXPECT_EQ(doc.text, row.want(record).dump()) << row.name;
        // This checks that the document export used the row's own request code, not the raw one.
        EXPECT_EQ(LastRequest(), Sent(row.request)) << row.name;

        // The raw payload is handed out as it came, a non-zero first byte included.
        Bytes flagged = record;
        // A first byte of 5 would be a non-zero result code. The raw export must still return it,
        // because control payloads are not examined.
        flagged[0] = 5;
        Script(row.raw_request, row.raw_reply, flagged);
        const Outcome raw = Raw(RawName(row));
        EXPECT_EQ(raw.code, 0) << RawName(row);
        EXPECT_EQ(raw.bytes, flagged) << RawName(row);
        EXPECT_EQ(LastRequest(), Sent(row.raw_request)) << RawName(row);
    }
    // requests() lists traffic on the command port. It must stay empty because every export here
    // uses the control port.
    EXPECT_TRUE(printer_.requests().empty());  // nothing went to the command port
    EXPECT_TRUE(printer_.control_errors().empty());
}

// Raw exports accept any length, and even an empty payload comes back as a non-null result.
TEST_F(ControlExportsTest, RawPayloadsOfAnyLength) {
    for (const ControlRow& row : kControlRows) {
        // Bytes{9} is a single byte of value 9, not nine zeros.
        for (const Bytes& payload : {Bytes{}, Bytes{9}, Bytes(100, 0xEE)}) {
            Script(row.raw_request, row.raw_reply, payload);
            const Outcome raw = Raw(RawName(row));
            EXPECT_EQ(raw.code, 0) << RawName(row) << " " << payload.size();
            EXPECT_FALSE(raw.null_result) << RawName(row) << " " << payload.size();
            EXPECT_EQ(raw.bytes, payload) << RawName(row) << " " << payload.size();
        }
    }
}

// A wrong reply code or a connection closed early fails both the document and the raw export with
// kInvalidReply.
TEST_F(ControlExportsTest, WrongCodesAndCutReplies) {
    for (const ControlRow& row : kControlRows) {
        const Bytes record = row.record();
        // close_after counts the bytes sent before the fake printer closes the connection. 8 + 60
        // is an 8-byte header followed by only 60 bytes of a longer record. 5 ends the connection
        // inside the header, and 0 sends nothing.
        const struct {
            const char* what;
            std::uint16_t reply_delta;
            ControlFault fault;
        } cases[] = {
            {"reply code of another request", 1, {}},
            {"header promises more than comes", 0, ControlFault{.close_after = 8 + 60}},
            {"header cut", 0, ControlFault{.close_after = 5}},
            {"no answer at all", 0, ControlFault{.close_after = 0}},
        };
        for (const auto& c : cases) {
            const std::string what = std::string(row.name) + ": " + c.what;
            // reply_delta 1 answers with the code one above the expected one, for example 264 for
            // realtime request 7.
            Script(row.request, static_cast<std::uint16_t>(row.reply + c.reply_delta), record,
                   c.fault);
            ExpectFailure(Document(row.name), kInvalidReply, what);
            // Raw requests are scripted separately because some rows use different raw codes.
            Script(row.raw_request, static_cast<std::uint16_t>(row.raw_reply + c.reply_delta),
                   record, c.fault);
            ExpectFailure(Raw(RawName(row)), kInvalidReply, what + " (raw)");
        }
        // Too short for its layout: the document fails, the raw payload does not.
        Script(row.request, row.reply, hvtest::Cut(record, 100));
        // A 100-byte record is too short for every layout here. Raw exports are not tried with it,
        // since RawPayloadsOfAnyLength expects them to accept any length.
        ExpectFailure(Document(row.name), kInvalidReply, std::string(row.name) + ": 100 bytes");
    }
}

// The HVQ-500 requests each have their own reply codes, so the usual request + 256 must be
// rejected.
TEST_F(ControlExportsTest, HvqFiveHundredRequestsTakeOnlyTheirOwnReplyCodes) {
    // 32, 33 and 35 are not answered with request + 256.
    for (const char* name :
         {"hvbidictrl_fetch_realtime_status_hvq500", "hvbidictrl_fetch_realtime_status_hvq500_ex",
          "hvbidictrl_fetch_live_status_hvq500"}) {
        // The dereference relies on each name being in kControlRows. Comparing against a
        // std::string compares text rather than pointers.
        const ControlRow& row =
            *std::find_if(std::begin(kControlRows), std::end(kControlRows),
                          [name](const ControlRow& r) { return r.name == std::string(name); });
        Script(row.request, static_cast<std::uint16_t>(row.request + 256), row.record());
        ExpectFailure(Document(name), kInvalidReply, name);
        ExpectFailure(Raw(RawName(row)), kInvalidReply, name);
    }
}

// The reply reader must find the frame behind unrelated bytes, and must not wait for the
// connection to close or fail on a slow answer.
TEST_F(ControlExportsTest, RepliesFoundBehindStrayBytesAndOnConnectionsLeftOpen) {
    const ControlRow& row = kControlRows[0];
    const Bytes record = row.record();
    const std::string want = row.want(record).dump();
    const struct {
        const char* what;
        ControlFault fault;
    } cases[] = {
        {"stray bytes with a lone marker byte", ControlFault{.before_frame = {0x78, 0x40, 0x79}}},
        {"marker byte pairs broken", ControlFault{.before_frame = {0x40, 0x41, 0x40, 0x00}}},
        {"connection left open", ControlFault{.keep_open = true}},
        {"late answer", ControlFault{.delay = hvtest::Milliseconds(50)}},
        {"all of them", ControlFault{.delay = hvtest::Milliseconds(20),
                                     .before_frame = {0x78, 0x40, 0x79},
                                     .keep_open = true}},
    };
    // Every case uses the first row, realtime status with request 7 and reply 263.
    for (const auto& c : cases) {
        Script(row.request, row.reply, record, c.fault);
        const Outcome doc = Document(row.name);
        EXPECT_EQ(doc.code, 0) << c.what;
        EXPECT_EQ(doc.text, want) << c.what;
        const Outcome raw = Raw(RawName(row));
        EXPECT_EQ(raw.code, 0) << c.what;
        EXPECT_EQ(raw.bytes, record) << c.what;
    }
}

TEST_F(ControlExportsTest, InkVersionsAreTakenWhateverTheirResultByte) {
    for (const std::uint8_t result : {std::uint8_t{0}, std::uint8_t{3}}) {
        // In the document this gives "[7,9]": the three bytes after the result byte are not part
        // of it.
        const Bytes payload = {result, 0xAA, 0xBB, 0xCC, 7, 9};
        Script(25, 281, payload);
        const Outcome doc = Document("hvbidictrl_fetch_ink_versions");
        EXPECT_EQ(doc.code, 0) << int{result};
        EXPECT_EQ(doc.text, "[7,9]") << int{result};
        EXPECT_EQ(LastRequest(), Sent(25));
        const Outcome raw = Raw(kInkVersionsRaw);
        EXPECT_EQ(raw.code, 0) << int{result};
        EXPECT_EQ(raw.bytes, (Bytes{7, 9})) << int{result};
    }
    // One byte shorter than the payloads above, so both exports fail.
    Script(25, 281, {0, 0, 0, 0, 7});
    ExpectFailure(Document("hvbidictrl_fetch_ink_versions"), kInvalidReply, "5 bytes");
    ExpectFailure(Raw(kInkVersionsRaw), kInvalidReply, "5 bytes raw");
    // 25 + 257 = 282, one above the expected reply 281.
    Script(25, 25 + 257, {0, 0, 0, 0, 7, 9});
    ExpectFailure(Document("hvbidictrl_fetch_ink_versions"), kInvalidReply, "reply code");
    ExpectFailure(Raw(kInkVersionsRaw), kInvalidReply, "reply code raw");
}

TEST_F(ControlExportsTest, InkCartridgeDocumentWhateverItsResultField) {
    for (const std::uint32_t result : {0u, 4u, 0xFFFFFFFFu}) {
        const Bytes payload = InkCartridges(result);
        // This is an ASSERT because the cut to 123 bytes below depends on the record having
        // exactly this size.
        ASSERT_EQ(payload.size(), HvBidi::kInkCartridgeStatusSize);
        Script(9, 265, payload);
        const Outcome doc = Document("hvbidictrl_fetch_ink_cartridge_status");
        EXPECT_EQ(doc.code, 0) << result;
        // The expectation uses the same parse and JSON functions as the library, so it checks how
        // the export is wired. The fragment checked below is fixed text that does not depend on
        // them.
        EXPECT_EQ(doc.text, HvBidi::InkCartridgeStatusToJson(
                                HvBidi::ParseInkCartridgeStatus(hvtest::Ref(payload)))
                                .dump())
            << result;
        EXPECT_NE(doc.text.find(R"("cyan":{"capacity":"pouch_350cc","exists":true,"remain":5)"),
                  std::string::npos)
            << doc.text;
        EXPECT_EQ(LastRequest(), Sent(9));
    }
    // 123 bytes, one short of the 124 the record needs.
    Script(9, 265, hvtest::Cut(InkCartridges(0), 123));
    ExpectFailure(Document("hvbidictrl_fetch_ink_cartridge_status"), kInvalidReply, "123 bytes");
    // 266 is one above the expected reply 265.
    Script(9, 266, InkCartridges(0));
    ExpectFailure(Document("hvbidictrl_fetch_ink_cartridge_status"), kInvalidReply, "reply code");
}

// A whole reply has one deadline, the receive wait (10 s) and its length at the floor rate: a
// printer that streams bytes without a frame marker, however fast (garbage, "@" before other
// bytes, zeros), or trickles a frame it has begun, a byte every 2 s, is given up with 1005. Every
// export meets every pattern at once, each on a connection of its own.
TEST_F(ControlExportsTest, EveryExportEndsWithinTheReplysDeadline) {
    using Call = std::function<Outcome(hvbidi_printer_tag*)>;
    // Each entry takes a handle, so every export can run against each pattern's own printer.
    std::vector<std::pair<std::string, Call>> exports;
    const auto document = [this](std::string name) {
        return Call([this, name](hvbidi_printer_tag* h) { return Document(name, h); });
    };
    const auto raw = [this](std::string name) {
        return Call([this, name](hvbidi_printer_tag* h) { return Raw(name, h); });
    };
    for (const ControlRow& row : kControlRows) {
        exports.emplace_back(row.name, document(row.name));
        exports.emplace_back(RawName(row), raw(RawName(row)));
    }
    for (const char* name : kInkDocuments) {
        exports.emplace_back(name, document(name));
    }
    exports.emplace_back(kInkVersionsRaw, raw(kInkVersionsRaw));
    // The error record starts as 4242/"stale" so the expectation of code 1005 with null detail
    // shows the export overwrote both fields. take accepts every chunk.
    exports.emplace_back("hvbidictrl_fetch_parts_log", [this](hvbidi_printer_tag* h) {
        const auto take = [](void*, const unsigned char*, uint64_t) { return true; };
        hvbidi_error_tag error{4242, "stale"};
        const char* text = lib_.Get<decltype(::hvbidictrl_fetch_parts_log)>(
            "hvbidictrl_fetch_parts_log")(h, 946684830, 5, take, nullptr, &error);
        Outcome o{error.code, error.detail, text == nullptr, {}, {}};
        // A returned string belongs to the library and is released with hvbidi_free_string.
        if (text != nullptr) {
            lib_.Get<hvtest::api::FreeFn>("hvbidi_free_string")(text);
        }
        return o;
    });

    // The byte value 0x40 ("@") is replaced by 0x41, so these 1024 bytes never contain a marker
    // byte.
    Bytes garbage(1024);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<std::uint8_t>(i % 256 == 0x40 ? 0x41 : i);
    }
    // 512 pairs, 1024 bytes, in which every "@" is followed by 0x78.
    Bytes broken_marks;
    for (int i = 0; i < 512; ++i) {
        broken_marks.insert(broken_marks.end(), {0x40, 0x78});
    }
    // A header of length 704, a realtime record's.
    const Bytes header = {0x40, 0x40, 0x01, 0x0D, 0x00, 0x00, 0x02, 0xC0};
    // Each pattern owns its own fake printer and agent, so connections are counted per pattern.
    // snmp reads printer->address() and therefore must stay declared after printer.
    struct Pattern {
        const char* name;
        Bytes bytes;
        Bytes before = {};
        // The wait between repeats of bytes. The trickled frame uses 2 s, so finishing it would
        // take the printer minutes.
        hvtest::Milliseconds pause{2};
        std::unique_ptr<hvtest::FakePrinter> printer = std::make_unique<hvtest::FakePrinter>();
        std::unique_ptr<hvtest::NoDeviceIdAgent> snmp =
            std::make_unique<hvtest::NoDeviceIdAgent>(printer->address());
        hvbidi_printer_tag* handle = nullptr;
    };
    // For the trickled pattern, the 8-byte header goes first, then a zero byte every 2 s.
    Pattern patterns[] = {{"garbage", garbage},
                          {"\"@\" before another byte", broken_marks},
                          {"zeros", Bytes(1024, 0)},
                          {"a frame trickled", Bytes(1, 0), header, std::chrono::seconds(2)}};
    // Taken before any export starts, so the 30-second bounds below cover the whole run, not a
    // single pattern.
    const auto start = std::chrono::steady_clock::now();
    for (Pattern& p : patterns) {
        hvbidi_error_tag error{};
        p.handle = lib_.Get<decltype(::hvbidi_open_network_printer)>("hvbidi_open_network_printer")(
            p.printer->address().c_str(), &error);
        ASSERT_NE(p.handle, nullptr) << p.name;
        for (std::size_t i = 0; i < exports.size(); ++i) {
            p.printer->FaultNextControl(ControlFault{
                .before_frame = p.before, .endless = p.bytes, .endless_pause = p.pause});
        }
    }
    std::vector<std::future<Outcome>> outcomes;
    for (Pattern& p : patterns) {
        for (const auto& e : exports) {
            // All exports on all patterns run at once. Run one after another, each with a 10 s
            // receive wait, they could not finish within 30 s.
            outcomes.push_back(std::async(std::launch::async, e.second, p.handle));
        }
    }
    // The futures are read back in the order they were pushed: pattern by pattern, then export by
    // export.
    std::size_t i = 0;
    for (Pattern& p : patterns) {
        for (const auto& e : exports) {
            ExpectFailure(outcomes[i++].get(), 1005, e.first + ", " + p.name);
        }
        // The deadline, not the printer's minute of trickling, ended them.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << p.name;
        EXPECT_EQ(p.printer->control_connections(), exports.size()) << p.name;
        Close(p.handle);
    }
}

// A null handle fails with 1000 and detail "printer", and no connection is opened.
TEST_F(ControlExportsTest, NullHandleIsReportedWithoutTraffic) {
    const auto expect_printer = [](const Outcome& o, const std::string& name) {
        EXPECT_EQ(o.code, 1000) << name;
        EXPECT_STREQ(o.detail, "printer") << name;
        EXPECT_TRUE(o.null_result) << name;
    };
    for (const ControlRow& row : kControlRows) {
        expect_printer(Document(row.name, nullptr), row.name);
        expect_printer(Raw(RawName(row), nullptr), RawName(row));
    }
    for (const char* name : kInkDocuments) {
        expect_printer(Document(name, nullptr), name);
    }
    expect_printer(Raw(kInkVersionsRaw, nullptr), kInkVersionsRaw);
    // Without an error record nothing is written and nothing crashes.
    EXPECT_EQ(lib_.Get<hvtest::api::DocumentFn>(kControlRows[0].name)(nullptr, nullptr), nullptr);
    EXPECT_EQ(printer_.control_connections(), 0u);
}

// A spooler printer on a USB port whose device is present: the control channel refuses it
// before anything is sent, over the network or to the device.
class ControlExportsOnUsbTest : public hvtest::api::ExportFixture {
  protected:
    // Set in the constructor, so they are in place before SetUp opens the printer. The destructor
    // unsets them so later tests do not see them.
    ControlExportsOnUsbTest() {
        setenv("HVQ9_SYSFS_ROOT", sysfs_.sysfs_root().c_str(), 1);
        setenv("HVQ9_DEV_ROOT", sysfs_.dev_root().c_str(), 1);
    }
    // The handle is closed before the variables are removed.
    ~ControlExportsOnUsbTest() override {
        if (usb_handle_ != nullptr) {
            Close(usb_handle_);
        }
        unsetenv("HVQ9_SYSFS_ROOT");
        unsetenv("HVQ9_DEV_ROOT");
    }
    void SetUp() override {
        // The spooler entries are added in order: driver, then port, then printer, because the
        // printer names both the port and the driver.
        hv::spooler::Api& spooler = hv::spooler::System();
        ASSERT_TRUE(spooler.AddDriver({"Orvanta HVQ-9"}));
        hv::spooler::PortInfo port;
        port.name = "USB001";
        port.monitor = "Dynamic Print Monitor";
        port.usb_instance = "USB\\VID_1A2B&PID_0009\\HV0001";
        ASSERT_TRUE(spooler.AddPort(port));
        hv::spooler::PrinterInfo info;
        info.name = "HVQ-9 USB";
        info.port = port.name;
        info.driver = "Orvanta HVQ-9";
        ASSERT_TRUE(spooler.AddPrinter(info));
        hvtest::FakeSysfs::Entry entry;  // the instance id above
        entry.node_target = device_.node();
        sysfs_.Add(entry);
        hvbidi_error_tag error{};
        // The printer is opened by its spooler name, giving a handle that is not a network handle.
        usb_handle_ = lib_.Get<hvbidi_printer_tag*(const char*, hvbidi_error_tag*)>(
            "hvbidi_open_printer")(info.name.c_str(), &error);
        ASSERT_NE(usb_handle_, nullptr);
    }

    // The fake sysfs tree lives under the fixture's temporary root.
    hvtest::FakeSysfs sysfs_{root_.path() / "usb"};
    hvtest::FakeUsbPrinter device_;
    hvbidi_printer_tag* usb_handle_ = nullptr;
};

// Each control export refuses a USB printer with 1002, and nothing reaches the device or the
// control port.
TEST_F(ControlExportsOnUsbTest, EveryExportIsNotSupported) {
    for (const ControlRow& row : kControlRows) {
        ExpectFailure(Document(row.name, usb_handle_), 1002, row.name);
        ExpectFailure(Raw(RawName(row), usb_handle_), 1002, RawName(row));
    }
    for (const char* name : kInkDocuments) {
        ExpectFailure(Document(name, usb_handle_), 1002, name);
    }
    ExpectFailure(Raw(kInkVersionsRaw, usb_handle_), 1002, kInkVersionsRaw);
    EXPECT_TRUE(device_.requests().empty());
    EXPECT_TRUE(device_.errors().empty());
    EXPECT_EQ(printer_.control_connections(), 0u);
}

}  // namespace
