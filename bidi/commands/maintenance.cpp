/*
 * Builds the request packets for printer maintenance commands, and gives Bidi one method per
 * command that sends it and returns the answer. Every builder lays its values into a zero-filled
 * payload of fixed size, as single low bytes, big-endian words or text. Each builder wraps its
 * payload either with InMaintenanceMode or with Alone. Each method hands a builder that takes the
 * request id to RunForResult, together with the reply tag to expect. The two input-check fetches
 * use RunAndDecode with a parser instead.
 */
#include "commands/maintenance.h"

#include <string_view>
#include <utility>
#include <vector>

#include "commands/bidi.h"
#include "commands/command_support.h"
#include "platform/bytes.h"

namespace HvBidi {

namespace {

using Payload = std::vector<std::uint8_t>;

// Request and reply tags.
enum : std::uint16_t {
    // Some numbers appear twice, for an unrelated request and reply: 41, 47, 54 and 55. The
    // unnamed enum allows this. When pairing a command with its reply, go by the names, not the
    // numbers.
    kFlushingHvq9Tag = 21,
    kRealtimeClockTag = 29,
    kRealtimeClockReply = 33,
    kHistoryReply = 36,
    kMoveCarriageTag = 41,
    // Shares 41 with kMoveCarriageTag. That one is sent, while this one is the reply
    // UpdateTemperatureSensorCorrection waits for.
    kTemperatureReply = 41,
    kFlushingHvq9Reply = 42,
    kMoveCarriageReply = 43,
    kCapOperationReply = 44,
    kCapOperationHvq2Tag = 47,
    kMovePlatenReply = 47,
    kBackupEepromReply = 49,
    kRestoreEepromReply = 50,
    kHeadVoltageReply = 53,
    kTemperatureTag = 54,
    kAssemblyFlagReply = 54,
    kCapOperationHvq9Tag = 55,
    kWhiteInkPauseReply = 55,
    kInitialInkReply = 56,
    k18DigitCodeReply = 57,
    kSerialNumberReply = 58,
    kMacAddressReply = 59,
    kHistoryTag = 66,
    kMovePlatenTag = 68,
    kBackupEepromTag = 69,
    kRestoreEepromTag = 70,
    kHeadVoltageTag = 73,
    kActivatePmReply = 90,
    kShowPmMenuReply = 91,
    kResetPmReply = 92,
    kAssemblyFlagTag = 102,
    kWhiteInkPauseTag = 103,
    kInitialInkTag = 104,
    k18DigitCodeTag = 105,
    kSerialNumberTag = 106,
    kMacAddressTag = 107,
    kPrinterModelHvq9Reply = 109,
    kCleaningPartsReply = 113,
    kActivatePmTag = 138,
    kShowPmMenuTag = 139,
    kResetPmTag = 140,
    kPrinterModelHvq9Tag = 163,
    kCleaningPartsTag = 170,
    // The check commands are answered with their own tag.
    kCheckModeTag = 177,
    kInputCheckTag = 178,
    kOutputCheckTag = 179,
    kCapOutputCheckTag = 180,
    kCheckModeHvq500Tag = 197,
    kInputCheckHvq500Tag = 198,
    kOutputCheckHvq500Tag = 199,
};

// The text is exactly 16 characters. Copied at byte 16 of the 32-byte history payload, it fills
// bytes 16 to 31 with no terminating zero.
constexpr std::string_view kInitializeRecord = "InitializeRecord";

// The maintenance-mode record first, then the command's own.
// The command's own record alone.
Packet Alone(std::uint32_t id, std::uint16_t tag, Payload payload) {
    // The packet carries only the command's own record, unlike InMaintenanceMode, which the other
    // builders use. The check commands are built this way.
    return Packet::Request(id).Add(tag, std::move(payload));
}

// A payload whose first bytes are the low bytes of the values given.
Payload LowBytes(std::size_t size, std::initializer_list<std::int64_t> values) {
    // LowBytes(8, {0x1234, 5}) gives 34 05 followed by six zeros. Each value keeps only its low
    // byte, and there must be no more values than size.
    Payload p = ZeroPayload(size);
    std::size_t at = 0;
    for (const std::int64_t v : values) {
        PutU8(p, at++, LowByte(v));
    }
    return p;
}

Payload Text(std::size_t size, std::string_view text) {
    // PutText gets kIdentifierTextSize as the field size, not size. Bytes it does not write stay
    // zero.
    Payload p = ZeroPayload(size);
    PutText(p, 0, kIdentifierTextSize, text);
    return p;
}

}  // namespace

// ---- Builders ----

Packet MakeUpdateRealtimeClockCommand(std::int64_t clock, std::uint32_t id) {
    // Only the low 32 bits of clock are sent, big-endian in bytes 0-3, so a clock of -1 becomes FF
    // FF FF FF. Bytes 4-7 stay zero.
    Payload p = ZeroPayload(8);
    PutBE32(p, 0, static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock)));
    return InMaintenanceMode(id, kRealtimeClockTag, std::move(p));
}

