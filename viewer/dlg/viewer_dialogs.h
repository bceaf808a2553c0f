// The viewer's windows: the main dialog with its preview, the details list and the about box.
#pragma once

#include <memory>
#include <string>

#include "common/raw_job.h"
#include "platform/ui/dialog.h"
#include "preview_geometry.h"
#include "viewer/znp_file.h"

namespace viewer::dlg {

HV_DECLARE_MODULE_ASSETS(ViewerAssets);

inline constexpr std::uint32_t kAboutDialogId = 101;
inline constexpr std::uint32_t kMainDialogId = 102;
inline constexpr std::uint32_t kPrinterDialogId = 103;
inline constexpr std::uint32_t kDetailDialogId = 104;
inline constexpr std::uint16_t kViewerIconId = 100;
inline constexpr int kAboutCommand = 16;

// Control ids of the viewer's templates (templates.cpp).
namespace ctl {
inline constexpr int kAnchor = 4002;  // the preview area's top left
// The job's information rows, label and value, in the order the row table places them.
inline constexpr int kJobNameLabel = 4003;
// kFirstLabel is where the row sequence starts; it is another name for kJobNameLabel, not a
// separate control.
inline constexpr int kFirstLabel = kJobNameLabel;
inline constexpr int kJobNameValue = 4004;
inline constexpr int kDateLabel = 4005;
inline constexpr int kDateValue = 4006;
inline constexpr int kCommentLabel = 4007;
inline constexpr int kComment = 4008;
inline constexpr int kHeaderRule = 4009;
inline constexpr int kPlatenLabel = 4010;
inline constexpr int kPlatenValue = 4011;
// The method and ink-version pairs use ids 4075 to 4078, yet they sit among lower ids in the table
// order, so code can't walk the rows by adding to an id.
inline constexpr int kMethodLabel = 4075;
inline constexpr int kMethodValue = 4076;
inline constexpr int kResolutionLabel = 4012;
inline constexpr int kResolutionValue = 4013;
inline constexpr int kPageRule = 4014;
inline constexpr int kInkLabel = 4015;
inline constexpr int kInkValue = 4016;
inline constexpr int kInkVersionLabel = 4077;
inline constexpr int kInkVersionValue = 4078;
inline constexpr int kHighlightLabel = 4017;
inline constexpr int kHighlightValue = 4018;
inline constexpr int kMaskLabel = 4019;
inline constexpr int kMaskValue = 4020;
inline constexpr int kPrintTimeLabel = 4021;
inline constexpr int kPrintTimeValue = 4022;
inline constexpr int kWhitenessLabel = 4023;
inline constexpr int kWhitenessValue = 4024;
inline constexpr int kInkVolumeLabel = 4025;
inline constexpr int kInkVolumeValue = 4026;
inline constexpr int kDoublePrintingLabel = 4027;
inline constexpr int kDoublePrintingValue = 4028;
inline constexpr int kBlackBackgroundLabel = 4029;
inline constexpr int kBlackBackgroundValue = 4030;
inline constexpr int kSpareLabel = 4031;  // never shown
inline constexpr int kSpareValue = 4032;
inline constexpr int kMultiplePassLabel = 4033;
inline constexpr int kMultiplePassValue = 4034;
inline constexpr int kDetails = 4035;
inline constexpr int kDetailsRule = 4036;
inline constexpr int kColourInkLabel = 4037;
inline constexpr int kColourInkValue = 4038;
inline constexpr int kWhiteInkLabel = 4039;
inline constexpr int kWhiteInkValue = 4040;
inline constexpr int kPrintLabel = 4041;
inline constexpr int kPrintValue = 4042;
inline constexpr int kButtonsRow = 4043;
inline constexpr int kSend = 4044;
inline constexpr int kBrowse = 4045;
// Close shares the cancel id. Clicking it, or closing the window, therefore makes DoModal return
// kIdCancel, which the tests click as 2.
inline constexpr int kClose = hv::ui::kIdCancel;
// The white channel radios 0 to 3, hidden.
inline constexpr int kFirstRadio = 4046;
// Four radios, 4046 to 4049, with both ends included.
inline constexpr int kLastRadio = 4049;
// The scroll bars follow the preview geometry: after paging right to the end, the horizontal bar's
// pos equals geometry().hLimit().
inline constexpr int kHScroll = 4050;
inline constexpr int kVScroll = 4051;
inline constexpr int kRulerTop = 4052;
inline constexpr int kRulerVZero = 4053;
inline constexpr int kRulerBottom = 4054;
inline constexpr int kRulerRight = 4055;
inline constexpr int kRulerHZero = 4056;
inline constexpr int kRulerLeft = 4057;
// kZoom is driven as a scroll control: setting its thumb to position 2 gives a zoom of 200.
inline constexpr int kZoom = 4058;
inline constexpr int kZoomMin = 4059;
inline constexpr int kZoomMax = 4060;
// The layer and background group under the preview, kLayerLabel to kChangeColour.
inline constexpr int kLayerLabel = 4061;
inline constexpr int kLayer = 4062;
inline constexpr int kWhiteData = 4063;
inline constexpr int kBackgroundLabel = 4064;
inline constexpr int kSwatch = 4065;
inline constexpr int kChangeColour = 4066;
inline constexpr int kPrinterList = 4067;
inline constexpr int kAboutTitle = 4069;
inline constexpr int kAboutText = 4070;
// kDetailList is the Details dialog's table, with a label column and a Value column; a white job
// fills 36 rows.
inline constexpr int kDetailList = 4071;
inline constexpr int kAboutPicture = 4072;
}  // namespace ctl

// The viewer's main window, whose mode picks the flow. With kModeStandalone and an empty path it
// asks for a file first. With kModePreview it shows the given file, hides Send, labels Browse as
// Save and ignores dropped files.
class CQZMQuickDlg : public hv::ui::Dialog {
  public:
    CQZMQuickDlg(int mode, std::u16string requestPath);
    ~CQZMQuickDlg() override;

