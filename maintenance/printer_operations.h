// The maintenance wizard's printer operations, one per operation a page needs. Each opens the
// chosen printer by name, runs one operation, closes it and returns the error code; fetched
// values go into the wizard state. In demonstration mode each answers at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demo_mode.h"
#include "hvbidi.h"
#include "wizard/printer_session.h"
#include "wizard_state.h"

namespace maintenance {

class PrinterOperations {
  public:
    // Sends a built-in test-print job to a printer: 0 or a negative code.
    using JobSender = std::function<int(const std::u16string& printer, std::uint16_t resource)>;

    // Reads the printer name and the chosen heads from the state and stores what it fetches
    // there; the mode says whether this is a demonstration.
    PrinterOperations(WizardState& state, const DemoMode& demo) : state_(state), demo_(demo) {}

    // 0 or the error code.
    int FetchCirculationSchedule();
    int UpdateCirculationSchedule(std::uint32_t count,
                                  std::span<const std::int32_t, kCirculationSlots> times,
                                  std::span<const std::int32_t, kCirculationSlots> longFlags);
    int FetchHumidifySchedule();
    int UpdateHumidifySchedule(std::int32_t count,
                               std::span<const std::int32_t, kHumidifyDays> starts,
                               std::span<const std::int32_t, kHumidifyDays> ends);
    int FetchHumidifyExtension();
    int UpdateHumidifyExtension(std::uint8_t value);
    int FetchIdentifiers(std::u16string& code18, std::u16string& serial, std::u16string& mac);
    int FetchHostname();
    int UpdateHostname(std::u16string_view hostName);
    int FetchIpAddressConfiguration();
    int UpdateIpAddressConfiguration(std::uint8_t value);
    int FetchIpv4FromEeprom();
    int UpdateIpv4Address(std::uint32_t address, std::uint32_t mask, std::uint32_t gateway);
    int UpdateLocalTime(std::int64_t time);
    // The one operation the log worker thread calls; it only reads the printer name.
    int FetchPrinterLog(hvbidi_data_callback callback, void* context);
    int FetchVRatingValues(std::array<std::uint8_t, 6>& values);
    int FetchWhiteColorAlignmentValues(std::int16_t& first, std::int16_t& second);
    // The firing head's adjustment.
    int UpdateFiringAdjustment(int a, int b, int c, int d);
    int ResetFiringAdjustment();
    // The position head's alignment.
    int UpdateHeadsAlignment(int value);
    int ResetHeadsAlignment();
    int UpdateWhiteColorAlignment(int first, int second);
    int ResetWhiteColorAlignment();
    int UpdateCarriageRoundTripCorrection(std::uint8_t first, std::uint8_t second);
    int ResetCarriageRoundTripCorrection();
    int UpdateBeltPitchCorrection(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    int UpdateVRatingAdjustment(std::uint8_t first, std::uint8_t second);
    int ResetVRatingAdjustment();
    // The replacement head's serial number and V-rating.
    int UpdatePrintHeadSerialNumber(std::u16string_view serial);
    int UpdateVRating(int value);
    int PrintCheckPattern(std::uint16_t resource);
    void SetJobSender(JobSender sender) { jobSender_ = std::move(sender); }

  private:
    bool IsDemo() const;
    // Opens the printer, runs the operation with the handle and the record, closes it.
    int WithPrinter(const wizard::PrinterOperation& op) const;
    int LoadBlock(std::int32_t id, std::vector<std::uint8_t>& bytes) const;
    int FetchText(const char* (*fetch)(hvbidi_printer_tag*, hvbidi_error_tag*),
                  std::string& text) const;

    WizardState& state_;
    const DemoMode& demo_;
    JobSender jobSender_;
};

}  // namespace maintenance