Packet MakeBackupEepromCommand(std::uint32_t id) {
    return InMaintenanceMode(id, kBackupEepromTag, ZeroPayload(8));
}

Packet MakeRestoreEepromCommand(std::uint32_t id) {
    return InMaintenanceMode(id, kRestoreEepromTag, ZeroPayload(8));
}

Packet MakeUpdateTemperatureSensorCorrectionCommand(std::int16_t correction, std::uint32_t id) {
    // Low byte first: this field is the one little-endian value of the family.
    const auto v = static_cast<std::uint16_t>(correction);
    return InMaintenanceMode(id, kTemperatureTag, LowBytes(8, {v, v >> 8}));
}

Packet MakeExecuteCapOperationHvq2Command(const ValuePair& values, std::uint32_t id) {
    // The low bytes of first and second go at bytes 0 and 1 of 16. The Hvq9 builder below has the
    // same layout and differs only in its tag.
    return InMaintenanceMode(id, kCapOperationHvq2Tag, LowBytes(16, {values.first, values.second}));
}

Packet MakeExecuteCapOperationHvq9Command(const ValuePair& values, std::uint32_t id) {
    return InMaintenanceMode(id, kCapOperationHvq9Tag, LowBytes(16, {values.first, values.second}));
}

Packet MakeMoveCarriageUnitCommand(const CarriageMove& values, std::uint32_t id) {
    // The printer reads byte 2 inverted: 0 when the flag is set.
    return InMaintenanceMode(id, kMoveCarriageTag,
                             LowBytes(16, {values.first, values.second, values.flag ? 0 : 1}));
}

Packet MakeResetHistoryInformationCommand(std::int32_t value, std::uint32_t id) {
    // Byte 0 holds the low byte of value, bytes 1 to 15 stay zero, and the 16-character text fills
    // bytes 16 to 31.
    Payload p = LowBytes(32, {value});
    PutBytes(p, 16,
             hv::bytes::Bytes(reinterpret_cast<const std::uint8_t*>(kInitializeRecord.data()),
                              kInitializeRecord.size()));
    return InMaintenanceMode(id, kHistoryTag, std::move(p));
}

Packet MakeUpdateAssemblyFlagCommand(std::uint8_t flag, std::uint32_t id) {
    // The flag goes in byte 0 of a 16-byte payload. The white-ink pause builder uses the same
    // layout under its own tag.
    return InMaintenanceMode(id, kAssemblyFlagTag, LowBytes(16, {flag}));
}

Packet MakeUpdateWhiteInkPauseFlagsCommand(std::uint8_t flags, std::uint32_t id) {
    return InMaintenanceMode(id, kWhiteInkPauseTag, LowBytes(16, {flags}));
}

Packet MakeUpdateInitialInkInstallationFlagsCommand(const InkInstallationFlags& flags,
                                                    std::uint32_t id) {
    Payload p = ZeroPayload(16);
    // The flags' bytes are copied from byte 0 onward, and the rest of the 16 bytes stay zero.
    PutBytes(p, 0, flags);
    return InMaintenanceMode(id, kInitialInkTag, std::move(p));
}

