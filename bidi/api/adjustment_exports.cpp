// The adjustment exports: each runs one adjustment command with the head kind or reset flag its
// name fixes, and turns a printer result code other than 0 into the error record.
#include <cstdint>

#include "api/frame.h"
#include "commands/bidi.h"
#include "commands/command_support.h"
#include "hvbidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::LowByte;
using HvBidi::api::RunChecked;

// A serial text is read no further than its field and one byte more, enough to see that it is
// too long; a null text is refused.
std::string_view SerialText(const char* text) {
    // The returned view points into the caller's text, so it is only good for the duration of this
    // call. As the tests show, eight characters fill the field with no NUL, while a ninth makes
    // the command refuse the request before anything is sent.
    return HvBidi::BoundedText(text, HvBidi::kHeadSerialSize + 1);
}

using Values = std::array<std::uint8_t, 4>;

// The colour heads take their four values in the order d, b, a, c; white and special heads in
// the order a, d, c, b.
Values ColorOrder(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    // Worked example: a=1, b=2, c=3, d=4 gives {4, 2, 1, 3}, the bytes the tests expect after the
    // three header bytes of a colour firing request.
    return {d, b, a, c};
}
Values WhiteOrder(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    // With the same inputs this gives {1, 4, 3, 2}. The special heads reuse this order too.
    return {a, d, c, b};
}

// The request carries selector, head kind, reset flag and the four values, eight bytes in all.
// Only the low byte of the selector is kept, e.g. 0x105 becomes 5. The reset exports pass an empty
// array, which sends four zero values. The tests see the kind bytes for colour, white and special
// heads as 0, 1 and 2.
void Firing(hvbidi_printer_tag* printer, hvbidi_error_tag* error, int selector, std::uint8_t kind,
            bool reset, const Values& values) {
    // RunChecked covers the shared path: a null handle or a refused argument sets code 1000, a
    // nonzero printer result becomes the code, and an answer that cannot be read sets 1006. In the
    // tests, each request is preceded by a record with tag 22 and eight zero bytes.
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateFiringAdjustment(
            {LowByte(selector), kind, static_cast<std::uint8_t>(reset ? 1 : 0), values});
    });
}

// Differs from Firing only in the index, which sits between kind and reset. For example, index 1,
// selector 2 and colour values 1, 2, 3, 4 go out as 2, 0, 1, 0, 4, 2, 1, 3.
void IndexedFiring(hvbidi_printer_tag* printer, hvbidi_error_tag* error, int index, int selector,
                   std::uint8_t kind, bool reset, const Values& values) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateFiringAdjustmentWithIndex({LowByte(selector), kind, LowByte(index),
                                                  static_cast<std::uint8_t>(reset ? 1 : 0),
                                                  values});
    });
}

// The struct lists reset first, yet the tests see selector, kind, reset, value on the wire
// (colour, selector 1, value 0x33 gives 1, 0, 0, 0x33). The byte order is therefore set by the
// command, not by this initializer.
void HeadsAlignment(hvbidi_printer_tag* printer, hvbidi_error_tag* error, bool reset, int selector,
                    std::uint8_t kind, std::uint8_t value) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateHeadsAlignment(
            {static_cast<std::uint8_t>(reset ? 1 : 0), LowByte(selector), kind, value});
    });
}

}  // namespace

extern "C" {

// Head is passed as a whole int, not its low byte. It goes out as four big-endian bytes ahead of
// the eight serial bytes, and a head of 2 is refused.
void hvbidi_update_print_head_serial_number(hvbidi_printer_tag* printer, int head,
                                            const char* serial_number, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdatePrintHeadSerialNumber({head, SerialText(serial_number)});
    });
}

// Kind and index are cut to their low byte before the command checks them. Each then goes out as
// four bytes ahead of the serial, and the 16-byte record is zero-padded. Kind 3 and index 2 are
// refused.
void hvbidi_update_print_head_serial_number_with_index(hvbidi_printer_tag* printer, int kind,
                                                       int index, const char* serial_number,
                                                       hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdatePrintHeadSerialNumberWithIndex(
            {LowByte(kind), LowByte(index), SerialText(serial_number)});
    });
}

// Both values stay whole ints, so -1 reaches the command as -1 rather than wrapping to 255, and is
// refused. Ratings 0 to 17 pass, 18 does not, and the pair goes out as two four-byte big-endian
// words.
void hvbidi_update_v_rating(hvbidi_printer_tag* printer, int head, int v_rating,
                            hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateVRating({head, v_rating});
    });
}

// The low-byte cut happens before the range check, so kind 258 arrives as 2 and is accepted. The
// rating stays whole, so 18 is still refused.
void hvbidi_update_v_rating_with_index(hvbidi_printer_tag* printer, int kind, int index,
                                       int v_rating, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateVRatingWithIndex({LowByte(kind), LowByte(index), v_rating});
    });
}

