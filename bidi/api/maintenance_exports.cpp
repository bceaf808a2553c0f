// The maintenance exports: each runs one maintenance command on the handle's printer and turns
// a printer result code other than 0 into the error record.
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "api/frame.h"
#include "commands/bidi.h"
#include "commands/command_support.h"
#include "hvbidi.h"
#include "reports/input_check.h"

namespace {

using HvBidi::Bidi;
using HvBidi::Printer;
using HvBidi::api::CheckResult;
using HvBidi::api::RunChecked;
using HvBidi::api::WithPrinter;

// The six address bytes the caller's pointer stands for; null is refused before anything is sent.
HvBidi::MacAddress ReadMacAddress(const char* bytes) {
    // Checked before anything is copied, so no command runs for a null address.
    if (bytes == nullptr) {
        throw HvBidi::Error::InvalidArgument();
    }
    HvBidi::MacAddress mac{};
    // Copies exactly mac.size() bytes whatever their values, so the caller must supply that many
    // readable bytes. A zero byte among them does not end the copy.
    std::memcpy(mac.data(), bytes, mac.size());
    return mac;
}

}  // namespace

extern "C" {

void hvbidiprv_update_realtime_clock(hvbidi_printer_tag* printer, long long clock,
                                     hvbidi_error_tag* error) {
    // The clock value is passed on unchanged. The lambda captures by reference and runs before the
    // export returns.
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) { return b.UpdateRealtimeClock(clock); });
}

void hvbidiprv_backup_eeprom(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    // Commands without arguments use lambdas that capture nothing.
    RunChecked<Bidi>(printer, error, [](const Bidi& b) { return b.BackupEeprom(); });
}

void hvbidiprv_restore_eeprom(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [](const Bidi& b) { return b.RestoreEeprom(); });
}

void hvbidiprv_update_temperature_sensor_correction(hvbidi_printer_tag* printer, short correction,
                                                    hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateTemperatureSensorCorrection(correction);
    });
}

// a and b go into the command's argument in this order. The Hvq9 export below differs only in the
// command it runs.
void hvbidiprv_execute_cap_operation_hvq2(hvbidi_printer_tag* printer, int a, int b,
                                          hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.ExecuteCapOperationHvq2({a, b});
    });
}

void hvbidiprv_execute_cap_operation_hvq9(hvbidi_printer_tag* printer, int a, int b,
                                          hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.ExecuteCapOperationHvq9({a, b});
    });
}

void hvbidiprv_move_carriage_unit(hvbidi_printer_tag* printer, int a, int b, bool c,
                                  hvbidi_error_tag* error) {
    // The bool goes third, after the two ints, in the order the export takes them.
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.MoveCarriageUnit({a, b, c});
    });
}

void hvbidiprv_reset_history_information(hvbidi_printer_tag* printer, int a,
                                         hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) { return b.ResetHistoryInformation(a); });
}

void hvbidiprv_update_assembly_flag(hvbidi_printer_tag* printer, unsigned char flag,
                                    hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) { return b.UpdateAssemblyFlag(flag); });
}

void hvbidiprv_update_white_ink_pause_flags(hvbidi_printer_tag* printer, unsigned char flags,
                                            hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.UpdateWhiteInkPauseFlags(flags); });
}

// The four flags travel as one argument, kept in the order they were passed.
void hvbidiprv_update_initial_ink_installation_flags(hvbidi_printer_tag* printer,
                                                     unsigned char flag1, unsigned char flag2,
                                                     unsigned char flag3, unsigned char flag4,
                                                     hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateInitialInkInstallationFlags({flag1, flag2, flag3, flag4});
    });
}

// The identifier texts are read up to their NUL but never past the 18 bytes the command takes.
void hvbidiprv_update_18digit_code(hvbidi_printer_tag* printer, const char* code,
                                   hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.Update18DigitCode(HvBidi::BoundedText(code, HvBidi::kIdentifierTextSize));
    });
}

void hvbidiprv_update_serial_number(hvbidi_printer_tag* printer, const char* serial_number,
                                    hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateSerialNumber(
            HvBidi::BoundedText(serial_number, HvBidi::kIdentifierTextSize));
    });
}

