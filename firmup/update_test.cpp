/*
 * Tests the printer side of the updater against a scripted double of the printer library: each
 * library call is scripted with an answer holding a result code and JSON text, and every call is
 * recorded with its printer name, integers and bytes. The fixture writes a package whose parts
 * have the kTargets versions and sizes 4 plus their index, and it chooses a spooler printer name.
 * The cases cover the version text form, the two message tables, the model check, the version
 * comparison, the routing of each page, the records sent, verification after the restart and
 * demonstration mode. The last fixture checks how the printer list is refilled on a spooler with
 * two HVQ-9 printers.
 */
#include "update.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "common/setup.h"
#include "package_writer.h"
#include "testing/temp_root.h"
#include "testing/tool_double.h"
#include "texts.h"

namespace firmup {
namespace {

using hvtest::tool::Answer;
using hvtest::tool::ScopedDouble;

// Library call names that the double answers and records. Scripts and call lists are keyed by
// them.
constexpr const char* kIds = "hvbidi_fetch_identifiers";
constexpr const char* kVersions = "hvbidi_fetch_firmware_version_for_hvq9";
constexpr const char* kMaintenance = "hvbidi_is_maintenance_mode_acceptable";
constexpr const char* kUpdate = "hvbidi_update_firmware";

// Package order: main, actuator, message, test print, head, LCD.
constexpr std::array<std::uint32_t, kPartCount> kTargets = {0x01020003, 0x01000000, 0x02000000,
                                                            0x03000000, 0x04000000, 0x05000000};

// "ff.FF.ffff" shows that hex is case-insensitive, and that its result equals kNotReported.
// "00.00.0000" shows that zero is a valid version, distinct from kNotReported. A document that is
// not an object reports nothing.
TEST(ParseVersionField, ReadsOnlyTheLibrarysForm) {
    const auto doc = nlohmann::json::parse(R"({"a":"01.02.0003","b":"ff.FF.ffff","c":"1.02.0003",
        "d":"01.02.00030","e":"01-02-0003","f":"01.02.000g","g":"-1.02.0003","h":5,"i":null,
        "j":"00.00.0000"})");
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"a", 0x01020003},        {"b", 0xFFFFFFFF},
        {"c", kNotReported},      {"d", kNotReported},
        {"e", kNotReported},      {"f", kNotReported},
        {"g", kNotReported},      {"h", kNotReported},
        {"i", kNotReported},      {"j", 0},
        {"absent", kNotReported},
    };
    for (const auto& [member, expected] : cases) {
        SCOPED_TRACE(member);
        EXPECT_EQ(ParseVersionField(doc, member), expected);
    }
    EXPECT_EQ(ParseVersionField(nlohmann::json::array(), "a"), kNotReported);
}

// Each row holds a code, its busy message and its fatal message: 155 kOperating, 158 kCommError,
// 159 to 161 the printer, setting and unexpected failures, 130 kCheckConnection. Apart from code
// 0, exactly one column is nonzero, so each code has exactly one route.
TEST(MessageTables, EveryCodeHasOneRoute) {
    const std::tuple<std::int32_t, std::uint32_t, std::uint32_t> cases[] = {
        {0, 0, 0},      {1, 155, 0},    {14, 155, 0},   {18, 155, 0},
        {1009, 158, 0}, {6, 0, 159},    {7, 0, 160},    {1002, 0, 161},
        {1004, 0, 161}, {1007, 0, 161}, {1010, 0, 161}, {1000, 0, 130},
        {1006, 0, 130}, {1011, 0, 130}, {-1, 0, 130},   {19, 0, 130},
    };
    for (const auto& [code, busy, fatal] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(BusyOrCommErrorMessage(code), busy);
        EXPECT_EQ(FatalErrorMessage(code), fatal);
    }
}

