/*
 * Keeps the print spooler's state (printers, ports, monitors, drivers and jobs) as one JSON
 * document in the spooler folder, and checks it on the way in and out. Reading runs from ReadState
 * through ParseDocument, where Fields and Faults read each list entry and keep only the first
 * fault, so a document with any wrong entry is refused whole. Built-in ports and monitors are then
 * added to whatever the file holds. ModifyState, the one function here that writes the state file,
 * takes a file lock, rereads the state, settles jobs whose program ended, refuses bad or repeated
 * names, applies the caller's change and writes the file. LoadState reads without the lock and,
 * when it settles abandoned jobs, calls ModifyState with a no-op change to store that.
 */
#include "state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/folders.h"
#include "platform/hex.h"
#include "platform/json_read.h"
#include "platform/kernel.h"
#include "platform/read_only_file.h"
#include "platform/utf8.h"
#include "spool_file.h"

namespace hv::spooler::detail {

namespace {

using nlohmann::json;

// Far above any real spooler's state; a bigger file is not read at all.
constexpr std::uintmax_t kMaxStateBytes = 64u << 20;
// How long ModifyState waits for the lock file before failing with a timeout error, whose message
// prints this count, here "10 s".
constexpr auto kLockWait = std::chrono::seconds(10);

// Turns an access level into the word ReadPrinter accepts; Full and any value outside the listed
// three fall through to "full", so Serialise always writes one of the three words.
const char* AccessName(PrinterAccess a) {
    switch (a) {
        case PrinterAccess::Use:
            return "use";
        case PrinterAccess::None:
            return "none";
        case PrinterAccess::Full:
            break;
    }
    return "full";
}

// The first fault of a document, naming the entry and the field: the whole document is then
// refused, and the fault is what its error says.
class Faults {
  public:
    bool any() const { return !first_.empty(); }
    const std::string& first() const { return first_; }
    // Only the first call sets the message, so later faults, often knock-ons of the first, never
    // replace it; where "printer 2" with what "\"name\" is not a text" reads as printer 2: "name"
    // is not a text.
    void Add(const std::string& where, const std::string& what) {
        if (first_.empty())
            first_ = where + ": " + what;
    }

  private:
    std::string first_;
};

// Reads fields of one object; `where` names it in faults ("printer 2", "port 1's tcp").
class Fields {
  public:
    // A non-object still yields a usable reader: the fault is recorded here, Find then returns
    // nullptr for every key, and each getter returns its fallback without adding faults. object_
    // is a reference, so the json must outlive the reader.
    Fields(const json& object, Faults& faults, std::string where)
        : object_(object), faults_(faults), where_(std::move(where)) {
        if (!object_.is_object())
            faults_.Add(where_, "is not an object");
    }

    // A missing key gives the fallback, so defaults apply only to absent fields; a present key
    // holding a non-string faults and yields an empty string, not the fallback.
    std::string Text(const char* key, std::string fallback = {}) {
        const json* v = Find(key);
        if (!v)
            return fallback;
        if (!v->is_string()) {
            Fault(key, "is not a text");
            return {};
        }
        return v->get<std::string>();
    }

    // Keeps an absent key distinct from an empty text; a present key that is not a string still
    // faults through Text.
    std::optional<std::string> OptionalText(const char* key) {
        if (!Find(key))
            return std::nullopt;
        return Text(key);
    }

    // Accepts only a non-negative JSON integer no greater than max; a float, a negative number or
    // a text faults. For example port_number 70000 against max 65535 records "\"port_number\" is
    // not a whole number from 0 to 65535" and returns 0.
    std::uint64_t Number(const char* key, std::uint64_t max, std::uint64_t fallback = 0) {
        const json* v = Find(key);
        if (!v)
            return fallback;
        if (!v->is_number_unsigned() || v->get<std::uint64_t>() > max) {
            Fault(key, "is not a whole number from 0 to " + std::to_string(max));
            return 0;
        }
        return v->get<std::uint64_t>();
    }

