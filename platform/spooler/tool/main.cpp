// hvq9-spooler: the printer folder of the spooler stand-in, for administrators, the demo and the
// installer: add and remove printers, ports, monitors and drivers, set printer data, list,
// delete and restart jobs, print a file as a raw job.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "../delivery.h"
#include "../state.h"
#include "platform/cli.h"
#include "platform/hex.h"
#include "platform/spooler.h"

namespace {

using namespace hv::spooler;

// What a command named, for a failure that says which of them is not there.
struct Named {
    // Left empty when the command names no printer; Report then gives the spooler's own text for a
    // missing printer, and the job message uses this name.
    std::string printer{};
    std::string port{};
    std::string driver{};
    // Only TakeJob sets it. While it is set, Report reads any kErrorInvalidParameter as a missing
    // job, whatever parameter the spooler meant.
    std::optional<std::uint32_t> job{};
};

// The failure with what the spooler says of it (which file, what is wrong, what is known); a
// printer, port, driver or job that is not there by its name.
template <typename T>
int Report(const Result<T>& r, const Named& named = {}) {
    // Success prints nothing and gives exit status 0, so a command can return Report of its last
    // call directly.
    if (r)
        return 0;
    // The first matching branch wins, and the job check comes first. For example, job 7 on printer
    // P with kErrorInvalidParameter gives "there is no job 7 on " followed by P as detail::Quoted
    // writes it. A code with no name given for it falls to ErrorText.
    std::string said;
    if (r.error() == kErrorInvalidParameter && named.job)
        said = "there is no job " + std::to_string(*named.job) + " on " +
               detail::Quoted(named.printer);
    else if (r.error() == kErrorInvalidPrinterName && !named.printer.empty())
        said = "there is no printer " + detail::Quoted(named.printer);
    else if (r.error() == kErrorUnknownPort && !named.port.empty())
        said = "there is no port " + detail::Quoted(named.port);
    else if (r.error() == kErrorUnknownPrinterDriver && !named.driver.empty())
        said = "there is no driver " + detail::Quoted(named.driver);
    else
        said = ErrorText(r);
    // Every failure goes to standard error with the tool's prefix and exits 1. Usage errors do not
    // pass through here; they take Parser::Fail's code.
    std::cerr << "hvq9-spooler: " << said << "\n";
    return 1;
}

// A job's status as the tool says it; a kept job with the reason its delivery failed.
std::string StatusWords(const JobInfo& j) {
    // The status is a set of bits, and the order of these tests decides which one is shown. A job
    // with both kJobError and kJobPrinting reads as kept, with its error or a stock reason when
    // the error is empty.
    if ((j.status & kJobError) != 0)
        return "kept: " + (j.error.empty() ? std::string("its delivery failed") : j.error);
    if ((j.status & kJobDeleting) != 0)
        return "being deleted";
    if ((j.status & kJobRestart) != 0)
        return "being sent again";
    if ((j.status & kJobPrinting) != 0)
        return "being sent";
    if ((j.status & kJobSpooling) != 0)
        return "being spooled";
    if ((j.status & kJobPaused) != 0)
        return "paused";
    // No bit of the six is set.
    return "waiting";
}

// Any value other than Full or Use reads as "none".
const char* AccessName(PrinterAccess a) {
    return a == PrinterAccess::Full ? "full" : a == PrinterAccess::Use ? "use" : "none";
}

// Delivery has ended: the job either left the queue (its id is printed) or stays in it with its
// error.
int Delivered(Api& api, const Handle& h, std::uint32_t job) {
    // A job that GetJob still finds is taken as kept in the queue with its error. Any failed
    // lookup, whatever its error, is taken as the job having left the queue.
    if (auto left = api.GetJob(h, job); left) {
        std::cerr << "hvq9-spooler: job " << job << " failed: " << left->error << "\n";
        return 1;
    }
    // Only the id goes to standard output, on one line, so a script can take it from there.
    std::printf("%u\n", job);
    return 0;
}

// The file is opened, then the printer, then a RAW document is started. Each read block is
// written, then the document is ended, and only then is Delivered asked where the job is.
int Print(Api& api, const std::string& printer, const std::string& file, const std::string& doc) {
    // The file is checked before the printer is opened, so an unreadable file starts no job.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "hvq9-spooler: cannot read " << file << "\n";
        return 1;
    }
    auto h = api.OpenPrinter(printer, Access::Use);
    if (!h)
        return Report(h, {.printer = printer});
    // An empty --document falls back to the file path exactly as given: "print P ./a.bin" names
    // the document "./a.bin".
    auto job = api.StartDocPrinter(*h, {doc.empty() ? file : doc, "RAW"});
    if (!job)
        return Report(job);
    // One 64 KiB buffer is reused for every block.
    std::vector<std::uint8_t> block(64 * 1024);
    // A short last read sets the stream's failbit, but gcount still holds what it read, so the
    // tail is written before the loop stops. A 150 KiB file goes out as 64, 64 and 22 KiB.
    while (in) {
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        // An empty file, or a read that ends exactly on a block boundary, ends the loop here
        // without a zero-length write.
        if (n == 0)
            break;
        if (auto w = api.WritePrinter(*h, {block.data(), n}); !w)
            return Report(w);
    }
    if (auto e = api.EndDocPrinter(*h); !e)
        return Report(e);
    return Delivered(api, *h, job.value());
}

