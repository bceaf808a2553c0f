// Fuzz target for the DEVMODE a printer keeps, which any program may have written: the stored
// record, the public part's paper fields, the DevMode operations over the private part, and the
// image-settings and engine records built from what they leave. A crash, an over-read, UB, a
// record left without its header or a byte form that does not read back is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "driver/common/engine_records.h"
#include "driver/common/image_settings.h"
#include "driver/common/private_devmode.h"
#include "fuzz_check.h"
#include "imgprcs/records.h"
#include "platform/unidrv/stored_devmode.h"

namespace {

using hvfuzz::Check;
using namespace drvcommon;
using Bytes = std::vector<std::uint8_t>;

template <std::size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

// The stored record as the core decodes it; its private part when it is one, else the bytes.
Bytes PrivatePart(std::span<const std::uint8_t> stored) {
    const auto decoded = hv::unidrv::DecodeDevMode(stored, nullptr);
    if (!decoded) {
        return {stored.begin(), stored.end()};
    }
    Check(decoded->privatePart.size() <= hv::unidrv::kMaxPrivateDevMode);
    const Bytes again = hv::unidrv::EncodeDevMode(decoded->publicPart, decoded->privatePart);
    const auto back = hv::unidrv::DecodeDevMode(again, nullptr);
    Check(back && back->privatePart == decoded->privatePart &&
          back->publicPart.copies == decoded->publicPart.copies &&
          back->publicPart.colourMethod == decoded->publicPart.colourMethod);
    return decoded->privatePart;
}

void PublicPaper(std::span<const std::uint8_t> stored, std::int16_t paperSize) {
    namespace un = hv::unidrv;
    auto record = un::DecodeDevMode(stored, nullptr);
    if (!record) {
        return;
    }
    un::SelectPaperBySize(record->publicPart, paperSize);
    const auto after =
        un::DecodeDevMode(un::EncodeDevMode(record->publicPart, record->privatePart), nullptr);
    Check(after && after->publicPart.paperSize == paperSize &&
          (after->publicPart.fields & un::kFieldPaperSize) != 0 &&
          (after->publicPart.fields & (un::kFieldPaperLength | un::kFieldPaperWidth)) == 0 &&
          after->privatePart == record->privatePart);
}

// What the render plug-in builds from a private part for a page.
void EngineRecordsOf(const OemPrivateDevMode& devmode) {
    const ImageSettingsRecord record = BuildImageSettingsRecordFromDevMode("fuzz.pdf", devmode);
    const auto back = DecodeImageSettings(EncodeImageSettings(record));
    Check(back && *back == record);
    ImgJobParams job = BuildJobParams(record);
    ImgProcessSettings settings = BuildProcessSettings(record, devmode.I32(dm::kFilePort) != 0);
    ApplyAdvancedBlock(devmode, job, settings);
    ApplyDefaultColourPaths(settings, "/usr/lib/hvq9");
    Check(Terminated(job.platenName) && Terminated(settings.calibrationPath) &&
          Terminated(settings.lutPath) && Terminated(settings.improvePath) &&
          Terminated(settings.rasterPath) && Terminated(settings.customHalftonePath) &&
          Terminated(settings.transferPath));
    (void)PrintTimeFactor(record);
    (void)WhitenessPercent(record);
}

}  // namespace

// Byte 0: bits 0-2 the DevMode mode (1 to 4, the rest refused), bits 3-4 the output buffer
// (none, whole, one byte short, the input's own buffer), bit 5 no input record, bit 6 the
// output buffer filled from the input first. The rest is the stored DEVMODE.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t control = data[0];
    const std::span<const std::uint8_t> stored(data + 1, size - 1);
    PublicPaper(stored, static_cast<std::int16_t>(control * 257));
    if (const auto image = DecodeImageSettings(stored)) {
        const auto back = DecodeImageSettings(EncodeImageSettings(*image));
        Check(back && *back == *image);
    }

    const Bytes priv = PrivatePart(stored);
    const std::uint32_t mode = control & 7u;
    const unsigned outKind = (control >> 3) & 3u;
    const bool noInput = (control & 0x20) != 0;
    const bool prefill = (control & 0x40) != 0;

    // One buffer for both records when asked, as the core may hand them.
    Bytes shared(std::max(priv.size(), kDevModeSize), 0);
    std::copy(priv.begin(), priv.end(), shared.begin());
    Bytes out(outKind == 2 ? kDevModeSize - 1 : kDevModeSize, 0);
    if (prefill) {
        std::copy_n(priv.begin(), std::min(out.size(), priv.size()), out.begin());
    }
    OemDevModeParam param;
    if (outKind == 3) {
        param.oemIn = std::span<const std::uint8_t>(shared.data(), priv.size());
        param.oemOut = shared;
    } else {
        param.oemIn = priv;
        if (outKind != 0) {
            param.oemOut = out;
        }
    }
    if (noInput) {
        param.oemIn = {};
    }
    const HRESULT hr = hrOEMDevMode(mode, &param);
    const bool known = mode >= kOemDmSize && mode <= kOemDmMerge;
    if (!known) {
        Check(hr == hv::com::E_FAIL && DevModeLastError() == kErrorInvalidParameter);
    }
    if (mode == kOemDmSize) {
        Check(hr == hv::com::S_OK && param.bufferSize == kDevModeSize);
    }
    if (!known || mode == kOemDmSize) {
        return 0;
    }
    if (param.oemOut.data() == nullptr) {
        Check(hr == (mode == kOemDmDefault ? hv::com::E_FAIL : hv::com::S_OK));
        return 0;
    }
    if (param.oemOut.size() < kDevModeSize) {
        Check(hr == hv::com::E_FAIL && DevModeLastError() == kErrorInsufficientBuffer);
        return 0;
    }
    Check(hr == hv::com::S_OK);
    const auto result = OemPrivateDevMode::FromBytes(param.oemOut);
    Check(result.has_value());
    // No pointer of another process survives, and without a printer there is no file port.
    const auto pointers = result->bytes().subspan(dm::kDriverUiPointer.offset, 16);
    Check(std::all_of(pointers.begin(), pointers.end(), [](std::uint8_t b) { return b == 0; }) &&
          result->I32(dm::kFilePort) == 0);
    if (mode != kOemDmConvert || param.oemIn.data() != nullptr) {
        // Every operation that writes leaves a record of ours.
        Check(result->U32(dm::kSize) == kDevModeSize && result->U32(dm::kVersion) == 1);
    }
    EngineRecordsOf(*result);
    return 0;
}
