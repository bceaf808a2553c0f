/*
 * Runs the printer half of the firmware wizard: it reads the printer's 18-digit code and version
 * document as JSON, folds the eleven reported versions into the package's six part slots, and
 * flags every part whose package target is higher. ComparePartVersions fills state_,
 * SendFirmwareParts sends the flagged blocks in one library call and records sent_, and
 * NextOnRestartPage runs the comparison again and checks sent_. So the printer page must run
 * before the confirm page, and the confirm page before the restart page. Each Next handler passes
 * its result code to BusyOrCommErrorMessage first, then to FatalErrorMessage, and turns it into a
 * PageOutcome.
 */
#include "update.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/setup.h"
#include "hvbidi.h"
#include "wizard/printer_session.h"

namespace firmup {

namespace {

// Indexed by the PrinterVersions enum in ReadPrinterVersions, so the order here must stay the same
// as the enum's. Any other member the printer reports is never read.
constexpr std::array<const char*, PrinterVersions::kCount> kVersionMembers = {
    "main_pcb_firmware",
    "actuator_pcb_firmware_1",
    "actuator_pcb_firmware_2",
    "actuator_pcb_firmware_3",
    "message_data",
    "test_print_data",
    "head_firmware_color_a",
    "head_firmware_color_b",
    "head_firmware_white_a",
    "head_firmware_white_b",
    "lcd_firmware",
};

using wizard::WithPrinter;

// The JSON text of one fetch; a null text with code 0 is an invalid reply.
std::int32_t FetchDocument(const std::string& name,
                           const char* (*fetch)(hvbidi_printer_tag*, hvbidi_error_tag*),
                           nlohmann::json& out) {
    std::string text;
    const std::int32_t code = wizard::FetchPrinterText(name, fetch, text);
    if (code != 0)
        return code;
    // Parsing with exceptions off yields a discarded value on malformed text, so bad JSON, and any
    // valid JSON that is not an object (an array or a number, say), all come back as
    // kInvalidReply.
    out = nlohmann::json::parse(text, nullptr, false);
    return out.is_object() ? 0 : kInvalidReply;
}

// Widens each byte on its own, so only ASCII text keeps its meaning. VersionText and the fixed
// list separators never produce anything else.
void AppendAscii(std::u16string& out, std::string_view text) {
    for (const char c : text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

std::u16string Text(std::uint32_t id) {
    std::u16string text;
    hvcommon::LoadLangString(id, text);
    return text;
}

// GoTo always carries code 0 and disables Next, and Stay always carries page 0 and no failure, so
// a caller can tell the two apart by action alone.
PageOutcome GoTo(int page, std::uint32_t message = 0, bool failure = false) {
    return {PageOutcome::Action::kGoTo, page, message, 0, failure, false};
}
PageOutcome Stay(std::uint32_t message, std::int32_t code, bool nextEnabled) {
    return {PageOutcome::Action::kStay, 0, message, code, false, nextEnabled};
}

}  // namespace

// Codes 1 and 14 to 18 mean the printer is busy and 1009 gives the communication message. Every
// other code, 0 included, gives 0, which the handlers read as "do not stay on this page".
std::uint32_t BusyOrCommErrorMessage(std::int32_t code) {
    switch (code) {
        case 1:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
            return msg::kOperating;
        case 1009:
            return msg::kCommError;
        default:
            return 0;
    }
}

std::uint32_t FatalErrorMessage(std::int32_t code) {
    switch (code) {
        case 0:
            return 0;
        case 6:
            return msg::kPrinterFailed;
        case 7:
            return msg::kSettingFailed;
        case 1002:
        case 1004:
        case 1007:
        case 1010:
            return msg::kUnexpectedError;
        default:
            // A code already routed by BusyOrCommErrorMessage gives 0 here, so no code ever
            // produces both messages. Any other unlisted code, for example 1003 or -1, ends on
            // kCheckConnection.
            return BusyOrCommErrorMessage(code) != 0 ? 0 : msg::kCheckConnection;
    }
}

// "01.02.0003" becomes the digits "01020003" and so 0x01020003: major in the top byte, minor next,
// build in the low 16 bits. "ff.ff.ffff" parses to 0xFFFFFFFF, the same value as kNotReported.
std::uint32_t ParseVersionField(const nlohmann::json& versions, std::string_view member) {
    if (!versions.is_object())
        return kNotReported;
    const auto it = versions.find(member);
    if (it == versions.end() || !it->is_string())
        return kNotReported;
    const std::string& text = it->get_ref<const std::string&>();
    // The exact length and the dot positions reject short forms such as "1.02.0003" and longer
    // ones such as "01.02.00030". The hex-digit check below rejects signs and other characters.
    if (text.size() != 10 || text[2] != '.' || text[5] != '.')
        return kNotReported;
    std::string digits = text.substr(0, 2) + text.substr(3, 2) + text.substr(6, 4);
    for (const char c : digits) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0)
            return kNotReported;
    }
    std::uint32_t value = 0;
    // All eight characters are hex digits at this point, and eight hex digits always fit in 32
    // bits, so the conversion cannot stop early or overflow.
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return value;
}

// 0x01020003 prints as "1.02.0003". The major part takes one or two digits, so the longest text,
// "ff.ff.ffff", needs 11 bytes with its terminator.
std::u16string VersionText(std::uint32_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%01x.%02x.%04x", version >> 24, (version >> 16) & 0xFFu,
                  version & 0xFFFFu);
    std::u16string out;
    AppendAscii(out, text);
    return out;
}

