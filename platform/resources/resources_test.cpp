/*
 * Tests the lookup functions against the string tables compiled in under ResourcesTestStrings,
 * which is declared here through HV_DECLARE_MODULE_RESOURCES. The expectations fix which languages
 * and ids those tables hold: German and English, ids 1, 15 to 18, 20 and 40 among them.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

HV_DECLARE_MODULE_RESOURCES(ResourcesTestStrings);

namespace {

using hv::resources::FindString;
using hv::resources::HasStringBlock;

TEST(Resources, TablesAreCompiledInByLanguage) {
    const auto& m = ResourcesTestStrings();
    EXPECT_STREQ(m.module, "resources_test");
    const auto tables = hv::resources::StringTables(m);
    // The tables come in ascending language order, so German (1031) is reported before English
    // (1033).
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].lang, 1031);
    EXPECT_EQ(tables[1].lang, 1033);
}

TEST(Resources, LookupIsByExactLanguageAndId) {
    const auto& m = ResourcesTestStrings();
    struct Case {
        std::uint32_t id;
        hv::resources::LangId lang;
        std::optional<std::u16string> text;
    };
    // The cases cover an absent language (1036), an empty entry (17), decoded escapes (20), a
    // character outside the BMP held as two UTF-16 units (40), and an id above 65535 that cannot
    // be stored.
    const Case cases[] = {
        {15, 1033, u"Fifteen"},
        {16, 1033, u"Sixteen"},
        {15, 1031, u"F\u00fcnfzehn"},
        {16, 1031, std::nullopt},  // no fallback to English
        {1, 1036, std::nullopt},
        {17, 1033, std::nullopt},  // empty entry
        {18, 1033, std::nullopt},
        {20, 1033, u"Tab\there\nnext"},
        {40, 1033, u"Gr\u00fc\u00dfe \U0001F600"},  // surrogate pair
        {70000, 1033, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = FindString(m, c.id, c.lang);
        // Presence is compared first, so *c.text is only read when both sides hold a value.
        ASSERT_EQ(got.has_value(), c.text.has_value()) << c.id << " " << c.lang;
        if (got) {
            EXPECT_EQ(std::u16string(*got), *c.text) << c.id;
        }
    }
}

TEST(Resources, BlocksHoldSixteenIds) {
    const auto& m = ResourcesTestStrings();
    EXPECT_TRUE(HasStringBlock(m, 0, 1033));   // block 1 via id 1 and 15
    EXPECT_TRUE(HasStringBlock(m, 31, 1033));  // block 2 via 16, 17, 20
    EXPECT_TRUE(HasStringBlock(m, 32, 1033));  // block 3 via 40
    // English holds nothing among ids 48 to 63.
    EXPECT_FALSE(HasStringBlock(m, 48, 1033));
    EXPECT_TRUE(HasStringBlock(m, 14, 1031));
    // German holds id 15 but nothing among ids 16 to 31, so the block of 16 is absent there.
    EXPECT_FALSE(HasStringBlock(m, 16, 1031));
}

}  // namespace
