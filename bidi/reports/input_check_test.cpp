/*
 * Tests both input-check decoders and their JSON writers against key-by-key layout tables kept
 * apart from the header's field lists, so a wrong offset or width on either side shows as a
 * mismatch. Pattern gives every byte of a record a distinct value, so a field read from the wrong
 * offset or in the wrong byte order gets a wrong number, and Expected derives the wanted value
 * big-endian from those same bytes. CodeOf runs a decoder on an exactly sized heap copy and turns
 * its Error into a code, so the length rules can be checked row by row. Document wraps each writer
 * so every check starts from a fresh json.
 */
#include "reports/input_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "error/error.h"

namespace HvBidi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One field of a reply: its document key, its first byte and its width in bytes; Expected reads
// exactly width bytes starting at offset.
struct Layout {
    const char* key;
    std::size_t offset;
    std::size_t width;
};

// The two reply layouts as the printer documents them, key by key.
const std::vector<Layout> kInputCheckLayout = {
    {"wiper_color_a", 8, 1},
    {"wiper_color_b", 9, 1},
    {"wiper_special_a", 10, 1},
    {"wiper_special_b", 11, 1},
    {"wiper_white_a", 12, 1},
    {"wiper_white_b", 13, 1},
    {"head_temperature_color_a_vtemp", 16, 2},
    {"head_temperature_color_a_thermo", 18, 2},
    {"head_temperature_color_b_vtemp", 20, 2},
    {"head_temperature_color_b_thermo", 22, 2},
    {"head_temperature_special_a_vtemp", 24, 2},
    {"head_temperature_special_a_thermo", 26, 2},
    {"head_temperature_special_b_vtemp", 28, 2},
    {"head_temperature_special_b_thermo", 30, 2},
    {"head_temperature_white_a_vtemp", 32, 2},
    {"head_temperature_white_a_thermo", 34, 2},
    {"head_temperature_white_b_vtemp", 36, 2},
    {"head_temperature_white_b_thermo", 38, 2},
    {"platen_sensor_obstacle", 44, 1},
    {"platen_sensor_toolow", 45, 1},
    {"platen_sensor_origin", 46, 1},
    {"platen_sensor_lift", 47, 1},
    {"remaining_ink_ad_k", 48, 4},
    {"remaining_ink_ad_y", 52, 4},
    {"remaining_ink_ad_c", 56, 4},
    {"remaining_ink_ad_m", 60, 4},
    {"remaining_ink_ad_w", 64, 4},
    {"remaining_ink_ad_sp1", 68, 4},
    {"remaining_ink_ad_sp2", 72, 4},
    {"remaining_ink_ad_wash", 76, 4},
    {"remaining_ink_cc_k", 88, 4},
    {"remaining_ink_cc_y", 92, 4},
    {"remaining_ink_cc_c", 96, 4},
    {"remaining_ink_cc_m", 100, 4},
    {"remaining_ink_cc_w", 104, 4},
    {"remaining_ink_cc_sp1", 108, 4},
    {"remaining_ink_cc_sp2", 112, 4},
    {"remaining_ink_cc_wash", 116, 4},
    {"tank_volume_near_empty_sensor_k", 128, 1},
    {"tank_volume_near_empty_sensor_y", 129, 1},
    {"tank_volume_near_empty_sensor_c", 130, 1},
    {"tank_volume_near_empty_sensor_m", 131, 1},
    {"tank_volume_near_empty_sensor_w", 132, 1},
    {"tank_volume_near_empty_sensor_sp1", 133, 1},
    {"tank_volume_near_empty_sensor_sp2", 134, 1},
    {"tank_volume_near_empty_sensor_wash", 135, 1},
    {"subtank_sp1_full", 136, 1},
    {"subtank_sp1_empty", 137, 1},
    {"subtank_sp2_full", 138, 1},
    {"subtank_sp2_empty", 139, 1},
    {"subtank_k_full", 140, 1},
    {"subtank_k_empty", 141, 1},
    {"subtank_y_full", 142, 1},
    {"subtank_y_empty", 143, 1},
    {"subtank_c_full", 144, 1},
    {"subtank_c_empty", 145, 1},
    {"subtank_m_full", 146, 1},
    {"subtank_m_empty", 147, 1},
    {"subtank_w1_full", 148, 1},
    {"subtank_w1_empty", 149, 1},
    {"subtank_w2_full", 150, 1},
    {"subtank_w2_empty", 151, 1},
    {"subtank_wash_empty", 154, 1},
    {"cap_cam_sensor_1", 156, 1},
    {"cap_cam_sensor_2", 157, 1},
    {"water_tank_remaining_sensor_full", 158, 1},
    {"water_tank_remaining_sensor_empty", 159, 1},
    {"waste_water_tank_sensor_full", 160, 1},
    {"waste_water_tank_sensor_exist", 161, 1},
    {"waste_ink_tank_sensor_full", 162, 1},
    {"waste_ink_tank_sensor_exist", 163, 1},
    {"cover_sensor_top", 164, 1},
    {"cover_sensor_left", 165, 1},
    {"cover_sensor_right", 166, 1},
    {"mist_fan_sensor_left", 168, 1},
    {"mist_fan_sensor_right", 169, 1},
};