class UpdateTest : public ::testing::Test {
  protected:
    UpdateTest() {
        // Installs the updater's string tables so Text resolves the list headings and part names.
        // The destructor removes them again.
        hvcommon::SetStringModule(&FirmUpStrings());
        UsePackage(kTargets, 4);
        update_.SetPrinterName("HVQ-9 Office");
    }
    ~UpdateTest() override { hvcommon::SetStringModule(nullptr); }

    // Part i gets size + i bytes. Rewriting the same file and validating it again lets one fixture
    // switch targets between cases.
    void UsePackage(const std::array<std::uint32_t, kPartCount>& targets, std::uint32_t size) {
        writer::PackageRecipe recipe;
        for (std::size_t i = 0; i < kPartCount; ++i)
            recipe.parts[i] = {targets[i], size + static_cast<std::uint32_t>(i)};
        const auto file = root_.path() / "p.zfu";
        ASSERT_TRUE(writer::WritePackage(file, recipe));
        ASSERT_TRUE(package_.ValidatePackage(file));
    }

    // The printer's version document, every member at `all` unless overridden; a member given
    // as nullptr is left out.
    void ScriptVersions(const char* all, std::map<std::string, const char*> overrides = {},
                        bool once = false) {
        // "font_data" is written even though the updater never reads it, so every case also checks
        // that an extra member does no harm.
        nlohmann::json doc;
        for (const char* m :
             {"main_pcb_firmware", "actuator_pcb_firmware_1", "actuator_pcb_firmware_2",
              "actuator_pcb_firmware_3", "message_data", "font_data", "test_print_data",
              "head_firmware_color_a", "head_firmware_color_b", "head_firmware_white_a",
              "head_firmware_white_b", "lcd_firmware"})
            doc[m] = all;
        for (const auto& [m, v] : overrides) {
            if (v == nullptr)
                doc.erase(m);
            else
                doc[m] = v;
        }
        const Answer answer{0, doc.dump(), 0};
        once ? d_->ScriptOnce(kVersions, answer) : d_->Script(kVersions, answer);
    }
    void ScriptModel(const char* code) {
        // Only the digits_18_code member is scripted, which is all that ReadPrinterIdentifiers
        // reads.
        d_->Script(kIds, {0, nlohmann::json{{"digits_18_code", code}}.dump(), 0});
    }

    ScopedDouble d_;
    hvtest::TempRoot root_;
    FirmwarePackage package_;
    // update_ keeps a reference to package_, so package_ must be declared before it: built first
    // and destroyed after.
    FirmwareUpdate update_{package_};
};

TEST_F(UpdateTest, ModelCodeMatchesItsFirst15CharactersInAnyCase) {
    // A longer code matches on its first 15 characters. The 14-character code and the empty code
    // fail, because substr keeps all of a short text.
    const std::pair<const char*, bool> cases[] = {
        {"OHV90NBJ2000032", true}, {"ohv90nbj2000032", true},  {"OHV90NBJ2000032XYZ", true},
        {"OHV90NBJ200003", false}, {"OHVQ941H0000000", false}, {"", false},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        ScriptModel(code);
        // Starting from the opposite value proves that every call writes matches.
        bool matches = !expected;
        EXPECT_EQ(update_.CheckPrinterModel(matches), 0);
        EXPECT_EQ(matches, expected);
    }
    // A reply without digits_18_code is an invalid reply, and matches stays false.
    d_->Script(kIds, {0, R"({"serial_number":"A1"})", 0});
    bool matches = true;
    EXPECT_EQ(update_.CheckPrinterModel(matches), kInvalidReply);
    EXPECT_FALSE(matches);
    // A failure to open the printer comes back as the open call's own code, here 1001, and the
    // open used the chosen name.
    d_->Script("hvbidi_open_printer", {1001, {}, 0});
    EXPECT_EQ(update_.CheckPrinterModel(matches), 1001);
    EXPECT_EQ(d_->calls("hvbidi_open_printer").front().printer, "HVQ-9 Office");
}

