// The command layer: one method per printer operation over one printer object, each running
// the same pattern of command id, fresh connector, request packet, exchange and answer record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "commands/command_support.h"
#include "commands/printer.h"
#include "platform/bytes.h"
#include "protocol/packet.h"
#include "protocol/reply.h"

// Each command family has its records, decoders and Make...Command builders in
// commands/<family>.h (which never includes this header), its methods declared in the class
// below and defined in commands/<family>.cpp with the Run helpers.
#include "commands/adjustment_commands.h"
#include "commands/eeprom_commands.h"
#include "commands/identity_commands.h"
#include "commands/log_commands.h"
#include "commands/maintenance.h"
#include "commands/network_commands.h"
#include "commands/realtime_commands.h"
#include "commands/status_commands.h"
#include "commands/time_commands.h"

namespace HvBidi {

class Bidi {
  public:
    // The steady clock's time since its epoch; a seam so that tests can fix the command id.
    using SteadyNow = std::function<std::chrono::nanoseconds()>;
    // Builds the request packet of one command for the command id it is given.
    using PacketBuilder = std::function<Packet(std::uint32_t command_id)>;

    // Refers to the printer, which must outlive this object; owns nothing else.
    explicit Bidi(Printer& printer);
    Bidi(Printer& printer, SteadyNow now);

    Printer& printer() const { return printer_; }

    // The id of a command starting now; read once per command.
    std::uint32_t NextCommandId() const;

    // ---- The generic run, for every command method ----
    // Each takes the id from the clock once, makes a fresh connector that it releases on every
    // way out, builds the packet and exchanges it.

    // Every reply packet that carries the request's id, in received order.
    std::vector<ReplyPacket> Run(const PacketBuilder& build) const;
    // Every record of the matching reply packets, handed over as each is read.
    void RunEachRecord(const PacketBuilder& build, const RecordCallback& callback) const;
    // The data of every record of the matching reply packets, in chunks.
    void RunEachChunk(const PacketBuilder& build, const ChunkCallback& callback) const;

    // The result code of the first record with `reply_tag` (bytes 0-3, big-endian); no such
    // record, or one shorter than `minimum`, raises 1006.
    std::int32_t RunForResult(const PacketBuilder& build, std::uint16_t reply_tag,
                              std::size_t minimum = kResultReplyMinimum) const;

    // The first record with `reply_tag` decoded by `decode(hv::bytes::Bytes)`, which checks its
    // own minimum length; no such record raises 1006.
    template <class Decode>
    auto RunAndDecode(const PacketBuilder& build, std::uint16_t reply_tag, Decode&& decode) const {
        const std::vector<ReplyPacket> replies = Run(build);
        const Command& answer = AnswerRecord(replies, reply_tag);
        return std::forward<Decode>(decode)(hv::bytes::Bytes(answer.data));
    }

    // ---- Command families ----

    // Maintenance commands. Each returns the printer's result code without checking it; the two
    // input-check fetches return the decoded record, whose first member is the result code.
    std::int32_t UpdateRealtimeClock(std::int64_t clock) const;
    std::int32_t BackupEeprom() const;
    std::int32_t RestoreEeprom() const;
    std::int32_t UpdateTemperatureSensorCorrection(std::int16_t correction) const;
    std::int32_t ExecuteCapOperationHvq2(const ValuePair& values) const;
    std::int32_t ExecuteCapOperationHvq9(const ValuePair& values) const;
    std::int32_t MoveCarriageUnit(const CarriageMove& values) const;
    std::int32_t ResetHistoryInformation(std::int32_t value) const;
    std::int32_t UpdateAssemblyFlag(std::uint8_t flag) const;
    std::int32_t UpdateWhiteInkPauseFlags(std::uint8_t flags) const;
    std::int32_t UpdateInitialInkInstallationFlags(const InkInstallationFlags& flags) const;
    std::int32_t Update18DigitCode(std::string_view code) const;
    std::int32_t UpdateSerialNumber(std::string_view serial_number) const;
    std::int32_t UpdateMacAddress(const MacAddress& address) const;
    std::int32_t ActivatePreventiveMaintenance(const PreventiveMaintenanceActivation& values) const;
    std::int32_t ShowPreventiveMaintenanceMenu(std::int32_t value) const;
    std::int32_t ResetPreventiveMaintenance(std::int32_t value) const;
    std::int32_t ResetCleaningReplacementParts(const ValuePair& values) const;
    std::int32_t UpdatePrinterModelHvq9(std::int32_t value) const;
    std::int32_t UpdateInputOutputCheckMode(std::int32_t value) const;
    InputCheck FetchInputCheck(std::int32_t value) const;
    std::int32_t UpdateOutputCheck(const ValuePair& values) const;
    std::int32_t ExecuteCapOperationOutputCheck(std::int32_t value) const;
    std::int32_t MovePlatenUnit(std::int32_t value) const;
    std::int32_t ExecuteFlushingHvq9(const FlushingValues& values) const;
    std::int32_t UpdateHeadVoltage(const HeadVoltage& values) const;
    std::int32_t UpdateInputOutputCheckModeHvq500(std::int32_t value) const;
    InputCheckHvq500 FetchInputCheckHvq500(std::int32_t value) const;
    std::int32_t UpdateOutputCheckHvq500(const ValuePair& values) const;

