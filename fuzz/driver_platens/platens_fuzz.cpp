// Fuzz target for the platen list "HVQ9.znpi" as any program may leave it in the driver folder.
// The text parser and the file reader agree; a list taken holds 1 to 999 platens with names of
// at most 31 bytes, a list refused leaves nothing behind, and the job record takes its platen.
// Inputs reach one byte past the file reader's 1 MiB bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/common/engine_records.h"
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "imgprcs/records.h"

namespace {

using hvfuzz::Check;
using namespace drvcommon;

// The reader's bound on the file; the text parser has none of its own.
constexpr std::size_t kMaxListFile = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PlatenList list;
    list.ids.push_back(1);
    const std::int32_t r = ParsePlatenList(text, list);
    Check(list.entries.size() == list.ids.size());
    if (r != 0) {
        Check((r == kPlatenListBad || r == kPlatenListNoMemory) && list.entries.empty());
    } else {
        Check(!list.entries.empty() && list.entries.size() <= 999);
        for (const PlatenEntry& e : list.entries) {
            Check(e.Name().size() <= 31);
        }
    }

    hvfuzz::WriteDriverFile(kPlatenListFile, data, size);
    PlatenList fromFile;
    if (size > kMaxListFile) {
        Check(ReadPlatenList(fromFile) == kPlatenListBad && fromFile.entries.empty());
        return 0;
    }
    Check(ReadPlatenList(fromFile) == r);
    Check(fromFile.ids == list.ids && fromFile.entries == list.entries);

    if (r != 0) {
        return 0;
    }
    // The job takes the first platen of the last id in the list.
    const std::int32_t id = list.ids.back();
    EngineRecords records;
    Check(PrepareEngineRecords(OemPrivateDevMode::Defaults(), "fuzz", id, records) == 0);
    std::size_t first = 0;
    while (list.ids[first] != id) {
        ++first;
    }
    const PlatenEntry& e = list.entries[first];
    Check(imgprcs::PlatenName(records.job) == e.Name());
    Check(records.job.platenValues[0] == e.width && records.job.platenValues[3] == e.yOffset);
    return 0;
}
