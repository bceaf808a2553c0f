// The adjustment exports end to end: the shared library against a fake printer on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hvbidi.h"
#include "testing/export_testing.h"
#include "testing/fake_printer.h"

namespace {

using hvtest::Bytes;
using hvtest::RecordBuilder;
using hvtest::api::Answer;
using hvtest::api::ExportCall;
using hvtest::api::Library;

// One export and what it must produce: name labels failures, call invokes the export through the
// loaded library, request_tag and payload are the exact record expected, and reply_tag is the tag
// of the answer the fake printer returns.
struct AdjustmentRow {
    const char* name;
    ExportCall call;
    std::uint16_t request_tag;
    Bytes payload;
    std::uint16_t reply_tag;
};

// Zero-extends to the record size, e.g. Pad({}, 12) is twelve zero bytes.
Bytes Pad(Bytes b, std::size_t size) {
    b.resize(size, 0);
    return b;
}

// Every export once, plus the edge cases of packing; each payload is every byte sent.
const std::vector<AdjustmentRow>& AdjustmentRows() {
    using L = const Library&;
    using H = hvbidi_printer_tag*;
    using E = hvbidi_error_tag*;
    // Built once on first use and shared by every test. Each lambda names its library parameter
    // lib, the same name the tests bind before their own CALL uses.
    static const std::vector<AdjustmentRow> rows = {
        {"serial", [](L lib, H h, E e) { CALL(hvbidi_update_print_head_serial_number, h, 1, "AB12", e); },
         136, {0, 0, 0, 1, 'A', 'B', '1', '2', 0, 0, 0, 0}, 88},
        {"serial empty", [](L lib, H h, E e) { CALL(hvbidi_update_print_head_serial_number, h, 0, "", e); },
         136, Pad({}, 12), 88},
        {"serial of 8 has no NUL",
         [](L lib, H h, E e) { CALL(hvbidi_update_print_head_serial_number, h, 0, "12345678", e); },
         136, {0, 0, 0, 0, '1', '2', '3', '4', '5', '6', '7', '8'}, 88},
        {"serial with index",
         [](L lib, H h, E e) { CALL(hvbidi_update_print_head_serial_number_with_index, h, 2, 1, "XY", e); },
         50, Pad({0, 0, 0, 2, 0, 0, 0, 1, 'X', 'Y'}, 16), 88},
        {"v-rating 17", [](L lib, H h, E e) { CALL(hvbidi_update_v_rating, h, 1, 17, e); }, 72,
         {0, 0, 0, 1, 0, 0, 0, 17}, 52},
        {"v-rating with index, kind 258 is 2",
         [](L lib, H h, E e) { CALL(hvbidi_update_v_rating_with_index, h, 258, 1, 3, e); }, 49,
         Pad({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3}, 16), 52},
        {"v-rating hvq500 50",
         [](L lib, H h, E e) { CALL(hvbidi_update_v_rating_with_index_hvq500, h, 0, 0, 50, e); }, 49,
         Pad({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50}, 16), 52},
        {"v-rating adjustment",
         [](L lib, H h, E e) { CALL(hvbidi_update_v_rating_adjustment, h, 0x105, 7, 8, e); }, 116,
         Pad({5, 0, 7, 8}, 8), 97},
        {"v-rating adjustment reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_v_rating_adjustment, h, 3, e); }, 116,
         Pad({3, 1}, 8), 97},
        {"colour firing d b a c",
         [](L lib, H h, E e) { CALL(hvbidi_update_color_firing_adjustment, h, 1, 1, 2, 3, 4, e); }, 46,
         {1, 0, 0, 4, 2, 1, 3, 0}, 34},
        {"colour firing reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_color_firing_adjustment, h, 2, e); }, 46,
         Pad({2, 0, 1}, 8), 34},
        {"white firing a d c b",
         [](L lib, H h, E e) { CALL(hvbidi_update_white_firing_adjustment, h, 1, 1, 2, 3, 4, e); }, 46,
         {1, 1, 0, 1, 4, 3, 2, 0}, 34},
        {"white firing reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_white_firing_adjustment, h, 0, e); }, 46,
         Pad({0, 1, 1}, 8), 34},
        {"colour firing with index",
         [](L lib, H h, E e) {
             // Index 1, selector 2: the bytes are selector 2, colour kind 0, index 1, reset 0,
             // then the values in d, b, a, c order.
             CALL(hvbidi_update_color_firing_adjustment_with_index, h, 1, 2, 1, 2, 3, 4, e);
         },
         48, {2, 0, 1, 0, 4, 2, 1, 3}, 34},
        {"colour firing with index reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_color_firing_adjustment_with_index, h, 1, 2, e); }, 48,
         Pad({2, 0, 1, 1}, 8), 34},
        {"white firing with index",
         [](L lib, H h, E e) {
             // Index 0, selector 1: white kind 1, then the values in a, d, c, b order, giving 1,
             // 4, 3, 2.
             CALL(hvbidi_update_white_firing_adjustment_with_index, h, 0, 1, 1, 2, 3, 4, e);
         },
         48, {1, 1, 0, 0, 1, 4, 3, 2}, 34},
        {"white firing with index reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_white_firing_adjustment_with_index, h, 1, 0, e); }, 48,
         Pad({0, 1, 1, 1}, 8), 34},
        {"special firing with index",
         [](L lib, H h, E e) {
             // Index 1, selector 0, kind 2; values 5, 6, 7, 8 become 5, 8, 7, 6.
             CALL(hvbidi_update_special_firing_adjustment_with_index, h, 1, 0, 5, 6, 7, 8, e);
         },
         48, {0, 2, 1, 0, 5, 8, 7, 6}, 34},
        {"special firing with index reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_special_firing_adjustment_with_index, h, 0, 1, e); }, 48,
         Pad({1, 2, 0, 1}, 8), 34},
        {"white-colour alignment, selector 256 is 0",
         [](L lib, H h, E e) { CALL(hvbidi_update_white_color_alignment, h, 256, 9, 10, e); }, 63,
         Pad({0, 0, 9, 10}, 8), 35},
        {"white-colour alignment reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_white_color_alignment, h, 1, e); }, 63,
         Pad({1, 1}, 8), 35},
        {"white-special alignment",
         [](L lib, H h, E e) { CALL(hvbidi_update_white_special_alignment, h, 1, 11, 12, e); }, 62,
         Pad({1, 0, 11, 12}, 8), 35},
        {"white-special alignment reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_white_special_alignment, h, 0, e); }, 62,
         Pad({0, 1}, 8), 35},
        {"colour heads alignment",
         [](L lib, H h, E e) { CALL(hvbidi_update_color_heads_alignment, h, 1, 0x33, e); }, 157,
         Pad({1, 0, 0, 0x33}, 8), 103},
        {"white heads alignment",
         [](L lib, H h, E e) { CALL(hvbidi_update_white_heads_alignment, h, 0, 0x44, e); }, 157,
         Pad({0, 1, 0, 0x44}, 8), 103},
        {"special heads alignment",
         [](L lib, H h, E e) { CALL(hvbidi_update_special_heads_alignment, h, 1, 0x55, e); }, 157,
         Pad({1, 2, 0, 0x55}, 8), 103},
        {"colour heads alignment reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_color_heads_alignment, h, 0, e); }, 157,
         Pad({0, 0, 1}, 8), 103},
        {"white heads alignment reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_white_heads_alignment, h, 1, e); }, 157,
         Pad({1, 1, 1}, 8), 103},
        {"special heads alignment reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_special_heads_alignment, h, 1, e); }, 157,
         Pad({1, 2, 1}, 8), 103},
        {"carriage speed",
         [](L lib, H h, E e) { CALL(hvbidi_execute_carriage_speed_adjustment, h, true, e); }, 53,
         Pad({1}, 16), 40},
        {"carriage speed off",
         [](L lib, H h, E e) { CALL(hvbidi_execute_carriage_speed_adjustment, h, false, e); }, 53,
         Pad({}, 16), 40},
        {"round trip",
         [](L lib, H h, E e) {
             // 0xFE passes through as a raw byte; nothing here treats it as signed.
             CALL(hvbidi_update_carriage_round_trip_misalignment_correction, h, 0xFE, 2, e);
         },
         109, Pad({0, 0xFE, 2}, 8), 61},
        {"round trip reset",
         [](L lib, H h, E e) { CALL(hvbidi_reset_carriage_round_trip_misalignment_correction, h, e); },
         109, Pad({1}, 8), 61},
        {"belt pitch",
         [](L lib, H h, E e) {
             // No flag in this form, so the values start at the first byte.
             CALL(hvbidi_update_belt_pitch_print_head_length_correction, h, 1, 2, 3, 4, e);
         },
         114, Pad({1, 2, 3, 4}, 8), 62},
        {"belt pitch maxroll",
         [](L lib, H h, E e) {
             // The flag byte 0 comes ahead of the four values.
             CALL(hvbidi_update_belt_pitch_print_head_length_correction_maxroll, h, 5, 6, 7, 8, e);
         },
         118, Pad({0, 5, 6, 7, 8}, 8), 62},
        {"belt pitch maxroll reset",
         [](L lib, H h, E e) {
             CALL(hvbidi_reset_belt_pitch_print_head_length_correction_maxroll, h, e);
         },
         118, Pad({1}, 8), 62},
        {"belt pitch hvq500",
         [](L lib, H h, E e) {
             // Nine meaningful bytes, the flag and eight values, padded to 16.
             CALL(hvbidi_update_belt_pitch_print_head_length_correction_hvq500, h, 1, 2, 3, 4, 5, 6, 7,
                  8, e);
         },
         118, Pad({0, 1, 2, 3, 4, 5, 6, 7, 8}, 16), 67},
        {"belt pitch hvq500 reset",
         [](L lib, H h, E e) {
             CALL(hvbidi_reset_belt_pitch_print_head_length_correction_hvq500, h, e);
         },
         118, Pad({1}, 16), 67},
    };
    // Returned by reference to the static vector, so the fixture and every test read the same
    // rows.
    return rows;
}

// Arguments the command layer refuses before anything is sent.
const std::vector<std::pair<const char*, ExportCall>>& Refused() {
    using L = const Library&;
    using H = hvbidi_printer_tag*;
    using E = hvbidi_error_tag*;
    // Each of these must set code 1000 without opening a connection to the fake printer.
    static const std::vector<std::pair<const char*, ExportCall>> rows = {
        {"serial of 9",
         [](L lib, H h, E e) {
             // One character more than the field holds; the bounded read sees all nine and the
             // command refuses.
             CALL(hvbidi_update_print_head_serial_number, h, 0, "123456789", e);
         }},
        {"serial head 2",
         [](L lib, H h, E e) { CALL(hvbidi_update_print_head_serial_number, h, 2, "A", e); }},
        {"serial null",
         [](L lib, H h, E e) { CALL(hvbidi_update_print_head_serial_number, h, 0, nullptr, e); }},
        {"indexed serial kind 3",
         [](L lib, H h, E e) {
             // Kind 3 lies just past the accepted range, while index 0 and the text are valid, so
             // only the kind is at fault.
             CALL(hvbidi_update_print_head_serial_number_with_index, h, 3, 0, "A", e);
         }},
        {"indexed serial index 2",
         [](L lib, H h, E e) {
             CALL(hvbidi_update_print_head_serial_number_with_index, h, 0, 2, "A", e);
         }},
        {"indexed serial null",
         [](L lib, H h, E e) {
             CALL(hvbidi_update_print_head_serial_number_with_index, h, 0, 0, nullptr, e);
         }},
        {"v-rating 18", [](L lib, H h, E e) { CALL(hvbidi_update_v_rating, h, 0, 18, e); }},
        {"v-rating -1", [](L lib, H h, E e) { CALL(hvbidi_update_v_rating, h, 0, -1, e); }},
        {"v-rating head 2", [](L lib, H h, E e) { CALL(hvbidi_update_v_rating, h, 2, 1, e); }},
        {"indexed v-rating kind 3",
         [](L lib, H h, E e) { CALL(hvbidi_update_v_rating_with_index, h, 3, 0, 1, e); }},
        {"indexed v-rating 18",
         [](L lib, H h, E e) { CALL(hvbidi_update_v_rating_with_index, h, 0, 0, 18, e); }},
        {"hvq500 v-rating 51",
         [](L lib, H h, E e) { CALL(hvbidi_update_v_rating_with_index_hvq500, h, 0, 0, 51, e); }},
        {"white-colour selector 2",
         [](L lib, H h, E e) { CALL(hvbidi_update_white_color_alignment, h, 2, 0, 0, e); }},
        {"white-special reset selector 2",
         [](L lib, H h, E e) { CALL(hvbidi_reset_white_special_alignment, h, 2, e); }},
        {"heads selector 2",
         [](L lib, H h, E e) { CALL(hvbidi_update_special_heads_alignment, h, 2, 0, e); }},
    };
    // Same sharing as the rows above: built once, returned by reference.
    return rows;
}

class AdjustmentExports : public hvtest::api::Fixture {
  protected:
    // Installs in the constructor an answer for each request tag, so every test starts with a fake
    // that replies result 0. The result plus twelve zero bytes make a 16-byte record; the 15-byte
    // case below shows a shorter one is refused.
    AdjustmentExports() {
        for (const AdjustmentRow& row : AdjustmentRows()) {
            printer_.On(row.request_tag,
                        Answer({RecordBuilder(row.reply_tag).Result(0).Zeros(12)}));
        }
        // Both belt-pitch forms share their request tag; each looks only for its own answer.
        printer_.On(118, Answer({RecordBuilder(62).Result(0).Zeros(12),
                                 RecordBuilder(67).Result(0).Zeros(12)}));
    }
};

TEST_F(AdjustmentExports, EveryExportSendsItsPayloadAfterTheMaintenanceModeRecord) {
    const Library& lib = lib_;
    for (const AdjustmentRow& row : AdjustmentRows()) {
        SCOPED_TRACE(row.name);
        // Filled with stale values so that the checks prove success overwrites both fields: code 0
        // and a null detail.
        hvbidi_error_tag error{-5, "stale"};
        row.call(lib, handle_, &error);
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.detail, nullptr);
        // The fake must have received exactly two records for this call: the maintenance-mode
        // record with tag 22 and eight zero bytes, then the request itself byte for byte.
        EXPECT_EQ(LastRecords(),
                  (std::vector<hvtest::Record>{{22, Bytes(8, 0)}, {row.request_tag, row.payload}}));
    }
    // The fake itself found nothing wrong in any exchange.
    EXPECT_TRUE(printer_.errors().empty());
}

