// The root folder that stands for the Windows folders, and the known folders under it.
// HVQ9_ROOT, else $XDG_DATA_HOME/hvq9, else ~/.local/share/hvq9; read at every call.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace hv::folders {

std::filesystem::path Root();
std::filesystem::path WindowsDir();      // Root()/windows
std::filesystem::path SystemDir();       // Root()/system
std::filesystem::path DriverDir();       // Root()/system/spool/drivers/x64/3
std::filesystem::path ProgramDataDir();  // Root()/programdata
std::filesystem::path SpoolerDir();      // Root()/spooler
std::filesystem::path RunDir();          // Root()/run
std::filesystem::path RegistryFile();    // Root()/registry.json

// The user's documents folder: $XDG_DOCUMENTS_DIR when it is absolute, else the documents
// entry of the user's directories ($XDG_CONFIG_HOME or ~/.config, "user-dirs.dirs") when that
// folder exists, else ~/Documents when it exists, else the home folder; read at every call.
std::filesystem::path DocumentsDir();
// The running program's folder (/proc/self/exe), empty when it cannot be read.
std::filesystem::path ProgramDir();
// What a program loads or starts lies relative to its own folder, never on a search path or in a
// folder compiled in: `relatives` (':' between them) made absolute under ProgramDir(), in order;
// absolute and empty entries are left out.
std::vector<std::filesystem::path> BesideProgram(std::string_view relatives);
// The first of them that exists; empty when none does.
std::filesystem::path FindBesideProgram(std::string_view relatives);

// Creates a folder and its parents; false on failure (never throws).
bool EnsureDir(const std::filesystem::path& dir);

// Writes a whole file atomically: a temporary file in the same folder, fsync, rename.
bool WriteFileAtomic(const std::filesystem::path& file, const void* data, std::size_t size);

}  // namespace hv::folders
