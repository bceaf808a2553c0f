// CAdvancedDlg: the advanced settings dialog (template 101 of HVQ9AdUi) over its model, and the
// module's assets and string tables.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "driver/adui/advanced_model.h"
#include "platform/dialog_resources.h"
#include "platform/resources.h"
#include "platform/ui/dialog.h"

namespace adui {

inline constexpr std::uint32_t kAdvancedDialogId = 101;

const hv::resources::ModuleAssets& AdUiAssets();
const hv::resources::ModuleResources& AdUiStrings();

class CAdvancedDlg : public hv::ui::Dialog {
  public:
    // `listFolder` holds "HVQ9.znt" (the module's own folder).
    CAdvancedDlg(const AdvancedDialogRecord& record, std::uint32_t setupMode,
                 std::filesystem::path listFolder);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

    const AdvancedDialogModel& model() const { return model_; }
    // The record as OK wrote it; nothing until then.
    const std::optional<AdvancedDialogRecord>& result() const { return result_; }
    int hoverRegion() const { return hover_; }

  private:
    void SetTexts();
    void FillCombo();
    void ApplyEnabling();
    void ApplyWhitenessRange(bool moveToOne);
    void ShowValue(int sliderId);
    void ReadControls();
    void OnCustom();
    void OnMouseMove(hv::ui::Point p);
    void DrawEntry(const hv::ui::DrawItem& item);

    AdvancedDialogRecord record_;
    AdvancedDialogModel model_;
    std::filesystem::path listFolder_;
    std::optional<AdvancedDialogRecord> result_;
    std::vector<std::pair<int, hv::ui::Rect>> hoverRects_;
    int hover_ = kHoverNone;
    int firstTickLeft_ = 0;
    int lastTickLeft_ = 0;
};

}  // namespace adui
