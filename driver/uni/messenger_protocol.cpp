/*
 * Builds, parses and stores the 2024-byte messenger record, and reads the protocol's wait bounds
 * from the settings key. Records are built in a zeroed array, so every byte past the written
 * strings, terminators included, is zero. WriteRecordFile writes a whole record to a temporary
 * file and renames it over hvdata.hvd, so a reader finds either the old or the new record whole.
 */
#include "driver/uni/messenger_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bytes.h"
#include "platform/fd.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/utf8.h"

namespace hvuni {

namespace {

// Owner reads and writes, the group reads, others get nothing.
constexpr mode_t kRecordMode = 0640;

// Only a nonzero DWORD counts; a missing value, a 0 or another type, a string "20" say, gives the
// fallback.
std::chrono::milliseconds Setting(std::string_view name, std::chrono::milliseconds fallback) {
    const auto v = hv::registry::GetValue(kSettingsKey, name);
    const auto ms = v && v->type == hv::registry::Type::Dword ? v->AsDword() : std::nullopt;
    return ms && *ms != 0 ? std::chrono::milliseconds(*ms) : fallback;
}

}  // namespace

std::int32_t RecordKind(const MessageRecord& record) {
    return static_cast<std::int32_t>(hv::bytes::LoadLE32(record.data()));
}

std::span<const std::uint8_t, kMessageTextSize> RecordTextArea(const MessageRecord& record) {
    return std::span<const std::uint8_t, kMessageRecordSize>(record)
        .subspan<kMessageTextOffset, kMessageTextSize>();
}

std::string_view RecordText(const MessageRecord& record) {
    return hv::bytes::FixedText(RecordTextArea(record));
}

MessageRecord MakeTextRecord(std::string_view text) {
    MessageRecord r{};
    hv::bytes::StoreLE32(r.data(), static_cast<std::uint32_t>(kKindText));
    // The text ends at its first NUL and is cut to 2019 bytes without splitting a UTF-8 character.
    // The area's last byte stays zero as the terminator.
    const std::string_view fit =
        hv::Utf8Prefix(text.substr(0, text.find('\0')), kMessageTextSize - 1);
    std::memcpy(r.data() + kMessageTextOffset, fit.data(), fit.size());
    return r;
}

std::optional<MessageRecord> MakePrintFileRecord(const PrintFileStrings& s) {
    const std::string* parts[] = {&s.printFile,  &s.documentName, &s.viewerMissing,
                                  &s.copyFailed, &s.deleteFailed, &s.saveDialogFailed};
    MessageRecord r{};
    hv::bytes::StoreLE32(r.data(), static_cast<std::uint32_t>(kKindPrintFile));
    std::size_t at = kMessageTextOffset;
    for (const std::string* p : parts) {
        // Each string needs its size plus a terminator before the record's end. With `at` starting
        // at 4, six strings fit when their text totals at most 2020 - 6 = 2014 bytes.
        if (p->find('\0') != std::string::npos || p->size() + 1 > kMessageRecordSize - at) {
            return std::nullopt;
        }
        std::memcpy(r.data() + at, p->data(), p->size());
        at += p->size() + 1;  // the record starts zeroed, so the terminator is there
    }
    return r;
}

std::optional<PrintFileStrings> ParsePrintFileStrings(std::span<const std::uint8_t> area) {
    // A longer span is clamped, so the search never goes past the 2020-byte area.
    area = area.first(std::min(area.size(), kMessageTextSize));
    PrintFileStrings s;
    std::string* parts[] = {&s.printFile,  &s.documentName, &s.viewerMissing,
                            &s.copyFailed, &s.deleteFailed, &s.saveDialogFailed};
    for (std::string* p : parts) {
        // Each string must end with a NUL inside what is left, and the area then moves past that
        // NUL. Six empty strings therefore need exactly six zero bytes.
        const void* nul = std::memchr(area.data(), 0, area.size());
        if (nul == nullptr) {
            return std::nullopt;  // not terminated inside the area
        }
        const auto n =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - area.data());
        p->assign(reinterpret_cast<const char*>(area.data()), n);
        area = area.subspan(n + 1);
    }
    return s;
}

std::filesystem::path RecordFilePath() {
    return hv::folders::WindowsDir() / kRecordFileName;
}

bool WriteRecordFile(const MessageRecord& record) {
    const std::filesystem::path file = RecordFilePath();
    if (!hv::folders::EnsureDir(file.parent_path())) {
        return false;
    }
    std::string tmpl = file.string() + ".XXXXXX";
    // The temporary file sits in the same folder as the record, so rename can replace the record
    // in one step. O_CLOEXEC keeps the descriptor out of child processes.
    hv::UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd) {
        return false;
    }
    bool ok = ::fchmod(fd.get(), kRecordMode) == 0 &&
              hv::WriteAll(fd.get(), record.data(), record.size());
    // Close runs even when an earlier step failed, and its own failure also makes ok false.
    ok = fd.Close() && ok;
    // rename replaces whatever the name pointed at, a link included, without following it.
    if (ok && ::rename(tmpl.c_str(), file.c_str()) == 0) {
        return true;
    }
    ::unlink(tmpl.c_str());
    return false;
}

std::chrono::milliseconds ReturnTimeout() {
    return Setting(kReturnTimeoutValue, kDefaultReturnTimeout);
}

std::chrono::milliseconds MutexTimeout() {
    return Setting(kMutexTimeoutValue, kDefaultMutexTimeout);
}

}  // namespace hvuni
