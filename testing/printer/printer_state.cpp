// The state hvq9-fake-printer starts with: a healthy HVQ-9 at rest that answers what the desktop
// programs ask, each request with the reply record its command expects.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "platform/bytes.h"
#include "testing/fake_printer.h"

namespace hvtest {

namespace {

// The printer's identifiers, as the log file name and the tools show them.
constexpr const char* kSerial = "FAKE0001";

Record RestingIdentifiers() {
    return RecordBuilder(60)
        .Result(0)
        .FixedText(kRestingCode18, 18)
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

// Circulation twice a day (06:30 normal, 18:05 long); humidification on day 3 from 08:00, the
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

// ---- What the printer keeps of what it is sent ----

// Callers check that the four bytes are there.
std::uint32_t Load32(const Bytes& data, std::size_t at) {
    return hv::bytes::LoadBE32(data.data() + at);
}

void Store32(Bytes& data, std::size_t at, std::uint32_t v) {
    hv::bytes::StoreBE32(data.data() + at, v);
}

// A request's data copied into a reply field, cut or zero-filled to its size.
void CopyField(const Bytes& from, Bytes& to, std::size_t at, std::size_t size) {
    const std::size_t n = std::min(size, from.size());
    std::copy_n(from.begin(), n, to.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill_n(to.begin() + static_cast<std::ptrdiff_t>(at + n), size - n, 0);
}

// A fetch answered from now on by one record: result 0, then `body`.
void Report(StandingAnswers& standing, std::uint16_t request, std::uint16_t reply,
            const Bytes& body) {
    standing.Set(request, Reply{{RecordBuilder(reply).Result(0).Append(body)}, {}});
}

// The sum of the part's data as big-endian words, the last one zero-filled.
std::uint32_t PartChecksum(const Bytes& data, std::size_t at, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = word << 8 | (i + k < size ? data[at + i + k] : 0u);
        }
        sum += word;
    }
    return sum;
}

// A firmware part (type, reserved, two zero bytes, size, version, the data, a checksum) takes
// the place of every version the printer reports for parts of its type: the part identifiers
// 0xTTnn of type TT. A part whose length or checksum does not match is not installed.
void InstallFirmwarePart(const Record& part, StandingAnswers& standing) {
    constexpr std::size_t kPartHead = 12;
    if (part.data.size() < kPartHead + 4) {
        return;
    }
    const std::size_t size = Load32(part.data, 4);
    if (size != part.data.size() - kPartHead - 4 ||
        PartChecksum(part.data, kPartHead, size) != Load32(part.data, kPartHead + size)) {
        return;
    }
    const std::uint8_t type = part.data[0];
    const std::uint32_t version = Load32(part.data, 8);
    Record* versions = standing.FindRecord(27, 4);
    if (versions == nullptr) {
        return;
    }
    for (std::size_t at = 4; at + 16 <= versions->data.size(); at += 16) {
        if (versions->data[at] == type) {
            Store32(versions->data, at + 4, version);
        }
    }
}

// The humidification schedule as the printer reports it: one entry per day of the week, in day
// order, the days not written without times; an entry with no day cancels the whole schedule.
void KeepHumidifySchedule(const Record& asked, StandingAnswers& standing) {
    constexpr std::size_t kDays = 7;
    constexpr std::uint8_t kNoDay = 255;
    Bytes body(4 + 8 * kDays, 0);
    for (std::size_t d = 0; d < kDays; ++d) {
        const std::size_t at = 4 + 8 * d;
        body[at] = 1;
        body[at + 1] = static_cast<std::uint8_t>(d);
        std::fill_n(body.begin() + static_cast<std::ptrdiff_t>(at + 2), 4, 0xFF);
    }
    const Bytes& data = asked.data;
    const std::size_t count = data.empty() ? 0 : data[0];
    for (std::size_t i = 0; i < count && 8 + 8 * i + 8 <= data.size(); ++i) {
        const std::size_t from = 8 + 8 * i;
        const std::uint8_t day = data[from + 1];
        if (day == kNoDay) {
            std::fill(body.begin() + 4, body.begin() + 12, 0);
            body[4] = 1;
            body[5] = kNoDay;
            break;
        }
        if (day < kDays) {
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), 8,
                        body.begin() + static_cast<std::ptrdiff_t>(4 + 8 * day));
        }
    }
    Report(standing, 154, 100, body);
}