Packet MakeUpdate18DigitCodeCommand(std::string_view code, std::uint32_t id) {
    return InMaintenanceMode(id, k18DigitCodeTag, Text(32, code));
}

Packet MakeUpdateSerialNumberCommand(std::string_view serial_number, std::uint32_t id) {
    return InMaintenanceMode(id, kSerialNumberTag, Text(32, serial_number));
}

Packet MakeUpdateMacAddressCommand(const MacAddress& address, std::uint32_t id) {
    Payload p = ZeroPayload(8);
    // The address bytes start at byte 0 of an 8-byte payload.
    PutBytes(p, 0, address);
    return InMaintenanceMode(id, kMacAddressTag, std::move(p));
}

Packet MakeActivatePreventiveMaintenanceCommand(const PreventiveMaintenanceActivation& values,
                                                std::uint32_t id) {
    // Byte 0 holds the low byte of value. Byte 1 is 1 when flag is set and 2 when it is not, so
    // neither state is sent as zero.
    return InMaintenanceMode(id, kActivatePmTag, LowBytes(8, {values.value, values.flag ? 1 : 2}));
}

Packet MakeShowPreventiveMaintenanceMenuCommand(std::int32_t value, std::uint32_t id) {
    return InMaintenanceMode(id, kShowPmMenuTag, LowBytes(8, {value}));
}

Packet MakeResetPreventiveMaintenanceCommand(std::int32_t value, std::uint32_t id) {
    return InMaintenanceMode(id, kResetPmTag, LowBytes(8, {value}));
}

Packet MakeResetCleaningReplacementPartsCommand(const ValuePair& values, std::uint32_t id) {
    return InMaintenanceMode(id, kCleaningPartsTag, LowBytes(16, {values.first, values.second}));
}

Packet MakeUpdatePrinterModelHvq9Command(std::int32_t value, std::uint32_t id) {
    // Only the lowest and the highest byte travel, at bytes 0 and 3.
    const auto v = static_cast<std::uint32_t>(value);
    // 0x12345678 gives a payload starting 78 00 00 12; bytes 1 and 2 stay zero.
    Payload p = ZeroPayload(16);
    PutU8(p, 0, LowByte(v));
    PutU8(p, 3, LowByte(v >> 24));
    return InMaintenanceMode(id, kPrinterModelHvq9Tag, std::move(p));
}

Packet MakeUpdateInputOutputCheckModeCommand(std::int32_t value, std::uint32_t id) {
    // Sent alone and answered under kCheckModeTag itself. The other check builders follow the same
    // pattern, each with its own tag.
    return Alone(id, kCheckModeTag, LowBytes(8, {value}));
}

Packet MakeFetchInputCheckCommand(std::int32_t value, std::uint32_t id) {
    return Alone(id, kInputCheckTag, LowBytes(8, {value}));
}

Packet MakeUpdateOutputCheckCommand(const ValuePair& values, std::uint32_t id) {
    return Alone(id, kOutputCheckTag, LowBytes(8, {values.first, values.second}));
}

Packet MakeExecuteCapOperationOutputCheckCommand(std::int32_t value, std::uint32_t id) {
    return Alone(id, kCapOutputCheckTag, LowBytes(8, {value}));
}

Packet MakeMovePlatenUnitCommand(std::int32_t value, std::uint32_t id) {
    return InMaintenanceMode(id, kMovePlatenTag, LowBytes(16, {value}));
}

Packet MakeExecuteFlushingHvq9Command(const FlushingValues& values, std::uint32_t id) {
    // a travels as its three low bytes, lowest first; c and e big-endian.
    const auto a = static_cast<std::uint32_t>(values.a);
    // For a = 0x0A0B0C the payload starts 0C 0B 0A, followed by the low byte of b at byte 3. c
    // goes big-endian in bytes 6-7, d in byte 11 and e big-endian in bytes 14-15. The gaps stay
    // zero.
    Payload p = LowBytes(16, {a, a >> 8, a >> 16, values.b});
    PutBE16(p, 6, static_cast<std::uint16_t>(values.c));
    PutU8(p, 11, values.d);
    PutBE16(p, 14, static_cast<std::uint16_t>(values.e));
    return InMaintenanceMode(id, kFlushingHvq9Tag, std::move(p));
}

