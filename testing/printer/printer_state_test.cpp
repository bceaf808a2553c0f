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
#include <tuple>
#include <type_traits>
#include <utility>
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
    // Opens the printer by spooler name and hands the library `e_` as the error record, which
    // every later call on this session also writes into.
    explicit Session(const std::string& name) : printer_(hvbidi_open_printer(name.c_str(), &e_)) {}
    // Closes only a handle the open call returned, so a session whose open failed leaves nothing
    // to close.
    ~Session() {
        if (printer_ != nullptr) {
            hvbidi_close_printer(printer_);
        }
    }
    // Copying is deleted because two copies would each close the one handle in their destructors.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    hvbidi_printer_tag* get() const { return printer_; }
    // `Call` and `Fetch` read this record's code after the export returns, so the export's own
    // return value is not what a test checks.
    hvbidi_error_tag* error() { return &e_; }
    // A JSON document the library returned, released; null on failure.
    nlohmann::json Document(const char* text) const {
        // A null text, which an export gives on failure, comes back as a JSON null, which no
        // expected document equals.
        if (text == nullptr) {
            return nullptr;
        }
        // The text is parsed before it is freed, because the parsed document must be built while
        // the library's string is still valid.
        nlohmann::json document = nlohmann::json::parse(text);
        hvbidi_free_string(text);
        return document;
    }

  private:
    // Declared before `printer_`, so it is value-initialised before the constructor's initialiser
    // passes its address to the open call.
    hvbidi_error_tag e_{};
    hvbidi_printer_tag* printer_;
};

// Each test gets its own fake printer loaded at rest and a spooler printer named `kName` that
// points at it; members are built in declaration order, so `root_` exists before `printer_` and
// outlives it.
class KeptState : public ::testing::Test {
  protected:
    void SetUp() override {
        // The resting answers are loaded before the spooler printer is added, so no connection can
        // reach a printer without answers; a failed add stops the test in `SetUp`.
        hvtest::LoadPrinterState(printer_.script(), printer_.control_script());
        ASSERT_TRUE(hvtest::AddSpoolerPrinter(kName, hvtest::TcpPort(printer_.address())));
    }
    // Runs one call on a session of its own; the error code.
    int Call(const std::function<void(Session&)>& call) {
        // Every call opens its own session, so a value read back has crossed from one connection
        // to another rather than staying inside one session.
        Session s(kName);
        if (s.get() == nullptr) {
            // A failed open that left the code at 0 is reported as -1, so it can never look like a
            // success.
            return s.error()->code == 0 ? -1 : s.error()->code;
        }
        call(s);
        return s.error()->code;
    }
    // Runs an export that returns JSON text on a session of its own and parses what it returns;
    // the document is null when no text came back.
    nlohmann::json Fetch(const char* (*fetch)(hvbidi_printer_tag*, hvbidi_error_tag*)) {
        nlohmann::json document;
        const int code =
            Call([&](Session& s) { document = s.Document(fetch(s.get(), s.error())); });
        // An expectation, not an assertion, so a failed fetch still hands its null document to the
        // test's own comparison.
        EXPECT_EQ(code, 0);
        return document;
    }

    // The one spooler name shared by `SetUp`, `Call` and the threads that open sessions directly.
    static constexpr const char* kName = "HVQ-9 Shop";
    hvtest::TempRoot root_;
    hvtest::FakePrinter printer_;
};

// Six entries at 22, 3, 7, 11, 15 and 19 o'clock with the given minute; even indexes get kind 2
// and odd ones kind 1, so with 40 the first entry is 22:40 kind 2, which `SixTimesDocument`
// expects as "long".
hvbidi_circulation_schedule_tag SixTimes(std::uint8_t minute) {
    hvbidi_circulation_schedule_tag s{};
    s.count = 6;
    const std::uint8_t hours[] = {22, 3, 7, 11, 15, 19};
    for (std::size_t i = 0; i < 6; ++i) {
        s.entries[i] = {hours[i], minute, i % 2 == 0 ? 2 : 1};
    }
    return s;
}

