// The stages this build of the library contains, as factories for the engine handle.
#pragma once

#include "imgprcs/stages.h"

namespace imgprcs {

// The factories of the stages linked into this library; a missing stage stays empty, and an
// open that needs it fails with that stage's code.
const Stages& InstalledStages();

}  // namespace imgprcs