Packet MakeUpdateHeadVoltageCommand(const HeadVoltage& values, std::uint32_t id) {
    Payload p = ZeroPayload(16);
    // a goes as big-endian 32 bits in bytes 0-3, bytes 4-5 stay zero, and b goes as big-endian 16
    // bits in bytes 6-7.
    PutBE32(p, 0, static_cast<std::uint32_t>(values.a));
    PutBE16(p, 6, static_cast<std::uint16_t>(values.b));
    return InMaintenanceMode(id, kHeadVoltageTag, std::move(p));
}

Packet MakeUpdateInputOutputCheckModeHvq500Command(std::int32_t value, std::uint32_t id) {
    return Alone(id, kCheckModeHvq500Tag, LowBytes(8, {value}));
}

Packet MakeFetchInputCheckHvq500Command(std::int32_t value, std::uint32_t id) {
    return Alone(id, kInputCheckHvq500Tag, LowBytes(8, {value}));
}

Packet MakeUpdateOutputCheckHvq500Command(const ValuePair& values, std::uint32_t id) {
    return Alone(id, kOutputCheckHvq500Tag, LowBytes(8, {values.first, values.second}));
}

// ---- Methods ----

std::int32_t Bidi::UpdateRealtimeClock(std::int64_t clock) const {
    // RunForResult gets a builder that takes the request id, plus the reply tag to expect. The
    // method returns whatever int32 RunForResult yields.
    return RunForResult([&](std::uint32_t id) { return MakeUpdateRealtimeClockCommand(clock, id); },
                        kRealtimeClockReply);
}

std::int32_t Bidi::BackupEeprom() const {
    // This builder needs nothing but the id, so the function itself is passed with no lambda. The
    // restore method below works the same way.
    return RunForResult(MakeBackupEepromCommand, kBackupEepromReply);
}

std::int32_t Bidi::RestoreEeprom() const {
    return RunForResult(MakeRestoreEepromCommand, kRestoreEepromReply);
}

std::int32_t Bidi::UpdateTemperatureSensorCorrection(std::int16_t correction) const {
    // Waits for kTemperatureReply, whose number equals kMoveCarriageTag; only the name links this
    // request to its reply.
    return RunForResult(
        [&](std::uint32_t id) {
            return MakeUpdateTemperatureSensorCorrectionCommand(correction, id);
        },
        kTemperatureReply);
}

std::int32_t Bidi::ExecuteCapOperationHvq2(const ValuePair& values) const {
    // Both cap-operation variants wait for the same reply tag. Only the request tag differs
    // between them.
    return RunForResult(
        [&](std::uint32_t id) { return MakeExecuteCapOperationHvq2Command(values, id); },
        kCapOperationReply);
}

std::int32_t Bidi::ExecuteCapOperationHvq9(const ValuePair& values) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeExecuteCapOperationHvq9Command(values, id); },
        kCapOperationReply);
}

std::int32_t Bidi::MoveCarriageUnit(const CarriageMove& values) const {
    return RunForResult([&](std::uint32_t id) { return MakeMoveCarriageUnitCommand(values, id); },
                        kMoveCarriageReply);
}

std::int32_t Bidi::ResetHistoryInformation(std::int32_t value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeResetHistoryInformationCommand(value, id); },
        kHistoryReply);
}

std::int32_t Bidi::UpdateAssemblyFlag(std::uint8_t flag) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdateAssemblyFlagCommand(flag, id); },
                        kAssemblyFlagReply);
}

std::int32_t Bidi::UpdateWhiteInkPauseFlags(std::uint8_t flags) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateWhiteInkPauseFlagsCommand(flags, id); },
        kWhiteInkPauseReply);
}

std::int32_t Bidi::UpdateInitialInkInstallationFlags(const InkInstallationFlags& flags) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateInitialInkInstallationFlagsCommand(flags, id); },
        kInitialInkReply);
}

std::int32_t Bidi::Update18DigitCode(std::string_view code) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdate18DigitCodeCommand(code, id); },
                        k18DigitCodeReply);
}

