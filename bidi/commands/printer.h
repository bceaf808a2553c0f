// The printer object behind a library handle: a spooler printer name or a network address, and a
// factory that makes a fresh connector of the right kind for every command.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/spooler.h"
#include "transport/connector.h"

namespace HvBidi {

class Printer {
  public:
    virtual ~Printer() = default;
    // The spooler printer name; disengaged for a printer opened by network address.
    virtual const std::optional<std::string>& Name() const = 0;
    // A new connector owned by the caller; for a spooler printer the lookup runs again each time.
    virtual std::unique_ptr<communications::Connector> CreateConnector() = 0;
};

using ConnectorFactory = std::function<std::unique_ptr<communications::Connector>()>;

class SystemPrinter final : public Printer {
  public:
    // Nothing is looked up here; an unknown name shows at the first CreateConnector (1001).
    static std::unique_ptr<Printer> FromName(const std::string& name);
    // The same over another spooler, which must outlive the printer (tests).
    static std::unique_ptr<Printer> FromName(const std::string& name, hv::spooler::Api& spooler);
    // Nothing is resolved or contacted here.
    static std::unique_ptr<Printer> FromNetworkAddress(const std::string& address);

    const std::optional<std::string>& Name() const override { return name_; }
    std::unique_ptr<communications::Connector> CreateConnector() override { return factory_(); }

  private:
    SystemPrinter(std::optional<std::string> name, ConnectorFactory factory)
        : name_(std::move(name)), factory_(std::move(factory)) {}

    const std::optional<std::string> name_;
    const ConnectorFactory factory_;
};

// The connector for a spooler printer: USB for a port of "Dynamic Print Monitor", network to the
// port's host address for a port of "TCPMON.DLL" (exact names), else Error 1002. Spooler failures
// raise Error::FromWin32 of their error; every spooler handle is closed on every path.
std::unique_ptr<communications::Connector> MakeSpoolerConnector(const std::u16string& name);
std::unique_ptr<communications::Connector> MakeSpoolerConnector(hv::spooler::Api& spooler,
                                                                const std::u16string& name);

// The port name of an open spooler printer; a failure raises Error::FromWin32 of it.
std::u16string GetPrinterPortName(hv::spooler::Api& spooler, const hv::spooler::Handle& printer);

// The monitor of the first listed port whose name equals `port` exactly (case-sensitive), or an
// empty text when none does.
std::u16string GetPortMonitorName(hv::spooler::Api& spooler, const std::u16string& port);
std::u16string GetPortMonitorName(const std::u16string& port);

}  // namespace HvBidi