// Gives an empty name for -1 or for any index beyond the entries, so a stale index never reads out
// of range.
std::string PrinterList::SelectedName() const {
    return selected >= 0 && static_cast<std::size_t>(selected) < entries.size()
               ? entries[static_cast<std::size_t>(selected)].name
               : std::string();
}

std::string RefillPrinterList(PrinterList& list, bool demo,
                              const hvcommon::PrinterServices& services) {
    // The name is taken before the entries are cleared, because after that SelectedName would
    // return nothing.
    const std::string remembered = list.SelectedName();
    list.entries.clear();
    list.selected = -1;
    if (demo) {
        list.entries.push_back({std::string(kVirtualPrinter), 0});
    } else {
        hvcommon::EnumTargetPrinters(hvcommon::kToolsMask, hvcommon::AddFoundPrinter, &list.entries,
                                     services);
    }
    // When several entries share the remembered name, the last one wins. An empty remembered name
    // matches nothing, and the first entry is chosen instead.
    for (std::size_t i = 0; i < list.entries.size() && !remembered.empty(); ++i) {
        if (list.entries[i].name == remembered)
            list.selected = static_cast<int>(i);
    }
    if (list.selected < 0 && !list.entries.empty())
        list.selected = 0;
    return list.SelectedName();
}

// In demonstration mode this returns kModelCode itself, so the model check passes without touching
// a printer.
std::int32_t FirmwareUpdate::ReadPrinterIdentifiers(std::string& code18) const {
    if (demo_) {
        code18 = kModelCode;
        return 0;
    }
    nlohmann::json doc;
    if (const std::int32_t code = FetchDocument(printerName_, hvbidi_fetch_identifiers, doc))
        return code;
    const auto it = doc.find("digits_18_code");
    if (it == doc.end() || !it->is_string())
        return kInvalidReply;
    code18 = it->get<std::string>();
    return 0;
}

// matches is cleared first, so every error return leaves it false.
std::int32_t FirmwareUpdate::CheckPrinterModel(bool& matches) const {
    matches = false;
    std::string code18;
    if (const std::int32_t code = ReadPrinterIdentifiers(code18))
        return code;
    // substr takes the whole text when the code is shorter than 15 characters: "OHV90NBJ200003"
    // keeps all 14 characters and cannot match. Only the printer's side is upper-cased, because
    // kModelCode is already upper case.
    std::string head = code18.substr(0, kModelCode.size());
    for (char& c : head)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    matches = head == kModelCode;
    return 0;
}

// In demonstration mode out is left as it was. A member the printer omits reads as kNotReported.
std::int32_t FirmwareUpdate::ReadPrinterVersions(PrinterVersions& out) const {
    if (demo_)
        return 0;
    nlohmann::json doc;
    if (const std::int32_t code =
            FetchDocument(printerName_, hvbidi_fetch_firmware_version_for_hvq9, doc))
        return code;
    for (std::size_t i = 0; i < PrinterVersions::kCount; ++i)
        out.values[i] = ParseVersionField(doc, kVersionMembers[i]);
    return 0;
}

