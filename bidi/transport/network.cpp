/*
 * Implements the TCP transport for a network printer. Names are resolved through the resolver held
 * in NetworkServices. A Connection connects to the first IPv4 address that accepts, and a
 * NetworkStream owns that connection and turns failed sends and receives into exceptions.
 * NetworkConnector keeps the host and its own copy of the services, builds a fresh Connection for
 * each OpenNetworkStream, and asks for reachability and the device id anew on every call.
 */
#include "transport/network.h"

#include "error/error.h"
#include "transport/device_id.h"
#include "transport/model_name.h"
#include "transport/text.h"

#include <algorithm>
#include <stdexcept>

namespace HvBidi::communications::win {

const std::vector<hv::net::Address>& AddressList::list() const {
    // A default-constructed list holds no vector. The shared empty vector gives begin and end from
    // the same container.
    static const std::vector<hv::net::Address> kNone;
    return entries_ ? *entries_ : kNone;
}

AddressList Address::GetAddressInfo(const std::u16string& node, const std::u16string& service,
                                    const hv::net::ResolveHints& hints,
                                    const hv::net::Resolver& resolve) {
    // Any resolver failure is raised as 1011 with a fixed detail, whatever status the resolver
    // gave.
    hv::net::ResolveResult result = resolve(WideToUtf8(node), WideToUtf8(service), hints);
    if (!result.ok()) {
        throw Error::CommunicationError("Address::GetAddressInfo: name resolution is failed");
    }
    return AddressList(std::move(result.addresses));
}

Connection::Connection(std::u16string host, std::uint16_t port, const NetworkServices& services)
    : host_(std::move(host)), receive_wait_(services.receive_wait) {
    // The stream hint keeps the list to one entry per address; without it every address
    // comes once per socket type and a dead host costs three connect waits.
    const AddressList addresses =
        Address::GetAddressInfo(host_, Utf8ToWide(std::to_string(port)),
                                hv::net::ResolveHints{AF_INET, SOCK_STREAM}, services.resolve);
    // attempts counts the IPv4 addresses tried, and refused counts those that refused. Two
    // addresses that both refuse give 2 and 2 and raise 1002. One refusal and one timeout give 2
    // and 1 and raise -1.
    std::size_t attempts = 0;
    std::size_t refused = 0;
    for (const hv::net::Address& address : addresses) {
        if (address.family != AF_INET) {
            continue;
        }
        ++attempts;
        hv::net::ConnectResult r = hv::net::ConnectWithTimeout(address, services.connect_wait);
        if (r.status == hv::net::ConnectStatus::kConnected) {
            // The first address that connects wins, and later addresses are not tried.
            socket_ = std::move(r.socket);
            return;
        }
        if (r.status == hv::net::ConnectStatus::kRefused) {
            ++refused;
        }
    }
    // The check attempts > 0 stops a list with no IPv4 address from counting as all refused;
    // without it, 0 == 0 would raise 1002.
    if (attempts > 0 && refused == attempts) {
        throw Error::NotSupported();
    }
    throw Error::Unexpected();
}

bool NetworkStream::Send(const void* data, std::uint64_t size) {
    // The 64-bit size is narrowed to size_t for SendAll. Any nonzero result raises 1011 with
    // detail "Connection::Send", so a caller never sees false.
    if (hv::net::SendAll(connection_->socket(), data, static_cast<std::size_t>(size)) != 0) {
        throw Error::CommunicationError("Connection::Send");
    }
    return true;
}

std::size_t NetworkStream::Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) {
    // The maximum time point marks no deadline, so ReceiveBefore waits the full receive wait.
    return ReceiveBefore(begin, end, ok, std::chrono::steady_clock::time_point::max());
}

std::size_t NetworkStream::ReceiveBefore(std::uint8_t* begin, std::uint8_t* end, bool& ok,
                                         std::chrono::steady_clock::time_point deadline) {
    // A reversed or empty range asks for zero bytes instead of a negative count.
    const std::size_t room = end > begin ? static_cast<std::size_t>(end - begin) : 0;
    std::chrono::milliseconds wait = connection_->receive_wait();
    if (deadline != std::chrono::steady_clock::time_point::max()) {
        // The time left is rounded up to whole milliseconds and clamped to the range from 0 to the
        // receive wait. With a 10 s wait, 2.3 ms left gives 3 ms, a deadline already past gives 0
        // ms, and a deadline a minute away still gives 10 s.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    const hv::net::ReceiveResult r = hv::net::Receive(connection_->socket(), begin, room, wait);
    // Both failures throw before ok is set, so ok becomes true only alongside a count. A count of
    // 0 means the peer closed.
    if (r.status == hv::net::ReceiveResult::kTimedOut) {
        throw TimeoutException("network timeout");
    }
    if (r.status == hv::net::ReceiveResult::kFailed) {
        throw PlainFailure("Connection::Recieve");
    }
    ok = true;
    return r.count;
}

bool PingAnyAddress(const std::u16string& host, const NetworkServices& services) {
    // Any family, one entry per address; addresses other than IPv4 are skipped.
    const AddressList addresses = Address::GetAddressInfo(
        host, std::u16string(), hv::net::ResolveHints{AF_UNSPEC, SOCK_STREAM}, services.resolve);
    for (const hv::net::Address& address : addresses) {
        // Addresses are pinged in list order and the first answer ends the loop. An empty list, or
        // silence from every IPv4 address, gives false.
        if (address.family == AF_INET &&
            services.ping(address.ipv4(), services.echo_wait).reachable) {
            return true;
        }
    }
    return false;
}

// The UTF-16 display name is stored as UTF-8 in the base class. The services are held by value, so
// later changes to the caller's copy do not reach this connector.
NetworkConnector::NetworkConnector(std::u16string host, std::u16string_view name,
                                   NetworkServices services)
    : Connector(WideToUtf8(name)), host_(std::move(host)), services_(std::move(services)) {}

std::string NetworkConnector::GetDeviceId() {
    // A set device_id member replaces the SNMP query entirely.
    if (services_.device_id) {
        return services_.device_id(host_);
    }
    return QueryDeviceIdOverSnmp(host_, services_.resolve);
}

std::unique_ptr<Stream> NetworkConnector::OpenUsbStream() {
    throw std::logic_error("attempted to open USB for network printer");
}

std::unique_ptr<Stream> NetworkConnector::OpenNetworkStream(std::uint16_t port) {
    // Connecting happens inside Connection's constructor, so resolution and connect errors are
    // raised here. Each call opens a new connection.
    return std::make_unique<NetworkStream>(std::make_unique<Connection>(host_, port, services_));
}

bool NetworkConnector::IsReachable() {
    return PingAnyAddress(host_, services_);
}

std::string NetworkConnector::ModelName() {
    // Fetches the device id again on every call, so a failed query raises instead of giving an
    // empty model.
    return ExtractModelName(GetDeviceId());
}

}  // namespace HvBidi::communications::win
