#include "testing/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace hvtest {

namespace {

// A new folder of its own under the system's temporary folder.
std::filesystem::path MakeTemporaryFolder(const char* prefix) {
    std::error_code ec;
    std::string tmpl =
        (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return tmpl;
}

}  // namespace

TempRoot::TempRoot() : path_(MakeTemporaryFolder("hvq9-test")) {
    if (const char* old = std::getenv("HVQ9_ROOT")) {
        previous_ = old;
    }
    setenv("HVQ9_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
    if (previous_) {
        setenv("HVQ9_ROOT", previous_->c_str(), 1);
    } else {
        unsetenv("HVQ9_ROOT");
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempFolder::TempFolder() : path_(MakeTemporaryFolder("hvq9-folder")) {}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

CurrentFolder::CurrentFolder(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

CurrentFolder::~CurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string ReadFile(const std::filesystem::path& file) {
    // One sized read: the tests read driver packages of many megabytes, which a character at a
    // time takes seconds over in a sanitizer build.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        // Empty, or a file that does not know its size.
        in.seekg(0);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace hvtest
