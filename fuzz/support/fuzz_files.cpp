/*
 * Gives each fuzz process one private temporary root folder and writes input bytes as files under
 * it. The root is made on the first call to Root(), exported as HVQ9_ROOT, given its driver
 * folder, and held in a function-local static whose destructor removes the whole tree at process
 * exit. WriteFile and WriteDriverFile call Root() first, so the root exists before any path is
 * opened. Failures throw rather than return a code.
 */
#include "fuzz_files.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/folders.h"

namespace hvfuzz {
namespace {

struct PrivateRoot {
    PrivateRoot() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/hvq9-fuzz-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX inside the string's own buffer, so `pattern` holds
        // the made folder's name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("fuzz: cannot make a root folder");
        }
        path = pattern;
        ::setenv("HVQ9_ROOT", pattern.c_str(), 1);
        std::filesystem::create_directories(hv::folders::DriverDir());
    }
    ~PrivateRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& Root() {
    static const PrivateRoot root;
    return root.path;
}

std::filesystem::path WriteFile(const std::filesystem::path& file, const std::uint8_t* data,
                                std::size_t size) {
    Root();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) {
        throw std::runtime_error("fuzz: cannot write " + file.string());
    }
    // A zero-byte input skips fwrite, so an empty file is written even when `data` is null.
    const std::size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (written != size) {
        throw std::runtime_error("fuzz: short write " + file.string());
    }
    return file;
}

std::filesystem::path WriteDriverFile(std::string_view name, const std::uint8_t* data,
                                      std::size_t size) {
    Root();
    return WriteFile(hv::folders::DriverDir() / std::string(name), data, size);
}

}  // namespace hvfuzz