// The tag 198 layout; its last entry, wind_sensor_judge_w at 120 with width 1, ends at 121,
// kInputCheckHvq500Size. platen_sensor_obstacle is at 8 here but at 44 in the tag 178 table.
const std::vector<Layout> kHvq500Layout = {
    {"platen_sensor_obstacle", 8, 1},
    {"platen_sensor_toolow", 9, 1},
    {"platen_sensor_origin", 10, 1},
    {"carrige_pos", 12, 4},
    {"cover_sensor", 16, 1},
    {"head_info_color_num", 20, 8},
    {"head_info_color_vrating", 28, 1},
    {"head_temperature_color_vtemp", 30, 2},
    {"head_temperature_color_thermo", 32, 2},
    {"head_info_white_num", 36, 8},
    {"head_info_white_vrating", 44, 1},
    {"head_temperature_white_vtemp", 46, 2},
    {"head_temperature_white_thermo", 48, 2},
    {"cartridge_volume_near_empty_sensor_c", 68, 1},
    {"cartridge_volume_middle_sensor_c", 69, 1},
    {"cartridge_exist_sensor_c", 70, 1},
    {"cartridge_volume_near_empty_sensor_m", 72, 1},
    {"cartridge_volume_middle_sensor_m", 73, 1},
    {"cartridge_exist_sensor_m", 74, 1},
    {"cartridge_volume_near_empty_sensor_y", 76, 1},
    {"cartridge_volume_middle_sensor_y", 77, 1},
    {"cartridge_exist_sensor_y", 78, 1},
    {"cartridge_volume_near_empty_sensor_k", 80, 1},
    {"cartridge_volume_middle_sensor_k", 81, 1},
    {"cartridge_exist_sensor_k", 82, 1},
    {"cartridge_volume_near_empty_sensor_w", 84, 1},
    {"cartridge_volume_middle_sensor_w", 85, 1},
    {"cartridge_exist_sensor_w", 86, 1},
    {"subpouch_c_full", 92, 1},
    {"subpouch_c_empty", 93, 1},
    {"subpouch_m_full", 94, 1},
    {"subpouch_m_empty", 95, 1},
    {"subpouch_y_full", 96, 1},
    {"subpouch_y_empty", 97, 1},
    {"subpouch_k_full", 98, 1},
    {"subpouch_k_empty", 99, 1},
    {"wash_remaining_sensor", 104, 1},
    {"remaining_ink_sensor_c", 108, 1},
    {"remaining_ink_sensor_m", 109, 1},
    {"remaining_ink_sensor_y", 110, 1},
    {"remaining_ink_sensor_k", 111, 1},
    {"remaining_ink_sensor_w", 112, 1},
    {"wind_sensor_ad_w", 116, 4},
    {"wind_sensor_judge_w", 120, 1},
};

// Byte i holds i + 0x40 (so every value differs from its neighbours); result code 0 in 0-3.
Bytes Pattern(std::size_t size) {
    // Byte i holds (i + 0x40) mod 256, because the cast truncates: byte 13 is 77 and byte 157 is
    // 221. Bytes 192 and later wrap to 0, 1 and so on, which only the padded 200-byte copy
    // reaches, past every field.
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(i + 0x40);
    }
    // The i < size bound keeps buffers shorter than 4 bytes, such as the empty row, inside their
    // length. Zeroing bytes 0 to 3 gives result 0 unless a test overwrites them.
    for (std::size_t i = 0; i < 4 && i < size; ++i) {
        b[i] = 0;
    }
    return b;
}

