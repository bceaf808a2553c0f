/*
 * Starts a real snmpd child process for tests and runs an in-process UDP agent, with just enough
 * BER encoding and decoding for one GetRequest and its answer. Snmpd writes its configuration into
 * a private mkdtemp folder, forks and execs snmpd with a fixed argument list and environment, and
 * waits until its log shows it is listening; the destructor ends it and removes the folder.
 * FakeSnmpAgent binds two sockets and an eventfd, then starts a thread whose Run loop decodes each
 * request with ParseGet and builds the chosen answer from Tlv, Integer and Concat. That thread
 * updates requests_ (atomic) and community_ (under mutex_) while tests read them.
 */
#include "testing/snmpd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/fd.h"
#include "platform/hex.h"
#include "platform/registry.h"
#include "platform/snmp.h"

extern char** environ;

namespace hvtest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back; the socket
// closes on return, leaving the number for snmpd to bind.
std::uint16_t FreeUdpPort() {
    const hv::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        throw std::runtime_error("no free UDP port on 127.0.0.1");
    }
    return ntohs(a.sin_port);
}

// Upper-case hex behind 0x, the form the octet_str override takes; for example the string AB gives
// 0x4142.
std::string Hex(const std::string& bytes) {
    return "0x" + hv::ToHex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                            hv::HexCase::Upper);
}

// ---- BER, just enough for one GetRequest and its answer ----

void PutLength(Bytes& out, std::size_t n) {
    // Definite-length BER: short form below 128, else 0x81 or 0x82 and one or two length bytes;
    // 200 gives 81 C8, 300 gives 82 01 2C.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
}

