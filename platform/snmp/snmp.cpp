/*
 * Sends one SNMP v2c GetRequest through net-snmp's single-session API and waits for the answer.
 * Get parses the OID and agent address, then opens a session whose callback is OnMessage. That
 * callback receives a State that lives on Get's stack. Get then sends the PDU and runs its own
 * poll loop on the session's socket. Readable data goes to snmp_sess_read2 and idle waits go to
 * snmp_sess_timeout, until OnMessage marks the State done or the deadline passes. The Layer
 * singleton performs the library's start-up once and holds the mutex taken around session init,
 * open and close. ReadSettings reads the community and port from the registry, falling back to
 * their defaults.
 */
#include "platform/snmp.h"

// net-snmp's headers need its configuration first.
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/registry.h"

namespace hv::snmp {
namespace {

using Clock = std::chrono::steady_clock;

// ParseOid rejects a 129th sub-identifier.
constexpr std::size_t kMaxOidLength = 128;
// Beyond the tries themselves: scheduling and the agent's own work.
constexpr std::chrono::milliseconds kDeadlineMargin{200};

// The library's own start-up, done by the first session set-up, is all a numeric GetRequest
// needs: the full start would read configuration files and load MIB modules, which this client
// never uses. Nothing is read from disk, so there is nothing to shut down either.
class Layer {
  public:
    // A function-local static, so the constructor runs once even when the first calls come from
    // several threads.
    static Layer& Get() {
        static Layer layer;
        return layer;
    }
    // Setting up, opening and closing sessions touch the library's shared lists.
    std::mutex& sessions() { return sessions_; }

  private:
    Layer() {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
        // Runs after the options above are set, so the start-up it sets off already sees them.
        netsnmp_session probe;
        snmp_sess_init(&probe);
    }
    std::mutex sessions_;
};

// Shared between Get and OnMessage through the callback pointer. done is set only by OnMessage and
// ends Get's loop; result is returned as it stands once done is set.
struct State {
    Clock::time_point deadline;
    // Kept in network order so it compares directly with the sockaddr_in fields in FromAgent.
    std::uint32_t agent_address = 0;  // network order
    std::uint16_t agent_port = 0;     // network order
    bool done = false;
    Result result;
};

// Copies the transport data out with memcpy rather than casting it, then compares family, address
// and port with the request's. Data of another size, or an answer from any other address or port,
// does not count.
bool FromAgent(const netsnmp_pdu* pdu, const State& state) {
    if (pdu->transport_data == nullptr ||
        pdu->transport_data_length != static_cast<int>(sizeof(netsnmp_indexed_addr_pair))) {
        return false;
    }
    netsnmp_indexed_addr_pair pair;
    std::memcpy(&pair, pdu->transport_data, sizeof pair);
    sockaddr_in from;
    std::memcpy(&from, &pair.remote_addr, sizeof from);
    return from.sin_family == AF_INET && from.sin_addr.s_addr == state.agent_address &&
           from.sin_port == state.agent_port;
}

// Maps the wire type to a Kind and fills data. A missing integer pointer reads as 0, and any type
// not listed leaves kNothing with no data.
Value ToValue(const netsnmp_variable_list& v) {
    Value out;
    switch (v.type) {
        case ASN_INTEGER:
            out.kind = Kind::kInteger;
            out.data = static_cast<std::int32_t>(v.val.integer ? *v.val.integer : 0);
            break;
        case ASN_OCTET_STR:
            out.kind = Kind::kOctetString;
            out.data = std::string(reinterpret_cast<const char*>(v.val.string), v.val_len);
            break;
        case ASN_OBJECT_ID: {
            out.kind = Kind::kObjectId;
            std::vector<std::uint32_t> ids;
            // val_len counts bytes, so it is divided by the size of one sub-identifier.
            for (std::size_t i = 0; i < v.val_len / sizeof(oid); ++i) {
                ids.push_back(static_cast<std::uint32_t>(v.val.objid[i]));
            }
            out.data = std::move(ids);
            break;
        }
        case ASN_IPADDRESS: {
            out.kind = Kind::kIpAddress;
            std::uint32_t address = 0;
            // Copies at most 4 bytes, so the address stays in wire (network) byte order.
            std::memcpy(&address, v.val.string, std::min<std::size_t>(v.val_len, 4));
            out.data = address;
            break;
        }
        case ASN_COUNTER:
        case ASN_GAUGE:
        case ASN_TIMETICKS:
        case ASN_UINTEGER:
            out.kind = v.type == ASN_COUNTER     ? Kind::kCounter32
                       : v.type == ASN_GAUGE     ? Kind::kGauge32
                       : v.type == ASN_TIMETICKS ? Kind::kTimeTicks
                                                 : Kind::kUInteger32;
            out.data = static_cast<std::uint32_t>(v.val.integer ? *v.val.integer : 0);
            break;
        case ASN_COUNTER64:
            out.kind = Kind::kCounter64;
            // The high half is shifted up and the low half masked to 32 bits: high 1 and low 5
            // give 4294967301.
            out.data = v.val.counter64 ? (std::uint64_t{v.val.counter64->high} << 32) +
                                             (v.val.counter64->low & 0xFFFFFFFFu)
                                       : std::uint64_t{0};
            break;
        case ASN_OPAQUE:
            out.kind = Kind::kOpaque;
            out.data = std::vector<std::uint8_t>(v.val.string, v.val.string + v.val_len);
            break;
        case SNMP_NOSUCHOBJECT:
            out.kind = Kind::kNoSuchObject;
            break;
        case SNMP_NOSUCHINSTANCE:
            out.kind = Kind::kNoSuchInstance;
            break;
        default:
            break;
    }
    return out;
}

int OnMessage(int operation, netsnmp_session* /*session*/, int /*reqid*/, netsnmp_pdu* pdu,
              void* magic) {
    auto* state = static_cast<State*>(magic);
    // Once done is set, later calls change nothing, so the first outcome stands. Every case except
    // the one below returns 1.
    if (state == nullptr || state->done) {
        return 1;
    }
    // The library reports that all tries have run out.
    if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        state->result.error = kErrorTimeout;
        state->done = true;
        return 1;
    }
    if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || pdu == nullptr) {
        return 1;
    }
    // The library has matched the request id; the rest is ours to check. A message that does
    // not count keeps the request pending (0), so its tries go on.
    if (pdu->command != SNMP_MSG_RESPONSE || !FromAgent(pdu, *state)) {
        return 0;
    }
    Reply reply;
    char source[INET_ADDRSTRLEN] = {};
    in_addr a{state->agent_address};
    ::inet_ntop(AF_INET, &a, source, sizeof source);
    reply.source = std::string(source) + ":" + std::to_string(ntohs(state->agent_port));
    // With a non-zero error status the reply keeps only its source. Only the first variable is
    // read, since one object was asked for.
    if (pdu->errstat == SNMP_ERR_NOERROR && pdu->variables != nullptr) {
        const netsnmp_variable_list& v = *pdu->variables;
        for (std::size_t i = 0; i < v.name_length; ++i) {
            reply.oid.push_back(static_cast<std::uint32_t>(v.name[i]));
        }
        reply.value = ToValue(v);
    }
    state->result.reply = std::move(reply);
    state->done = true;
    return 1;
}

}  // namespace

