/*
 * Maps negative status codes of the render pipeline to localized messages and hands them to a
 * separate messenger process. MessageIdForCode picks a message id from a range table,
 * DriverMessageLanguage picks a language the strings hold, and ComposeDriverMessage appends the
 * code to the text. PostMessengerRecord writes the record to a file and signals the messenger
 * through named mutexes and events, which works only while the messenger's presence lock is held.
 * ZNLog chains these for any negative code.
 */
#include "driver/uni/driver_messages.h"

#include <algorithm>

#include "common/setup.h"
#include "platform/named_objects.h"
#include "platform/registry.h"

namespace hvuni {

namespace {

using namespace std::chrono_literals;
using hv::kernel::NamedEvent;
using hv::kernel::NamedMutex;
using hv::kernel::PresenceLock;

// Inclusive range from low to high, mapped to one message id.
struct CodeRange {
    std::int32_t low, high;
    std::uint32_t id;
};

// Codes of the render pipeline and the engine that have a message of their own.
constexpr CodeRange kCodeMessages[] = {
    {-712, -712, kMsgFilesMissing},        {-522, -521, kMsgFilesMissing},
    {-503, -501, kMsgFilesMissing},        {-104, -102, kMsgFilesMissing},
    {-86, -84, kMsgFilesMissing},          {-71, -71, kMsgFilesMissing},
    {-65, -63, kMsgFilesMissing},          {-5, -5, kMsgFilesMissing},
    {-492, -492, kMsgFileOpenFailed},      {-4, -4, kMsgFileOpenFailed},
    {-422, -422, kMsgPlatenSize},          {-493, -493, kMsgDisconnected},
    {-488, -488, kMsgDisconnected},        {-484, -484, kMsgDisconnected},
    {-482, -482, kMsgDisconnected},        {-480, -470, kMsgDisconnected},
    {-462, -462, kMsgDisconnected},        {-457, -457, kMsgDisconnected},
    {-452, -451, kMsgDisconnected},        {-444, -444, kMsgDisconnected},
    {-440, -440, kMsgDisconnected},        {-437, -437, kMsgDisconnected},
    {-429, -427, kMsgDisconnected},        {-423, -423, kMsgDisconnected},
    {-421, -421, kMsgDisconnected},        {-419, -419, kMsgDisconnected},
    {-416, -415, kMsgDisconnected},        {-412, -412, kMsgDisconnected},
    {-410, -410, kMsgDisconnected},        {-401, -401, kMsgSpooler},
    {-496, -496, kMsgTransferFileMissing},
};

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // A high surrogate followed by a low one joins into one code point: 0xD83D then 0xDE00
        // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        const auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
        // Below 0x80 takes one byte, below 0x800 two, below 0x10000 three, the rest four.
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Zero and positive codes give 0; a negative code takes the first range holding it, so -475 falls
// in -480 to -470, and unlisted negatives get the internal-error message.
std::uint32_t MessageIdForCode(std::int32_t code) {
    if (code >= 0) {
        return 0;
    }
    for (const CodeRange& r : kCodeMessages) {
        if (code >= r.low && code <= r.high) {
            return r.id;
        }
    }
    return kMsgInternal;
}

LANGID ReadDriverLangId() {
    const auto v = hv::registry::GetValue(kSettingsKey, "SetupLangID");
    // A missing value or a non-DWORD type is mapped as 0; any result outside the six IDs below
    // becomes 1033.
    const auto id = v && v->type == hv::registry::Type::Dword ? v->AsDword() : std::nullopt;
    const LANGID lang = hvcommon::MapSetupLangId(id.value_or(0));
    // The driver knows six of the ten languages the desktop helpers map.
    switch (lang) {
        case 2052:
        case 1031:
        case 3082:
        case 1036:
        case 1040:
        case 1041:
            return lang;
        default:
            return 1033;
    }
}

LANGID DriverMessageLanguage() {
    const LANGID lang = ReadDriverLangId();
    // Falls back to 1033 when the strings lack, in that language, the block holding
    // kMsgFilesMissing.
    return hv::resources::HasStringBlock(HVQ9UniStrings(), kMsgFilesMissing, lang) ? lang : 1033;
}

std::optional<std::u16string> ComposeDriverMessage(const hv::resources::ModuleResources& strings,
                                                   std::uint32_t id, LANGID lang,
                                                   std::int32_t code) {
    const auto found = hv::resources::FindString(strings, id, lang);
    if (!found) {
        return std::nullopt;
    }
    // The text is cut to kMessageUnits - 1 units before the code is added.
    std::u16string text(found->substr(0, kMessageUnits - 1));
    if (code != 0 && text.size() < kCodeTextLimit) {
        // At most 193 units and "(-2147483648)": always inside the 200-unit buffer.
        const std::string digits = "(" + std::to_string(code) + ")";
        text.append(digits.begin(), digits.end());
    }
    return text;
}

std::int32_t ShowDriverMessage(const void* /*owner*/, std::uint32_t id, LANGID lang,
                               std::int32_t code) {
    // Returns kTextMissing when the id has no string; otherwise the text is posted and the post's
    // result is not passed on.
    const auto text = ComposeDriverMessage(HVQ9UniStrings(), id, lang, code);
    if (!text) {
        return kTextMissing;
    }
    PostMessengerRecord(ToUtf8(*text));
    return 0;
}

void ZNLog(std::int32_t code) {
    if (code < 0) {
        ShowDriverMessage(nullptr, MessageIdForCode(code), DriverMessageLanguage(), code);
    }
}

PostResult PostMessengerRecord(std::string_view text) {
    return PostMessengerRecord(MakeTextRecord(text));
}

PostResult PostMessengerRecord(const MessageRecord& record) {
    // Without a messenger nothing is created: the lock of the messenger is only probed.
    if (!PresenceLock::Probe(kPresenceMutexName)) {
        return PostResult::NoMessenger;
    }
    const auto mutexLimit = MutexTimeout();
    const auto returnLimit = ReturnTimeout();
    std::error_code ec;
    // Another sender holds this lock for one whole exchange at most.
    const NamedMutex exchange = NamedMutex::Open(kExchangeMutexName, ec);
    // Waits long enough for another sender's whole exchange: its return wait plus two mutex waits.
    const hv::kernel::FileLock exchangeLock = exchange.Acquire(returnLimit + 2 * mutexLimit, ec);
    if (!exchangeLock) {
        return PostResult::Busy;
    }
    const NamedMutex communication = NamedMutex::Open(kCommunicationMutexName, ec);
    NamedEvent message = NamedEvent::Open(kMessageEventName, ec);
    NamedEvent answer = NamedEvent::Open(kReturnEventName, ec);
    // Both events are reset before writing, so a signal left from an earlier exchange is not taken
    // as this one's answer.
    message.Reset();
    answer.Reset();
    // Presence is probed again because the messenger may have gone while this sender waited for
    // the exchange lock.
    if (!communication || !message || !answer || !PresenceLock::Probe(kPresenceMutexName)) {
        return PostResult::NoMessenger;
    }
    {
        // The communication lock is held only while the file is written and is released before the
        // signal.
        const hv::kernel::FileLock file = communication.Acquire(mutexLimit, ec);
        if (!file) {
            return PostResult::Busy;
        }
        // A record that was not written must not be signalled: the messenger would show the
        // previous message again.
        if (!WriteRecordFile(record)) {
            return PostResult::NotWritten;
        }
    }
    message.Set();
    const bool answered = answer.Wait(returnLimit);
    // Resetting after the wait keeps this answer from carrying into the next exchange; a timeout
    // gives NoAnswer.
    answer.Reset();
    return answered ? PostResult::Delivered : PostResult::NoAnswer;
}

}  // namespace hvuni