// A listing: a header line and tab-separated rows, or one JSON array of objects.
class Listing {
  public:
    // rows_ starts as an empty JSON array, so --json with no rows prints "[]".
    Listing(std::vector<std::string> columns, bool json)
        : columns_(std::move(columns)), json_(json), rows_(nlohmann::json::array()) {}

    // Cells are matched to columns by position. Cells beyond the last column are left out of the
    // JSON object, and a short row leaves its last keys out.
    void Row(const std::vector<std::string>& cells) {
        nlohmann::json row = nlohmann::json::object();
        for (std::size_t i = 0; i < columns_.size() && i < cells.size(); ++i) {
            row[columns_[i]] = cells[i];
        }
        Row(cells, std::move(row));
    }
    // A row whose JSON object is not its text cells (numbers as numbers, more fields).
    void Row(const std::vector<std::string>& cells, nlohmann::json object) {
        // Only one of rows_ and text_ is ever filled, chosen by the json flag given at
        // construction.
        if (json_)
            rows_.push_back(std::move(object));
        else
            text_.push_back(cells);
    }

    // JSON goes out as one array indented by two spaces. Text gets a header made from the column
    // names, upper-cased with underscores turned to spaces, so "x_y" would head its column "X Y".
    void Print() const {
        if (json_) {
            std::printf("%s\n", rows_.dump(2).c_str());
            return;
        }
        std::vector<std::string> header;
        for (const auto& c : columns_) {
            std::string upper = c;
            // The cast to unsigned char keeps a negative char out of std::toupper, where it would
            // be undefined.
            for (char& ch : upper) {
                ch = ch == '_' ? ' '
                               : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
            header.push_back(upper);
        }
        PrintLine(header);
        for (const auto& row : text_) {
            PrintLine(row);
        }
    }

  private:
    // Cells are joined by single tabs, with no padding and no trailing tab, so columns line up
    // only for tools that split on tabs.
    static void PrintLine(const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            line += (i ? "\t" : "") + cells[i];
        }
        std::printf("%s\n", line.c_str());
    }

    std::vector<std::string> columns_;
    bool json_;
    nlohmann::json rows_;
    std::vector<std::vector<std::string>> text_;
};