    std::vector<std::uint8_t> Bytes(const char* key) {
        // The key is read through Text, so a non-string faults there first; a text that does not
        // decode as hex faults again here and yields no bytes.
        auto bytes = hv::FromHex(Text(key));
        if (!bytes) {
            Fault(key, "is not pairs of hex digits");
            return {};
        }
        return std::move(*bytes);
    }

    const json* Find(const char* key) const {
        if (!object_.is_object())
            return nullptr;
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    // An array of texts under `key`, or none.
    std::vector<std::string> TextList(const char* key) {
        std::vector<std::string> out;
        // Stops at the first element that is not a string and returns an empty list, dropping the
        // texts already read.
        for (const json& v : List(key)) {
            if (!v.is_string()) {
                Fault(key, "holds something that is not a text");
                return {};
            }
            out.push_back(v.get<std::string>());
        }
        return out;
    }

    // The array under `key`, or an empty one; anything else is a fault.
    const json& List(const char* key) {
        // One shared empty array lets callers keep the returned reference without any owner;
        // otherwise the reference points into the reader's object.
        static const json kEmpty = json::array();
        const json* v = Find(key);
        if (!v)
            return kEmpty;
        if (!v->is_array()) {
            Fault(key, "is not a list");
            return kEmpty;
        }
        return *v;
    }

    void Fault(const char* key, const std::string& what) {
        faults_.Add(where_, "\"" + std::string(key) + "\" " + what);
    }
    const std::string& where() const { return where_; }

  private:
    const json& object_;
    Faults& faults_;
    std::string where_;
};

// Numbers entries from 1 in messages: kind "printer" with index 0 gives "printer 1".
std::string Entry(const char* kind, std::size_t index) {
    return std::string(kind) + " " + std::to_string(index + 1);
}

// Reads one printer entry; print_processor, datatype and access take defaults when absent, and the
// name check comes last so that an earlier field fault is the one reported.
PrinterRecord ReadPrinter(const json& j, Faults& faults, std::string where) {
    Fields f(j, faults, std::move(where));
    PrinterRecord r;
    r.info.name = f.Text("name");
    r.info.port = f.Text("port");
    r.info.driver = f.Text("driver");
    r.info.print_processor = f.Text("print_processor", "WinPrint");
    r.info.datatype = f.Text("datatype", "RAW");
    r.info.devmode = f.Bytes("devmode");
    const std::string access = f.Text("access", "full");
    if (access == "full") {
        r.info.access = PrinterAccess::Full;
    } else if (access == "use") {
        r.info.access = PrinterAccess::Use;
    } else if (access == "none") {
        r.info.access = PrinterAccess::None;
    } else {
        // An unknown word faults the whole document; r.info.access keeps the record's default.
        f.Fault("access", "is not \"full\", \"use\" or \"none\"");
    }
    const json& data = f.List("data");
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Each value gets its own reader so faults name it; the second value of printer 3 is
        // "printer 3's value 2".
        Fields d(data[i], faults, f.where() + "'s " + Entry("value", i));
        DataValue value;
        std::string name = d.Text("name");
        // The max keeps every accepted type within 32 bits, so the cast never drops bits.
        value.type = static_cast<std::uint32_t>(d.Number("type", 0xffffffffu));
        value.bytes = d.Bytes("bytes");
        r.data.emplace_back(std::move(name), std::move(value));
    }
    if (r.info.name.empty())
        f.Fault("name", "is missing or empty");
    return r;
}

PortInfo ReadPort(const json& j, Faults& faults, std::string where) {
    Fields f(j, faults, std::move(where));
    PortInfo p;
    p.name = f.Text("name");
    p.monitor = f.Text("monitor");
    p.description = f.Text("description");
    // The tcp block is optional; when present, port_number defaults to kDefaultRawPortNumber and
    // protocol to "raw", and a tcp that is not an object faults through its reader's constructor.
    if (const json* tcp = f.Find("tcp")) {
        Fields t(*tcp, faults, f.where() + "'s tcp");
        TcpPortConfig c;
        c.host = t.Text("host");
        c.port_number =
            static_cast<std::uint16_t>(t.Number("port_number", 65535, kDefaultRawPortNumber));
        const std::string protocol = t.Text("protocol", "raw");
        if (protocol == "raw") {
            c.protocol = PortProtocol::Raw;
        } else if (protocol == "lpr") {
            c.protocol = PortProtocol::Lpr;
        } else {
            t.Fault("protocol", "is not \"raw\" or \"lpr\"");
        }
        p.tcp = c;
    }
    // Absent keys stay nullopt, which Serialise writes back as absent keys.
    p.usb_instance = f.OptionalText("usb_instance");
    p.file = f.OptionalText("file");
    if (p.name.empty())
        f.Fault("name", "is missing or empty");
    return p;
}

// Fields added later default, so that older state files stay readable.
MonitorInfo ReadMonitor(const json& j, Faults& faults, std::string where) {
    Fields f(j, faults, std::move(where));
    return {f.Text("name"), f.Text("library"), f.Text("environment", "Windows x64")};
}

// environment defaults to "Windows x64"; files must be a list of texts, read by TextList.
DriverInfo ReadDriver(const json& j, Faults& faults, std::string where) {
    Fields f(j, faults, std::move(where));
    return {f.Text("name"), f.Text("environment", "Windows x64"), f.TextList("files"),
            f.Text("inf")};
}

// Every number is capped to the width it is cast to: id and status to 32 bits, owner to 0x7fffffff
// so it stays positive after the widening cast.
JobRecord ReadJob(const json& j, Faults& faults, std::string where) {
    Fields f(j, faults, std::move(where));
    JobRecord r;
    r.info.id = static_cast<std::uint32_t>(f.Number("id", 0xffffffffu));
    r.info.printer = f.Text("printer");
    r.info.document = f.Text("document");
    r.info.datatype = f.Text("datatype");
    r.info.status = static_cast<std::uint32_t>(f.Number("status", 0xffffffffu));
    r.info.size = f.Number("size", std::numeric_limits<std::uint64_t>::max());
    r.info.error = f.Text("error");
    r.owner = static_cast<std::int64_t>(f.Number("owner", 0x7fffffff));
    // Number's fallback is 0, so a missing id and an explicit 0 both land here; every parsed job
    // has a nonzero id, which FindJob and JobDataFile key on.
    if (r.info.id == 0)
        f.Fault("id", "is missing or 0");
    return r;
}

// What every spooler of the platform has, whatever a state file holds: roots made before these
// were listed lack them.
const PortInfo kBuiltInPorts[] = {
    {"LPT1:", "Local Port", "Local Port", {}, {}, {}},
    {"COM1:", "Local Port", "Local Port", {}, {}, {}},
    {"FILE:", "Local Port", "Print to File", {}, {}, {}},
};
// Added by WithBuiltIns and matched by IsBuiltInMonitor with SameName, so case differences in a
// file's entry do not add a second copy.
const MonitorInfo kBuiltInMonitors[] = {
    {"Local Port", "localspl.dll", "Windows x64"},
    {"TCPMON.DLL", "tcpmon.dll", "Windows x64"},
    {"Dynamic Print Monitor", "usbmon.dll", "Windows x64"},
};

// The built-ins a list lacks, first, in their order; an entry of the file with a built-in's name
// stays as the file has it.
template <typename T, std::size_t N>
void AddMissing(std::vector<T>& items, const T (&built_in)[N]) {
    // Example: a file listing "lpt1:" and "X" gains COM1: and FILE:, giving COM1:, FILE:, lpt1:,
    // X; the file's "lpt1:" matches by SameName and is kept as written.
    std::vector<T> missing;
    for (const T& b : built_in) {
        if (std::none_of(items.begin(), items.end(),
                         [&](const T& item) { return SameName(item.name, b.name); }))
            missing.push_back(b);
    }
    // Inserting at the front keeps the file's own entries in their order behind the built-ins.
    items.insert(items.begin(), missing.begin(), missing.end());
}

// Applied after each successful read, including a missing file, so readers always see the
// built-ins; Serialise then writes them out, so the file holds them after its next write.
State WithBuiltIns(State state) {
    AddMissing(state.ports, kBuiltInPorts);
    AddMissing(state.monitors, kBuiltInMonitors);
    return state;
}

// Jobs whose program ended, proven by their locks: one never spooled whole can never print and
// goes, its id returned so that its files go once the state without it is written; one whose
// delivery was cut off has its whole data and stays, in error, since it may have printed.
std::vector<std::uint32_t> SettleAbandonedJobs(State& state, bool state_locked) {
    std::vector<std::uint32_t> removed;
    std::erase_if(state.jobs, [&](JobRecord& job) {
        // Only jobs still marked spooling or printing are candidates, and only when
        // JobProgramEnded reports their program gone; state_locked is passed through to it. Every
        // other job is kept unchanged.
        if ((job.info.status & (kJobSpooling | kJobPrinting)) == 0 ||
            !JobProgramEnded(job.info.id, state_locked))
            return false;
        // Spooling without printing means the data may be partial, so the job is dropped and its
        // id collected for RemoveJobFiles.
        if ((job.info.status & kJobPrinting) == 0) {
            removed.push_back(job.info.id);
            return true;
        }
        // Clears spooling, printing and restart and sets error, keeping other bits:
        // kJobPrinting|kJobRestart becomes kJobError alone.
        job.info.status =
            (job.info.status & ~(kJobSpooling | kJobPrinting | kJobRestart)) | kJobError;
        job.info.error =
            "abandoned: the program delivering it ended, and the printer may have printed it";
        // Clearing owner detaches the job from the program that ended.
        job.owner = 0;
        return false;
    });
    return removed;
}

}  // namespace

// ASCII-only case folding: "LPT1:" equals "lpt1:", while bytes outside A to Z, including UTF-8
// sequences, must match exactly. Folding never changes length, so unequal sizes fail at once.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// Printer names: 1 to 220 bytes of valid UTF-8 with no comma, backslash, '!', control character or
// DEL.
bool ValidPrinterName(std::string_view name) {
    if (name.empty() || name.size() > 220 || !hv::IsValidUtf8(name))
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == ',' || c == '\\' || c == '!' || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7f;
    });
}

