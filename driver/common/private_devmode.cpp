/*
 * Handles the driver's private DEVMODE part, a fixed record of kDevModeSize bytes that
 * hrOEMDevMode sizes, fills with defaults, converts or merges for the core, together with tests on
 * its advanced block and its file-port flag. Every operation that has an output span works on its
 * first kDevModeSize bytes: the defaults come from WriteDevModeDefaults, and an input of the same
 * signature is copied over them, up to the smallest of its stated size, its buffer and the record.
 * Then the file-port flag is set from the printer's port and the two pointer fields are zeroed.
 * Failures return E_FAIL and leave a reason in a per-thread value that DevModeLastError reads.
 */
#include "driver/common/private_devmode.h"

#include <algorithm>
#include <cstring>

#include "driver/common/platens.h"
#include "driver/common/printer_settings.h"
#include "driver/common/resolution.h"
#include "driver/common/setting_rows.h"
#include "platform/spooler.h"

namespace drvcommon {

namespace {

// Per thread, so a call on another thread cannot overwrite a failure reason before
// DevModeLastError reads it; it stays 0 until the thread's first failure.
thread_local std::uint32_t tLastError = 0;

HRESULT Fail(std::uint32_t error) {
    tLastError = error;
    return hv::com::E_FAIL;
}

// Pointers of another process mean nothing here: never stored, never read back.
void ClearPointers(std::span<std::uint8_t, kDevModeSize> out) {
    std::memset(&out[dm::kDriverUiPointer.offset], 0, dm::kDriverUiPointer.size);
    std::memset(&out[dm::kUiParamPointer.offset], 0, dm::kUiParamPointer.size);
}

// Merge calls this after the copy, so a merged record carries this size, signature and version
// even when its input stated others.
void SetHeader(std::span<std::uint8_t, kDevModeSize> out) {
    StoreU32(out, dm::kSize, kDevModeSize);
    StoreU32(out, dm::kSignature, kDevModeSignature);
    StoreU32(out, dm::kVersion, kDevModeVersion);
}

// The defaults, then as much of a record of our signature as it really holds.
void DefaultsThenCopy(std::span<const std::uint8_t> in, std::span<std::uint8_t, kDevModeSize> out,
                      bool sameSignature) {
    // An input of another signature is not read at all; the output becomes the defaults written
    // over its own earlier contents, which keeps that output's bytes 270, 271, port flag and bytes
    // from 2513 on.
    if (!sameSignature) {
        WriteDevModeDefaults(out);
        return;
    }
    // Taken first: the core may hand one buffer as both records.
    const std::size_t told = LoadU32(in, dm::kSize);
    // n is capped three ways: a size of 2520 stated in a 400-byte buffer copies 400 bytes, a size
    // of 400 in a full buffer also copies 400, and nothing longer than the record is ever copied.
    const std::size_t n = std::min({told, in.size(), kDevModeSize});
    std::array<std::uint8_t, kDevModeSize> given;
    std::memcpy(given.data(), in.data(), n);
    WriteDevModeDefaults(out);
    // The copy overwrites every default it covers, including the kept bytes 270 and 271 once n
    // reaches them.
    std::memcpy(out.data(), given.data(), n);
    // A shorter or older input states its own size and version, so both are set to this record's
    // after the copy.
    StoreU32(out, dm::kSize, kDevModeSize);
    StoreU32(out, dm::kVersion, kDevModeVersion);
}

// Both records present, the input's size field covering its header, and equal signatures.
bool SameSignature(std::span<const std::uint8_t> in, std::span<const std::uint8_t> out) {
    // The buffer length is checked before any field is read, and the size field is checked before
    // the signature, so a record stating size 8 counts as foreign even when its signature matches,
    // and the output gets the defaults.
    if (in.size() < kDevModeHeaderSize || LoadU32(in, dm::kSize) < kDevModeHeaderSize) {
        return false;  // too short to be one of ours: a foreign record
    }
    return LoadU32(in, dm::kSignature) == LoadU32(out, dm::kSignature);
}

}  // namespace

// Exactly kDevModeSize bytes are copied: a longer span is cut short and a shorter one gives
// nullopt.
std::optional<OemPrivateDevMode> OemPrivateDevMode::FromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kDevModeSize) {
        return std::nullopt;
    }
    OemPrivateDevMode d;
    std::memcpy(d.b_.data(), bytes.data(), kDevModeSize);
    return d;
}

OemPrivateDevMode OemPrivateDevMode::Defaults() {
    OemPrivateDevMode d;
    WriteDevModeDefaults(d.bytes());
    return d;
}