// Appends this printer's jobs to a Listing shared across printers; nothing is printed here. It
// returns Report's 1 when the printer cannot be opened or its jobs cannot be read.
int AddJobs(Api& api, const std::string& printer, Listing& out) {
    auto h = api.OpenPrinter(printer, Access::Use);
    if (!h)
        return Report(h, {.printer = printer});
    auto jobs = api.EnumJobs(*h);
    if (!jobs)
        return Report(jobs);
    for (const JobInfo& j : jobs.value()) {
        const std::string words = StatusWords(j);
        // The text row shows only the status words. The JSON object also keeps the raw status bits
        // as a number, and the job's error text.
        out.Row({std::to_string(j.id), j.printer, j.document, j.datatype, words,
                 std::to_string(j.size)},
                {{"id", j.id},
                 {"printer", j.printer},
                 {"document", j.document},
                 {"datatype", j.datatype},
                 {"status", j.status},
                 {"status_words", words},
                 {"size", j.size},
                 {"error", j.error}});
    }
    return 0;
}

// Uses the first of tcp, usb_instance and file that is set: host "lab" on 9100 with raw gives
// "lab:9100 raw". A port with none of them gives an empty string.
std::string PortWhere(const PortInfo& port) {
    if (port.tcp) {
        return port.tcp->host + ":" + std::to_string(port.tcp->port_number) +
               (port.tcp->protocol == PortProtocol::Lpr ? " lpr" : " raw");
    }
    if (port.usb_instance)
        return "usb " + *port.usb_instance;
    if (port.file)
        return "file " + *port.file;
    return {};
}

// A hand-edited state is read but never written until it is mended: say what to mend.
void ReportStateProblems(bool with_unlisted_ports) {
    // A state that cannot be loaded is passed over in silence here, and the command still runs.
    const auto state = detail::LoadState();
    if (!state)
        return;
    // Each problem goes on its own line, after the state file's path, and the closing note comes
    // once for them all.
    const std::vector<std::string> problems = detail::Problems(state.value());
    for (const std::string& p : problems)
        std::cerr << "hvq9-spooler: " << detail::StateFile().string() << ": " << p << "\n";
    if (!problems.empty())
        std::cerr << "hvq9-spooler: nothing is changed until the file is mended\n";
    // Run asks for these notes only for the "printers" command.
    if (with_unlisted_ports) {
        for (const std::string& p : detail::UnlistedPorts(state.value()))
            std::cerr << "hvq9-spooler: note: " << p << "\n";
    }
}

using hv::cli::Parser;

int ListPrinters(Api& api, const Parser& a) {
    auto list = api.EnumPrinters();
    if (!list)
        return Report(list);
    // The access cell comes from AccessName, so only full, use or none appear.
    Listing out({"name", "port", "driver", "access"}, a.Has("json"));
    for (const auto& pr : list.value())
        out.Row({pr.name, pr.port, pr.driver, AccessName(pr.access)});
    out.Print();
    return 0;
}

// The printer's own name is not passed to Report, so a kErrorInvalidPrinterName shows the
// spooler's text. A missing port or driver is named.
int AddPrinter(Api& api, const Parser& a) {
    PrinterInfo info;
    info.name = a.Arg("NAME");
    info.port = a.Value("port");
    info.driver = a.Value("driver");
    const std::string access = a.Value("access", "full");
    // Any text other than "use" or "none" gives Full; the declared choices and the "full" default
    // keep it to those three words.
    info.access = access == "use"    ? PrinterAccess::Use
                  : access == "none" ? PrinterAccess::None
                                     : PrinterAccess::Full;
    return Report(api.AddPrinter(info), {.port = info.port, .driver = info.driver});
}

int SetPrinter(Api& api, const Parser& a) {
    // Changing a printer needs Administer access, not Use.
    auto h = api.OpenPrinter(a.Arg("NAME"), Access::Administer);
    if (!h)
        return Report(h, {.printer = a.Arg("NAME")});
    // Only options given on the command line are put into changes.
    PrinterChanges changes;
    if (a.Has("port"))
        changes.port = a.Value("port");
    if (a.Has("driver"))
        changes.driver = a.Value("driver");
    return Report(api.SetPrinter(*h, changes),
                  {.port = a.Value("port"), .driver = a.Value("driver")});
}

int RemovePrinter(Api& api, const Parser& a) {
    return Report(api.DeletePrinter(a.Arg("NAME")), {.printer = a.Arg("NAME")});
}

