// hvq9msg, the resident messenger: serves the render plug-in's records in the user's session,
// showing kind-1 texts and running the preview-and-save flow for kind-2 print files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/uni/messenger_protocol.h"
#include "platform/dialog_resources.h"
#include "platform/ui/dialog.h"

namespace hvmsg {

namespace fs = std::filesystem;

inline constexpr std::uint16_t kMessageDialogId = 129;
inline constexpr int kMessageTextId = 1000;
inline constexpr std::uint16_t kErrorIconId = 101;

inline constexpr std::u16string_view kBoxCaption = u"HV Printer Driver";
inline constexpr std::u16string_view kDataErrorText = u"Vista Data Error";
// Names longer than these are refused (chosen path) or cut (proposal); both without ".znx9".
inline constexpr std::size_t kMaxSavePathStem = 254;
inline constexpr std::size_t kMaxProposedStem = 251;

// Dialog 129 and its icon.
const hv::resources::ModuleAssets& MessengerAssets();

// What the messenger finds outside itself.
struct MessengerOptions {
    // The viewer library's absolute paths, tried in order.
    std::vector<fs::path> viewerPaths;
    // Where removable block devices are looked up.
    fs::path sysfsRoot = "/sys";
};
// Beside the messenger's own program, then the install folder.
std::vector<fs::path> DefaultViewerPaths();

// 1 after serving until the terminal event; 0 at once when another messenger runs (nothing
// else is touched then); -1 when the named objects cannot be opened.
int RunMessageLoop(const MessengerOptions& options);

// The record file into `record` (zeroed first, a short file leaves the rest zero): 0, or -1
// when it is missing, not a regular file, writable by its group or by others, or unreadable.
int ReadMessageRecord(hvuni::MessageRecord& record);

// The kind-2 flow for a print file already checked to lie in the plug-in's temporary folder:
// the viewer, the save dialog, the copy and the deletion of the print file. Returns 0.
int SavePrintFile(const hvuni::PrintFileStrings& strings, const MessengerOptions& options);

// The print file a kind-2 record names, links resolved: a regular file directly inside the
// render plug-in's temporary folder whose name starts with "OVZ"; nothing for any other.
std::optional<fs::path> AcceptPrintFile(std::string_view path);

// The save dialog's proposal: the document name's last component without its extension, cut
// to 251 bytes on a character boundary, followed by ".znx9".
std::u16string ProposedSaveName(std::string_view documentName);
// Where a chosen path is saved: a leading "\\?\" dropped and the last component's extension
// replaced by ".znx9"; nothing when the path without extension is longer than 254 bytes.
std::optional<std::string> SavePathFor(std::string_view chosen);
// True when `path` is `folder` or lies below it (component by component, links resolved).
bool IsInsideFolder(const fs::path& path, const fs::path& folder);
// True when the block device holding `path` says in sysfs that its medium is removable.
bool OnRemovableMedium(const fs::path& path, const fs::path& sysfsRoot);

// Dialog 129 showing `text` in field 1000, topmost and centred on the desktop.
class MessageDialog : public hv::ui::Dialog {
  public:
    explicit MessageDialog(std::u16string text);
    bool OnInitDialog() override;

  private:
    std::u16string text_;
};
// Runs dialog 129 with a text of the record (UTF-8); the id that ended it.
int ShowMessageDialog(std::string_view text);

}  // namespace hvmsg
