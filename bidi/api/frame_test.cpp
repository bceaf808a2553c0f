/*
 * Tests the export frame in two layers. Guard, WithPrinter and the copy helpers are called
 * directly, and then the built shared library is loaded with dlopen as a caller would load it.
 * GuardedThrow runs Guard over one thrown value and returns the resulting record. Each row of the
 * mapping table therefore checks one exception kind against its code and detail. The LoadedLibrary
 * tests compare the dynamic symbol table with the linker version map and drive the open, close,
 * free and IPv4 exports through dlsym pointers.
 */
#include "api/frame.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "testing/temp_root.h"

namespace {

using HvBidi::api::Guard;

template <class E>
hvbidi_error_tag GuardedThrow(E exception) {
    // The record starts stale, so each row shows that both fields were overwritten. -7 is the
    // failure value Guard has to return.
    hvbidi_error_tag error{12345, "stale"};
    const int result = Guard(&error, -7, [&]() -> int { throw exception; });
    EXPECT_EQ(result, -7);
    return error;
}

TEST(Frame, GuardMapsEveryExceptionKind) {
    static const char kSend[] = "Connection::Send";
    struct Row {
        hvbidi_error_tag got;
        std::int32_t code;
        const char* detail;
    };
    // Library errors keep their own code and detail. bad_alloc maps to 1007 and system_error to
    // 1010, both with no detail. Every other throw, standard or not, including an int, becomes -1
    // with the fixed detail.
    const Row rows[] = {
        {GuardedThrow(HvBidi::Error::CommunicationError(kSend)), 1011, "Connection::Send"},
        {GuardedThrow(HvBidi::Error(5)), 5, nullptr},
        {GuardedThrow(std::bad_alloc()), 1007, nullptr},
        {GuardedThrow(std::system_error(std::make_error_code(std::errc::io_error))), 1010, nullptr},
        {GuardedThrow(std::runtime_error("x")), -1, "Unexpected exception was thrown"},
        {GuardedThrow(std::logic_error("attempted to open USB for network printer")), -1,
         "Unexpected exception was thrown"},
        {GuardedThrow(42), -1, "Unexpected exception was thrown"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.got.code, row.code);
        if (row.detail == nullptr) {
            EXPECT_EQ(row.got.detail, nullptr);
        } else {
            EXPECT_STREQ(row.got.detail, row.detail);
        }
    }
}

TEST(Frame, SuccessClearsTheRecordAndANullRecordIsAccepted) {
    hvbidi_error_tag error{1003, "stale"};
    EXPECT_EQ(Guard(&error, 0, [] { return 9; }), 9);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);
    // A null record is accepted: the exception is still caught, and only the failure value -1
    // reports it.
    EXPECT_EQ(Guard(nullptr, -1, []() -> int { throw HvBidi::Error::InvalidReply(); }), -1);
}

TEST(Frame, NullHandleIsReportedWithoutRunningTheBody) {
    hvbidi_error_tag error{};
    bool ran = false;
    // The body would set ran. A null handle has to be answered with 1000 and detail printer before
    // the body is reached.
    const int r = HvBidi::api::WithPrinter(nullptr, &error, -1, [&](HvBidi::Printer&) {
        ran = true;
        return 1;
    });
    EXPECT_EQ(r, -1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
}

TEST(Frame, InvalidUtf8InADocumentIsUnexpected) {
    hvbidi_error_tag error{};
    const char* text = Guard(&error, static_cast<const char*>(nullptr), [] {
        // The value holds bytes that are not valid UTF-8, so dump throws inside Guard and the
        // catch-all path gives -1.
        return HvBidi::api::CopyDocument(nlohmann::json{{"name", std::string("\xff\xfe")}});
    });
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(error.code, -1);
    EXPECT_STREQ(error.detail, "Unexpected exception was thrown");
}

TEST(Frame, DocumentsAreCompactWithSortedKeys) {
    // nlohmann::json keeps object keys in a sorted map, so b, given first, still prints after a.
    // dump with no indent leaves no spaces.
    const char* text = HvBidi::api::CopyDocument(nlohmann::json{{"b", 1}, {"a", "é"}});
    EXPECT_STREQ(text, "{\"a\":\"é\",\"b\":1}");
    hvbidi_free_string(text);
    // An empty span gives size 0 but a non-null block, and that block still has to be freed.
    const hvbidi_bytes empty = HvBidi::api::CopyBytes({});
    EXPECT_EQ(empty.size, 0u);
    EXPECT_NE(empty.data, nullptr);
    hvbidi_free_bytes(empty.data);
    const std::uint8_t raw[] = {1, 2, 3};
    hvbidi_eeprom_block* block = HvBidi::api::NewEepromBlock(-1, 7, raw);
    EXPECT_EQ(block->size, 3u);
    EXPECT_EQ(block->data[2], 3);
    EXPECT_EQ(block->header1, -1);
    hvbidi_free_eeprom_block_data(block);
}

// The shared library, loaded as a caller would.
class LoadedLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NODELETE keeps the library mapped after dlclose, so state it sets up on load
        // survives between tests.
        handle_ = dlopen(HVBIDIPRV_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_)
            dlclose(handle_);
    }
    template <class F>
    F* Get(const char* name) {
        void* sym = dlsym(handle_, name);
        EXPECT_NE(sym, nullptr) << name;
        return reinterpret_cast<F*>(sym);
    }
    void* handle_ = nullptr;
};