// Each value is read on its own; a wrong type, or a port of 0 or above 65535, keeps the default.
Settings ReadSettings() {
    Settings s;
    if (auto v = hv::registry::GetValue(kSettingsKey, kCommunityValue)) {
        if (auto text = v->AsString()) {
            s.community = *text;
        }
    }
    if (auto v = hv::registry::GetValue(kSettingsKey, kPortValue)) {
        if (auto port = v->AsDword(); port && *port > 0 && *port <= 0xFFFF) {
            s.port = static_cast<std::uint16_t>(*port);
        }
    }
    return s;
}

std::optional<std::vector<std::uint32_t>> ParseOid(std::string_view text) {
    std::vector<std::uint32_t> ids;
    std::size_t at = 0;
    if (text.empty()) {
        return std::nullopt;
    }
    while (at <= text.size()) {
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
            // Checked after every digit, so value can never overflow 64 bits.
            if (value > 0xFFFFFFFFu) {
                return std::nullopt;
            }
            ++at;
            ++digits;
        }
        // Checked before the push, so at most 128 parts are accepted.
        if (digits == 0 || ids.size() == kMaxOidLength) {
            return std::nullopt;
        }
        ids.push_back(static_cast<std::uint32_t>(value));
        if (at == text.size()) {
            break;
        }
        if (text[at] != '.') {
            return std::nullopt;
        }
        ++at;
    }
    if (ids.size() < 2) {
        return std::nullopt;
    }
    return ids;
}

