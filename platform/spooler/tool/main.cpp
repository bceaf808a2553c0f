// hvq9-spooler: the printer folder of the spooler stand-in, for administrators, the demo and the
// installer: add and remove printers, ports, monitors and drivers, set printer data, list and
// delete jobs, print a file as a raw job.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "hv/spooler.h"

namespace {

using namespace hv::spooler;

constexpr const char* kUsage =
    "usage: hvq9-spooler COMMAND [ARGS]\n"
    "  printers\n"
    "  add-printer NAME --port PORT --driver DRIVER [--access full|use|none]\n"
    "  set-printer NAME [--port PORT] [--driver DRIVER]\n"
    "  remove-printer NAME\n"
    "  ports\n"
    "  add-port NAME --monitor MONITOR [--host HOST [--port-number N] [--protocol raw|lpr]]\n"
    "           [--usb-instance ID] [--file PATH] [--description TEXT]\n"
    "  remove-port NAME\n"
    "  monitors | add-monitor NAME [--library FILE] | remove-monitor NAME\n"
    "  drivers | add-driver NAME [--environment ENV] | remove-driver NAME\n"
    "  get-data PRINTER VALUE\n"
    "  set-data PRINTER VALUE (--dword N | --string TEXT | --binary HEX)\n"
    "  jobs [PRINTER]\n"
    "  delete-job PRINTER ID\n"
    "  print PRINTER FILE [--document NAME]\n";

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

bool Parse(int argc, char** argv, Args& args) {
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return false;
            args.options[a.substr(2)] = argv[++i];
        } else {
            args.positional.push_back(std::move(a));
        }
    }
    return true;
}

int Report(std::uint32_t error) {
    if (error == 0)
        return 0;
    std::cerr << "hvq9-spooler: " << ErrorText(error) << "\n";
    return 1;
}

template <typename T>
int Report(const Result<T>& r) {
    return Report(r.error());
}

std::string Option(const Args& a, const std::string& key, const std::string& fallback = {}) {
    const auto it = a.options.find(key);
    return it == a.options.end() ? fallback : it->second;
}

std::string Hex(const std::vector<std::uint8_t>& b) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (auto v : b) {
        s += kDigits[v >> 4];
        s += kDigits[v & 15];
    }
    return s;
}

