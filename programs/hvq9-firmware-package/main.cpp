// hvq9-firmware-package OUTPUT: writes a firmware package with six parts of chosen sizes and
// versions, optionally broken so that one check of the updater refuses it.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "package_writer.h"
#include "platform/cli.h"

namespace {

using namespace firmup::writer;

// Items are split at each comma and empty ones are kept, except after a final comma: "1,,2" gives
// three items with an empty middle one, "1," gives one, and an empty text gives none.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // --break accepts only these names, so Parse refuses any other, and BreakByName's result is
    // used below without a check.
    std::vector<std::string> breaks;
    for (const auto name : BreakNames())
        breaks.emplace_back(name);
    hv::cli::Parser cli("hvq9-firmware-package", "write a firmware package for the updater");
    cli.Option("versions", "V,V,V,V,V,V",
               "target versions (1.02.0003) of the main PCB, actuator, message data, test print, "
               "head and LCD parts; one value sets all six")
        .Option("sizes", "N,N,N,N,N,N",
                "block sizes in bytes, in the same order; one value sets all")
        .Option("break", "CHECK", "make one check fail")
        .Choices(breaks)
        .Positional("output", "the package file to write");
    if (const auto stop = cli.Parse(argc, argv))
        return *stop;

    // Parts not set by --versions or --sizes keep PackageRecipe's defaults.
    PackageRecipe recipe;
    if (cli.Has("versions")) {
        const auto items = SplitCommas(cli.Value("versions"));
        // One value is copied to every part; any other count than one or kPartCount is refused. So
        // three versions fail, and an empty --versions, which splits into no items, fails too.
        if (items.size() != 1 && items.size() != firmup::kPartCount)
            return cli.Fail("--versions takes one or six versions");
        for (std::size_t i = 0; i < firmup::kPartCount; ++i) {
            // With a single item, index 0 is read for every part; otherwise part i takes item i.
            const auto version = ParseVersionText(items[items.size() == 1 ? 0 : i]);
            if (!version)
                return cli.Fail("not a version: " + items[items.size() == 1 ? 0 : i]);
            recipe.parts[i].version = *version;
        }
    }
    if (cli.Has("sizes")) {
        const auto items = SplitCommas(cli.Value("sizes"));
        if (items.size() != 1 && items.size() != firmup::kPartCount)
            return cli.Fail("--sizes takes one or six sizes");
        for (std::size_t i = 0; i < firmup::kPartCount; ++i) {
            const std::string& item = items[items.size() == 1 ? 0 : i];
            std::size_t used = 0;
            unsigned long size = 0;
            // stoul throws on text that is not a number or does not fit; setting used to 0 makes
            // the check below refuse it.
            try {
                size = std::stoul(item, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // used short of the whole item refuses trailing text such as "12k". The limit 16ul <<
            // 20 is 16777216 bytes, so the cast to a 32-bit size below cannot truncate.
            if (used != item.size() || item.empty() || size > (16ul << 20))
                return cli.Fail("not a block size up to 16 MiB: " + item);
            recipe.parts[i].size = static_cast<std::uint32_t>(size);
        }
    }
    if (cli.Has("break"))
        recipe.breaks = *BreakByName(cli.Value("break"));

    // Any failure to write the package gives exit 1; success prints nothing.
    if (!WritePackage(cli.Arg("output"), recipe)) {
        std::fprintf(stderr, "hvq9-firmware-package: cannot write %s\n", cli.Arg("output").c_str());
        return 1;
    }
    return 0;
}
