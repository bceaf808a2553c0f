// Result codes of the image-processing engine: 0 is success, a failure is negative and lies in
// the block of the stage that met it. Stages define their own codes inside their block.
#pragma once

#include <cstdint>

namespace imgprcs {

inline constexpr std::int32_t kOk = 0;

// One block of codes per stage, both ends included (first is the larger, i.e. closer to 0).
struct CodeBlock {
    std::int32_t first;
    std::int32_t last;
    const char* stage;
    constexpr bool Contains(std::int32_t code) const { return code <= first && code >= last; }
};

inline constexpr CodeBlock kEngineBlock{-20, -29, "engine interface and page set-up"};
inline constexpr CodeBlock kBandBlock{-40, -54, "band pipeline"};
inline constexpr CodeBlock kSeparationBlock{-61, -69, "separation stage"};
inline constexpr CodeBlock kCalibrationBlock{-100, -107, "calibration"};
inline constexpr CodeBlock kInkLimitBlock{-120, -124, "ink limit"};
inline constexpr CodeBlock kHalftoneBlock{-140, -161, "halftoning"};
inline constexpr CodeBlock kLineSetBlock{-221, -230, "plane line sets"};
// Channel outputs of the writer use -240 to -246 beside the stream writers' -401 to -499.
inline constexpr CodeBlock kChannelOutputBlock{-240, -246, "channel outputs"};
inline constexpr CodeBlock kWriterBlock{-401, -499, "writers and stream"};
inline constexpr CodeBlock kImproveBlock{-500, -506, "improve table"};
inline constexpr CodeBlock kAutoSettingBlock{-521, -522, "AutoSetting"};
inline constexpr CodeBlock kWhiteBlock{-540, -553, "white plane and white tables"};
inline constexpr CodeBlock kLutBlock{-700, -719, "LUT and chroma"};  // and the single code -605
inline constexpr std::int32_t kLutSingleCode = -605;
inline constexpr CodeBlock kTransferBlock{-850, -881, "transfer files"};
inline constexpr CodeBlock kConverterBlock{-900, -902, "separation converter"};

inline constexpr CodeBlock kCodeBlocks[] = {
    kEngineBlock,      kBandBlock,    kSeparationBlock,    kCalibrationBlock, kInkLimitBlock,
    kHalftoneBlock,    kLineSetBlock, kChannelOutputBlock, kWriterBlock,      kImproveBlock,
    kAutoSettingBlock, kWhiteBlock,   kLutBlock,           kTransferBlock,    kConverterBlock,
};

// The block a code belongs to; nullptr for 0, positive values and codes outside every block.
constexpr const CodeBlock* BlockOf(std::int32_t code) {
    if (code == kLutSingleCode) {
        return &kCodeBlocks[12];
    }
    for (const CodeBlock& b : kCodeBlocks) {
        if (b.Contains(code)) {
            return &b;
        }
    }
    return nullptr;
}

// Engine interface and page set-up.
inline constexpr std::int32_t kErrCloseBadHandle = -20;    // close: handle is 0 or -1
inline constexpr std::int32_t kErrBandBadHandle = -21;     // band: handle is 0 or -1
inline constexpr std::int32_t kErrBandHeader = -22;        // band: header missing, width is not the
                                                           // page width, height out of range
inline constexpr std::int32_t kErrEndPageBadHandle = -23;  // page end: handle is 0 or -1
inline constexpr std::int32_t kErrOpenNoMemory = -24;      // open: no memory for the handle
inline constexpr std::int32_t kErrOpenNoOutput =
    -25;  // open: first writer or channel output missing
inline constexpr std::int32_t kErrNoWhitePass = -26;   // open: no white pass entry matches the
                                                       // settings (also a negative whiteness or a
                                                       // mask ceiling index outside its list)
inline constexpr std::int32_t kErrOpenArgument = -27;  // open: no settings or callback, page width
                                                       // out of range, unterminated text field
inline constexpr std::int32_t kErrTooManyStreams = -28;  // open: the channels need a fifth stream
inline constexpr std::int32_t kErrRasterFile = -29;      // open: raw ink raster cannot be read or
                                                         // its path/size is refused

// Plane line sets.
inline constexpr std::int32_t kErrLineSetNull = -221;         // free: no set
inline constexpr std::int32_t kErrLineCopyNullSource = -225;  // copy: no source line
inline constexpr std::int32_t kErrLineCopyMismatch =
    -228;  // copy: plane count, width or depth differ
inline constexpr std::int32_t kErrLineCopyNullDest = -229;  // copy: no destination line
inline constexpr std::int32_t kErrLineSetNoMemory = -230;   // band: no memory for band buffers

// What the open reports when a stage it needs is not part of this build: the code of that
// stage's own "could not be made" failure, never a success.
inline constexpr std::int32_t kErrMissingBandCore = -47;         // line processor not made
inline constexpr std::int32_t kErrMissingAutoSetting = -522;     // AutoSetting cannot be applied
inline constexpr std::int32_t kErrMissingTransferReader = -851;  // mask file cannot be read
inline constexpr std::int32_t kErrMissingPreview = -489;         // preview record cannot be made

}  // namespace imgprcs
