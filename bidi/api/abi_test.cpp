// The library's binary interface: every function of the public header is exported under its
// plain name, and nothing else is.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "hvbidi.h"

namespace {

// A name that the header does not declare as a function does not compile.
template <class F>
constexpr const char* Declared(const char* name) {
    // decltype(::name) is a function type only when the header declares name as a function, so a
    // variable of that name fails this assertion, and a name the header does not declare at all
    // fails inside decltype. Either way the mistake stops the build before any test runs.
    // Returning the literal unchanged lets each list entry stay a compile-time string.
    static_assert(std::is_function_v<F>);
    return name;
}
// The # stringizes the very token that was checked, so the listed text cannot drift from the
// declared name. The leading :: looks only in the global namespace, where the header's extern "C"
// functions live.
#define EXPORT(name) Declared<decltype(::name)>(#name)

// Every exported function, by family; written out here rather than read from the linker's
// version script, so that a name left out of the script shows.
constexpr const char* kExports[] = {
    // Frame
    EXPORT(hvbidi_open_printer),
    EXPORT(hvbidiprv_open_printer),
    EXPORT(hvbidi_open_network_printer),
    EXPORT(hvbidi_close_printer),
    EXPORT(hvbidiprv_close_printer),
    EXPORT(hvbidi_free_string),
    EXPORT(hvbidiprv_free_string),
    EXPORT(hvbidi_free_bytes),
    EXPORT(hvbidi_free_eeprom_block_info),
    EXPORT(hvbidi_setup_logger),
    EXPORT(hvbidi_fetch_ipv4_address),
    // Printer identity
    EXPORT(hvbidi_get_ieee1284_device_id),
    EXPORT(hvbidi_get_connection_interface),
    EXPORT(hvbidi_get_device_info),
    EXPORT(hvbidi_is_maintenance_mode_acceptable),
    // Maintenance
    EXPORT(hvbidiprv_update_realtime_clock),
    EXPORT(hvbidiprv_backup_eeprom),
    EXPORT(hvbidiprv_restore_eeprom),
    EXPORT(hvbidiprv_update_temperature_sensor_correction),
    EXPORT(hvbidiprv_execute_cap_operation_hvq2),
    EXPORT(hvbidiprv_execute_cap_operation_hvq9),
    EXPORT(hvbidiprv_move_carriage_unit),
    EXPORT(hvbidiprv_reset_history_information),
    EXPORT(hvbidiprv_update_assembly_flag),
    EXPORT(hvbidiprv_update_white_ink_pause_flags),
    EXPORT(hvbidiprv_update_initial_ink_installation_flags),
    EXPORT(hvbidiprv_update_18digit_code),
    EXPORT(hvbidiprv_update_serial_number),
    EXPORT(hvbidiprv_update_mac_address),
    EXPORT(hvbidiprv_activate_preventive_maintenance),
    EXPORT(hvbidiprv_show_preventive_maintenance_menu),
    EXPORT(hvbidiprv_reset_cleaning_replacement_parts),
    EXPORT(hvbidiprv_reset_preventive_maintenance),
    EXPORT(hvbidiprv_update_printer_model_hvq9),
    EXPORT(hvbidiprv_update_input_output_check_mode),
    EXPORT(hvbidiprv_fetch_input_check),
    EXPORT(hvbidiprv_update_output_check),
    EXPORT(hvbidiprv_execute_cap_operation_output_check),
    EXPORT(hvbidiprv_move_platen_unit),
    EXPORT(hvbidiprv_execute_flushing_hvq9),
    EXPORT(hvbidiprv_update_head_voltage),
    EXPORT(hvbidiprv_update_input_output_check_mode_hvq500),
    EXPORT(hvbidiprv_fetch_input_check_hvq500),
    EXPORT(hvbidiprv_update_output_check_hvq500),
    // Status, firmware, identifiers, ink
    EXPORT(hvbidi_fetch_printer_status),
    EXPORT(hvbidi_fetch_firmware_version),
    EXPORT(hvbidi_fetch_firmware_version_for_hvq9),
    EXPORT(hvbidi_fetch_firmware_version_for_hvq500),
    EXPORT(hvbidi_update_firmware),
    EXPORT(hvbidi_update_firmware_hvq500),
    EXPORT(hvbidi_fetch_status),
    EXPORT(hvbidi_fetch_serial_number),
    EXPORT(hvbidi_fetch_identifiers),
    EXPORT(hvbidi_fetch_ink_versions),
    EXPORT(hvbidi_fetch_ink_versions_raw),
    EXPORT(hvbidictrl_fetch_ink_versions),
    EXPORT(hvbidictrl_fetch_ink_versions_raw),
    EXPORT(hvbidi_fetch_ink_cartridge_status),
    EXPORT(hvbidictrl_fetch_ink_cartridge_status),
    // Realtime and live status
    EXPORT(hvbidi_fetch_realtime_status),
    EXPORT(hvbidi_fetch_realtime_status_raw),
    EXPORT(hvbidi_fetch_realtime_status_ex),
    EXPORT(hvbidi_fetch_realtime_status_ex_raw),
    EXPORT(hvbidi_fetch_realtime_status_hvq9),
    EXPORT(hvbidi_fetch_realtime_status_hvq9_raw),
    EXPORT(hvbidi_fetch_realtime_status_hvq9lx),
    EXPORT(hvbidi_fetch_realtime_status_hvq9lx_raw),
    EXPORT(hvbidi_fetch_realtime_status_hvq9lx_enhance),
    EXPORT(hvbidi_fetch_realtime_status_hvq9lx_enhance_raw),
    EXPORT(hvbidi_fetch_realtime_status_hvq500),
    EXPORT(hvbidi_fetch_realtime_status_hvq500_raw),
    EXPORT(hvbidi_fetch_realtime_status_hvq500_ex),
    EXPORT(hvbidi_fetch_realtime_status_hvq500_ex_raw),
    EXPORT(hvbidi_fetch_live_status),
    EXPORT(hvbidi_fetch_live_status_raw),
    EXPORT(hvbidi_fetch_live_status_hvq9),
    EXPORT(hvbidi_fetch_live_status_hvq9_raw),
    EXPORT(hvbidi_fetch_live_status_hvq9lx),
    EXPORT(hvbidi_fetch_live_status_hvq9lx_raw),
    EXPORT(hvbidi_fetch_live_status_hvq9lx_enhance),
    EXPORT(hvbidi_fetch_live_status_hvq9lx_enhance_raw),
    EXPORT(hvbidi_fetch_live_status_hvq500),
    EXPORT(hvbidi_fetch_live_status_hvq500_raw),
    EXPORT(hvbidictrl_fetch_realtime_status),
    EXPORT(hvbidictrl_fetch_realtime_status_raw),
    EXPORT(hvbidictrl_fetch_realtime_status_ex),
    EXPORT(hvbidictrl_fetch_realtime_status_ex_raw),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq9),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq9_raw),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq9lx),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq9lx_raw),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq9lx_enhance_ex),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq9lx_enhance_ex_raw),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq500),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq500_raw),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq500_ex),
    EXPORT(hvbidictrl_fetch_realtime_status_hvq500_ex_raw),
    EXPORT(hvbidictrl_fetch_live_status),
    EXPORT(hvbidictrl_fetch_live_status_raw),
    EXPORT(hvbidictrl_fetch_live_status_hvq9),
    EXPORT(hvbidictrl_fetch_live_status_hvq9_raw),
    EXPORT(hvbidictrl_fetch_live_status_hvq9lx),
    EXPORT(hvbidictrl_fetch_live_status_hvq9lx_raw),
    EXPORT(hvbidictrl_fetch_live_status_hvq9lx_enhance),
    EXPORT(hvbidictrl_fetch_live_status_hvq9lx_enhance_raw),
    EXPORT(hvbidictrl_fetch_live_status_hvq500),
    EXPORT(hvbidictrl_fetch_live_status_hvq500_raw),
    // Adjustments
    EXPORT(hvbidi_update_print_head_serial_number),
    EXPORT(hvbidi_update_print_head_serial_number_with_index),
    EXPORT(hvbidi_update_v_rating),
    EXPORT(hvbidi_update_v_rating_with_index),
    EXPORT(hvbidi_update_v_rating_with_index_hvq500),
    EXPORT(hvbidi_update_v_rating_adjustment),
    EXPORT(hvbidi_reset_v_rating_adjustment),
    EXPORT(hvbidi_update_color_firing_adjustment),
    EXPORT(hvbidi_reset_color_firing_adjustment),
    EXPORT(hvbidi_update_white_firing_adjustment),
    EXPORT(hvbidi_reset_white_firing_adjustment),
    EXPORT(hvbidi_update_color_firing_adjustment_with_index),
    EXPORT(hvbidi_reset_color_firing_adjustment_with_index),
    EXPORT(hvbidi_update_white_firing_adjustment_with_index),
    EXPORT(hvbidi_reset_white_firing_adjustment_with_index),
    EXPORT(hvbidi_update_special_firing_adjustment_with_index),
    EXPORT(hvbidi_reset_special_firing_adjustment_with_index),
    EXPORT(hvbidi_update_white_color_alignment),
    EXPORT(hvbidi_reset_white_color_alignment),
    EXPORT(hvbidi_update_white_special_alignment),
    EXPORT(hvbidi_reset_white_special_alignment),
    EXPORT(hvbidi_update_color_heads_alignment),
    EXPORT(hvbidi_update_white_heads_alignment),
    EXPORT(hvbidi_update_special_heads_alignment),
    EXPORT(hvbidi_reset_color_heads_alignment),
    EXPORT(hvbidi_reset_white_heads_alignment),
    EXPORT(hvbidi_reset_special_heads_alignment),
    EXPORT(hvbidi_execute_carriage_speed_adjustment),
    EXPORT(hvbidi_update_carriage_round_trip_misalignment_correction),
    EXPORT(hvbidi_reset_carriage_round_trip_misalignment_correction),
    EXPORT(hvbidi_update_belt_pitch_print_head_length_correction),
    EXPORT(hvbidi_update_belt_pitch_print_head_length_correction_maxroll),
    EXPORT(hvbidi_reset_belt_pitch_print_head_length_correction_maxroll),
    EXPORT(hvbidi_update_belt_pitch_print_head_length_correction_hvq500),
    EXPORT(hvbidi_reset_belt_pitch_print_head_length_correction_hvq500),
    // Time and schedules
    EXPORT(hvbidi_update_local_time),
    EXPORT(hvbidi_fetch_local_time),
    EXPORT(hvbidi_update_circulation_schedule),
    EXPORT(hvbidi_fetch_circulation_schedule),
    EXPORT(hvbidi_update_humidify_schedule),
    EXPORT(hvbidi_fetch_humidify_schedule),
    EXPORT(hvbidi_update_humidify_extension),
    EXPORT(hvbidi_fetch_humidify_extension),
    EXPORT(hvbidi_update_polyester_printing_expiration_time),
    EXPORT(hvbidi_fetch_polyester_printing_expiration_time),
    // Logs
    EXPORT(hvbidi_fetch_log),
    EXPORT(hvbidi_fetch_parts_log),
    EXPORT(hvbidi_fetch_parts_log_common),
    EXPORT(hvbidictrl_fetch_parts_log),
    // Network configuration
    EXPORT(hvbidi_fetch_ip_address_configuration),
    EXPORT(hvbidi_update_ip_address_configuration),
    EXPORT(hvbidi_update_ipv4_address),
    EXPORT(hvbidi_fetch_hostname),
    EXPORT(hvbidi_update_hostname),
    // EEPROM blocks and printer operations
    EXPORT(hvbidi_list_eeprom_blocks),
    EXPORT(hvbidi_load_eeprom_block_data),
    EXPORT(hvbidi_free_eeprom_block_data),
    EXPORT(hvbidi_store_eeprom_block_data),
    EXPORT(hvbidi_emulate_pressing_push_button),
    EXPORT(hvbidi_start_print),
    EXPORT(hvbidi_adjust_platen_height),
    EXPORT(hvbidi_drive_platen_unit),
};

