// The network configuration exports end to end against a fake printer on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hvbidi.h"
#include "testing/export_testing.h"

namespace {

using hvtest::Bytes;
using hvtest::RecordBuilder;
using hvtest::api::Answer;

// Uses the shared export fixture, which supplies lib_, printer_, handle_ and LastRecords.
class NetworkExports : public hvtest::api::Fixture {
  protected:
    // Expected request for a network update: the tag-22 record of eight zeros, then the command's
    // record.
    std::vector<hvtest::Record> Sent(std::uint16_t tag, Bytes payload) const {
        return {{22, Bytes(8, 0)}, {tag, std::move(payload)}};
    }
};

TEST_F(NetworkExports, UpdatesSendTheirPayloads) {
    const auto& lib = lib_;
    // Each update tag gets a persistent answer under its reply tag: a four-byte result 0 and four
    // zeros, eight bytes in all.
    printer_.On(76, Answer({RecordBuilder(65).Result(0).Zeros(4)}));
    printer_.On(65, Answer({RecordBuilder(45).Result(0).Zeros(4)}));
    printer_.On(74, Answer({RecordBuilder(63).Result(0).Zeros(4)}));
    // Prefilled so that each success must overwrite it.
    hvbidi_error_tag error{-5, "stale"};

    CALL(hvbidi_update_ip_address_configuration, handle_, 1, &error);
    EXPECT_EQ(error.code, 0);
    // Configuration 1 travels as 00 00 00 01, most significant byte first, followed by four zeros.
    EXPECT_EQ(LastRecords(), Sent(76, {0, 0, 0, 1, 0, 0, 0, 0}));

    // Exactly the caller's twelve bytes, read from a block of that size.
    auto block = std::make_unique<unsigned char[]>(12);
    // Copied into a heap block of exactly 12 bytes, so a read past the twelfth byte leaves the
    // allocation.
    const unsigned char settings[12] = {0xC0, 0xA8, 0,    0x0A, 0xFF, 0xFF,
                                        0xFF, 0,    0xC0, 0xA8, 0,    0xFE};
    std::memcpy(block.get(), settings, 12);
    CALL(hvbidi_update_ipv4_address, handle_, block.get(), &error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(LastRecords(), Sent(65, Bytes(settings, settings + 12)));

    // Host names go into a 32-byte field. An empty name gives 32 zeros and a short one is
    // zero-padded. A 35-character name is cut to its first 32 bytes with no terminator.
    struct Name {
        const char* text;
        Bytes field;
    } names[] = {
        {"", Bytes(32, 0)},
        {"hvq-9",
         [] {
             Bytes b{'h', 'v', 'q', '-', '9'};
             b.resize(32, 0);
             return b;
         }()},
        {"0123456789abcdef0123456789abcdefXYZ",
         Bytes(std::string_view("0123456789abcdef0123456789abcdef").begin(),
               std::string_view("0123456789abcdef0123456789abcdef").end())},
    };
    for (const Name& n : names) {
        CALL(hvbidi_update_hostname, handle_, n.text, &error);
        EXPECT_EQ(error.code, 0) << n.text;
        EXPECT_EQ(LastRecords(), Sent(74, n.field)) << n.text;
    }
}

TEST_F(NetworkExports, RefusedArgumentsSendNothing) {
    const auto& lib = lib_;
    const std::size_t before = printer_.connections();
    hvbidi_error_tag error{};
    // Values 2, 5 and -1 are refused with 1000; the connection count compared at the end covers
    // these calls and both null arguments.
    for (const int value : {2, 5, -1}) {
        CALL(hvbidi_update_ip_address_configuration, handle_, value, &error);
        EXPECT_EQ(error.code, 1000) << value;
    }
    CALL(hvbidi_update_ipv4_address, handle_, nullptr, &error);
    EXPECT_EQ(error.code, 1000);
    CALL(hvbidi_update_hostname, handle_, nullptr, &error);
    EXPECT_EQ(error.code, 1000);
    // A refused null argument leaves the detail null, unlike a null handle.
    EXPECT_EQ(error.detail, nullptr);
    EXPECT_EQ(printer_.connections(), before);
}

TEST_F(NetworkExports, FetchedConfiguration) {
    const auto& lib = lib_;
    // Each case gives the printer's answer, the value the export must return and the code it must
    // report.
    struct Case {
        const char* name;
        hvtest::Record answer;
        std::int32_t result;
        std::int32_t code;
    } cases[] = {
        {"automatic", RecordBuilder(66).Result(0).BE32(1), 1, 0},
        {"manual", RecordBuilder(66).Result(0).BE32(0).Zeros(8), 0, 0},
        {"printer error", RecordBuilder(66).Result(7).BE32(1), 0, 7},
        {"value 2", RecordBuilder(66).Result(0).BE32(2), 0, 1000},
        // Too short to hold the value: not a manual setting reported as success.
        {"4 bytes", RecordBuilder(66).Result(0), 0, 1006},
        {"other tag", RecordBuilder(65).Result(0).BE32(1), 0, 1006},
    };
    for (const Case& c : cases) {
        // Each answer to tag 77 is scripted once; whenever the code is nonzero, the export returns
        // 0.
        printer_.Once(77, Answer({c.answer}));
        hvbidi_error_tag error{-5, "stale"};
        EXPECT_EQ(CALL(hvbidi_fetch_ip_address_configuration, handle_, &error), c.result) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.detail, nullptr) << c.name;
    }
    // The last request, from the final case, is tag 22 followed by tag 77 with eight zero bytes.
    EXPECT_EQ(LastRecords(), (std::vector<hvtest::Record>{{22, Bytes(8, 0)}, {77, Bytes(8, 0)}}));
}

TEST_F(NetworkExports, FetchedHostname) {
    const auto& lib = lib_;
    struct Case {
        const char* name;
        hvtest::Record answer;
        const char* text;  // null: no result
        std::int32_t code;
    } cases[] = {
        {"ten bytes", RecordBuilder(64).Result(0).FixedText("printer-10", 32), "printer-10", 0},
        {"empty", RecordBuilder(64).Result(0).Zeros(32), "", 0},
        {"full field",
         RecordBuilder(64).Result(0).FixedText("0123456789abcdef0123456789abcdef", 32),
         "0123456789abcdef0123456789abcdef", 0},
        {"35 bytes", RecordBuilder(64).Result(0).Zeros(31), nullptr, 1006},
        {"printer error", RecordBuilder(64).Result(3).Zeros(32), nullptr, 3},
    };
    // Answers are a four-byte result followed by a 32-byte field. A full field yields all 32
    // characters, while 4 + 31 = 35 bytes gives 1006 and no text.
    for (const Case& c : cases) {
        printer_.Once(75, Answer({c.answer}));
        hvbidi_error_tag error{-5, "stale"};
        const char* text = CALL(hvbidi_fetch_hostname, handle_, &error);
        EXPECT_EQ(error.code, c.code) << c.name;
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << c.name;
        } else {
            ASSERT_NE(text, nullptr) << c.name;
            EXPECT_STREQ(text, c.text) << c.name;
            // Each returned text is released through hvbidi_free_string.
            CALL(hvbidi_free_string, text);
        }
    }
}

// Every export given a null handle reports detail "printer"; error is reset between calls so each
// detail is freshly written, and the configuration fetch returns 0.
TEST_F(NetworkExports, ANullHandleIsRefused) {
    const auto& lib = lib_;
    hvbidi_error_tag error{};
    EXPECT_EQ(CALL(hvbidi_fetch_hostname, nullptr, &error), nullptr);
    EXPECT_STREQ(error.detail, "printer");
    error = {};
    EXPECT_EQ(CALL(hvbidi_fetch_ip_address_configuration, nullptr, &error), 0);
    EXPECT_STREQ(error.detail, "printer");
    error = {};
    CALL(hvbidi_update_hostname, nullptr, "x", &error);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
}

}  // namespace
