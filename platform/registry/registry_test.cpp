#include "hv/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "hv/folders.h"
#include "hv/json_read.h"
#include "hvtest/temp_root.h"

using hv::registry::Value;

namespace {
constexpr const char* kKey = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";
}

TEST(Registry, TypedValuesRoundTripAndKeepTheirType) {
    hvtest::TempRoot root;
    ASSERT_TRUE(hv::registry::SetValue(kKey, "SetupLangID", Value::Dword(1041)));
    ASSERT_TRUE(hv::registry::SetValue(kKey, "Wide", Value::Qword(1041)));
    ASSERT_TRUE(hv::registry::SetValue(kKey, "Name", Value::String("Orvanta")));

    EXPECT_EQ(hv::registry::GetValue(kKey, "SetupLangID")->AsDword(), 1041u);
    // An 8-byte value is not a DWORD.
    EXPECT_FALSE(hv::registry::GetValue(kKey, "Wide")->AsDword().has_value());
    EXPECT_EQ(hv::registry::GetValue(kKey, "Name")->AsString(), "Orvanta");
    EXPECT_FALSE(hv::registry::GetValue(kKey, "Name")->AsDword().has_value());
}

TEST(Registry, LookupIgnoresLetterCase) {
    hvtest::TempRoot root;
    ASSERT_TRUE(hv::registry::SetValue(kKey, "SetupMode", Value::Dword(2)));
    EXPECT_EQ(hv::registry::GetValue("hklm\\software\\orvanta\\hvq-9 tools", "SETUPMODE")->AsDword(),
              2u);
    EXPECT_TRUE(hv::registry::KeyExists("HKLM\\Software\\Orvanta\\HVQ-9 Tools"));
    EXPECT_FALSE(hv::registry::GetValue(kKey, "Missing").has_value());
    EXPECT_TRUE(hv::registry::DeleteValue(kKey, "setupmode"));
    EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupMode").has_value());
}

TEST(Registry, CorruptFileReadsEmptyAndIsNotOverwritten) {
    hvtest::TempRoot root;
    hvtest::WriteFile(hv::folders::RegistryFile(), "{not json");
    EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupLangID").has_value());
    EXPECT_FALSE(hv::registry::SetValue(kKey, "SetupLangID", Value::Dword(1)));
    EXPECT_EQ(hvtest::ReadFile(hv::folders::RegistryFile()), "{not json");
}

TEST(Registry, HostileFileReadsEmptyAndIsNotOverwritten) {
    const std::string deep = "{\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string large = "{\"k\": \"" + std::string(hv::json::kMaxBytes, 'x') + "\"}";
    for (const std::string* text : {&deep, &large}) {
        SCOPED_TRACE(text->size());
        hvtest::TempRoot root;
        hvtest::WriteFile(hv::folders::RegistryFile(), *text);
        EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupLangID").has_value());
        EXPECT_FALSE(hv::registry::SetValue(kKey, "SetupLangID", Value::Dword(1)));
        EXPECT_EQ(hvtest::ReadFile(hv::folders::RegistryFile()), *text);
    }
}

TEST(Registry, ConcurrentWritersLoseNothing) {
    hvtest::TempRoot root;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                hv::registry::SetValue(kKey, "v" + std::to_string(t * 10 + i),
                                       Value::Dword(static_cast<std::uint32_t>(i)));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int n = 0; n < 40; ++n) {
        EXPECT_TRUE(hv::registry::GetValue(kKey, "v" + std::to_string(n)).has_value()) << n;
    }
}
