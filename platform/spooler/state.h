// The spooler's stored state and its file: one JSON document written atomically under a lock file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hv/spooler.h"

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

std::filesystem::path StateFile();
std::filesystem::path JobDataFile(std::uint32_t id);

// Reads the state without taking the lock (the file is replaced whole, never rewritten in place).
// A missing file is an empty state; an unreadable one fails with 1392.
Result<State> LoadState();

// Takes the state lock, loads, lets `change` edit the state and writes it back when it succeeds.
Status ModifyState(const std::function<Status(State&)>& change);

// Bytes of the document, for tests of the reader.
std::string Serialise(const State& state);
Result<State> Parse(std::string_view text);

}  // namespace hv::spooler::detail
