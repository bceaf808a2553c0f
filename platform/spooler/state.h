// The spooler's stored state and its file: one JSON document written atomically under a lock file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/spooler.h"

namespace hv::spooler::detail {

struct PrinterRecord {
    PrinterInfo info;
    std::vector<std::pair<std::string, DataValue>> data;  // printer data values in insertion order
};

struct JobRecord {
    JobInfo info;
    std::int64_t owner = 0;  // process that spools or delivers it, 0 when none
};

struct State {
    std::vector<PrinterRecord> printers;
    std::vector<PortInfo> ports;
    std::vector<MonitorInfo> monitors;
    std::vector<DriverInfo> drivers;
    std::vector<JobRecord> jobs;
    std::uint32_t next_job_id = 1;

    PrinterRecord* FindPrinter(std::string_view name);
    PortInfo* FindPort(std::string_view name);
    MonitorInfo* FindMonitor(std::string_view name);
    DriverInfo* FindDriver(std::string_view name);
    JobRecord* FindJob(std::uint32_t id);
};

// Names of printers, ports, monitors, drivers and values compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

// A printer name: 1 to 220 bytes of UTF-8 without control characters, ',', '\\' or '!' (Windows
// refuses these; ',' also keeps ",XcvPort " apart).
bool ValidPrinterName(std::string_view name);
// A port, monitor or driver name: 1 to 260 bytes of UTF-8 without control characters, not
// starting with ','.
bool ValidName(std::string_view name);

// What a state file holds that the spooler itself never writes (duplicate names, names it would
// refuse), one text per entry naming it. While there is any, the state is read but never
// written, so that nothing the user did not delete is lost at the next write.
std::vector<std::string> Problems(const State& state);
// Printers on a port that is not listed: the spooler leaves them so when a port is deleted, and
// their jobs fail until the port is back; listed for the user, never in the way of a write.
std::vector<std::string> UnlistedPorts(const State& state);
// A name for messages: control characters and bytes that are not UTF-8 as \xNN, in quotes; one
// longer than kMostShownCharacters (a hand-edited file may hold megabytes) is cut to its start
// and "…".
inline constexpr std::size_t kMostShownCharacters = 120;
std::string Quoted(std::string_view name);

std::filesystem::path StateFile();
std::filesystem::path LockFile();
std::filesystem::path JobFolder();
std::filesystem::path JobDataFile(std::uint32_t id);

// Reads the state without taking the lock (the file is replaced whole, never rewritten in place),
// with the built-in ports and monitors it lacks. A missing file is an empty state; one that
// cannot be taken as it is fails with 1392 and a text that names the file and the fault: not a
// regular file (a link, a FIFO, a directory), writable by others, too large, not UTF-8, not
// JSON, a key twice in one object, a wrong entry.
Result<State> LoadState();

// Takes the state lock, loads, lets `change` edit the state and writes it back when it succeeds;
// 1392 without calling `change` while the state has problems.
Status ModifyState(const std::function<Status(State&)>& change);

// The local ports and the monitors every spooler of the platform has; they cannot be deleted.
bool IsBuiltInPort(std::string_view name);
bool IsBuiltInMonitor(std::string_view name);

// Bytes of the document, for tests of the reader; Parse fails with what is wrong with the text.
std::string Serialise(const State& state);
Result<State> Parse(std::string_view text);

}  // namespace hv::spooler::detail
