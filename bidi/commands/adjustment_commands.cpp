/*
 * Builds and runs the printer's adjustment commands, each sent in maintenance mode. Each
 * Make…Command checks whichever arguments it validates and writes them into a zero-filled payload
 * of fixed length (8, 12 or 16 bytes), as single bytes or as big-endian words. It then wraps the
 * payload with InMaintenanceMode under its request tag and the caller's id. Each Bidi method hands
 * RunForResult a builder that takes that id, plus the reply tag it expects, and returns the result
 * code. Several requests share a reply tag, and tag 118 carries both the 8-byte maxroll form and
 * the 16-byte HVQ500 form.
 */
#include "commands/adjustment_commands.h"

#include <utility>
#include <vector>

#include "commands/bidi.h"
#include "commands/command_support.h"
#include "error/error.h"

namespace HvBidi {

namespace {

using Payload = std::vector<std::uint8_t>;

// Request tags come first, then the reply tags RunForResult waits for. The two sets overlap in
// value (62 is both kWhiteSpecialTag and kBeltPitchReply), so a number has meaning only together
// with its role.
enum : std::uint16_t {
    kFiringTag = 46,
    kFiringWithIndexTag = 48,
    kVRatingWithIndexTag = 49,
    kSerialWithIndexTag = 50,
    kCarriageSpeedTag = 53,
    kWhiteSpecialTag = 62,
    kWhiteColorTag = 63,
    kVRatingTag = 72,
    kRoundTripTag = 109,
    kBeltPitchTag = 114,
    kVRatingAdjustmentTag = 116,
    kBeltPitchMaxrollTag = 118,  // also the HVQ500 form, with its own length and answer
    kSerialTag = 136,
    kHeadsAlignmentTag = 157,