TEST_F(AdjustmentExports, RefusedArgumentsSendNothing) {
    const Library& lib = lib_;
    // The connection count is taken before the calls, so any connection a refused call opens shows
    // as a difference.
    const std::size_t before = printer_.connections();
    for (const auto& [name, call] : Refused()) {
        hvbidi_error_tag error{};
        call(lib, handle_, &error);
        // A null detail is what separates a refused argument from a null handle, which names
        // "printer" in its detail.
        EXPECT_EQ(error.code, 1000) << name;
        EXPECT_EQ(error.detail, nullptr) << name;
    }
    EXPECT_EQ(printer_.connections(), before);
}

TEST_F(AdjustmentExports, SerialTextsAreReadNoFurtherThanTheirField) {
    // Nine bytes the caller owns with no NUL: refused without reading a tenth.
    auto nine = std::make_unique<char[]>(9);
    std::memcpy(nine.get(), "ABCDEFGHI", 9);
    const Library& lib = lib_;
    hvbidi_error_tag error{};
    // Kind 0 and index 0 are valid, so the length alone causes the refusal.
    CALL(hvbidi_update_print_head_serial_number_with_index, handle_, 0, 0, nine.get(), &error);
    EXPECT_EQ(error.code, 1000);
}

// The answers are read in order and the first one decides: a result of 300 passes through
// unchanged, the first of two answers wins with 4, and a 15-byte record or a reply under another
// tag both yield 1006.
TEST_F(AdjustmentExports, TheFirstAnswerDecidesAndItsResultReachesTheErrorRecord) {
    struct Case {
        const char* name;
        std::vector<hvtest::Record> answer;
        std::int32_t code;
    } cases[] = {
        {"result 300", {RecordBuilder(52).Result(300).Zeros(12)}, 300},
        {"first of two",
         {RecordBuilder(52).Result(4).Zeros(12), RecordBuilder(52).Result(0).Zeros(12)},
         4},
        {"15 bytes", {RecordBuilder(52).Result(0).Zeros(11)}, 1006},
        {"other tag only", {RecordBuilder(53).Result(0).Zeros(12)}, 1006},
    };
    const Library& lib = lib_;
    for (const Case& c : cases) {
        // Each case installs its answer for the v-rating request, tag 72, before the call.
        printer_.Once(72, Answer(c.answer));
        hvbidi_error_tag error{};
        // Head 0 and rating 1 are valid, so only the answer decides the code.
        CALL(hvbidi_update_v_rating, handle_, 0, 1, &error);
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.detail, nullptr) << c.name;
    }
}

TEST_F(AdjustmentExports, ANullHandleIsRefusedWithoutTalkingToThePrinter) {
    const Library& lib = lib_;
    const std::size_t before = printer_.connections();
    for (const AdjustmentRow& row : AdjustmentRows()) {
        hvbidi_error_tag error{};
        // A null handle is refused with code 1000 and the detail "printer".
        row.call(lib, nullptr, &error);
        EXPECT_EQ(error.code, 1000) << row.name;
        EXPECT_STREQ(error.detail, "printer") << row.name;
        // The same call with no error record at all must also return without faulting.
        row.call(lib, nullptr, nullptr);
    }
    // No row opened a connection for a null handle.
    EXPECT_EQ(printer_.connections(), before);
}

}  // namespace
