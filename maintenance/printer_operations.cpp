// Demonstration mode answers at once; otherwise the printer is opened by name, one operation
// runs, the printer is closed and the error code returned.
#include "printer_operations.h"

#include <optional>

#include "platform/ui/app.h"

namespace maintenance {
namespace {

// The ids of the blocks LoadBlock fetches. ReadIpv4Settings, ReadWhiteColorAlignment and
// ReadVRatings read the layout of each block.
constexpr std::int32_t kIpv4Block = 0x8011;
constexpr std::int32_t kAlignmentBlock = 0x8013;
constexpr std::int32_t kVRatingBlock = 0x8016;
// Every operation passes this where the interface takes a selector of 1.
constexpr int kSelector = 1;

// Every head index that passes this check splits into a parity (BFlag) and a kind (HeadKind). For
// example, head 3 gives parity 1 and kind 1, and head 5 gives parity 1 and kind 2.
bool ValidHead(int head) {
    return head >= 0 && static_cast<std::size_t>(head) < kHeadSlots;
}
int BFlag(int head) {
    return head % 2;
}
// 0 colour, 1 white, 2 special.
int HeadKind(int head) {
    return head / 2;
}
// Keeps the low eight bits, so negative values wrap: Low(2 * -3) is Low(-6), which is 0xFA.
std::uint8_t Low(int v) {
    return static_cast<std::uint8_t>(v);
}

}  // namespace

bool PrinterOperations::IsDemo() const {
    return demo_.IsOn();
}

// The stored printer name is converted to UTF-8 on each call; the code returned is the one the
// operation leaves in the error record.
int PrinterOperations::WithPrinter(const wizard::PrinterOperation& op) const {
    return wizard::WithPrinter(hv::ui::ToUtf8(state_.printerName), op);
}

int PrinterOperations::FetchText(const char* (*fetch)(hvbidi_printer_tag*, hvbidi_error_tag*),
                                 std::string& text) const {
    return wizard::FetchPrinterText(hv::ui::ToUtf8(state_.printerName), fetch, text);
}

// A null block with no error code set is turned into kInvalidReply, so the caller never sees
// success with no data. A block whose data pointer is null still returns success with `bytes`
// unchanged, and the Read helper then refuses it as too short. The bytes are copied out before the
// block is freed.
int PrinterOperations::LoadBlock(std::int32_t id, std::vector<std::uint8_t>& bytes) const {
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_eeprom_block* block = hvbidi_load_eeprom_block_data(p, id, e);
        if (block == nullptr) {
            if (e->code == 0) {
                e->code = kInvalidReply;
            }
            return;
        }
        if (block->data != nullptr) {
            bytes.assign(block->data, block->data + block->size);
        }
        hvbidi_free_eeprom_block_data(block);
    });
}

int PrinterOperations::FetchCirculationSchedule() {
    if (IsDemo()) {
        return 0;
    }
    std::string text;
    const int code = FetchText(hvbidi_fetch_circulation_schedule, text);
    // The state changes only if the decode succeeds, because the decoder leaves `out` untouched on
    // refusal.
    return code != 0 ? code : DecodeCirculationSchedule(text, state_.circulation);
}

int PrinterOperations::UpdateCirculationSchedule(
    std::uint32_t count, std::span<const std::int32_t, kCirculationSlots> times,
    std::span<const std::int32_t, kCirculationSlots> longFlags) {
    if (IsDemo()) {
        return 0;
    }
    // The encoder would quietly cut a larger count to eight; checking here instead returns
    // kInvalidArgument and sends nothing.
    if (count > kCirculationSlots) {
        return kInvalidArgument;
    }
    const hvbidi_circulation_schedule_tag record =
        EncodeCirculationSchedule(count, times, longFlags);
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_circulation_schedule(p, &record, e);
    });
}

