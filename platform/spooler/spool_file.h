// A job's spool file: made by the spooler alone, never through a link, never over a name that is
// already taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "state.h"

namespace hv::spooler::detail {

struct SpoolFile {
    std::uint32_t id = 0;
    hv::UniqueFd file;  // read and write, kept from the document's start to its delivery
    // The job's lock "<id>.lock" in the job folder, held from the document's start to the end of
    // its delivery: the kernel lets it go when the program dies, which no process id can prove.
    hv::UniqueFd lock;
};

// Takes the state's next free job id whose spool file can be made new. A name already taken (a
// FIFO, a link, a file left behind) is skipped, never opened nor waited on, and named in
// `skipped`; the state's job counter stays past every name skipped, so that a run of them costs
// one print at most. Nothing when no file can be made, `why` then naming the job folder or the
// file and the cause.
std::optional<SpoolFile> CreateSpoolFile(State& state, std::vector<std::string>& skipped,
                                         std::string& why);

// Opens a kept job's spool file for reading again, never through a link nor anything but a
// plain file, and takes the job's lock for its new delivery; nothing when either cannot be had,
// `why` then naming the file and the cause.
std::optional<SpoolFile> OpenSpoolFile(std::uint32_t id, std::string& why);

// Removes a job's spool file by its name in the job folder, never through a link; its lock stays
// with the program that holds it.
void RemoveSpoolFile(std::uint32_t id);
// Removes a job's spool file and its lock file.
void RemoveJobFiles(std::uint32_t id);

// Whether the program that spooled or delivered job `id` has ended: its lock file is there and
// nobody holds its lock. A missing lock file proves it only to a caller that holds the state's
// lock (`state_locked`): the job's program changes the job's state before it lets its lock go.
bool JobProgramEnded(std::uint32_t id, bool state_locked);

}  // namespace hv::spooler::detail