void WriteDevModeDefaults(std::span<std::uint8_t, kDevModeSize> out) {
    // Everything but the kept fields is zero unless listed below.
    const std::uint8_t kept270[2] = {out[270], out[271]};
    const std::uint32_t keptPort = LoadU32(out, dm::kFilePort);
    std::uint8_t kept2513[7];
    std::memcpy(kept2513, &out[dm::kReserved2513.offset], sizeof kept2513);
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    std::memcpy(&out[270], kept270, 2);
    StoreU32(out, dm::kFilePort, keptPort);
    std::memcpy(&out[dm::kReserved2513.offset], kept2513, sizeof kept2513);

    SetHeader(out);
    struct Default {
        Field field;
        std::int32_t value;
    };
    // What the settings do not cover.
    static constexpr Default kDefaults[] = {
        {dm::kPrintTimeFactor, 4},
        {dm::kWhitenessPercent, 400},
        {dm::kReserved348, 1},
        {dm::kStored388, 1},
        {dm::kStored676, 1},
        {dm::kRememberedHighlight, Row(PageSetting::kHighlight).def},
        {dm::kReserved712, 1},
        {dm::kResolution, kDefaultResolutionCode},
        {dm::kFormIndex, kDefaultFormIndex},
        {dm::kAdvancedSize, static_cast<std::int32_t>(kAdvancedBlockSize)},
    };
    // The setting rows are written after this table, so a field named in both would end with the
    // row's default.
    for (const Default& d : kDefaults) {
        StoreI32(out, d.field, d.value);
    }
    ForEachSettingRow([&out](const SettingRow& row) {
        StoreValue(out, row.devmode, ToDevModeForm(row.form, row.def));
    });
}

// The stored size must be exactly kAdvancedBlockSize and both flag words nonzero; a record fresh
// from WriteDevModeDefaults stores the size but fails this test.
bool AdvancedBlockValid(const OemPrivateDevMode& devmode) {
    return devmode.U32(dm::kAdvancedSize) == kAdvancedBlockSize && devmode.U32(adv::kValid1) != 0 &&
           devmode.U32(adv::kValid2) != 0;
}

bool AdvancedBlockFilm(const OemPrivateDevMode& devmode) {
    return AdvancedBlockValid(devmode) && devmode.U32(adv::kFilm) != 0;
}

// A failed port lookup counts as not the file port.
bool PrinterUsesFilePort(hv::spooler::Api& spooler, const hv::spooler::Handle& printer) {
    const auto port = hv::spooler::PrinterPortName(spooler, printer);
    return port.ok() && *port == kFilePortName;
}

void CheckFilePort(hv::spooler::Api* spooler, const hv::spooler::Handle* printer,
                   std::span<std::uint8_t, kDevModeSize> out) {
    // A missing spooler or printer, or an invalid handle, gives 0, so the flag is always rewritten
    // and never kept from the input.
    const bool file = spooler != nullptr && printer != nullptr && printer->valid() &&
                      PrinterUsesFilePort(*spooler, *printer);
    StoreI32(out, dm::kFilePort, file ? 1 : 0);
}

HRESULT hrOEMDevMode(std::uint32_t mode, OemDevModeParam* param) {
    // A null param or a mode outside kOemDmSize to kOemDmMerge fails before anything is written.
    if (param == nullptr || mode < kOemDmSize || mode > kOemDmMerge) {
        return Fail(kErrorInvalidParameter);
    }
    // The size query needs no buffers and only fills bufferSize.
    if (mode == kOemDmSize) {
        param->bufferSize = static_cast<std::uint32_t>(kDevModeSize);
        return hv::com::S_OK;
    }
    const bool haveIn = param->oemIn.data() != nullptr;
    if (param->oemOut.data() == nullptr) {
        // Nothing to write into; only the default operation needs a record.
        return mode == kOemDmDefault ? Fail(kErrorInvalidParameter) : hv::com::S_OK;
    }
    if (param->oemOut.size() < kDevModeSize) {
        return Fail(kErrorInsufficientBuffer);
    }
    // Bytes of the output past kDevModeSize are never touched.
    const std::span<std::uint8_t, kDevModeSize> out = param->oemOut.first<kDevModeSize>();
    const std::span<const std::uint8_t> in = param->oemIn;
    if (mode == kOemDmDefault) {
        WriteDevModeDefaults(out);
    } else if (haveIn) {
        DefaultsThenCopy(in, out, SameSignature(in, out));
    }
    // Runs for every mode that reaches here, so even a default record shows the actual printer's
    // port.
    CheckFilePort(param->spooler, param->printer, out);
    if (mode == kOemDmMerge) {
        SetHeader(out);
    }
    // Last, so no path above can leave a pointer value in the output.
    ClearPointers(out);
    return hv::com::S_OK;
}

std::uint32_t DevModeLastError() {
    return tLastError;
}

}  // namespace drvcommon