// Other names: 1 to 260 bytes of valid UTF-8, not starting with a comma, with no control character
// or DEL; a comma after the first byte is allowed.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 260 || name.front() == ',' || !hv::IsValidUtf8(name))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Renders a name for messages. shown counts characters, not bytes, and after kMostShownCharacters
// the output ends with an ellipsis. A control byte, DEL or a byte that starts no valid UTF-8
// sequence becomes \x and two hex digits: "a\tb" gives "a\x09b" in quotes.
std::string Quoted(std::string_view name) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (std::size_t i = 0; i < name.size(); ++shown) {
        if (shown == kMostShownCharacters) {
            out += "\u2026";
            break;
        }
        const std::size_t n = hv::Utf8SequenceLength(name, i);
        const auto c = static_cast<unsigned char>(name[i]);
        if (n == 0 || c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hv::HexDigit(c >> 4u);
            out += hv::HexDigit(c);
            // Moving on by one byte lets the next byte start a fresh sequence, so one bad byte
            // does not swallow the valid text after it.
            ++i;
        } else {
            out.append(name, i, n);
            i += n;
        }
    }
    return out + "\"";
}

namespace {

// Every entry of one list that the spooler would never have written: a refused name, or a name
// that an earlier entry already has.
template <typename T, typename Name, typename Valid>
void ListProblems(const std::vector<T>& items, const char* kind, Name name, Valid valid,
                  std::vector<std::string>& out) {
    // Compares each entry with every earlier one, so the cost grows with the square of the list,
    // and one entry can report both a refused name and a repeat. Ports "A" then "a" add: port "a"
    // (entry 2): the name of entry 1 again.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& n = name(items[i]);
        const std::string entry =
            std::string(kind) + " " + Quoted(n) + " (entry " + std::to_string(i + 1) + ")";
        if (!valid(n)) {
            out.push_back(entry + ": the name is not allowed (empty, too long, control " +
                          "characters or a character a name may not hold)");
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (SameName(name(items[k]), n)) {
                out.push_back(entry + ": the name of entry " + std::to_string(k + 1) + " again");
                // Only the first earlier match is named.
                break;
            }
        }
    }
}

}  // namespace

