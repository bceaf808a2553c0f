/*
 * Wraps an optional name and a connector factory into a Printer whose CreateConnector calls the
 * factory on every call, so a test chooses the connector that the command layer receives.
 */
#include "commands/printer_testing.h"

namespace HvBidi::testing {

namespace {

class FactoryPrinter final : public Printer {
  public:
    FactoryPrinter(std::optional<std::string> name, ConnectorFactory factory)
        : name_(std::move(name)), factory_(std::move(factory)) {}
    const std::optional<std::string>& Name() const override { return name_; }
    // Returns whatever the factory returns, with no caching, so each call may produce a new
    // connector.
    std::unique_ptr<communications::Connector> CreateConnector() override { return factory_(); }

  private:
    const std::optional<std::string> name_;
    const ConnectorFactory factory_;
};

}  // namespace

std::unique_ptr<Printer> MakePrinter(std::optional<std::string> name, ConnectorFactory factory) {
    return std::make_unique<FactoryPrinter>(std::move(name), std::move(factory));
}

}  // namespace HvBidi::testing