// The fetch's form of `SixTimes`: a JSON object keyed by time, whose keys nlohmann::json keeps
// sorted, so the order written here does not matter.
nlohmann::json SixTimesDocument(const std::string& minute) {
    return {{"03:" + minute, "normal"}, {"07:" + minute, "long"},   {"11:" + minute, "normal"},
            {"15:" + minute, "long"},   {"19:" + minute, "normal"}, {"22:" + minute, "long"}};
}

// Each setting the tools write, read back by a later session on a connection of its own.
TEST_F(KeptState, WhatOneSessionWritesTheNextReadsBack) {
    // Checks the resting schedule first, so the later matches show the write replaced it.
    const nlohmann::json resting = Fetch(hvbidi_fetch_circulation_schedule);
    EXPECT_EQ(resting, (nlohmann::json{{"06:30", "normal"}, {"18:05", "long"}}));

    const hvbidi_circulation_schedule_tag six = SixTimes(40);
    ASSERT_EQ(
        Call([&](Session& s) { hvbidi_update_circulation_schedule(s.get(), &six, s.error()); }), 0);
    // The count is taken after the write, so a larger count after the fetch proves the fetch
    // opened a connection of its own.
    const std::size_t written = printer_.connections();
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule), SixTimesDocument("40"));
    EXPECT_GT(printer_.connections(), written);  // read on a connection of its own
    // Still there for a third session, and the next write takes its place.
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule), SixTimesDocument("40"));
    // A schedule with count 0 reads back as an empty object: an empty write replaces the old
    // entries instead of being ignored.
    const hvbidi_circulation_schedule_tag none{};
    ASSERT_EQ(
        Call([&](Session& s) { hvbidi_update_circulation_schedule(s.get(), &none, s.error()); }),
        0);
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule), nlohmann::json::object());

    // Seven entries, one per day; day d is set to (8 + d):15 with its last two fields at 255, and
    // each day's expected text is its one time followed by a comma.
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

    // Written as 3 and read back as 3, while the resting answer reports 2.
    ASSERT_EQ(Call([](Session& s) { hvbidi_update_humidify_extension(s.get(), 3, s.error()); }), 0);
    int extension = 0;
    ASSERT_EQ(
        Call([&](Session& s) { extension = hvbidi_fetch_humidify_extension(s.get(), s.error()); }),
        0);
    EXPECT_EQ(extension, 3);

    ASSERT_EQ(Call([](Session& s) { hvbidi_update_hostname(s.get(), "dtg-line-2", s.error()); }),
              0);
    std::string hostname;
    // The hostname is copied into a std::string before the library's string is freed.
    ASSERT_EQ(Call([&](Session& s) {
                  const char* text = hvbidi_fetch_hostname(s.get(), s.error());
                  if (text != nullptr) {
                      hostname = text;
                      hvbidi_free_string(text);
                  }
              }),
              0);
    EXPECT_EQ(hostname, "dtg-line-2");

    // The resting answer for this setting reports 1, so reading back 0 shows the write was kept.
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
    // Asserted first so that the memcmp of bytes 60 to 71 never reads past the end of the vector.
    ASSERT_GE(block.size(), 72u);
    // Offset 60 is counted from the start of the block's data that the export returned.
    EXPECT_EQ(std::memcmp(block.data() + 60, ipv4, sizeof ipv4), 0);

    ASSERT_EQ(Call([](Session& s) { hvbidiprv_update_serial_number(s.get(), "SN-77", s.error()); }),
              0);
    const nlohmann::json ids = Fetch(hvbidi_fetch_identifiers);
    EXPECT_EQ(ids.value("serial_number", ""), "SN-77");
    // The 18-digit code must still be the resting one, so writing the serial field leaves the
    // neighbouring identifier fields as they were.
    EXPECT_EQ(ids.value("digits_18_code", ""), std::string(hvtest::kRestingCode18));

    // The fake printer must have recorded no errors across every connection this test made.
    EXPECT_TRUE(printer_.errors().empty());
}