    kFiringReply = 34,
    kAlignmentReply = 35,
    kCarriageSpeedReply = 40,
    kVRatingReply = 52,
    kRoundTripReply = 61,
    kBeltPitchReply = 62,
    kBeltPitchHvq500Reply = 67,
    kSerialReply = 88,
    kVRatingAdjustmentReply = 97,
    kHeadsAlignmentReply = 103,
};

// Inclusive upper bounds for a V rating: the plain forms accept 0 to 17, the HVQ500 indexed form 0
// to 50.
constexpr std::uint32_t kMaxVRating = 17;
constexpr std::uint32_t kMaxVRatingHvq500 = 50;

// The checks below accept kind up to kSpecialHeads, index and selector 0 or 1, and head exactly 0
// or 1; head is signed, so it is tested by equality.
void CheckKind(std::uint8_t kind) {
    RequireArgument(kind <= kSpecialHeads);
}
void CheckIndex(std::uint8_t index) {
    RequireArgument(index <= 1);
}
void CheckHead(std::int32_t head) {
    RequireArgument(head == 0 || head == 1);
}
void CheckSelector(std::uint8_t selector) {
    RequireArgument(selector <= 1);
}
// Compared unsigned, so a negative rating fails too.
void CheckVRating(std::int32_t v_rating, std::uint32_t max) {
    // For example, -1 becomes 0xFFFFFFFF and fails against both 17 and 50.
    RequireArgument(static_cast<std::uint32_t>(v_rating) <= max);
}
void CheckSerial(std::string_view serial) {
    // The bound is the width of the field PutText writes, so a serial of exactly kHeadSerialSize
    // characters is accepted.
    RequireArgument(serial.size() <= kHeadSerialSize);
}

constexpr std::uint8_t Flag(std::uint8_t flag) {
    // Any nonzero byte becomes 1, so a reset of 7 is sent as 1.
    return flag != 0 ? 1 : 0;
}

// Payloads of exact length, bytes written at their offsets.
Payload Bytes(std::size_t size, std::initializer_list<std::uint8_t> first) {
    // Bytes not listed stay zero, so Bytes(8, {1, 1, 5, 7}) gives 1, 1, 5, 7, 0, 0, 0, 0.
    Payload p(size, 0);
    std::size_t at = 0;
    for (const std::uint8_t b : first) {
        PutU8(p, at++, b);
    }
    return p;
}

Payload WhiteAlignmentPayload(const WhiteAlignment& a) {
    // Shared by the white color and white special builders. Only the selector is checked, and the
    // payload is selector, reset flag, value1, value2, then four zeros.
    CheckSelector(a.selector);
    return Bytes(8, {a.selector, Flag(a.reset), a.value1, a.value2});
}

}  // namespace

// ---- Builders ----

Packet MakeUpdatePrintHeadSerialNumberCommand(const HeadSerialNumber& args, std::uint32_t id) {
    CheckHead(args.head);
    CheckSerial(args.serial_number);
    // The head goes as a big-endian word at offset 0 and the serial text into a kHeadSerialSize
    // field from offset 4. Any byte PutText leaves alone stays zero from the initialization.
    Payload p(12, 0);
    PutBE32(p, 0, static_cast<std::uint32_t>(args.head));
    PutText(p, 4, kHeadSerialSize, args.serial_number);
    return InMaintenanceMode(id, kSerialTag, std::move(p));
}

Packet MakeUpdatePrintHeadSerialNumberWithIndexCommand(const IndexedHeadSerialNumber& args,
                                                       std::uint32_t id) {
    CheckKind(args.kind);
    CheckIndex(args.index);
    CheckSerial(args.serial_number);
    // Kind and index go as big-endian words at offsets 0 and 4, so in this 16-byte form the text
    // field starts at 8.
    Payload p(16, 0);
    PutBE32(p, 0, args.kind);
    PutBE32(p, 4, args.index);
    PutText(p, 8, kHeadSerialSize, args.serial_number);
    return InMaintenanceMode(id, kSerialWithIndexTag, std::move(p));
}

Packet MakeUpdateVRatingCommand(const HeadVRating& args, std::uint32_t id) {
    CheckHead(args.head);
    CheckVRating(args.v_rating, kMaxVRating);
    // For head 1 and rating 12 the payload is 0, 0, 0, 1, 0, 0, 0, 12.
    Payload p(8, 0);
    PutBE32(p, 0, static_cast<std::uint32_t>(args.head));
    PutBE32(p, 4, static_cast<std::uint32_t>(args.v_rating));
    return InMaintenanceMode(id, kVRatingTag, std::move(p));
}

namespace {

// The indexed V rating for both model forms: same tag, layout and checks, differing only in the
// upper bound passed in. A rating of 30 is therefore accepted by the HVQ500 form and refused by
// the plain one.
Packet IndexedVRatingCommand(const IndexedVRating& args, std::uint32_t max, std::uint32_t id) {
    CheckKind(args.kind);
    CheckIndex(args.index);
    CheckVRating(args.v_rating, max);
    Payload p(16, 0);
    PutBE32(p, 0, args.kind);
    PutBE32(p, 4, args.index);
    PutBE32(p, 8, static_cast<std::uint32_t>(args.v_rating));
    return InMaintenanceMode(id, kVRatingWithIndexTag, std::move(p));
}

}  // namespace

Packet MakeUpdateVRatingWithIndexCommand(const IndexedVRating& args, std::uint32_t id) {
    return IndexedVRatingCommand(args, kMaxVRating, id);
}

Packet MakeUpdateVRatingWithIndexHvq500Command(const IndexedVRating& args, std::uint32_t id) {
    return IndexedVRatingCommand(args, kMaxVRatingHvq500, id);
}

Packet MakeUpdateVRatingAdjustmentCommand(const VRatingAdjustment& args, std::uint32_t id) {
    // No argument here is checked: selector and values are sent as given, and only reset is folded
    // to 0 or 1.
    return InMaintenanceMode(id, kVRatingAdjustmentTag,
                             Bytes(8, {args.selector, Flag(args.reset), args.value1, args.value2}));
}

Packet MakeUpdateFiringAdjustmentCommand(const FiringAdjustment& args, std::uint32_t id) {
    const auto& v = args.values;
    // Seven bytes are used and the eighth is left zero: selector, kind, reset flag, then the four
    // values.
    return InMaintenanceMode(
        id, kFiringTag,
        Bytes(8, {args.selector, args.kind, Flag(args.reset), v[0], v[1], v[2], v[3]}));
}

Packet MakeUpdateFiringAdjustmentWithIndexCommand(const IndexedFiringAdjustment& args,
                                                  std::uint32_t id) {
    const auto& v = args.values;
    // The index takes the byte after kind, so all eight bytes are filled; selector, kind and index
    // go unchecked here.
    return InMaintenanceMode(
        id, kFiringWithIndexTag,
        Bytes(8, {args.selector, args.kind, args.index, Flag(args.reset), v[0], v[1], v[2], v[3]}));
}

Packet MakeUpdateWhiteColorAlignmentCommand(const WhiteAlignment& args, std::uint32_t id) {
    return InMaintenanceMode(id, kWhiteColorTag, WhiteAlignmentPayload(args));
}

Packet MakeUpdateWhiteSpecialAlignmentCommand(const WhiteAlignment& args, std::uint32_t id) {
    return InMaintenanceMode(id, kWhiteSpecialTag, WhiteAlignmentPayload(args));
}

Packet MakeUpdateHeadsAlignmentCommand(const HeadsAlignment& args, std::uint32_t id) {
    // Only selector and kind are checked; the value byte goes out as given.
    CheckSelector(args.selector);
    CheckKind(args.kind);
    return InMaintenanceMode(id, kHeadsAlignmentTag,
                             Bytes(8, {args.selector, args.kind, Flag(args.reset), args.value}));
}

Packet MakeExecuteCarriageSpeedAdjustmentCommand(std::uint8_t flag, std::uint32_t id) {
    // A 16-byte payload whose only byte that can be nonzero is the first, with the flag folded to
    // 0 or 1.
    return InMaintenanceMode(id, kCarriageSpeedTag, Bytes(16, {Flag(flag)}));
}

Packet MakeUpdateCarriageRoundTripMisalignmentCorrectionCommand(const RoundTripCorrection& args,
                                                                std::uint32_t id) {
    // Reset flag, value1 and value2, then five zero bytes; nothing is range-checked.
    return InMaintenanceMode(id, kRoundTripTag,
                             Bytes(8, {Flag(args.reset), args.value1, args.value2}));
}

Packet MakeUpdateBeltPitchPrintHeadLengthCorrectionCommand(const BeltPitchValues& values,
                                                           std::uint32_t id) {
    // The four values fill bytes 0 to 3 with no reset flag, unlike the maxroll form, which shifts
    // them one byte right behind its flag.
    return InMaintenanceMode(id, kBeltPitchTag,
                             Bytes(8, {values[0], values[1], values[2], values[3]}));
}

Packet MakeUpdateBeltPitchPrintHeadLengthCorrectionMaxrollCommand(const BeltPitchMaxroll& args,
                                                                  std::uint32_t id) {
    const auto& v = args.values;
    return InMaintenanceMode(id, kBeltPitchMaxrollTag,
                             Bytes(8, {Flag(args.reset), v[0], v[1], v[2], v[3]}));
}

Packet MakeUpdateBeltPitchPrintHeadLengthCorrectionHvq500Command(const BeltPitchHvq500& args,
                                                                 std::uint32_t id) {
    const auto& v = args.values;
    // Same request tag as the maxroll form but 16 bytes: the reset flag, then eight values, with
    // bytes 9 to 15 zero. Its answer comes under kBeltPitchHvq500Reply, not kBeltPitchReply.
    return InMaintenanceMode(
        id, kBeltPitchMaxrollTag,
        Bytes(16, {Flag(args.reset), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]}));
}

