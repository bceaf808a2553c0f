// A library of the viewer's name that lacks the entry.
extern "C" __attribute__((visibility("default"))) int SomethingElse() {
    return 0;
}
