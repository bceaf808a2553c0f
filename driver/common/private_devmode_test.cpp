/*
 * Tests the private DEVMODE record against a spooler holding one driver and two printers, one on a
 * file port and one on LPT1:, so the port flag can be seen as both 1 and 0. Buffers are filled
 * with a byte pattern unlike every default. Each expected record is then built from that pattern
 * by the steps hrOEMDevMode takes: defaults, a copy of n input bytes, size and version reset, the
 * port flag, and bytes 696 to 711 zeroed. Other tests cover a single buffer used for both records,
 * the pointer bytes, the port check, the advanced block tests and FromBytes.
 */
#include "driver/common/private_devmode.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/spooler.h"
#include "testing/temp_root.h"

namespace {

using namespace drvcommon;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDriver = "Orvanta HVQ-9";

// Distinct non-default values everywhere: a byte that is copied, defaulted or kept shows it.
Bytes Pattern(std::size_t n, std::uint32_t signature = kDevModeSignature) {
    Bytes b(n);
    // Byte i is 0x40 + i mod 97, which is never zero, so a zeroed or defaulted byte always shows;
    // when there is room a header follows: size n, the given signature, and version 7, which
    // differs from the record's version 1.
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(0x40 + i % 97);
    }
    if (n >= kDevModeHeaderSize) {
        hv::bytes::StoreLE32(&b[0], static_cast<std::uint32_t>(n));
        hv::bytes::StoreLE32(&b[4], signature);
        hv::bytes::StoreLE32(&b[8], 7);
    }
    return b;
}

// The record WriteDevModeDefaults makes over before, with the port flag set as the port check
// would set it; bytes past the record keep the pattern.
Bytes Defaults(const Bytes& before, std::int32_t port) {
    Bytes b = before;
    WriteDevModeDefaults(std::span<std::uint8_t, kDevModeSize>(b.data(), kDevModeSize));
    hv::bytes::StoreLE32(&b[dm::kFilePort.offset], static_cast<std::uint32_t>(port));
    return b;
}

std::uint32_t At(const Bytes& b, Field f) {
    return LoadU32(b, f);
}

// Each test gets its own TempRoot and a spooler where "File" uses the file port and "Local" uses
// LPT1:; the two handles, opened for use, feed the port check.
class DevMode : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({kDriver}));
        hv::spooler::PortInfo file{"HVQ9FPort", "Local Port", "", {}, {}, "out.znx9"};
        ASSERT_TRUE(api.AddPort(file));
        for (auto [name, port] : {std::pair{"File", "HVQ9FPort"}, std::pair{"Local", "LPT1:"}}) {
            hv::spooler::PrinterInfo p;
            p.name = name;
            p.port = port;
            p.driver = kDriver;
            ASSERT_TRUE(api.AddPrinter(p));
        }
        auto f = api.OpenPrinter("File", hv::spooler::Access::Use);
        auto l = api.OpenPrinter("Local", hv::spooler::Access::Use);
        ASSERT_TRUE(f && l);
        filePrinter_ = std::move(f).value();
        localPrinter_ = std::move(l).value();
    }

    hvtest::TempRoot root_;
    hv::spooler::Handle filePrinter_;
    hv::spooler::Handle localPrinter_;
};