bool IsBuiltInPort(std::string_view name) {
    return std::any_of(std::begin(kBuiltInPorts), std::end(kBuiltInPorts),
                       [&](const PortInfo& p) { return SameName(p.name, name); });
}

bool IsBuiltInMonitor(std::string_view name) {
    return std::any_of(std::begin(kBuiltInMonitors), std::end(kBuiltInMonitors),
                       [&](const MonitorInfo& m) { return SameName(m.name, name); });
}

// Jobs are not checked; ModifyState refuses to write while this returns anything.
std::vector<std::string> Problems(const State& state) {
    std::vector<std::string> out;
    ListProblems(
        state.printers, "printer",
        [](const PrinterRecord& r) -> const std::string& { return r.info.name; }, ValidPrinterName,
        out);
    const auto valid = [](std::string_view n) { return ValidName(n); };
    ListProblems(
        state.ports, "port", [](const PortInfo& p) -> const std::string& { return p.name; }, valid,
        out);
    ListProblems(
        state.monitors, "monitor",
        [](const MonitorInfo& m) -> const std::string& { return m.name; }, valid, out);
    ListProblems(
        state.drivers, "driver", [](const DriverInfo& d) -> const std::string& { return d.name; },
        valid, out);
    return out;
}

// One message per printer whose port matches no entry of the port list by SameName; a state read
// through ReadState already holds the built-in ports, so LPT1:, COM1: and FILE: always count as
// listed there.
std::vector<std::string> UnlistedPorts(const State& state) {
    std::vector<std::string> out;
    for (const PrinterRecord& r : state.printers) {
        if (std::none_of(state.ports.begin(), state.ports.end(),
                         [&](const PortInfo& p) { return SameName(p.name, r.info.port); }))
            out.push_back("printer " + Quoted(r.info.name) + " is on port " + Quoted(r.info.port) +
                          ", which is not listed");
    }
    return out;
}

