// The fake printer as the tools meet it through the communication library's exports: what one
// connection writes, the next one reads back, for as long as the printer runs, also when
// connections overlap; and a firmware update leaves the printer reporting the versions sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hvbidi.h"
#include "testing/fake_printer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace {

using hvtest::RecordBuilder;

// One printer of the tools' kind: opened by spooler name, one call, closed again.
class Session {
  public:
    explicit Session(const std::string& name) : printer_(hvbidi_open_printer(name.c_str(), &e_)) {}
    ~Session() {
        if (printer_ != nullptr) {
            hvbidi_close_printer(printer_);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    hvbidi_printer_tag* get() const { return printer_; }
    hvbidi_error_tag* error() { return &e_; }
    // A JSON document the library returned, released; null on failure.
    nlohmann::json Document(const char* text) const {
        if (text == nullptr) {
            return nullptr;
        }
        nlohmann::json document = nlohmann::json::parse(text);
        hvbidi_free_string(text);
        return document;
    }

  private:
    hvbidi_error_tag e_{};
    hvbidi_printer_tag* printer_;
};

class KeptState : public ::testing::Test {
  protected:
    void SetUp() override {
        hvtest::LoadPrinterState(printer_.script());
        ASSERT_TRUE(hvtest::AddSpoolerPrinter(kName, hvtest::TcpPort(printer_.address())));
    }
    // Runs one call on a session of its own; the error code.
    int Call(const std::function<void(Session&)>& call) {
        Session s(kName);
        if (s.get() == nullptr) {
            return s.error()->code == 0 ? -1 : s.error()->code;
        }
        call(s);
        return s.error()->code;
    }
    nlohmann::json Fetch(const char* (*fetch)(hvbidi_printer_tag*, hvbidi_error_tag*)) {
        nlohmann::json document;
        const int code =
            Call([&](Session& s) { document = s.Document(fetch(s.get(), s.error())); });
        EXPECT_EQ(code, 0);
        return document;
    }

    static constexpr const char* kName = "HVQ-9 Shop";
    hvtest::TempRoot root_;
    hvtest::FakePrinter printer_;
};

hvbidi_circulation_schedule_tag SixTimes(std::uint8_t minute) {
    hvbidi_circulation_schedule_tag s{};
    s.count = 6;
    const std::uint8_t hours[] = {22, 3, 7, 11, 15, 19};
    for (std::size_t i = 0; i < 6; ++i) {
        s.entries[i] = {hours[i], minute, i % 2 == 0 ? 2 : 1};
    }
    return s;
}

nlohmann::json SixTimesDocument(const std::string& minute) {
    return {{"03:" + minute, "normal"}, {"07:" + minute, "long"},   {"11:" + minute, "normal"},
            {"15:" + minute, "long"},   {"19:" + minute, "normal"}, {"22:" + minute, "long"}};
}

// Each setting the tools write, read back by a later session on a connection of its own.
TEST_F(KeptState, WhatOneSessionWritesTheNextReadsBack) {
    const nlohmann::json resting = Fetch(hvbidi_fetch_circulation_schedule);
    EXPECT_EQ(resting, (nlohmann::json{{"06:30", "normal"}, {"18:05", "long"}}));

    const hvbidi_circulation_schedule_tag six = SixTimes(40);
    ASSERT_EQ(
        Call([&](Session& s) { hvbidi_update_circulation_schedule(s.get(), &six, s.error()); }), 0);
    const std::size_t written = printer_.connections();
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule), SixTimesDocument("40"));
    EXPECT_GT(printer_.connections(), written);  // read on a connection of its own
    // Still there for a third session, and the next write takes its place.
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule), SixTimesDocument("40"));
    const hvbidi_circulation_schedule_tag none{};
    ASSERT_EQ(
        Call([&](Session& s) { hvbidi_update_circulation_schedule(s.get(), &none, s.error()); }),
        0);
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule), nlohmann::json::object());

    hvbidi_humidify_schedule_tag week{};
    week.count = 7;
    for (std::uint8_t d = 0; d < 7; ++d) {
        week.entries[d] = {d, static_cast<std::uint8_t>(8 + d), 15, 255, 255};
    }
    ASSERT_EQ(Call([&](Session& s) { hvbidi_update_humidify_schedule(s.get(), &week, s.error()); }),
              0);
    EXPECT_EQ(Fetch(hvbidi_fetch_humidify_schedule), (nlohmann::json{{"0", "08:15,"},
                                                                     {"1", "09:15,"},
                                                                     {"2", "10:15,"},
                                                                     {"3", "11:15,"},
                                                                     {"4", "12:15,"},
                                                                     {"5", "13:15,"},
                                                                     {"6", "14:15,"}}));

    ASSERT_EQ(Call([](Session& s) { hvbidi_update_humidify_extension(s.get(), 3, s.error()); }), 0);
    int extension = 0;
    ASSERT_EQ(
        Call([&](Session& s) { extension = hvbidi_fetch_humidify_extension(s.get(), s.error()); }),
        0);
    EXPECT_EQ(extension, 3);

    ASSERT_EQ(Call([](Session& s) { hvbidi_update_hostname(s.get(), "dtg-line-2", s.error()); }),
              0);
    std::string hostname;
    ASSERT_EQ(Call([&](Session& s) {
                  const char* text = hvbidi_fetch_hostname(s.get(), s.error());
                  if (text != nullptr) {
                      hostname = text;
                      hvbidi_free_string(text);
                  }
              }),
              0);
    EXPECT_EQ(hostname, "dtg-line-2");

    ASSERT_EQ(
        Call([](Session& s) { hvbidi_update_ip_address_configuration(s.get(), 0, s.error()); }), 0);
    std::int32_t configuration = -1;
    ASSERT_EQ(Call([&](Session& s) {
                  configuration = hvbidi_fetch_ip_address_configuration(s.get(), s.error());
              }),
              0);
    EXPECT_EQ(configuration, 0);

    // The network settings land where the tools read them in the EEPROM block.
    const unsigned char ipv4[12] = {192, 168, 7, 20, 255, 255, 255, 0, 192, 168, 7, 1};
    ASSERT_EQ(Call([&](Session& s) { hvbidi_update_ipv4_address(s.get(), ipv4, s.error()); }), 0);
    std::vector<unsigned char> block;
    ASSERT_EQ(Call([&](Session& s) {
                  hvbidi_eeprom_block* b = hvbidi_load_eeprom_block_data(s.get(), 1, s.error());
                  if (b != nullptr) {
                      block.assign(b->data, b->data + b->size);
                      hvbidi_free_eeprom_block_data(b);
                  }
              }),
              0);
    ASSERT_GE(block.size(), 72u);
    EXPECT_EQ(std::memcmp(block.data() + 60, ipv4, sizeof ipv4), 0);

    ASSERT_EQ(Call([](Session& s) { hvbidiprv_update_serial_number(s.get(), "SN-77", s.error()); }),
              0);
    const nlohmann::json ids = Fetch(hvbidi_fetch_identifiers);
    EXPECT_EQ(ids.value("serial_number", ""), "SN-77");
    EXPECT_EQ(ids.value("digits_18_code", ""), std::string(hvtest::kRestingCode18));

    EXPECT_TRUE(printer_.errors().empty());
}

