// Plumbing of the command tests: a printer whose connectors all talk to one scripted device, and
// the error code an operation raises. Header-only; a test using it links the command layer and
// its test printer (hvbidi_commands_testing) besides this harness.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "commands/printer.h"
#include "commands/printer_testing.h"
#include "error/error.h"
#include "testing/bidi_harness.h"
#include "testing/error_code.h"

namespace hvtest::bidi {

// A printer named "HVQ-9" on device_: each connector it makes talks to device_ and is counted in
// connectors_. The device is declared first, so it outlives the printer.
class ScriptedPrinterTest : public ::testing::Test {
  protected:
    ScriptedPrinterTest()
        : printer_(HvBidi::testing::MakePrinter("HVQ-9", [this] {
              ++connectors_;
              return device_.MakeConnector();
          })) {}

    ScriptedDevice device_;
    int connectors_ = 0;
    std::unique_ptr<HvBidi::Printer> printer_;
};

}  // namespace hvtest::bidi
