// The maintenance wizard's sheet: it owns every page, moves between them and shows what a
// printer operation's code means. The printer operations and the wizard state have owners of
// their own (printer_operations.h, wizard_state.h); the sheet hands them to the pages and keeps
// the wizard's names for them as forwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hv/ui/sheet.h"
#include "printer_operations.h"
#include "wizard/fonts.h"
#include "wizard_state.h"

namespace maintenance {

class CYuktToolApp;

inline constexpr std::uintptr_t kDeferredButtonsTimer = 0x4D42;
inline constexpr unsigned kDeferredButtonsDelay = 50;
inline constexpr int kStartPage = 101;

class CYuktSheet : public hv::ui::PropertySheet {
  public:
    using JobSender = PrinterOperations::JobSender;

    CYuktSheet(CYuktToolApp& app, std::u16string_view caption);
    ~CYuktSheet() override;

    bool OnInitDialog() override;

    // The owners the pages work with.
    PrinterOperations& printer() { return printer_; }
    PrinterOperations& Printer() { return printer_; }
    const WizardState& state() const { return state_; }
    WizardState& State() { return state_; }
    CYuktToolApp& app() const { return app_; }

    // The printer operations (0 or the error code), forwarded.
    int FetchCirculationSchedule() { return printer_.FetchCirculationSchedule(); }
    int UpdateCirculationSchedule(std::uint32_t count,
                                  std::span<const std::int32_t, kCirculationSlots> times,
                                  std::span<const std::int32_t, kCirculationSlots> longFlags) {
        return printer_.UpdateCirculationSchedule(count, times, longFlags);
    }
    int FetchHumidifySchedule() { return printer_.FetchHumidifySchedule(); }
    int UpdateHumidifySchedule(std::int32_t count,
                               std::span<const std::int32_t, kHumidifyDays> starts,
                               std::span<const std::int32_t, kHumidifyDays> ends) {
        return printer_.UpdateHumidifySchedule(count, starts, ends);
    }
    int FetchHumidifyExtension() { return printer_.FetchHumidifyExtension(); }
    int UpdateHumidifyExtension(std::uint8_t value) {
        return printer_.UpdateHumidifyExtension(value);
    }
    int FetchIdentifiers(std::u16string& code18, std::u16string& serial, std::u16string& mac) {
        return printer_.FetchIdentifiers(code18, serial, mac);
    }
    int FetchHostname() { return printer_.FetchHostname(); }
    int UpdateHostname(std::u16string_view hostName) { return printer_.UpdateHostname(hostName); }
    int FetchIpAddressConfiguration() { return printer_.FetchIpAddressConfiguration(); }
    int UpdateIpAddressConfiguration(std::uint8_t value) {
        return printer_.UpdateIpAddressConfiguration(value);
    }
    int FetchIpv4FromEeprom() { return printer_.FetchIpv4FromEeprom(); }
    int UpdateIpv4Address(std::uint32_t address, std::uint32_t mask, std::uint32_t gateway) {
        return printer_.UpdateIpv4Address(address, mask, gateway);
    }
    int UpdateLocalTime(std::int64_t time) { return printer_.UpdateLocalTime(time); }
    int FetchPrinterLog(hvbidi_data_callback callback, void* context) {
        return printer_.FetchPrinterLog(callback, context);
    }
    int FetchVRatingValues(std::array<std::uint8_t, 6>& values) {
        return printer_.FetchVRatingValues(values);
    }
    int FetchWhiteColorAlignmentValues(std::int16_t& first, std::int16_t& second) {
        return printer_.FetchWhiteColorAlignmentValues(first, second);
    }
    int UpdateFiringAdjustment(int a, int b, int c, int d) {
        return printer_.UpdateFiringAdjustment(a, b, c, d);
    }
    int ResetFiringAdjustment() { return printer_.ResetFiringAdjustment(); }
    int UpdateHeadsAlignment(int value) { return printer_.UpdateHeadsAlignment(value); }
    int ResetHeadsAlignment() { return printer_.ResetHeadsAlignment(); }
    int UpdateWhiteColorAlignment(int first, int second) {
        return printer_.UpdateWhiteColorAlignment(first, second);
    }
    int ResetWhiteColorAlignment() { return printer_.ResetWhiteColorAlignment(); }
    int UpdateCarriageRoundTripCorrection(std::uint8_t first, std::uint8_t second) {
        return printer_.UpdateCarriageRoundTripCorrection(first, second);
    }
    int ResetCarriageRoundTripCorrection() { return printer_.ResetCarriageRoundTripCorrection(); }
    int UpdateBeltPitchCorrection(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return printer_.UpdateBeltPitchCorrection(a, b, c, d);
    }
    int UpdateVRatingAdjustment(std::uint8_t first, std::uint8_t second) {
        return printer_.UpdateVRatingAdjustment(first, second);
    }
    int ResetVRatingAdjustment() { return printer_.ResetVRatingAdjustment(); }
    int UpdatePrintHeadSerialNumber(std::u16string_view serial) {
        return printer_.UpdatePrintHeadSerialNumber(serial);
    }
    int UpdateVRating(int value) { return printer_.UpdateVRating(value); }
    int PrintCheckPattern(std::uint16_t resource) { return printer_.PrintCheckPattern(resource); }
    void SetJobSender(JobSender sender) { printer_.SetJobSender(std::move(sender)); }

