// The state hvq9-fake-printer starts with: a healthy HVQ-9 at rest that answers what the desktop
// programs ask, each request with the reply record its command expects.
#include <cstdint>
#include <string>

#include "hvtest/fake_printer.h"

namespace hvtest {

namespace {

// The printer's identifiers, as the log file name and the tools show them.
constexpr const char* kCode18 = "OHVQ224H0001234";
constexpr const char* kSerial = "FAKE0001";

Record RestingIdentifiers() {
    return RecordBuilder(60)
        .Result(0)
        .FixedText(kCode18, 18)
        .FixedText(kSerial, 18)
        .Append({0x02, 0x00, 0x00, 0x00, 0x00, 0x09});
}

// Status: machine type 1, no sensor, error or warning set.
Record RestingStatus() {
    return RecordBuilder(0).Result(0).U8(1).Zeros(11).BE32(0).BE32(0).BE32(0).BE32(0);
}

// Firmware versions: every part at 01.00.0001.
Record RestingVersions() {
    RecordBuilder b(4);
    b.Result(0);
    for (const int part :
         {0x0100, 0x0200, 0x0201, 0x0202, 0x0203, 0x0300, 0x0400, 0x0500, 0x0600, 0x0601, 0x0602,
          0x0603, 0x0604, 0x0605, 0x0700, 0x0800, 0x0900, 0x0A00}) {
        b.BE16(static_cast<std::uint16_t>(part)).Zeros(2).BE32(0x01000001).Zeros(8);
    }
    return b;
}

// One EEPROM block for every block asked for: the network settings (127.0.0.2/255.0.0.0 at 60),
// the white/colour alignment (at 42 and 50) and the heads' V ratings (at 432, all 8).
Record RestingEepromBlock() {
    Bytes data(512, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        }
    };
    put32(60, 0x7F000002);
    put32(64, 0xFF000000);
    put32(68, 0x7F000001);
    for (std::size_t i = 432; i < 438; ++i) {
        data[i] = 8;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        sum += std::uint32_t{data[i]} << 24 | std::uint32_t{data[i + 1]} << 16 |
               std::uint32_t{data[i + 2]} << 8 | data[i + 3];
    }
    return RecordBuilder(7)
        .Result(0)
        .Zeros(4)
        .BE32(1)
        .BE32(0)
        .BE32(static_cast<std::uint32_t>(data.size()))
        .Append(data)
        .BE32(sum);
}

// The log: a few lines in one record, the last, so that it fits one reply packet.
Record RestingLog() {
    const std::string text =
        "HVQ-9 fake printer log\r\n"
        "serial FAKE0001, firmware 01.00.0001\r\n"
        "no errors recorded\r\n";
    RecordBuilder b(6);
    b.BE32(0).BE32(0).BE32(static_cast<std::uint32_t>(text.size())).U8(0x80).Zeros(3).Text(text);
    return b;
}

// Circulation twice a day (06:30 long, 18:05 short); humidification on day 3 from 08:00, the
// other days without times; extension setting 2.
Record RestingCirculation() {
    return RecordBuilder(83).Result(0).U8(2).Zeros(3).Append({2, 0, 18, 5, 1, 0, 6, 30});
}
Record RestingHumidify() {
    RecordBuilder b(100);
    b.Result(0).Zeros(4).Append({1, 3, 8, 0, 255, 255, 0, 0});
    for (int i = 0; i < 6; ++i) {
        b.Append({1, 5, 255, 255, 255, 255, 0, 0});
    }
    return b;
}

}  // namespace

void LoadPrinterState(Script& script) {
    const auto answer = [&](std::uint16_t request, std::vector<Record> records) {
        script.On(request, Reply{std::move(records), {}});
    };
    answer(22, {RecordBuilder(48).Result(0)});         // maintenance mode, ahead of most requests
    answer(27, {RestingStatus(), RestingVersions()});  // the sub-code picks one; each finds its own
    answer(108, {RestingIdentifiers()});
    answer(28, {RestingEepromBlock()});
    answer(35, {RestingLog()});
    answer(75, {RecordBuilder(64).Result(0).FixedText("HVQ9-FAKE", 32)});
    answer(77, {RecordBuilder(66).Result(0).BE32(1)});
    answer(131, {RestingCirculation()});
    answer(154, {RestingHumidify()});
    answer(156, {RecordBuilder(102).Result(0).U8(2).Zeros(3)});
    // Every setting is taken: each command's own reply record with result 0.
    const struct {
        std::uint16_t request;
        std::uint16_t reply;
    } updates[] = {
        {23, 9},   {46, 34},  {48, 34},  {49, 52},  {50, 88},   {53, 40},   {62, 35},  {63, 35},
        {65, 45},  {72, 52},  {74, 63},  {76, 65},  {109, 61},  {114, 62},  {116, 97}, {118, 62},
        {128, 80}, {130, 82}, {136, 88}, {153, 99}, {155, 101}, {157, 103},
    };
    for (const auto& u : updates) {
        answer(u.request, {RecordBuilder(u.reply).Result(0).Zeros(12)});
    }
}

}  // namespace hvtest