int PrinterOperations::FetchHumidifySchedule() {
    // No times before anything else, also when the fetch then fails.
    state_.humidify.dayCount = static_cast<std::int32_t>(kHumidifyDays);
    state_.humidify.starts.fill(kNoTime);
    state_.humidify.ends.fill(kNoTime);
    if (IsDemo()) {
        // The demo schedule sets days 1 and 3 to 09:00-17:59, since 0x113B is 17 * 256 + 59.
        for (const std::size_t day : {1u, 3u}) {
            state_.humidify.starts[day] = 0x0900;
            state_.humidify.ends[day] = 0x113B;
        }
        return 0;
    }
    std::string text;
    const int code = FetchText(hvbidi_fetch_humidify_schedule, text);
    // The decoder starts from the kNoTime values just stored, so days the reply leaves out stay
    // without times.
    return code != 0 ? code : DecodeHumidifySchedule(text, state_.humidify);
}

int PrinterOperations::UpdateHumidifySchedule(std::int32_t count,
                                              std::span<const std::int32_t, kHumidifyDays> starts,
                                              std::span<const std::int32_t, kHumidifyDays> ends) {
    if (IsDemo()) {
        return 0;
    }
    // The library's own eight-entry record: it copies the whole record, so a smaller one would
    // be read past its end.
    const hvbidi_humidify_schedule_tag record = EncodeHumidifySchedule(count, starts, ends);
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_humidify_schedule(p, &record, e);
    });
}

int PrinterOperations::FetchHumidifyExtension() {
    if (IsDemo()) {
        state_.humidifyExtension = 2;
        return 0;
    }
    int value = 0;
    const int code = WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        value = hvbidi_fetch_humidify_extension(p, e);
    });
    // Only the low byte of the library's integer is kept, and only when the call succeeded.
    if (code == 0) {
        state_.humidifyExtension = Low(value);
    }
    return code;
}

int PrinterOperations::UpdateHumidifyExtension(std::uint8_t value) {
    // The state takes the new value before the demo check and before the call. Demo mode therefore
    // shows the change, and the state keeps it even when the printer update fails.
    state_.humidifyExtension = value;
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_humidify_extension(p, value, e);
    });
}

int PrinterOperations::FetchIdentifiers(std::u16string& code18, std::u16string& serial,
                                        std::u16string& mac) {
    // The demo values are written into the outputs directly and are not kept in the state.
    if (IsDemo()) {
        code18 = u"OHVQ224H0000000";
        serial = u"A0000000";
        mac = u"00-00-00-00-00-00";
        return 0;
    }
    std::string text;
    int code = FetchText(hvbidi_fetch_identifiers, text);
    Identifiers ids;
    if (code == 0) {
        code = DecodeIdentifiers(text, ids);
    }
    // The outputs are assigned only when both the fetch and the decode succeed, so a failure
    // leaves the caller's texts as they were.
    if (code == 0) {
        code18 = std::move(ids.code18);
        serial = std::move(ids.serial);
        mac = std::move(ids.mac);
    }
    return code;
}

int PrinterOperations::FetchHostname() {
    if (IsDemo()) {
        return 0;
    }
    std::string text;
    const int code = FetchText(hvbidi_fetch_hostname, text);
    if (code == 0) {
        // The library's texts are UTF-8.
        state_.hostName = hv::ui::FromUtf8(text);
    }
    return code;
}

int PrinterOperations::UpdateHostname(std::u16string_view hostName) {
    state_.hostName = hostName;
    if (IsDemo()) {
        return 0;
    }
    // The UTF-8 copy lives outside the lambda, so its c_str() pointer stays valid for the library
    // call.
    const std::string text = hv::ui::ToUtf8(hostName);
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_hostname(p, text.c_str(), e);
    });
}

int PrinterOperations::FetchIpAddressConfiguration() {
    if (IsDemo()) {
        return 0;
    }
    std::int32_t value = 0;
    const int code = WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        value = hvbidi_fetch_ip_address_configuration(p, e);
    });
    if (code == 0) {
        state_.ipConfiguration = Low(value);
    }
    return code;
}

int PrinterOperations::UpdateIpAddressConfiguration(std::uint8_t value) {
    state_.ipConfiguration = value;
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_ip_address_configuration(p, value, e);
    });
}

int PrinterOperations::FetchIpv4FromEeprom() {
    if (IsDemo()) {
        return 0;
    }
    std::vector<std::uint8_t> block;
    const int code = LoadBlock(kIpv4Block, block);
    if (code != 0) {
        return code;
    }
    // A successful load can still be refused here when the block is shorter than 72 bytes.
    const std::optional<Ipv4Settings> s = ReadIpv4Settings(block);
    if (!s) {
        return kInvalidReply;
    }
    state_.ipv4 = *s;
    return 0;
}