TEST_F(UpdateTest, ComparisonFlagsOlderPartsOnly) {
    struct Case {
        const char* name;
        std::map<std::string, const char*> overrides;
        std::array<int, kPartCount> flags;
        std::array<std::uint32_t, kPartCount> printer;
    };
    // Every member at 01.00.0000: only parts whose target is above it are older.
    const Case cases[] = {
        {"boards agree",
         {},
         {1, 0, 1, 1, 1, 1},
         {0x01000000, 0x01000000, 0x01000000, 0x01000000, 0x01000000, 0x01000000}},
        {"actuator boards differ",
         {{"actuator_pcb_firmware_3", "01.00.0001"}, {"message_data", "02.00.0000"}},
         {1, 1, 0, 1, 1, 1},
         {0x01000000, 0, 0x02000000, 0x01000000, 0x01000000, 0x01000000}},
        {"heads differ and LCD absent",
         {{"head_firmware_white_b", "04.00.0000"}, {"lcd_firmware", nullptr}},
         {1, 0, 1, 1, 1, 0},
         {0x01000000, 0x01000000, 0x01000000, 0x01000000, 0, kNotReported}},
        {"newer and malformed",
         {{"main_pcb_firmware", "80.00.0000"}, {"test_print_data", "3.00.0000"}},
         {0, 0, 1, 0, 1, 1},
         {0x80000000, 0x01000000, 0x01000000, kNotReported, 0x01000000, 0x01000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptVersions("01.00.0000", c.overrides);
        bool anyOlder = false;
        ASSERT_EQ(update_.ComparePartVersions(anyOlder), 0);
        EXPECT_TRUE(anyOlder);
        EXPECT_EQ(update_.state().needsUpdate, c.flags);
        EXPECT_EQ(update_.state().printer, c.printer);
        EXPECT_EQ(update_.state().target, kTargets);
    }
    // A failed read returns its code and leaves anyOlder false even though it started true.
    d_->Script(kVersions, {1003, {}, 0});
    bool anyOlder = true;
    EXPECT_EQ(update_.ComparePartVersions(anyOlder), 1003);
    EXPECT_FALSE(anyOlder);
}

TEST_F(UpdateTest, PrinterPageRoutesEveryOutcome) {
    struct Case {
        const char* name;
        std::int32_t idsCode;
        const char* model;
        const char* versions;
        PageOutcome::Action action;
        int page;
        std::uint32_t message;
        bool failure;
        bool next;
    };
    using A = PageOutcome::Action;
    // Error rows script only the identifiers call. Code 15 and code 1009 stay with Next enabled,
    // code 6 and code 1003 finish as failures, and a different model stays with Next disabled and
    // code 0.
    const Case cases[] = {
        {"older parts", 0, "OHV90NBJ2000032", "01.00.0000", A::kGoTo, kConfirmPage, 0, false,
         false},
        {"nothing older", 0, "OHV90NBJ2000032", "09.00.0000", A::kGoTo, kFinishPage, 136, false,
         false},
        {"other model", 0, "OHVQ224H0000000", "01.00.0000", A::kStay, 0, 156, false, false},
        {"operating", 15, "", "", A::kStay, 0, 155, false, true},
        {"port busy", 1009, "", "", A::kStay, 0, 158, false, true},
        {"printer failed", 6, "", "", A::kGoTo, kFinishPage, 159, true, false},
        {"not connected", 1003, "", "", A::kGoTo, kFinishPage, 130, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d_->Reset();
        if (c.idsCode != 0)
            d_->Script(kIds, {c.idsCode, {}, 0});
        else
            ScriptModel(c.model);
        ScriptVersions(c.versions);
        const PageOutcome out = update_.NextOnPrinterPage(false);
        EXPECT_EQ(out.action, c.action);
        EXPECT_EQ(out.page, c.page);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.failure, c.failure);
        EXPECT_EQ(out.nextEnabled, c.next);
        // Only a stay carries the code forward, and the other-model stay has idsCode 0.
        EXPECT_EQ(out.code, out.action == A::kStay ? c.idsCode : 0);
        // The versions are read only for a matching model.
        EXPECT_EQ(d_->calls(kVersions).size(), c.idsCode == 0 && c.message != 156 ? 1u : 0u);
    }
}

TEST_F(UpdateTest, CtrlShiftSkipsTheModelCheckButNotTheComparison) {
    // This model would fail the check, yet the page still moves on to confirmation, and the
    // identifiers are never fetched.
    ScriptModel("OHVQ224H0000000");
    ScriptVersions("01.00.0000");
    const PageOutcome out = update_.NextOnPrinterPage(true);
    EXPECT_EQ(out.page, kConfirmPage);
    EXPECT_TRUE(d_->calls(kIds).empty());
    EXPECT_EQ(d_->calls(kVersions).size(), 1u);
}

TEST_F(UpdateTest, BusyPrinterGetsNothing) {
    ScriptVersions("01.00.0000");
    bool anyOlder = false;
    ASSERT_EQ(update_.ComparePartVersions(anyOlder), 0);
    // Code 15 from the maintenance check routes to kOperating, and no update call follows.
    d_->Script(kMaintenance, {15, {}, 0});
    const PageOutcome out = update_.NextOnConfirmPage();
    EXPECT_EQ(out.action, PageOutcome::Action::kStay);
    EXPECT_EQ(out.message, msg::kOperating);
    EXPECT_EQ(out.code, 15);
    EXPECT_TRUE(d_->calls(kUpdate).empty());
}

TEST_F(UpdateTest, OnlyFlaggedPartsGoOutInOrderWithTheMainTarget) {
    // Main, message data and head older; actuator, test print up to date; LCD not reported.
    ScriptVersions("09.00.0000", {{"main_pcb_firmware", "01.00.0000"},
                                  {"message_data", "01.00.0000"},
                                  {"head_firmware_color_b", "01.00.0000"},
                                  {"lcd_firmware", nullptr}});
    bool anyOlder = false;
    ASSERT_EQ(update_.ComparePartVersions(anyOlder), 0);
    EXPECT_EQ(update_.NextOnConfirmPage().page, kRestartPage);

    const auto calls = d_->calls(kUpdate);
    ASSERT_EQ(calls.size(), 1u);
    // First the record count, then for each record: type, 0, the main target version, size. Parts
    // 0, 2 and 4 have sizes 4, 6 and 8, and the message and head records carry main's 0x01020003
    // too.
    const std::vector<std::int64_t> records = {3,                     //
                                               1, 0, 0x01020003, 4,   // main, size 4
                                               3, 0, 0x01020003, 6,   // message data
                                               6, 0, 0x01020003, 8};  // head
    EXPECT_EQ(calls[0].ints, records);
    // The bytes the double saw are the three parts' data joined in package order.
    std::vector<std::uint8_t> data = writer::PartData(0, 4);
    for (const std::size_t i : {2u, 4u}) {
        const auto part = writer::PartData(i, 4 + static_cast<std::uint32_t>(i));
        data.insert(data.end(), part.begin(), part.end());
    }
    EXPECT_EQ(calls[0].bytes, data);
    // The check came first, on the chosen printer, and every handle was closed.
    EXPECT_EQ(d_->calls().front().printer, "HVQ-9 Office");
    EXPECT_EQ(d_->calls(kMaintenance).size(), 1u);
    EXPECT_EQ(d_->openHandles(), 0);

    // Update failures take the table's routes.
    d_->Script(kUpdate, {7, {}, 0});
    const PageOutcome failed = update_.NextOnConfirmPage();
    EXPECT_EQ(failed.page, kFinishPage);
    EXPECT_EQ(failed.message, msg::kSettingFailed);
    EXPECT_TRUE(failed.failure);
}

TEST_F(UpdateTest, UnreadableBlockIsNotSent) {
    ScriptVersions("01.00.0000");
    bool anyOlder = false;
    ASSERT_EQ(update_.ComparePartVersions(anyOlder), 0);
    // Two bytes after the header are fewer than any part's four or more, so the first flagged
    // block cannot be read whole and no update call is made.
    std::filesystem::resize_file(package_.path(), kHeaderSize + 2);
    EXPECT_EQ(update_.SendFirmwareParts(), kIoError);
    EXPECT_TRUE(d_->calls(kUpdate).empty());
}

TEST_F(UpdateTest, VerificationWantsEverySentPartBackAtItsTarget) {
    struct Case {
        const char* name;
        std::int32_t code;
        std::map<std::string, const char*> after;
        PageOutcome::Action action;
        std::uint32_t message;
    };
    using A = PageOutcome::Action;
    // Sent: main (to 01.02.0003) and LCD (to 05.00.0000).
    const Case cases[] = {
        {"all updated", 0, {}, A::kGoTo, 0},
        {"one still older", 0, {{"lcd_firmware", "04.ff.ffff"}}, A::kGoTo, 134},
        {"sent part gone", 0, {{"lcd_firmware", nullptr}}, A::kGoTo, 134},
        {"sent part unreadable", 0, {{"lcd_firmware", "5.00.0000"}}, A::kGoTo, 134},
        {"read fails", 1003, {}, A::kGoTo, 134},
        {"still operating", 15, {}, A::kStay, 155},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d_->Reset();
        ScriptVersions("09.00.0000",
                       {{"main_pcb_firmware", "01.00.0000"}, {"lcd_firmware", "01.00.0000"}}, true);
        bool anyOlder = false;
        ASSERT_EQ(update_.ComparePartVersions(anyOlder), 0);
        ASSERT_EQ(update_.SendFirmwareParts(), 0);
        auto after = c.after;
        // emplace does not overwrite, so a case's own LCD value wins and only the missing targets
        // are filled in.
        after.emplace("main_pcb_firmware", "01.02.0003");
        after.emplace("lcd_firmware", "05.00.0000");
        if (c.code != 0)
            d_->Script(kVersions, {c.code, {}, 0});
        else
            ScriptVersions("09.00.0000", after);
        const PageOutcome out = update_.NextOnRestartPage();
        EXPECT_EQ(out.action, c.action);
        EXPECT_EQ(out.message, c.message);
        if (c.action == A::kGoTo) {
            EXPECT_EQ(out.page, kFinishPage);
            EXPECT_EQ(out.failure, c.message != 0);
        }
    }
}

TEST_F(UpdateTest, DemoModeTouchesNoPrinter) {
    update_.SetDemoMode(true);
    // Every target equals kDemoVersion, so nothing is older and the page finishes with
    // kNothingOlder.
    UsePackage({0x00010000, 0x00010000, 0x00010000, 0x00010000, 0x00010000, 0x00010000}, 4);
    EXPECT_EQ(update_.NextOnPrinterPage(false).message, msg::kNothingOlder);

    // With the higher targets the same demonstration run goes to confirmation, restart and a clean
    // finish, and the double records no call at all.
    UsePackage(kTargets, 4);
    EXPECT_EQ(update_.NextOnPrinterPage(false).page, kConfirmPage);
    EXPECT_EQ(update_.state().printer[kPartCount - 1], kDemoVersion);
    EXPECT_EQ(update_.NextOnConfirmPage().page, kRestartPage);
    const PageOutcome done = update_.NextOnRestartPage();
    EXPECT_EQ(done.page, kFinishPage);
    EXPECT_EQ(done.message, 0u);
    EXPECT_TRUE(d_->calls().empty());
}

// Only head_color_a differs from the other heads, so the head slot folds to 0 and shows
// "0.00.0000". The unreported LCD is left out of both lists, and the up-to-date parts show their
// newer printer version beside a lower target.
TEST_F(UpdateTest, ConfirmPageListsNamesBesideTheirVersions) {
    // Main and head older, LCD not reported, the rest up to date.
    ScriptVersions("09.00.0000", {{"main_pcb_firmware", "01.00.0000"},
                                  {"head_firmware_color_a", "01.00.0000"},
                                  {"lcd_firmware", nullptr}});
    bool anyOlder = false;
    ASSERT_EQ(update_.ComparePartVersions(anyOlder), 0);
    std::u16string names, versions;
    update_.UpdateListTexts(names, versions);
    EXPECT_EQ(names,
              u"Start the update of the next firm.\r\n"
              u"    Main PCB firmware\r\n    Head firmware\r\n"
              u"\r\nThe next firm does not update.\r\n"
              u"    Actuator firmware\r\n    Message data\r\n    Test print data\r\n");
    EXPECT_EQ(versions,
              u"\r\n1.00.0000 -> 1.02.0003\r\n0.00.0000 -> 4.00.0000\r\n"
              u"\r\n\r\n9.00.0000 -> 1.00.0000\r\n9.00.0000 -> 2.00.0000\r\n"
              u"9.00.0000 -> 3.00.0000\r\n");

    // Nothing up to date: no second block at all.
    ScriptVersions("00.00.0000");
    ASSERT_EQ(update_.ComparePartVersions(anyOlder), 0);
    update_.UpdateListTexts(names, versions);
    EXPECT_EQ(names.find(u"does not update"), std::u16string::npos);
    EXPECT_EQ(versions.find(u"\r\n\r\n"), std::u16string::npos);
}

}  // namespace
}  // namespace firmup