template <typename T, typename Key>
static T* FindIn(std::vector<T>& items, std::string_view name, Key key) {
    for (T& item : items) {
        if (SameName(key(item), name))
            return &item;
    }
    return nullptr;
}

PrinterRecord* State::FindPrinter(std::string_view name) {
    return FindIn(printers, name,
                  [](const PrinterRecord& r) -> const std::string& { return r.info.name; });
}
PortInfo* State::FindPort(std::string_view name) {
    return FindIn(ports, name, [](const PortInfo& p) -> const std::string& { return p.name; });
}
MonitorInfo* State::FindMonitor(std::string_view name) {
    return FindIn(monitors, name,
                  [](const MonitorInfo& m) -> const std::string& { return m.name; });
}
DriverInfo* State::FindDriver(std::string_view name) {
    return FindIn(drivers, name, [](const DriverInfo& d) -> const std::string& { return d.name; });
}
// Jobs are found by exact id, not by name.
JobRecord* State::FindJob(std::uint32_t id) {
    for (JobRecord& j : jobs) {
        if (j.info.id == id)
            return &j;
    }
    return nullptr;
}

std::filesystem::path StateFile() {
    return hv::folders::SpoolerDir() / "printers.json";
}

std::filesystem::path LockFile() {
    return hv::folders::SpoolerDir() / "state.lock";
}

