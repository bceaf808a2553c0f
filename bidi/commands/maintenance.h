// The maintenance commands: clock, EEPROM backup and restore, identifiers and flags, carriage,
// cap, platen and flushing operations, preventive maintenance and the input and output checks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "protocol/packet.h"
#include "reports/input_check.h"

namespace HvBidi {

// The small records of the commands that take several values, fields in argument order.
struct ValuePair {
    std::int32_t first = 0;
    std::int32_t second = 0;
};

struct CarriageMove {
    std::int32_t first = 0;
    std::int32_t second = 0;
    bool flag = false;
};

struct PreventiveMaintenanceActivation {
    std::int32_t value = 0;
    bool flag = false;
};

struct FlushingValues {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int16_t c = 0;
    std::uint8_t d = 0;
    std::int16_t e = 0;
};

struct HeadVoltage {
    std::int32_t a = 0;
    std::int16_t b = 0;
};

using InkInstallationFlags = std::array<std::uint8_t, 4>;
using MacAddress = std::array<std::uint8_t, 6>;

// The identifier texts fill this many bytes of their field; a shorter text is zero-padded.
inline constexpr std::size_t kIdentifierTextSize = 18;

// Request builders: the values and the command id in, the request packet out. Only the bits
// that the payload layout names reach the printer; no value is range-checked.
Packet MakeUpdateRealtimeClockCommand(std::int64_t clock, std::uint32_t id);
Packet MakeBackupEepromCommand(std::uint32_t id);
Packet MakeRestoreEepromCommand(std::uint32_t id);
Packet MakeUpdateTemperatureSensorCorrectionCommand(std::int16_t correction, std::uint32_t id);
Packet MakeExecuteCapOperationHvq2Command(const ValuePair& values, std::uint32_t id);
Packet MakeExecuteCapOperationHvq9Command(const ValuePair& values, std::uint32_t id);
Packet MakeMoveCarriageUnitCommand(const CarriageMove& values, std::uint32_t id);
Packet MakeResetHistoryInformationCommand(std::int32_t value, std::uint32_t id);
Packet MakeUpdateAssemblyFlagCommand(std::uint8_t flag, std::uint32_t id);
Packet MakeUpdateWhiteInkPauseFlagsCommand(std::uint8_t flags, std::uint32_t id);
Packet MakeUpdateInitialInkInstallationFlagsCommand(const InkInstallationFlags& flags,
                                                    std::uint32_t id);
// The text's first 18 bytes, zero-padded when it is shorter; nothing past its end is read.
Packet MakeUpdate18DigitCodeCommand(std::string_view code, std::uint32_t id);
Packet MakeUpdateSerialNumberCommand(std::string_view serial_number, std::uint32_t id);
Packet MakeUpdateMacAddressCommand(const MacAddress& address, std::uint32_t id);
Packet MakeActivatePreventiveMaintenanceCommand(const PreventiveMaintenanceActivation& values,
                                                std::uint32_t id);
Packet MakeShowPreventiveMaintenanceMenuCommand(std::int32_t value, std::uint32_t id);
Packet MakeResetPreventiveMaintenanceCommand(std::int32_t value, std::uint32_t id);
Packet MakeResetCleaningReplacementPartsCommand(const ValuePair& values, std::uint32_t id);
Packet MakeUpdatePrinterModelHvq9Command(std::int32_t value, std::uint32_t id);
Packet MakeUpdateInputOutputCheckModeCommand(std::int32_t value, std::uint32_t id);
Packet MakeFetchInputCheckCommand(std::int32_t value, std::uint32_t id);
Packet MakeUpdateOutputCheckCommand(const ValuePair& values, std::uint32_t id);
Packet MakeExecuteCapOperationOutputCheckCommand(std::int32_t value, std::uint32_t id);
Packet MakeMovePlatenUnitCommand(std::int32_t value, std::uint32_t id);
Packet MakeExecuteFlushingHvq9Command(const FlushingValues& values, std::uint32_t id);
Packet MakeUpdateHeadVoltageCommand(const HeadVoltage& values, std::uint32_t id);
Packet MakeUpdateInputOutputCheckModeHvq500Command(std::int32_t value, std::uint32_t id);
Packet MakeFetchInputCheckHvq500Command(std::int32_t value, std::uint32_t id);
Packet MakeUpdateOutputCheckHvq500Command(const ValuePair& values, std::uint32_t id);

}  // namespace HvBidi
