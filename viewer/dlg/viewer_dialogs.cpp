/*
 * Implements the viewer's main window and its detail, about and printer-choice dialogs. The
 * constructor only registers message handlers; OnInitDialog then starts either the standalone path
 * (argument, open dialog or drop) or the preview path. Every path funnels into LoadJobFile. It
 * builds a fresh reader and adopts it only when Load succeeds, then refreshes the info rows, layer
 * list, zoom and rendered preview. Zoom, scroll and drag all change the shared geometry_. After
 * each change the scroll bars, rulers and invalidated area are brought in line with it.
 */
#include "viewer_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "job_info.h"
#include "platform/ui/app.h"
#include "platform/ui/draw.h"
#include "platform/ui/prompts.h"
#include "printer.h"
#include "viewer_app.h"

namespace viewer::dlg {

namespace {

using hv::ui::Point;
using hv::ui::Rect;

// Timer ids. The resize timer delays relayout by 100 ms after size messages. The send timer
// re-enables Send 50 ms after a send.
constexpr int kResizeTimer = 1;
constexpr int kSendTimer = 2;

// Pairs a control with the string-table id of its text; OnInitDialog applies every entry.
struct Label {
    int control;
    std::uint32_t text;
};
constexpr Label kLabels[] = {
    {ctl::kJobNameLabel, 519},
    {ctl::kDateLabel, 520},
    {ctl::kCommentLabel, 521},
    {ctl::kPlatenLabel, 522},
    {ctl::kMethodLabel, 604},
    {ctl::kResolutionLabel, 523},
    {ctl::kInkLabel, 524},
    {ctl::kInkVersionLabel, 611},
    {ctl::kHighlightLabel, 525},
    {ctl::kMaskLabel, 526},
    {ctl::kPrintTimeLabel, 527},
    {ctl::kWhitenessLabel, 528},
    {ctl::kInkVolumeLabel, 529},
    {ctl::kDoublePrintingLabel, 530},
    {ctl::kBlackBackgroundLabel, 531},
    {ctl::kMultiplePassLabel, 533},
    {ctl::kDetails, 506},
    {ctl::kColourInkLabel, 534},
    {ctl::kWhiteInkLabel, 535},
    {ctl::kPrintLabel, 536},
    {ctl::kSend, 507},
    {ctl::kBrowse, 511},
    {ctl::kClose, 512},
    {ctl::kLayerLabel, 514},
    {ctl::kBackgroundLabel, 515},
    {ctl::kChangeColour, 516},
    {ctl::kWhiteData, 517},
};
// Preview-only controls, shown and hidden as a group by ShowViewControls.
constexpr int kViewControls[] = {ctl::kRulerTop,   ctl::kRulerVZero, ctl::kRulerBottom,
                                 ctl::kRulerRight, ctl::kRulerHZero, ctl::kRulerLeft,
                                 ctl::kHScroll,    ctl::kVScroll,    ctl::kZoom,
                                 ctl::kZoomMin,    ctl::kZoomMax};

// Maps the reader's load error category to the string id of the error box. Unknown categories
// share the text DropFiles shows for a file JobFileKind rejects.
std::uint32_t LoadMessage(int code) {
    switch (viewer::CZnpFile::ErrorCategory(code)) {
        case viewer::kCategoryOpen:
            return 572;
        case viewer::kCategoryInternal:
            return 573;
        case viewer::kCategoryBlank:
            return 577;
        default:
            return 576;
    }
}

// The low four bits of kind pick the suffix. Example: LayerName(2, 0x13) gives "2  W+CMYK". A low
// nibble of 0 or above 3 leaves just the number and two spaces.
std::u16string LayerName(int number, int kind) {
    const char16_t* names[] = {u"CMYK", u"W", u"W+CMYK"};
    const int n = kind & 0xF;
    return Number(number) + u"  " + (n >= 1 && n <= 3 ? names[n - 1] : u"");
}

// One decimal place: 2.46 gives "2.5".
std::u16string Inches(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return hv::ui::FromUtf8(buffer);
}

}  // namespace

CQZMQuickDlg::CQZMQuickDlg(int mode, std::u16string requestPath)
    : Dialog(ViewerAssets(), kMainDialogId), mode_(mode), requestPath_(std::move(requestPath)) {
    using hv::ui::Msg;
    // Any of the 16 system-menu ids from kAboutCommand opens the about box.
    OnRange(Msg::SysCommand, kAboutCommand, kAboutCommand + 15, [](const hv::ui::Message&) {
        CAboutDlg about;
        about.DoModal();
    });
    On(Msg::Paint, 0, [this](const hv::ui::Message& m) {
        if (m.dc != nullptr)
            Paint(*m.dc);
    });
    OnAny(Msg::DropFiles, [this](const hv::ui::Message& m) { DropFiles(m.files); });
    // Starts the timer only when none is pending, so a burst of size messages causes one relayout.
    // If SetTimer fails, the flag stays false and the next size message tries again.
    OnAny(Msg::Size, [this](const hv::ui::Message&) {
        if (!resizeTimer_ && SetTimer(kResizeTimer, 100))
            resizeTimer_ = true;
    });
    On(Msg::Timer, kResizeTimer, [this](const hv::ui::Message&) {
        // Killed first so the timer fires only once per burst.
        KillTimer(kResizeTimer);
        resizeTimer_ = false;
        Invalidate();
        LayoutPreview();
    });
    On(Msg::Timer, kSendTimer, [this](const hv::ui::Message&) {
        KillTimer(kSendTimer);
        EnableItem(ctl::kSend, true);
    });
    OnAny(Msg::ActivateApp, [this](const hv::ui::Message&) { Invalidate(); });
    On(Msg::HScroll, ctl::kZoom, [this](const hv::ui::Message&) { OnZoom(); });
    On(Msg::HScroll, ctl::kHScroll, [this](const hv::ui::Message& m) { OnScroll(m, true); });
    On(Msg::VScroll, ctl::kVScroll, [this](const hv::ui::Message& m) { OnScroll(m, false); });
    OnClicked(ctl::kDetails, [this] {
        // reader_ may still be null here; CDetailDlg then shows headers only.
        CDetailDlg details(reader_.get(), this);
        details.DoModal();
    });
    OnClicked(ctl::kBrowse, [this] {
        // In preview mode Browse ends the dialog with kIdOk, which RunViewer reports as
        // kViewerSave.
        if (mode_ == viewer::kModePreview) {
            EndDialog(hv::ui::kIdOk);
        } else {
            OpenDialog();
        }
    });
    OnClicked(ctl::kSend, [this] { Send(); });
    OnClicked(ctl::kChangeColour, [this] {
        hv::ui::ColorRequest request;
        request.owner = this;
        request.initial = 0;
        if (const auto colour = hv::ui::CurrentPrompts().ChooseColor(request)) {
            background_ = *colour;
            ShowBackground();
            if (reader_)
                RedrawPreview();
        }
    });
    OnClicked(ctl::kWhiteData, [this] {
        whiteImage_ = IsChecked(ctl::kWhiteData) != 0;
        if (reader_)
            RedrawPreview();
    });
    // Changing the radio reloads the current file, because LoadJobFile reads the channel from
    // whichever radio is checked.
    OnRange(Msg::Clicked, ctl::kFirstRadio, ctl::kLastRadio, [this](const hv::ui::Message&) {
        if (reader_) {
            const std::u16string path = currentPath_;
            LoadJobFile(path);
        }
    });
    On(Msg::SelChange, ctl::kLayer, [this](const hv::ui::Message&) {
        if (reader_) {
            ApplyLayerSelection();
            RedrawPreview();
        }
    });
    OnAny(Msg::LButtonDown, [this](const hv::ui::Message& m) {
        // Capture is taken only when the geometry accepts the point as a drag start, so moves
        // outside the window keep arriving.
        if (reader_ && geometry_.BeginDrag(m.point))
            SetCapture();
    });
    OnAny(Msg::LButtonUp, [this](const hv::ui::Message&) {
        ReleaseCapture();
        geometry_.EndDrag();
    });
    OnAny(Msg::MouseMove, [this](const hv::ui::Message& m) {
        // ForwardChildMouseMoves from OnInitDialog makes moves over child controls arrive here
        // too.
        if (!geometry_.dragging())
            return;
        geometry_.DragTo(m.point);
        SetScrollRanges();
        UpdateRulers();
        InvalidatePreview(true, true);
    });
}

CQZMQuickDlg::~CQZMQuickDlg() = default;

// Converts dialog-unit pixels to device pixels. Example: with scale 1.5, Px(16) is 24.
int CQZMQuickDlg::Px(double dialogPixels) const {
    return static_cast<int>(std::lround(dialogPixels * scale_));
}

bool CQZMQuickDlg::whiteLayout() const {
    // With no reader the layout counts as 1, so the rows use the non-white arrangement.
    const int layout = reader_ ? reader_->Settings().inkLayout : 1;
    return layout == 2 || layout == 3;
}

bool CQZMQuickDlg::PreTranslateKey(const hv::ui::KeyEvent& key) {
    // Escape would cancel the dialog; the viewer closes only by its buttons or its frame.
    return key.key == hv::ui::vk::kEscape;
}

void CQZMQuickDlg::OnDestroy() {
    reader_.reset();
}

bool CQZMQuickDlg::OnInitDialog() {
    // The separator and About entry are added only when string 500 is non-empty.
    const std::u16string about = Text(500);
    if (!about.empty()) {
        AppendSystemMenu(0, u"");
        AppendSystemMenu(kAboutCommand, about);
    }
    SetIcon(kViewerIconId);
    for (const Label& l : kLabels)
        SetItemText(l.control, Text(l.text));
    SetItemText(ctl::kZoomMin, FormatNumber(Text(587), kMinZoom));
    SetItemText(ctl::kZoomMax, FormatNumber(Text(587), kMaxZoom));
    // The first radio is checked before all radios are hidden, so loads use channel 0 unless a
    // radio is checked later.
    CheckRadioButton(ctl::kFirstRadio, ctl::kLastRadio, ctl::kFirstRadio);
    for (int r = ctl::kFirstRadio; r <= ctl::kLastRadio; ++r)
        ShowItem(r, false);
    // scale_ must be set before either start path, since both lay out with Px.
    scale_ = hv::ui::CurrentHost().DpiScale();
    DragAcceptFiles(mode_ == viewer::kModeStandalone);
    ForwardChildMouseMoves(true);
    ShowViewControls(false);
    if (mode_ == viewer::kModePreview) {
        // The messenger's preview is answered, not put aside: no minimise box.
        SetMinimizeBox(false);
        StartPreview();
    } else {
        StartStandalone();
    }
    return true;
}

void CQZMQuickDlg::StartStandalone() {
    LayoutInfoRows();
    const hv::ui::App* app = hv::ui::App::Current();
    // Without a command-line argument the Send text is cleared and the open dialog is shown at
    // once.
    if (app == nullptr || app->arguments().empty()) {
        SetItemText(ctl::kSend, u"");
        OpenDialog();
        return;
    }
    const std::u16string path = app->arguments().front();
    // currentPath_ changes only on success, so a failed load keeps the earlier path, which is
    // empty here.
    if (LoadJobFile(path))
        currentPath_ = path;
}

void CQZMQuickDlg::StartPreview() {
    // A failed load ends with kIdCancel, which RunViewer reports as kViewerClosed; no error box is
    // shown in this mode.
    if (!LoadJobFile(requestPath_)) {
        EndDialog(hv::ui::kIdCancel);
        return;
    }
    currentPath_ = requestPath_;
    ShowItem(ctl::kSend, false);
    SetItemText(ctl::kBrowse, Text(510));
    CenterWindow();
    SetTopmost(true);
    Show(true);
    BringToFront();
}

void CQZMQuickDlg::OpenDialog() {
    hv::ui::FileDialogRequest request;
    request.owner = this;
    request.defaultExtension = u"znx9";
    request.filters = hv::ui::ParseFilters(
        u"ZNX9File (*.znx9;*.znxmr;*.znxm;*.znx2)|*.znx9;*.znxmr;*.znxm;*.znx2|All files "
        u"(*.*)|*.*||");
    namespace ofn = hv::ui::ofn;
    request.flags =
        ofn::kHideReadOnly | ofn::kOverwritePrompt | ofn::kExplorer | ofn::kEnableSizing;
    // Cancelling the dialog keeps the current file and path.
    if (const auto path = hv::ui::CurrentPrompts().FileDialog(request)) {
        if (LoadJobFile(*path))
            currentPath_ = *path;
    }
}

void CQZMQuickDlg::DropFiles(const std::vector<std::u16string>& files) {
    // Drops are also refused in preview mode, where DragAcceptFiles was turned off.
    if (mode_ != viewer::kModeStandalone || files.empty())
        return;
    // Names longer than kMaxDroppedName units are cut to that length before being checked.
    const std::u16string path = files.front().substr(0, kMaxDroppedName);
    if (JobFileKind(path) == 0) {
        ShowViewerError(this, 576, 0);
        return;
    }
    if (LoadJobFile(path))
        currentPath_ = path;
}

bool CQZMQuickDlg::LoadJobFile(const std::u16string& path) {
    // Send carries a busy text while loading and is restored below on both outcomes.
    SetItemText(ctl::kSend, Text(508));
    hv::ui::WaitCursor wait;
    // The new reader is built aside, so a failed load leaves the previous file and its view
    // untouched.
    auto reader = std::make_unique<viewer::CZnpFile>(path);
    // Radio index relative to the first radio, clamped so a result below kFirstRadio gives channel
    // 0.
    const int channel =
        std::max(0, CheckedRadioButton(ctl::kFirstRadio, ctl::kLastRadio) - ctl::kFirstRadio);
    std::u16string diagnostic;
    std::uint32_t background = 0;
    const int rc = reader->Load(diagnostic, channel, background);
    if (rc < 0) {
        // Errors are shown only in standalone mode; in preview mode StartPreview ends the dialog
        // instead.
        if (mode_ == viewer::kModeStandalone)
            ShowViewerErrorDetail(this, LoadMessage(rc), rc, diagnostic);
        // Restores the normal label only when an earlier file is still loaded; otherwise Send
        // stays blank.
        SetItemText(ctl::kSend, reader_ ? Text(507) : u"");
        return false;
    }
    reader_ = std::move(reader);
    for (const InfoField& f : MainInfoFields())
        SetItemText(f.control, u"");
    whiteImage_ = false;
    // The file supplies the initial background colour, replacing any colour chosen earlier.
    background_ = background;

    // Redraw is suspended while the list and rows are rebuilt and turned back on at the end.
    SetRedraw(false);
    hv::ui::Control* layers = Item(ctl::kLayer);
    if (layers != nullptr) {
        layers->ResetContent();
        const int count = reader_->GetLayerCount();
        for (int i = 0; i < count; ++i)
            layers->AddString(LayerName(i + 1, reader_->GetLayerKind(i)));
        // With two or more layers an extra entry is added. The selection goes to the last entry:
        // the extra one when it exists, otherwise the only layer. With no layers it goes to -1.
        if (count >= 2)
            layers->AddString(Text(568));
        layers->SetCurSel(layers->count() - 1);
    }
    // Texts come before the row layout, and ResetZoom comes after reader_ is set, because
    // ResetZoom dereferences reader_ without a check.
    UpdateInfoTexts();
    LayoutInfoRows();
    ResetZoom();
    RedrawPreview();
    // Preview mode shows string 504 as the title; standalone mode shows the file path.
    SetWindowText(mode_ == viewer::kModePreview ? Text(504) : path);
    SetItemText(ctl::kSend, Text(507));
    SetRedraw(true);
    return true;
}

void CQZMQuickDlg::UpdateInfoTexts() {
    if (!reader_)
        return;
    const JobInfoView view(reader_->Settings());
    for (const InfoField& f : MainInfoFields())
        SetItemText(f.control, view.Text(f.labelId));
    SetItemText(ctl::kMultiplePassLabel,
                Text(static_cast<std::uint32_t>(view.MultiplePassLabel())));
    SetItemText(ctl::kComment, u"");
    const auto& j = reader_->Settings();
    // Send is enabled only when the job has colour or white ink, the same test Send makes before
    // printing.
    EnableItem(ctl::kSend, j.colourInkAmount != 0 || j.whiteInkAmount != 0);
}

void CQZMQuickDlg::LayoutInfoRows() {
    const hv::ui::Control* first = Item(ctl::kFirstLabel);
    if (first == nullptr)
        return;
    // Rows are placed from the top of the first label. Only their vertical position changes; left,
    // right and height are kept.
    for (const RowPlace& p : PlaceInfoRows(whiteLayout(), scale_, first->rect().top)) {
        hv::ui::Control* c = Item(p.control);
        if (c == nullptr)
            continue;
        c->Show(p.visible);
        if (p.moved) {
            const Rect r = c->rect();
            c->Move({r.left, p.top, r.right, p.top + r.Height()});
        }
    }
}

void CQZMQuickDlg::ApplyLayerSelection() {
    const hv::ui::Control* layers = Item(ctl::kLayer);
    // kind is -1 when there is no reader or no list, which leaves the checkbox unchecked and
    // disabled.
    const int kind = reader_ && layers ? reader_->GetLayerKind(layers->curSel()) : -1;
    // A white-only layer (low nibble 2) forces the white image and checks the box. Only a combined
    // layer (3) lets the user toggle it.
    whiteImage_ = kind >= 0 && (kind & 0xF) == 2;
    CheckButton(ctl::kWhiteData, whiteImage_ ? 1 : 0);
    EnableItem(ctl::kWhiteData, kind >= 0 && (kind & 0xF) == 3);
}

void CQZMQuickDlg::ResetZoom() {
    if (hv::ui::Control* zoom = Item(ctl::kZoom)) {
        // Slider steps 0 to 10 with a tick every 2, back at 0 for each new file.
        zoom->SetRange(0, 10);
        zoom->SetTicFreq(2);
        zoom->SetPos(0);
    }
    const auto& j = reader_->Settings();
    geometry_.Reset(reader_->Width(), reader_->Height(), j.platenWidth, j.platenHeight);
    ApplyLayerSelection();
    // Enabled whenever the selected layer did not force the white image.
    EnableItem(ctl::kWhiteData, !whiteImage_);
    LayoutPreview();
    SetScrollRanges();
}

void CQZMQuickDlg::SetScrollRanges() {
    if (!reader_)
        return;
    if (hv::ui::Control* h = Item(ctl::kHScroll))
        h->SetScrollInfo(0, reader_->Width() - 1, geometry_.hPage(), geometry_.hPos());
    if (hv::ui::Control* v = Item(ctl::kVScroll))
        v->SetScrollInfo(0, reader_->Height() - 1, geometry_.vPage(), geometry_.vPos());
}

void CQZMQuickDlg::ShowViewControls(bool on) {
    for (int c : kViewControls)
        ShowItem(c, on);
}

void CQZMQuickDlg::LayoutPreview() {
    const hv::ui::Control* anchor = Item(ctl::kAnchor);
    // Without a reader, default settings stand in for the platen size.
    const auto& j = reader_ ? reader_->Settings() : viewer::JobSettings{};
    const Rect rect =
        PreviewGeometry::PreviewRect(clientRect(), anchor ? anchor->rect() : Rect{}, scale_,
                                     reader_ != nullptr, j.platenWidth, j.platenHeight);
    geometry_.SetRect(rect);
    // Preview controls appear only when a file is loaded and the preview is over 10 pixels each
    // way; Paint uses the same limit.
    const bool visible = reader_ != nullptr && rect.Width() > 10 && rect.Height() > 10;
    ShowViewControls(visible);
    if (!visible)
        return;
    const auto move = [this](int c, Rect r) {
        if (hv::ui::Control* control = Item(c))
            control->Move(r);
    };
    const int bar = Px(16);
    // The scroll bars sit 1 pixel outside the preview's bottom and right edges.
    move(ctl::kHScroll, {rect.left, rect.bottom + 1, rect.right, rect.bottom + 1 + bar});
    move(ctl::kVScroll, {rect.right + 1, rect.top, rect.right + 1 + bar, rect.bottom});
    move(ctl::kZoom, {rect.left, rect.bottom + Px(20), rect.right, rect.bottom + Px(50)});
    move(ctl::kZoomMin,
         {rect.left - Px(37), rect.bottom + Px(30), rect.left, rect.bottom + Px(50)});
    move(ctl::kZoomMax,
         {rect.right + Px(4), rect.bottom + Px(30), rect.right + Px(41), rect.bottom + Px(50)});
    UpdateRulers();

    // The layer and background controls move together under the preview.
    const hv::ui::Control* layerLabel = Item(ctl::kLayerLabel);
    const hv::ui::Control* top = Item(ctl::kRulerTop);
    const hv::ui::Control* buttons = Item(ctl::kButtonsRow);
    if (layerLabel != nullptr && top != nullptr && buttons != nullptr) {
        const int width = clientRect().Width();
        // x follows the top ruler but is kept between Px(350) and width minus Px(350). When the
        // window is narrower than Px(700), the lower bound wins.
        const int x = std::max(Px(350), std::min(width - Px(350), top->rect().left + Px(4)));
        const int y = std::max(buttons->rect().top + Px(4), rect.bottom + Px(60));
        const int dx = x - layerLabel->rect().left;
        const int dy = y - layerLabel->rect().top;
        // Every id from kLayerLabel to kChangeColour moves by the same offset, so this range must
        // hold exactly that group.
        for (int c = ctl::kLayerLabel; c <= ctl::kChangeColour; ++c) {
            if (hv::ui::Control* control = Item(c))
                control->Move(control->rect().Offset(dx, dy));
        }
    }
    ShowBackground();
}

void CQZMQuickDlg::ShowBackground() {
    if (hv::ui::Control* swatch = Item(ctl::kSwatch))
        swatch->SetColor(background_);
}

void CQZMQuickDlg::UpdateRulers() {
    const Rect& rect = geometry_.rect();
    const RulerValues v = geometry_.Rulers();
    const Point centre = geometry_.Centre();
    const int w = Px(34);
    const int h = Px(14);
    // Ruler labels are Px(34) by Px(14), centred on the preview edges, above it and to its left.
    const int above = rect.top - Px(10) - h - Px(2);
    const int leftOf = rect.left - Px(10) - w - Px(2);
    const auto place = [this](int c, Rect r, std::u16string text) {
        if (hv::ui::Control* control = Item(c)) {
            control->Move(r);
            control->SetText(text);
        }
    };
    place(ctl::kRulerLeft, {rect.left - w / 2, above, rect.left + w / 2, above + h},
          Inches(v.left));
    place(ctl::kRulerRight, {rect.right - w / 2, above, rect.right + w / 2, above + h},
          Inches(v.right));
    place(ctl::kRulerTop, {leftOf, rect.top - h / 2, leftOf + w, rect.top + h / 2}, Inches(v.top));
    place(ctl::kRulerBottom, {leftOf, rect.bottom - h / 2, leftOf + w, rect.bottom + h / 2},
          Inches(v.bottom));
    // The zero labels follow the platen centre and leave the view with it.
    const bool hIn = centre.x >= rect.left && centre.x < rect.right;
    const bool vIn = centre.y >= rect.top && centre.y < rect.bottom;
    // Far off-screen coordinates hide a zero label without changing its visibility flag.
    const int away = -10000;
    place(ctl::kRulerHZero,
          hIn ? Rect{centre.x - w / 2, above, centre.x + w / 2, above + h}
              : Rect{away, away, away + w, away + h},
          u"0");
    place(ctl::kRulerVZero,
          vIn ? Rect{leftOf, centre.y - h / 2, leftOf + w, centre.y + h / 2}
              : Rect{away, away, away + w, away + h},
          u"0");
}

void CQZMQuickDlg::OnZoom() {
    const hv::ui::Control* zoom = Item(ctl::kZoom);
    if (!reader_ || zoom == nullptr)
        return;
    // The slider position is passed to the geometry as a zoom step.
    geometry_.SetZoomStep(zoom->pos());
    SetScrollRanges();
    UpdateRulers();
    InvalidatePreview(true, true);
}

void CQZMQuickDlg::OnScroll(const hv::ui::Message& m, bool horizontal) {
    if (!reader_)
        return;
    // The geometry reads the scroll code and position; the thumb is then set to the geometry's
    // clamped position.
    geometry_.Scroll(horizontal, m.scrollCode, m.scrollPos);
    if (hv::ui::Control* bar = Item(horizontal ? ctl::kHScroll : ctl::kVScroll))
        bar->SetPos(horizontal ? geometry_.hPos() : geometry_.vPos());
    UpdateRulers();
    // Only the ruler strip along the scrolled axis is added to the repaint.
    InvalidatePreview(horizontal, !horizontal);
}

void CQZMQuickDlg::InvalidatePreview(bool up, bool left) {
    Rect r = geometry_.rect();
    // Extends the area 10 pixels up and/or left into the tick strips that Paint draws beside the
    // preview.
    if (up)
        r.top -= 10;
    if (left)
        r.left -= 10;
    InvalidateRect(r);
}

void CQZMQuickDlg::RedrawPreview() {
    if (!reader_)
        return;
    hv::ui::WaitCursor wait;
    const hv::ui::Control* layers = Item(ctl::kLayer);
    // Renders the selected layer, or layer 0 when there is no list, with the current white flag
    // and background.
    reader_->RenderLayer(layers ? layers->curSel() : 0, whiteImage_, background_);
    Invalidate();
}

void CQZMQuickDlg::Paint(hv::ui::DC& dc) {
    const Rect& rect = geometry_.rect();
    // Same size limit as LayoutPreview, so nothing is drawn while the preview controls are hidden.
    if (!reader_ || rect.Width() <= 10 || rect.Height() <= 10)
        return;
    const auto bitmap = reader_->PreviewBitmap();
    if (bitmap.empty() || reader_->Height() <= 0)
        return;
    using hv::ui::SysColor;
    namespace sc = hv::ui::sys_color;
    const int bar = Px(10);
    dc.FillRect({rect.left, rect.top - 1 - bar, rect.right, rect.top - 1},
                SysColor(sc::kButtonFace));
    dc.FillRect({rect.left - 1 - bar, rect.top, rect.left - 1, rect.bottom},
                SysColor(sc::kButtonFace));
    dc.FrameRect(rect.Inflate(1, 1), SysColor(sc::kButtonShadow));
    dc.SetPen(SysColor(sc::kWindowText));
    for (const Tick& t : geometry_.Ticks(true))
        dc.Line({t.at, rect.top - 2}, {t.at, rect.top - 2 - t.length});
    for (const Tick& t : geometry_.Ticks(false))
        dc.Line({rect.left - 2, t.at}, {rect.left - 2 - t.length, t.at});

    hv::ui::BitmapView view;
    view.width = reader_->Width();
    view.height = reader_->Height();
    // Row stride derives from buffer size. Example: 1200 rows in 5,760,000 bytes give 4800 bytes
    // per row.
    view.stride = bitmap.size() / static_cast<std::size_t>(view.height);
    view.bits = bitmap;
    const Rect src = geometry_.SourceRect();
    if (view.Valid()) {
        // Halftone is used when the image is shrunk (destination narrower than source); plain
        // stretching is used otherwise.
        dc.StretchBitmap(rect, view, src.left, src.top, src.Width(), src.Height(),
                         rect.Width() < src.Width() ? hv::ui::StretchMode::Halftone
                                                    : hv::ui::StretchMode::Plain);
    }
    const Point c = geometry_.Centre();
    dc.SetPen(SysColor(sc::kButtonShadow));
    // Centre lines are drawn only when the platen centre falls inside the view, like the zero
    // labels.
    if (c.x >= rect.left && c.x < rect.right)
        dc.Line({c.x, rect.top}, {c.x, rect.bottom});
    if (c.y >= rect.top && c.y < rect.bottom)
        dc.Line({rect.left, c.y}, {rect.right, c.y});
}

void CQZMQuickDlg::Send() {
    if (!reader_)
        return;
    const auto& j = reader_->Settings();
    if (j.colourInkAmount == 0 && j.whiteInkAmount == 0) {
        ShowViewerError(this, 577, 0);
        return;
    }
    // Recomputed from the current path, so the kind matches the file being sent.
    const int kind = JobFileKind(currentPath_);
    CPrinter printer;
    // Select returns kSelectCancelled, 0 for a chosen printer, or a string id for the error to
    // show.
    const int selected = printer.Select(kind, services_);
    if (selected == kSelectCancelled)
        return;
    if (selected != 0) {
        ShowViewerError(this, static_cast<std::uint32_t>(selected), 0);
        return;
    }
    SetItemText(ctl::kSend, Text(509));
    int code = 0;
    // A non-zero id is a string id, and code is shown with it in the box.
    const int id = printer.Send(currentPath_, kind, code, services_);
    if (id != 0)
        ShowViewerError(this, static_cast<std::uint32_t>(id), code);
    SetItemText(ctl::kSend, Text(507));
    // After each attempt Send stays disabled until kSendTimer fires 50 ms later.
    EnableItem(ctl::kSend, false);
    SetTimer(kSendTimer, 50);
}

CDetailDlg::CDetailDlg(const viewer::CZnpFile* reader, hv::ui::Dialog* mainDialog)
    : Dialog(ViewerAssets(), kDetailDialogId), reader_(reader), main_(mainDialog) {
    // The main dialog owns this window; a null mainDialog skips the icon and the placement below.
    SetOwner(mainDialog);
    OnAny(hv::ui::Msg::Size, [this](const hv::ui::Message&) { Arrange(); });
}

bool CDetailDlg::OnInitDialog() {
    if (main_ != nullptr)
        SetIcon(main_->icon());
    SetWindowText(Text(505));
    SetItemText(hv::ui::kIdCancel, Text(513));
    scale_ = hv::ui::CurrentHost().DpiScale();
    hv::ui::Control* list = Item(ctl::kDetailList);
    if (list != nullptr) {
        list->InsertColumn(0, Text(550), 100);
        list->InsertColumn(1, Text(551), 100);
        // Column 0 starts as wide as its header and grows to the widest label, plus 16 pixels.
        int first = hv::ui::CurrentHost().TextWidth(list->font(), Text(550));
        if (reader_ != nullptr) {
            const JobInfoView view(reader_->Settings());
            for (const auto& [label, value] : view.DetailRows()) {
                const int row = list->InsertItem(-1, label);
                list->SetCellText(row, 1, value);
                first = std::max(first, hv::ui::CurrentHost().TextWidth(list->font(), label));
            }
        }
        list->SetColumnWidth(0, first + 16);
    }
    // 350 dialog pixels wide, scaled, with left, top and bottom taken from the main window.
    const int width = static_cast<int>(std::lround(350 * scale_));
    if (main_ != nullptr) {
        const Rect m = main_->windowRect();
        MoveWindow({m.left, m.top, m.left + width, m.bottom});
    }
    Arrange();
    return true;
}

void CDetailDlg::Arrange() {
    const int w = clientRect().Width();
    const int h = clientRect().Height();
    // A zero-sized client area skips layout.
    if (w <= 0 || h <= 0)
        return;
    const auto px = [this](double v) { return static_cast<int>(std::lround(v * scale_)); };
    if (hv::ui::Control* close = Item(hv::ui::kIdCancel))
        close->Move({px(12), h - px(36), px(12) + px(95), h - px(36) + px(24)});
    if (hv::ui::Control* list = Item(ctl::kDetailList)) {
        list->Move({px(12), px(12), w - px(12), h - px(48)});
        if (list->columnCount() == 2)
            list->SetColumnWidth(1, std::max(20, list->rect().Width() - list->columnWidth(0) - 4));
    }
}

CAboutDlg::CAboutDlg() : Dialog(ViewerAssets(), kAboutDialogId) {}

bool CAboutDlg::OnInitDialog() {
    SetWindowText(Text(501));
    SetItemText(ctl::kAboutTitle, Text(503));
    SetItemText(ctl::kAboutText, Text(502));
    // The picture keeps its top-left corner and is scaled by the DPI factor.
    if (hv::ui::Control* picture = Item(ctl::kAboutPicture)) {
        const double s = hv::ui::CurrentHost().DpiScale();
        const Rect r = picture->rect();
        picture->Move({r.left, r.top, r.left + static_cast<int>(std::lround(r.Width() * s)),
                       r.top + static_cast<int>(std::lround(r.Height() * s))});
    }
    return true;
}

CPrinterDlg::CPrinterDlg(std::vector<ListedPrinter> printers)
    : Dialog(ViewerAssets(), kPrinterDialogId), printers_(std::move(printers)) {
    // selected_ changes only for an index inside printers_, so a -1 selection keeps the previous
    // choice.
    On(hv::ui::Msg::SelChange, ctl::kPrinterList, [this](const hv::ui::Message&) {
        const hv::ui::Control* list = Item(ctl::kPrinterList);
        const int i = list != nullptr ? list->curSel() : -1;
        if (i >= 0 && static_cast<std::size_t>(i) < printers_.size())
            selected_ = printers_[static_cast<std::size_t>(i)];
    });
}

bool CPrinterDlg::OnInitDialog() {
    SetWindowText(Text(578));
    if (hv::ui::Control* list = Item(ctl::kPrinterList)) {
        for (const ListedPrinter& p : printers_)
            list->AddString(hv::ui::FromUtf8(p.name));
    }
    return true;
}

}  // namespace viewer::dlg