// Flags are cleared before the read, so a failed read leaves no part flagged, while printer and
// target keep their earlier values.
std::int32_t FirmwareUpdate::ComparePartVersions(bool& anyOlder) {
    anyOlder = false;
    state_.needsUpdate.fill(0);
    if (demo_) {
        state_.printer.fill(kDemoVersion);
    } else {
        PrinterVersions v;
        if (const std::int32_t code = ReadPrinterVersions(v))
            return code;
        using P = PrinterVersions;
        const auto& r = v.values;
        // The three actuators, and below them the four heads, fold into one slot each. Only
        // agreement keeps the value; otherwise the slot gets 0, so any nonzero target counts as
        // older. Example: 01.00.0000, 01.00.0000, 01.00.0001 give 0, which is below a 01.00.0000
        // target.
        const bool actuatorsAgree =
            r[P::kActuator1] == r[P::kActuator2] && r[P::kActuator1] == r[P::kActuator3];
        const bool headsAgree = r[P::kHeadColorA] == r[P::kHeadColorB] &&
                                r[P::kHeadColorA] == r[P::kHeadWhiteA] &&
                                r[P::kHeadColorA] == r[P::kHeadWhiteB];
        state_.printer = {r[P::kMain],      actuatorsAgree ? r[P::kActuator1] : 0u, r[P::kMessage],
                          r[P::kTestPrint], headsAgree ? r[P::kHeadColorA] : 0u,    r[P::kLcd]};
    }
    for (std::size_t i = 0; i < kPartCount; ++i) {
        state_.target[i] = package_.TargetVersion(i);
        // Packed versions compare as plain unsigned numbers, ordering by major, then minor, then
        // build. kNotReported is above every target, so a part the printer does not report is
        // never flagged.
        state_.needsUpdate[i] = state_.target[i] > state_.printer[i] ? 1 : 0;
        anyOlder = anyOlder || state_.needsUpdate[i] != 0;
    }
    return 0;
}

std::int32_t FirmwareUpdate::SendFirmwareParts() {
    // Cleared first, so a check or send that fails leaves no part marked as sent for the
    // verification.
    sent_.fill(false);
    if (!demo_) {
        bool acceptable = false;
        const std::int32_t code =
            WithPrinter(printerName_, [&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
                acceptable = hvbidi_is_maintenance_mode_acceptable(p, e);
            });
        if (code != 0)
            return code;
        if (!acceptable)
            return kUnexpected;
    }

    // Every record carries the main part's target version, not its own part's.
    const std::uint32_t version = package_.MainTargetVersion();
    std::vector<std::vector<std::uint8_t>> buffers;
    // At most one buffer is pushed per part, so this capacity is never exceeded and the pointers
    // stay valid.
    buffers.reserve(kPartCount);  // the records point into these
    std::vector<hvbidi_firmware_part> records;
    for (std::size_t i = 0; i < kPartCount; ++i) {
        if (state_.needsUpdate[i] == 0)
            continue;
        // The printer refuses an empty part; a block that cannot be read whole is not sent.
        const std::uint32_t offset = package_.ReadHeaderWord(kParts[i].offsetWord);
        const std::uint32_t size = package_.ReadHeaderWord(kParts[i].sizeWord);
        // One unreadable part ends the whole update, including the blocks already loaded before
        // it.
        auto block = size != 0 ? package_.LoadBlock(offset, size) : std::nullopt;
        if (!block)
            return kIoError;
        buffers.push_back(std::move(*block));
        records.push_back({kParts[i].type, 0, version, size, buffers.back().data()});
    }
    // In demonstration mode, or with nothing flagged, success is returned without any library call
    // and sent_ stays all false.
    if (demo_ || records.empty())
        return 0;

    const std::int32_t code =
        WithPrinter(printerName_, [&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
            hvbidi_update_firmware(p, records.data(), records.size(), e);
        });
    // sent_ mirrors the flags only after the library accepted the update.
    if (code == 0) {
        for (std::size_t i = 0; i < kPartCount; ++i)
            sent_[i] = state_.needsUpdate[i] != 0;
    }
    return code;
}

