// A library in the viewer's place that lacks its entry.
extern "C" __attribute__((visibility("default"))) int NotTheViewerEntry() {
    return 1;
}