std::filesystem::path JobFolder() {
    return hv::folders::SpoolerDir() / "jobs";
}

// Job data files are named by job id only, never by a printer or document name.
std::filesystem::path JobDataFile(std::uint32_t id) {
    // Id 42 gives jobs/42.spl under the spooler folder.
    return JobFolder() / (std::to_string(id) + ".spl");
}

// Writes each field the Read functions take, under the same keys, with bytes as hex, so
// ParseDocument reads the output back into the same lists; "format" is written but ParseDocument
// does not read it.
std::string Serialise(const State& state) {
    json doc = json::object();
    doc["format"] = 1;
    doc["next_job_id"] = state.next_job_id;
    json printers = json::array();
    for (const PrinterRecord& r : state.printers) {
        json data = json::array();
        for (const auto& [name, value] : r.data) {
            data.push_back(
                {{"name", name}, {"type", value.type}, {"bytes", hv::ToHex(value.bytes)}});
        }
        printers.push_back({{"name", r.info.name},
                            {"port", r.info.port},
                            {"driver", r.info.driver},
                            {"print_processor", r.info.print_processor},
                            {"datatype", r.info.datatype},
                            {"access", AccessName(r.info.access)},
                            {"devmode", hv::ToHex(r.info.devmode)},
                            {"data", std::move(data)}});
    }
    doc["printers"] = std::move(printers);
    json ports = json::array();
    for (const PortInfo& p : state.ports) {
        json port = {{"name", p.name}, {"monitor", p.monitor}, {"description", p.description}};
        if (p.tcp) {
            port["tcp"] = {{"host", p.tcp->host},
                           {"port_number", p.tcp->port_number},
                           {"protocol", p.tcp->protocol == PortProtocol::Lpr ? "lpr" : "raw"}};
        }
        // Absent optionals write no key, so they read back as absent, not as empty texts.
        if (p.usb_instance)
            port["usb_instance"] = *p.usb_instance;
        if (p.file)
            port["file"] = *p.file;
        ports.push_back(std::move(port));
    }
    doc["ports"] = std::move(ports);
    json monitors = json::array();
    for (const MonitorInfo& m : state.monitors) {
        monitors.push_back(
            {{"name", m.name}, {"library", m.library}, {"environment", m.environment}});
    }
    doc["monitors"] = std::move(monitors);
    json drivers = json::array();
    for (const DriverInfo& d : state.drivers) {
        drivers.push_back(
            {{"name", d.name}, {"environment", d.environment}, {"files", d.files}, {"inf", d.inf}});
    }
    doc["drivers"] = std::move(drivers);
    json jobs = json::array();
    for (const JobRecord& j : state.jobs) {
        jobs.push_back({{"id", j.info.id},
                        {"printer", j.info.printer},
                        {"document", j.info.document},
                        {"datatype", j.info.datatype},
                        {"status", j.info.status},
                        {"size", j.info.size},
                        {"error", j.info.error},
                        {"owner", j.owner}});
    }
    doc["jobs"] = std::move(jobs);
    // Invalid UTF-8 in a name is replaced rather than failing the whole write.
    return doc.dump(1, ' ', false, json::error_handler_t::replace);
}

