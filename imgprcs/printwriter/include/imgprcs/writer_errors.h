// Failure codes of the print-data writers: the stream writer, the channel outputs and the page
// writer share one block of codes.
#pragma once

#include <cstdint>

namespace imgprcs::printdata {

// Failure codes of the writers and channel outputs.
inline constexpr std::int32_t kErrDestroyChannelOutput = -240;
inline constexpr std::int32_t kErrChannelOutputInvalid = -241;
inline constexpr std::int32_t kErrRowBufferMemory = -242;
inline constexpr std::int32_t kErrWhiteCodeWithoutPlane = -244;  // refused at open
inline constexpr std::int32_t kErrChannelOutputMemory = -246;    // also a row too wide
inline constexpr std::int32_t kErrCompressInvalid = -402;
inline constexpr std::int32_t kErrRasterInvalid = -408;
inline constexpr std::int32_t kErrRasterSlot = -409;
inline constexpr std::int32_t kErrRasterWrite = -410;
inline constexpr std::int32_t kErrGraphicsEndInvalid = -413;
inline constexpr std::int32_t kErrStartWrite = -415;
inline constexpr std::int32_t kErrFillerWrite = -416;
inline constexpr std::int32_t kErrPlatenWrite = -423;
inline constexpr std::int32_t kErrHeadMoveValue = -426;
inline constexpr std::int32_t kErrHeadMoveWrite = -427;
inline constexpr std::int32_t kErrCompressOnWrite = -428;
inline constexpr std::int32_t kErrCompressOffWrite = -429;
inline constexpr std::int32_t kErrTrailerInvalid = -430;
// A count, length or line number the writer computed does not fit its field: the page ends
// rather than carry a wrapped value.
inline constexpr std::int32_t kErrFieldOverflow = -431;
inline constexpr std::int32_t kErrJobName = -432;
inline constexpr std::int32_t kErrFastModeWrite = -433;
inline constexpr std::int32_t kErrGraphicsStartInvalid = -434;
inline constexpr std::int32_t kErrExtraSettingWrite = -436;
inline constexpr std::int32_t kErrDriverSettingsWrite = -437;
inline constexpr std::int32_t kErrWriterMemory = -438;
inline constexpr std::int32_t kErrLineFeedInvalid = -439;
inline constexpr std::int32_t kErrLineFeedWrite = -440;
inline constexpr std::int32_t kErrBeginPageInvalid = -442;
inline constexpr std::int32_t kErrPlatenName = -443;
inline constexpr std::int32_t kErrChecksumWrite = -444;
inline constexpr std::int32_t kErrChecksumMode = -445;
inline constexpr std::int32_t kErrFillerInvalid = -446;
inline constexpr std::int32_t kErrDriverFlagsWrite = -452;
inline constexpr std::int32_t kErrDestroyWriter = -458;
inline constexpr std::int32_t kErrEndRecordInvalid = -459;
inline constexpr std::int32_t kErrCompressMode = -460;
inline constexpr std::int32_t kErrPlatenHeightInvalid = -464;
inline constexpr std::int32_t kErrPlatenHeightWrite = -465;
inline constexpr std::int32_t kErrEndRecordWrite = -470;
inline constexpr std::int32_t kErrGraphicsStartWrite = -473;
inline constexpr std::int32_t kErrGraphicsEndWrite = -474;
inline constexpr std::int32_t kErrPrintCountWrite = -475;
inline constexpr std::int32_t kErrWithRollWrite = -476;
inline constexpr std::int32_t kErrTrailerWrite = -477;  // dot count or directory header
inline constexpr std::int32_t kErrPlatenNameData = -479;
inline constexpr std::int32_t kErrHeaderLayoutWrite = -480;
inline constexpr std::int32_t kErrHostVersionsWrite = -481;
inline constexpr std::int32_t kErrHostSystemWrite = -482;  // also a directory entry, no writer
inline constexpr std::int32_t kErrDirectoryEntry = -483;   // write failed, or flush, no writer
inline constexpr std::int32_t kErrJobNameData = -488;
inline constexpr std::int32_t kErrPreviewInvalid = -489;
inline constexpr std::int32_t kErrPreviewWrite = -490;
inline constexpr std::int32_t kErrFlushInvalid = -483;
// Codes of copies this writer never takes (records are checksummed and written from where they
// lie, the job name converts in place): kept so that every code of the block keeps its meaning.
inline constexpr std::int32_t kErrChecksumCopyMemory = -450;
inline constexpr std::int32_t kErrPlatenNameCopyMemory = -454;
inline constexpr std::int32_t kErrJobNameCopyMemory = -455;
inline constexpr std::int32_t kErrJobNameConvertMemory = -485;
inline constexpr std::int32_t kErrJobNameConvertMemory2 = -486;

}  // namespace imgprcs::printdata