    bool OnInitDialog() override;
    void OnOK() override {}  // Enter never closes the viewer
    // In the tests, neither Escape nor Enter pressed on a non-button control ends the dialog.
    bool PreTranslateKey(const hv::ui::KeyEvent& key) override;
    void OnDestroy() override;

    // Returns whether the file loaded. A dropped job that loads becomes currentPath(), while a
    // drop whose first file isn't a job brings up a data error box.
    bool LoadJobFile(const std::u16string& path);
    void UpdateInfoTexts();
    void LayoutInfoRows();
    void LayoutPreview();
    // The background swatch in the colour the preview is drawn on.
    void ShowBackground();
    void RedrawPreview();
    void Paint(hv::ui::DC& dc);

    // A non-owning view of reader_. It is null while reader_ is empty and is valid only while the
    // dialog still holds that reader.
    const viewer::CZnpFile* reader() const { return reader_.get(); }
    const PreviewGeometry& geometry() const { return geometry_; }
    const std::u16string& currentPath() const { return currentPath_; }
    // background_ is the colour that the swatch shows; Change... replaces it, and the swatch
    // updates at once.
    std::uint32_t background() const { return background_; }
    bool whiteImage() const { return whiteImage_; }
    // Where sends go (tests reach their spooler and fake printer through it).
    void SetSendServices(const hvcommon::RawJobServices& services) { services_ = services; }

  private:
    void StartStandalone();
    void StartPreview();
    void OpenDialog();
    void DropFiles(const std::vector<std::u16string>& files);
    void ApplyLayerSelection();
    void ResetZoom();
    void SetScrollRanges();
    void UpdateRulers();
    void ShowViewControls(bool on);
    void OnZoom();
    void OnScroll(const hv::ui::Message& m, bool horizontal);
    void InvalidatePreview(bool up, bool left);
    void Send();
    int Px(double dialogPixels) const;
    bool whiteLayout() const;

    // mode_ and requestPath_ hold the constructor's arguments, while currentPath_ follows the file
    // actually shown, which drops and Browse can change.
    int mode_;
    std::u16string requestPath_;
    std::u16string currentPath_;
    std::unique_ptr<viewer::CZnpFile> reader_;
    std::uint32_t background_ = 0;
    bool whiteImage_ = false;
    bool resizeTimer_ = false;
    double scale_ = 1.0;
    PreviewGeometry geometry_;
    // services_ stays default-constructed unless SetSendServices is called before a send.
    hvcommon::RawJobServices services_;
};

// Shows the job's rows in a table. Both pointers are stored raw and not owned, so the reader and
// the main dialog must outlive this dialog.
class CDetailDlg : public hv::ui::Dialog {
  public:
    CDetailDlg(const viewer::CZnpFile* reader, hv::ui::Dialog* mainDialog);
    bool OnInitDialog() override;

  private:
    void Arrange();
    const viewer::CZnpFile* reader_;
    hv::ui::Dialog* main_;
    double scale_ = 1.0;
};

class CAboutDlg : public hv::ui::Dialog {
  public:
    CAboutDlg();
    bool OnInitDialog() override;
};

}  // namespace viewer::dlg
