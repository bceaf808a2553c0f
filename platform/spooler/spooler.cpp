/*
 * Serves the printing API as a spooler inside the calling program: printers, ports, monitors,
 * drivers and jobs live in the spooler state, read through LoadState and changed through
 * ModifyState callbacks, while open handles live only in this process's table. A handle's Entry
 * records the printer or port it names, whether it may administer, and its open document. A
 * document's OpenDoc holds the job's spool file and lock from StartDocPrinter through the
 * WritePrinter calls until EndDocPrinter delivers it or ClosePrinter abandons it. mutex_ guards
 * the table, and each document's io mutex orders its writes, so a long write or delivery blocks no
 * other handle.
 */
#include "platform/spooler.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>

#include "delivery.h"
#include "platform/fd.h"
#include "platform/folders.h"
#include "platform/utf8.h"
#include "spool_file.h"
#include "state.h"

namespace hv::spooler {

using detail::JobRecord;
using detail::ModifyState;
using detail::PrinterRecord;
using detail::SameName;
using detail::State;
using detail::ValidName;
using detail::ValidPrinterName;

// Stored little-endian whatever the host: 0x11223344 becomes the bytes 44 33 22 11.
DataValue DataValue::Dword(std::uint32_t v) {
    return {kDataDword,
            {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)}};
}

DataValue DataValue::String(std::string_view s) {
    return {kDataString, std::vector<std::uint8_t>(s.begin(), s.end())};
}

DataValue DataValue::Binary(std::span<const std::uint8_t> b) {
    return {kDataBinary, std::vector<std::uint8_t>(b.begin(), b.end())};
}

