// The printer's raw sensor report for a service check of its inputs, in its two layouts, and
// the flat JSON documents built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace HvBidi {

// Every field of a layout once: member type, member and document key, offset in the reply.
#define HVBIDI_INPUT_CHECK_FIELDS(X)                         \
    X(std::uint8_t, wiper_color_a, 8)                        \
    X(std::uint8_t, wiper_color_b, 9)                        \
    X(std::uint8_t, wiper_special_a, 10)                     \
    X(std::uint8_t, wiper_special_b, 11)                     \
    X(std::uint8_t, wiper_white_a, 12)                       \
    X(std::uint8_t, wiper_white_b, 13)                       \
    X(std::uint16_t, head_temperature_color_a_vtemp, 16)     \
    X(std::uint16_t, head_temperature_color_a_thermo, 18)    \
    X(std::uint16_t, head_temperature_color_b_vtemp, 20)     \
    X(std::uint16_t, head_temperature_color_b_thermo, 22)    \
    X(std::uint16_t, head_temperature_special_a_vtemp, 24)   \
    X(std::uint16_t, head_temperature_special_a_thermo, 26)  \
    X(std::uint16_t, head_temperature_special_b_vtemp, 28)   \
    X(std::uint16_t, head_temperature_special_b_thermo, 30)  \
    X(std::uint16_t, head_temperature_white_a_vtemp, 32)     \
    X(std::uint16_t, head_temperature_white_a_thermo, 34)    \
    X(std::uint16_t, head_temperature_white_b_vtemp, 36)     \
    X(std::uint16_t, head_temperature_white_b_thermo, 38)    \
    X(std::uint8_t, platen_sensor_obstacle, 44)              \
    X(std::uint8_t, platen_sensor_toolow, 45)                \
    X(std::uint8_t, platen_sensor_origin, 46)                \
    X(std::uint8_t, platen_sensor_lift, 47)                  \
    X(std::uint32_t, remaining_ink_ad_k, 48)                 \
    X(std::uint32_t, remaining_ink_ad_y, 52)                 \
    X(std::uint32_t, remaining_ink_ad_c, 56)                 \
    X(std::uint32_t, remaining_ink_ad_m, 60)                 \
    X(std::uint32_t, remaining_ink_ad_w, 64)                 \
    X(std::uint32_t, remaining_ink_ad_sp1, 68)               \
    X(std::uint32_t, remaining_ink_ad_sp2, 72)               \
    X(std::uint32_t, remaining_ink_ad_wash, 76)              \
    X(std::uint32_t, remaining_ink_cc_k, 88)                 \
    X(std::uint32_t, remaining_ink_cc_y, 92)                 \
    X(std::uint32_t, remaining_ink_cc_c, 96)                 \
    X(std::uint32_t, remaining_ink_cc_m, 100)                \
    X(std::uint32_t, remaining_ink_cc_w, 104)                \
    X(std::uint32_t, remaining_ink_cc_sp1, 108)              \
    X(std::uint32_t, remaining_ink_cc_sp2, 112)              \
    X(std::uint32_t, remaining_ink_cc_wash, 116)             \
    X(std::uint8_t, tank_volume_near_empty_sensor_k, 128)    \
    X(std::uint8_t, tank_volume_near_empty_sensor_y, 129)    \
    X(std::uint8_t, tank_volume_near_empty_sensor_c, 130)    \
    X(std::uint8_t, tank_volume_near_empty_sensor_m, 131)    \
    X(std::uint8_t, tank_volume_near_empty_sensor_w, 132)    \
    X(std::uint8_t, tank_volume_near_empty_sensor_sp1, 133)  \
    X(std::uint8_t, tank_volume_near_empty_sensor_sp2, 134)  \
    X(std::uint8_t, tank_volume_near_empty_sensor_wash, 135) \
    X(std::uint8_t, subtank_sp1_full, 136)                   \
    X(std::uint8_t, subtank_sp1_empty, 137)                  \
    X(std::uint8_t, subtank_sp2_full, 138)                   \
    X(std::uint8_t, subtank_sp2_empty, 139)                  \
    X(std::uint8_t, subtank_k_full, 140)                     \
    X(std::uint8_t, subtank_k_empty, 141)                    \
    X(std::uint8_t, subtank_y_full, 142)                     \
    X(std::uint8_t, subtank_y_empty, 143)                    \
    X(std::uint8_t, subtank_c_full, 144)                     \
    X(std::uint8_t, subtank_c_empty, 145)                    \
    X(std::uint8_t, subtank_m_full, 146)                     \
    X(std::uint8_t, subtank_m_empty, 147)                    \
    X(std::uint8_t, subtank_w1_full, 148)                    \
    X(std::uint8_t, subtank_w1_empty, 149)                   \
    X(std::uint8_t, subtank_w2_full, 150)                    \
    X(std::uint8_t, subtank_w2_empty, 151)                   \
    X(std::uint8_t, subtank_wash_empty, 154)                 \
    X(std::uint8_t, cap_cam_sensor_1, 156)                   \
    X(std::uint8_t, cap_cam_sensor_2, 157)                   \
    X(std::uint8_t, water_tank_remaining_sensor_full, 158)   \
    X(std::uint8_t, water_tank_remaining_sensor_empty, 159)  \
    X(std::uint8_t, waste_water_tank_sensor_full, 160)       \
    X(std::uint8_t, waste_water_tank_sensor_exist, 161)      \
    X(std::uint8_t, waste_ink_tank_sensor_full, 162)         \
    X(std::uint8_t, waste_ink_tank_sensor_exist, 163)        \
    X(std::uint8_t, cover_sensor_top, 164)                   \
    X(std::uint8_t, cover_sensor_left, 165)                  \
    X(std::uint8_t, cover_sensor_right, 166)                 \
    X(std::uint8_t, mist_fan_sensor_left, 168)               \
    X(std::uint8_t, mist_fan_sensor_right, 169)