int ListPorts(Api& api, const Parser& a) {
    auto list = api.EnumPorts();
    if (!list)
        return Report(list);
    Listing out({"name", "monitor", "where"}, a.Has("json"));
    for (const auto& port : list.value())
        out.Row({port.name, port.monitor, PortWhere(port)});
    out.Print();
    return 0;
}

// The TCP/IP part of a port from --host, --port-number and --protocol; a usage error's code
// when the last two come without the first.
std::optional<int> TakeTcp(const Parser& a, PortInfo& port) {
    // --port-number falls back to kDefaultRawPortNumber whatever the protocol. Any --protocol
    // other than "lpr" means raw, and the parser allows only raw and lpr.
    if (a.Has("host")) {
        TcpPortConfig tcp;
        tcp.host = a.Value("host");
        tcp.port_number =
            static_cast<std::uint16_t>(a.Number("port-number", kDefaultRawPortNumber));
        tcp.protocol = a.Value("protocol") == "lpr" ? PortProtocol::Lpr : PortProtocol::Raw;
        port.tcp = tcp;
    } else if (a.Has("port-number") || a.Has("protocol")) {
        return a.Fail("--port-number and --protocol need --host");
    }
    return std::nullopt;
}

int AddPort(Api& api, const Parser& a) {
    PortInfo port;
    port.name = a.Arg("NAME");
    port.monitor = a.Value("monitor");
    port.description = a.Value("description");
    // The TCP part is taken first, so a usage error stops the command before any file check.
    if (const auto rc = TakeTcp(a, port))
        return *rc;
    if (a.Has("usb-instance"))
        port.usb_instance = a.Value("usb-instance");
    // A local port without its file would take every job and write it nowhere.
    if (detail::SameName(port.monitor, "Local Port") && !a.Has("file"))
        return a.Fail(
            "a port of the monitor \"Local Port\" needs --file PATH, the file it "
            "writes");
    if (a.Has("file")) {
        std::string why;
        // FilePortTarget fills why when it refuses the path. That refusal exits 1 as a plain
        // failure, not a usage error.
        if (!detail::FilePortTarget(a.Value("file"), &why)) {
            std::cerr << "hvq9-spooler: " << why << "\n";
            return 1;
        }
        port.file = a.Value("file");
    }
    return Report(api.AddPort(port));
}

int RemovePort(Api& api, const Parser& a) {
    // A printer left on a removed port fails its next job: refuse, as remove-driver does.
    auto list = api.EnumPrinters();
    if (!list)
        return Report(list);
    for (const auto& pr : list.value()) {
        if (detail::SameName(pr.port, a.Arg("NAME"))) {
            std::fprintf(stderr, "hvq9-spooler: port %s is in use by printer %s\n",
                         a.Arg("NAME").c_str(), pr.name.c_str());
            return 1;
        }
    }
    return Report(api.DeletePort(a.Arg("NAME")), {.port = a.Arg("NAME")});
}

int ListMonitors(Api& api, const Parser& a) {
    auto list = api.EnumMonitors();
    if (!list)
        return Report(list);
    Listing out({"name", "library", "kind"}, a.Has("json"));
    for (const auto& m : list.value())
        out.Row({m.name, m.library, detail::IsBuiltInMonitor(m.name) ? "built-in" : "installed"});
    out.Print();
    return 0;
}

int AddMonitor(Api& api, const Parser& a) {
    return Report(api.AddMonitor({a.Arg("NAME"), a.Value("library")}));
}

int RemoveMonitor(Api& api, const Parser& a) {
    return Report(api.DeleteMonitor(a.Arg("NAME")));
}

int ListDrivers(Api& api, const Parser& a) {
    auto list = api.EnumDrivers();
    if (!list)
        return Report(list);
    Listing out({"name", "environment"}, a.Has("json"));
    for (const auto& d : list.value())
        out.Row({d.name, d.environment});
    out.Print();
    return 0;
}