// ReadMacAddress runs inside the lambda, so a null address fails through RunChecked before
// UpdateMacAddress is reached.
void hvbidiprv_update_mac_address(hvbidi_printer_tag* printer, const char* mac_address,
                                  hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) {
        return b.UpdateMacAddress(ReadMacAddress(mac_address));
    });
}

void hvbidiprv_activate_preventive_maintenance(hvbidi_printer_tag* printer, int a, bool b,
                                               hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.ActivatePreventiveMaintenance({a, b});
    });
}

void hvbidiprv_show_preventive_maintenance_menu(hvbidi_printer_tag* printer, int a,
                                                hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.ShowPreventiveMaintenanceMenu(a); });
}

void hvbidiprv_reset_cleaning_replacement_parts(hvbidi_printer_tag* printer, int a, int b,
                                                hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.ResetCleaningReplacementParts({a, b});
    });
}

void hvbidiprv_reset_preventive_maintenance(hvbidi_printer_tag* printer, int a,
                                            hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.ResetPreventiveMaintenance(a); });
}

void hvbidiprv_update_printer_model_hvq9(hvbidi_printer_tag* printer, int a,
                                         hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) { return b.UpdatePrinterModelHvq9(a); });
}

void hvbidiprv_update_input_output_check_mode(hvbidi_printer_tag* printer, int a,
                                              hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.UpdateInputOutputCheckMode(a); });
}

// Returns a document instead of nothing, so it uses WithPrinter with null as the failure value.
// CheckResult runs before the JSON is built, so a printer result other than 0 returns null and
// builds no document.
const char* hvbidiprv_fetch_input_check(hvbidi_printer_tag* printer, int a,
                                        hvbidi_error_tag* error) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr), [&](Printer& p) {
        const HvBidi::InputCheck record = Bidi(p).FetchInputCheck(a);
        CheckResult(record.result);
        nlohmann::json document;
        HvBidi::InputCheckToJson(document, record);
        return HvBidi::api::CopyDocument(document);
    });
}

void hvbidiprv_update_output_check(hvbidi_printer_tag* printer, int a, int b,
                                   hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.UpdateOutputCheck({a, b});
    });
}

void hvbidiprv_execute_cap_operation_output_check(hvbidi_printer_tag* printer, int a,
                                                  hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.ExecuteCapOperationOutputCheck(a); });
}

void hvbidiprv_move_platen_unit(hvbidi_printer_tag* printer, int a, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& b) { return b.MovePlatenUnit(a); });
}

// The five arguments, of mixed widths, fill one aggregate in the order they were passed.
void hvbidiprv_execute_flushing_hvq9(hvbidi_printer_tag* printer, int a, int b, short c,
                                     unsigned char d, short e, hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.ExecuteFlushingHvq9({a, b, c, d, e});
    });
}

void hvbidiprv_update_head_voltage(hvbidi_printer_tag* printer, int a, short b,
                                   hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.UpdateHeadVoltage({a, b});
    });
}

// The Hvq500 form of the check-mode command; it is called the same way, with one int.
void hvbidiprv_update_input_output_check_mode_hvq500(hvbidi_printer_tag* printer, int a,
                                                     hvbidi_error_tag* error) {
    RunChecked<Bidi>(printer, error,
                     [&](const Bidi& b) { return b.UpdateInputOutputCheckModeHvq500(a); });
}

// Follows hvbidiprv_fetch_input_check step by step, but with the Hvq500 record type and its own
// JSON writer.
const char* hvbidiprv_fetch_input_check_hvq500(hvbidi_printer_tag* printer, int a,
                                               hvbidi_error_tag* error) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr), [&](Printer& p) {
        const HvBidi::InputCheckHvq500 record = Bidi(p).FetchInputCheckHvq500(a);
        CheckResult(record.result);
        nlohmann::json document;
        HvBidi::InputCheckHvq500ToJson(document, record);
        return HvBidi::api::CopyDocument(document);
    });
}

void hvbidiprv_update_output_check_hvq500(hvbidi_printer_tag* printer, int a, int b,
                                          hvbidi_error_tag* error) {
    // The two ints go into the Hvq500 output-check argument in this order.
    RunChecked<Bidi>(printer, error, [&](const Bidi& bidi) {
        return bidi.UpdateOutputCheckHvq500({a, b});
    });
}

}  // extern "C"