Result Get(const Request& request) {
    Result failed;
    const auto ids = ParseOid(request.oid);
    if (!ids) {
        failed.error = kErrorBadOid;
        return failed;
    }
    in_addr agent{};
    // Only a dotted IPv4 address is accepted; a host name fails as undeliverable.
    if (::inet_pton(AF_INET, request.agent.c_str(), &agent) != 1) {
        failed.error = kErrorUndeliverable;
        return failed;
    }
    Layer& layer = Layer::Get();

    // Retries are held to 0–10 and the timeout per try to 1 ms–10 s. With 100 ms and 2 retries,
    // the deadline is 3 × 100 + 200 = 500 ms from now.
    const int retries = std::clamp(request.retries, 0, 10);
    const auto timeout =
        std::clamp(request.timeout, std::chrono::milliseconds(1), std::chrono::milliseconds(10000));
    State state;
    state.deadline = Clock::now() + timeout * (retries + 1) + kDeadlineMargin;
    state.agent_address = agent.s_addr;
    state.agent_port = htons(request.port);

    // settings only points into peer and community, and both live until Get returns.
    std::string peer = "udp:" + request.agent + ":" + std::to_string(request.port);
    std::vector<unsigned char> community(request.community.begin(), request.community.end());
    netsnmp_session settings;
    {
        std::lock_guard lock(layer.sessions());
        snmp_sess_init(&settings);
    }
    settings.version = SNMP_VERSION_2c;
    settings.peername = peer.data();
    settings.community = community.data();
    settings.community_len = community.size();
    // The library takes microseconds, so 100 ms becomes 100000.
    settings.timeout = static_cast<long>(timeout.count()) * 1000;
    settings.retries = retries;
    settings.callback = OnMessage;
    // The same State reaches OnMessage whether the callback comes from the session or from the
    // send below.
    settings.callback_magic = &state;

    void* session = nullptr;
    {
        std::lock_guard lock(layer.sessions());
        session = snmp_sess_open(&settings);
    }
    if (session == nullptr) {
        failed.error = kErrorTransportNotInitialised;
        return failed;
    }
    // A null transport ends the loop at once, and the result is then kErrorTimeout.
    netsnmp_transport* transport = snmp_sess_transport(session);

    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    if (pdu == nullptr) {
        std::lock_guard lock(layer.sessions());
        snmp_sess_close(session);
        failed.error = kErrorAllocation;
        return failed;
    }
    std::vector<oid> name(ids->begin(), ids->end());
    snmp_add_null_var(pdu, name.data(), name.size());
    // Only when the send fails is the PDU freed here.
    if (snmp_sess_async_send(session, pdu, OnMessage, &state) == 0) {
        snmp_free_pdu(pdu);
        std::lock_guard lock(layer.sessions());
        snmp_sess_close(session);
        failed.error = kErrorUndeliverable;
        return failed;
    }

    netsnmp_large_fd_set fds;
    netsnmp_large_fd_set_init(&fds, FD_SETSIZE);
    while (!state.done) {
        const auto now = Clock::now();
        if (now >= state.deadline || transport == nullptr) {
            break;
        }
        int numfds = 0;
        // Asked to block, the library answers the time to the next try (and clears block);
        // asked not to, it caps that time at tv's 0 and the loop would spin.
        int block = 1;
        timeval tv{};
        NETSNMP_LARGE_FD_ZERO(&fds);
        snmp_sess_select_info2(session, &numfds, &fds, &tv, &block);
        // The wait starts as the time left before the deadline and is capped below by the
        // library's next retry.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(state.deadline - now);
        if (!block) {
            // Rounded up: a wait cut down to 0 ms would spin until the retry falls due.
            const auto retry = std::chrono::ceil<std::chrono::milliseconds>(
                std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec));
            wait = std::min(wait, retry);
        }
        pollfd p{transport->sock, POLLIN, 0};
        // A negative wait is raised to 0 so poll never blocks without end.
        const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, wait.count())));
        if (r > 0) {
            // Resized to the socket number plus one, so a socket at or above FD_SETSIZE still fits
            // in the set.
            netsnmp_large_fd_set_resize(&fds, transport->sock + 1);
            NETSNMP_LARGE_FD_ZERO(&fds);
            NETSNMP_LARGE_FD_SET(transport->sock, &fds);
            snmp_sess_read2(session, &fds);
        } else if (r == 0) {
            // Nothing arrived in time: the library resends, or reports the timeout to OnMessage
            // once the tries are spent.
            snmp_sess_timeout(session);
        } else if (errno != EINTR) {
            // EINTR simply loops again; any other poll error ends the wait, which is reported as a
            // timeout.
            break;
        }
    }
    netsnmp_large_fd_set_cleanup(&fds);
    {
        // The session is closed before Get returns, while the State its callback points to still
        // exists.
        std::lock_guard lock(layer.sessions());
        snmp_sess_close(session);
    }
    if (!state.done) {
        // Without done, whatever result holds is dropped and only the timeout is reported.
        state.result = Result{};
        state.result.error = kErrorTimeout;
    }
    return state.result;
}

}  // namespace hv::snmp
