// Fuzz target for the messenger's record file "hvdata.hvd", which any program able to write the
// Windows folder may replace: the input is the file. The record holds what the file gave and
// zeros after it; a text record's text and a print-file record's six strings stay inside the
// text area and make a record again; the save names derived from them stay within their bounds.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "messenger.h"
#include "platform/folders.h"
#include "platform/ui/app.h"

namespace {

using hvfuzz::Check;

void SaveNames(std::string_view name) {
    const std::u16string proposed = hvmsg::ProposedSaveName(name);
    Check(proposed.size() <= hvmsg::kMaxProposedStem + 5 && proposed.ends_with(u".znx9"));
    if (const auto path = hvmsg::SavePathFor(name)) {
        Check(path->size() <= hvmsg::kMaxSavePathStem + 5 && path->ends_with(".znx9"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hvfuzz::Root();  // before any path under the root is formed
    const auto file = hvuni::RecordFilePath();
    std::filesystem::create_directories(file.parent_path());
    hvfuzz::WriteFile(file, data, size);
    ::chmod(file.c_str(), 0640);

    hvuni::MessageRecord record;
    record.fill(0xA5);
    Check(hvmsg::ReadMessageRecord(record) == 0);
    const std::size_t kept = std::min(size, record.size());
    Check(std::equal(data, data + kept, record.begin()) &&
          std::all_of(record.begin() + static_cast<std::ptrdiff_t>(kept), record.end(),
                      [](std::uint8_t b) { return b == 0; }));

    // Kind 1: the text as the box shows it, and made into a record again.
    const std::string_view text = hvuni::RecordText(record);
    Check(text.size() <= hvuni::kMessageTextSize);
    (void)hv::ui::FromUtf8(text);
    const hvuni::MessageRecord again = hvuni::MakeTextRecord(text);
    Check(text.starts_with(hvuni::RecordText(again)) && again.back() == 0);

    // Kind 2: the six strings, which fit a record again since they came out of one.
    const auto strings = hvuni::ParsePrintFileStrings(hvuni::RecordTextArea(record));
    if (!strings) {
        return 0;
    }
    const auto made = hvuni::MakePrintFileRecord(*strings);
    Check(made.has_value());
    const auto back = hvuni::ParsePrintFileStrings(hvuni::RecordTextArea(*made));
    Check(back && back->printFile == strings->printFile &&
          back->documentName == strings->documentName &&
          back->saveDialogFailed == strings->saveDialogFailed);
    SaveNames(strings->documentName);
    SaveNames(strings->printFile);
    // Only a file of the plug-in's temporary folder is ever taken, and there is none here.
    Check(!hvmsg::AcceptPrintFile(strings->printFile));
    return 0;
}