// Same layout as the export above, but this command accepts ratings up to 50 and refuses 51.
void hvbidi_update_v_rating_with_index_hvq500(hvbidi_printer_tag* printer, int kind, int index,
                                              int v_rating, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateVRatingWithIndexHvq500({LowByte(kind), LowByte(index), v_rating});
    });
}

// The second field is the reset flag, 0 here, e.g. selector 0x105 with 7 and 8 goes out as 5, 0,
// 7, 8.
void hvbidi_update_v_rating_adjustment(hvbidi_printer_tag* printer, int selector, uint8_t value1,
                                       uint8_t value2, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateVRatingAdjustment({LowByte(selector), 0, value1, value2});
    });
}

void hvbidi_reset_v_rating_adjustment(hvbidi_printer_tag* printer, int selector,
                                      hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Resetting sends flag 1 and zero values, so selector 3 goes out as 3, 1, 0, 0.
        return b.UpdateVRatingAdjustment({LowByte(selector), 1, 0, 0});
    });
}

void hvbidi_update_color_firing_adjustment(hvbidi_printer_tag* printer, int selector, uint8_t a,
                                           uint8_t b, uint8_t c, uint8_t d,
                                           hvbidi_error_tag* error) {
    Firing(printer, error, selector, HvBidi::kColorHeads, false, ColorOrder(a, b, c, d));
}

void hvbidi_reset_color_firing_adjustment(hvbidi_printer_tag* printer, int selector,
                                          hvbidi_error_tag* error) {
    // The empty brace list makes all four values zero; the reset flag alone tells the printer what
    // to do.
    Firing(printer, error, selector, HvBidi::kColorHeads, true, {});
}

void hvbidi_update_white_firing_adjustment(hvbidi_printer_tag* printer, int selector, uint8_t a,
                                           uint8_t b, uint8_t c, uint8_t d,
                                           hvbidi_error_tag* error) {
    Firing(printer, error, selector, HvBidi::kWhiteHeads, false, WhiteOrder(a, b, c, d));
}

void hvbidi_reset_white_firing_adjustment(hvbidi_printer_tag* printer, int selector,
                                          hvbidi_error_tag* error) {
    Firing(printer, error, selector, HvBidi::kWhiteHeads, true, {});
}

void hvbidi_update_color_firing_adjustment_with_index(hvbidi_printer_tag* printer, int index,
                                                      int selector, uint8_t a, uint8_t b, uint8_t c,
                                                      uint8_t d, hvbidi_error_tag* error) {
    IndexedFiring(printer, error, index, selector, HvBidi::kColorHeads, false,
                  ColorOrder(a, b, c, d));
}

void hvbidi_reset_color_firing_adjustment_with_index(hvbidi_printer_tag* printer, int index,
                                                     int selector, hvbidi_error_tag* error) {
    IndexedFiring(printer, error, index, selector, HvBidi::kColorHeads, true, {});
}

void hvbidi_update_white_firing_adjustment_with_index(hvbidi_printer_tag* printer, int index,
                                                      int selector, uint8_t a, uint8_t b, uint8_t c,
                                                      uint8_t d, hvbidi_error_tag* error) {
    IndexedFiring(printer, error, index, selector, HvBidi::kWhiteHeads, false,
                  WhiteOrder(a, b, c, d));
}

void hvbidi_reset_white_firing_adjustment_with_index(hvbidi_printer_tag* printer, int index,
                                                     int selector, hvbidi_error_tag* error) {
    IndexedFiring(printer, error, index, selector, HvBidi::kWhiteHeads, true, {});
}

void hvbidi_update_special_firing_adjustment_with_index(hvbidi_printer_tag* printer, int index,
                                                        int selector, uint8_t a, uint8_t b,
                                                        uint8_t c, uint8_t d,
                                                        hvbidi_error_tag* error) {
    // Special heads take the white order: index 1, selector 0 and values 5, 6, 7, 8 go out as 0,
    // 2, 1, 0, 5, 8, 7, 6.
    IndexedFiring(printer, error, index, selector, HvBidi::kSpecialHeads, false,
                  WhiteOrder(a, b, c, d));
}

void hvbidi_reset_special_firing_adjustment_with_index(hvbidi_printer_tag* printer, int index,
                                                       int selector, hvbidi_error_tag* error) {
    IndexedFiring(printer, error, index, selector, HvBidi::kSpecialHeads, true, {});
}

void hvbidi_update_white_color_alignment(hvbidi_printer_tag* printer, int selector, uint8_t value1,
                                         uint8_t value2, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Again the struct lists the reset flag first, but the tests see the selector first:
        // selector 1 with 11 and 12 goes out as 1, 0, 11, 12. Only the low byte of the selector
        // survives, so 256 is sent as 0. A selector of 2 is refused.
        return b.UpdateWhiteColorAlignment({0, LowByte(selector), value1, value2});
    });
}

void hvbidi_reset_white_color_alignment(hvbidi_printer_tag* printer, int selector,
                                        hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Flag 1 with both values zero; the reset forms refuse a selector of 2 just as the update
        // does.
        return b.UpdateWhiteColorAlignment({1, LowByte(selector), 0, 0});
    });
}