// The network settings (address, mask, gateway) go into the EEPROM block at byte 60, and the
// block's checksum follows them.
void KeepIpv4Settings(const Record& asked, StandingAnswers& standing) {
    constexpr std::size_t kBlockData = 20;  // result, two words, block number, size
    Record* block = standing.FindRecord(28, 7);
    if (asked.data.size() < 12 || block == nullptr || block->data.size() < kBlockData) {
        return;
    }
    Bytes& b = block->data;
    const std::size_t size = Load32(b, 16);
    if (size < 72 || size % 4 != 0 || kBlockData + size + 4 > b.size()) {
        return;
    }
    std::copy_n(asked.data.begin(), 12, b.begin() + kBlockData + 60);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; i += 4) {
        sum += Load32(b, kBlockData + i);
    }
    Store32(b, kBlockData + size, sum);
}

// An identifier field of the identifiers record (code at 4, serial at 22, MAC at 40).
Effect KeepIdentifier(std::size_t at, std::size_t size) {
    return [at, size](const Record& asked, StandingAnswers& standing) {
        Record* ids = standing.FindRecord(108, 60);
        if (ids != nullptr && ids->data.size() >= at + size) {
            CopyField(asked.data, ids->data, at, size);
        }
    };
}

void KeepWhatIsWritten(Script& script) {
    script.OnCarriedOut(26, InstallFirmwarePart);
    // Circulation: the count and the entries are reported as they were written.
    script.OnCarriedOut(130, [](const Record& asked, StandingAnswers& standing) {
        Report(standing, 131, 83, asked.data);
    });
    script.OnCarriedOut(153, KeepHumidifySchedule);
    script.OnCarriedOut(155, [](const Record& asked, StandingAnswers& standing) {
        Bytes body(4, 0);
        CopyField(asked.data, body, 0, 1);
        Report(standing, 156, 102, body);
    });
    script.OnCarriedOut(74, [](const Record& asked, StandingAnswers& standing) {
        Bytes body(32, 0);
        CopyField(asked.data, body, 0, body.size());
        Report(standing, 75, 64, body);
    });
    script.OnCarriedOut(76, [](const Record& asked, StandingAnswers& standing) {
        Bytes body(4, 0);
        CopyField(asked.data, body, 0, body.size());
        Report(standing, 77, 66, body);
    });
    script.OnCarriedOut(65, KeepIpv4Settings);
    script.OnCarriedOut(105, KeepIdentifier(4, 18));
    script.OnCarriedOut(106, KeepIdentifier(22, 18));
    script.OnCarriedOut(107, KeepIdentifier(40, 6));
}

}  // namespace

