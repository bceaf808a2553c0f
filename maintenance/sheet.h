// The maintenance wizard: the sheet that owns every page, the state the pages share while the
// operator walks through a procedure, and one wrapper per printer operation. A wrapper opens
// the chosen printer by name, runs one operation, closes it and returns the error code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hv/ui/sheet.h"
#include "hvbidi.h"
#include "printer_data.h"
#include "wizard/fonts.h"

namespace maintenance {

// Only referenced here; app_ keeps a reference, so the app must outlive the sheet.
class CYuktToolApp;

// Head numbers: 0 colour A, 1 colour B, 2 white A, 3 white B, 4 special A, 5 special B.
inline constexpr std::size_t kHeadSlots = 6;
inline constexpr int kHeadCount = 4;  // the pages offer no special heads
// Timer identifier shared by SetWizardButtonsDeferred and the handler the constructor installs;
// both must use the same value.
inline constexpr std::uintptr_t kDeferredButtonsTimer = 0x4D42;
// Wait before the deferred button set is applied, passed to SetTimer.
inline constexpr unsigned kDeferredButtonsDelay = 50;
// Template id of the start page, usable with JumpToPage.
inline constexpr int kStartPage = 101;

// One record that all pages share through the sheet's accessors. Head indices choose which slot
// Mark*Done sets in the matching done array. The done arrays hold 0 or 1 per head slot.
struct WizardState {
    // -1 until a page records where it came from; the start page's Next sets 101.
    std::int32_t previousPage = -1;
    std::u16string printerName;
    std::uint32_t printerClass = 0;
    // Starts at 1; when it is 0, the completion checks skip the white heads.
    std::int32_t hasWhiteHeads = 1;
    std::int32_t replacementHead = 0;
    // Each slot defaults to 2 until SetVRatingValues overwrites it.
    std::array<std::int32_t, kHeadSlots> vRatings{2, 2, 2, 2, 2, 2};
    std::array<std::int32_t, kHeadSlots> replacementDone{};
    std::int32_t firingHead = 0;
    std::array<std::int32_t, kHeadSlots> firingDone{};
    std::int32_t alignmentOnPaper = 0;
    std::int32_t positionHead = 0;
    std::array<std::int32_t, kHeadSlots> positionDone{};
    std::u16string logFilePath;
    std::u16string logFolder;
    std::uint8_t ipConfiguration = 0;
    std::u16string hostName = u"HVQ-9";
    Ipv4Settings ipv4{0xC0A80000u, 0xFFFFFF00u, 0xC0A800FEu};
    CirculationSchedule circulation;
    HumidifySchedule humidify;
    std::uint8_t humidifyExtension = 1;
};

// Wizard sheet that owns its pages, the shared WizardState and the printer wrappers. Pages read
// and change progress only through the accessors below.
class CYuktSheet : public hv::ui::PropertySheet {
  public:
    // Sends a built-in test-print job to a printer: 0 or a negative code.
    using JobSender = std::function<int(const std::u16string& printer, std::uint16_t resource)>;

    // Creates each page from PageTable, keeps it in pages_ and installs the deferred-buttons timer
    // handler.
    CYuktSheet(CYuktToolApp& app, std::u16string_view caption);
    ~CYuktSheet() override;

    bool OnInitDialog() override;

