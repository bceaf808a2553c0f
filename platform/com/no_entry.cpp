// A shared object without the server entry points, for the loader's refusal.
extern "C" int hvq9NotAServer() {
    return 1;
}
