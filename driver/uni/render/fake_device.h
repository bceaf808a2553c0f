// A device context for the plug-in's tests: the core's helper writing into a byte vector, the
// printer the plug-in's own spool writes go to, and a scripted engine behind the engine table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/common/private_devmode.h"
#include "driver/uni/uni_render.h"

namespace unitest {

using Bytes = std::vector<std::uint8_t>;

class FakeHelper final
    : public hv::com::Unknown<hv::unidrv::DriverHelper, hv::unidrv::kIID_DriverHelper> {
  public:
    hv::com::HRESULT DrvWriteSpoolBuf(hv::unidrv::DevObj*, const void* buffer, std::uint32_t size,
                                      std::uint32_t* written) override;
    hv::com::HRESULT DrvGetStandardVariable(hv::unidrv::DevObj*, std::uint32_t variable,
                                            void* buffer, std::uint32_t size,
                                            std::uint32_t* needed) override;
    Bytes spool;
    std::vector<std::uint32_t> writes;       // sizes in order
    int failWrite = -1;                      // the index of the write that fails, or -1
    std::optional<std::int32_t> copies = 1;  // nothing: the variable cannot be read

  private:
    ~FakeHelper() override = default;
};

class FakePrinter final : public hv::unidrv::Printer {
  public:
    bool WritePrinter(const void* data, std::uint32_t size, std::uint32_t* written) override;
    const char* Name() const override { return "HVQ-9"; }
    const char* PortName() const override { return "IP_127.0.0.1"; }
    std::vector<std::uint32_t> writes;
    Bytes bytes;
    std::optional<std::uint32_t> takeOnly;  // a failing write takes this much
};

// What the scripted engine was asked, and what it answers.
struct FakeEngine {
    struct Band {
        bool rows = false;  // not null
        std::int32_t top = 0;
        std::int32_t height = 0;
    };
    std::int32_t opens = 0, ends = 0, closes = 0, transferOpens = 0, transferCloses = 0;
    ImgJobParams job{};
    ImgProcessSettings settings{};  // as the last open received them
    std::int32_t width = 0;
    std::vector<Band> bands;
    std::vector<std::int32_t> reported;
    std::int32_t openError = 0;
    std::int32_t transferError = 0;
    std::int32_t bandResult = 0;
    // Run inside each band with the writer callback and its context.
    std::function<std::int32_t(WriteCallback, void*)> onBand;
    std::function<std::int32_t(WriteCallback, void*)> onEnd;

    static FakeEngine* current;
    static const hvuni::EngineFunctions kFunctions;
};

// One device context of one page, its DEVMODE the defaults unless changed.
struct Device {
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    drvcommon::OemPrivateDevMode devmode = drvcommon::OemPrivateDevMode::Defaults();
    hv::unidrv::DevObj devobj;
    hv::unidrv::PublicDevMode publicDevMode;
    FakePrinter printer;
    FakeHelper* helper;
    hvuni::OemPdev pdev;
};

// The files left in the temporary-stream folder.
std::vector<std::string> TempFilesLeft();

}  // namespace unitest
