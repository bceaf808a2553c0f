/* The communication library's C interface: open a printer by spooler name or network address,
   run one operation per call, get JSON documents, byte records or scalars back. */
#ifndef HVBIDI_H
#define HVBIDI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Gives each export below default visibility, so the symbol stays exported from the shared library
   even when the build hides symbols by default; this attribute syntax is GCC and Clang only. */
#define HVBIDI_API __attribute__((visibility("default")))

/* ---- Frame ---------------------------------------------------------------------------------- */

typedef struct hvbidi_printer_tag hvbidi_printer_tag;

/* code 0 = success; 1000..1011 or -1 = library error; anything else = the printer's result code.
   detail is a static text or null; never freed. */
typedef struct hvbidi_error_tag {
    /* The library range uses the same numbers as HvBidi::Error's enum, 1000 kInvalidArgument
       through 1011 kCommunicationError plus -1 kUnexpected; for example FromWin32(5) yields 1004
       and any unlisted Windows number yields 1008. */
    int32_t code;
    /* Sits at offset 8, after four padding bytes that follow the 32-bit code, which gives the
       16-byte layout asserted at the end of this header. */
    const char* detail;
} hvbidi_error_tag;

/* A library-owned byte buffer; released with hvbidi_free_bytes. Both fields zero on failure. */
typedef struct hvbidi_bytes {
    /* This field is 64 bits wide on every platform, so a buffer's length does not depend on the
       caller's size_t. */
    uint64_t size;
    /* Lies at offset 8, right after the 8-byte size, for 16 bytes in all. */
    unsigned char* data;
} hvbidi_bytes;

/* The full-log export and the three parts-log exports each take a callback of this type together
   with a void* context; data and size describe one byte span, with size as wide as
   hvbidi_bytes.size. */
typedef bool (*hvbidi_data_callback)(void* context, const unsigned char* data, uint64_t size);

/* The record of hvbidi_fetch_ipv4_address, which is not implemented: both fields are always 0. */
typedef struct hvbidi_ipv4_address_tag {
    /* value64 fills offset 0 and value32 offset 8; four bytes of tail padding round the struct up
       to 16 so value64 stays aligned. */
    uint64_t value64;
    uint32_t value32;
} hvbidi_ipv4_address_tag;

/* The handle type is only declared, never defined, so callers hold it by pointer and cannot read
   its contents; every export that works on a printer takes it as the first argument. */
HVBIDI_API hvbidi_printer_tag* hvbidi_open_printer(const char* printer_name,
                                                   hvbidi_error_tag* error);
/* Same parameters and result type as hvbidi_open_printer. */
HVBIDI_API hvbidi_printer_tag* hvbidiprv_open_printer(const char* printer_name,
                                                      hvbidi_error_tag* error);
/* Takes a network address instead of a spooler name but yields the same handle type, so the
   operations below accept a printer opened either way. */
HVBIDI_API hvbidi_printer_tag* hvbidi_open_network_printer(const char* address,
                                                           hvbidi_error_tag* error);
/* Has no error out-parameter, so closing reports no failure to the caller. */
HVBIDI_API void hvbidi_close_printer(hvbidi_printer_tag* printer);
/* Same signature as hvbidi_close_printer. */
HVBIDI_API void hvbidiprv_close_printer(hvbidi_printer_tag* printer);
/* The release exports take const void*, so a const char* or const unsigned char* result can be
   handed back without a cast. */
HVBIDI_API void hvbidi_free_string(const void* block);
HVBIDI_API void hvbidiprv_free_string(const void* block);
/* Takes a pointer, while hvbidi_bytes itself is returned by value, so the 16-byte struct needs no
   release of its own. */
HVBIDI_API void hvbidi_free_bytes(const void* block);
/* The 16-byte hvbidi_eeprom_block_info_list is returned by value; only its array comes back here. */
HVBIDI_API void hvbidi_free_eeprom_block_info(const void* block);
/* Takes no printer, no parameters at all, and reports no error. */
HVBIDI_API void hvbidi_setup_logger(void);
/* Returned by value as a 16-byte struct holding no pointers, so there is nothing to release. */
HVBIDI_API hvbidi_ipv4_address_tag hvbidi_fetch_ipv4_address(hvbidi_printer_tag* printer,
                                                             hvbidi_error_tag* error);