// Without --environment, the driver gets the default environment that its help text names.
int AddDriver(Api& api, const Parser& a) {
    return Report(api.AddDriver({a.Arg("NAME"), a.Value("environment", "Windows x64")}));
}

int RemoveDriver(Api& api, const Parser& a) {
    return Report(api.DeleteDriver(a.Arg("NAME")), {.driver = a.Arg("NAME")});
}

int GetData(Api& api, const Parser& a) {
    auto h = api.OpenPrinter(a.Arg("PRINTER"), Access::Use);
    if (!h)
        return Report(h, {.printer = a.Arg("PRINTER")});
    auto v = api.GetPrinterData(*h, a.Arg("VALUE"));
    if (!v)
        return Report(v);
    // Prints the value's type as a number, then a tab, then its bytes through hv::ToHex.
    std::printf("%u\t%s\n", v->type, hv::ToHex(v->bytes).c_str());
    return 0;
}

// The one value of --dword, --string or --binary; a usage error's code when not exactly one is
// given or the hex digits are bad.
std::optional<int> TakeValue(const Parser& a, DataValue& value) {
    // Counts the kinds given: none, or two or three, is a usage error. "--dword 5 --string x"
    // gives 2, which asks for only one.
    const int kinds = int{a.Has("dword")} + int{a.Has("string")} + int{a.Has("binary")};
    if (kinds != 1)
        return a.Fail(kinds == 0 ? "missing --dword, --string or --binary"
                                 : "give only one of --dword, --string and --binary");
    if (a.Has("dword")) {
        // The parser's declared range of 0 to 0xffffffff keeps this cast from cutting the number.
        value = DataValue::Dword(static_cast<std::uint32_t>(a.Number("dword")));
    } else if (a.Has("string")) {
        value = DataValue::String(a.Value("string"));
    } else if (auto bytes = hv::FromHex(a.Value("binary"))) {
        value.bytes = std::move(*bytes);
        value.type = kDataBinary;
    } else {
        return a.Fail("--binary '" + a.Value("binary") + "': must be pairs of hex digits");
    }
    return std::nullopt;
}

int SetData(Api& api, const Parser& a) {
    DataValue value;
    // The value is checked before the printer is opened, so a usage error never needs a printer or
    // Administer access.
    if (const auto rc = TakeValue(a, value))
        return *rc;
    auto h = api.OpenPrinter(a.Arg("PRINTER"), Access::Administer);
    if (!h)
        return Report(h, {.printer = a.Arg("PRINTER")});
    return Report(api.SetPrinterData(*h, a.Arg("VALUE"), value));
}

int ListJobs(Api& api, const Parser& a) {
    // One Listing collects the rows of every printer and is printed once. Any printer that fails
    // ends the command before anything is printed.
    Listing out({"id", "printer", "document", "datatype", "status", "size"}, a.Has("json"));
    if (!a.Arg("PRINTER").empty()) {
        if (const int rc = AddJobs(api, a.Arg("PRINTER"), out); rc != 0)
            return rc;
    } else {
        auto list = api.EnumPrinters();
        if (!list)
            return Report(list);
        for (const auto& pr : list.value()) {
            // Printers the caller may not open are left out of the whole list.
            if (pr.access == PrinterAccess::None)
                continue;
            if (const int rc = AddJobs(api, pr.name, out); rc != 0)
                return rc;
        }
    }
    out.Print();
    return 0;
}

// The job of a command's PRINTER and ID: the printer opened, or the exit status.
struct JobArgs {
    Handle printer;
    std::uint32_t id = 0;
    Named named;
};
std::variant<JobArgs, int> TakeJob(Api& api, const Parser& a) {
    // Only a number that fits in 32 bits is taken: "4294967295" passes, "4294967296" is a usage
    // error. So the cast below keeps its value.
    const auto id = hv::cli::ParseNumber(a.Arg("ID"));
    if (!id || *id > 0xffffffffu)
        return a.Fail("ID '" + a.Arg("ID") + "': must be a job id");
    Named named{.printer = a.Arg("PRINTER"), .job = static_cast<std::uint32_t>(*id)};
    auto h = api.OpenPrinter(a.Arg("PRINTER"), Access::Use);
    if (!h)
        return Report(h, {.printer = named.printer});
    // On failure the variant holds the exit code instead: Parser::Fail's code for a bad ID, or 1
    // from Report.
    return JobArgs{std::move(h.value()), *named.job, std::move(named)};
}