TEST_F(DevMode, DefaultsAreTheRecordsTable) {
    const OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    EXPECT_EQ(d.U32(dm::kSize), 2520u);
    EXPECT_EQ(d.U32(dm::kSignature), 0x4D534654u);
    EXPECT_EQ(d.U32(dm::kVersion), 1u);
    // Spot values a slip in the table would change; the defaults give the factors 4 and 400.
    EXPECT_EQ(d.I32(dm::kTolerancePlusOne), 31);
    EXPECT_EQ(d.I32(dm::kMaskLevel), 3);
    EXPECT_EQ(d.I32(dm::kHighlight), 5);
    EXPECT_EQ(d.I32(dm::kPrintTimeFactor), 4);
    EXPECT_EQ(d.I32(dm::kWhitenessPercent), 400);
    EXPECT_EQ(d.I32(dm::kResolution), 1);
    EXPECT_EQ(d.I32(dm::kFormIndex), 3);
    EXPECT_EQ(d.U32(dm::kAdvancedSize), 1760u);
    EXPECT_EQ(d.U8(dm::kWhiteInkVersion), 1);
    EXPECT_EQ(d.I32(dm::kInkVolumeInverted), 0);
    EXPECT_EQ(d.Text(dm::kTransferPath), "");
    EXPECT_FALSE(AdvancedBlockValid(d));

    // Over an old record: the reserved bytes 270, 271 and 2513 on and the port flag are kept,
    // everything else not in the table becomes zero.
    Bytes old = Pattern(kDevModeSize);
    const Bytes before = old;
    WriteDevModeDefaults(std::span<std::uint8_t, kDevModeSize>(old.data(), kDevModeSize));
    EXPECT_EQ(old[270], before[270]);
    EXPECT_EQ(old[271], before[271]);
    EXPECT_TRUE(std::equal(old.begin() + 2513, old.end(), before.begin() + 2513));
    EXPECT_EQ(At(old, dm::kFilePort), At(before, dm::kFilePort));
    // Bytes 12 to 269 and 748 to 2503 get no default, so after the fill each must be zero whatever
    // the pattern held.
    EXPECT_TRUE(std::all_of(old.begin() + 12, old.begin() + 270, [](auto v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(old.begin() + 748, old.begin() + 2504, [](auto v) { return v == 0; }));
}

TEST_F(DevMode, OperationsOfTheCore) {
    const Bytes full = Pattern(kDevModeSize);
    const Bytes garbage = Pattern(kDevModeSize, 0x12345678);
    struct Case {
        const char* what;
        std::uint32_t mode;
        Bytes in;    // empty: no input record
        bool noOut;  // no output record
        std::size_t outSize;
        bool filePrinter;
        HRESULT result;
        std::uint32_t error;
        std::function<Bytes(const Bytes& in, const Bytes& outBefore)> expected;
    };
    // Each expected builder takes the case's input and the output's bytes from before the call.
    auto unchanged = [](const Bytes&, const Bytes& before) { return before; };
    // The defaults, then the first n input bytes, then size 2520 and version 1.
    auto copied = [](std::size_t n, std::int32_t port) {
        return [n, port](const Bytes& in, const Bytes& before) {
            Bytes b = Defaults(before, 0);
            std::copy_n(in.begin(), n, b.begin());
            hv::bytes::StoreLE32(&b[0], 2520);
            hv::bytes::StoreLE32(&b[8], 1);
            hv::bytes::StoreLE32(&b[dm::kFilePort.offset], static_cast<std::uint32_t>(port));
            // Every successful path ends by zeroing the pointer bytes 696 to 711.
            std::fill_n(&b[696], 16, 0);
            return b;
        };
    };
    auto defaults = [](std::int32_t port) {
        return [port](const Bytes&, const Bytes& before) { return Defaults(before, port); };
    };
    // shortIn states 400 in a 400-byte buffer and liar states 2520 in the same size; both copy 400
    // bytes, since n is the smallest of stated size, buffer and 2520.
    Bytes shortIn = Pattern(400);
    Bytes liar = Pattern(400);
    hv::bytes::StoreLE32(&liar[0], 2520);  // claims more than its buffer holds
    Bytes tiny = Pattern(kDevModeSize);
    hv::bytes::StoreLE32(&tiny[0], 8);  // below the header: not one of ours

    // A failure writes nothing, hence unchanged; 87 is the reason for a bad mode or a default with
    // no output, 122 for an output one byte short of the record.
    const Case cases[] = {
        {"size", kOemDmSize, {}, false, kDevModeSize, false, hv::com::S_OK, 0, unchanged},
        {"mode 0", 0, full, false, kDevModeSize, false, hv::com::E_FAIL, 87, unchanged},
        {"mode 5", 5, full, false, kDevModeSize, false, hv::com::E_FAIL, 87, unchanged},
        {"default", kOemDmDefault, {}, false, kDevModeSize, true, hv::com::S_OK, 0, defaults(1)},
        {"default, other port",
         kOemDmDefault,
         {},
         false,
         kDevModeSize,
         false,
         hv::com::S_OK,
         0,
         defaults(0)},
        {"default without output",
         kOemDmDefault,
         {},
         true,
         0,
         false,
         hv::com::E_FAIL,
         87,
         unchanged},
        {"output too short",
         kOemDmDefault,
         {},
         false,
         kDevModeSize - 1,
         false,
         hv::com::E_FAIL,
         122,
         unchanged},
        {"convert, same signature", kOemDmConvert, full, false, kDevModeSize, true, hv::com::S_OK,
         0, copied(kDevModeSize, 1)},
        {"convert, other signature", kOemDmConvert, garbage, false, kDevModeSize, true,
         hv::com::S_OK, 0, defaults(1)},
        {"convert, shorter record", kOemDmConvert, shortIn, false, kDevModeSize, false,
         hv::com::S_OK, 0, copied(400, 0)},
        {"convert, size beyond its buffer", kOemDmConvert, liar, false, kDevModeSize, false,
         hv::com::S_OK, 0, copied(400, 0)},
        {"convert, size below the header", kOemDmConvert, tiny, false, kDevModeSize, false,
         hv::com::S_OK, 0, defaults(0)},
        {"convert, no input",
         kOemDmConvert,
         {},
         false,
         kDevModeSize,
         true,
         hv::com::S_OK,
         0,
         [](const Bytes&, const Bytes& before) {
             // Convert with no input: the output keeps its own pattern, version 7 included; only
             // the port flag and the pointer bytes change.
             Bytes b = before;
             hv::bytes::StoreLE32(&b[dm::kFilePort.offset], 1);
             std::fill_n(&b[696], 16, 0);
             return b;
         }},
        {"convert, no output", kOemDmConvert, full, true, 0, false, hv::com::S_OK, 0, unchanged},
        {"merge, same signature", kOemDmMerge, shortIn, false, kDevModeSize, true, hv::com::S_OK, 0,
         copied(400, 1)},
        {"merge, other signature", kOemDmMerge, garbage, false, kDevModeSize, false, hv::com::S_OK,
         0, defaults(0)},
        {"merge, no input",
         kOemDmMerge,
         {},
         false,
         kDevModeSize,
         false,
         hv::com::S_OK,
         0,
         [](const Bytes&, const Bytes& before) {
             // Merge with no input: as for convert, but SetHeader also writes size 2520, the
             // record's signature and version 1.
             Bytes b = before;
             hv::bytes::StoreLE32(&b[0], 2520);
             hv::bytes::StoreLE32(&b[4], kDevModeSignature);
             hv::bytes::StoreLE32(&b[8], 1);
             hv::bytes::StoreLE32(&b[dm::kFilePort.offset], 0);
             std::fill_n(&b[696], 16, 0);
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output starts as a record of our signature whose every byte differs from the
        // defaults; it is larger than the record so that a write past 2520 would show.
        Bytes out = Pattern(c.outSize + 8);
        const Bytes before = out;
        OemDevModeParam p;
        p.spooler = &hv::spooler::System();
        p.printer = c.filePrinter ? &filePrinter_ : &localPrinter_;
        if (!c.in.empty()) {
            p.oemIn = c.in;
        }
        if (!c.noOut) {
            p.oemOut = std::span(out).first(c.outSize);
        }
        EXPECT_EQ(hrOEMDevMode(c.mode, &p), c.result);
        if (c.result != hv::com::S_OK) {
            EXPECT_EQ(DevModeLastError(), c.error);
        }
        Bytes expected = c.expected(c.in, before);
        EXPECT_EQ(out, expected);
        // Only the size query writes bufferSize; every other mode leaves it at the zero it starts
        // with.
        EXPECT_EQ(p.bufferSize, c.mode == kOemDmSize ? kDevModeSize : 0u);
    }
    // A null param is refused before the mode is looked at.
    EXPECT_EQ(hrOEMDevMode(kOemDmDefault, nullptr), hv::com::E_FAIL);
    EXPECT_EQ(DevModeLastError(), kErrorInvalidParameter);
}

// One buffer serves as both records, so convert must read the whole input before it writes the
// defaults; the input's values survive from byte 12 to 695, and only the version is reset.
TEST_F(DevMode, ConvertWithOneBufferForBothRecordsKeepsTheInput) {
    Bytes b = Pattern(kDevModeSize);
    const Bytes in = b;
    OemDevModeParam p;
    p.oemIn = b;
    p.oemOut = b;
    ASSERT_EQ(hrOEMDevMode(kOemDmConvert, &p), hv::com::S_OK);
    EXPECT_EQ(At(b, dm::kHighlight), At(in, dm::kHighlight));
    EXPECT_TRUE(std::equal(b.begin() + 12, b.begin() + 696, in.begin() + 12));
    EXPECT_EQ(At(b, dm::kVersion), 1u);
}

TEST_F(DevMode, PointerFieldsAreNeverCarriedOver) {
    // The input is a default record of this signature, so merge copies all of it; the 16 bytes of
    // 0xEE must still come out zero.
    Bytes in = Defaults(Pattern(kDevModeSize), 0);
    std::fill_n(&in[696], 16, 0xEE);
    Bytes out(kDevModeSize);
    OemDevModeParam p;
    p.oemIn = in;
    p.oemOut = out;
    ASSERT_EQ(hrOEMDevMode(kOemDmMerge, &p), hv::com::S_OK);
    EXPECT_TRUE(std::all_of(&out[696], &out[712], [](std::uint8_t v) { return v == 0; }));
}

TEST_F(DevMode, PortCheckReadsThePrintersPort) {
    auto& api = hv::spooler::System();
    EXPECT_TRUE(PrinterUsesFilePort(api, filePrinter_));
    EXPECT_FALSE(PrinterUsesFilePort(api, localPrinter_));
    OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    CheckFilePort(&api, &filePrinter_, d.bytes());
    EXPECT_EQ(d.I32(dm::kFilePort), 1);
    CheckFilePort(nullptr, nullptr, d.bytes());
    EXPECT_EQ(d.I32(dm::kFilePort), 0);
    // A closed handle is no longer valid, so the flag goes back to 0 even though the printer is on
    // the file port.
    filePrinter_.Close();
    d.SetI32(dm::kFilePort, 1);
    CheckFilePort(&api, &filePrinter_, d.bytes());
    EXPECT_EQ(d.I32(dm::kFilePort), 0);
}

TEST_F(DevMode, AdvancedBlockTestsOfBothPlugIns) {
    struct Case {
        std::uint32_t size, first, second, last;
        bool valid, film;
    };
    // Film needs a valid block and a nonzero film word; size 1756, four short of 1760, fails both
    // tests even with every flag set.
    const Case cases[] = {
        {1760, 1, 1, 0, true, false},  {1760, 1, 1, 9, true, true},   {1760, 1, 0, 9, false, false},
        {1760, 0, 1, 9, false, false}, {1756, 1, 1, 9, false, false}, {0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        OemPrivateDevMode d = OemPrivateDevMode::Defaults();
        d.SetU32(dm::kAdvancedSize, c.size);
        d.SetU32(adv::kValid1, c.first);
        d.SetU32(adv::kValid2, c.second);
        d.SetU32(adv::kFilm, c.last);
        EXPECT_EQ(AdvancedBlockValid(d), c.valid) << c.size << c.first << c.second << c.last;
        EXPECT_EQ(AdvancedBlockFilm(d), c.film) << c.size << c.first << c.second << c.last;
    }
}

TEST_F(DevMode, FromBytesNeedsAWholeRecord) {
    const Bytes b = Pattern(kDevModeSize);
    // One byte short gives no record; a whole one is copied byte for byte.
    EXPECT_FALSE(OemPrivateDevMode::FromBytes(std::span(b).first(kDevModeSize - 1)));
    const auto d = OemPrivateDevMode::FromBytes(b);
    ASSERT_TRUE(d);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), d->bytes().begin()));
}

}  // namespace