// Big-endian: each byte shifts the value left by 8. For head_temperature_color_a_vtemp at 16 with
// width 2, bytes 0x50 and 0x51 give 0x5051 = 20561. There is no bound check, so offset + width
// must not exceed b.size().
std::uint64_t Expected(const Bytes& b, const Layout& l) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < l.width; ++i) {
        v = (v << 8) | b[l.offset + i];
    }
    return v;
}

// Returns the code of the Error the decoder raises, or 0 when it returns normally, so 0 in the
// table means the record was accepted. The decoded record is discarded, and any other exception
// type escapes and fails the test.
template <class Parse>
std::int32_t CodeOf(Parse parse, const Bytes& b) {
    // The data sits in a block of exactly its size, so that any over-read shows under ASan.
    auto owned = std::make_unique<std::uint8_t[]>(b.size());
    std::copy(b.begin(), b.end(), owned.get());
    try {
        parse(owned.get(), b.size());
    } catch (const Error& e) {
        return e.code();
    }
    return 0;
}

// Both overloads hand a default json to the writer and return whatever it built, so ExpectLayout
// can check that the result is an object with nothing else in it.
nlohmann::json Document(const InputCheck& r) {
    nlohmann::json d;
    InputCheckToJson(d, r);
    return d;
}

nlohmann::json Document(const InputCheckHvq500& r) {
    nlohmann::json d;
    InputCheckHvq500ToJson(d, r);
    return d;
}

// Each size must decode with result 0 into an object with one member per layout entry, so neither
// the result code nor a stray key is written. Every member must be unsigned and equal to Expected.
// The complete + 30 size must decode the same way, because the extra bytes lie past every field.
template <class Parse>
void ExpectLayout(Parse parse, const std::vector<Layout>& layout, std::size_t complete) {
    for (const std::size_t size : {complete, complete + 30}) {  // extra bytes are ignored
        const Bytes b = Pattern(size);
        const auto record = parse(b.data(), b.size());
        EXPECT_EQ(record.result, 0);
        const nlohmann::json d = Document(record);
        ASSERT_TRUE(d.is_object());
        EXPECT_EQ(d.size(), layout.size());
        for (const Layout& l : layout) {
            ASSERT_TRUE(d.contains(l.key)) << l.key;
            // Rejects a field that is written as a signed number, even when its value would
            // compare equal.
            EXPECT_TRUE(d[l.key].is_number_unsigned()) << l.key;
            EXPECT_EQ(d[l.key].template get<std::uint64_t>(), Expected(b, l)) << l.key;
        }
    }
}

TEST(InputCheck, DecodesEveryFieldOfTheCompleteRecord) {
    ExpectLayout(ParseInputCheck, kInputCheckLayout, kInputCheckSize);
    ExpectLayout(ParseInputCheckHvq500, kHvq500Layout, kInputCheckHvq500Size);
}

// nlohmann::json keeps object keys in sorted order, so dump lists them alphabetically rather than
// by offset: cap_cam_sensor_1 comes first and wiper_white_b (byte 13, 77) comes last, and
// cap_cam_sensor_2 (byte 157, 221) sits right before cover_sensor_left.
TEST(InputCheck, DocumentsListTheirKeysInByteOrder) {
    const std::string a = Document(ParseInputCheck(Pattern(170).data(), 170)).dump();
    EXPECT_EQ(a.rfind("{\"cap_cam_sensor_1\":", 0), 0u) << a;
    EXPECT_NE(a.find("\"cap_cam_sensor_2\":221,\"cover_sensor_left\":"), std::string::npos);
    EXPECT_NE(a.find(",\"wiper_white_b\":77}"), std::string::npos) << a;
    // dump() without an indent writes no spaces, and no key contains one, so any space would mean
    // something other than these members was written.
    EXPECT_EQ(a.find(' '), std::string::npos);

    // Bytes 20 to 27 are head_info_color_num. Set to 0xFF, they must come out as 2^64 - 1 =
    // 18446744073709551615, which shows the full 64 bits reach the text unsigned.
    Bytes b = Pattern(121);
    for (std::size_t i = 20; i < 28; ++i) {
        b[i] = 0xFF;
    }
    const std::string h = Document(ParseInputCheckHvq500(b.data(), b.size())).dump();
    // carrige_pos sorts ahead of every cartridge_ key because "carr" comes before "cart".
    EXPECT_EQ(h.rfind("{\"carrige_pos\":", 0), 0u) << h;
    EXPECT_NE(h.find("\"head_info_color_num\":18446744073709551615,"), std::string::npos) << h;
    EXPECT_NE(h.find(",\"wind_sensor_ad_w\":"), std::string::npos);
    // wind_sensor_judge_w is the last key alphabetically, and its byte 120 holds 120 + 64 = 184.
    EXPECT_NE(h.find(",\"wind_sensor_judge_w\":184}"), std::string::npos) << h;
}