int DeleteJob(Api& api, const Parser& a) {
    auto job = TakeJob(api, a);
    if (const int* rc = std::get_if<int>(&job))
        return *rc;
    // The bindings refer into the variant, which lives until the command returns.
    const auto& [printer, id, named] = std::get<JobArgs>(job);
    return Report(api.DeleteJob(printer, id), named);
}

int RestartJob(Api& api, const Parser& a) {
    auto job = TakeJob(api, a);
    if (const int* rc = std::get_if<int>(&job))
        return *rc;
    const auto& [printer, id, named] = std::get<JobArgs>(job);
    // Only kErrorInvalidPrinterState with a job still readable gets its own message, for example
    // "is being sent, not kept after a failed delivery". Every other failure goes to Report with
    // the job's name.
    if (const Status sent = api.RestartJob(printer, id); !sent) {
        const auto now = api.GetJob(printer, id);
        if (sent.error() != kErrorInvalidPrinterState || !now)
            return Report(sent, named);
        std::cerr << "hvq9-spooler: job " << id << " on " << detail::Quoted(named.printer) << " is "
                  << StatusWords(now.value()) << ", not kept after a failed delivery\n";
        return 1;
    }
    // A restart that succeeds is judged like a print: the job still queued means its delivery
    // failed again.
    return Delivered(api, printer, id);
}

int PrintFile(Api& api, const Parser& a) {
    return Print(api, a.Arg("PRINTER"), a.Arg("FILE"), a.Value("document"));
}

// One subcommand: its name and line in the list of commands, its options and arguments, and
// what it does. The table's order is the order of the help text.
struct Command {
    const char* name;
    const char* about;
    // Declares the subcommand's options and positionals on the parser that the CommandSet gives
    // it.
    void (*declare)(Parser&);
    // Called with the parser of the chosen subcommand, once parsing succeeded; its result is the
    // exit status.
    int (*run)(Api&, const Parser&);
};

// Shared by every listing command, so each one takes --json the same way.
void JsonFlag(Parser& p) {
    p.Flag("json", "print the list as a JSON array");
}

