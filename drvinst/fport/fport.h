// The file-output port monitor "HVQ9FPort" and its settings library: what each module says of the
// port it serves. The spooler stand-in delivers to file ports itself, so it reads these records
// only to name the port; the installer copies the modules and compares their versions.
#pragma once

#include <cstdint>

extern "C" {

// The monitor's port: the jobs it is given go whole into `outputFile` in the spooler's folder.
struct Hvq9FilePortMonitor {
    std::uint32_t size;  // of this record
    const char* monitorName;
    const char* portName;
    const char* outputFile;
    const char* environment;
};

// The settings library's port: it has no settings to show, only the port it belongs to.
struct Hvq9FilePortUi {
    std::uint32_t size;  // of this record
    const char* monitorName;
    const char* monitorLibrary;
};

const Hvq9FilePortMonitor* InitializePrintMonitor2();
const Hvq9FilePortUi* InitializePrintMonitorUI();
}

namespace hvfport {

inline constexpr const char* kMonitorName = "HVQ9FPort";
inline constexpr const char* kPortName = "HVQ9FPort";
inline constexpr const char* kOutputFile = "HVQ9FPort.prn";
inline constexpr const char* kEnvironment = "Windows x64";
inline constexpr const char* kMonitorLibrary = "HVQ9Fportmon.so";
inline constexpr const char* kUiLibrary = "HVQ9Fportui.so";

}  // namespace hvfport
