// Requests of the control channel on TCP port 48001: status records, ink records and their
// documents, one connection per request, for printers reached over the network only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/log_commands.h"
#include "commands/printer.h"
#include "reports/ink.h"

namespace HvBidi {

// Refers to a printer it does not own; holds nothing else.
class NetworkControl {
  public:
    explicit NetworkControl(Printer& printer) : printer_(printer) {}

    // Raw payloads, unchecked. A reply with another code than the request's is 1006.
    std::vector<std::uint8_t> FetchRealtimeStatus();
    std::vector<std::uint8_t> FetchRealtimeStatusEx();
    std::vector<std::uint8_t> FetchLiveStatus();
    std::vector<std::uint8_t> FetchRealtimeStatusHvq9();
    std::vector<std::uint8_t> FetchLiveStatusHvq9();
    std::vector<std::uint8_t> FetchRealtimeStatusHvq9lx();
    std::vector<std::uint8_t> FetchLiveStatusHvq9lx();
    std::vector<std::uint8_t> FetchLiveStatusHvq9lxEnhance();
    std::vector<std::uint8_t> FetchRealtimeStatusHvq9lxEnhanceEx();
    std::vector<std::uint8_t> FetchRealtimeStatusHvq500();
    std::vector<std::uint8_t> FetchRealtimeStatusHvq500Ex();
    std::vector<std::uint8_t> FetchLiveStatusHvq500();

    InkCartridgeStatus FetchInkCartridgeStatus();  // 1006 below 124 bytes
    InkVersions FetchInkVersions();                // 1006 below 6 bytes

    // The parts log from `start` for `count` entries, streamed to the callback; returns the header
    // document. A reply with another code, or a cut header, is 1006; a non-zero header result
    // raises that code.
    std::string FetchPartsLog(const PartsLogTime& start, std::uint32_t count,
                              const LogDataCallback& callback);

    // Compact JSON documents; a payload too short for its layout is 1006.
    std::string FetchRealtimeStatusJson();
    std::string FetchRealtimeStatusExJson();
    // Sends the extended request and reads its payload in the HVQ-9 layout.
    std::string FetchRealtimeStatusHvq9Json();
    std::string FetchRealtimeStatusHvq9lxEnhanceExJson();
    std::string FetchRealtimeStatusHvq500Json();
    std::string FetchRealtimeStatusHvq500ExJson();
    std::string FetchLiveStatusJson();
    std::string FetchLiveStatusHvq9Json();
    std::string FetchLiveStatusHvq9lxJson();
    std::string FetchLiveStatusHvq9lxEnhanceJson();
    std::string FetchLiveStatusHvq500Json();

  private:
    std::vector<std::uint8_t> Fetch(std::uint16_t request, std::uint16_t reply);

    Printer& printer_;
};

}  // namespace HvBidi