// Run finds a command by exact match on its name here, so each name must be unique in the table.
const Command kCommands[] = {
    {"printers", "lists the printers", JsonFlag, ListPrinters},
    {"add-printer", "adds a printer",
     [](Parser& p) {
         p.Option("port", "PORT", "the port it prints to")
             .Required()
             .Option("driver", "DRIVER", "its installed driver")
             .Required()
             .Option("access", "LEVEL", "what the caller may do with it (default full)")
             .Choices({"full", "use", "none"})
             .Positional("NAME", "the printer's name");
     },
     AddPrinter},
    {"set-printer", "changes a printer's port or driver",
     [](Parser& p) {
         p.Option("port", "PORT", "the new port")
             .Option("driver", "DRIVER", "the new driver")
             .Positional("NAME", "the printer's name");
     },
     SetPrinter},
    {"remove-printer", "removes a printer",
     [](Parser& p) { p.Positional("NAME", "the printer's name"); }, RemovePrinter},
    {"ports", "lists the ports", JsonFlag, ListPorts},
    {"add-port", "adds a port",
     [](Parser& p) {
         p.Option("monitor", "MONITOR", "its monitor, e.g. TCPMON.DLL or \"Local Port\"")
             .Required()
             .Option("host", "HOST", "a TCP/IP port's printer address")
             .Option("port-number", "N", "a TCP/IP port's number (default 9100)")
             .Range(1, 65535)
             .Option("protocol", "NAME", "a TCP/IP port's protocol (default raw)")
             .Choices({"raw", "lpr"})
             .Option("usb-instance", "ID", "a USB port's device instance id")
             .Option("file", "PATH", "a file port's output file, which a \"Local Port\" port needs")
             .Option("description", "TEXT", "shown in lists")
             .Positional("NAME", "the port's name");
     },
     AddPort},
    {"remove-port", "removes a port no printer uses",
     [](Parser& p) { p.Positional("NAME", "the port's name"); }, RemovePort},
    {"monitors", "lists the port monitors, the built-in ones and those installed", JsonFlag,
     ListMonitors},
    {"add-monitor", "adds a port monitor",
     [](Parser& p) {
         p.Option("library", "FILE", "its library").Positional("NAME", "the monitor's name");
     },
     AddMonitor},
    {"remove-monitor", "removes a port monitor no printer uses",
     [](Parser& p) { p.Positional("NAME", "the monitor's name"); }, RemoveMonitor},
    {"drivers", "lists the installed drivers", JsonFlag, ListDrivers},
    {"add-driver", "installs a driver, or updates an installed one",
     [](Parser& p) {
         p.Option("environment", "ENV", "its environment (default \"Windows x64\")")
             .Positional("NAME", "the driver's name");
     },
     AddDriver},
    {"remove-driver", "removes a driver no printer uses",
     [](Parser& p) { p.Positional("NAME", "the driver's name"); }, RemoveDriver},
    {"get-data", "prints a printer data value as its type and hex bytes",
     [](Parser& p) {
         p.Positional("PRINTER", "the printer's name").Positional("VALUE", "the value's name");
     },
     GetData},
    {"set-data", "sets a printer data value (give one of the three kinds)",
     [](Parser& p) {
         p.Option("dword", "N", "a 32-bit number")
             .Range(0, 0xffffffffu)
             .Option("string", "TEXT", "a text")
             .Option("binary", "HEX", "bytes as hex digits")
             .Positional("PRINTER", "the printer's name")
             .Positional("VALUE", "the value's name");
     },
     SetData},
    {"jobs", "lists the queued jobs of one printer or of all",
     [](Parser& p) {
         JsonFlag(p);
         p.OptionalPositional("PRINTER", "the printer's name");
     },
     ListJobs},
    {"delete-job", "deletes a queued job",
     [](Parser& p) {
         p.Positional("PRINTER", "the printer's name").Positional("ID", "the job's id");
     },
     DeleteJob},
    {"restart-job", "sends a job kept after a failed delivery again and waits for its delivery",
     [](Parser& p) {
         p.Positional("PRINTER", "the printer's name").Positional("ID", "the job's id");
     },
     RestartJob},
    {"print", "prints a file as a raw job and waits for its delivery",
     [](Parser& p) {
         p.Option("document", "NAME", "the job's document name (default the file's name)")
             .Positional("PRINTER", "the printer's name")
             .Positional("FILE", "the file to print");
     },
     PrintFile},
};

// Every subcommand is declared before parsing. Parsing can end the run at once, with help or a
// usage error. Only after that is the spooler's Api taken, the state problems reported, and the
// chosen command run.
int Run(int argc, char** argv) {
    hv::cli::CommandSet set(
        "hvq9-spooler", "Administers the spooler's printers, ports, monitors, drivers and jobs.");
    for (const Command& c : kCommands)
        c.declare(set.Add(c.name, c.about));
    const auto choice = set.Parse(argc, argv);
    // Help and usage errors return here, before System() is called.
    if (choice.exit)
        return *choice.exit;
    Api& api = System();
    // Reported before every command, whether or not the command then fails; only "printers" adds
    // the unlisted-port notes.
    ReportStateProblems(choice.name == "printers");
    for (const Command& c : kCommands) {
        if (choice.name == c.name)
            return c.run(api, *choice.parser);
    }
    // Reached only when the parser names a command missing from kCommands.
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // main's result is the process's exit status: 0 for success, or the code a command returned.
    return Run(argc, argv);
}