/* ---- Printer identity ------------------------------------------------------------------------ */

HVBIDI_API const char* hvbidi_get_ieee1284_device_id(hvbidi_printer_tag* printer,
                                                     hvbidi_error_tag* error);
/* 1 = USB, 2 = network, 0 on failure. */
HVBIDI_API int32_t hvbidi_get_connection_interface(hvbidi_printer_tag* printer,
                                                   hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_get_device_info(hvbidi_printer_tag* printer, hvbidi_error_tag* error);

/* ---- Maintenance ----------------------------------------------------------------------------- */

HVBIDI_API bool hvbidi_is_maintenance_mode_acceptable(hvbidi_printer_tag* printer,
                                                      hvbidi_error_tag* error);
/* clock is a long long, at least 64 bits, rather than the int64_t used by
   hvbidi_update_local_time. */
HVBIDI_API void hvbidiprv_update_realtime_clock(hvbidi_printer_tag* printer, long long clock,
                                                hvbidi_error_tag* error);
/* Backup and restore move no data across the interface: nothing is supplied or returned, and only
   the error reports the outcome. */
HVBIDI_API void hvbidiprv_backup_eeprom(hvbidi_printer_tag* printer, hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_restore_eeprom(hvbidi_printer_tag* printer, hvbidi_error_tag* error);
/* correction is a signed short, so values from -32768 through 32767 can be passed; no narrower
   range is declared. */
HVBIDI_API void hvbidiprv_update_temperature_sensor_correction(hvbidi_printer_tag* printer,
                                                               short correction,
                                                               hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_execute_cap_operation_hvq2(hvbidi_printer_tag* printer, int a, int b,
                                                     hvbidi_error_tag* error);
/* Same parameter shape as the hvq2 form: two ints and the error. */
HVBIDI_API void hvbidiprv_execute_cap_operation_hvq9(hvbidi_printer_tag* printer, int a, int b,
                                                     hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_move_carriage_unit(hvbidi_printer_tag* printer, int a, int b, bool c,
                                             hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_reset_history_information(hvbidi_printer_tag* printer, int a,
                                                    hvbidi_error_tag* error);
/* flag and flags are single bytes, 0 through 255; the initial-ink export below takes four such
   bytes. */
HVBIDI_API void hvbidiprv_update_assembly_flag(hvbidi_printer_tag* printer, unsigned char flag,
                                               hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_update_white_ink_pause_flags(hvbidi_printer_tag* printer,
                                                       unsigned char flags,
                                                       hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_update_initial_ink_installation_flags(
    hvbidi_printer_tag* printer, unsigned char flag1, unsigned char flag2, unsigned char flag3,
    unsigned char flag4, hvbidi_error_tag* error);
/* code and serial: 18 characters (read up to a NUL within 18); mac: 6 bytes. */
HVBIDI_API void hvbidiprv_update_18digit_code(hvbidi_printer_tag* printer, const char* code,
                                              hvbidi_error_tag* error);
/* Same 18-character rule as the code: a 10-character serial ends at its NUL, while an 18-character
   one needs no terminator. */
HVBIDI_API void hvbidiprv_update_serial_number(hvbidi_printer_tag* printer,
                                               const char* serial_number, hvbidi_error_tag* error);
/* Six raw bytes passed through a const char*, not text. */
HVBIDI_API void hvbidiprv_update_mac_address(hvbidi_printer_tag* printer, const char* mac_address,
                                             hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_activate_preventive_maintenance(hvbidi_printer_tag* printer, int a,
                                                          bool b, hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_show_preventive_maintenance_menu(hvbidi_printer_tag* printer, int a,
                                                           hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_reset_cleaning_replacement_parts(hvbidi_printer_tag* printer, int a,
                                                           int b, hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_reset_preventive_maintenance(hvbidi_printer_tag* printer, int a,
                                                       hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_update_printer_model_hvq9(hvbidi_printer_tag* printer, int a,
                                                    hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_update_input_output_check_mode(hvbidi_printer_tag* printer, int a,
                                                         hvbidi_error_tag* error);
/* Of the input/output check exports, only this fetch returns data, as a const char*; the others
   return nothing but the error. */
HVBIDI_API const char* hvbidiprv_fetch_input_check(hvbidi_printer_tag* printer, int a,
                                                   hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_update_output_check(hvbidi_printer_tag* printer, int a, int b,
                                              hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_execute_cap_operation_output_check(hvbidi_printer_tag* printer, int a,
                                                             hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_move_platen_unit(hvbidi_printer_tag* printer, int a,
                                           hvbidi_error_tag* error);
/* The widths differ: a and b are int, c and e are short, d is a single byte. */
HVBIDI_API void hvbidiprv_execute_flushing_hvq9(hvbidi_printer_tag* printer, int a, int b, short c,
                                                unsigned char d, short e, hvbidi_error_tag* error);
/* b is a short while a is an int. */
HVBIDI_API void hvbidiprv_update_head_voltage(hvbidi_printer_tag* printer, int a, short b,
                                              hvbidi_error_tag* error);
/* The three hvq500 forms repeat exactly the parameters of update_input_output_check_mode,
   fetch_input_check and update_output_check. */
HVBIDI_API void hvbidiprv_update_input_output_check_mode_hvq500(hvbidi_printer_tag* printer, int a,
                                                                hvbidi_error_tag* error);
HVBIDI_API const char* hvbidiprv_fetch_input_check_hvq500(hvbidi_printer_tag* printer, int a,
                                                          hvbidi_error_tag* error);
HVBIDI_API void hvbidiprv_update_output_check_hvq500(hvbidi_printer_tag* printer, int a, int b,
                                                     hvbidi_error_tag* error);

/* ---- Status, firmware, identifiers, ink --------------------------------------------------------
 */

/* One firmware part: type 1..8 (1..9 for the HVQ500 update), reserved 0, packed version, size >= 1.
 */
typedef struct hvbidi_firmware_part {
    /* The struct is 24 bytes: four 32-bit fields at offsets 0, 4, 8 and 12, then the data pointer
       at 16. */
    int32_t type;
    int32_t reserved;
    uint32_t version;
    /* Being 32 bits, one part can describe at most 4294967295 bytes; 0 lies outside the stated
       range. */
    uint32_t size;
    /* Points at size bytes; the const gives the library only read access. */
    const unsigned char* data;
} hvbidi_firmware_part;

HVBIDI_API const char* hvbidi_fetch_printer_status(hvbidi_printer_tag* printer,
                                                   hvbidi_error_tag* error);
/* The hvq9 and hvq500 firmware fetches below share this signature and differ only by name. */
HVBIDI_API const char* hvbidi_fetch_firmware_version(hvbidi_printer_tag* printer,
                                                     hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_firmware_version_for_hvq9(hvbidi_printer_tag* printer,
                                                              hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_firmware_version_for_hvq500(hvbidi_printer_tag* printer,
                                                                hvbidi_error_tag* error);
/* parts points to count consecutive 24-byte records, and count is 64 bits wide. */
HVBIDI_API void hvbidi_update_firmware(hvbidi_printer_tag* printer,
                                       const hvbidi_firmware_part* parts, uint64_t count,
                                       hvbidi_error_tag* error);
/* Same parameters as hvbidi_update_firmware, so the same array of parts can be passed to either. */
HVBIDI_API void hvbidi_update_firmware_hvq500(hvbidi_printer_tag* printer,
                                              const hvbidi_firmware_part* parts, uint64_t count,
                                              hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_status(hvbidi_printer_tag* printer, hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_serial_number(hvbidi_printer_tag* printer,
                                                  hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_identifiers(hvbidi_printer_tag* printer,
                                                hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_ink_versions(hvbidi_printer_tag* printer,
                                                 hvbidi_error_tag* error);
/* Same inputs as hvbidi_fetch_ink_versions, but the result is an hvbidi_bytes record instead of a
   const char*. */
HVBIDI_API hvbidi_bytes hvbidi_fetch_ink_versions_raw(hvbidi_printer_tag* printer,
                                                      hvbidi_error_tag* error);
/* The hvbidictrl_ exports repeat the signatures of their hvbidi_ namesakes. */
HVBIDI_API const char* hvbidictrl_fetch_ink_versions(hvbidi_printer_tag* printer,
                                                     hvbidi_error_tag* error);
HVBIDI_API hvbidi_bytes hvbidictrl_fetch_ink_versions_raw(hvbidi_printer_tag* printer,
                                                          hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_ink_cartridge_status(hvbidi_printer_tag* printer,
                                                         hvbidi_error_tag* error);
HVBIDI_API const char* hvbidictrl_fetch_ink_cartridge_status(hvbidi_printer_tag* printer,
                                                             hvbidi_error_tag* error);

/* ---- Realtime and live status ------------------------------------------------------------------
 */

#define HVBIDI_STATUS_PAIR(name)                                                       \
    HVBIDI_API const char* name(hvbidi_printer_tag* printer, hvbidi_error_tag* error); \
    HVBIDI_API hvbidi_bytes name##_raw(hvbidi_printer_tag* printer, hvbidi_error_tag* error);

/* Each macro line declares two exports with the same (printer, error) parameters: the plain name
   returning const char* and name_raw returning hvbidi_bytes, so these 24 lines declare 48 exports;
   the macro is undefined right after the list so it does not leak into includers. */
HVBIDI_STATUS_PAIR(hvbidi_fetch_realtime_status)
HVBIDI_STATUS_PAIR(hvbidi_fetch_realtime_status_ex)
HVBIDI_STATUS_PAIR(hvbidi_fetch_realtime_status_hvq9)
HVBIDI_STATUS_PAIR(hvbidi_fetch_realtime_status_hvq9lx)
HVBIDI_STATUS_PAIR(hvbidi_fetch_realtime_status_hvq9lx_enhance)
HVBIDI_STATUS_PAIR(hvbidi_fetch_realtime_status_hvq500)
HVBIDI_STATUS_PAIR(hvbidi_fetch_realtime_status_hvq500_ex)
HVBIDI_STATUS_PAIR(hvbidi_fetch_live_status)
HVBIDI_STATUS_PAIR(hvbidi_fetch_live_status_hvq9)
HVBIDI_STATUS_PAIR(hvbidi_fetch_live_status_hvq9lx)
HVBIDI_STATUS_PAIR(hvbidi_fetch_live_status_hvq9lx_enhance)
HVBIDI_STATUS_PAIR(hvbidi_fetch_live_status_hvq500)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_realtime_status)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_realtime_status_ex)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_realtime_status_hvq9)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_realtime_status_hvq9lx)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_realtime_status_hvq9lx_enhance_ex)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_realtime_status_hvq500)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_realtime_status_hvq500_ex)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_live_status)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_live_status_hvq9)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_live_status_hvq9lx)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_live_status_hvq9lx_enhance)
HVBIDI_STATUS_PAIR(hvbidictrl_fetch_live_status_hvq500)

#undef HVBIDI_STATUS_PAIR

/* ---- Adjustments
 * --------------------------------------------------------------------------------- */

HVBIDI_API void hvbidi_update_print_head_serial_number(hvbidi_printer_tag* printer, int head,
                                                       const char* serial_number,
                                                       hvbidi_error_tag* error);
/* kind and index take the place of the single head argument of
   hvbidi_update_print_head_serial_number. */
HVBIDI_API void hvbidi_update_print_head_serial_number_with_index(hvbidi_printer_tag* printer,
                                                                  int kind, int index,
                                                                  const char* serial_number,
                                                                  hvbidi_error_tag* error);
/* v_rating is a plain int; the _with_index and hvq500 forms below put kind and index in front of
   it. */
HVBIDI_API void hvbidi_update_v_rating(hvbidi_printer_tag* printer, int head, int v_rating,
                                       hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_v_rating_with_index(hvbidi_printer_tag* printer, int kind, int index,
                                                  int v_rating, hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_v_rating_with_index_hvq500(hvbidi_printer_tag* printer, int kind,
                                                         int index, int v_rating,
                                                         hvbidi_error_tag* error);
/* Many update exports in this section have a reset twin that keeps the leading selector or index
   and drops the values, as this one does with hvbidi_reset_v_rating_adjustment. */
HVBIDI_API void hvbidi_update_v_rating_adjustment(hvbidi_printer_tag* printer, int selector,
                                                  uint8_t value1, uint8_t value2,
                                                  hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_v_rating_adjustment(hvbidi_printer_tag* printer, int selector,
                                                 hvbidi_error_tag* error);
/* Four single-byte values, 0 through 255 each, follow the selector. */
HVBIDI_API void hvbidi_update_color_firing_adjustment(hvbidi_printer_tag* printer, int selector,
                                                      uint8_t a, uint8_t b, uint8_t c, uint8_t d,
                                                      hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_color_firing_adjustment(hvbidi_printer_tag* printer, int selector,
                                                     hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_white_firing_adjustment(hvbidi_printer_tag* printer, int selector,
                                                      uint8_t a, uint8_t b, uint8_t c, uint8_t d,
                                                      hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_white_firing_adjustment(hvbidi_printer_tag* printer, int selector,
                                                     hvbidi_error_tag* error);
/* index comes before selector here, while the serial-number and v-rating forms put kind before
   index. */
HVBIDI_API void hvbidi_update_color_firing_adjustment_with_index(hvbidi_printer_tag* printer,
                                                                 int index, int selector, uint8_t a,
                                                                 uint8_t b, uint8_t c, uint8_t d,
                                                                 hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_color_firing_adjustment_with_index(hvbidi_printer_tag* printer,
                                                                int index, int selector,
                                                                hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_white_firing_adjustment_with_index(hvbidi_printer_tag* printer,
                                                                 int index, int selector, uint8_t a,
                                                                 uint8_t b, uint8_t c, uint8_t d,
                                                                 hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_white_firing_adjustment_with_index(hvbidi_printer_tag* printer,
                                                                int index, int selector,
                                                                hvbidi_error_tag* error);
/* The special firing adjustment exists only in this _with_index form, with no plain counterpart. */
HVBIDI_API void hvbidi_update_special_firing_adjustment_with_index(hvbidi_printer_tag* printer,
                                                                   int index, int selector,
                                                                   uint8_t a, uint8_t b, uint8_t c,
                                                                   uint8_t d,
                                                                   hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_special_firing_adjustment_with_index(hvbidi_printer_tag* printer,
                                                                  int index, int selector,
                                                                  hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_white_color_alignment(hvbidi_printer_tag* printer, int selector,
                                                    uint8_t value1, uint8_t value2,
                                                    hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_white_color_alignment(hvbidi_printer_tag* printer, int selector,
                                                   hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_white_special_alignment(hvbidi_printer_tag* printer, int selector,
                                                      uint8_t value1, uint8_t value2,
                                                      hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_white_special_alignment(hvbidi_printer_tag* printer, int selector,
                                                     hvbidi_error_tag* error);
/* The heads alignments take one byte per call, where the white color and white special alignments
   take two. */
HVBIDI_API void hvbidi_update_color_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                                    uint8_t value, hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_white_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                                    uint8_t value, hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_special_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                                      uint8_t value, hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_color_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                                   hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_white_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                                   hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_special_heads_alignment(hvbidi_printer_tag* printer, int selector,
                                                     hvbidi_error_tag* error);
/* flag is the only argument besides the printer, and no reset twin exists. */
HVBIDI_API void hvbidi_execute_carriage_speed_adjustment(hvbidi_printer_tag* printer, bool flag,
                                                         hvbidi_error_tag* error);
/* There is no selector: the two bytes are passed directly, and the matching reset takes only the
   printer. */
HVBIDI_API void hvbidi_update_carriage_round_trip_misalignment_correction(
    hvbidi_printer_tag* printer, uint8_t value1, uint8_t value2, hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_carriage_round_trip_misalignment_correction(
    hvbidi_printer_tag* printer, hvbidi_error_tag* error);
/* Four bytes and no reset export of its own, unlike the maxroll and hvq500 forms. */
HVBIDI_API void hvbidi_update_belt_pitch_print_head_length_correction(
    hvbidi_printer_tag* printer, uint8_t value0, uint8_t value1, uint8_t value2, uint8_t value3,
    hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_belt_pitch_print_head_length_correction_maxroll(
    hvbidi_printer_tag* printer, uint8_t value0, uint8_t value1, uint8_t value2, uint8_t value3,
    hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_belt_pitch_print_head_length_correction_maxroll(
    hvbidi_printer_tag* printer, hvbidi_error_tag* error);
/* Eight single bytes instead of four; its reset, like the maxroll one, takes only the printer. */
HVBIDI_API void hvbidi_update_belt_pitch_print_head_length_correction_hvq500(
    hvbidi_printer_tag* printer, uint8_t value0, uint8_t value1, uint8_t value2, uint8_t value3,
    uint8_t value4, uint8_t value5, uint8_t value6, uint8_t value7, hvbidi_error_tag* error);
HVBIDI_API void hvbidi_reset_belt_pitch_print_head_length_correction_hvq500(
    hvbidi_printer_tag* printer, hvbidi_error_tag* error);

/* ---- Time and schedules ---------------------------------------------------------------------- */

typedef struct hvbidi_circulation_schedule_entry_tag {
    /* Each entry takes 8 bytes: hour at offset 0, minute at 1, two padding bytes, then kind at 4;
       for example a long run at 14:30 is {14, 30, 2}. */
    uint8_t hour;   /* 0-23 */
    uint8_t minute; /* 0-59 */
    int32_t kind;   /* 1 normal, 2 long */
} hvbidi_circulation_schedule_entry_tag;

typedef struct hvbidi_circulation_schedule_tag {
    /* Three padding bytes follow, so entries starts at offset 4; 4 + 8 × 8 gives the 68-byte size. */
    uint8_t count; /* 0-8; 0 cancels the schedule */
    /* Room for eight entries is always present whatever count says; count 2, for example, fills
       entries[0] and entries[1]. */
    hvbidi_circulation_schedule_entry_tag entries[8];
} hvbidi_circulation_schedule_tag;

typedef struct hvbidi_humidify_schedule_entry_tag {
    /* A 32-bit field at offset 0, even though 0-6 and 255 would fit in a byte. */
    int32_t day; /* 0-6, or 255 for no day */
    /* The four time bytes sit at offsets 4 to 7 with no padding; for example 08:00 to 17:30 is 8,
       0, 17, 30. */
    uint8_t start_hour;
    uint8_t start_minute;
    uint8_t end_hour;
    uint8_t end_minute; /* hours 0-23, minutes 0-59, 255 = not set */
} hvbidi_humidify_schedule_entry_tag;

typedef struct hvbidi_humidify_schedule_tag {
    /* No range is stated for this count, unlike the circulation schedule's 0-8, but entries still
       holds only eight. */
    uint8_t count;
    hvbidi_humidify_schedule_entry_tag entries[8];
} hvbidi_humidify_schedule_tag;

/* Times are seconds since 1970-01-01 00:00:00 UTC. */
HVBIDI_API void hvbidi_update_local_time(hvbidi_printer_tag* printer, int64_t time,
                                         hvbidi_error_tag* error);
/* The time comes back as text, not as the int64_t seconds that hvbidi_update_local_time takes. */
HVBIDI_API const char* hvbidi_fetch_local_time(hvbidi_printer_tag* printer,
                                               hvbidi_error_tag* error);
/* Takes the 68-byte schedule through a const pointer, giving the library only read access. */
HVBIDI_API void hvbidi_update_circulation_schedule(hvbidi_printer_tag* printer,
                                                   const hvbidi_circulation_schedule_tag* schedule,
                                                   hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_circulation_schedule(hvbidi_printer_tag* printer,
                                                         hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_humidify_schedule(hvbidi_printer_tag* printer,
                                                const hvbidi_humidify_schedule_tag* schedule,
                                                hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_humidify_schedule(hvbidi_printer_tag* printer,
                                                      hvbidi_error_tag* error);
/* update takes an int and fetch returns an int, so a value that was read can be written back as
   is. */
HVBIDI_API void hvbidi_update_humidify_extension(hvbidi_printer_tag* printer, int value,
                                                 hvbidi_error_tag* error);
HVBIDI_API int hvbidi_fetch_humidify_extension(hvbidi_printer_tag* printer,
                                               hvbidi_error_tag* error);
/* expiration_time and printer_time are both 64-bit, in the same int64_t type as the local-time
   update. */
HVBIDI_API void hvbidi_update_polyester_printing_expiration_time(hvbidi_printer_tag* printer,
                                                                 int64_t expiration_time,
                                                                 int64_t printer_time,
                                                                 hvbidi_error_tag* error);
/* Returns text, like hvbidi_fetch_local_time, rather than the two int64_t values the update takes. */
HVBIDI_API const char* hvbidi_fetch_polyester_printing_expiration_time(hvbidi_printer_tag* printer,
                                                                       hvbidi_error_tag* error);

/* ---- Logs ------------------------------------------------------------------------------------ */

HVBIDI_API void hvbidi_fetch_log(hvbidi_printer_tag* printer, hvbidi_data_callback callback,
                                 void* context, hvbidi_error_tag* error);
/* Takes a callback and also returns a const char*; start_time is 64 bits and count is 32 bits. */
HVBIDI_API const char* hvbidi_fetch_parts_log(hvbidi_printer_tag* printer, int64_t start_time,
                                              uint32_t count, hvbidi_data_callback callback,
                                              void* context, hvbidi_error_tag* error);
/* Same signature as hvbidi_fetch_parts_log. */
HVBIDI_API const char* hvbidi_fetch_parts_log_common(hvbidi_printer_tag* printer,
                                                     int64_t start_time, uint32_t count,
                                                     hvbidi_data_callback callback, void* context,
                                                     hvbidi_error_tag* error);
/* Same signature as hvbidi_fetch_parts_log. */
HVBIDI_API const char* hvbidictrl_fetch_parts_log(hvbidi_printer_tag* printer, int64_t start_time,
                                                  uint32_t count, hvbidi_data_callback callback,
                                                  void* context, hvbidi_error_tag* error);

/* ---- Network configuration ---------------------------------------------------------------------
 */

/* 0 manual, 1 automatic. */
HVBIDI_API int32_t hvbidi_fetch_ip_address_configuration(hvbidi_printer_tag* printer,
                                                         hvbidi_error_tag* error);
/* configuration uses the same 0 manual / 1 automatic values that
   hvbidi_fetch_ip_address_configuration returns. */
HVBIDI_API void hvbidi_update_ip_address_configuration(hvbidi_printer_tag* printer,
                                                       int32_t configuration,
                                                       hvbidi_error_tag* error);
/* 12 bytes: address, subnet mask, gateway, four bytes each, most significant first. */
HVBIDI_API void hvbidi_update_ipv4_address(hvbidi_printer_tag* printer,
                                           const unsigned char* settings, hvbidi_error_tag* error);
HVBIDI_API const char* hvbidi_fetch_hostname(hvbidi_printer_tag* printer, hvbidi_error_tag* error);
HVBIDI_API void hvbidi_update_hostname(hvbidi_printer_tag* printer, const char* hostname,
                                       hvbidi_error_tag* error);

/* ---- EEPROM blocks and printer operations ---------------------------------------------------- */

typedef struct hvbidi_eeprom_block_info {
    /* Two 32-bit values at offsets 0 and 4, then a 64-bit value at 8: 16 bytes with no padding. */
    int32_t value1;
    int32_t value2;
    uint64_t value3;
} hvbidi_eeprom_block_info;

/* infos is released with hvbidi_free_eeprom_block_info; an empty list still has a block. */
typedef struct hvbidi_eeprom_block_info_list {
    /* A 64-bit count at offset 0 and the array pointer at 8. */
    uint64_t count;
    hvbidi_eeprom_block_info* infos;
} hvbidi_eeprom_block_info_list;

/* The layout is 24 bytes: header1 at 0, header2 at 4, size at 8, data at 16. */
typedef struct hvbidi_eeprom_block {
    int32_t header1;
    int32_t header2;
    uint64_t size;
    /* The data is const, so a block handed to hvbidi_store_eeprom_block_data is only read. */
    const unsigned char* data;
} hvbidi_eeprom_block;

/* The list is returned by value, so only the infos array inside it needs releasing. */
HVBIDI_API hvbidi_eeprom_block_info_list hvbidi_list_eeprom_blocks(hvbidi_printer_tag* printer,
                                                                   hvbidi_error_tag* error);
/* Returns a pointer to a whole block; hvbidi_free_eeprom_block_data is the one export that takes
   this pointer type, as a non-const hvbidi_eeprom_block*. */
HVBIDI_API hvbidi_eeprom_block* hvbidi_load_eeprom_block_data(hvbidi_printer_tag* printer,
                                                              int32_t block_id,
                                                              hvbidi_error_tag* error);
HVBIDI_API void hvbidi_free_eeprom_block_data(hvbidi_eeprom_block* block);
/* Accepts, through a const pointer, the same struct type that hvbidi_load_eeprom_block_data
   returns. */
HVBIDI_API void hvbidi_store_eeprom_block_data(hvbidi_printer_tag* printer,
                                               const hvbidi_eeprom_block* block,
                                               hvbidi_error_tag* error);
HVBIDI_API void hvbidi_emulate_pressing_push_button(hvbidi_printer_tag* printer, int32_t button,
                                                    hvbidi_error_tag* error);
/* The only export returning uint32_t; size is 64 bits like hvbidi_bytes.size. */
HVBIDI_API uint32_t hvbidi_start_print(hvbidi_printer_tag* printer, const unsigned char* data,
                                       uint64_t size, hvbidi_error_tag* error);
/* a and b are 32-bit ints; hvbidi_drive_platen_unit below takes only a. */
HVBIDI_API void hvbidi_adjust_platen_height(hvbidi_printer_tag* printer, int32_t a, int32_t b,
                                            hvbidi_error_tag* error);
HVBIDI_API void hvbidi_drive_platen_unit(hvbidi_printer_tag* printer, int32_t a,
                                         hvbidi_error_tag* error);

#ifdef __cplusplus
} /* extern "C" */

/* Layouts that cross the interface: fixed on this platform. */
static_assert(sizeof(hvbidi_error_tag) == 16 && offsetof(hvbidi_error_tag, detail) == 8);
/* A static_assert without a message needs C++17, and C includers never reach this block because it
   sits under __cplusplus; here the 8-byte size plus the 8-byte pointer makes 16. */
static_assert(sizeof(hvbidi_bytes) == 16 && offsetof(hvbidi_bytes, data) == 8);
/* 8 + 4 = 12, padded to 16 because value64 needs 8-byte alignment. */
static_assert(sizeof(hvbidi_ipv4_address_tag) == 16 &&
              offsetof(hvbidi_ipv4_address_tag, value32) == 8);
/* 4 + 4 + 4 + 4 + 8 = 24, with no padding anywhere. */
static_assert(sizeof(hvbidi_firmware_part) == 24 && offsetof(hvbidi_firmware_part, reserved) == 4 &&
              offsetof(hvbidi_firmware_part, version) == 8 &&
              offsetof(hvbidi_firmware_part, size) == 12 &&
              offsetof(hvbidi_firmware_part, data) == 16);
/* Two single bytes, two padding bytes, then 4 bytes for kind: 8. */
static_assert(sizeof(hvbidi_circulation_schedule_entry_tag) == 8 &&
              offsetof(hvbidi_circulation_schedule_entry_tag, minute) == 1 &&
              offsetof(hvbidi_circulation_schedule_entry_tag, kind) == 4);
/* 1 byte for count, 3 padding bytes, 8 × 8 for entries: 68; the 4-byte alignment leaves no tail
   padding. */
static_assert(sizeof(hvbidi_circulation_schedule_tag) == 68 &&
              offsetof(hvbidi_circulation_schedule_tag, entries) == 4);
/* 4 bytes for day plus four single bytes at offsets 4 to 7: 8. */
static_assert(sizeof(hvbidi_humidify_schedule_entry_tag) == 8 &&
              offsetof(hvbidi_humidify_schedule_entry_tag, start_hour) == 4 &&
              offsetof(hvbidi_humidify_schedule_entry_tag, end_minute) == 7);
/* Same arithmetic as the circulation schedule: 1 + 3 + 64 = 68. */
static_assert(sizeof(hvbidi_humidify_schedule_tag) == 68 &&
              offsetof(hvbidi_humidify_schedule_tag, entries) == 4);
/* 4 + 4 + 8 = 16. */
static_assert(sizeof(hvbidi_eeprom_block_info) == 16 &&
              offsetof(hvbidi_eeprom_block_info, value3) == 8);
/* 8 bytes for the count and 8 for the pointer: 16. */
static_assert(sizeof(hvbidi_eeprom_block_info_list) == 16 &&
              offsetof(hvbidi_eeprom_block_info_list, infos) == 8);
/* 4 + 4 + 8 + 8 = 24. */
static_assert(sizeof(hvbidi_eeprom_block) == 24 && offsetof(hvbidi_eeprom_block, size) == 8 &&
              offsetof(hvbidi_eeprom_block, data) == 16);
#endif

#endif /* HVBIDI_H */