bool Unhex(const std::string& s, std::vector<std::uint8_t>& out) {
    if (s.size() % 2)
        return false;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const std::string byte = s.substr(i, 2);
        char* end = nullptr;
        const unsigned long v = std::strtoul(byte.c_str(), &end, 16);
        if (end != byte.c_str() + 2)
            return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

bool ParseNumber(const std::string& s, unsigned long long max, unsigned long long& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    out = std::strtoull(s.c_str(), &end, 0);
    return *end == '\0' && out <= max && s[0] != '-';
}

const char* AccessName(PrinterAccess a) {
    return a == PrinterAccess::Full ? "full" : a == PrinterAccess::Use ? "use" : "none";
}

int ListJobs(Api& api, const std::string& printer) {
    auto h = api.OpenPrinter(printer, Access::Use);
    if (!h)
        return Report(h);
    auto jobs = api.EnumJobs(*h);
    if (!jobs)
        return Report(jobs);
    for (const JobInfo& j : jobs.value()) {
        std::printf("%u\t%s\t%s\t%s\t0x%x\t%llu\t%s\n", j.id, j.printer.c_str(), j.document.c_str(),
                    j.datatype.c_str(), j.status, static_cast<unsigned long long>(j.size),
                    j.error.c_str());
    }
    return 0;
}

int Print(Api& api, const std::string& printer, const std::string& file, const std::string& doc) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "hvq9-spooler: cannot read " << file << "\n";
        return 1;
    }
    auto h = api.OpenPrinter(printer, Access::Use);
    if (!h)
        return Report(h);
    auto job = api.StartDocPrinter(*h, {doc.empty() ? file : doc, "RAW"});
    if (!job)
        return Report(job);
    std::vector<std::uint8_t> block(64 * 1024);
    while (in) {
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        if (auto w = api.WritePrinter(*h, {block.data(), n}); !w)
            return Report(w);
    }
    if (auto e = api.EndDocPrinter(*h); !e)
        return Report(e);
    // Delivery has ended: the job either left the queue or stays in it with its error.
    if (auto left = api.GetJob(*h, job.value()); left) {
        std::cerr << "hvq9-spooler: job " << job.value() << " failed: " << left->error << "\n";
        return 1;
    }
    std::printf("%u\n", job.value());
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string cmd = argv[1];
    Args a;
    if (!Parse(argc, argv, a)) {
        std::cerr << kUsage;
        return 2;
    }
    const auto& p = a.positional;
    Api& api = System();
    auto need = [&](std::size_t n) { return p.size() == n; };

    if (cmd == "printers" && need(0)) {
        auto list = api.EnumPrinters();
        if (!list)
            return Report(list);
        for (const auto& pr : list.value()) {
            std::printf("%s\t%s\t%s\t%s\n", pr.name.c_str(), pr.port.c_str(), pr.driver.c_str(),
                        AccessName(pr.access));
        }
        return 0;
    }
    if (cmd == "add-printer" && need(1)) {
        PrinterInfo info;
        info.name = p[0];
        info.port = Option(a, "port");
        info.driver = Option(a, "driver");
        const std::string access = Option(a, "access", "full");
        if (access == "use") {
            info.access = PrinterAccess::Use;
        } else if (access == "none") {
            info.access = PrinterAccess::None;
        } else if (access != "full") {
            std::cerr << kUsage;
            return 2;
        }
        return Report(api.AddPrinter(info));
    }
    if (cmd == "set-printer" && need(1)) {
        auto h = api.OpenPrinter(p[0], Access::Administer);
        if (!h)
            return Report(h);
        PrinterChanges changes;
        if (a.options.count("port"))
            changes.port = Option(a, "port");
        if (a.options.count("driver"))
            changes.driver = Option(a, "driver");
        return Report(api.SetPrinter(*h, changes));
    }
    if (cmd == "remove-printer" && need(1))
        return Report(api.DeletePrinter(p[0]));
    if (cmd == "ports" && need(0)) {
        auto list = api.EnumPorts();
        if (!list)
            return Report(list);
        for (const auto& port : list.value()) {
            std::string where;
            if (port.tcp) {
                where = port.tcp->host + ":" + std::to_string(port.tcp->port_number) +
                        (port.tcp->protocol == PortProtocol::Lpr ? " lpr" : " raw");
            } else if (port.usb_instance) {
                where = "usb " + *port.usb_instance;
            } else if (port.file) {
                where = "file " + *port.file;
            }
            std::printf("%s\t%s\t%s\n", port.name.c_str(), port.monitor.c_str(), where.c_str());
        }
        return 0;
    }
    if (cmd == "add-port" && need(1)) {
        PortInfo port;
        port.name = p[0];
        port.monitor = Option(a, "monitor");
        port.description = Option(a, "description");
        if (a.options.count("host")) {
            TcpPortConfig tcp;
            tcp.host = Option(a, "host");
            unsigned long long number = kDefaultRawPortNumber;
            if (a.options.count("port-number") &&
                !ParseNumber(Option(a, "port-number"), 65535, number)) {
                std::cerr << kUsage;
                return 2;
            }
            tcp.port_number = static_cast<std::uint16_t>(number);
            const std::string protocol = Option(a, "protocol", "raw");
            if (protocol != "raw" && protocol != "lpr") {
                std::cerr << kUsage;
                return 2;
            }
            tcp.protocol = protocol == "lpr" ? PortProtocol::Lpr : PortProtocol::Raw;
            port.tcp = tcp;
        }
        if (a.options.count("usb-instance"))
            port.usb_instance = Option(a, "usb-instance");
        if (a.options.count("file"))
            port.file = Option(a, "file");
        return Report(api.AddPort(port));
    }
    if (cmd == "remove-port" && need(1))
        return Report(api.DeletePort(p[0]));
    if (cmd == "monitors" && need(0)) {
        auto list = api.EnumMonitors();
        if (!list)
            return Report(list);
        for (const auto& m : list.value())
            std::printf("%s\t%s\n", m.name.c_str(), m.library.c_str());
        return 0;
    }
    if (cmd == "add-monitor" && need(1))
        return Report(api.AddMonitor({p[0], Option(a, "library")}));
    if (cmd == "remove-monitor" && need(1))
        return Report(api.DeleteMonitor(p[0]));
    if (cmd == "drivers" && need(0)) {
        auto list = api.EnumDrivers();
        if (!list)
            return Report(list);
        for (const auto& d : list.value()) {
            std::printf("%s\t%s\n", d.name.c_str(), d.environment.c_str());
        }
        return 0;
    }
    if (cmd == "add-driver" && need(1)) {
        return Report(api.AddDriver({p[0], Option(a, "environment", "Windows x64")}));
    }
    if (cmd == "remove-driver" && need(1))
        return Report(api.DeleteDriver(p[0]));
    if (cmd == "get-data" && need(2)) {
        auto h = api.OpenPrinter(p[0], Access::Use);
        if (!h)
            return Report(h);
        auto v = api.GetPrinterData(*h, p[1]);
        if (!v)
            return Report(v);
        std::printf("%u\t%s\n", v->type, Hex(v->bytes).c_str());
        return 0;
    }
    if (cmd == "set-data" && need(2)) {
        DataValue value;
        unsigned long long number = 0;
        if (a.options.count("dword") && ParseNumber(Option(a, "dword"), 0xffffffffu, number)) {
            value = DataValue::Dword(static_cast<std::uint32_t>(number));
        } else if (a.options.count("string")) {
            value = DataValue::String(Option(a, "string"));
        } else if (a.options.count("binary") && Unhex(Option(a, "binary"), value.bytes)) {
            value.type = kDataBinary;
        } else {
            std::cerr << kUsage;
            return 2;
        }
        auto h = api.OpenPrinter(p[0], Access::Administer);
        if (!h)
            return Report(h);
        return Report(api.SetPrinterData(*h, p[1], value));
    }
    if (cmd == "jobs" && p.size() <= 1) {
        if (p.size() == 1)
            return ListJobs(api, p[0]);
        auto list = api.EnumPrinters();
        if (!list)
            return Report(list);
        for (const auto& pr : list.value()) {
            if (const int rc = ListJobs(api, pr.name);
                rc != 0 && pr.access != PrinterAccess::None) {
                return rc;
            }
        }
        return 0;
    }
    if (cmd == "delete-job" && need(2)) {
        unsigned long long id = 0;
        if (!ParseNumber(p[1], 0xffffffffu, id)) {
            std::cerr << kUsage;
            return 2;
        }
        auto h = api.OpenPrinter(p[0], Access::Use);
        if (!h)
            return Report(h);
        return Report(api.DeleteJob(*h, static_cast<std::uint32_t>(id)));
    }
    if (cmd == "print" && need(2))
        return Print(api, p[0], p[1], Option(a, "document"));
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
