// The render plug-in's error messages: a failure code becomes one of its messages 200 to 206,
// whose text goes to the resident messenger in the user's session (the spooler has no screen).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/uni/messenger_protocol.h"
#include "platform/resources.h"

// The render plug-in's own string tables.
HV_DECLARE_MODULE_RESOURCES(HVQ9UniStrings);

namespace hvuni {

using LANGID = hv::resources::LangId;

inline constexpr std::uint32_t kMsgFilesMissing = 200;
inline constexpr std::uint32_t kMsgFileOpenFailed = 201;
inline constexpr std::uint32_t kMsgPlatenSize = 202;
inline constexpr std::uint32_t kMsgDisconnected = 203;
inline constexpr std::uint32_t kMsgSpooler = 204;
inline constexpr std::uint32_t kMsgInternal = 205;
inline constexpr std::uint32_t kMsgTransferFileMissing = 206;

inline constexpr std::int32_t kTextMissing = -100;
// The message text is kept in this many UTF-16 units, its terminator included.
inline constexpr std::size_t kMessageUnits = 200;
// The code is appended only to texts shorter than this.
inline constexpr std::size_t kCodeTextLimit = 194;

// The message for a negative code (205 for any code the table does not list); 0 for codes of 0
// or more, which are no failure.
std::uint32_t MessageIdForCode(std::int32_t code);

// "SetupLangID" of the HVQ-9 tools key as a DWORD value, mapped to the languages the driver
// knows; 1033 for anything else, a missing value or a value of another type.
LANGID ReadDriverLangId();
// The language the messages are shown in: ReadDriverLangId, or English when the render
// plug-in carries no table for it.
LANGID DriverMessageLanguage();

// The text of message `id` in exactly `lang` from `strings`, kept in 200 units, with "(code)"
// appended when the code is not 0 and the text is shorter than 194 units; nothing when the text
// is missing.
std::optional<std::u16string> ComposeDriverMessage(const hv::resources::ModuleResources& strings,
                                                   std::uint32_t id, LANGID lang,
                                                   std::int32_t code);

// Hands message `id` to the messenger: 0, or -100 when the text is missing in that language.
// `owner` is the window a message box would belong to; the messenger's boxes have none.
std::int32_t ShowDriverMessage(const void* owner, std::uint32_t id, LANGID lang, std::int32_t code);

// Shows the message for a failure code; nothing for codes of 0 or more.
void ZNLog(std::int32_t code);

enum class PostResult {
    Delivered,    // the messenger answered
    NoMessenger,  // none runs: the message is dropped
    Busy,         // a lock stayed taken past its bound: dropped
    NotWritten,   // the record file could not be written: dropped
    NoAnswer,     // the messenger took no record within the bound
};

// The sender's side of one exchange with the messenger; the message is dropped, never waited
// for without a bound, when the messenger is absent or silent.
PostResult PostMessengerRecord(std::string_view text);
PostResult PostMessengerRecord(const MessageRecord& record);

}  // namespace hvuni