// The self-check keeps Close from closing the very handle being assigned; other is left with no
// api, so its own Close does nothing.
Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        Close();
        api_ = std::exchange(other.api_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

// api_ is cleared first, so a second Close does nothing and the Api sees each handle closed at
// most once.
void Handle::Close() noexcept {
    if (Api* api = std::exchange(api_, nullptr))
        api->ClosePrinter(id_);
}

namespace {

// Every text stored reads back exactly as given: one that is not UTF-8 would be changed on the
// way into the state file (a file port's path among them), so it is refused.
bool AllUtf8(std::initializer_list<std::string_view> texts) {
    return std::all_of(texts.begin(), texts.end(),
                       [](std::string_view t) { return hv::IsValidUtf8(t); });
}

// Removes only the first match and tells whether there was one, so callers can report a missing
// item.
template <typename T, typename Pred>
bool EraseFirst(std::vector<T>& items, Pred pred) {
    const auto it = std::find_if(items.begin(), items.end(), pred);
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

// What is wrong with a name that is not valid, said after the name.
std::string NameFault(std::string_view name) {
    // Called for names ValidName refused; a name that passes the first four checks is reported as
    // holding a control character.
    if (name.empty())
        return "is empty";
    if (name.size() > 260)
        return "is longer than 260 bytes";
    if (name.front() == ',')
        return "begins with a comma";
    if (!hv::IsValidUtf8(name))
        return "is not UTF-8";
    return "holds a control character";
}

void RemoveJobData(std::uint32_t id) {
    detail::RemoveJobFiles(id);
}

// The spooler runs inside the program that prints, so what it reports goes to that program's
// standard error under the program's name.
void ReportToUser(const std::vector<std::string>& lines) {
    // program_invocation_short_name is the GNU C library's name of the running program without its
    // path.
    for (const std::string& line : lines)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

// The spool file's write error as the system's callers see it, with the reason the number
// alone does not say.
Result<std::uint32_t> SpoolWriteFailure(std::uint32_t job, int error) {
    // EFBIG maps to the file size error, ENOSPC and EDQUOT to disk full, any other errno to a
    // plain write fault; the errno text keeps the exact cause.
    std::uint32_t code = kErrorWriteFault;
    if (error == EFBIG)
        code = kErrorFileTooLarge;
    else if (error == ENOSPC || error == EDQUOT)
        code = kErrorDiskFull;
    return Fail<std::uint32_t>(code, "the spool file " +
                                         detail::Quoted(detail::JobDataFile(job).string()) +
                                         " could not be written: " + std::strerror(error));
}

// The process's one Api, served by System. Handle ids come from next_handle_ and are never reused
// within a run, so a stale handle finds no entry rather than another's.
class LocalSpooler final : public Api {
  public:
    Result<Handle> OpenPrinter(std::string_view name, Access access) override {
        auto state = detail::LoadState();
        if (!state)
            return Fail<Handle>(state);
        Entry entry;
        // A name starting with kPortConfigPrefix opens the named port's configuration channel;
        // PortConfig and PortHostAddress accept such a handle, and printer calls refuse it.
        if (name.substr(0, kPortConfigPrefix.size()) == kPortConfigPrefix) {
            const auto port_name = name.substr(kPortConfigPrefix.size());
            const PortInfo* port = state.value().FindPort(port_name);
            if (!port)
                return Fail<Handle>(kErrorInvalidPrinterName);
            entry.port_config = true;
            entry.name = port->name;
        } else {
            const PrinterRecord* printer = state.value().FindPrinter(name);
            if (!printer)
                return Fail<Handle>(kErrorInvalidPrinterName);
            // None refuses every open, and Use allows printing but not administering; e.g. a Use
            // printer opened for Access::Administer fails with access denied.
            const PrinterAccess allowed = printer->info.access;
            if (allowed == PrinterAccess::None ||
                (allowed == PrinterAccess::Use && access == Access::Administer)) {
                return Fail<Handle>(kErrorAccessDenied);
            }
            // The stored name is kept, not the one asked for, so later lookups use the printer's
            // own spelling.
            entry.name = printer->info.name;
            entry.administer = access == Access::Administer;
        }
        // The state was loaded without mutex_, which guards only the table; a printer deleted
        // meanwhile is found missing by later calls.
        std::lock_guard guard(mutex_);
        const std::uint64_t id = next_handle_++;
        entries_.emplace(id, std::move(entry));
        return Handle(this, id);
    }

    // The printer's info as stored now, not as it was when the handle was opened.
    Result<PrinterInfo> GetPrinter(const Handle& printer) override {
        return ReadPrinter<PrinterInfo>(
            printer,
            [](const PrinterRecord& record) -> Result<PrinterInfo> { return record.info; });
    }

    Status SetPrinter(const Handle& printer, const PrinterChanges& changes) override {
        return ModifyPrinter(printer, [&](State& state, PrinterRecord& record) -> Status {
            // Both names are checked before anything changes, so a bad driver leaves the port
            // unchanged too.
            if (changes.port && !state.FindPort(*changes.port))
                return Fail(kErrorUnknownPort);
            if (changes.driver && !state.FindDriver(*changes.driver)) {
                return Fail(kErrorUnknownPrinterDriver);
            }
            // Port and driver take their stored spelling, as in AddPrinter.
            if (changes.port)
                record.info.port = state.FindPort(*changes.port)->name;
            if (changes.driver)
                record.info.driver = state.FindDriver(*changes.driver)->name;
            if (changes.devmode)
                record.info.devmode = *changes.devmode;
            return Ok();
        });
    }

    // Lists every printer, whatever its access.
    Result<std::vector<PrinterInfo>> EnumPrinters() override {
        auto state = detail::LoadState();
        if (!state)
            return Fail<std::vector<PrinterInfo>>(state);
        std::vector<PrinterInfo> out;
        for (const PrinterRecord& r : state.value().printers)
            out.push_back(r.info);
        return out;
    }

    // Answers from the printer's stored access, not from how this handle was opened.
    Result<bool> MayAdminister(const Handle& printer) override {
        return ReadPrinter<bool>(printer, [](const PrinterRecord& record) -> Result<bool> {
            return record.info.access == PrinterAccess::Full;
        });
    }

    Result<DataValue> GetPrinterData(const Handle& printer, std::string_view value) override {
        const auto read = [&](const PrinterRecord& record) -> Result<DataValue> {
            // Value names match by SameName, the same rule SetPrinterData uses to replace a value.
            for (const auto& [name, data] : record.data) {
                if (SameName(name, value))
                    return data;
            }
            return Fail<DataValue>(kErrorFileNotFound);
        };
        return ReadPrinter<DataValue>(printer, read);
    }

    Status SetPrinterData(const Handle& printer, std::string_view value,
                          const DataValue& data) override {
        // Needs a handle opened for administering; that is checked before the state is loaded or
        // changed.
        auto target = PrinterOf(printer, true);
        if (!target)
            return Fail(target.error());
        // Stored names read back exactly as given, or not at all.
        if (value.empty() || !hv::IsValidUtf8(value))
            return Fail(kErrorInvalidParameter);
        return ModifyState([&](State& state) -> Status {
            PrinterRecord* record = state.FindPrinter(*target);
            if (!record)
                return Fail(kErrorInvalidPrinterName);
            // A value with a matching name is replaced in place and keeps its stored name; only a
            // new value is appended, under the name as given.
            for (auto& [name, stored] : record->data) {
                if (SameName(name, value)) {
                    stored = data;
                    return Ok();
                }
            }
            record->data.emplace_back(std::string(value), data);
            return Ok();
        });
    }

    Status DeletePrinterData(const Handle& printer, std::string_view value) override {
        return ModifyPrinter(printer, [&](State&, PrinterRecord& record) -> Status {
            if (!EraseFirst(record.data, [&](const auto& d) { return SameName(d.first, value); })) {
                return Fail(kErrorFileNotFound);
            }
            return Ok();
        });
    }

    Result<std::vector<PortInfo>> EnumPorts() override { return List(&State::ports); }

    // The host of the port's TCP settings; a port without them fails as in PortConfig.
    Result<std::string> PortHostAddress(const Handle& port_config) override {
        auto config = PortConfig(port_config);
        if (!config)
            return Fail<std::string>(config);
        return config.value().host;
    }

    Result<TcpPortConfig> PortConfig(const Handle& port_config) override {
        std::string port_name;
        {
            // Only the port's name is copied out under mutex_; the state is loaded after the lock
            // is let go.
            std::lock_guard guard(mutex_);
            const auto it = entries_.find(port_config.id());
            if (it == entries_.end() || !it->second.port_config) {
                return Fail<TcpPortConfig>(kErrorInvalidHandle);
            }
            port_name = it->second.name;
        }
        auto state = detail::LoadState();
        if (!state)
            return Fail<TcpPortConfig>(state);
        // Looked up again, since the port may have been deleted after the handle was opened.
        const PortInfo* port = state.value().FindPort(port_name);
        if (!port)
            return Fail<TcpPortConfig>(kErrorUnknownPort);
        // A port without TCP settings has no configuration to give.
        if (!port->tcp)
            return Fail<TcpPortConfig>(kErrorInvalidParameter);
        return *port->tcp;
    }

    Result<std::uint32_t> StartDocPrinter(const Handle& printer, const DocInfo& doc) override {
        auto target = PrinterOf(printer);
        if (!target)
            return Fail<std::uint32_t>(target.error());
        // Only RAW data is spooled, the datatype compared by SameName.
        if (!SameName(doc.datatype, "RAW"))
            return Fail<std::uint32_t>(kErrorInvalidDatatype);
        {
            std::lock_guard guard(mutex_);
            const auto it = entries_.find(printer.id());
            if (it != entries_.end() && it->second.doc) {
                return Fail<std::uint32_t>(kErrorInvalidPrinterState);
            }
        }
        std::uint32_t job_id = 0;
        hv::UniqueFd file;
        hv::UniqueFd lock;
        std::vector<std::string> skipped;
        std::string unspooled;  // why no spool file could be made
        // The id choice, the spool file and the job's record all happen in one callback, so the
        // counter's advance and the new job are stored together.
        Status added = ModifyState([&](State& state) -> Status {
            PrinterRecord* record = state.FindPrinter(*target);
            if (!record)
                return Fail(kErrorInvalidPrinterName);
            std::optional<detail::SpoolFile> spool =
                detail::CreateSpoolFile(state, skipped, unspooled);
            if (!spool) {
                // The counter stays past the names skipped, so that the next print starts after
                // them.
                if (!skipped.empty())
                    return Ok();
                return Fail(kErrorWriteFault, unspooled);
            }
            job_id = spool->id;
            file = std::move(spool->file);
            lock = std::move(spool->lock);
            // The job is listed as spooling, owned by this process's id.
            JobRecord job;
            job.info.id = job_id;
            job.info.printer = record->info.name;
            job.info.document = doc.document;
            job.info.datatype = "RAW";
            job.info.status = kJobSpooling;
            job.owner = ::getpid();
            state.jobs.push_back(std::move(job));
            return Ok();
        });
        // Skipped names are reported whether or not a file was made.
        ReportToUser(skipped);
        // Ok with no file means every id was skipped: the counter is stored but the print fails,
        // unspooled naming the range.
        if (added && !file)
            added = Fail(kErrorWriteFault, unspooled);
        if (!added) {
            // A file made while the state was not stored has no job record, so its spool and lock
            // files are removed, the spool file closed first.
            if (file) {
                file.Reset();
                RemoveJobData(job_id);
            }
            return Fail<std::uint32_t>(added);
        }
        {
            std::lock_guard guard(mutex_);
            const auto it = entries_.find(printer.id());
            // From here the document holds the job's lock, which lasts as long as the OpenDoc.
            if (it != entries_.end()) {
                it->second.doc =
                    std::make_shared<OpenDoc>(job_id, std::move(file), std::move(lock));
                return job_id;
            }
        }
        // Closed meanwhile by another thread.
        file.Reset();
        AbandonJob(job_id);
        return Fail<std::uint32_t>(kErrorInvalidHandle);
    }

    // page_open only records the call; writes are accepted with or without an open page.
    Status StartPagePrinter(const Handle& printer) override {
        std::lock_guard guard(mutex_);
        const auto doc = DocOf(printer);
        if (!doc)
            return Fail(DocError(printer));
        doc->page_open = true;
        return Ok();
    }

    Result<std::uint32_t> WritePrinter(const Handle& printer,
                                       std::span<const std::uint8_t> bytes) override {
        std::shared_ptr<OpenDoc> doc;
        {
            std::lock_guard guard(mutex_);
            // The shared_ptr keeps the document alive after mutex_ is released, even if
            // EndDocPrinter or ClosePrinter drops the entry meanwhile.
            doc = DocOf(printer);
            if (!doc)
                return Fail<std::uint32_t>(DocError(printer));
        }
        // The write may block for long; only this document waits for it, not the spooler.
        std::lock_guard io(doc->io);
        // Once a write failed, every later write fails the same way without touching the disk.
        if (doc->write_error != 0)
            return SpoolWriteFailure(doc->job, doc->write_error);
        if (!doc->file)
            return Fail<std::uint32_t>(kErrorSplNoStartDoc);  // ended meanwhile
        // One call hands over at most what a 32-bit count can say.
        const std::size_t want = std::min<std::size_t>(bytes.size(), 0xffffffffu);
        // e.g. a 5 GiB span writes 4294967295 bytes and reports that count; the rest is left for
        // another call.
        if (!hv::WriteAll(doc->file.get(), bytes.data(), want)) {
            // Half a job is of no use to anyone: it goes at once, whatever the caller does next.
            doc->write_error = errno;
            doc->file.Reset();
            // The job's lock stays held: the job is still this program's until it ends it.
            detail::RemoveSpoolFile(doc->job);
            return SpoolWriteFailure(doc->job, doc->write_error);
        }
        // size counts only bytes written and becomes the job's size at delivery.
        doc->size += want;
        return static_cast<std::uint32_t>(want);
    }

    Status EndPagePrinter(const Handle& printer) override {
        std::lock_guard guard(mutex_);
        const auto doc = DocOf(printer);
        if (!doc)
            return Fail(DocError(printer));
        doc->page_open = false;
        return Ok();
    }

    Status EndDocPrinter(const Handle& printer) override {
        std::shared_ptr<OpenDoc> doc;
        {
            std::lock_guard guard(mutex_);
            doc = DocOf(printer);
            if (!doc)
                return Fail(DocError(printer));
            // The entry drops the document before delivery, so the handle can start a new one and
            // a close during delivery no longer abandons this job.
            entries_.find(printer.id())->second.doc.reset();
        }
        std::lock_guard io(doc->io);  // the last write first
        std::string failure;
        if (doc->write_error != 0)
            failure = std::string("the job's data could not be stored: ") +
                      std::strerror(doc->write_error);
        // With a stored write failure the job goes straight into error with that text, and the
        // closed descriptor passed is never read.
        const Status delivered = Deliver(doc->job, doc->size, doc->file.get(), failure);
        // The spool file closes after delivery; the lock goes with the last reference to the
        // document, after the job's final state is stored.
        doc->file.Reset();
        return delivered;
    }

    // Lists the printer's jobs in the state's order, whoever owns them.
    Result<std::vector<JobInfo>> EnumJobs(const Handle& printer) override {
        const auto read = [](State& state,
                             const std::string& target) -> Result<std::vector<JobInfo>> {
            std::vector<JobInfo> out;
            for (const JobRecord& j : state.jobs) {
                if (SameName(j.info.printer, target))
                    out.push_back(j.info);
            }
            return out;
        };
        return ReadFor<std::vector<JobInfo>>(printer, read);
    }

    Result<JobInfo> GetJob(const Handle& printer, std::uint32_t job) override {
        const auto read = [job](State& state, const std::string& target) -> Result<JobInfo> {
            const JobRecord* record = state.FindJob(job);
            // A job of another printer is reported as an invalid parameter, the same as a job that
            // does not exist.
            if (!record || !SameName(record->info.printer, target)) {
                return Fail<JobInfo>(kErrorInvalidParameter);
            }
            return record->info;
        };
        return ReadFor<JobInfo>(printer, read);
    }

    Status DeleteJob(const Handle& printer, std::uint32_t job) override {
        auto target = PrinterOf(printer);
        if (!target)
            return Fail(target.error());
        // The files are removed only after the record's removal is stored, so a failed change
        // leaves the job and its data in place.
        const Status removed = ModifyState([&](State& state) -> Status {
            const JobRecord* record = state.FindJob(job);
            if (!record || !SameName(record->info.printer, *target)) {
                return Fail(kErrorInvalidParameter);
            }
            EraseFirst(state.jobs, [&](const JobRecord& j) { return j.info.id == job; });
            return Ok();
        });
        if (removed)
            RemoveJobData(job);
        return removed;
    }

    Status RestartJob(const Handle& printer, std::uint32_t job) override {
        auto target = PrinterOf(printer);
        if (!target)
            return Fail(target.error());
        std::uint64_t size = 0;
        const Status kept = ModifyState([&](State& state) -> Status {
            const JobRecord* record = state.FindJob(job);
            if (!record || !SameName(record->info.printer, *target))
                return Fail(kErrorInvalidParameter);
            // Only a job that is done with: one still spooled or delivered has its owner.
            if ((record->info.status & kJobError) == 0 ||
                (record->info.status & (kJobSpooling | kJobPrinting)) != 0)
                return Fail(kErrorInvalidPrinterState,
                            "the job is not kept after a failed delivery");
            size = record->info.size;
            return Ok();
        });
        if (!kept)
            return kept;
        std::string why;
        // The job's lock is held through the delivery, as its first program held it.
        const std::optional<detail::SpoolFile> data = detail::OpenSpoolFile(job, why);
        if (!data)
            return Fail(kErrorFileNotFound, why);
        // No stored failure and restart set: Deliver clears the error and marks the job restarted
        // and printing; the lock goes when data does, on return.
        return Deliver(job, size, data->file.get(), {}, true);
    }

    Status AddPrinter(const PrinterInfo& printer) override {
        if (!ValidPrinterName(printer.name))
            return Fail(kErrorInvalidPrinterName);
        return ModifyState([&](State& state) -> Status {
            if (state.FindPrinter(printer.name))
                return Fail(kErrorPrinterAlreadyExists);
            const PortInfo* port = state.FindPort(printer.port);
            if (!port)
                return Fail(kErrorUnknownPort);
            const DriverInfo* driver = state.FindDriver(printer.driver);
            if (!driver)
                return Fail(kErrorUnknownPrinterDriver);
            PrinterRecord record;
            // Stored as given, except that port and driver take their stored spelling.
            record.info = printer;
            record.info.port = port->name;
            record.info.driver = driver->name;
            state.printers.push_back(std::move(record));
            return Ok();
        });
    }

    Status DeletePrinter(std::string_view name) override {
        std::vector<std::uint32_t> dropped;
        const Status removed = ModifyState([&](State& state) -> Status {
            if (!EraseFirst(state.printers,
                            [&](const PrinterRecord& r) { return SameName(r.info.name, name); })) {
                return Fail(kErrorInvalidPrinterName);
            }
            // Every job of the printer goes with it; their ids are collected so their files are
            // removed once the state is stored.
            std::erase_if(state.jobs, [&](const JobRecord& j) {
                if (!SameName(j.info.printer, name))
                    return false;
                dropped.push_back(j.info.id);
                return true;
            });
            return Ok();
        });
        if (removed) {
            for (std::uint32_t id : dropped)
                RemoveJobData(id);
        }
        return removed;
    }

    Status AddPort(const PortInfo& port) override {
        if (!ValidName(port.name))
            return Fail(kErrorInvalidParameter,
                        "the port name " + detail::Quoted(port.name) + " " + NameFault(port.name));
        if (port.tcp && port.tcp->port_number == 0)
            return Fail(kErrorInvalidParameter, "a TCP/IP port's number is 1 to 65535, not 0");
        // Each text is checked with its label so the error names the field that is not UTF-8; an
        // absent field is checked as an empty text, which passes.
        const std::pair<const char*, std::string_view> texts[] = {
            {"monitor name", port.monitor},
            {"description", port.description},
            {"host address", port.tcp ? std::string_view(port.tcp->host) : ""},
            {"USB device instance id",
             port.usb_instance ? std::string_view(*port.usb_instance) : ""},
            {"file", port.file ? std::string_view(*port.file) : ""}};
        for (const auto& [what, text] : texts) {
            if (!hv::IsValidUtf8(text))
                return Fail(kErrorInvalidParameter, std::string("the port's ") + what + " " +
                                                        detail::Quoted(text) + " is not UTF-8");
        }
        // The file path is judged before anything is stored, and its reason becomes the error's
        // detail.
        if (std::string why; port.file && !detail::FilePortTarget(*port.file, &why))
            return Fail(kErrorInvalidParameter, why);
        return ModifyState([&](State& state) -> Status {
            if (state.FindPort(port.name))
                return Fail(kErrorAlreadyExists);
            // An unknown monitor's error lists every installed monitor, joined by commas.
            if (!state.FindMonitor(port.monitor)) {
                std::string known;
                for (const MonitorInfo& m : state.monitors)
                    known += (known.empty() ? "" : ", ") + detail::Quoted(m.name);
                return Fail(kErrorUnknownPrintMonitor, "no port monitor " +
                                                           detail::Quoted(port.monitor) +
                                                           "; the monitors are " + known);
            }
            state.ports.push_back(port);
            return Ok();
        });
    }

    Status DeletePort(std::string_view name) override {
        // Built-in ports are refused before the state is touched.
        if (detail::IsBuiltInPort(name))
            return Fail(kErrorAccessDenied, "port " + detail::Quoted(name) +
                                                " is one of the spooler's own local ports");
        return ModifyState([&](State& state) -> Status {
            if (!EraseFirst(state.ports,
                            [&](const PortInfo& p) { return SameName(p.name, name); })) {
                return Fail(kErrorUnknownPort);
            }
            return Ok();
        });
    }

    Result<std::vector<MonitorInfo>> EnumMonitors() override { return List(&State::monitors); }

    Status AddMonitor(const MonitorInfo& monitor) override {
        // Only the name is held to ValidName; library and environment need only be UTF-8.
        if (!ValidName(monitor.name) || !AllUtf8({monitor.library, monitor.environment}))
            return Fail(kErrorInvalidParameter);
        return ModifyState([&](State& state) -> Status {
            if (state.FindMonitor(monitor.name))
                return Fail(kErrorPrintMonitorAlreadyInstalled);
            state.monitors.push_back(monitor);
            return Ok();
        });
    }

    Status DeleteMonitor(std::string_view name) override {
        if (detail::IsBuiltInMonitor(name))
            return Fail(kErrorAccessDenied,
                        "port monitor " + detail::Quoted(name) + " is built into the spooler");
        return ModifyState([&](State& state) -> Status {
            if (!state.FindMonitor(name))
                return Fail(kErrorUnknownPrintMonitor);
            // A monitor serving any printer's port is refused; otherwise it goes with every port
            // that uses it, and none of those serves a printer.
            for (const PrinterRecord& r : state.printers) {
                const PortInfo* port = state.FindPort(r.info.port);
                if (port && SameName(port->monitor, name))
                    return Fail(kErrorPrintMonitorInUse);
            }
            EraseFirst(state.monitors,
                       [&](const MonitorInfo& m) { return SameName(m.name, name); });
            std::erase_if(state.ports,
                          [&](const PortInfo& p) { return SameName(p.monitor, name); });
            return Ok();
        });
    }

    Result<std::vector<DriverInfo>> EnumDrivers() override { return List(&State::drivers); }

    Status AddDriver(const DriverInfo& driver) override {
        if (!ValidName(driver.name) || !AllUtf8({driver.environment, driver.inf}) ||
            !std::all_of(driver.files.begin(), driver.files.end(),
                         [](const std::string& f) { return hv::IsValidUtf8(f); }))
            return Fail(kErrorInvalidParameter);
        return ModifyState([&](State& state) -> Status {
            // Adding an installed driver again updates it, as a driver update does.
            if (DriverInfo* existing = state.FindDriver(driver.name)) {
                // Every field is replaced except the name, which keeps its stored spelling.
                const std::string name = existing->name;
                *existing = driver;
                existing->name = name;
            } else {
                state.drivers.push_back(driver);
            }
            return Ok();
        });
    }

    Status DeleteDriver(std::string_view name) override {
        return ModifyState([&](State& state) -> Status {
            if (!state.FindDriver(name))
                return Fail(kErrorUnknownPrinterDriver);
            // Refused while any printer names the driver.
            for (const PrinterRecord& r : state.printers) {
                if (SameName(r.info.driver, name))
                    return Fail(kErrorPrinterDriverInUse);
            }
            EraseFirst(state.drivers, [&](const DriverInfo& d) { return SameName(d.name, name); });
            return Ok();
        });
    }

    void ClosePrinter(std::uint64_t handle) noexcept override {
        std::shared_ptr<OpenDoc> doc;
        {
            std::lock_guard guard(mutex_);
            const auto it = entries_.find(handle);
            if (it == entries_.end())
                return;
            doc = it->second.doc;
            // The entry goes under mutex_, so no new write can find the document; a write that
            // already holds it finishes before io is taken below.
            entries_.erase(it);
        }
        // A document never ended is abandoned, never delivered half-written.
        if (doc) {
            {
                std::lock_guard io(doc->io);
                // Closing under io waits for a write in progress, and a later write finds no file
                // and fails.
                doc->file.Reset();
            }
            // The job's record and files go; the lock is let go only when the last holder of the
            // document ends.
            AbandonJob(doc->job);
        }
    }

  private:
    // A document being spooled, shared by its handle's entry and the writes in progress.
    struct OpenDoc {
        OpenDoc(std::uint32_t id, hv::UniqueFd data, hv::UniqueFd held)
            : job(id), file(std::move(data)), lock(std::move(held)) {}
        const std::uint32_t job;
        std::mutex io;  // guards file, size and write_error, one write at a time
        hv::UniqueFd file;
        std::uint64_t size = 0;
        int write_error = 0;     // the errno of a failed write: the spool file is gone
        bool page_open = false;  // guarded by the spooler's mutex
        // The job's lock, let go with the document once its state says how it ended.
        const hv::UniqueFd lock;
    };
    // One open handle: a port's configuration channel, or a printer handle that may administer and
    // may have one document open.
    struct Entry {
        bool port_config = false;
        bool administer = false;
        std::string name;  // the stored name of the printer or port
        // Set by StartDocPrinter; cleared by EndDocPrinter, or dropped with the entry by
        // ClosePrinter.
        std::shared_ptr<OpenDoc> doc;
    };

    // The printer a handle was opened for; 6 for a closed handle or a port channel, 5 when the
    // operation needs administering and the handle was not opened for it.
    Result<std::string> PrinterOf(const Handle& handle, bool administer = false) {
        std::lock_guard guard(mutex_);
        const auto it = entries_.find(handle.id());
        if (!handle.valid() || it == entries_.end() || it->second.port_config) {
            return Fail<std::string>(kErrorInvalidHandle);
        }
        if (administer && !it->second.administer)
            return Fail<std::string>(kErrorAccessDenied);
        return it->second.name;
    }

    // What `read` makes of the loaded state and the name of the printer a handle was opened for;
    // the handle's error first, then the state's.
    template <class T, class Read>
    Result<T> ReadFor(const Handle& handle, Read read) {
        auto target = PrinterOf(handle);
        if (!target)
            return Fail<T>(target.error());
        auto state = detail::LoadState();
        if (!state)
            return Fail<T>(state);
        return read(state.value(), *target);
    }

    // The same from the printer's record; 1801 when the printer is gone.
    template <class T, class Read>
    Result<T> ReadPrinter(const Handle& handle, Read read) {
        return ReadFor<T>(handle, [&](State& state, const std::string& target) -> Result<T> {
            const PrinterRecord* record = state.FindPrinter(target);
            if (!record)
                return Fail<T>(kErrorInvalidPrinterName);
            return read(*record);
        });
    }

    // Changes the record of the printer a handle was opened for administering; 1801 when the
    // printer is gone.
    template <class Change>
    Status ModifyPrinter(const Handle& handle, Change change) {
        auto target = PrinterOf(handle, true);
        if (!target)
            return Fail(target.error());
        // The lookup runs inside the change, so a printer deleted after the handle was opened is
        // caught there.
        return ModifyState([&](State& state) -> Status {
            PrinterRecord* record = state.FindPrinter(*target);
            if (!record)
                return Fail(kErrorInvalidPrinterName);
            return change(state, *record);
        });
    }

    // One of the state's lists as stored.
    template <class T>
    static Result<std::vector<T>> List(std::vector<T> State::*list) {
        // A copy of the whole list from the loaded state.
        auto state = detail::LoadState();
        if (!state)
            return Fail<std::vector<T>>(state);
        return state.value().*list;
    }

    // Called with mutex_ held; null stands for both an unknown handle and one with no document.
    std::shared_ptr<OpenDoc> DocOf(const Handle& handle) {
        const auto it = entries_.find(handle.id());
        if (!handle.valid() || it == entries_.end())
            return nullptr;
        return it->second.doc;
    }

    // Tells DocOf's null cases apart, with mutex_ held: an unknown handle or port channel is
    // invalid, a printer handle has no document started.
    std::uint32_t DocError(const Handle& handle) {
        const auto it = entries_.find(handle.id());
        if (!handle.valid() || it == entries_.end() || it->second.port_config) {
            return kErrorInvalidHandle;
        }
        return kErrorSplNoStartDoc;
    }

    // The state change's result is ignored: the files go even if the record could not be removed.
    void AbandonJob(std::uint32_t job) {
        ModifyState([&](State& state) -> Status {
            EraseFirst(state.jobs, [&](const JobRecord& j) { return j.info.id == job; });
            return Ok();
        });
        RemoveJobData(job);
    }

    // The job stays listed, printing, while it is delivered from its spool file's descriptor;
    // then it leaves the queue, or stays in error with the reason (`stored_failure` when its data
    // could not be stored). It never shows as printed unless it was.
    // A restarted job carries the restart bit while it is delivered again.
    Status Deliver(std::uint32_t job_id, std::uint64_t size, int data,
                   const std::string& stored_failure, bool restart = false) {
        std::string port_name;
        std::optional<PortInfo> port;
        bool present = false;
        // Marks the job printing and copies its port out, so the delivery runs with no state
        // change pending.
        const Status started = ModifyState([&](State& state) -> Status {
            JobRecord* job = state.FindJob(job_id);
            if (!job)
                return Ok();  // deleted while it was spooled
            present = true;
            // e.g. a restart of kJobError becomes kJobRestart|kJobPrinting; a first delivery of
            // kJobSpooling becomes kJobPrinting; other bits are kept.
            job->info.status = restart
                                   ? (job->info.status & ~kJobError) | kJobRestart | kJobPrinting
                                   : (job->info.status & ~kJobSpooling) | kJobPrinting;
            if (restart)
                job->info.error.clear();
            job->info.size = size;
            // The owner becomes this process, which on a restart differs from the one that spooled
            // the job.
            job->owner = ::getpid();
            // A missing printer or port leaves port_name or port empty, and the delivery is given
            // them so.
            if (const PrinterRecord* printer = state.FindPrinter(job->info.printer)) {
                port_name = printer->info.port;
                if (const PortInfo* p = state.FindPort(port_name))
                    port = *p;
            }
            return Ok();
        });
        if (!started)
            return started;
        if (!present) {
            // A job deleted while it was spooled has no record; its files are removed and the call
            // succeeds.
            RemoveJobData(job_id);
            return Ok();
        }
        // A deletion from another process shows only in the state: it is looked for between
        // the delivery's waits.
        detail::DeliveryWatch watch;
        // The job counts as deleted only when the state loads and lacks it; a state that cannot be
        // loaded lets the delivery go on.
        watch.deleted = [job_id] {
            auto state = detail::LoadState();
            return state && !state.value().FindJob(job_id);
        };
        watch.waiting = [](const std::string& line) { ReportToUser({line}); };
        // A stored failure skips the port entirely.
        const std::string failure =
            stored_failure.empty() ? detail::Deliver(port_name, port, data,
                                                     detail::DeliveryLimitsFromEnvironment(), watch)
                                   : stored_failure;
        bool finished = false;
        bool deleted = false;
        const Status ended = ModifyState([&](State& state) -> Status {
            JobRecord* job = state.FindJob(job_id);
            if (!job) {
                // Deleted meanwhile: a delivery that failed, or was ended by it, printed nothing.
                deleted = !failure.empty();
                return Ok();
            }
            // Success removes the job; failure keeps it in error with the text and no owner,
            // spooling, printing and restart cleared, ready for RestartJob.
            if (failure.empty()) {
                EraseFirst(state.jobs, [&](const JobRecord& j) { return j.info.id == job_id; });
                finished = true;
            } else {
                job->info.status =
                    (job->info.status & ~(kJobSpooling | kJobPrinting | kJobRestart)) | kJobError;
                job->info.error = failure;
                job->owner = 0;
            }
            return Ok();
        });
        // The files go only for a finished job; a failed one keeps its spool file for a restart.
        if (finished)
            RemoveJobData(job_id);
        // A job deleted during a failed delivery reports a cancel instead of the failure; one
        // deleted after a successful delivery returns Ok.
        if (ended && deleted)
            return Fail(kErrorPrintCancelled);
        return ended;
    }

    // Guards next_handle_, entries_ and each document's page_open; it is never held while the
    // state is loaded or changed, or while a file is written.
    std::mutex mutex_;
    // Starts at 1 and only counts up, so a handle id is never given twice in a run.
    std::uint64_t next_handle_ = 1;
    std::map<std::uint64_t, Entry> entries_;
};

}  // namespace

Api& System() {
    // A function-local static, made on the first call, once even with threads, and shared by every
    // caller in the process.
    static LocalSpooler spooler;
    return spooler;
}

// Reads the printer's whole info and keeps the port name; an error passes through unchanged.
Result<std::string> PrinterPortName(Api& api, const Handle& printer) {
    auto info = api.GetPrinter(printer);
    if (!info)
        return Fail<std::string>(info);
    return info.value().port;
}

Result<std::string> PrinterDriverName(Api& api, const Handle& printer) {
    auto info = api.GetPrinter(printer);
    if (!info)
        return Fail<std::string>(info);
    return info.value().driver;
}

// e.g. kErrorAccessDenied with detail "built in" reads "access denied (", its number, then "):
// built in".
std::string ErrorText(std::uint32_t error, std::string_view detail) {
    std::string text = ErrorText(error);
    if (!detail.empty())
        text.append(": ").append(detail);
    return text;
}

// A code without a case reads "error"; every text ends with its number in parentheses, e.g. 0
// gives "done (0)".
std::string ErrorText(std::uint32_t error) {
    const char* text = "error";
    switch (error) {
        case 0:
            text = "done";
            break;
        case kErrorFileNotFound:
            text = "the value does not exist";
            break;
        case kErrorPathNotFound:
            text = "the path does not exist";
            break;
        case kErrorAccessDenied:
            text = "access denied";
            break;
        case kErrorInvalidData:
            text = "the data is invalid";
            break;
        case kErrorInvalidHandle:
            text = "the handle is not open";
            break;
        case kErrorWriteFault:
            text = "the spooler state cannot be written";
            break;
        case kErrorPrintCancelled:
            text = "the job was deleted while it was delivered";
            break;
        case kErrorDiskFull:
            text = "there is not enough space on the disk for the job";
            break;
        case kErrorFileTooLarge:
            text = "the job is larger than the file size limit";
            break;
        case kErrorNotSupported:
            text = "not supported";
            break;
        case kErrorInvalidParameter:
            text = "invalid parameter";
            break;
        case kErrorAlreadyExists:
            text = "the port already exists";
            break;
        case kErrorFileCorrupt:
            text = "the spooler state file is unreadable or has entries to mend";
            break;
        case kErrorTimeout:
            text = "the spooler state is locked";
            break;
        case kErrorUnknownPort:
            text = "unknown port";
            break;
        case kErrorUnknownPrinterDriver:
            text = "unknown printer driver";
            break;
        case kErrorInvalidPrinterName:
            text = "unknown or invalid printer name";
            break;
        case kErrorPrinterAlreadyExists:
            text = "the printer already exists";
            break;
        case kErrorInvalidDatatype:
            text = "invalid data type";
            break;
        case kErrorInvalidEnvironment:
            text = "the environment is not supported";
            break;
        case kErrorInvalidPrinterState:
            text = "a document is already open";
            break;
        case kErrorUnknownPrintMonitor:
            text = "unknown port monitor";
            break;
        case kErrorPrinterDriverInUse:
            text = "the printer driver is in use";
            break;
        case kErrorSplNoStartDoc:
            text = "no document is open";
            break;
        case kErrorPrintMonitorAlreadyInstalled:
            text = "the port monitor is already installed";
            break;
        case kErrorPrintMonitorInUse:
            text = "the port monitor is in use";
            break;
        default:
            break;
    }
    return std::string(text) + " (" + std::to_string(error) + ")";
}

}  // namespace hv::spooler
