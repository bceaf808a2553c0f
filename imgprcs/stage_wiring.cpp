// Composition of the library: which stage factories the exported functions hand the engine.
// The band core brings every stage with it (separation, halftoning, the writer's page output,
// preview and transfer reader); a build without it fails every open with the band core's code.
#include "stage_wiring.h"

#if defined(HVQ9_HAVE_BAND)
#include "imgprcs/band/engine_stages.h"
#endif

namespace imgprcs {

const Stages& InstalledStages() {
    static const Stages stages = [] {
#if defined(HVQ9_HAVE_BAND)
        return band::EngineStages();
#else
        return Stages{};
#endif
    }();
    return stages;
}

}  // namespace imgprcs
