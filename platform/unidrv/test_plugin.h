// The test render plug-in's control object: the calls the plug-in received, and how it behaves.
// The plug-in writes known bytes: "DOC name", "CMD id", "DEVMODE value", "COPIES n" lines and
// "BAND top height width blank|rows" lines, the rows' bytes following a "rows" line.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com.h"

inline constexpr hv::com::Guid kCLSID_TestPluginControl =
    hv::com::MakeGuid("{5B7E2A10-3C4D-4E8F-9A1B-2C3D4E5F6A71}");
inline constexpr hv::com::Guid kIID_TestPluginControl =
    hv::com::MakeGuid("{5B7E2A11-3C4D-4E8F-9A1B-2C3D4E5F6A71}");

// Signature and value field of the plug-in's 64-byte private DEVMODE (value 7 by default).
inline constexpr unsigned kTestPluginSignature = 0x4D445054;  // "TPDM"
inline constexpr unsigned kTestPluginDevModeSize = 64;
inline constexpr unsigned kTestPluginValueOffset = 12;

// Set from the environment variable HVQ9_TEST_PLUGIN ("no-write-printer,fail-band=N") when the
// module loads, or by the control object.
struct TestPluginOptions {
    bool writePrinter = true;  // implements WritePrinter
    int failBand = -1;         // the band (from 0) whose ImageProcessing fails
};

class TestPluginControl : public hv::com::IUnknown {
  public:
    virtual std::vector<std::string> Calls() = 0;
    virtual void Clear() = 0;
    virtual void SetOptions(const TestPluginOptions& options) = 0;

  protected:
    ~TestPluginControl() = default;
};
