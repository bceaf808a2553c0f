/*
 * Wraps another spooler for tests. Every operation first goes through Injected, which counts the
 * call by operation name and may return an error queued by FailNext or FailAfter instead of
 * reaching the inner spooler; calls that pass are forwarded with the caller's handle swapped for
 * the inner one. OpenPrinter keeps each inner handle in handles_ under an id of its own, starting
 * at 1, and ClosePrinter drops it again, which is how opens and closes are counted.
 */
#include "platform/spooler_double.h"

namespace hv::spooler {

namespace {
// Passed to the inner spooler in place of a handle this wrapper does not hold or that is not
// valid.
const Handle kNoHandle;
}

CountingApi::~CountingApi() {
    // Handles still open are closed through the inner spooler, not counted.
    handles_.clear();
}

int CountingApi::calls(const std::string& operation) const {
    const auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

void CountingApi::FailNext(const std::string& operation, std::uint32_t error, int times) {
    // FailNext is FailAfter with nothing skipped.
    FailAfter(operation, 0, error, times);
}

void CountingApi::FailAfter(const std::string& operation, int skip, std::uint32_t error,
                            int times) {
    // Assignment replaces any earlier setting for the same operation, including one not yet used
    // up.
    failures_[operation] = {error, times, skip};
}

std::uint32_t CountingApi::Injected(const std::string& operation) {
    // Counted before the failure check, so calls() includes calls that were made to fail.
    ++calls_[operation];
    const auto it = failures_.find(operation);
    if (it == failures_.end() || it->second.times <= 0)
        return 0;
    // Skips are used up before failures: after FailAfter("GetPrinter", 2, 5) the first two calls
    // go through, the third returns 5, and the fourth goes through again because times has reached
    // 0.
    if (it->second.skip > 0) {
        --it->second.skip;
        return 0;
    }
    --it->second.times;
    return it->second.error;
}

const Handle& CountingApi::Inner(const Handle& outer) const {
    const auto it = handles_.find(outer.id());
    return (outer.valid() && it != handles_.end()) ? it->second : kNoHandle;
}

Result<Handle> CountingApi::OpenPrinter(std::string_view name, Access access) {
    // Only the leading characters are compared, so a name shorter than the prefix is an ordinary
    // printer open.
    const bool port_config = name.substr(0, kPortConfigPrefix.size()) == kPortConfigPrefix;
    if (const auto e = Injected(port_config ? "OpenPortConfig" : "OpenPrinter")) {
        return Fail<Handle>(e);
    }
    auto inner = inner_.OpenPrinter(name, access);
    // An inner failure keeps its error and uses no id and no open count.
    if (!inner)
        return Fail<Handle>(inner);
    // Ids only grow, so a closed id is never handed out again by the same wrapper.
    const std::uint64_t id = next_id_++;
    handles_.emplace(id, std::move(inner).value());
    ++opened_;
    return Handle(this, id);
}

void CountingApi::ClosePrinter(std::uint64_t handle) noexcept {
    // erase returns 0 for an id not held, so closing twice or closing an unknown id leaves closed_
    // unchanged.
    if (handles_.erase(handle))
        ++closed_;
}

// Injected runs first, so a chosen failure is returned without calling the inner spooler; the
// semicolon at the use site ends the return statement.
#define HV_FORWARD(Type, op, call)     \
    if (const auto e = Injected(op)) { \
        return Fail<Type>(e);          \
    }                                  \
    return call

Result<PrinterInfo> CountingApi::GetPrinter(const Handle& printer) {
    // Operations that take a handle pass Inner(printer), so a handle opened through this wrapper
    // reaches the inner spooler as the handle that spooler issued.
    HV_FORWARD(PrinterInfo, "GetPrinter", inner_.GetPrinter(Inner(printer)));
}
Status CountingApi::SetPrinter(const Handle& printer, const PrinterChanges& changes) {
    HV_FORWARD(Done, "SetPrinter", inner_.SetPrinter(Inner(printer), changes));
}
Result<std::vector<PrinterInfo>> CountingApi::EnumPrinters() {
    HV_FORWARD(std::vector<PrinterInfo>, "EnumPrinters", inner_.EnumPrinters());
}
Result<bool> CountingApi::MayAdminister(const Handle& printer) {
    HV_FORWARD(bool, "MayAdminister", inner_.MayAdminister(Inner(printer)));
}
Result<DataValue> CountingApi::GetPrinterData(const Handle& printer, std::string_view value) {
    HV_FORWARD(DataValue, "GetPrinterData", inner_.GetPrinterData(Inner(printer), value));
}
Status CountingApi::SetPrinterData(const Handle& printer, std::string_view value,
                                   const DataValue& data) {
    HV_FORWARD(Done, "SetPrinterData", inner_.SetPrinterData(Inner(printer), value, data));
}
Status CountingApi::DeletePrinterData(const Handle& printer, std::string_view value) {
    HV_FORWARD(Done, "DeletePrinterData", inner_.DeletePrinterData(Inner(printer), value));
}
Result<std::vector<PortInfo>> CountingApi::EnumPorts() {
    HV_FORWARD(std::vector<PortInfo>, "EnumPorts", inner_.EnumPorts());
}
Result<std::string> CountingApi::PortHostAddress(const Handle& port_config) {
    HV_FORWARD(std::string, "PortHostAddress", inner_.PortHostAddress(Inner(port_config)));
}
Result<TcpPortConfig> CountingApi::PortConfig(const Handle& port_config) {
    HV_FORWARD(TcpPortConfig, "PortConfig", inner_.PortConfig(Inner(port_config)));
}
Result<std::uint32_t> CountingApi::StartDocPrinter(const Handle& printer, const DocInfo& doc) {
    HV_FORWARD(std::uint32_t, "StartDocPrinter", inner_.StartDocPrinter(Inner(printer), doc));
}
Status CountingApi::StartPagePrinter(const Handle& printer) {
    HV_FORWARD(Done, "StartPagePrinter", inner_.StartPagePrinter(Inner(printer)));
}
Result<std::uint32_t> CountingApi::WritePrinter(const Handle& printer,
                                                std::span<const std::uint8_t> bytes) {
    HV_FORWARD(std::uint32_t, "WritePrinter", inner_.WritePrinter(Inner(printer), bytes));
}
Status CountingApi::EndPagePrinter(const Handle& printer) {
    HV_FORWARD(Done, "EndPagePrinter", inner_.EndPagePrinter(Inner(printer)));
}
Status CountingApi::EndDocPrinter(const Handle& printer) {
    HV_FORWARD(Done, "EndDocPrinter", inner_.EndDocPrinter(Inner(printer)));
}
Result<std::vector<JobInfo>> CountingApi::EnumJobs(const Handle& printer) {
    HV_FORWARD(std::vector<JobInfo>, "EnumJobs", inner_.EnumJobs(Inner(printer)));
}
Result<JobInfo> CountingApi::GetJob(const Handle& printer, std::uint32_t job) {
    HV_FORWARD(JobInfo, "GetJob", inner_.GetJob(Inner(printer), job));
}
Status CountingApi::DeleteJob(const Handle& printer, std::uint32_t job) {
    HV_FORWARD(Done, "DeleteJob", inner_.DeleteJob(Inner(printer), job));
}
Status CountingApi::RestartJob(const Handle& printer, std::uint32_t job) {
    HV_FORWARD(Done, "RestartJob", inner_.RestartJob(Inner(printer), job));
}
Status CountingApi::AddPrinter(const PrinterInfo& printer) {
    // Operations that take a name or a record have no handle to map and are forwarded as given.
    HV_FORWARD(Done, "AddPrinter", inner_.AddPrinter(printer));
}
Status CountingApi::DeletePrinter(std::string_view name) {
    HV_FORWARD(Done, "DeletePrinter", inner_.DeletePrinter(name));
}
Status CountingApi::AddPort(const PortInfo& port) {
    HV_FORWARD(Done, "AddPort", inner_.AddPort(port));
}
Status CountingApi::DeletePort(std::string_view name) {
    HV_FORWARD(Done, "DeletePort", inner_.DeletePort(name));
}
Result<std::vector<MonitorInfo>> CountingApi::EnumMonitors() {
    HV_FORWARD(std::vector<MonitorInfo>, "EnumMonitors", inner_.EnumMonitors());
}
Status CountingApi::AddMonitor(const MonitorInfo& monitor) {
    HV_FORWARD(Done, "AddMonitor", inner_.AddMonitor(monitor));
}
Status CountingApi::DeleteMonitor(std::string_view name) {
    HV_FORWARD(Done, "DeleteMonitor", inner_.DeleteMonitor(name));
}
Result<std::vector<DriverInfo>> CountingApi::EnumDrivers() {
    HV_FORWARD(std::vector<DriverInfo>, "EnumDrivers", inner_.EnumDrivers());
}
Status CountingApi::AddDriver(const DriverInfo& driver) {
    HV_FORWARD(Done, "AddDriver", inner_.AddDriver(driver));
}
Status CountingApi::DeleteDriver(std::string_view name) {
    HV_FORWARD(Done, "DeleteDriver", inner_.DeleteDriver(name));
}

#undef HV_FORWARD

}  // namespace hv::spooler
