// Screenshots for the window tests.
#include "hv/ui/wx_shots.h"

#include <cstdlib>
#include <string>

#include "hv/ui/wx_host.h"

namespace hv::ui::shots {

bool StartWindows(const char* program) {
    static std::string name;
    name = program;
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    return StartWindowSystem(argc, argv);
}

std::filesystem::path Folder() {
    const char* dir = std::getenv("HVQ9_UI_SHOTS");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                          : std::filesystem::temp_directory_path();
}

std::filesystem::path PathOf(std::string_view name, resources::LangId language) {
    std::filesystem::path file(name);
    if (language != 1033) {
        const std::filesystem::path extension = file.extension();
        file.replace_extension();
        file += "_" + std::to_string(language);
        file += extension;
    }
    return Folder() / file;
}

std::filesystem::path Take(const Dialog& dialog, std::string_view name,
                           resources::LangId language) {
    std::filesystem::path file = PathOf(name, language);
    return SaveScreenshot(dialog, file) ? file : std::filesystem::path();
}

}  // namespace hv::ui::shots
