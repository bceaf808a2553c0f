// Stands in for a port monitor library in test packages: a module of ours with a version record
// and no entry of the printer-installation kind.
extern "C" int HvqStandInModule() {
    return 1;
}
