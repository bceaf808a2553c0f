/*
 * Checks the DEVMODE record code against hand-built byte records: the current encoding, a 36-byte
 * version 1 record and the 220-byte old installer layout. The helpers write the older records
 * directly with the byte writer, so those cases do not depend on EncodeDevMode. The tests cover
 * decoding, refusal of short or inconsistent records, StartingDevMode's fallbacks to the model,
 * and how a paper size and a form choice override each other.
 */
#include "platform/unidrv/stored_devmode.h"

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/model_file.h"

namespace {

using namespace hv::unidrv;
using Bytes = std::vector<std::uint8_t>;

// Forms 0, 1, 3, 5 and 6 (3 by default), resolutions 1 to 3 (1 by default), and the installer's
// paper size on the default form.
ModelFile DefaultModel() {
    return *ParseModelFile(
        "render-plugin R.so\n"
        "resolution 1 100 1200 1200\nresolution 2 105 1200 900\nresolution 3 108 1200 600\n"
        "form 0 14400 14400 a\nform 1 10800 13200 b\nform 3 8400 9600 c\n"
        "form 5 4200 4800 d\nform 6 9600 12600 e\n"
        "default-form 3\npaper 137 3\n",
        nullptr);
}

// A version 1 record as the hosts stored it before the paper fields: 36 bytes, then the private
// part.
Bytes VersionOne(std::int32_t form, std::int32_t resolution, const Bytes& priv) {
    Bytes out;
    hv::bytes::Writer w(out);
    w.LE32(kDevModeSignature);
    w.LE16(kPublicDevModeBytesV1);
    w.LE16(1);
    w.LE32(static_cast<std::uint32_t>(priv.size()));
    // Copies 3, both resolutions 600 and colour method 2; only the private bytes follow these six
    // values.
    for (const std::int32_t v : {3, form, 600, 600, resolution, 2})
        w.LE32(static_cast<std::uint32_t>(v));
    w.Append(priv);
    return out;
}

// The 220-byte public record earlier installers stored, with its paper chosen by size.
Bytes Legacy(std::int16_t paperSize, std::uint16_t declaredSize = 220, std::uint16_t extra = 0,
             std::size_t bytes = 220) {
    Bytes d(bytes, 0);
    // Buffers under 84 bytes stay all zero, so they also fail the spec-version check.
    if (bytes >= 84) {
        hv::bytes::StoreLE16(&d[0], u'O');
        hv::bytes::StoreLE16(&d[64], 0x0401);
        hv::bytes::StoreLE16(&d[68], declaredSize);
        hv::bytes::StoreLE16(&d[70], extra);
        hv::bytes::StoreLE32(&d[72], kFieldOrientation | kFieldPaperSize);
        hv::bytes::StoreLE16(&d[78], static_cast<std::uint16_t>(paperSize));
        // Only the paper length is set; the width stays 0.
        hv::bytes::StoreLE16(&d[80], 3000);
    }
    return d;
}

TEST(DevMode, RecordsOfBothVersionsAndTheInstallersOldLayoutRead) {
    PublicDevMode p;
    p.copies = 7;
    p.formIndex = 5;
    p.resolutionOption = 4;
    SelectPaperBySize(p, 137);
    const Bytes priv = {1, 2, 3};
    // Resolution option 4 round-trips because decoding never checks values against a model.
    const auto now = DecodeDevMode(EncodeDevMode(p, priv), nullptr);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->publicPart.copies, 7);
    EXPECT_EQ(now->publicPart.formIndex, 5);
    EXPECT_EQ(now->publicPart.resolutionOption, 4);
    EXPECT_EQ(now->publicPart.paperSize, 137);
    EXPECT_EQ(now->publicPart.fields, kFieldPaperSize);
    EXPECT_EQ(now->privatePart, priv);

    const auto one = DecodeDevMode(VersionOne(2, 3, priv), nullptr);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->publicPart.copies, 3);
    EXPECT_EQ(one->publicPart.formIndex, 2);
    EXPECT_EQ(one->publicPart.resolutionOption, 3);
    EXPECT_EQ(one->publicPart.fields, 0u);  // no paper chosen
    EXPECT_EQ(one->privatePart, priv);

    const auto old = DecodeDevMode(Legacy(137), nullptr);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->publicPart.paperSize, 137);
    EXPECT_EQ(old->publicPart.paperLength, 3000);
    EXPECT_EQ(old->publicPart.fields, kFieldOrientation | kFieldPaperSize);
    EXPECT_TRUE(old->privatePart.empty());
}

TEST(DevMode, ShortOrLyingRecordsDoNotRead) {
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"old layout cut before the paper width", Legacy(137, 220, 0, 83)},
        {"old layout declaring too small a size", Legacy(137, 82)},
        {"old layout declaring a size beyond the bytes", Legacy(137, 222)},
        {"old layout with a private part beyond the bytes", Legacy(137, 220, 12, 230)},
        {"cut in our header",
         [] {
             Bytes b = EncodeDevMode({}, {});
             // Ten bytes end inside the 12-byte header.
             b.resize(10);
             return b;
         }()},
        {"public part shorter than version 1",
         [] {
             Bytes b = VersionOne(0, 1, {});
             // Declares a 30-byte public part, which is below the version 1 size.
             hv::bytes::StoreLE16(&b[4], 30);
             return b;
         }()},
        {"private part beyond the bytes",
         [] {
             Bytes b = VersionOne(0, 1, {1, 2});
             // Declares 3 private bytes where only 2 follow.
             hv::bytes::StoreLE32(&b[8], 3);
             return b;
         }()},
    };
    // In the cut cases, 83 bytes stop one short of the paper width's end, 82 is below that end,
    // and 222 exceeds the 220 bytes present. A size of 220 with 12 private bytes needs 232 bytes
    // where only 230 exist; the final check accepts the same record at 232.
    for (const auto& c : cases)
        EXPECT_FALSE(DecodeDevMode(c.bytes, nullptr)) << c.what;
    EXPECT_TRUE(DecodeDevMode(Legacy(137, 220, 12, 232), nullptr));
}

