// The adjustment commands: print-head serial numbers and V-ratings, firing and alignment
// adjustments, carriage speed and round trip, belt pitch and print-head length corrections.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "protocol/packet.h"

namespace HvBidi {

// Head kinds of the adjustments.
inline constexpr std::uint8_t kColorHeads = 0;
// The three head kinds are 0, 1 and 2, so each fits the one-byte `kind` members of the records
// below.
inline constexpr std::uint8_t kWhiteHeads = 1;
inline constexpr std::uint8_t kSpecialHeads = 2;

// The serial-number field of a print head holds at most this many characters.
inline constexpr std::size_t kHeadSerialSize = 8;

// Argument records, fields in the order of the exported function's arguments.
struct HeadSerialNumber {
    // Names the head with a single 32-bit number; the indexed record below names it with a kind
    // byte and an index byte instead.
    std::int32_t head = 0;
    std::string_view serial_number;
};

// The serial number is a std::string_view and owns nothing, so the characters it points at must
// stay alive until the builder has copied them into a packet.
struct IndexedHeadSerialNumber {
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
    std::string_view serial_number;
};

struct HeadVRating {
    std::int32_t head = 0;
    std::int32_t v_rating = 0;
};

struct IndexedVRating {
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
    std::int32_t v_rating = 0;
};

// Here the selector leads and the reset byte follows; the alignment and round-trip records put the
// reset byte first, so fields must be filled by name and not by position.
struct VRatingAdjustment {
    std::uint8_t selector = 0;
    std::uint8_t reset = 0;
    std::uint8_t value1 = 0;
    std::uint8_t value2 = 0;
};

struct FiringAdjustment {
    std::uint8_t selector = 0;
    std::uint8_t kind = 0;
    std::uint8_t reset = 0;
    // The `{}` initialiser makes the four values zero bytes unless they are set.
    std::array<std::uint8_t, 4> values{};
};

struct IndexedFiringAdjustment {
    std::uint8_t selector = 0;
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
    std::uint8_t reset = 0;
    std::array<std::uint8_t, 4> values{};
};

// White-to-colour and white-to-special alignments.
struct WhiteAlignment {
    // Both white alignments, to colour and to special, take this same record.
    std::uint8_t reset = 0;
    std::uint8_t selector = 0;
    std::uint8_t value1 = 0;
    std::uint8_t value2 = 0;
};

struct HeadsAlignment {
    std::uint8_t reset = 0;
    std::uint8_t selector = 0;
    std::uint8_t kind = 0;
    std::uint8_t value = 0;
};

struct RoundTripCorrection {
    std::uint8_t reset = 0;
    std::uint8_t value1 = 0;
    std::uint8_t value2 = 0;
};

using BeltPitchValues = std::array<std::uint8_t, 4>;

// Adds a reset byte to the same four values that the plain belt-pitch builder takes on their own.
struct BeltPitchMaxroll {
    std::uint8_t reset = 0;
    BeltPitchValues values{};
};

struct BeltPitchHvq500 {
    std::uint8_t reset = 0;
    // Eight values, twice as many as the other belt-pitch records carry.
    std::array<std::uint8_t, 8> values{};
};

// Builders: arguments are checked here, before anything is sent; a failing check raises 1000.
Packet MakeUpdatePrintHeadSerialNumberCommand(const HeadSerialNumber& args, std::uint32_t id);
Packet MakeUpdatePrintHeadSerialNumberWithIndexCommand(const IndexedHeadSerialNumber& args,
                                                       std::uint32_t id);
Packet MakeUpdateVRatingCommand(const HeadVRating& args, std::uint32_t id);
Packet MakeUpdateVRatingWithIndexCommand(const IndexedVRating& args, std::uint32_t id);
// Takes the same indexed record as the builder above, so the two differ only in the packet they
// build.
Packet MakeUpdateVRatingWithIndexHvq500Command(const IndexedVRating& args, std::uint32_t id);
Packet MakeUpdateVRatingAdjustmentCommand(const VRatingAdjustment& args, std::uint32_t id);
Packet MakeUpdateFiringAdjustmentCommand(const FiringAdjustment& args, std::uint32_t id);
Packet MakeUpdateFiringAdjustmentWithIndexCommand(const IndexedFiringAdjustment& args,
                                                  std::uint32_t id);
Packet MakeUpdateWhiteColorAlignmentCommand(const WhiteAlignment& args, std::uint32_t id);
Packet MakeUpdateWhiteSpecialAlignmentCommand(const WhiteAlignment& args, std::uint32_t id);
Packet MakeUpdateHeadsAlignmentCommand(const HeadsAlignment& args, std::uint32_t id);
// The one builder here that takes a bare flag and no record.
Packet MakeExecuteCarriageSpeedAdjustmentCommand(std::uint8_t flag, std::uint32_t id);
Packet MakeUpdateCarriageRoundTripMisalignmentCorrectionCommand(const RoundTripCorrection& args,
                                                                std::uint32_t id);
// Takes only the four values, with no reset byte, unlike the Maxroll and Hvq500 variants below.
Packet MakeUpdateBeltPitchPrintHeadLengthCorrectionCommand(const BeltPitchValues& values,
                                                           std::uint32_t id);
Packet MakeUpdateBeltPitchPrintHeadLengthCorrectionMaxrollCommand(const BeltPitchMaxroll& args,
                                                                  std::uint32_t id);
Packet MakeUpdateBeltPitchPrintHeadLengthCorrectionHvq500Command(const BeltPitchHvq500& args,
                                                                 std::uint32_t id);

}  // namespace HvBidi