// ---- Methods ----

std::int32_t Bidi::UpdatePrintHeadSerialNumber(const HeadSerialNumber& args) const {
    // RunForResult is handed a builder rather than a packet, so the id it supplies goes into the
    // packet, and a refused argument throws from the builder. The serial, V-rating, firing and
    // alignment families each share one reply tag across their forms.
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdatePrintHeadSerialNumberCommand(args, id); },
        kSerialReply);
}

std::int32_t Bidi::UpdatePrintHeadSerialNumberWithIndex(const IndexedHeadSerialNumber& args) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdatePrintHeadSerialNumberWithIndexCommand(args, id); },
        kSerialReply);
}

std::int32_t Bidi::UpdateVRating(const HeadVRating& args) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdateVRatingCommand(args, id); },
                        kVRatingReply);
}

std::int32_t Bidi::UpdateVRatingWithIndex(const IndexedVRating& args) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateVRatingWithIndexCommand(args, id); },
        kVRatingReply);
}

std::int32_t Bidi::UpdateVRatingWithIndexHvq500(const IndexedVRating& args) const {
    // This differs from UpdateVRatingWithIndex only in the bound; the reply tag is the same.
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateVRatingWithIndexHvq500Command(args, id); },
        kVRatingReply);
}

std::int32_t Bidi::UpdateVRatingAdjustment(const VRatingAdjustment& args) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateVRatingAdjustmentCommand(args, id); },
        kVRatingAdjustmentReply);
}

