// The engine's full set of stages: AutoSetting, the band core, the print-data output with the
// PNG preview, and the transfer-mask reader, as the library's exports use them.
#pragma once

#include <cstdint>

#include "imgprcs/band/line_processor.h"
#include "imgprcs/stages.h"

namespace imgprcs::band {

Stages EngineStages(Options options = {});

// Where the page output writes: the caller's callback and context (the transfer-file maker
// writes through them on stream 0). False for an output these stages did not make.
bool CallbackOf(PageOutput* output, void*& context, WriteCallback& callback);

}  // namespace imgprcs::band
