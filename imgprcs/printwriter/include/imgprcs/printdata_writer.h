// The print-data writer: one stream writer per output stream and one channel output per print
// channel, turning halftoned lines into the records of the stream through the WriteCallback; the
// page writer drives them for a page.
#pragma once

#include <cstdint>

#include "imgprcs/page_setup.h"
#include "imgprcs/page_writer.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/writer_errors.h"

namespace imgprcs::printdata {

// The values of the job records the writer needs: the members its tables name, the key colour,
// the names, the platen values and the host description.
// `setupMode` is the "SetupMode" value of the model-bit-16 tools key, read by the caller (0 when
// absent).
PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& settings,
                          std::uint32_t setupMode);

}  // namespace imgprcs::printdata