namespace {

// Every entry of one list of the document, read by `read` into `out`.
template <typename T, typename Read>
void ReadList(Fields& document, const char* key, const char* kind, std::vector<T>& out,
              Faults& faults, Read read) {
    // Entries are read in order and pushed even when they fault; ParseDocument checks Faults once
    // all lists are read.
    const json& list = document.List(key);
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(read(list[i], faults, Entry(kind, i)));
}

// The state of a document, or what is wrong with it ("not valid JSON at line 3, column 7").
Result<State> ParseDocument(std::string_view text) {
    // The parse limit uses kMaxStateBytes, the same cap ReadState puts on the file, so a file that
    // passed that read never fails here for size.
    const hv::json::Limits limits{hv::json::kMaxDepth, static_cast<std::size_t>(kMaxStateBytes)};
    const hv::json::Document read = hv::json::Parse(text, limits);
    if (!read.ok())
        return Fail<State>(kErrorFileCorrupt, hv::json::Explain(read, limits));
    const json& doc = read.value;
    if (!doc.is_object())
        return Fail<State>(kErrorFileCorrupt, "does not hold a JSON object");
    Faults faults;
    Fields f(doc, faults, "the document");
    State state;
    // A missing next_job_id defaults to 1, and an explicit 0 is raised to 1 below, so ids handed
    // out start at 1.
    state.next_job_id = static_cast<std::uint32_t>(f.Number("next_job_id", 0xffffffffu, 1));
    ReadList(f, "printers", "printer", state.printers, faults, ReadPrinter);
    ReadList(f, "ports", "port", state.ports, faults, ReadPort);
    ReadList(f, "monitors", "monitor", state.monitors, faults, ReadMonitor);
    ReadList(f, "drivers", "driver", state.drivers, faults, ReadDriver);
    ReadList(f, "jobs", "job", state.jobs, faults, ReadJob);
    // Every list is read before this check, but only the first fault is reported.
    if (faults.any())
        return Fail<State>(kErrorFileCorrupt, "has a wrong entry: " + faults.first());
    if (state.next_job_id == 0)
        state.next_job_id = 1;
    return state;
}

// What keeps a state file from being read, said of the file: its kind when it is not a regular
// file, and its owner or mode when anybody but the user could have filled it.
std::optional<std::string> UnreadableFile(const hv::ReadOnlyFile& file) {
    if (!file.ok()) {
        // With links refused, opening a link fails with ELOOP, reported as "is a link"; any other
        // open error is described with strerror.
        if (file.error() == ELOOP)
            return "is a link";
        return std::string("cannot be opened: ") + std::strerror(file.error());
    }
    const mode_t mode = file.status().st_mode;
    if (!S_ISREG(mode)) {
        const char* kind = hv::FileKind(mode);
        // FileKind may return null, and then a general phrase is used.
        return kind ? std::string("is ") + kind : "is not a regular file";
    }
    if (const std::string fault = hv::folders::TrustFault(file.status()); !fault.empty()) {
        char octal[8];
        // Four octal digits of permission and special bits, such as 0664; eight bytes hold them
        // and the terminator.
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
        return fault + " (mode " + octal + ")";
    }
    return std::nullopt;
}

}  // namespace

// For text already in memory: no file checks, no built-ins added and no jobs settled.
Result<State> Parse(std::string_view text) {
    return ParseDocument(text);
}

