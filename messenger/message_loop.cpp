// The receiving loop: one record at a time, the sender released after every record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "messenger.h"
#include "platform/fd.h"
#include "platform/named_objects.h"
#include "platform/read_only_file.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"

namespace hvmsg {

namespace {

using namespace std::chrono_literals;
using hv::kernel::NamedEvent;
using hv::kernel::NamedMutex;
using hv::kernel::PresenceLock;

// The loop has no time limit of its own; each kernel wait is bounded, so it waits in slices.
constexpr std::chrono::milliseconds kWaitSlice = 1h;

constexpr unsigned kBoxType =
    hv::ui::mb::kOk | hv::ui::mb::kIconError | hv::ui::mb::kTopmost | hv::ui::mb::kSetForeground;

void ShowBox(std::u16string_view text) {
    hv::ui::ShowMessageBox(nullptr, text, kBoxCaption, kBoxType);
}

void ShowDataError() {
    ShowBox(kDataErrorText);
}

void ServePrintFile(const hvuni::MessageRecord& record, const MessengerOptions& options) {
    auto strings = hvuni::ParsePrintFileStrings(hvuni::RecordTextArea(record));
    const auto file = strings ? AcceptPrintFile(strings->printFile) : std::nullopt;
    if (!file) {
        ShowDataError();  // nothing is deleted for a record that names another file
        return;
    }
    strings->printFile = file->string();
    SavePrintFile(*strings, options);
}

void Serve(int readResult, const hvuni::MessageRecord& record, const MessengerOptions& options) {
    const std::int32_t kind = readResult == 0 ? hvuni::RecordKind(record) : 0;
    if (kind == hvuni::kKindText) {
        ShowBox(hv::ui::FromUtf8(hvuni::RecordText(record)));
    } else if (kind == hvuni::kKindPrintFile) {
        ServePrintFile(record, options);
    } else {
        ShowDataError();
    }
}

}  // namespace

int ReadMessageRecord(hvuni::MessageRecord& record) {
    record.fill(0);
    // Never a link, and never waited for: a pipe put in the file's place cannot hold the open.
    const hv::ReadOnlyFile file(hvuni::RecordFilePath(), hv::ReadOnlyFile::Links::kRefuse);
    // Only the sender may have written what is shown to the user.
    if (file.problem() != hv::FileProblem::kNone ||
        (file.status().st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return -1;
    }
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(*file.RegularSize(), record.size()));
    if (!file.ReadAt(0, std::span(record).first(size))) {
        record.fill(0);
        return -1;
    }
    return 0;
}

int RunMessageLoop(const MessengerOptions& options) {
    std::error_code ec;
    // Starting under the senders' exchange lock: no sender is between its resets and its
    // message while this one takes the presence lock and resets the events. A sender stuck
    // waiting for a messenger that died does not hold the start up for long.
    const NamedMutex exchange = NamedMutex::Open(hvuni::kExchangeMutexName, ec);
    hv::kernel::FileLock starting = exchange.Acquire(hvuni::MutexTimeout(), ec);
    const PresenceLock presence = PresenceLock::Hold(hvuni::kPresenceMutexName, ec);
    if (presence.state() == PresenceLock::State::AlreadyHeld) {
        return 0;  // another messenger serves: its events are left alone
    }
    const NamedMutex communication = NamedMutex::Open(hvuni::kCommunicationMutexName, ec);
    NamedEvent terminal = NamedEvent::Open(hvuni::kTerminalEventName, ec);
    NamedEvent message = NamedEvent::Open(hvuni::kMessageEventName, ec);
    NamedEvent answer = NamedEvent::Open(hvuni::kReturnEventName, ec);
    if (!presence.held() || !communication || !terminal || !message || !answer) {
        return -1;
    }
    terminal.Reset();
    message.Reset();
    answer.Reset();
    starting.Unlock();

    bool leave = false;
    while (!leave) {
        hv::kernel::WaitForAny(message, terminal, kWaitSlice);
        if (terminal.IsSet()) {
            terminal.Reset();
            leave = true;  // a message that came with it is still served
        }
        if (!message.IsSet()) {
            continue;
        }
        message.Reset();
        hvuni::MessageRecord record{};
        int read = -1;
        {
            const hv::kernel::FileLock lock = communication.Acquire(hvuni::MutexTimeout(), ec);
            if (lock) {
                read = ReadMessageRecord(record);
            }
        }
        Serve(read, record, options);
        answer.Set();
    }
    return 1;
}

}  // namespace hvmsg