    // Printer operations (0 or the error code).
    int FetchCirculationSchedule();
    std::uint32_t GetCirculationSchedule(
        std::uint32_t& count, std::array<std::int32_t, kCirculationSlots>& times,
        std::array<std::int32_t, kCirculationSlots>& longFlags) const;
    int UpdateCirculationSchedule(std::uint32_t count,
                                  std::span<const std::int32_t, kCirculationSlots> times,
                                  std::span<const std::int32_t, kCirculationSlots> longFlags);
    int FetchHumidifySchedule();
    std::int32_t GetHumidifySchedule(std::int32_t& count,
                                     std::array<std::int32_t, kHumidifyDays>& starts,
                                     std::array<std::int32_t, kHumidifyDays>& ends) const;
    int UpdateHumidifySchedule(std::int32_t count,
                               std::span<const std::int32_t, kHumidifyDays> starts,
                               std::span<const std::int32_t, kHumidifyDays> ends);
    int FetchHumidifyExtension();
    // Reads only the cached state_ value and does not contact the printer; it starts at 1.
    void GetHumidifyExtension(std::uint8_t& value) const { value = state_.humidifyExtension; }
    int UpdateHumidifyExtension(std::uint8_t value);
    int FetchIdentifiers(std::u16string& code18, std::u16string& serial, std::u16string& mac);
    int FetchHostname();
    // Returns a copy of the cached host name and makes no printer call.
    std::u16string GetHostname() const { return state_.hostName; }
    int UpdateHostname(std::u16string_view hostName);
    int FetchIpAddressConfiguration();
    // Reads only the cached state_ value, which starts at 0.
    void GetIpAddressConfiguration(std::uint8_t& value) const { value = state_.ipConfiguration; }
    int UpdateIpAddressConfiguration(std::uint8_t value);
    int FetchIpv4FromEeprom();
    void GetIpv4Settings(std::uint32_t& address, std::uint32_t& mask, std::uint32_t& gateway) const;
    int UpdateIpv4Address(std::uint32_t address, std::uint32_t mask, std::uint32_t gateway);
    int UpdateLocalTime(std::int64_t time);
    // The one wrapper the log worker thread calls; it only reads the printer name.
    int FetchPrinterLog(hvbidi_data_callback callback, void* context);
    // Six entries, the same count as kHeadSlots, so the result fits SetVRatingValues.
    int FetchVRatingValues(std::array<std::uint8_t, 6>& values);
    int FetchWhiteColorAlignmentValues(std::int16_t& first, std::int16_t& second);
    int UpdateFiringAdjustment(int a, int b, int c, int d);
    int ResetFiringAdjustment();
    int UpdateHeadsAlignment(int value);
    int ResetHeadsAlignment();
    int UpdateWhiteColorAlignment(int first, int second);
    int ResetWhiteColorAlignment();
    int UpdateCarriageRoundTripCorrection(std::uint8_t first, std::uint8_t second);
    int ResetCarriageRoundTripCorrection();
    int UpdateBeltPitchCorrection(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    int UpdateVRatingAdjustment(std::uint8_t first, std::uint8_t second);
    int ResetVRatingAdjustment();
    int UpdatePrintHeadSerialNumber(std::u16string_view serial);
    int UpdateVRating(int value);
    int PrintCheckPattern(std::uint16_t resource);
    // Replaces any earlier sender; jobSender_ is empty until this is called.
    void SetJobSender(JobSender sender) { jobSender_ = std::move(sender); }

    // Wizard state.
    int GetPreviousPage() const { return state_.previousPage; }
    // Stored without checks; -1 is the initial value.
    void SetPreviousPage(int page) { state_.previousPage = page; }
    const std::u16string& GetPrinterName() const { return state_.printerName; }
    // Copies the view into an owned string, so the caller's buffer may go away.
    void SetPrinterName(std::u16string_view name) { state_.printerName = name; }
    std::uint32_t GetPrinterClass() const { return state_.printerClass; }
    void SetPrinterClass(std::uint32_t bits) { state_.printerClass = bits; }
    // Any nonzero value counts as having white heads in the completion checks.
    void SetHasWhiteHeads(int on) { state_.hasWhiteHeads = on; }
    int GetHasWhiteHeads() const { return state_.hasWhiteHeads; }
    int GetVRatingHeadIndex() const { return state_.replacementHead; }
    // Stored unchecked; an out-of-range head makes GetVRatingValue return 0 and
    // MarkVRatingHeadDone do nothing.
    void SetVRatingHeadIndex(int head);
    int GetVRatingValue() const;
    void SetVRatingValues(std::span<const std::uint8_t> values);
    void MarkVRatingHeadDone();
    // False for out-of-range heads, as in every Is*Done.
    bool IsVRatingHeadDone(int head) const { return Flag(state_.replacementDone, head); }
    int GetFiringHeadIndex() const { return state_.firingHead; }
    void SetFiringHeadIndex(int head);
    void MarkFiringHeadDone();
    bool IsFiringHeadDone(int head) const { return Flag(state_.firingDone, head); }
    int GetHeadPositionIndex() const { return state_.positionHead; }
    void SetHeadPositionIndex(int head);
    void MarkHeadPositionDone();
    bool IsHeadPositionDone(int head) const { return Flag(state_.positionDone, head); }
    // Stored as 0 or 1; any nonzero value reads as true.
    bool IsAlignmentOnPaper() const { return state_.alignmentOnPaper != 0; }
    void SetAlignmentOnPaper(bool on) { state_.alignmentOnPaper = on ? 1 : 0; }
    const std::u16string& GetLogFilePath() const { return state_.logFilePath; }
    void SetLogFilePath(std::u16string_view path) { state_.logFilePath = path; }
    const std::u16string& GetLogFolder() const { return state_.logFolder; }
    void SetLogFolder(std::u16string_view folder) { state_.logFolder = folder; }
    // Resets all three done arrays but keeps the head indices and ratings.
    void ClearDoneFlags();
    // Always kHeadCount (4), not kHeadSlots, so pages never offer heads 4 and 5.
    int GetHeadCount() const { return kHeadCount; }
    // Read-only view of the whole record, for code that needs several fields.
    const WizardState& state() const { return state_; }

    // Head classifiers.
    bool IsFiringHeadA() const { return state_.firingHead % 2 == 0; }
    // Heads 4 and 5 are neither colour nor white, so both classifiers return false for them.
    bool IsFiringColorHead() const { return IsColorHead(state_.firingHead); }
    bool IsFiringWhiteHead() const { return IsWhiteHead(state_.firingHead); }
    bool IsHeadPositionColorHead() const { return IsColorHead(state_.positionHead); }
    bool IsHeadPositionWhiteHead() const { return IsWhiteHead(state_.positionHead); }
    bool IsVRatingColorHead() const { return IsColorHead(state_.replacementHead); }
    bool IsVRatingWhiteHead() const { return IsWhiteHead(state_.replacementHead); }
    // Colour pair always, white pair only when hasWhiteHeads is nonzero.
    bool AreAllFiringHeadsDone() const;
    // Checks one head per pair: 0, then 2 when white heads are present.
    bool AreAllHeadPositionsDone() const;

    // Fonts every page applies.
    void SetControlBoldFont(hv::ui::Control& control) { fonts_.SetBoldFont(control); }
    // Fonts come from the one fonts_ object, so every page uses the same font objects.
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
    // Loads the language string by id and puts it on the Cancel button.
    void SetCancelButtonText(std::uint32_t stringId);
    // Modal: returns once the about box is closed.
    void ShowAbout();

    // The app passed to the constructor, by reference.
    CYuktToolApp& app() const { return app_; }

  private:
    // True only for heads 0 and 1.
    static bool IsColorHead(int head) { return head == 0 || head == 1; }
    // True only for heads 2 and 3.
    static bool IsWhiteHead(int head) { return head == 2 || head == 3; }
    static bool Flag(const std::array<std::int32_t, kHeadSlots>& flags, int head);
    static void SetFlag(std::array<std::int32_t, kHeadSlots>& flags, int head, std::int32_t v);
    // Forwards to the app's demo-mode flag.
    bool IsDemo() const;
    // Opens the printer, runs the operation with the handle and the record, closes it.
    int WithPrinter(const std::function<void(hvbidi_printer_tag*, hvbidi_error_tag*)>& op) const;
    int LoadBlock(std::int32_t id, std::vector<std::uint8_t>& bytes) const;
    int FetchText(const char* (*fetch)(hvbidi_printer_tag*, hvbidi_error_tag*),
                  std::string& text) const;

    // Reference, not a copy; the app must outlive the sheet.
    CYuktToolApp& app_;
    // The single shared state; pages change it only through the accessors.
    WizardState state_;
    CFontSize fonts_;
    // Latest set from SetWizardButtonsDeferred, applied when the timer fires.
    unsigned pendingButtons_ = 0;
    JobSender jobSender_;
    // Owns the pages in table order; declared last, so it is destroyed before the other members.
    std::vector<std::unique_ptr<hv::ui::PropertyPage>> pages_;
};

}  // namespace maintenance
