// Fuzz target for the transparent-colour list "HVQ9.znt" of the advanced dialog's folder. The
// parser and the file reader agree; a list taken holds at most 256 entries whose texts are
// terminated and whose colours are 24-bit, and the dialog's combo serves every entry of it.
// Inputs reach one byte past the file reader's 1 MiB bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/adui/advanced_model.h"
#include "fuzz_check.h"
#include "fuzz_files.h"

namespace {

using hvfuzz::Check;
using namespace adui;

// The reader's bound on the file; the text parser has none of its own.
constexpr std::size_t kMaxListFile = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto list = ParseColourList(text);
    if (list) {
        Check(list->size() <= kMaxColourEntries);
        for (const TransparentColour& e : *list) {
            Check(e.colour <= 0xFFFFFFu);
            Check(e.Text().size() < e.text.size());
        }
    }

    const auto folder = hvfuzz::Root() / "adui";
    std::filesystem::create_directories(folder);
    hvfuzz::WriteFile(folder / kColourListFile, data, size);
    const auto fromFile = ReadColourList(folder);
    if (size > kMaxListFile) {
        Check(!fromFile);
        return 0;
    }
    Check(fromFile.has_value() == list.has_value());
    if (!list) {
        return 0;
    }
    Check(fromFile->size() == list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        Check((*fromFile)[i].colour == (*list)[i].colour &&
              (*fromFile)[i].Text() == (*list)[i].Text());
    }

    AdvancedDialogRecord record{};
    record[0] = record[1] = record[3] = record[4] = 1;
    record[rec::kCustomDefined] = static_cast<std::int32_t>(size & 1);
    record[rec::kCustomColour] = 0x123456;
    AdvancedDialogModel model(record, 0);
    model.SetColourList(list);
    const int count = model.ComboCount();
    Check(count >= 0 && static_cast<std::size_t>(count) >= list->size());
    for (int entry = 0; entry < count; ++entry) {
        Check(model.EntryColour(entry).has_value());
    }
    Check(!model.EntryColour(count) && !model.EntryColour(-1 - static_cast<int>(size & 1)));
    model.position = count - 1;
    (void)model.Written(record);
    return 0;
}