int PrinterOperations::UpdateIpv4Address(std::uint32_t address, std::uint32_t mask,
                                         std::uint32_t gateway) {
    // The state is updated before the demo check, as in the other Update methods. The record is
    // then encoded from the state, big-endian.
    state_.ipv4 = Ipv4Settings{address, mask, gateway};
    if (IsDemo()) {
        return 0;
    }
    const std::array<std::uint8_t, 12> record = EncodeIpv4Settings(state_.ipv4);
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_ipv4_address(p, record.data(), e);
    });
}

int PrinterOperations::UpdateLocalTime(std::int64_t time) {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter(
        [&](hvbidi_printer_tag* p, hvbidi_error_tag* e) { hvbidi_update_local_time(p, time, e); });
}

// The callback and context are handed to the library unchanged; in demo mode the callback is never
// called.
int PrinterOperations::FetchPrinterLog(hvbidi_data_callback callback, void* context) {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_fetch_log(p, callback, context, e);
    });
}

int PrinterOperations::FetchVRatingValues(std::array<std::uint8_t, 6>& values) {
    if (IsDemo()) {
        return 0;
    }
    std::vector<std::uint8_t> block;
    const int code = LoadBlock(kVRatingBlock, block);
    if (code != 0) {
        return code;
    }
    const std::optional<std::array<std::uint8_t, 6>> v = ReadVRatings(block);
    if (!v) {
        return kInvalidReply;
    }
    values = *v;
    return 0;
}

int PrinterOperations::FetchWhiteColorAlignmentValues(std::int16_t& first, std::int16_t& second) {
    if (IsDemo()) {
        return 0;
    }
    std::vector<std::uint8_t> block;
    const int code = LoadBlock(kAlignmentBlock, block);
    if (code != 0) {
        return code;
    }
    const std::optional<std::array<std::int16_t, 2>> v = ReadWhiteColorAlignment(block);
    if (!v) {
        return kInvalidReply;
    }
    // The first output comes from bytes 50-51 and the second from bytes 42-43 of the block.
    first = (*v)[0];
    second = (*v)[1];
    return 0;
}

// Demo mode returns before the head check, so an invalid firingHead only fails outside demo.
int PrinterOperations::UpdateFiringAdjustment(int a, int b, int c, int d) {
    if (IsDemo()) {
        return 0;
    }
    const int head = state_.firingHead;
    if (!ValidHead(head)) {
        return kInvalidArgument;
    }
    // Each value is doubled and then cut to a byte: for example, a = -3 is sent as 0xFA.
    const std::uint8_t a2 = Low(2 * a), b2 = Low(2 * b), c2 = Low(2 * c), d2 = Low(2 * d);
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        switch (HeadKind(head)) {
            case 0:
                hvbidi_update_color_firing_adjustment_with_index(p, BFlag(head), kSelector, a2, b2,
                                                                 c2, d2, e);
                break;
            case 1:
                // White and special heads take the four values in the order d, c, a, b; colour
                // heads take a, b, c, d.
                hvbidi_update_white_firing_adjustment_with_index(p, BFlag(head), kSelector, d2, c2,
                                                                 a2, b2, e);
                break;
            default:
                hvbidi_update_special_firing_adjustment_with_index(p, BFlag(head), kSelector, d2,
                                                                   c2, a2, b2, e);
                break;
        }
    });
}

int PrinterOperations::ResetFiringAdjustment() {
    // A reset head is not done, whatever the printer answers.
    SetHeadFlag(state_.firingDone, state_.firingHead, false);
    if (IsDemo()) {
        return 0;
    }
    const int head = state_.firingHead;
    if (!ValidHead(head)) {
        return kInvalidArgument;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        switch (HeadKind(head)) {
            case 0:
                hvbidi_reset_color_firing_adjustment_with_index(p, BFlag(head), kSelector, e);
                break;
            case 1:
                hvbidi_reset_white_firing_adjustment_with_index(p, BFlag(head), kSelector, e);
                break;
            default:
                hvbidi_reset_special_firing_adjustment_with_index(p, BFlag(head), kSelector, e);
                break;
        }
    });
}