    // Status, firmware, identifiers and ink. The record-returning fetches hand back the printer's
    // result code for the caller to check; the updates, the serial number, the combined status and
    // the ink-cartridge status raise a non-zero result code themselves.
    PrinterStatus FetchPrinterStatus() const;
    FirmwareVersion FetchFirmwareVersion() const;
    FirmwareVersionHvq9 FetchFirmwareVersionForHvq9() const;
    FirmwareVersionHvq500 FetchFirmwareVersionForHvq500() const;
    // `parts` points at `count` readable records; every part is checked before anything is sent.
    void UpdateFirmware(const hvbidi_firmware_part* parts, std::uint64_t count) const;
    void UpdateFirmwareHvq500(const hvbidi_firmware_part* parts, std::uint64_t count) const;
    // The serialised combined status document.
    std::string FetchStatus() const;
    std::string FetchSerialNumber() const;
    Identifiers FetchIdentifiers() const;
    InkVersions FetchInkVersions() const;
    // The serialised ink-cartridge document.
    std::string FetchInkCartridgeStatus() const;

    // Realtime and live status queries. The Fetch methods return the record with its result byte
    // unexamined; the Json operations raise a non-zero result byte as the error code, decode the
    // record and return the serialised document.
    RawStatus FetchRealtimeStatus() const;
    RawStatus FetchRealtimeStatusEx() const;
    RawStatus FetchRealtimeStatusHvq9() const;
    RawStatus FetchRealtimeStatusHvq9lx() const;
    RawStatus FetchRealtimeStatusHvq9lxEnhance() const;
    RawStatus FetchRealtimeStatusHvq500() const;
    RawStatus FetchRealtimeStatusHvq500Ex() const;
    RawStatus FetchLiveStatus() const;
    RawStatus FetchLiveStatusHvq9() const;
    RawStatus FetchLiveStatusHvq9lx() const;
    RawStatus FetchLiveStatusHvq9lxEnhance() const;
    RawStatus FetchLiveStatusHvq500() const;

    std::string FetchRealtimeStatusJson() const;
    std::string FetchRealtimeStatusExJson() const;
    std::string FetchRealtimeStatusHvq9Json() const;
    std::string FetchRealtimeStatusHvq9lxJson() const;
    std::string FetchRealtimeStatusHvq9lxEnhanceJson() const;
    std::string FetchRealtimeStatusHvq500Json() const;
    std::string FetchRealtimeStatusHvq500ExJson() const;
    std::string FetchLiveStatusJson() const;
    std::string FetchLiveStatusHvq9Json() const;
    std::string FetchLiveStatusHvq9lxJson() const;
    std::string FetchLiveStatusHvq9lxEnhanceJson() const;
    std::string FetchLiveStatusHvq500Json() const;