namespace firmup {
namespace {

class PrinterListTest : public ::testing::Test {
  protected:
    // Sets up one driver, one local USB port and two printers on it, so a refill outside
    // demonstration mode finds exactly "HVQ-9 A" and "HVQ-9 B".
    void SetUp() override {
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({"Orvanta HVQ-9"}));
        ASSERT_TRUE(api.AddPort({"USB001", "Dynamic Print Monitor", "", {}, "USB\\USB001", {}}));
        for (const char* name : {"HVQ-9 A", "HVQ-9 B"})
            Add(name);
    }
    static void Add(const std::string& name) {
        auto& api = hv::spooler::System();
        hv::spooler::PrinterInfo info;
        info.name = name;
        info.port = "USB001";
        info.driver = "Orvanta HVQ-9";
        ASSERT_TRUE(api.AddPrinter(info));
        auto h = api.OpenPrinter(name, hv::spooler::Access::Administer);
        ASSERT_TRUE(h);
        ASSERT_TRUE(api.SetPrinterData(h.value(), hvcommon::kCheckValueName,
                                       hv::spooler::DataValue::Dword(0)));
    }

    hvtest::TempRoot root_;
};

TEST_F(PrinterListTest, RefillKeepsTheChoiceOrFallsBackToTheFirst) {
    PrinterList list;
    // With nothing selected before, the first entry is chosen.
    EXPECT_EQ(RefillPrinterList(list, false), "HVQ-9 A");
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[1].printerClass, 8u | hvcommon::kPortLocal);

    list.selected = 1;
    EXPECT_EQ(RefillPrinterList(list, false), "HVQ-9 B");
    EXPECT_EQ(list.selected, 1);
    // Once the selected printer is gone, the first remaining entry is selected.
    ASSERT_TRUE(hv::spooler::System().DeletePrinter("HVQ-9 B"));
    EXPECT_EQ(RefillPrinterList(list, false), "HVQ-9 A");

    EXPECT_EQ(RefillPrinterList(list, true), "Virtual printer");
    EXPECT_EQ(list.entries.size(), 1u);
    // With no printer left, the list is empty, selected is -1 and the returned name is empty.
    ASSERT_TRUE(hv::spooler::System().DeletePrinter("HVQ-9 A"));
    EXPECT_EQ(RefillPrinterList(list, false), "");
    EXPECT_EQ(list.selected, -1);
}

}  // namespace
}  // namespace firmup