int PrinterOperations::UpdateHeadsAlignment(int value) {
    if (IsDemo()) {
        return 0;
    }
    // This uses positionHead, not firingHead. The value is cut to a byte but not doubled. The
    // branch is chosen by IsColorHead, then IsWhiteHead, and every other head goes to the special
    // call.
    const int head = state_.positionHead;
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        if (IsColorHead(head)) {
            hvbidi_update_color_heads_alignment(p, kSelector, Low(value), e);
        } else if (IsWhiteHead(head)) {
            hvbidi_update_white_heads_alignment(p, kSelector, Low(value), e);
        } else {
            hvbidi_update_special_heads_alignment(p, kSelector, Low(value), e);
        }
    });
}

int PrinterOperations::ResetHeadsAlignment() {
    // As with the firing reset, the done flag is cleared before the demo return.
    SetHeadFlag(state_.positionDone, state_.positionHead, false);
    if (IsDemo()) {
        return 0;
    }
    const int head = state_.positionHead;
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        if (IsColorHead(head)) {
            hvbidi_reset_color_heads_alignment(p, kSelector, e);
        } else if (IsWhiteHead(head)) {
            hvbidi_reset_white_heads_alignment(p, kSelector, e);
        } else {
            hvbidi_reset_special_heads_alignment(p, kSelector, e);
        }
    });
}

int PrinterOperations::UpdateWhiteColorAlignment(int first, int second) {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        // The library takes the second value before the first, each doubled: first 5 and second -1
        // go out as 0xFE, then 10.
        hvbidi_update_white_color_alignment(p, kSelector, Low(2 * second), Low(2 * first), e);
    });
}

int PrinterOperations::ResetWhiteColorAlignment() {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_reset_white_color_alignment(p, kSelector, e);
    });
}

int PrinterOperations::UpdateCarriageRoundTripCorrection(std::uint8_t first, std::uint8_t second) {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        // The two values go to the library in reverse order, second first.
        hvbidi_update_carriage_round_trip_misalignment_correction(p, second, first, e);
    });
}

int PrinterOperations::ResetCarriageRoundTripCorrection() {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_reset_carriage_round_trip_misalignment_correction(p, e);
    });
}

int PrinterOperations::UpdateBeltPitchCorrection(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                                 std::uint8_t d) {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_belt_pitch_print_head_length_correction(p, a, b, c, d, e);
    });
}

int PrinterOperations::UpdateVRatingAdjustment(std::uint8_t first, std::uint8_t second) {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        // The leading argument is always 0 here, and the reset below uses the same 0.
        hvbidi_update_v_rating_adjustment(p, 0, first, second, e);
    });
}

int PrinterOperations::ResetVRatingAdjustment() {
    if (IsDemo()) {
        return 0;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_reset_v_rating_adjustment(p, 0, e);
    });
}

int PrinterOperations::UpdatePrintHeadSerialNumber(std::u16string_view serial) {
    if (IsDemo()) {
        return 0;
    }
    const int head = state_.replacementHead;
    if (!ValidHead(head)) {
        return kInvalidArgument;
    }
    const std::string text = hv::ui::ToUtf8(serial);
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        // The argument order here is kind then parity, the opposite of the firing-adjustment
        // calls, which pass parity first.
        hvbidi_update_print_head_serial_number_with_index(p, HeadKind(head), BFlag(head),
                                                          text.c_str(), e);
    });
}

int PrinterOperations::UpdateVRating(int value) {
    if (IsDemo()) {
        return 0;
    }
    const int head = state_.replacementHead;
    if (!ValidHead(head)) {
        return kInvalidArgument;
    }
    return WithPrinter([&](hvbidi_printer_tag* p, hvbidi_error_tag* e) {
        hvbidi_update_v_rating_with_index(p, HeadKind(head), BFlag(head), value, e);
    });
}

int PrinterOperations::PrintCheckPattern(std::uint16_t resource) {
    if (IsDemo()) {
        return 0;
    }
    // Without a sender the tool has no built-in jobs: as a missing resource.
    return jobSender_ ? jobSender_(state_.printerName, resource) : -1;
}

}  // namespace maintenance
