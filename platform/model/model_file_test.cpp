/*
 * Tests ParseModelFile and ModelFileName. A sample model text is parsed into plug-ins, band
 * height, forms, resolutions, defaults and a paper-to-form mapping, and a minimal text shows the
 * values used when statements are left out. Each malformed input must fail with an error text that
 * begins with the expected words. File names must come out empty for driver names such as "",
 * "..", "a/b" or ones holding a tab.
 */
#include <gtest/gtest.h>

#include "platform/model_file.h"

namespace {

using namespace hv::unidrv;

// A small model of two forms and two resolutions, with its defaults and a paper size.
constexpr std::string_view kModel =
    "# two platens\n"
    "render-plugin R.so\n"
    "ui-plugin U.so\n"
    "band-height 64\n"
    "resolution 1 100 1200 1200\n"
    "resolution 2 105 1200 900  # comment\n"
    "default-resolution 2\n"
    "form 0 14400 14400 24x24\n"
    "form 5 4200 4800 7 x 8\r\n"
    "default-form 5\n"
    "paper 137 5\n";

// Form(5) finds the form by its declared index, not by its place in `forms`; Form(1) is empty
// because no such index was declared.
TEST(ModelFile, ReadsPluginsFormsResolutionsAndDefaults) {
    std::string why;
    const auto m = ParseModelFile(kModel, &why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->renderPlugin, "R.so");
    EXPECT_EQ(m->uiPlugin, "U.so");
    EXPECT_EQ(m->bandHeight, 64);
    EXPECT_EQ(m->forms.size(), 2u);
    ASSERT_TRUE(m->Form(m->defaultForm));
    // The name keeps its inner spaces and loses the carriage return of its CRLF line.
    EXPECT_EQ(m->Form(m->defaultForm)->name, "7 x 8");
    EXPECT_EQ(m->Form(5)->width, 4200);
    EXPECT_FALSE(m->Form(1));
    // Resolutions stay in file order (100, then 105), and the trailing "# comment" on the second
    // one is ignored.
    std::vector<std::uint32_t> commands;
    for (const auto& r : m->resolutions)
        commands.push_back(r.command);
    EXPECT_EQ(commands, (std::vector<std::uint32_t>{100, 105}));
    EXPECT_EQ(m->defaultResolution, 2);
    // yDpi is the last number of "resolution 2 105 1200 900".
    EXPECT_EQ(m->Resolution(2)->yDpi, 900);
    // The paper size prints on its form.
    ASSERT_TRUE(m->FormOfPaper(137));
    EXPECT_EQ(m->FormOfPaper(137)->index, 5);
    // Paper 9 was never declared, so it maps to no form.
    EXPECT_FALSE(m->FormOfPaper(9));
    // Without default statements the first form and resolution are the defaults; no UI plug-in.
    const auto plain = ParseModelFile(
        "render-plugin R.so\nresolution 3 108 1200 600\nform 2 8 8 x\nform 1 9 9 y\n", nullptr);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->uiPlugin.empty());
    // With no band-height statement the band height is 128.
    EXPECT_EQ(plain->bandHeight, 128);
    // The default form is the first one in the file (index 2), not the lowest index (1).
    EXPECT_EQ(plain->defaultForm, 2);
    EXPECT_EQ(plain->defaultResolution, 3);
}

TEST(ModelFile, RefusesMalformedStatementsWithTheirLine) {
    const std::string head = "render-plugin a.so\nresolution 1 100 1200 1200\nform 0 8 8 x\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"render-plugin a/b.so\n", "line 1: render-plugin needs"},
        {head + "ui-plugin ..\n", "line 4: ui-plugin needs"},
        {head + "band-height 0\n", "line 4: band-height: \"0\" is not a number from 1 to 4096"},
        {head + "band-height 12x\n", "line 4: band-height"},
        {head + "resolution 1 101 600 600\n", "line 4: resolution 1 given twice"},
        {head + "form 0 8 8 again\n", "line 4: form 0 given twice"},
        {head + "form 1 28801 8 big\n", "line 4: form"},
        {head + "form 1 8 8\n", "line 4: form needs a name"},
        {head + "form 1 8 8 " + std::string(32, 'n') + "\n", "line 4: form needs a name"},
        {head + "band-height 8 9\n", "line 4: band-height: too many values"},
        {head + "colour 3\n", "line 4: unknown statement \"colour\""},
        {head + "default-form 5\n", "default-form is not a form"},
        {head + "paper 137 4\n", "paper 137 selects no form"},
        {head + "paper 0 0\n", "line 4: paper: \"0\" is not a number from 1 to 32767"},
        {head + "paper 9 0\npaper 9 0\n", "line 5: paper 9 given twice"},
        {head + std::string(300, '#') + "\n", "line 4: line longer than 255"},
        {"resolution 1 100 1200 1200\nform 0 8 8 x\n", "no render-plugin"},
        {"render-plugin a.so\nform 0 8 8 x\n", "no resolution"},
        {std::string(70000, '\n'), "larger than 64 KiB"},
    };
    // Only the start of `why` is compared, so the message may go on after the expected words;
    // errors found after the whole text is read, such as "no render-plugin", carry no line prefix.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseModelFile(c.text, &why)) << c.error;
        // rfind at position 0 returns 0 only when `why` begins with c.error.
        EXPECT_EQ(why.rfind(c.error, 0), 0u) << why;
    }
    std::string why;
    // Leading blanks, a comment line, CRLF endings and the blanks around a form name are dropped,
    // while the single space inside the name is kept.
    const auto m = ParseModelFile(head + "  # a comment\r\nform 2 16 9  wide platen  \n", &why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->Form(2)->name, "wide platen");
}

TEST(ModelFile, DriverNamesThatLeaveTheFolderHaveNoModelFile) {
    // The driver name is kept as it is, spaces included, and ".model" is appended.
    EXPECT_EQ(ModelFileName("Orvanta HVQ-9"), "Orvanta HVQ-9.model");
    for (const char* bad : {"", ".", "..", "../x", "a/b", "tab\tname"})
        EXPECT_EQ(ModelFileName(bad), "") << bad;
}

}  // namespace
