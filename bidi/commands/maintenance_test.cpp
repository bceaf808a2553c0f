/*
 * Runs each maintenance command through Bidi against a scripted device and checks both directions.
 * The device answers with one packet that holds the maintenance-mode answer, a decoy record for
 * every other reply tag and, last, the command's own answer. Each command must return the own
 * answer's code and send exactly the expected records. The remaining tests check that builders
 * carry the id unchanged, that a non-zero result comes back as a value, and that a short
 * input-check report fails to decode.
 */
#include "commands/maintenance.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/bidi.h"
#include "commands/printer_testing.h"
#include "error/error.h"
#include "testing/bidi_harness.h"

namespace HvBidi {
namespace {

using hvtest::bidi::Answering;
using hvtest::bidi::Bytes;
using hvtest::bidi::Concat;
using hvtest::bidi::ParseRequest;
using hvtest::bidi::ReplyBuilder;
using hvtest::bidi::RequestView;
using hvtest::bidi::ResultData;
using hvtest::bidi::ScriptedDevice;

// Every reply tag of the family, so that each command sees the others' answers as decoys.
const std::uint16_t kReplyTags[] = {33,  36,  41,  42,  43,  44,  47,  49, 50, 53,
                                    54,  55,  56,  57,  58,  59,  90,  91, 92, 109,
                                    113, 177, 178, 179, 180, 197, 198, 199};

// The answer and decoy codes differ, so a command that reads any record but its own returns 99 and
// fails the comparison.
constexpr std::int32_t kAnswerCode = 7;
constexpr std::int32_t kDecoyCode = 99;

// Padding bytes, used to fill a payload out to its fixed length.
Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}

// The string's characters without a terminating zero.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// One case of the table: a command call and the bytes and tags it must produce.
struct Row {
    const char* name;
    // For the fetch commands the lambda returns the decoded record's result field, so every row
    // compares a plain code.
    std::function<std::int32_t(const Bidi&)> call;  // the result code, or the record's
    // When true, the request must start with record 22 carrying eight zero bytes, ahead of the
    // command's own record.
    bool maintenance_mode;
    std::uint16_t request_tag;
    Bytes payload;
    std::uint16_t reply_tag;
    // The size of each answer record: 16 for plain result answers, and the full report size for
    // the input checks, which would otherwise fail to decode.
    std::size_t answer_size = 16;
};

// Each row is one command with the values given; the payload is every byte it must send.
const std::vector<Row>& Rows() {
    // Built once on first use and shared by every iteration of the table test.
    static const std::vector<Row> rows = {
        {"clock keeps the low 32 bits",
         [](const Bidi& b) { return b.UpdateRealtimeClock(0x123456789ll); },
         true,
         29,
         {0x23, 0x45, 0x67, 0x89, 0, 0, 0, 0},
         33},
        {"clock negative",
         [](const Bidi& b) { return b.UpdateRealtimeClock(-2); },
         true,
         29,
         {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0},
         33},
        {"backup", [](const Bidi& b) { return b.BackupEeprom(); }, true, 69, Zeros(8), 49},
        {"restore", [](const Bidi& b) { return b.RestoreEeprom(); }, true, 70, Zeros(8), 50},
        {"temperature low byte first",
         [](const Bidi& b) { return b.UpdateTemperatureSensorCorrection(0x1234); },
         true,
         54,
         {0x34, 0x12, 0, 0, 0, 0, 0, 0},
         41},
        {"temperature negative",
         [](const Bidi& b) { return b.UpdateTemperatureSensorCorrection(-2); },
         true,
         54,
         {0xFE, 0xFF, 0, 0, 0, 0, 0, 0},
         41},
        {"cap hvq2",
         [](const Bidi& b) {
             // Each value keeps only its low byte: 0x101 is sent as 0x01 and -1 as 0xFF, followed
             // by 14 zeros to make 16 bytes.
             return b.ExecuteCapOperationHvq2({0x101, -1});
         },
         true, 47, Concat({{0x01, 0xFF}, Zeros(14)}), 44},
        {"cap hvq9",
         [](const Bidi& b) {
             return b.ExecuteCapOperationHvq9({3, 4});
         },
         true, 55, Concat({{3, 4}, Zeros(14)}), 44},
        {"carriage flag true",
         [](const Bidi& b) {
             // The flag true is expected as byte 0 here; the next row expects false as byte 1.
             return b.MoveCarriageUnit({1, 2, true});
         },
         true, 41, Concat({{1, 2, 0}, Zeros(13)}), 43},
        {"carriage flag false",
         [](const Bidi& b) {
             return b.MoveCarriageUnit({1, 2, false});
         },
         true, 41, Concat({{1, 2, 1}, Zeros(13)}), 43},
        {"history", [](const Bidi& b) { return b.ResetHistoryInformation(5); }, true, 66,
         Concat({{5}, Zeros(15), Text("InitializeRecord")}), 36},
        {"assembly flag", [](const Bidi& b) { return b.UpdateAssemblyFlag(0xA5); }, true, 102,
         Concat({{0xA5}, Zeros(15)}), 54},
        {"white ink pause", [](const Bidi& b) { return b.UpdateWhiteInkPauseFlags(0x81); }, true,
         103, Concat({{0x81}, Zeros(15)}), 55},
        {"initial ink flags",
         [](const Bidi& b) {
             // The four flags go out verbatim, then 12 zeros.
             return b.UpdateInitialInkInstallationFlags({1, 2, 3, 4});
         },
         true, 104, Concat({{1, 2, 3, 4}, Zeros(12)}), 56},
        {"18-digit code", [](const Bidi& b) { return b.Update18DigitCode("123456789012345678"); },
         true, 105, Concat({Text("123456789012345678"), Zeros(14)}), 57},
        {"18-digit code longer is cut",
         [](const Bidi& b) { return b.Update18DigitCode("123456789012345678XY"); }, true, 105,
         Concat({Text("123456789012345678"), Zeros(14)}), 57},
        {"serial shorter is zero-padded", [](const Bidi& b) { return b.UpdateSerialNumber("SN1"); },
         true, 106, Concat({Text("SN1"), Zeros(29)}), 58},
        {"mac",
         [](const Bidi& b) {
             // The six address bytes in order, then two zeros to reach eight.
             return b.UpdateMacAddress({0, 0x1B, 2, 0, 0xFE, 5});
         },
         true,
         107,
         {0, 0x1B, 2, 0, 0xFE, 5, 0, 0},
         59},
        {"activate pm true",
         [](const Bidi& b) {
             // 0x102 keeps its low byte 2; the flag true is expected as 1.
             return b.ActivatePreventiveMaintenance({0x102, true});
         },
         true,
         138,
         {2, 1, 0, 0, 0, 0, 0, 0},
         90},
        {"activate pm false",
         [](const Bidi& b) {
             // The flag false is expected as 2, not 0.
             return b.ActivatePreventiveMaintenance({3, false});
         },
         true,
         138,
         {3, 2, 0, 0, 0, 0, 0, 0},
         90},
        {"pm menu low byte",
         [](const Bidi& b) { return b.ShowPreventiveMaintenanceMenu(0x1FF); },
         true,
         139,
         {0xFF, 0, 0, 0, 0, 0, 0, 0},
         91},
        {"reset pm",
         [](const Bidi& b) { return b.ResetPreventiveMaintenance(9); },
         true,
         140,
         {9, 0, 0, 0, 0, 0, 0, 0},
         92},
        {"cleaning parts",
         [](const Bidi& b) {
             // Each value's low byte, then 14 zeros.
             return b.ResetCleaningReplacementParts({6, 7});
         },
         true, 170, Concat({{6, 7}, Zeros(14)}), 113},
        {"printer model lowest and highest byte",
         [](const Bidi& b) { return b.UpdatePrinterModelHvq9(0x12345678); }, true, 163,
         Concat({{0x78, 0, 0, 0x12}, Zeros(12)}), 109},
        {"check mode",
         [](const Bidi& b) { return b.UpdateInputOutputCheckMode(0x201); },
         false,
         177,
         {1, 0, 0, 0, 0, 0, 0, 0},
         177},
        {"input check",
         [](const Bidi& b) { return b.FetchInputCheck(2).result; },
         false,
         178,
         {2, 0, 0, 0, 0, 0, 0, 0},
         178,
         kInputCheckSize},
        {"output check",
         [](const Bidi& b) {
             // 0x1FE keeps its low byte 0xFE; these check-mode commands use an eight-byte payload
             // and no maintenance-mode record.
             return b.UpdateOutputCheck({1, 0x1FE});
         },
         false,
         179,
         {1, 0xFE, 0, 0, 0, 0, 0, 0},
         179},
        {"cap output check",
         [](const Bidi& b) { return b.ExecuteCapOperationOutputCheck(4); },
         false,
         180,
         {4, 0, 0, 0, 0, 0, 0, 0},
         180},
        {"platen", [](const Bidi& b) { return b.MovePlatenUnit(-1); }, true, 68,
         Concat({{0xFF}, Zeros(15)}), 47},
        {"flushing",
         [](const Bidi& b) {
             // Layout traced from the bytes: a's low three bytes low first (01 02 03), b's low
             // byte (04), two zeros, c big-endian (05 06), three zeros, d (07), two zeros, e
             // big-endian (08 09).
             return b.ExecuteFlushingHvq9({0x030201, 4, 0x0506, 7, 0x0809});
         },
         true,
         21,
         {1, 2, 3, 4, 0, 0, 5, 6, 0, 0, 0, 7, 0, 0, 8, 9},
         42},
        {"flushing drops a's high byte",
         [](const Bidi& b) {
             // a = -1 gives FF FF FF, b = 0x1FF gives FF, c = -2 gives FF FE, d is 0x80, and e =
             // -3 gives FF FD.
             return b.ExecuteFlushingHvq9({-1, 0x1FF, -2, 0x80, -3});
         },
         true,
         21,
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFE, 0, 0, 0, 0x80, 0, 0, 0xFF, 0xFD},
         42},
        {"head voltage",
         [](const Bidi& b) {
             // a fills four bytes big-endian (00 00 00 01), two zeros follow, then b big-endian
             // (02 03) and eight zeros.
             return b.UpdateHeadVoltage({1, 0x0203});
         },
         true, 73, Concat({{0, 0, 0, 1, 0, 0, 2, 3}, Zeros(8)}), 53},
        {"head voltage negative",
         [](const Bidi& b) {
             // -2 as four bytes is FF FF FF FE and -1 as two bytes is FF FF.
             return b.UpdateHeadVoltage({-2, -1});
         },
         true, 73, Concat({{0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0xFF, 0xFF}, Zeros(8)}), 53},
        {"check mode hvq500",
         [](const Bidi& b) { return b.UpdateInputOutputCheckModeHvq500(8); },
         false,
         197,
         {8, 0, 0, 0, 0, 0, 0, 0},
         197},
        {"input check hvq500",
         [](const Bidi& b) { return b.FetchInputCheckHvq500(1).result; },
         false,
         198,
         {1, 0, 0, 0, 0, 0, 0, 0},
         198,
         kInputCheckHvq500Size},
        {"output check hvq500",
         [](const Bidi& b) {
             // Both values' low bytes in an eight-byte payload.
             return b.UpdateOutputCheckHvq500({2, 3});
         },
         false,
         199,
         {2, 3, 0, 0, 0, 0, 0, 0},
         199},
    };
    return rows;
}