void FirmwareUpdate::ListParts(bool flagged, std::u16string& names,
                               std::u16string& versions) const {
    names.clear();
    versions.clear();
    for (std::size_t i = 0; i < kPartCount; ++i) {
        // A part the printer does not report appears in neither list, even when it is flagged or
        // up to date.
        if ((state_.needsUpdate[i] != 0) != flagged || state_.printer[i] == kNotReported)
            continue;
        names += u"    " + Text(kParts[i].nameId) + u"\r\n";
        versions +=
            VersionText(state_.printer[i]) + u" -> " + VersionText(state_.target[i]) + u"\r\n";
    }
}

void FirmwareUpdate::ListPartsToUpdate(std::u16string& names, std::u16string& versions) const {
    ListParts(true, names, versions);
}

void FirmwareUpdate::ListPartsUpToDate(std::u16string& names, std::u16string& versions) const {
    ListParts(false, names, versions);
}

void FirmwareUpdate::UpdateListTexts(std::u16string& names, std::u16string& versions) const {
    std::u16string updateNames, updateVersions, keptNames, keptVersions;
    ListPartsToUpdate(updateNames, updateVersions);
    ListPartsUpToDate(keptNames, keptVersions);
    // versions begins with a blank line, and the kept block with two, so each version line sits
    // beside its name when the two texts are shown next to each other.
    names = Text(msg::kStartUpdate) + u"\r\n" + updateNames;
    versions = u"\r\n" + updateVersions;
    if (!keptNames.empty()) {
        names += u"\r\n" + Text(msg::kNotUpdated) + u"\r\n" + keptNames;
        versions += u"\r\n\r\n" + keptVersions;
    }
}

PageOutcome FirmwareUpdate::NextOnPrinterPage(bool ctrlShift) {
    bool matches = true;
    std::int32_t code = 0;
    // Ctrl+Shift skips the model check and leaves matches true, so the comparison still runs.
    if (!ctrlShift)
        code = CheckPrinterModel(matches);
    bool anyOlder = true;
    if (code == 0 && matches)
        code = ComparePartVersions(anyOlder);
    if (const std::uint32_t busy = BusyOrCommErrorMessage(code))
        return Stay(busy, code, true);
    if (const std::uint32_t fatal = FatalErrorMessage(code))
        return GoTo(kFinishPage, fatal, true);
    if (matches)
        return anyOlder ? GoTo(kConfirmPage) : GoTo(kFinishPage, msg::kNothingOlder, false);
    // A different model stays on the page with code 0 and Next disabled.
    return Stay(msg::kOtherModel, 0, false);
}

PageOutcome FirmwareUpdate::NextOnConfirmPage() {
    const std::int32_t code = SendFirmwareParts();
    if (const std::uint32_t busy = BusyOrCommErrorMessage(code))
        return Stay(busy, code, true);
    if (const std::uint32_t fatal = FatalErrorMessage(code))
        return GoTo(kFinishPage, fatal, true);
    return GoTo(kRestartPage);
}

PageOutcome FirmwareUpdate::NextOnRestartPage() {
    if (demo_)
        return GoTo(kFinishPage);
    bool anyOlder = false;
    // Runs the same comparison again, so busy codes keep the user on the page to retry, while any
    // other error counts as a failed update.
    const std::int32_t code = ComparePartVersions(anyOlder);
    if (const std::uint32_t busy = BusyOrCommErrorMessage(code))
        return Stay(busy, code, true);
    // A part that went out must come back reported and at least at its target; one the
    // printer no longer reports was lost, not updated.
    bool lost = false;
    // A part that went out and is now unreported reads as kNotReported, which the comparison never
    // flags, so only this check catches it.
    for (std::size_t i = 0; i < kPartCount; ++i)
        lost = lost || (sent_[i] && state_.printer[i] == kNotReported);
    if (code != 0 || anyOlder || lost)
        return GoTo(kFinishPage, msg::kUpdateFailed, true);
    return GoTo(kFinishPage);
}

}  // namespace firmup