namespace {

// Checks in order: folder trust, then an open that refuses links, then the file's kind and owner,
// then its size, then the parse. Each file failure becomes kErrorFileCorrupt with the path in
// front, and a missing file gives the built-ins alone.
Result<State> ReadState() {
    // Never a link: the state is ours, and a link could point the spooler at any file.
    const std::filesystem::path path = StateFile();
    // Nothing is read from a root or spooler folder that another user could have filled.
    if (std::string problem = hv::folders::TrustProblem(hv::folders::SpoolerDir());
        !problem.empty())
        return Fail<State>(kErrorFileCorrupt, std::move(problem));
    const hv::ReadOnlyFile file(path, hv::ReadOnlyFile::Links::kRefuse);
    if (file.problem() == hv::FileProblem::kMissing)
        return WithBuiltIns(State{});
    const auto refuse = [&](const std::string& why) {
        return Fail<State>(kErrorFileCorrupt, path.string() + " " + why);
    };
    if (const auto why = UnreadableFile(file))
        return refuse(*why);
    std::string text;
    // The cap is given to ReadAll, so an oversized file is refused, not read; the message gives
    // the cap in MiB, here "64 MiB".
    switch (file.ReadAll(static_cast<std::size_t>(kMaxStateBytes), text)) {
        case hv::FileProblem::kNone:
            break;
        case hv::FileProblem::kTooLarge:
            return refuse("is larger than " + std::to_string(kMaxStateBytes >> 20) + " MiB");
        default:
            return refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    auto state = ParseDocument(text);
    if (!state)
        return refuse(state.detail());
    return WithBuiltIns(std::move(state).value());
}

// Set while this thread holds the state's lock: a read made then must not take it again.
thread_local bool tStateLocked = false;

}  // namespace

// Returns the state with abandoned jobs already settled, even when storing that fails.
Result<State> LoadState() {
    auto state = ReadState();
    // Without the state's lock a job is only shown settled; the change below settles it for good
    // and frees its space.
    if (state && !SettleAbandonedJobs(state.value(), false).empty() && !tStateLocked)
        ModifyState([](State&) { return Ok(); });
    return state;
}

// Each step must succeed before the next: trust check, folder, lock, fresh read, settling, name
// check, change, write, then job file removal.
Status ModifyState(const std::function<Status(State&)>& change) {
    const auto dir = hv::folders::SpoolerDir();
    if (std::string problem = hv::folders::TrustProblem(dir); !problem.empty())
        return Fail(kErrorFileCorrupt, std::move(problem));
    if (!hv::folders::EnsureDir(dir))
        return Fail(kErrorWriteFault,
                    "cannot make the spooler folder " + dir.string() + ": " + std::strerror(errno));
    std::error_code ec;
    const auto lock_file = LockFile();
    // The lock file serialises writers across processes; a timeout and any other lock failure give
    // different errors.
    auto lock = hv::kernel::FileLock::TryLockFor(lock_file, kLockWait, ec);
    if (!lock) {
        if (ec == std::errc::timed_out)
            return Fail(kErrorTimeout, lock_file.string() + " was not free within " +
                                           std::to_string(kLockWait.count()) + " s");
        return Fail(kErrorWriteFault, "cannot lock the spooler state with " + lock_file.string() +
                                          ": " + ec.message());
    }
    // Set only once the lock is held; the Unlocked destructor clears it on every return below,
    // failures included, so a LoadState made inside change skips its own ModifyState.
    tStateLocked = true;
    const struct Unlocked {
        ~Unlocked() { tStateLocked = false; }
    } unlocked;
    auto state = ReadState();
    if (!state)
        return Fail(state);
    // Settled under the lock, and the write below stores the settlement even when change edits
    // nothing else.
    const std::vector<std::uint32_t> abandoned = SettleAbandonedJobs(state.value(), true);
    // Refuses to write while any name is refused or repeated, giving the first problem and a count
    // of the rest: three problems end in "(and 2 more)".
    if (const auto problems = Problems(state.value()); !problems.empty()) {
        std::string more;
        if (problems.size() > 1)
            more = " (and " + std::to_string(problems.size() - 1) + " more)";
        return Fail(kErrorFileCorrupt,
                    StateFile().string() + " has entries to mend: " + problems.front() + more);
    }
    Status result = change(state.value());
    // A failing change writes nothing; the file still lists the abandoned jobs, which the next
    // call settles again.
    if (!result)
        return result;
    const std::string text = Serialise(state.value());
    if (!hv::folders::WriteFileAtomic(StateFile(), text.data(), text.size())) {
        return Fail(kErrorWriteFault, "cannot write the spooler state " + StateFile().string() +
                                          ": " + std::strerror(errno));
    }
    // Job files go only after the state without those jobs is written, so the stored state never
    // names a job whose data file was removed.
    for (const std::uint32_t id : abandoned)
        RemoveJobFiles(id);
    return result;
}

}  // namespace hv::spooler::detail
