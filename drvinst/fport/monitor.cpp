// HVQ9Fportmon.so: the file-output port monitor of the driver package.
#include "fport.h"

extern "C" const Hvq9FilePortMonitor* InitializePrintMonitor2() {
    static const Hvq9FilePortMonitor kMonitor{sizeof(Hvq9FilePortMonitor), hvfport::kMonitorName,
                                              hvfport::kPortName, hvfport::kOutputFile,
                                              hvfport::kEnvironment};
    return &kMonitor;
}