    // Adjustment commands. Each returns the printer's result code without checking it.
    std::int32_t UpdatePrintHeadSerialNumber(const HeadSerialNumber& args) const;
    std::int32_t UpdatePrintHeadSerialNumberWithIndex(const IndexedHeadSerialNumber& args) const;
    std::int32_t UpdateVRating(const HeadVRating& args) const;
    std::int32_t UpdateVRatingWithIndex(const IndexedVRating& args) const;
    std::int32_t UpdateVRatingWithIndexHvq500(const IndexedVRating& args) const;
    std::int32_t UpdateVRatingAdjustment(const VRatingAdjustment& args) const;
    std::int32_t UpdateFiringAdjustment(const FiringAdjustment& args) const;
    std::int32_t UpdateFiringAdjustmentWithIndex(const IndexedFiringAdjustment& args) const;
    std::int32_t UpdateWhiteColorAlignment(const WhiteAlignment& args) const;
    std::int32_t UpdateWhiteSpecialAlignment(const WhiteAlignment& args) const;
    std::int32_t UpdateHeadsAlignment(const HeadsAlignment& args) const;
    std::int32_t ExecuteCarriageSpeedAdjustment(std::uint8_t flag) const;
    std::int32_t UpdateCarriageRoundTripMisalignmentCorrection(
        const RoundTripCorrection& args) const;
    std::int32_t UpdateBeltPitchPrintHeadLengthCorrection(const BeltPitchValues& values) const;
    std::int32_t UpdateBeltPitchPrintHeadLengthCorrectionMaxroll(
        const BeltPitchMaxroll& args) const;
    std::int32_t UpdateBeltPitchPrintHeadLengthCorrectionHvq500(const BeltPitchHvq500& args) const;

    // Clock and schedule commands. The updates other than the polyester one return the result code
    // without checking it, and so do the schedule and extension fetches in their records; the clock
    // and polyester fetches raise a non-zero result and return their document text.
    std::int32_t UpdateLocalTime(std::int64_t time) const;
    std::string FetchLocalTime() const;
    std::int32_t UpdateCirculationSchedule(const hvbidi_circulation_schedule_tag& schedule) const;
    CirculationScheduleReply FetchCirculationSchedule() const;
    std::int32_t UpdateHumidifySchedule(const hvbidi_humidify_schedule_tag& schedule) const;
    HumidifyScheduleReply FetchHumidifySchedule() const;
    std::int32_t UpdateHumidifyExtension(std::int32_t value) const;
    HumidifyExtensionReply FetchHumidifyExtension() const;
    void UpdatePolyesterPrintingExpirationTime(const PolyesterPrintingTimes& times) const;
    std::string FetchPolyesterPrintingExpirationTime() const;

    // Log commands. Both stream the answer to the callback while it is read.
    // The log in sequence order; ending before its last record has been delivered raises 1006.
    void FetchLog(const LogDataCallback& callback) const;
    // The parts log from `start` for `count` entries, answered with a record of `expected_tag`;
    // returns the header document. A non-zero header result raises that code.
    std::string FetchPartsLogGeneric(std::uint32_t expected_tag, const PartsLogTime& start,
                                     std::uint32_t count, const LogDataCallback& callback) const;

    // Network configuration commands. The updates return the result code without checking it; the
    // configuration fetch leaves its result code to the caller.
    std::int32_t UpdateIpAddressConfiguration(IpAddressConfiguration value) const;
    IpAddressConfigurationReply FetchIpAddressConfiguration() const;
    std::int32_t UpdateIpv4Address(const Ipv4Settings& settings) const;
    std::int32_t UpdateHostname(std::string_view hostname) const;

    // EEPROM block and printer operation commands. The three EEPROM operations raise a non-zero
    // result code themselves; the others return it.
    std::int32_t IsMaintenanceModeAcceptable() const;
    std::vector<EepromBlockInfo> ListEepromBlocks() const;
    EepromBlock LoadEepromBlockData(std::int32_t block_id) const;
    void StoreEepromBlockData(const EepromBlockView& block) const;
    std::int32_t EmulatePressingPushButton(std::int32_t button) const;
    StartPrintReply StartPrint(hv::bytes::Bytes data) const;
    std::int32_t AdjustPlatenHeight(std::int32_t a, std::int32_t b) const;
    std::int32_t DrivePlatenUnit(std::int32_t a) const;

    // Printer identity. A printer opened by network address has no driver to ask and gives two
    // unknown models without any query.
    DeviceInfo GetDeviceInfo() const;

  private:
    Printer& printer_;
    SteadyNow now_;
};

}  // namespace HvBidi