// A write the printer refuses leaves what it reported before.
TEST_F(KeptState, ARefusedWriteIsNotKept) {
    const hvbidi_circulation_schedule_tag six = SixTimes(10);
    // The circulation update (request 130) is answered with result code 7; the export is expected
    // to return that 7, and the fetch must still show the resting schedule.
    printer_.Once(130, {{RecordBuilder(82).Result(7).Zeros(12)}, {}});
    EXPECT_EQ(
        Call([&](Session& s) { hvbidi_update_circulation_schedule(s.get(), &six, s.error()); }), 7);
    EXPECT_EQ(Fetch(hvbidi_fetch_circulation_schedule),
              (nlohmann::json{{"06:30", "normal"}, {"18:05", "long"}}));
}

// The parts an update sends are what the printer reports afterwards, part type by part type:
// the three actuator boards and the four heads each take their part's version.
TEST_F(KeptState, AnUpdateLeavesThePartsVersions) {
    // One part each of types 1, 2 and 6, all at version 0x01020003, which reads back as
    // "01.02.0003": 0x01, then 0x02, then 0x0003.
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
    // These parts were not of a type that was sent, so they keep the resting 01.00.0001.
    for (const char* member : {"message_data", "test_print_data", "lcd_firmware"}) {
        EXPECT_EQ(v.value(member, ""), "01.00.0001") << member;
    }
}

