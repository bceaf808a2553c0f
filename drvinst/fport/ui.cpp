// HVQ9Fportui.so: the settings library of the file-output port monitor.
#include "fport.h"

extern "C" const Hvq9FilePortUi* InitializePrintMonitorUI() {
    static const Hvq9FilePortUi kUi{sizeof(Hvq9FilePortUi), hvfport::kMonitorName,
                                    hvfport::kMonitorLibrary};
    return &kUi;
}
