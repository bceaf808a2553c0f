// Transfer (mask) files: a grey copy of a printed page, row by row with its white margins cut,
// made through the writer callback on stream 0 and read back as one mask byte per pixel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "imgprcs/driver_files.h"
#include "imgprcs/records.h"
#include "imgprcs/stages.h"

namespace imgprcs::band {

// Transfer-file codes.
inline constexpr std::int32_t kErrMaskNoMemory = -850;
inline constexpr std::int32_t kErrMaskOpen = -851;
inline constexpr std::int32_t kErrMaskHeader = -852;
inline constexpr std::int32_t kErrMaskRowMemory = -853;
inline constexpr std::int32_t kErrMaskLineRecord = -855;
inline constexpr std::int32_t kErrMaskRowRecord = -856;
inline constexpr std::int32_t kErrMaskRowLength = -857;
inline constexpr std::int32_t kErrMaskRowShort = -858;
inline constexpr std::int32_t kErrMaskRowData = -859;  // also a missing reader
inline constexpr std::int32_t kErrMaskWidth = -860;
inline constexpr std::int32_t kErrMakeHeaderWriter = -869;
inline constexpr std::int32_t kErrMakeRowMemory = -870;
inline constexpr std::int32_t kErrMakeNoWriter = -871;
inline constexpr std::int32_t kErrMakeHeaderWrite = -872;
inline constexpr std::int32_t kErrMakeNoMemory = -873;
inline constexpr std::int32_t kErrMakeCloseHandle = -874;
inline constexpr std::int32_t kErrMakeWidth = -875;
inline constexpr std::int32_t kErrMakeHandle = -876;
inline constexpr std::int32_t kErrLineWriter = -877;
inline constexpr std::int32_t kErrLineWrite = -878;
inline constexpr std::int32_t kErrRowHeadWrite = -879;
inline constexpr std::int32_t kErrRowDataWrite = -880;
inline constexpr std::int32_t kErrRowWriter = -881;

inline constexpr std::uint16_t kTransferHeaderCode = 0x0000;
inline constexpr std::uint16_t kTransferLineCode = 0x0056;
inline constexpr std::uint16_t kTransferRowCode = 0x0057;

// Bytes from one band row to the next in the maker's input: 3 bytes per pixel, each row
// starting on a multiple of 4 bytes.
std::size_t TransferRowStride(std::int32_t width);

// Grey of an RGB pixel: (3 r + 6 g + b) / 10.
inline std::uint8_t GreyOf(const std::uint8_t* p) {
    return static_cast<std::uint8_t>((3 * p[0] + 6 * p[1] + p[2]) / 10);
}

class TransferFileMaker {
  public:
    // Writes the header record; null with `code` set on failure.
    static std::unique_ptr<TransferFileMaker> Create(void* context, WriteCallback callback,
                                                     std::int32_t width, std::int32_t value1,
                                                     std::int32_t value2, std::int32_t& code);
    // One band: rows of TransferRowStride(width) bytes, or null for a white band.
    std::int32_t AddBand(const std::uint8_t* rgb, std::int32_t width, std::int32_t height,
                         std::int32_t firstLine);
    std::int32_t width() const { return width_; }

  private:
    TransferFileMaker() = default;
    std::int32_t Write(const std::vector<std::uint8_t>& bytes, std::int32_t failCode);

    void* context_ = nullptr;
    WriteCallback callback_ = nullptr;
    std::int32_t width_ = 0;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> packed_;
    std::vector<std::uint8_t> record_;
};

class TransferFileReader final : public MaskSource {
  public:
    static std::unique_ptr<TransferFileReader> Open(const std::filesystem::path& file,
                                                    std::int32_t& code);
    std::int32_t ReadBand(std::int32_t width, std::int32_t firstLine, std::int32_t lines,
                          std::uint8_t* destination) override;
    std::int32_t Release() override;
    std::int32_t width() const { return width_; }

  private:
    TransferFileReader() = default;
    std::int32_t NextRow();

    UniqueFile file_;
    std::int64_t line_ = -1;  // of the row in the buffer; INT32_MAX after the last
    std::int32_t width_ = 0;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> packed_;  // a row's encoded bytes, decoded into row_
};

// The stage factory for a page with transferMode 2.
std::unique_ptr<MaskSource> OpenMask(const PageContext& page, const std::filesystem::path& file,
                                     std::int32_t& code);

}  // namespace imgprcs::band
