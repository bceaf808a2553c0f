// Delivery of a finished raw job through its printer's port: TCP for a standard TCP/IP port, the
// device node for a USB port, a file for a file port.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/spooler.h"

namespace hv::spooler::detail {

// A device or printer that takes nothing for the stall time is taken as stuck: the delivery
// fails and the job stays queued with the reason.
inline constexpr std::chrono::milliseconds kDeliveryStallWait = std::chrono::seconds(60);
// How often a delivery that goes on says how far it is.
inline constexpr std::chrono::milliseconds kDeliveryReportEvery = std::chrono::seconds(30);

struct DeliveryLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(10);
    std::chrono::milliseconds stall = kDeliveryStallWait;
    std::chrono::milliseconds report = kDeliveryReportEvery;
};

// The limits a printing program delivers with: the stall time from HVQ9_DELIVERY_STALL_MS when
// it holds a number of milliseconds from 1 to one hour (tests shorten it), else 60 s; reports
// every 30 s, or every half stall time when that is shorter.
DeliveryLimits DeliveryLimitsFromEnvironment();

// What a delivery asks and tells while it goes on; either may be empty.
struct DeliveryWatch {
    std::function<bool()> deleted;  // whether the job was deleted meanwhile, asked once a second
    std::function<void(const std::string&)> waiting;  // how far it is, every `report`
};

// The reason of a delivery ended because its job was deleted.
inline constexpr const char* kDeliveryDeleted = "the job was deleted while it was delivered";

// Whether a file port may write its target: an absolute path as given; a relative one under the
// spooler folder, refused when ".." leads out of it or a link lies on the way; neither may be,
// or lie inside, anything the spooler or the driver keeps under the root. A folder that does
// not exist yet is checked as far as it does. A block device, a socket or a folder there is
// refused. Checked when the port is added and again at every delivery, since the state file may
// have been edited by hand.
bool FilePortTarget(const std::string& target, std::string* why);

// Sends the job's data, read from its start through `data`, the descriptor the job was spooled
// to; empty on success, else why it failed (kept in the job record), `kDeliveryDeleted` when the
// watch said the job was deleted.
std::string Deliver(const std::string& port_name, const std::optional<PortInfo>& port, int data,
                    const DeliveryLimits& limits = {}, const DeliveryWatch& watch = {});

}  // namespace hv::spooler::detail