#undef EXPORT

// Written apart from the list on purpose: adding or dropping a name without changing this count
// fails the first test, so a change to the exports is always a deliberate two-place edit.
constexpr std::size_t kExportCount = 169;

// Building a set folds repeated names into one entry, so its size falls below the array's length
// exactly when a name appears twice. Both the count test and the symbol-table test rely on it.
std::set<std::string> ExpectedNames() {
    return {std::begin(kExports), std::end(kExports)};
}

// The first check ties the array length to the written count. The second catches duplicates the
// first cannot see: 168 distinct names plus one repeated still make 169 entries but only 168 set
// members.
TEST(Abi, TheListHoldsEveryExportOnce) {
    EXPECT_EQ(std::size(kExports), kExportCount);
    EXPECT_EQ(ExpectedNames().size(), kExportCount) << "a name is listed twice";
}

// The library is loaded from the path HVBIDIPRV_PATH names. RTLD_NOW resolves every reference at
// load time, so an unresolved dependency fails here with dlerror's text. RTLD_LOCAL keeps the
// library's symbols out of the test process's global lookup.
TEST(Abi, EveryExportIsFoundByName) {
    // Kept mapped: unloading would leave what the library allocated when loaded unreachable.
    void* library = dlopen(HVBIDIPRV_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // ASSERT ends the test at once on a failed load, so the lookups below never run on a null
    // handle.
    ASSERT_NE(library, nullptr) << dlerror();
    // Every absent name is gathered rather than stopping at the first, so a single run reports the
    // whole gap.
    std::vector<std::string> missing;
    for (const char* name : kExports) {
        // A null result from dlsym is counted as absent under that exact name; a name exported
        // only with a version suffix or another spelling would land here.
        if (dlsym(library, name) == nullptr) {
            missing.push_back(name);
        }
    }
    // One indented line per absent name, e.g. "2 exports not found:" followed by the two names on
    // their own lines.
    std::ostringstream names;
    for (const std::string& name : missing) {
        names << "\n  " << name;
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " exports not found:" << names.str();
    // Runs even after a failed expectation because EXPECT does not return. The mapping stays in
    // place, as RTLD_NODELETE asks.
    dlclose(library);
}

// The second test asks whether each listed name is found; this one checks the reverse direction.
// Every defined dynamic symbol must be a function-type entry whose name is in the list. Data
// symbols, and functions the list does not name, are both reported.
TEST(Abi, TheDynamicSymbolTableHoldsNothingElse) {
    std::set<std::string> unexpected;
    std::size_t functions = 0;
    // The path is spliced into the shell command as a literal between single quotes, so a path
    // containing spaces still reaches nm as one argument. --defined-only drops the imported
    // symbols, which every shared library carries.
    FILE* nm = popen("nm -D --defined-only '" HVBIDIPRV_PATH "'", "r");
    // popen fails only when the process cannot be started; a failure of nm itself shows up later,
    // at pclose.
    ASSERT_NE(nm, nullptr);
    const std::set<std::string> expected = ExpectedNames();
    // fgets hands back a line longer than 1023 characters in pieces, and each piece is parsed as
    // if it were its own line.
    char line[1024];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        std::istringstream in(line);
        std::string address, type, name;
        // nm -D prints address, type letter and name; a line that does not split into three words
        // is skipped rather than reported.
        if (!(in >> address >> type >> name)) {
            continue;
        }
        // Only T, a global symbol in the text section, and W, a weak symbol, count as functions. A
        // listed name exported with any other letter, such as D or B, is still reported as
        // unexpected.
        const bool function = type == "T" || type == "W";
        if (function && expected.count(name) != 0) {
            ++functions;
        } else {
            // The type letter is kept with the name, e.g. "D some_name", so the message shows what
            // kind of symbol leaked.
            unexpected.insert(type + " " + name);
        }
    }
    // A nonzero status means nm failed or could not be found. ASSERT stops the test so that
    // partial or empty output is never judged.
    ASSERT_EQ(pclose(nm), 0) << "nm failed";
    std::ostringstream names;
    for (const std::string& name : unexpected) {
        names << "\n  " << name;
    }
    // The set keeps the report sorted and free of repeats.
    EXPECT_TRUE(unexpected.empty()) << "exported besides the interface:" << names.str();
    // Guards against nm printing nothing: empty output would leave the unexpected set empty and
    // pass the check above vacuously.
    EXPECT_GT(functions, 0u);
}

}  // namespace
