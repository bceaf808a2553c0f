// The main of every test program. One program may hold the tests of several ctest entries (the
// test sources of one folder are built together); each entry names its own sources with
// --hvq9-source=<path from the project folder> and runs only the tests defined in them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSourceOption = "--hvq9-source=";

// The test's file as the compiler saw it: absolute, or relative to the build folder.
bool DefinedIn(std::string_view file, const std::vector<std::string>& sources) {
    for (const std::string& source : sources) {
        if (file == source) {
            return true;
        }
        if (file.size() > source.size() && file.ends_with(source) &&
            file[file.size() - source.size() - 1] == '/') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kSourceOption)) {
            sources.emplace_back(arg.substr(kSourceOption.size()));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    // A filter given on the command line is the developer's own choice and wins.
    if (!sources.empty() && GTEST_FLAG_GET(filter) == "*") {
        std::string filter;
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const testing::TestInfo& info = *suite.GetTestInfo(t);
                if (DefinedIn(info.file(), sources)) {
                    filter += filter.empty() ? "" : ":";
                    filter += std::string(suite.name()) + "." + info.name();
                }
            }
        }
        if (filter.empty()) {
            std::fprintf(stderr, "no test is defined in the named sources\n");
            return 2;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