// Messages are built innermost first by wrapping already-encoded TLVs.
Bytes Tlv(std::uint8_t tag, const Bytes& body) {
    Bytes out{tag};
    PutLength(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Skips leading 0x00 or 0xFF bytes whose following byte already carries the same sign bit, giving
// the shortest two's complement form: 7 gives 02 01 07, 128 keeps its 00 (02 02 00 80) so it stays
// positive, 0x7FFF0001 gives body 7F FF 00 01.
Bytes Integer(std::int64_t v) {
    Bytes body;
    for (int shift = 56; shift > 0; shift -= 8) {
        const auto b = static_cast<std::uint8_t>(v >> shift);
        const auto next = static_cast<std::uint8_t>(v >> (shift - 8));
        const bool redundant = (b == 0 && !(next & 0x80)) || (b == 0xFF && (next & 0x80));
        if (!body.empty() || !redundant) {
            body.push_back(b);
        }
    }
    // The lowest byte is always written, so zero encodes as 02 01 00.
    body.push_back(static_cast<std::uint8_t>(v));
    return Tlv(0x02, body);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// One TLV: its tag and body; false when cut or longer than the input.
bool ReadTlv(hv::bytes::Reader& r, std::uint8_t& tag, hv::bytes::Bytes& body) {
    tag = r.U8();
    std::size_t length = r.U8();
    if (length & 0x80) {
        // Only one or two length bytes are accepted; 0x80, the indefinite form, is refused.
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 2) {
            return false;
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | r.U8();
        }
    }
    // A length past what remains of the enclosing body fails, so a field never reaches into the
    // next one.
    if (!r.ok() || length > r.remaining()) {
        return false;
    }
    body = r.Span(length);
    return r.ok();
}

// request_id and name are kept re-wrapped as whole TLVs so the answer can concatenate them back
// unchanged.
struct GetRequest {
    std::string community;
    Bytes request_id;  // the INTEGER as received
    Bytes name;        // the OID TLV as received
};

// Expects message SEQUENCE, version INTEGER, community OCTET STRING, a GetRequest PDU (0xA0), then
// id, status, index and the binding list, and takes only the first binding's OID. The version's
// value and the status and index tags are not checked; anything after the fields read is ignored.
bool ParseGet(hv::bytes::Bytes datagram, GetRequest& out) {
    hv::bytes::Reader top(datagram);
    std::uint8_t tag = 0;
    hv::bytes::Bytes message;
    if (!ReadTlv(top, tag, message) || tag != 0x30) {
        return false;
    }
    hv::bytes::Reader m(message);
    hv::bytes::Bytes version, community, pdu;
    if (!ReadTlv(m, tag, version) || tag != 0x02 || !ReadTlv(m, tag, community) || tag != 0x04 ||
        !ReadTlv(m, tag, pdu) || tag != 0xA0) {
        return false;
    }
    out.community.assign(community.begin(), community.end());
    hv::bytes::Reader p(pdu);
    hv::bytes::Bytes id, status, index, list;
    if (!ReadTlv(p, tag, id) || tag != 0x02 || !ReadTlv(p, tag, status) ||
        !ReadTlv(p, tag, index) || !ReadTlv(p, tag, list) || tag != 0x30) {
        return false;
    }
    out.request_id = Tlv(0x02, Bytes(id.begin(), id.end()));
    hv::bytes::Reader l(list);
    hv::bytes::Bytes binding, name;
    if (!ReadTlv(l, tag, binding) || tag != 0x30) {
        return false;
    }
    hv::bytes::Reader b(binding);
    if (!ReadTlv(b, tag, name) || tag != 0x06) {
        return false;
    }
    out.name = Tlv(0x06, Bytes(name.begin(), name.end()));
    return true;
}

}  // namespace

// The first executable of three fixed paths; PATH is not searched.
fs::path SnmpdProgram() {
    for (const char* candidate : {"/usr/sbin/snmpd", "/usr/bin/snmpd", "/usr/local/sbin/snmpd"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// ---- Snmpd ----

Snmpd::Snmpd(std::vector<Object> objects, std::string community) {
    const fs::path program = SnmpdProgram();
    if (program.empty()) {
        throw std::runtime_error("snmpd is not installed");
    }
    // mkdtemp replaces the Xs in place, so pattern then names the created folder.
    std::string pattern = (fs::temp_directory_path() / "hvq9-snmpd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("snmpd: no temporary folder");
    }
    folder_ = pattern;
    port_ = FreeUdpPort();
    const fs::path conf = folder_ / "snmpd.conf";
    const fs::path log = folder_ / "snmpd.log";
    {
        std::ofstream out(conf);
        out << "agentAddress udp:127.0.0.1:" << port_ << "\n";
        out << "rocommunity " << community << " 127.0.0.1\n";
        for (const Object& o : objects) {
            // A leading dot is added when missing, so 1.3.6 and .1.3.6 write the same line.
            out << "override " << (o.oid.rfind('.', 0) == 0 ? "" : ".") << o.oid << " octet_str "
                << Hex(o.value) << "\n";
        }
    }
    const std::string persistent = "SNMP_PERSISTENT_DIR=" + (folder_ / "persistent").string();
    // -f keeps snmpd in the foreground so pid_ is the daemon itself; -Lf sends its log to the file
    // polled below; -m with an empty list loads no MIB modules, so identifiers stay numeric.
    std::vector<std::string> args = {program.string(),
                                     "-f",
                                     "-C",
                                     "-c",
                                     conf.string(),
                                     "-Lf",
                                     log.string(),
                                     "-M",
                                     (folder_ / "mibs").string(),
                                     "-m",
                                     ""};
    // Pointers are gathered before fork, so the child only calls open, dup2, execve and _exit;
    // they point into args and env_text, alive past exec.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The child gets only these two variables; SNMP_PERSISTENT_DIR keeps snmpd's saved state
    // inside the private folder.
    std::vector<std::string> env_text = {persistent, "PATH=/usr/sbin:/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        throw std::runtime_error("snmpd: fork failed");
    }
    // Listening once it has logged its version line.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Rereads the whole log every 20 ms for up to 10 seconds; a child that exits early, as after a
    // failed exec (status 127), ends the wait at once with the log in the message.
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("NET-SNMP version") != std::string::npos) {
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("snmpd ended at start: " + text.str());
        }
        ::usleep(20000);
    }
    throw std::runtime_error("snmpd did not start");
}

Snmpd::~Snmpd() {
    // SIGTERM, then a blocking wait, so the child is reaped before its folder and log are removed;
    // removal errors are ignored.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// ---- FakeSnmpAgent ----

FakeSnmpAgent::FakeSnmpAgent(Answer answer, std::string text, const std::string& address)
    : answer_(answer), text_(std::move(text)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        (ntohl(a.sin_addr.s_addr) >> 24) != 127) {
        throw std::runtime_error("fake SNMP agent: not a loopback address: " + address);
    }
    fd_.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    socklen_t len = sizeof a;
    if (!fd_ || ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        throw std::runtime_error("fake SNMP agent: cannot bind");
    }
    port_ = ntohs(a.sin_port);
    other_fd_.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Same address, port 0, so this socket gets a different port for kOtherSource answers.
    a.sin_port = 0;
    if (!other_fd_ || ::bind(other_fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        throw std::runtime_error("fake SNMP agent: cannot bind");
    }
    stop_fd_.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!stop_fd_) {
        throw std::runtime_error("fake SNMP agent: eventfd failed");
    }
    // The thread starts last, after every step that can throw, so a failed construction leaves no
    // thread to join.
    thread_ = std::thread([this] { Run(); });
}

FakeSnmpAgent::~FakeSnmpAgent() {
    // Writing 1 makes the eventfd readable, waking Run's unbounded poll so the join can return.
    const std::uint64_t one = 1;
    hv::WriteAll(stop_fd_.get(), &one, sizeof one);
    thread_.join();
}

std::string FakeSnmpAgent::last_community() const {
    std::lock_guard lock(mutex_);
    return community_;
}

void FakeSnmpAgent::Run() {
    for (;;) {
        pollfd p[2] = {{fd_.get(), POLLIN, 0}, {stop_fd_.get(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // The stop signal wins over a waiting datagram.
        if (p[1].revents != 0) {
            return;
        }
        if ((p[0].revents & POLLIN) == 0) {
            continue;
        }
        // Empty, failed or unparsable datagrams are neither counted nor answered.
        std::uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = ::recvfrom(fd_.get(), buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n <= 0) {
            continue;
        }
        GetRequest request;
        if (!ParseGet(hv::bytes::Bytes(buffer, static_cast<std::size_t>(n)), request)) {
            continue;
        }
        // Counted and recorded even under kSilence, so tests can see a silent agent was asked.
        ++requests_;
        {
            std::lock_guard lock(mutex_);
            community_ = request.community;
        }
        if (answer_ == Answer::kSilence) {
            continue;
        }
        // By default a Response (0xA2) with the echoed id, status 0 and the octet string, which
        // kOctetString and kOtherSource send; each case changes one part.
        const Bytes octets = Tlv(0x04, Bytes(text_.begin(), text_.end()));
        Bytes value = octets;
        std::int64_t status = 0;
        Bytes id = request.request_id;
        std::uint8_t type = 0xA2;
        switch (answer_) {
            case Answer::kNoSuchObject:
                value = {0x80, 0x00};
                break;
            case Answer::kInteger:
                value = Integer(7);
                break;
            case Answer::kErrorStatus:
                status = 5;
                break;
            case Answer::kWrongRequestId:
                id = Integer(0x7FFF0001);
                break;
            case Answer::kTrap:
                type = 0xA7;
                break;
            default:
                break;
        }
        // The error index is 1 when status is set, pointing at the only binding; version 1 is
        // SNMPv2c.
        const Bytes binding = Tlv(0x30, Concat({request.name, value}));
        const Bytes pdu =
            Tlv(type, Concat({id, Integer(status), Integer(status ? 1 : 0), Tlv(0x30, binding)}));
        const Bytes message = Tlv(
            0x30,
            Concat({Integer(1),
                    Tlv(0x04, Bytes(request.community.begin(), request.community.end())), pdu}));
        // Replies go to the sender; kOtherSource sends through other_fd_, so the source port
        // differs from port().
        const int out = answer_ == Answer::kOtherSource ? other_fd_.get() : fd_.get();
        ::sendto(out, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 from_len);
    }
}

// The text is unused since noSuchObject carries no value; the agent's port is written into the
// SNMP port setting, and a failed write throws.
NoDeviceIdAgent::NoDeviceIdAgent(const std::string& printer_address)
    : agent_(FakeSnmpAgent::Answer::kNoSuchObject, "", printer_address) {
    if (const auto set = hv::registry::SetValue(hv::snmp::kSettingsKey, hv::snmp::kPortValue,
                                                hv::registry::Value::Dword(agent_.port()));
        !set) {
        throw std::runtime_error("fake SNMP agent: cannot set the SNMP port: " + set.error);
    }
}

}  // namespace hvtest
