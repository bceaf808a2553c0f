// The print-data stage of the engine handle: the page output seam over the print-data writer,
// built from the handle's records, with the header's "SetupMode" read from the tools key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imgprcs/printdata_writer.h"
#include "imgprcs/stages.h"

namespace imgprcs::printdata {

// The engine handle's print-data stage over a PageWriter. The header's "SetupMode" comes from
// the model-bit-16 tools key. `picture` gives the preview builder's finished PNG; without it the
// preview record carries no picture (length 0). zlib rows are compressed on the page's workers
// beside the caller.
using PreviewPictureSource = std::function<std::vector<std::uint8_t>(PreviewBuilder&)>;
std::unique_ptr<PageOutput> MakePageOutput(const PageContext& page, std::int32_t& code,
                                           PreviewPictureSource picture = {});

}  // namespace imgprcs::printdata