class MaintenanceTest : public ::testing::Test {
  protected:
    // The factory captures this and reads device_ when it is called, so a device_ reassigned
    // inside a test is the one the next command talks to.
    MaintenanceTest()
        : printer_(testing::MakePrinter("HVQ-9", [this] { return device_.MakeConnector(); })) {}

    ScriptedDevice device_;
    std::unique_ptr<Printer> printer_;
};

TEST_F(MaintenanceTest, EveryCommandSendsItsRecordsAndReadsItsOwnAnswer) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // One packet: the maintenance-mode answer, every other reply tag as a decoy carrying
        // another code, and last the command's own answer.
        device_ = ScriptedDevice{};
        // Record 48 also carries the decoy code, which shows the result is not taken from the
        // maintenance-mode answer.
        device_.responder = Answering([&row](const RequestView& v) {
            ReplyBuilder b(v.id);
            b.Record(48, ResultData(kDecoyCode, 16));
            for (const std::uint16_t tag : kReplyTags) {
                if (tag != row.reply_tag) {
                    // Decoys have the answer's own size, so a command that reads the wrong tag
                    // decodes cleanly and returns 99 instead of failing on size.
                    b.Record(tag, ResultData(kDecoyCode, row.answer_size));
                }
            }
            // Putting the own answer last means a reader that stops at the first matching record
            // of any tag would hit a decoy first.
            b.Record(row.reply_tag, ResultData(kAnswerCode, row.answer_size));
            return b.Build();
        });
        // The clock function is fixed so that the request id checked below is 123 on every row.
        const Bidi bidi(*printer_, [] { return std::chrono::milliseconds(1230); });
        EXPECT_EQ(row.call(bidi), kAnswerCode);

        // Exactly one packet: the maintenance-mode record and the command share a single request.
        ASSERT_EQ(device_.sent.size(), 1u);
        const RequestView v = ParseRequest(device_.sent[0]);
        EXPECT_EQ(v.type, 0x0C);
        EXPECT_EQ(v.kind, 0x43);
        EXPECT_EQ(v.id, 123u);
        EXPECT_EQ(v.trailer_type, 0);
        EXPECT_EQ(v.trailer_id, 123u);
        std::vector<hvtest::bidi::Record> want;
        // The expected record list is built in send order, so any extra, missing or reordered
        // record fails the comparison.
        if (row.maintenance_mode) {
            want.push_back({22, Zeros(8)});
        }
        want.push_back({row.request_tag, row.payload});
        EXPECT_EQ(v.records, want);
    }
}