void LoadPrinterState(Script& script) {
    const auto answer = [&](std::uint16_t request, std::vector<Record> records) {
        script.On(request, Reply{std::move(records), {}});
    };
    // Maintenance mode, ahead of most requests; the firmware update reads 16 bytes of it.
    answer(22, {RecordBuilder(48).Result(0).Zeros(12)});
    answer(26, {});  // firmware parts expect no answer of their own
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
        {23, 9},   {46, 34},  {48, 34},   {49, 52},   {50, 88},  {53, 40},  {62, 35},
        {63, 35},  {65, 45},  {72, 52},   {74, 63},   {76, 65},  {105, 57}, {106, 58},
        {107, 59}, {109, 61}, {114, 62},  {116, 97},  {118, 62}, {128, 80}, {130, 82},
        {136, 88}, {153, 99}, {155, 101}, {157, 103},
    };
    for (const auto& u : updates) {
        answer(u.request, {RecordBuilder(u.reply).Result(0).Zeros(12)});
    }
    // Every operation is carried out: the realtime clock, the maintenance operations, the
    // adjustment resets and the printer's buttons and platen, each with its own reply record.
    const struct {
        std::uint16_t request;
        std::uint16_t reply;
    } operations[] = {
        {21, 42},   {29, 33},   {41, 43},   {47, 44},   {54, 41},   {55, 44},
        {66, 36},   {68, 47},   {69, 49},   {70, 50},   {73, 53},   {102, 54},
        {103, 55},  {104, 56},  {137, 89},  {138, 90},  {139, 91},  {140, 92},
        {160, 106}, {161, 107}, {162, 108}, {145, 95},  {163, 109}, {170, 113},
        {177, 177}, {179, 179}, {180, 180}, {197, 197}, {199, 199},
    };
    for (const auto& o : operations) {
        answer(o.request, {RecordBuilder(o.reply).Result(0).Zeros(12)});
    }
    // The belt-pitch record is the maxroll one and the HVQ500 one: each finds its own answer.
    answer(118, {RecordBuilder(62).Result(0).Zeros(12), RecordBuilder(67).Result(0).Zeros(12)});
    // Nothing pressed in the input check; no EEPROM block listed.
    answer(178, {RecordBuilder(178).Result(0).Zeros(166)});
    answer(198, {RecordBuilder(198).Result(0).Zeros(117)});
    answer(85, {RecordBuilder(38).Result(0).Zeros(12)});
    // The clock at 2024-01-01 00:00:00 in the zone of UTC.
    answer(129, {RecordBuilder(81).Result(0).BE32(757'382'400).Zeros(8)});
    // Polyester printing allowed until 2030-06-15 08:00:00 UTC, the printer's clock in 2024.
    answer(146, {RecordBuilder(96).Result(0).BE32(961'056'000).BE32(757'382'400).Zeros(4)});
    // At rest: every status record all zeros (no error, no warning, nothing moving), in each
    // layout; ink versions and cartridges at zero; an empty parts log in either answer.
    for (const auto& [request, reply] : {std::pair<std::uint16_t, std::uint16_t>{135, 87},
                                         {143, 94},
                                         {164, 110},
                                         {184, 184},
                                         {187, 187},
                                         {171, 114},
                                         {172, 115},
                                         {152, 98},
                                         {165, 111},
                                         {185, 185},
                                         {188, 188},
                                         {173, 117}}) {
        answer(request, {RecordBuilder(reply).Zeros(1024)});
    }
    answer(168, {RecordBuilder(168).Result(0).Zeros(60)});
    answer(142, {RecordBuilder(93).Result(0).Zeros(160)});
    answer(151, {RecordBuilder(97).Result(0).Zeros(32), RecordBuilder(112).Result(0).Zeros(32)});
    KeepWhatIsWritten(script);
}

void LoadPrinterState(Script& script, ControlScript& control) {
    LoadPrinterState(script);
    // The control channel at rest: each status record all zeros, in each layout; ink versions
    // and cartridges at zero; an empty parts log.
    for (const auto& [request, reply, size] :
         {std::tuple<std::uint16_t, std::uint16_t, std::size_t>{7, 263, 1024},
          {9, 265, 160},
          {10, 266, 1024},
          {11, 267, 36},
          {12, 268, 1024},
          {13, 269, 1024},
          {14, 270, 1024},
          {19, 275, 1024},
          {20, 276, 1024},
          {22, 278, 1024},
          {23, 279, 1024},
          {25, 281, 64},
          {32, 311, 1024},
          {33, 314, 1024},
          {35, 318, 1024}}) {
        control.On(request, ControlAnswer{reply, Bytes(size, 0), {}});
    }
}

}  // namespace hvtest