void hvbidi_update_white_special_alignment(hvbidi_printer_tag* printer, int selector,
                                           uint8_t value1, uint8_t value2,
                                           hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateWhiteSpecialAlignment({0, LowByte(selector), value1, value2});
    });
}

void hvbidi_reset_white_special_alignment(hvbidi_printer_tag* printer, int selector,
                                          hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateWhiteSpecialAlignment({1, LowByte(selector), 0, 0});
    });
}

void hvbidi_update_color_heads_alignment(hvbidi_printer_tag* printer, int selector, uint8_t value,
                                         hvbidi_error_tag* error) {
    HeadsAlignment(printer, error, false, selector, HvBidi::kColorHeads, value);
}

void hvbidi_update_white_heads_alignment(hvbidi_printer_tag* printer, int selector, uint8_t value,
                                         hvbidi_error_tag* error) {
    HeadsAlignment(printer, error, false, selector, HvBidi::kWhiteHeads, value);
}

void hvbidi_update_special_heads_alignment(hvbidi_printer_tag* printer, int selector, uint8_t value,
                                           hvbidi_error_tag* error) {
    HeadsAlignment(printer, error, false, selector, HvBidi::kSpecialHeads, value);
}

void hvbidi_reset_color_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                        hvbidi_error_tag* error) {
    // A reset carries no value, so 0 fills its place; the command sets the reset byte.
    HeadsAlignment(printer, error, true, selector, HvBidi::kColorHeads, 0);
}

void hvbidi_reset_white_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                        hvbidi_error_tag* error) {
    HeadsAlignment(printer, error, true, selector, HvBidi::kWhiteHeads, 0);
}

void hvbidi_reset_special_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                          hvbidi_error_tag* error) {
    HeadsAlignment(printer, error, true, selector, HvBidi::kSpecialHeads, 0);
}

void hvbidi_execute_carriage_speed_adjustment(hvbidi_printer_tag* printer, bool flag,
                                              hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // The 16-byte record is all zero when the flag is false, and starts with 1 when it is
        // true.
        return b.ExecuteCarriageSpeedAdjustment(static_cast<std::uint8_t>(flag ? 1 : 0));
    });
}

void hvbidi_update_carriage_round_trip_misalignment_correction(hvbidi_printer_tag* printer,
                                                               uint8_t value1, uint8_t value2,
                                                               hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // The leading 0 is the reset flag, and the values pass through unchanged, e.g. 0xFE and 2
        // go out as 0, 0xFE, 2.
        return b.UpdateCarriageRoundTripMisalignmentCorrection({0, value1, value2});
    });
}

void hvbidi_reset_carriage_round_trip_misalignment_correction(hvbidi_printer_tag* printer,
                                                              hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Flag 1 with zero values.
        return b.UpdateCarriageRoundTripMisalignmentCorrection({1, 0, 0});
    });
}

void hvbidi_update_belt_pitch_print_head_length_correction(hvbidi_printer_tag* printer,
                                                           uint8_t value0, uint8_t value1,
                                                           uint8_t value2, uint8_t value3,
                                                           hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // This form has no reset flag: the four values fill the front of an eight-byte record.
        return b.UpdateBeltPitchPrintHeadLengthCorrection({value0, value1, value2, value3});
    });
}

void hvbidi_update_belt_pitch_print_head_length_correction_maxroll(hvbidi_printer_tag* printer,
                                                                   uint8_t value0, uint8_t value1,
                                                                   uint8_t value2, uint8_t value3,
                                                                   hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Shares its request tag with the hvq500 form but expects a different reply tag, so each
        // reads only its own answer. The flag comes first, then the four values.
        return b.UpdateBeltPitchPrintHeadLengthCorrectionMaxroll(
            {0, {value0, value1, value2, value3}});
    });
}

void hvbidi_reset_belt_pitch_print_head_length_correction_maxroll(hvbidi_printer_tag* printer,
                                                                  hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Flag 1 with an empty list, so the four values are zero.
        return b.UpdateBeltPitchPrintHeadLengthCorrectionMaxroll({1, {}});
    });
}

void hvbidi_update_belt_pitch_print_head_length_correction_hvq500(
    hvbidi_printer_tag* printer, uint8_t value0, uint8_t value1, uint8_t value2, uint8_t value3,
    uint8_t value4, uint8_t value5, uint8_t value6, uint8_t value7, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Eight values after the flag, sent in a 16-byte record instead of eight.
        return b.UpdateBeltPitchPrintHeadLengthCorrectionHvq500(
            {0, {value0, value1, value2, value3, value4, value5, value6, value7}});
    });
}

void hvbidi_reset_belt_pitch_print_head_length_correction_hvq500(hvbidi_printer_tag* printer,
                                                                 hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        // Flag 1 with all eight values zero.
        return b.UpdateBeltPitchPrintHeadLengthCorrectionHvq500({1, {}});
    });
}

}  // extern "C"