// A write the printer refuses leaves what it reported before.
TEST_F(KeptState, ARefusedWriteIsNotKept) {
    const hvbidi_circulation_schedule_tag six = SixTimes(10);
    printer_.Once(130, {{RecordBuilder(82).Result(7).Zeros(12)}, {}});
    EXPECT_EQ(
        Call([&](Session& s) { hvbidi_update_circulation_schedule(s.get(), &six, s.error()); }), 7);
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule),
              (nlohmann::json{{"06:30", "normal"}, {"18:05", "long"}}));
}

// The parts an update sends are what the printer reports afterwards, part type by part type:
// the three actuator boards and the four heads each take their part's version.
TEST_F(KeptState, AnUpdateLeavesThePartsVersions) {
    const std::array<unsigned char, 6> data = {1, 2, 3, 4, 5, 6};
    std::vector<hvbidi_firmware_part> parts;
    for (const int type : {1, 2, 6}) {
        parts.push_back(
            {type, 0, 0x01020003, static_cast<std::uint32_t>(data.size()), data.data()});
    }
    ASSERT_EQ(Call([&](Session& s) {
                  hvbidi_update_firmware(s.get(), parts.data(), parts.size(), s.error());
              }),
              0);
    const nlohmann::json v = Fetch(hvbidi_fetch_firmware_version_for_hvq9);
    for (const char* member :
         {"main_pcb_firmware", "actuator_pcb_firmware_1", "actuator_pcb_firmware_2",
          "actuator_pcb_firmware_3", "head_firmware_color_a", "head_firmware_color_b",
          "head_firmware_white_a", "head_firmware_white_b"}) {
        EXPECT_EQ(v.value(member, ""), "01.02.0003") << member;
    }
    for (const char* member : {"message_data", "test_print_data", "lcd_firmware"}) {
        EXPECT_EQ(v.value(member, ""), "01.00.0001") << member;
    }
}

// Sessions that overlap each write a schedule and read one back: every one read is one some
// session wrote whole, and the last write stays.
TEST_F(KeptState, OverlappingSessionsReadWholeSchedules) {
    constexpr int kSessions = 4;
    constexpr int kRounds = 5;
    std::set<nlohmann::json> written;
    for (int t = 0; t < kSessions; ++t) {
        written.insert(SixTimesDocument(std::to_string(10 + t)));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<nlohmann::json>> read(kSessions);
    for (int t = 0; t < kSessions; ++t) {
        threads.emplace_back([&, t] {
            const hvbidi_circulation_schedule_tag mine =
                SixTimes(static_cast<std::uint8_t>(10 + t));
            for (int r = 0; r < kRounds; ++r) {
                Session s(kName);
                if (s.get() == nullptr) {
                    ++failures;
                    return;
                }
                hvbidi_update_circulation_schedule(s.get(), &mine, s.error());
                const char* text = hvbidi_fetch_circulation_schedule(s.get(), s.error());
                if (text == nullptr || s.error()->code != 0) {
                    ++failures;
                    return;
                }
                read[static_cast<std::size_t>(t)].push_back(nlohmann::json::parse(text));
                hvbidi_free_string(text);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(failures.load(), 0);
    for (const auto& reads : read) {
        ASSERT_EQ(reads.size(), static_cast<std::size_t>(kRounds));
        for (const auto& document : reads) {
            EXPECT_TRUE(written.count(document) == 1) << document.dump();
        }
    }
    EXPECT_TRUE(written.count(Fetch(hvbidi_fetch_circulation_schedule)) == 1);
}

}  // namespace
