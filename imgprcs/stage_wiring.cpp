// Composition of the library: which stage factories the exported functions hand the engine.
// The band core plugs its line processor and the print-data writer's page output in here, each
// under the HVQ9_HAVE_<STAGE> switch that the build sets when the stage library is linked.
#include "stage_wiring.h"

namespace imgprcs {

const Stages& InstalledStages() {
    static const Stages stages = [] {
        Stages s;
        // No stage adapter is wired yet: every open fails with the band core's code until the
        // band core connects separation, halftoning and the writer here.
        return s;
    }();
    return stages;
}

}  // namespace imgprcs
