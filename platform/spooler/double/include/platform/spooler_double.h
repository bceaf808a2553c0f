// A spooler for tests: wraps another spooler, counts the handles opened and closed through it and
// makes chosen operations fail with a chosen Windows error number.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/spooler.h"

namespace hv::spooler {

class CountingApi final : public Api {
  public:
    explicit CountingApi(Api& inner) : inner_(inner) {}
    ~CountingApi() override;

    int opened() const { return opened_; }
    int closed() const { return closed_; }
    int open_now() const { return opened_ - closed_; }
    // Calls of one operation by its name ("OpenPrinter", "OpenPortConfig", "GetPrinter", ...).
    int calls(const std::string& operation) const;

    // The next `times` calls of `operation` fail with `error` without reaching the inner spooler.
    // Opening ",XcvPort ..." is the operation "OpenPortConfig"; other opens are "OpenPrinter".
    void FailNext(const std::string& operation, std::uint32_t error, int times = 1);
    // The same after `skip` calls of `operation` went through.
    void FailAfter(const std::string& operation, int skip, std::uint32_t error, int times = 1);

    Result<Handle> OpenPrinter(std::string_view name, Access access) override;
    Result<PrinterInfo> GetPrinter(const Handle& printer) override;
    Status SetPrinter(const Handle& printer, const PrinterChanges& changes) override;
    Result<std::vector<PrinterInfo>> EnumPrinters() override;
    Result<bool> MayAdminister(const Handle& printer) override;
    Result<DataValue> GetPrinterData(const Handle& printer, std::string_view value) override;
    Status SetPrinterData(const Handle& printer, std::string_view value,
                          const DataValue& data) override;
    Status DeletePrinterData(const Handle& printer, std::string_view value) override;
    Result<std::vector<PortInfo>> EnumPorts() override;
    Result<std::string> PortHostAddress(const Handle& port_config) override;
    Result<TcpPortConfig> PortConfig(const Handle& port_config) override;
    Result<std::uint32_t> StartDocPrinter(const Handle& printer, const DocInfo& doc) override;
    Status StartPagePrinter(const Handle& printer) override;
    Result<std::uint32_t> WritePrinter(const Handle& printer,
                                       std::span<const std::uint8_t> bytes) override;
    Status EndPagePrinter(const Handle& printer) override;
    Status EndDocPrinter(const Handle& printer) override;
    Result<std::vector<JobInfo>> EnumJobs(const Handle& printer) override;
    Result<JobInfo> GetJob(const Handle& printer, std::uint32_t job) override;
    Status DeleteJob(const Handle& printer, std::uint32_t job) override;
    Status RestartJob(const Handle& printer, std::uint32_t job) override;
    Status AddPrinter(const PrinterInfo& printer) override;
    Status DeletePrinter(std::string_view name) override;
    Status AddPort(const PortInfo& port) override;
    Status DeletePort(std::string_view name) override;
    Result<std::vector<MonitorInfo>> EnumMonitors() override;
    Status AddMonitor(const MonitorInfo& monitor) override;
    Status DeleteMonitor(std::string_view name) override;
    Result<std::vector<DriverInfo>> EnumDrivers() override;
    Status AddDriver(const DriverInfo& driver) override;
    Status DeleteDriver(std::string_view name) override;
    void ClosePrinter(std::uint64_t handle) noexcept override;

  private:
    // The injected failure for this call of `operation`, 0 when it goes through.
    std::uint32_t Injected(const std::string& operation);
    const Handle& Inner(const Handle& outer) const;

    Api& inner_;
    int opened_ = 0;
    int closed_ = 0;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Handle> handles_;
    struct Failure {
        std::uint32_t error = 0;
        int times = 0;
        int skip = 0;
    };
    std::map<std::string, Failure> failures_;
    std::map<std::string, int> calls_;
};

}  // namespace hv::spooler