    // What the fetches stored, read from the wizard state.
    std::uint32_t GetCirculationSchedule(
        std::uint32_t& count, std::array<std::int32_t, kCirculationSlots>& times,
        std::array<std::int32_t, kCirculationSlots>& longFlags) const {
        return CopyCirculationSchedule(state_.circulation, count, times, longFlags);
    }
    std::int32_t GetHumidifySchedule(std::int32_t& count,
                                     std::array<std::int32_t, kHumidifyDays>& starts,
                                     std::array<std::int32_t, kHumidifyDays>& ends) const {
        return CopyHumidifySchedule(state_.humidify, count, starts, ends);
    }
    void GetHumidifyExtension(std::uint8_t& value) const { value = state_.humidifyExtension; }
    std::u16string GetHostname() const { return state_.hostName; }
    void GetIpAddressConfiguration(std::uint8_t& value) const { value = state_.ipConfiguration; }
    void GetIpv4Settings(std::uint32_t& address, std::uint32_t& mask,
                         std::uint32_t& gateway) const {
        address = state_.ipv4.address;
        mask = state_.ipv4.mask;
        gateway = state_.ipv4.gateway;
    }

    // The wizard state, forwarded.
    int GetPreviousPage() const { return state_.previousPage; }
    void SetPreviousPage(int page) { state_.previousPage = page; }
    const std::u16string& GetPrinterName() const { return state_.printerName; }
    void SetPrinterName(std::u16string_view name) { state_.printerName = name; }
    std::uint32_t GetPrinterClass() const { return state_.printerClass; }
    void SetPrinterClass(std::uint32_t bits) { state_.printerClass = bits; }
    void SetHasWhiteHeads(int on) { state_.hasWhiteHeads = on; }
    int GetHasWhiteHeads() const { return state_.hasWhiteHeads; }
    int GetVRatingHeadIndex() const { return state_.replacementHead; }
    void SetVRatingHeadIndex(int head) { state_.replacementHead = head; }
    int GetVRatingValue() const { return ReplacementHeadVRating(state_); }
    void SetVRatingValues(std::span<const std::uint8_t> values) { StoreVRatings(state_, values); }
    void MarkVRatingHeadDone() {
        SetHeadFlag(state_.replacementDone, state_.replacementHead, true);
    }
    bool IsVRatingHeadDone(int head) const { return HeadFlag(state_.replacementDone, head); }
    int GetFiringHeadIndex() const { return state_.firingHead; }
    void SetFiringHeadIndex(int head) { state_.firingHead = head; }
    void MarkFiringHeadDone() { SetHeadFlag(state_.firingDone, state_.firingHead, true); }
    bool IsFiringHeadDone(int head) const { return HeadFlag(state_.firingDone, head); }
    int GetHeadPositionIndex() const { return state_.positionHead; }
    void SetHeadPositionIndex(int head) { state_.positionHead = head; }
    void MarkHeadPositionDone() { SetHeadFlag(state_.positionDone, state_.positionHead, true); }
    bool IsHeadPositionDone(int head) const { return HeadFlag(state_.positionDone, head); }
    bool IsAlignmentOnPaper() const { return state_.alignmentOnPaper != 0; }
    void SetAlignmentOnPaper(bool on) { state_.alignmentOnPaper = on ? 1 : 0; }
    const std::u16string& GetLogFilePath() const { return state_.logFilePath; }
    void SetLogFilePath(std::u16string_view path) { state_.logFilePath = path; }
    const std::u16string& GetLogFolder() const { return state_.logFolder; }
    void SetLogFolder(std::u16string_view folder) { state_.logFolder = folder; }
    void ClearDoneFlags() { ClearHeadProgress(state_); }
    int GetHeadCount() const { return kHeadCount; }

    // Head classifiers and completion checks on the wizard state.
    bool IsFiringHeadA() const { return IsHeadA(state_.firingHead); }
    bool IsFiringColorHead() const { return IsColorHead(state_.firingHead); }
    bool IsFiringWhiteHead() const { return IsWhiteHead(state_.firingHead); }
    bool IsHeadPositionColorHead() const { return IsColorHead(state_.positionHead); }
    bool IsHeadPositionWhiteHead() const { return IsWhiteHead(state_.positionHead); }
    bool IsVRatingColorHead() const { return IsColorHead(state_.replacementHead); }
    bool IsVRatingWhiteHead() const { return IsWhiteHead(state_.replacementHead); }
    bool AreAllFiringHeadsDone() const { return AllFiringHeadsDone(state_); }
    bool AreAllHeadPositionsDone() const { return AllHeadPositionsDone(state_); }

    // Fonts every page applies: derived from the sheet's dialog font and released with it.
    void SetControlBoldFont(hv::ui::Control& control) { fonts_.SetBoldFont(control); }
    void SetControlLargeBoldFont(hv::ui::Control& control) { fonts_.SetLargeBoldFont(control); }
    void SetControlSmallFont(hv::ui::Control& control) { fonts_.SetSmallFont(control); }
    const CFontSize& fonts() const { return fonts_; }

    // The message for a result code; nothing for 0.
    void ShowPrinterError(int code);
    // Back and Next disabled at once (Finish disabled where Finish is wanted), the wanted set
    // after 50 ms. Only the last request counts; each restarts the wait.
    void SetWizardButtonsDeferred(unsigned buttons);
    // The first page of that dialog id; an unknown id leaves the current page.
    void JumpToPage(int dialogId);
    void SetCancelButtonText(std::uint32_t stringId);
    void ShowAbout();

  private:
    CYuktToolApp& app_;
    WizardState state_;
    PrinterOperations printer_{state_, app_};
    CFontSize fonts_;
    unsigned pendingButtons_ = 0;
    std::vector<std::unique_ptr<hv::ui::PropertyPage>> pages_;
};

}  // namespace maintenance