// The rows trace the length rules. Below 16 bytes both decoders refuse, even when the result code
// is an error. With result 0, 169 bytes pass tag 198 (at least 121) but not tag 178 (needs 170),
// and 120 bytes pass neither. With result 5, 16 bytes pass both.
TEST(InputCheck, ShortRecordsAreInvalidUnlessTheyCarryAnError) {
    constexpr std::int32_t kInvalid = Error::kInvalidReply;
    struct Row {
        const char* name;
        std::size_t size;
        std::uint8_t result_low;  // low byte of the result code
        std::int32_t want_178;
        std::int32_t want_198;
    } rows[] = {
        {"empty", 0, 0, kInvalid, kInvalid},
        {"15 bytes", 15, 0, kInvalid, kInvalid},
        {"15 bytes with an error", 15, 5, kInvalid, kInvalid},
        {"16 bytes, result 0", 16, 0, kInvalid, kInvalid},
        {"one byte short, result 0", 169, 0, kInvalid, 0},
        {"hvq500 one byte short", 120, 0, kInvalid, kInvalid},
        {"hvq500 complete", 121, 0, kInvalid, 0},
        {"complete", 170, 0, 0, 0},
        {"16 bytes with an error", 16, 5, 0, 0},
    };
    for (const auto& r : rows) {
        Bytes b = Pattern(r.size);
        if (r.size >= 4) {
            // The result code is big-endian in bytes 0 to 3, so writing result_low into byte 3
            // over the pattern's zeros makes the code exactly result_low, e.g. 5.
            b[3] = r.result_low;
        }
        EXPECT_EQ(CodeOf(ParseInputCheck, b), r.want_178) << r.name;
        EXPECT_EQ(CodeOf(ParseInputCheckHvq500, b), r.want_198) << r.name;
    }
    // The lambda ignores the buffer and passes a null pointer with a size of 170, so the decoder
    // must raise the invalid-reply error instead of reading.
    EXPECT_EQ(
        CodeOf([](const std::uint8_t*, std::size_t n) { ParseInputCheck(nullptr, n); }, Bytes(170)),
        kInvalid);
}

// A 50-byte record with error code -2 (bytes FF FF FF FE). Every field whose bytes fit inside the
// 50 bytes keeps its pattern value, and each later field stays zero.
TEST(InputCheck, AnErrorRecordKeepsItsCodeAndZerosWhatIsMissing) {
    Bytes b = Pattern(50);
    b[0] = 0xFF, b[1] = 0xFF, b[2] = 0xFF, b[3] = 0xFE;
    const InputCheck r = ParseInputCheck(b.data(), b.size());
    EXPECT_EQ(r.result, -2);
    // Byte 8 holds 8 + 0x40 = 72, and byte 47, the last complete byte, holds 111.
    EXPECT_EQ(r.wiper_color_a, 8 + 0x40);
    EXPECT_EQ(r.platen_sensor_lift, 47 + 0x40);
    // remaining_ink_ad_k spans bytes 48 to 51. Only 48 and 49 fall within 50 bytes, so the whole
    // field stays 0 instead of taking a partial value built from bytes 0x70 and 0x71.
    EXPECT_EQ(r.remaining_ink_ad_k, 0u) << "two of its four bytes arrived";
    // Byte 169 lies far past the 50 bytes, so this member keeps its zero default.
    EXPECT_EQ(r.mist_fan_sensor_right, 0);
}

}  // namespace
}  // namespace HvBidi