#define HVBIDI_INPUT_CHECK_HVQ500_FIELDS(X)                   \
    X(std::uint8_t, platen_sensor_obstacle, 8)                \
    X(std::uint8_t, platen_sensor_toolow, 9)                  \
    X(std::uint8_t, platen_sensor_origin, 10)                 \
    X(std::uint32_t, carrige_pos, 12)                         \
    X(std::uint8_t, cover_sensor, 16)                         \
    X(std::uint64_t, head_info_color_num, 20)                 \
    X(std::uint8_t, head_info_color_vrating, 28)              \
    X(std::uint16_t, head_temperature_color_vtemp, 30)        \
    X(std::uint16_t, head_temperature_color_thermo, 32)       \
    X(std::uint64_t, head_info_white_num, 36)                 \
    X(std::uint8_t, head_info_white_vrating, 44)              \
    X(std::uint16_t, head_temperature_white_vtemp, 46)        \
    X(std::uint16_t, head_temperature_white_thermo, 48)       \
    X(std::uint8_t, cartridge_volume_near_empty_sensor_c, 68) \
    X(std::uint8_t, cartridge_volume_middle_sensor_c, 69)     \
    X(std::uint8_t, cartridge_exist_sensor_c, 70)             \
    X(std::uint8_t, cartridge_volume_near_empty_sensor_m, 72) \
    X(std::uint8_t, cartridge_volume_middle_sensor_m, 73)     \
    X(std::uint8_t, cartridge_exist_sensor_m, 74)             \
    X(std::uint8_t, cartridge_volume_near_empty_sensor_y, 76) \
    X(std::uint8_t, cartridge_volume_middle_sensor_y, 77)     \
    X(std::uint8_t, cartridge_exist_sensor_y, 78)             \
    X(std::uint8_t, cartridge_volume_near_empty_sensor_k, 80) \
    X(std::uint8_t, cartridge_volume_middle_sensor_k, 81)     \
    X(std::uint8_t, cartridge_exist_sensor_k, 82)             \
    X(std::uint8_t, cartridge_volume_near_empty_sensor_w, 84) \
    X(std::uint8_t, cartridge_volume_middle_sensor_w, 85)     \
    X(std::uint8_t, cartridge_exist_sensor_w, 86)             \
    X(std::uint8_t, subpouch_c_full, 92)                      \
    X(std::uint8_t, subpouch_c_empty, 93)                     \
    X(std::uint8_t, subpouch_m_full, 94)                      \
    X(std::uint8_t, subpouch_m_empty, 95)                     \
    X(std::uint8_t, subpouch_y_full, 96)                      \
    X(std::uint8_t, subpouch_y_empty, 97)                     \
    X(std::uint8_t, subpouch_k_full, 98)                      \
    X(std::uint8_t, subpouch_k_empty, 99)                     \
    X(std::uint8_t, wash_remaining_sensor, 104)               \
    X(std::uint8_t, remaining_ink_sensor_c, 108)              \
    X(std::uint8_t, remaining_ink_sensor_m, 109)              \
    X(std::uint8_t, remaining_ink_sensor_y, 110)              \
    X(std::uint8_t, remaining_ink_sensor_k, 111)              \
    X(std::uint8_t, remaining_ink_sensor_w, 112)              \
    X(std::uint32_t, wind_sensor_ad_w, 116)                   \
    X(std::uint8_t, wind_sensor_judge_w, 120)

#define HVBIDI_INPUT_CHECK_MEMBER(type, name, offset) type name = 0;

// The reply of tag 178, 170 bytes when complete.
struct InputCheck {
    std::int32_t result = 0;
    HVBIDI_INPUT_CHECK_FIELDS(HVBIDI_INPUT_CHECK_MEMBER)
};

// The reply of tag 198, 121 bytes when complete.
struct InputCheckHvq500 {
    std::int32_t result = 0;
    HVBIDI_INPUT_CHECK_HVQ500_FIELDS(HVBIDI_INPUT_CHECK_MEMBER)
};

#undef HVBIDI_INPUT_CHECK_MEMBER

inline constexpr std::size_t kInputCheckSize = 170;
inline constexpr std::size_t kInputCheckHvq500Size = 121;
// Below this not even a result code with its leading block is believed.
inline constexpr std::size_t kInputCheckMinimum = 16;

// Decoders of the answer record's data. Fewer than 16 bytes raise 1006. A record with result
// code 0 must hold its whole layout, else 1006: a cut report is never taken for a reading of
// zeros. A record with another result code keeps it and zeros where its bytes are missing.
InputCheck ParseInputCheck(const std::uint8_t* data, std::size_t size);
InputCheckHvq500 ParseInputCheckHvq500(const std::uint8_t* data, std::size_t size);

// Fill `document` with one flat object member per field (the result code is not among them).
void InputCheckToJson(nlohmann::json& document, const InputCheck& record);
void InputCheckHvq500ToJson(nlohmann::json& document, const InputCheckHvq500& record);

}  // namespace HvBidi
