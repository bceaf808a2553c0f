// Fuzz target for registry.json as another program may leave it: the input is the file. Reading
// never crashes; a file the reader refuses is never overwritten, and one it takes is written
// back as a document it takes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_files.h"
#include "platform/folders.h"
#include "platform/json_read.h"
#include "platform/registry.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string Contents() {
    std::ifstream in(hv::folders::RegistryFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr char kKey[] = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";

}  // namespace

// Byte 0 picks the value's name from a few the system uses; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hvfuzz::Root();  // before any path under the root is formed
    if (size == 0) {
        return 0;
    }
    static const char* const kNames[] = {"SetupLangID", "SetupMode", "InstallPath", ""};
    const char* name = kNames[data[0] % 4];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    hvfuzz::WriteFile(hv::folders::RegistryFile(), data + 1, size - 1);
    const hv::json::Document doc = hv::json::Parse(file);
    const bool taken = doc.ok() && doc.value.is_object();
    (void)hv::registry::GetValue(kKey, name);
    (void)hv::registry::KeyExists(kKey);
    const bool written =
        static_cast<bool>(hv::registry::SetValue(kKey, name, hv::registry::Value::Dword(7)));
    if (!taken) {
        Check(!written && Contents() == file);
        return 0;
    }
    if (written) {
        const auto back = hv::registry::GetValue(kKey, name);
        Check(back.has_value() && back->AsDword() == 7);
        Check(hv::json::Parse(Contents()).ok());
        Check(static_cast<bool>(hv::registry::DeleteValue(kKey, name)));
    }
    return 0;
}