std::int32_t Bidi::UpdateFiringAdjustment(const FiringAdjustment& args) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateFiringAdjustmentCommand(args, id); },
        kFiringReply);
}

std::int32_t Bidi::UpdateFiringAdjustmentWithIndex(const IndexedFiringAdjustment& args) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateFiringAdjustmentWithIndexCommand(args, id); },
        kFiringReply);
}

std::int32_t Bidi::UpdateWhiteColorAlignment(const WhiteAlignment& args) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateWhiteColorAlignmentCommand(args, id); },
        kAlignmentReply);
}

std::int32_t Bidi::UpdateWhiteSpecialAlignment(const WhiteAlignment& args) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateWhiteSpecialAlignmentCommand(args, id); },
        kAlignmentReply);
}

std::int32_t Bidi::UpdateHeadsAlignment(const HeadsAlignment& args) const {
    return RunForResult([&](std::uint32_t id) { return MakeUpdateHeadsAlignmentCommand(args, id); },
                        kHeadsAlignmentReply);
}

std::int32_t Bidi::ExecuteCarriageSpeedAdjustment(std::uint8_t flag) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeExecuteCarriageSpeedAdjustmentCommand(flag, id); },
        kCarriageSpeedReply);
}

std::int32_t Bidi::UpdateCarriageRoundTripMisalignmentCorrection(
    const RoundTripCorrection& args) const {
    return RunForResult(
        [&](std::uint32_t id) {
            return MakeUpdateCarriageRoundTripMisalignmentCorrectionCommand(args, id);
        },
        kRoundTripReply);
}

std::int32_t Bidi::UpdateBeltPitchPrintHeadLengthCorrection(const BeltPitchValues& values) const {
    return RunForResult(
        [&](std::uint32_t id) {
            return MakeUpdateBeltPitchPrintHeadLengthCorrectionCommand(values, id);
        },
        kBeltPitchReply);
}

std::int32_t Bidi::UpdateBeltPitchPrintHeadLengthCorrectionMaxroll(
    const BeltPitchMaxroll& args) const {
    return RunForResult(
        [&](std::uint32_t id) {
            return MakeUpdateBeltPitchPrintHeadLengthCorrectionMaxrollCommand(args, id);
        },
        kBeltPitchReply);
}

std::int32_t Bidi::UpdateBeltPitchPrintHeadLengthCorrectionHvq500(
    const BeltPitchHvq500& args) const {
    // This is the only method waiting for kBeltPitchHvq500Reply; the other two belt pitch methods
    // wait for kBeltPitchReply.
    return RunForResult(
        [&](std::uint32_t id) {
            return MakeUpdateBeltPitchPrintHeadLengthCorrectionHvq500Command(args, id);
        },
        kBeltPitchHvq500Reply);
}

}  // namespace HvBidi
