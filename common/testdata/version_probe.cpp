// A shared object with nothing in it but what every shared object of ours gets.
extern "C" int hvq9_version_probe() {
    return 1;
}