// Sessions that overlap each write a schedule and read one back: every one read is one some
// session wrote whole, and the last write stays.
TEST_F(KeptState, OverlappingSessionsReadWholeSchedules) {
    // Four threads of five rounds each; thread t writes minute 10 + t, so four different schedules
    // compete.
    constexpr int kSessions = 4;
    constexpr int kRounds = 5;
    // Every document any thread can write; a read outside this set would be a schedule mixed from
    // two writes.
    std::set<nlohmann::json> written;
    for (int t = 0; t < kSessions; ++t) {
        written.insert(SixTimesDocument(std::to_string(10 + t)));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<nlohmann::json>> read(kSessions);
    for (int t = 0; t < kSessions; ++t) {
        // `t` is captured by value because the loop variable changes; each thread appends only to
        // `read[t]`, so the vectors need no lock.
        threads.emplace_back([&, t] {
            const hvbidi_circulation_schedule_tag mine =
                SixTimes(static_cast<std::uint8_t>(10 + t));
            for (int r = 0; r < kRounds; ++r) {
                Session s(kName);
                // A failed open is counted and ends that thread; the count is asserted to be zero
                // after the joins.
                if (s.get() == nullptr) {
                    ++failures;
                    return;
                }
                // The update's own result is not checked here; only the error code left after the
                // fetch is.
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
    // All threads are joined before `failures` and `read` are inspected.
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(failures.load(), 0);
    for (const auto& reads : read) {
        // Each thread must have completed every round, or it returned early without counting a
        // failure.
        ASSERT_EQ(reads.size(), static_cast<std::size_t>(kRounds));
        for (const auto& document : reads) {
            EXPECT_TRUE(written.count(document) == 1) << document.dump();
        }
    }
    // Once every thread has finished, the stored schedule must be one of the four whole writes.
    EXPECT_TRUE(written.count(Fetch(hvbidi_fetch_circulation_schedule)) == 1);
}

// ---- Every export against the printer at rest ----

// What one export call ended with; anything it returned is released.
struct Called {
    int code = 0;
};

// The `Release` overloads are chosen by the export's return type; non-template overloads win over
// the generic template when the type matches exactly.
void Release(const char* text) {
    if (text != nullptr) {
        hvbidi_free_string(text);
    }
}
// Only the data pointer is freed; the struct itself was returned by value.
void Release(hvbidi_bytes bytes) {
    hvbidi_free_bytes(bytes.data);
}
void Release(hvbidi_eeprom_block_info_list list) {
    hvbidi_free_eeprom_block_info(list.infos);
}
void Release(hvbidi_eeprom_block* block) {
    hvbidi_free_eeprom_block_data(block);
}
// Return types with nothing to free, such as plain integers, fall through to this empty overload.
template <class T>
void Release(const T&) {}

// Calls `fn` with the session's printer first, its error record last and every argument between
// value-initialised, releasing what it returns.
template <class R, class... A, std::size_t... I>
void CallWithZeros(R (*fn)(A...), Session& s, std::index_sequence<I...>) {
    using Arguments = std::tuple<A...>;
    // The error record is always the export's last parameter, which this position picks out.
    constexpr std::size_t kLast = sizeof...(A) - 1;
    // Each argument is returned as exactly the K-th parameter type, so the call binds without
    // conversions; middle parameters become 0, null or false.
    const auto argument = [&s]<std::size_t K>() -> std::tuple_element_t<K, Arguments> {
        if constexpr (K == 0) {
            return s.get();
        } else if constexpr (K == kLast) {
            return s.error();
        } else {
            return std::tuple_element_t<K, Arguments>{};
        }
    };
    // A void export returns nothing to release.
    if constexpr (std::is_void_v<R>) {
        fn(argument.template operator()<I>()...);
    } else {
        Release(fn(argument.template operator()<I>()...));
    }
}

// Wraps an export in the `void(Session&)` form the rows table holds, with the index pack sized to
// its parameter count.
template <class R, class... A>
std::function<void(Session&)> Zeros(R (*fn)(A...)) {
    return [fn](Session& s) { CallWithZeros(fn, s, std::index_sequence_for<A...>{}); };
}

// A data callback that accepts every chunk by returning true and keeps none of it.
bool TakeAll(void*, const unsigned char*, std::uint64_t) {
    return true;
}

// Every export that talks to the printer is answered by the printer at rest as a healthy HVQ-9
// answers it; those that it does not take with 0 are named with why. (The exports left out open,
// close and free, as every session here does.)
TEST_F(KeptState, ThePrinterAtRestAnswersEveryExport) {
    // Arguments for the rows below; they must outlive the lambdas, which capture them by
    // reference.
    const hvbidi_circulation_schedule_tag circulation = SixTimes(15);
    const hvbidi_humidify_schedule_tag humidify = {1, {{3, 8, 0, 255, 255}}};
    const unsigned char ipv4[12] = {127, 0, 0, 2, 255, 0, 0, 0, 127, 0, 0, 1};
    const unsigned char part_data[4] = {1, 2, 3, 4};
    const hvbidi_firmware_part part = {1, 0, 0x01000002, 4, part_data};
    // Unix seconds passed to the clock, log and expiry exports.
    constexpr std::int64_t k2024 = 1'704'067'200;
// `ZEROS` passes only value-initialised middle arguments, `CALL` passes the given ones and
// releases what comes back, and `VOID_CALL` does the same for exports that return nothing; all
// three expect code 0.
#define ZEROS(name) \
    { #name, Zeros(&::name), 0 }
#define CALL(name, ...)                                                                  \
    {                                                                                    \
#name, [&](Session & s) { Release(::name(s.get(), __VA_ARGS__, s.error())); }, 0 \
    }
#define VOID_CALL(name, ...)                                                    \
    {                                                                           \
#name, [&](Session & s) { ::name(s.get(), __VA_ARGS__, s.error()); }, 0 \
    }
    // One row per export; `code` is compared with what `Call` returns for that row.
    const struct {
        const char* name;
        std::function<void(Session&)> call;
        int code;  // what the printer at rest gives, 0 unless named
    } rows[] = {
        // Not made: the export answers -1 "not implemented" for any printer.
        {"hvbidi_fetch_ipv4_address", Zeros(&::hvbidi_fetch_ipv4_address), -1},
        ZEROS(hvbidi_get_connection_interface),
        // The device id comes over SNMP, which the fake printer does not serve (testing/snmpd
        // does): no answer, so 1003.
        {"hvbidi_get_device_info", Zeros(&::hvbidi_get_device_info), 1003},
        ZEROS(hvbidi_is_maintenance_mode_acceptable),
        VOID_CALL(hvbidiprv_update_realtime_clock, k2024),
        ZEROS(hvbidiprv_backup_eeprom),
        ZEROS(hvbidiprv_restore_eeprom),
        ZEROS(hvbidiprv_update_temperature_sensor_correction),
        VOID_CALL(hvbidiprv_execute_cap_operation_hvq2, 1, 1),
        VOID_CALL(hvbidiprv_execute_cap_operation_hvq9, 1, 1),
        VOID_CALL(hvbidiprv_move_carriage_unit, 1, 1, true),
        VOID_CALL(hvbidiprv_reset_history_information, 1),
        VOID_CALL(hvbidiprv_update_assembly_flag, 1),
        VOID_CALL(hvbidiprv_update_white_ink_pause_flags, 1),
        VOID_CALL(hvbidiprv_update_initial_ink_installation_flags, 1, 1, 1, 1),
        VOID_CALL(hvbidiprv_update_18digit_code, "123456789012345678"),
        VOID_CALL(hvbidiprv_update_serial_number, "SERIAL000000000001"),
        VOID_CALL(hvbidiprv_update_mac_address, "\x02\x00\x00\x00\x00\x09"),
        VOID_CALL(hvbidiprv_activate_preventive_maintenance, 1, true),
        VOID_CALL(hvbidiprv_show_preventive_maintenance_menu, 1),
        VOID_CALL(hvbidiprv_reset_cleaning_replacement_parts, 1, 1),
        VOID_CALL(hvbidiprv_reset_preventive_maintenance, 1),
        VOID_CALL(hvbidiprv_update_printer_model_hvq9, 1),
        VOID_CALL(hvbidiprv_update_input_output_check_mode, 1),
        CALL(hvbidiprv_fetch_input_check, 1),
        VOID_CALL(hvbidiprv_update_output_check, 1, 1),
        VOID_CALL(hvbidiprv_execute_cap_operation_output_check, 1),
        VOID_CALL(hvbidiprv_move_platen_unit, 1),
        VOID_CALL(hvbidiprv_execute_flushing_hvq9, 1, 1, 1, 1, 1),
        VOID_CALL(hvbidiprv_update_head_voltage, 1, 1),
        VOID_CALL(hvbidiprv_update_input_output_check_mode_hvq500, 1),
        CALL(hvbidiprv_fetch_input_check_hvq500, 1),
        VOID_CALL(hvbidiprv_update_output_check_hvq500, 1, 1),
        ZEROS(hvbidi_fetch_printer_status),
        ZEROS(hvbidi_fetch_firmware_version),
        ZEROS(hvbidi_fetch_firmware_version_for_hvq9),
        ZEROS(hvbidi_fetch_firmware_version_for_hvq500),
        VOID_CALL(hvbidi_update_firmware, &part, 1),
        VOID_CALL(hvbidi_update_firmware_hvq500, &part, 1),
        ZEROS(hvbidi_fetch_status),
        ZEROS(hvbidi_fetch_serial_number),
        ZEROS(hvbidi_fetch_identifiers),
        ZEROS(hvbidi_fetch_ink_versions),
        ZEROS(hvbidi_fetch_ink_versions_raw),
        ZEROS(hvbidictrl_fetch_ink_versions),
        ZEROS(hvbidictrl_fetch_ink_versions_raw),
        ZEROS(hvbidi_fetch_ink_cartridge_status),
        ZEROS(hvbidictrl_fetch_ink_cartridge_status),
#define PAIR(name) ZEROS(name), ZEROS(name##_raw)
        PAIR(hvbidi_fetch_realtime_status),
        PAIR(hvbidi_fetch_realtime_status_ex),
        PAIR(hvbidi_fetch_realtime_status_hvq9),
        PAIR(hvbidi_fetch_realtime_status_hvq9lx),
        PAIR(hvbidi_fetch_realtime_status_hvq9lx_enhance),
        PAIR(hvbidi_fetch_realtime_status_hvq500),
        PAIR(hvbidi_fetch_realtime_status_hvq500_ex),
        PAIR(hvbidi_fetch_live_status),
        PAIR(hvbidi_fetch_live_status_hvq9),
        PAIR(hvbidi_fetch_live_status_hvq9lx),
        PAIR(hvbidi_fetch_live_status_hvq9lx_enhance),
        PAIR(hvbidi_fetch_live_status_hvq500),
        PAIR(hvbidictrl_fetch_realtime_status),
        PAIR(hvbidictrl_fetch_realtime_status_ex),
        PAIR(hvbidictrl_fetch_realtime_status_hvq9),
        PAIR(hvbidictrl_fetch_realtime_status_hvq9lx),
        PAIR(hvbidictrl_fetch_realtime_status_hvq9lx_enhance_ex),
        PAIR(hvbidictrl_fetch_realtime_status_hvq500),
        PAIR(hvbidictrl_fetch_realtime_status_hvq500_ex),
        PAIR(hvbidictrl_fetch_live_status),
        PAIR(hvbidictrl_fetch_live_status_hvq9),
        PAIR(hvbidictrl_fetch_live_status_hvq9lx),
        PAIR(hvbidictrl_fetch_live_status_hvq9lx_enhance),
        PAIR(hvbidictrl_fetch_live_status_hvq500),
#undef PAIR
        VOID_CALL(hvbidi_update_print_head_serial_number, 1, "HEAD0001"),
        VOID_CALL(hvbidi_update_print_head_serial_number_with_index, 1, 1, "HEAD0001"),
        VOID_CALL(hvbidi_update_v_rating, 1, 8),
        VOID_CALL(hvbidi_update_v_rating_with_index, 1, 1, 8),
        VOID_CALL(hvbidi_update_v_rating_with_index_hvq500, 1, 1, 8),
        ZEROS(hvbidi_update_v_rating_adjustment),
        VOID_CALL(hvbidi_reset_v_rating_adjustment, 1),
        ZEROS(hvbidi_update_color_firing_adjustment),
        VOID_CALL(hvbidi_reset_color_firing_adjustment, 1),
        ZEROS(hvbidi_update_white_firing_adjustment),
        VOID_CALL(hvbidi_reset_white_firing_adjustment, 1),
        ZEROS(hvbidi_update_color_firing_adjustment_with_index),
        ZEROS(hvbidi_reset_color_firing_adjustment_with_index),
        ZEROS(hvbidi_update_white_firing_adjustment_with_index),
        ZEROS(hvbidi_reset_white_firing_adjustment_with_index),
        ZEROS(hvbidi_update_special_firing_adjustment_with_index),
        ZEROS(hvbidi_reset_special_firing_adjustment_with_index),
        ZEROS(hvbidi_update_white_color_alignment),
        ZEROS(hvbidi_reset_white_color_alignment),
        ZEROS(hvbidi_update_white_special_alignment),
        ZEROS(hvbidi_reset_white_special_alignment),
        ZEROS(hvbidi_update_color_heads_alignment),
        ZEROS(hvbidi_update_white_heads_alignment),
        ZEROS(hvbidi_update_special_heads_alignment),
        ZEROS(hvbidi_reset_color_heads_alignment),
        ZEROS(hvbidi_reset_white_heads_alignment),
        ZEROS(hvbidi_reset_special_heads_alignment),
        ZEROS(hvbidi_execute_carriage_speed_adjustment),
        ZEROS(hvbidi_update_carriage_round_trip_misalignment_correction),
        ZEROS(hvbidi_reset_carriage_round_trip_misalignment_correction),
        ZEROS(hvbidi_update_belt_pitch_print_head_length_correction),
        ZEROS(hvbidi_update_belt_pitch_print_head_length_correction_maxroll),
        ZEROS(hvbidi_reset_belt_pitch_print_head_length_correction_maxroll),
        ZEROS(hvbidi_update_belt_pitch_print_head_length_correction_hvq500),
        ZEROS(hvbidi_reset_belt_pitch_print_head_length_correction_hvq500),
        VOID_CALL(hvbidi_update_local_time, k2024),
        ZEROS(hvbidi_fetch_local_time),
        VOID_CALL(hvbidi_update_circulation_schedule, &circulation),
        ZEROS(hvbidi_fetch_circulation_schedule),
        VOID_CALL(hvbidi_update_humidify_schedule, &humidify),
        ZEROS(hvbidi_fetch_humidify_schedule),
        VOID_CALL(hvbidi_update_humidify_extension, 2),
        ZEROS(hvbidi_fetch_humidify_extension),
        VOID_CALL(hvbidi_update_polyester_printing_expiration_time, k2024 + 86'400, k2024),
        ZEROS(hvbidi_fetch_polyester_printing_expiration_time),
        VOID_CALL(hvbidi_fetch_log, TakeAll, nullptr),
        CALL(hvbidi_fetch_parts_log, k2024, 5, TakeAll, nullptr),
        CALL(hvbidi_fetch_parts_log_common, k2024, 5, TakeAll, nullptr),
        CALL(hvbidictrl_fetch_parts_log, k2024, 5, TakeAll, nullptr),
        ZEROS(hvbidi_fetch_ip_address_configuration),
        VOID_CALL(hvbidi_update_ip_address_configuration, 1),
        VOID_CALL(hvbidi_update_ipv4_address, ipv4),
        ZEROS(hvbidi_fetch_hostname),
        VOID_CALL(hvbidi_update_hostname, "HVQ9-FAKE"),
        {"hvbidi_get_ieee1284_device_id", Zeros(&::hvbidi_get_ieee1284_device_id), 1003},
        ZEROS(hvbidi_list_eeprom_blocks),
        CALL(hvbidi_load_eeprom_block_data, 1),
        {"hvbidi_store_eeprom_block_data",
         [](Session& s) {
             // Loads block 1 and stores it back unchanged, so the store is tried with a block the
             // printer itself reported; when the load fails, nothing is stored.
             hvbidi_eeprom_block* block = hvbidi_load_eeprom_block_data(s.get(), 1, s.error());
             if (block != nullptr) {
                 hvbidi_store_eeprom_block_data(s.get(), block, s.error());
             }
             Release(block);
         },
         0},
        CALL(hvbidi_start_print, part_data, sizeof part_data),
        VOID_CALL(hvbidi_emulate_pressing_push_button, 1),
        VOID_CALL(hvbidi_adjust_platen_height, 1, 1),
        VOID_CALL(hvbidi_drive_platen_unit, 1),
    };
#undef ZEROS
#undef CALL
#undef VOID_CALL
    // Inserting every name catches a row listed twice, which would otherwise run unnoticed.
    std::set<std::string> called;
    for (const auto& row : rows) {
        EXPECT_TRUE(called.insert(row.name).second) << row.name << " twice";
    }
    // Eight sessions at a time, each on connections of its own: they spend their time waiting.
    std::atomic<std::size_t> next{0};
    // Each slot is written by exactly one worker and read only after the joins, so the vector
    // needs no lock.
    std::vector<int> codes(std::size(rows), 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
            // `next++` is atomic, so each row index goes to one worker only, and every row runs
            // once.
            for (std::size_t i = next++; i < std::size(rows); i = next++) {
                codes[i] = Call(rows[i].call);
            }
        });
    }
    for (std::thread& t : workers) {
        t.join();
    }
    // Each row's code is compared by index, and the row's name is printed when one differs.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(codes[i], rows[i].code) << rows[i].name;
    }
    // Checked after every worker has finished, across all the overlapping connections.
    EXPECT_TRUE(printer_.errors().empty());
}

}  // namespace