std::int32_t Bidi::UpdateSerialNumber(std::string_view serial_number) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateSerialNumberCommand(serial_number, id); },
        kSerialNumberReply);
}

std::int32_t Bidi::UpdateMacAddress(const MacAddress& address) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdateMacAddressCommand(address, id); },
                        kMacAddressReply);
}

std::int32_t Bidi::ActivatePreventiveMaintenance(
    const PreventiveMaintenanceActivation& values) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeActivatePreventiveMaintenanceCommand(values, id); },
        kActivatePmReply);
}

std::int32_t Bidi::ShowPreventiveMaintenanceMenu(std::int32_t value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeShowPreventiveMaintenanceMenuCommand(value, id); },
        kShowPmMenuReply);
}

std::int32_t Bidi::ResetPreventiveMaintenance(std::int32_t value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeResetPreventiveMaintenanceCommand(value, id); },
        kResetPmReply);
}

std::int32_t Bidi::ResetCleaningReplacementParts(const ValuePair& values) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeResetCleaningReplacementPartsCommand(values, id); },
        kCleaningPartsReply);
}

std::int32_t Bidi::UpdatePrinterModelHvq9(std::int32_t value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdatePrinterModelHvq9Command(value, id); },
        kPrinterModelHvq9Reply);
}

std::int32_t Bidi::UpdateInputOutputCheckMode(std::int32_t value) const {
    // A check command, so the reply tag it expects is the same as its request tag.
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateInputOutputCheckModeCommand(value, id); },
        kCheckModeTag);
}

InputCheck Bidi::FetchInputCheck(std::int32_t value) const {
    // RunAndDecode reads the kInputCheckTag reply and passes its data to ParseInputCheck. The
    // parsed InputCheck is returned instead of an int32.
    return RunAndDecode(
        [&](std::uint32_t id) { return MakeFetchInputCheckCommand(value, id); }, kInputCheckTag,
        [](hv::bytes::Bytes data) { return ParseInputCheck(data.data(), data.size()); });
}

std::int32_t Bidi::UpdateOutputCheck(const ValuePair& values) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdateOutputCheckCommand(values, id); },
                        kOutputCheckTag);
}

std::int32_t Bidi::ExecuteCapOperationOutputCheck(std::int32_t value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeExecuteCapOperationOutputCheckCommand(value, id); },
        kCapOutputCheckTag);
}

std::int32_t Bidi::MovePlatenUnit(std::int32_t value) const {
    // Waits for kMovePlatenReply, which shares the number 47 with kCapOperationHvq2Tag, while the
    // request goes out under kMovePlatenTag.
    return RunForResult([&](std::uint32_t id) { return MakeMovePlatenUnitCommand(value, id); },
                        kMovePlatenReply);
}

std::int32_t Bidi::ExecuteFlushingHvq9(const FlushingValues& values) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeExecuteFlushingHvq9Command(values, id); },
        kFlushingHvq9Reply);
}

std::int32_t Bidi::UpdateHeadVoltage(const HeadVoltage& values) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdateHeadVoltageCommand(values, id); },
                        kHeadVoltageReply);
}

std::int32_t Bidi::UpdateInputOutputCheckModeHvq500(std::int32_t value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateInputOutputCheckModeHvq500Command(value, id); },
        kCheckModeHvq500Tag);
}

InputCheckHvq500 Bidi::FetchInputCheckHvq500(std::int32_t value) const {
    // The Hvq500 input check is decoded in the same way, with its own tag and parser.
    return RunAndDecode(
        [&](std::uint32_t id) { return MakeFetchInputCheckHvq500Command(value, id); },
        kInputCheckHvq500Tag,
        [](hv::bytes::Bytes data) { return ParseInputCheckHvq500(data.data(), data.size()); });
}

std::int32_t Bidi::UpdateOutputCheckHvq500(const ValuePair& values) const {
    // Like the other check commands, it is answered under its own request tag.
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateOutputCheckHvq500Command(values, id); },
        kOutputCheckHvq500Tag);
}

}  // namespace HvBidi
