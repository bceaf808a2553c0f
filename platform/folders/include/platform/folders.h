// The root folder that stands for the Windows folders, and the known folders under it.
// HVQ9_ROOT, else $XDG_DATA_HOME/hvq9, else ~/.local/share/hvq9; read at every call.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hv::folders {

// With HOME unset (a service, a cron job) the home folder is the user database's, never a
// folder other users share.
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

// Whether what the programs read state or code from may be trusted, as ssh trusts its own
// folder: owned by the user who runs the program (or by root, for any other user) and writable by
// nobody else. Empty when it may; else the fault, said after its path ("is owned by user 1002,
// not by you", "is writable by its group", "is writable by others").
std::string TrustFault(const struct stat& status);

// Why `path` may not be used: the root, every folder from it down to `path` and `path` itself
// (for a path under the root; else `path` alone) must pass TrustFault. A sentence with the path,
// the fault and the fix ("/tmp/r is owned by user 1002, not by you: remove it or set
// HVQ9_ROOT"); empty when each passes or does not exist yet, as nothing is read from it then.
std::string TrustProblem(const std::filesystem::path& path);

// Creates a folder and its parents, each made 0700; false on failure with errno set (never
// throws). Nothing is made beneath a root that TrustProblem refuses (EACCES).
bool EnsureDir(const std::filesystem::path& dir);

// Takes a fresh name "<base>.XXXXXX": `make` is tried with random names until it succeeds or fails
// with anything but EEXIST. False with errno set when no name was taken, `taken` then empty.
bool TakeUniqueName(const std::string& base, std::string& taken,
                    const std::function<bool(const char* name)>& make);

// Writes a whole file atomically: a temporary file in the same folder, fsync, rename. The file
// is created with `mode` less the user's umask, never widened afterwards.
bool WriteFileAtomic(const std::filesystem::path& file, const void* data, std::size_t size,
                     mode_t mode = 0666);

}  // namespace hv::folders
