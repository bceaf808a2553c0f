// Test helpers for the exports: the shared library loaded as a caller loads it, its functions
// looked up by name, and a handle on a fake printer over loopback TCP.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hvbidi.h"
#include "hvtest/fake_printer.h"

namespace hvtest::api {

class Library {
  public:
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

    // The export of that name with the given type; a missing export fails the test.
    template <class F>
    F* Get(const std::string& name) const {
        void* symbol = handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
        if (symbol == nullptr) {
            ADD_FAILURE() << "no export " << name;
        }
        return reinterpret_cast<F*>(symbol);
    }

  private:
    void* handle_;
};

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
class ExportFixture : public testing::Test {
  protected:
    ExportFixture() {
        open_ = lib_.Get<hvbidi_printer_tag*(const char*, hvbidi_error_tag*)>(
            "hvbidi_open_network_printer");
        close_ = lib_.Get<void(hvbidi_printer_tag*)>("hvbidi_close_printer");
        free_string_ = lib_.Get<FreeFn>("hvbidi_free_string");
        free_bytes_ = lib_.Get<FreeFn>("hvbidi_free_bytes");
        hvbidi_error_tag error{};
        if (open_ != nullptr) {
            handle_ = open_(printer_.address().c_str(), &error);
        }
        EXPECT_NE(handle_, nullptr);
    }
    ~ExportFixture() override {
        if (handle_ != nullptr && close_ != nullptr) {
            close_(handle_);
        }
    }

    Outcome Document(const std::string& name, hvbidi_printer_tag* handle) {
        Outcome o;
        hvbidi_error_tag error{4242, "stale"};
        auto* fn = lib_.Get<DocumentFn>(name);
        if (fn == nullptr) {
            o.code = -4242;
            return o;
        }
        const char* text = fn(handle, &error);
        o.code = error.code;
        o.detail = error.detail;
        o.null_result = text == nullptr;
        if (text != nullptr) {
            o.text = text;
            free_string_(text);
        }
        return o;
    }
    Outcome Document(const std::string& name) { return Document(name, handle_); }

    Outcome Raw(const std::string& name, hvbidi_printer_tag* handle) {
        Outcome o;
        hvbidi_error_tag error{4242, "stale"};
        auto* fn = lib_.Get<BytesFn>(name);
        if (fn == nullptr) {
            o.code = -4242;
            return o;
        }
        const hvbidi_bytes b = fn(handle, &error);
        o.code = error.code;
        o.detail = error.detail;
        o.null_result = b.data == nullptr;
        if (b.data != nullptr) {
            o.bytes.assign(b.data, b.data + b.size);
            free_bytes_(b.data);
        } else {
            EXPECT_EQ(b.size, 0u) << name;
        }
        return o;
    }
    Outcome Raw(const std::string& name) { return Raw(name, handle_); }

    Library lib_;
    hvtest::FakePrinter printer_;
    hvbidi_printer_tag* (*open_)(const char*, hvbidi_error_tag*) = nullptr;
    void (*close_)(hvbidi_printer_tag*) = nullptr;
    FreeFn* free_string_ = nullptr;
    FreeFn* free_bytes_ = nullptr;
    hvbidi_printer_tag* handle_ = nullptr;
};

}  // namespace hvtest::api