// An id near the top of the 32-bit range must reach header and trailer unchanged; every field of
// both packets expects a reply.
TEST_F(MaintenanceTest, BuildersCarryTheGivenId) {
    const Packet p = MakeUpdateRealtimeClockCommand(1, 0xFFFFFFFEu);
    EXPECT_EQ(p.header.id, 0xFFFFFFFEu);
    EXPECT_EQ(p.trailer.id, 0xFFFFFFFEu);
    ASSERT_EQ(p.fields.size(), 2u);
    EXPECT_TRUE(p.fields[0].expects_reply);
    EXPECT_TRUE(p.fields[1].expects_reply);
    const Packet alone = MakeFetchInputCheckCommand(1, 5);
    ASSERT_EQ(alone.fields.size(), 1u);
    EXPECT_TRUE(alone.fields[0].expects_reply);
}

TEST_F(MaintenanceTest, ANonZeroResultIsReturnedNotRaised) {
    device_.responder = Answering([](const RequestView& v) {
        // The answer to the clock command carries -1 as its result.
        return ReplyBuilder(v.id).Record(48, Zeros(16)).Record(33, ResultData(-1, 16)).Build();
    });
    // The call must return -1 rather than throw.
    EXPECT_EQ(Bidi(*printer_).UpdateRealtimeClock(0), -1);
}

TEST_F(MaintenanceTest, ACutInputCheckIsAnInvalidReply) {
    device_.responder = Answering([](const RequestView& v) {
        // One byte short of a full report, and no record 48, because the input check is sent
        // without maintenance mode.
        return ReplyBuilder(v.id).Record(178, ResultData(0, kInputCheckSize - 1)).Build();
    });
    try {
        Bidi(*printer_).FetchInputCheck(0);
        // Reached only when the short report decoded without throwing.
        ADD_FAILURE() << "a cut report must not decode";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::kInvalidReply);
    }
}

}  // namespace
}  // namespace HvBidi
