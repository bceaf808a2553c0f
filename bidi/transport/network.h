// The network transport: a connector for a printer known by host name or IPv4 address, TCP
// streams to its ports, name resolution and the echo test of its reachability.
#pragma once

#include "platform/net.h"
#include "transport/connector.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace HvBidi::communications::win {

// The printer's IEEE 1284 device id, asked of the host.
using DeviceIdQuery = std::function<std::string(const std::u16string& host)>;

// What the network transport asks of the system. Production uses the defaults; tests replace
// single members (a resolver that fails, a pinger, a short receive wait).
struct NetworkServices {
    hv::net::Resolver resolve = hv::net::Resolve;
    hv::net::Pinger ping = [](in_addr address, hv::net::Milliseconds timeout) {
        return hv::net::PingIpv4(address, timeout);
    };
    // Empty: one SNMP GetRequest to the host's first IPv4 address, through `resolve`.
    DeviceIdQuery device_id;
    // A dropped SYN must not hang a caller for the system's minutes-long default.
    std::chrono::milliseconds connect_wait{10000};
    std::chrono::milliseconds receive_wait{10000};
    std::chrono::milliseconds echo_wait{100};
};

// Shared ownership of one resolved address list; copies share it.
class AddressList {
  public:
    AddressList() = default;
    explicit AddressList(std::vector<hv::net::Address> entries)
        : entries_(std::make_shared<const std::vector<hv::net::Address>>(std::move(entries))) {}

    std::vector<hv::net::Address>::const_iterator begin() const { return list().begin(); }
    std::vector<hv::net::Address>::const_iterator end() const { return list().end(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }

  private:
    const std::vector<hv::net::Address>& list() const;
    std::shared_ptr<const std::vector<hv::net::Address>> entries_;
};

class Address {
  public:
    // Resolves node (and service, when not empty) with the hints. A failure raises Error 1011
    // "Address::GetAddressInfo: name resolution is failed".
    static AddressList GetAddressInfo(const std::u16string& node, const std::u16string& service,
                                      const hv::net::ResolveHints& hints,
                                      const hv::net::Resolver& resolve = hv::net::Resolve);
};

// One TCP connection to a host's port, made at construction.
class Connection {
  public:
    // Tries every IPv4 address of the host with a fresh socket each. Every attempt refused:
    // Error 1002; no address or another failure: Error -1; resolution failure: Error 1011.
    Connection(std::u16string host, std::uint16_t port, const NetworkServices& services);

    int socket() const { return socket_.get(); }
    const std::u16string& host() const { return host_; }
    std::chrono::milliseconds receive_wait() const { return receive_wait_; }

  private:
    std::u16string host_;
    hv::net::Socket socket_;
    std::chrono::milliseconds receive_wait_;
};

class NetworkStream : public Stream {
  public:
    explicit NetworkStream(std::unique_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    // Sends every byte or raises Error 1011 "Connection::Send"; never returns false.
    bool Send(const void* data, std::uint64_t size) override;
    // One wait of the receive wait, then one receive. Nothing readable: TimeoutException
    // "network timeout"; a failed receive: a plain exception "Connection::Recieve".
    std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) override;
    std::size_t ReceiveBefore(std::uint8_t* begin, std::uint8_t* end, bool& ok,
                              std::chrono::steady_clock::time_point deadline) override;
    std::chrono::milliseconds ReceiveWait() const override { return connection_->receive_wait(); }

  private:
    std::unique_ptr<Connection> connection_;
};

// True when any IPv4 address of the host answers an echo within the echo wait. A name that does
// not resolve raises Error 1011; it is not "unreachable".
bool PingAnyAddress(const std::u16string& host, const NetworkServices& services = {});

class NetworkConnector : public Connector {
  public:
    NetworkConnector(std::u16string host, std::u16string_view name, NetworkServices services = {});

    std::string GetDeviceId() override;
    std::unique_ptr<Stream> OpenUsbStream() override;
    std::unique_ptr<Stream> OpenNetworkStream(std::uint16_t port) override;
    bool IsReachable() override;
    std::int32_t ProtocolKind() override { return kProtocolNetwork; }
    std::uint32_t MaxPacketSize() override { return 0; }
    std::string ModelName() override;

    const std::u16string& host() const { return host_; }

  private:
    std::u16string host_;
    NetworkServices services_;
};

}  // namespace HvBidi::communications::win
