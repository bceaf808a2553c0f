// Fuzz target for the spooler stand-in's state file: whatever printers.json holds, parsing gives
// a state or "file corrupt", and a state it gives is written as text that parses back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "state.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto state = hv::spooler::detail::Parse(text);
    if (!state) {
        Check(state.error() == hv::spooler::kErrorFileCorrupt);
        return 0;
    }
    const std::string written = hv::spooler::detail::Serialise(state.value());
    const auto back = hv::spooler::detail::Parse(written);
    Check(static_cast<bool>(back));
    Check(hv::spooler::detail::Serialise(back.value()) == written);
    return 0;
}
