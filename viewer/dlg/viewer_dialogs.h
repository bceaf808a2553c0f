// The viewer's windows: the main dialog with its preview, the details list and the about box.
#pragma once

#include <memory>
#include <string>

#include "hv/ui/dialog.h"
#include "hvcommon/raw_job.h"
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

class CQZMQuickDlg : public hv::ui::Dialog {
  public:
    CQZMQuickDlg(int mode, std::u16string requestPath);
    ~CQZMQuickDlg() override;

    bool OnInitDialog() override;
    void OnOK() override {}  // Enter never closes the viewer
    bool PreTranslateKey(const hv::ui::KeyEvent& key) override;
    void OnDestroy() override;

    bool LoadJobFile(const std::u16string& path);
    void UpdateInfoTexts();
    void LayoutInfoRows();
    void LayoutPreview();
    // The background swatch in the colour the preview is drawn on.
    void ShowBackground();
    void RedrawPreview();
    void Paint(hv::ui::DC& dc);

    const viewer::CZnpFile* reader() const { return reader_.get(); }
    const PreviewGeometry& geometry() const { return geometry_; }
    const std::u16string& currentPath() const { return currentPath_; }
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

    int mode_;
    std::u16string requestPath_;
    std::u16string currentPath_;
    std::unique_ptr<viewer::CZnpFile> reader_;
    std::uint32_t background_ = 0;
    bool whiteImage_ = false;
    bool resizeTimer_ = false;
    double scale_ = 1.0;
    PreviewGeometry geometry_;
    hvcommon::RawJobServices services_;
};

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