TEST_F(LoadedLibrary, ExportsExactlyTheMapAndNothingElse) {
    std::set<std::string> mapped;
    std::ifstream map(std::string(HVBIDIPRV_MAP));
    // Keeps only symbol lines of the version map. It skips blank lines, lines not ending in a
    // semicolon, and any line with a colon or closing brace, such as global: or };. It then strips
    // the indent and the semicolon.
    for (std::string line; std::getline(map, line);) {
        const auto a = line.find_first_not_of(" \t");
        if (a == std::string::npos || line.back() != ';' ||
            line.find_first_of(":}") != std::string::npos)
            continue;
        mapped.insert(line.substr(a, line.size() - 1 - a));
    }
    // A bare * entry is a wildcard, not a symbol.
    mapped.erase("*");
    ASSERT_FALSE(mapped.empty());
    std::set<std::string> exported;
    FILE* nm = popen("nm -D --defined-only " HVBIDIPRV_PATH, "r");
    ASSERT_NE(nm, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, nm)) {
        std::istringstream in(buf);
        std::string addr, type, name;
        // Only code symbols, strong T and weak W, are collected. Data symbols are ignored.
        if (in >> addr >> type >> name && (type == "T" || type == "W"))
            exported.insert(name);
    }
    pclose(nm);
    // The map and the exports have to match in both directions. dlsym then confirms that each
    // mapped name resolves.
    EXPECT_EQ(exported, mapped);
    for (const auto& name : mapped) {
        EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
    }
}

TEST_F(LoadedLibrary, OpenCloseAndFreeFollowTheFrame) {
    hvtest::TempRoot root;
    auto* open = Get<hvbidi_printer_tag*(const char*, hvbidi_error_tag*)>("hvbidi_open_printer");
    auto* open_net =
        Get<hvbidi_printer_tag*(const char*, hvbidi_error_tag*)>("hvbidi_open_network_printer");
    auto* close = Get<void(hvbidi_printer_tag*)>("hvbidi_close_printer");
    auto* free_string = Get<void(const void*)>("hvbidi_free_string");
    auto* free_block = Get<void(hvbidi_eeprom_block*)>("hvbidi_free_eeprom_block_data");
    auto* ipv4 = Get<hvbidi_ipv4_address_tag(hvbidi_printer_tag*, hvbidi_error_tag*)>(
        "hvbidi_fetch_ipv4_address");

    hvbidi_error_tag error{};
    // A null name is refused with 1000 and detail printer_name. The network open also accepts a
    // null error record.
    EXPECT_EQ(open(nullptr, &error), nullptr);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer_name");
    EXPECT_EQ(open_net(nullptr, nullptr), nullptr);

    // Nothing is looked up at open: an unknown name gives a handle.
    hvbidi_printer_tag* printer = open("No Such Printer", &error);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);

    // The IPv4 export always fails with -1 and the detail not implemented, and returns a zero
    // address.
    const hvbidi_ipv4_address_tag addr = ipv4(printer, &error);
    EXPECT_EQ(error.code, -1);
    EXPECT_STREQ(error.detail, "not implemented");
    EXPECT_EQ(addr.value64, 0u);
    EXPECT_EQ(addr.value32, 0u);

    close(printer);
    // close and both free exports accept null.
    close(nullptr);
    free_string(nullptr);
    free_block(nullptr);
}

}  // namespace
