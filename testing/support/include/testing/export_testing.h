// Test helpers for the exports: the shared library loaded as a caller loads it, its functions
// looked up by name, and a handle on a fake printer over loopback TCP.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hvbidi.h"
#include "testing/fake_printer.h"
#include "testing/snmpd.h"
#include "testing/temp_root.h"

namespace hvtest::api {

// Loaded once per process and never closed: what the library sets up when it is loaded stays
// reachable, as it does in a real caller.
class Library {
  public:
    static const Library& Shared() {
        static const Library* library = new Library();
        return *library;
    }

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // The export of that name with the given type; a missing export throws, failing the test.
    template <class F>
    F* Get(const std::string& name) const {
        void* symbol = handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
        if (symbol == nullptr) {
            throw std::runtime_error("no export " + name);
        }
        return reinterpret_cast<F*>(symbol);
    }

  private:
    Library() : handle_(dlopen(HVBIDIPRV_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        if (handle_ == nullptr) {
            ADD_FAILURE() << dlerror();
        }
    }
    void* handle_;
};

// The code of a reply that is missing, short or not what was asked for.
inline constexpr std::int32_t kInvalidReply = 1006;

// One export called by a row of a test table, on this handle and error record.
using ExportCall = std::function<void(const Library&, hvbidi_printer_tag*, hvbidi_error_tag*)>;

// The printer's answer to one request: these records, no fault.
inline hvtest::Reply Answer(std::vector<hvtest::Record> records) {
    hvtest::Reply reply;
    reply.records = std::move(records);
    return reply;
}

using DocumentFn = const char*(hvbidi_printer_tag*, hvbidi_error_tag*);
using BytesFn = hvbidi_bytes(hvbidi_printer_tag*, hvbidi_error_tag*);
using FreeFn = void(const void*);

// What one export call gave back.
struct Outcome {
    std::int32_t code = 0;
    const char* detail = nullptr;
    bool null_result = true;
    std::string text;
    std::vector<std::uint8_t> bytes;
};

// A library handle on a fake printer at its own loopback address, opened by network address.
class Fixture : public testing::Test {
  protected:
    Fixture() {
        hvbidi_error_tag error{};
        handle_ = lib_.Get<decltype(::hvbidi_open_network_printer)>("hvbidi_open_network_printer")(
            printer_.address().c_str(), &error);
        EXPECT_NE(handle_, nullptr);
    }
    ~Fixture() override { Close(handle_); }

    void Close(hvbidi_printer_tag* handle) const {
        lib_.Get<decltype(::hvbidi_close_printer)>("hvbidi_close_printer")(handle);
    }

    // The records of the last request the printer received.
    std::vector<hvtest::Record> LastRecords() const {
        const auto requests = printer_.requests();
        return requests.empty() ? std::vector<hvtest::Record>{} : requests.back().records;
    }

    hvtest::TempRoot root_;
    const Library& lib_ = Library::Shared();
    hvtest::FakePrinter printer_;
    hvtest::NoDeviceIdAgent snmp_{printer_.address()};
    hvbidi_printer_tag* handle_ = nullptr;
};

// The fixture with the outcome of a document or byte-buffer export, its result released.
class ExportFixture : public Fixture {
  protected:
    Outcome Document(const std::string& name, hvbidi_printer_tag* handle) {
        Outcome o;
        hvbidi_error_tag error{4242, "stale"};
        const char* text = lib_.Get<DocumentFn>(name)(handle, &error);
        o.code = error.code;
        o.detail = error.detail;
        o.null_result = text == nullptr;
        if (text != nullptr) {
            o.text = text;
            lib_.Get<FreeFn>("hvbidi_free_string")(text);
        }
        return o;
    }
    Outcome Document(const std::string& name) { return Document(name, handle_); }

    Outcome Raw(const std::string& name, hvbidi_printer_tag* handle) {
        Outcome o;
        hvbidi_error_tag error{4242, "stale"};
        const hvbidi_bytes b = lib_.Get<BytesFn>(name)(handle, &error);
        o.code = error.code;
        o.detail = error.detail;
        o.null_result = b.data == nullptr;
        if (b.data != nullptr) {
            o.bytes.assign(b.data, b.data + b.size);
            lib_.Get<FreeFn>("hvbidi_free_bytes")(b.data);
        } else {
            EXPECT_EQ(b.size, 0u) << name;
        }
        return o;
    }
    Outcome Raw(const std::string& name) { return Raw(name, handle_); }
};

}  // namespace hvtest::api

// Calls an export by name with the type the public header declares; needs `lib` in scope.
#define CALL(name, ...) lib.Get<decltype(::name)>(#name)(__VA_ARGS__)
