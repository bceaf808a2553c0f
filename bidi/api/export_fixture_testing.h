// Test fixture for export tests: the shared library loaded as a caller loads it and a handle on
// a fake printer at its own loopback address.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hvbidi.h"
#include "hvtest/fake_printer.h"

namespace hvtest::exports {

// Loaded once per process and never closed: what the library sets up when it is loaded stays
// reachable, as it does in a real caller.
class Library {
  public:
    static const Library& Shared() {
        static const Library* library = new Library();
        return *library;
    }

    Library() : handle_(dlopen(HVBIDIPRV_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        if (handle_ == nullptr) {
            ADD_FAILURE() << dlerror();
        }
    }
    ~Library() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The export of that name with the given type; a missing export throws, failing the test.
    template <class F>
    F* Get(const char* name) const {
        void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("no export ") + name);
        }
        return reinterpret_cast<F*>(symbol);
    }

  private:
    void* handle_;
};

inline hvtest::Reply Answer(std::vector<hvtest::Record> records) {
    hvtest::Reply reply;
    reply.records = std::move(records);
    return reply;
}

class Fixture : public testing::Test {
  protected:
    Fixture() {
        hvbidi_error_tag error{};
        handle_ = lib_.Get<decltype(::hvbidi_open_network_printer)>("hvbidi_open_network_printer")(
            printer_.address().c_str(), &error);
        EXPECT_NE(handle_, nullptr);
    }
    ~Fixture() override {
        lib_.Get<decltype(::hvbidi_close_printer)>("hvbidi_close_printer")(handle_);
    }

    // The records of the last request the printer received.
    std::vector<hvtest::Record> LastRecords() const {
        const auto requests = printer_.requests();
        return requests.empty() ? std::vector<hvtest::Record>{} : requests.back().records;
    }

    const Library& lib_ = Library::Shared();
    hvtest::FakePrinter printer_;
    hvbidi_printer_tag* handle_ = nullptr;
};

}  // namespace hvtest::exports

// Calls an export by name with the type the public header declares; needs `lib` in scope.
#define CALL(name, ...) lib.Get<decltype(::name)>(#name)(__VA_ARGS__)