TEST(DevMode, HostsStartFromTheModelUnlessARecordSaysOtherwise) {
    const ModelFile m = DefaultModel();
    ASSERT_EQ(m.defaultForm, 3);
    PublicDevMode chosen;
    chosen.formIndex = 5;
    chosen.resolutionOption = 3;
    PublicDevMode unknown;
    unknown.formIndex = 42;
    unknown.resolutionOption = 9;
    unknown.copies = 0;
    PublicDevMode zero;  // form 0 is a form: a record that says 0 keeps it
    zero.formIndex = 0;
    // Expected form and resolution for each stored record. An unreadable record ends on form 3 and
    // resolution 1, and so do both installer records, whose paper size the model maps to form 3.
    // The unknown record's copies of 0 are raised to 1, which the last check in the loop confirms.
    const struct {
        const char* what;
        Bytes stored;
        std::int32_t form;
        std::int32_t resolution;
    } cases[] = {
        {"no record", {}, 3, 1},
        {"a record that does not read", {1, 2, 3, 4, 5}, 3, 1},
        {"the installer's record", SelectStoredPaperBySize({}, kInstallerPaperSize), 3, 1},
        {"an earlier installer's record", Legacy(137), 3, 1},
        {"a stored choice", EncodeDevMode(chosen, {}), 5, 3},
        {"a version 1 choice", VersionOne(0, 2, {}), 0, 2},
        {"form and resolution the model does not know", EncodeDevMode(unknown, {}), 3, 1},
        {"form 0", EncodeDevMode(zero, {}), 0, 1},
    };
    for (const auto& c : cases) {
        const StoredDevMode d = StartingDevMode(c.stored, m);
        EXPECT_EQ(d.publicPart.formIndex, c.form) << c.what;
        EXPECT_EQ(d.publicPart.resolutionOption, c.resolution) << c.what;
        EXPECT_GE(d.publicPart.copies, 1) << c.what;
    }
}

TEST(DevMode, APaperSizeOutranksTheFormUntilAFormIsChosen) {
    ModelFile m = DefaultModel();
    // Adds paper size 9 on form 6.
    m.papers.push_back({9, 6});
    PublicDevMode p;
    p.formIndex = 5;
    // Preset length and width flags show SelectPaperBySize clearing them while orientation stays.
    p.fields = kFieldPaperLength | kFieldPaperWidth | kFieldOrientation;
    SelectPaperBySize(p, 9);
    EXPECT_EQ(p.fields, kFieldOrientation | kFieldPaperSize);
    // Paper size 9 overrides the stored form 5.
    EXPECT_EQ(StartingDevMode(EncodeDevMode(p, {}), m).publicPart.formIndex, 6);
    SelectPaperBySize(p, 77);  // a size the model does not name leaves the form as stored
    EXPECT_EQ(StartingDevMode(EncodeDevMode(p, {}), m).publicPart.formIndex, 5);
    // SelectForm clears the paper-size flag, so the stored size 77 no longer competes and form 1
    // stands.
    SelectForm(p, 1);
    EXPECT_EQ(p.fields, kFieldOrientation);
    EXPECT_EQ(StartingDevMode(EncodeDevMode(p, {}), m).publicPart.formIndex, 1);
    // The installer keeps the private part of a record that reads.
    const Bytes priv = {9, 8, 7};
    // Size 137 is stored while form 1 stays unchanged; only StartingDevMode maps a size to a form.
    const auto again = DecodeDevMode(SelectStoredPaperBySize(EncodeDevMode(p, priv), 137), nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->privatePart, priv);
    EXPECT_EQ(again->publicPart.formIndex, 1);
    EXPECT_EQ(again->publicPart.paperSize, 137);
}

TEST(DevModeRecord, RoundTripsAndRefusesRecordsThatOverrunTheirBytes) {
    PublicDevMode p;
    p.copies = 3;
    p.formIndex = 6;
    p.resolutionOption = 2;
    const std::vector<std::uint8_t> priv = {1, 2, 3, 4, 5};
    const auto bytes = EncodeDevMode(p, priv);
    ASSERT_EQ(bytes.size(), kPublicDevModeBytes + priv.size());
    std::string why;
    const auto d = DecodeDevMode(bytes, &why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->publicPart.copies, 3);
    EXPECT_EQ(d->publicPart.formIndex, 6);
    EXPECT_EQ(d->publicPart.resolutionOption, 2);
    EXPECT_EQ(d->privatePart, priv);

    // Every proper prefix is refused. All of them are under 84 bytes, so the old-layout fallback
    // cannot take them either.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(DecodeDevMode(std::span(bytes).first(cut), nullptr)) << cut;
    }
    auto wrong = bytes;
    // One flipped bit in the signature leaves a record that neither format reads.
    wrong[0] ^= 1;
    EXPECT_FALSE(DecodeDevMode(wrong, &why));
    EXPECT_EQ(why, "not a DEVMODE record");
}

}  // namespace
