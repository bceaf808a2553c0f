// The messenger protocol that the render plug-in (sender) and hvq9msg (receiver) share: the
// named objects, the 2024-byte record of "hvdata.hvd", and the bounds of every wait.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hvuni {

inline constexpr std::string_view kPresenceMutexName = "Global\\HVQ-9_ZyoTyu_Mutex";
inline constexpr std::string_view kCommunicationMutexName = "Global\\HVQ-9_Communication_Mutex";
inline constexpr std::string_view kMessageEventName = "Global\\HVQ-9_MessageEvent";
inline constexpr std::string_view kReturnEventName = "Global\\HVQ-9_RetMessageEvent";
inline constexpr std::string_view kTerminalEventName = "Global\\HVQ-9_TerminalEvent";
// Held by a sender for its whole exchange, so that two senders never reset each other's
// events or replace each other's record before the messenger has answered.
inline constexpr std::string_view kExchangeMutexName = "Global\\HVQ-9_Exchange_Mutex";

inline constexpr std::string_view kRecordFileName = "hvdata.hvd";
inline constexpr std::size_t kMessageRecordSize = 2024;
inline constexpr std::size_t kMessageTextOffset = 4;
inline constexpr std::size_t kMessageTextSize = 2020;

inline constexpr std::int32_t kKindText = 1;
inline constexpr std::int32_t kKindPrintFile = 2;

// The record's bytes, little-endian: i32 kind, then the 2020-byte text area.
using MessageRecord = std::array<std::uint8_t, kMessageRecordSize>;

std::int32_t RecordKind(const MessageRecord& record);
std::span<const std::uint8_t, kMessageTextSize> RecordTextArea(const MessageRecord& record);
// The text area up to its first NUL, never beyond the 2020 bytes.
std::string_view RecordText(const MessageRecord& record);

// Kind 1: the text (cut to 2019 bytes on a character boundary), terminated, the rest zero.
MessageRecord MakeTextRecord(std::string_view text);

// The six strings of a kind-2 record, in their order in the text area.
struct PrintFileStrings {
    std::string printFile;         // full path of the temporary print file
    std::string documentName;      // the save dialog's proposed name comes from it
    std::string viewerMissing;     // shown when the viewer library cannot be loaded
    std::string copyFailed;        // shown when copying the print file fails
    std::string deleteFailed;      // shown when deleting the print file fails
    std::string saveDialogFailed;  // shown when the save dialog itself fails
};

// Kind 2; nothing when a string holds a NUL or the six do not fit the text area with their
// terminators.
std::optional<MessageRecord> MakePrintFileRecord(const PrintFileStrings& strings);
// The six strings, each found within the text area; nothing when fewer than six are
// terminated inside it.
std::optional<PrintFileStrings> ParsePrintFileStrings(std::span<const std::uint8_t> textArea);

// "hvdata.hvd" in the Windows folder.
std::filesystem::path RecordFilePath();
// Replaces the record file whole: a temporary file beside it, readable by the owner's group and
// writable by the owner only, renamed over the old one (a link there is replaced, never
// followed). False when nothing could be written.
bool WriteRecordFile(const MessageRecord& record);

// The HVQ-9 tools key, where the bounds of the protocol's waits are set (DWORD milliseconds; 0
// or missing: the default).
inline constexpr std::string_view kSettingsKey = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";
inline constexpr std::string_view kReturnTimeoutValue = "MessengerReturnTimeout";
inline constexpr std::string_view kMutexTimeoutValue = "MessengerMutexTimeout";
// A person reading a message: ten minutes at most before a sender gives up and prints on.
inline constexpr std::chrono::milliseconds kDefaultReturnTimeout{600'000};
inline constexpr std::chrono::milliseconds kDefaultMutexTimeout{10'000};

std::chrono::milliseconds ReturnTimeout();
std::chrono::milliseconds MutexTimeout();

}  // namespace hvuni
