// What the window tests share: the window system started once per test program, the folder
// their screenshots go to, and a shot written under its name, in a language when asked.
#pragma once

#include <filesystem>
#include <string_view>

#include "hv/resources.h"

namespace hv::ui {
class Dialog;
}

namespace hv::ui::shots {

// The languages the language shots are made in besides English.
inline constexpr resources::LangId kLanguages[] = {1031, 1041, 1049};

// Starts the window system for a test program (once); false without a display.
bool StartWindows(const char* program);

// HVQ9_UI_SHOTS, else the temporary folder.
std::filesystem::path Folder();

// `name` in the shot folder, with the language before the extension unless it is English:
// "HVQ9Ui_101.png" in 1031 is "HVQ9Ui_101_1031.png".
std::filesystem::path PathOf(std::string_view name, resources::LangId language = 1033);

// Writes the dialog's window as drawn now to PathOf(name, language): the path written, empty
// when the window could not be photographed (none on screen, or not drawn yet).
std::filesystem::path Take(const Dialog& dialog, std::string_view name,
                           resources::LangId language = 1033);

}  // namespace hv::ui::shots
