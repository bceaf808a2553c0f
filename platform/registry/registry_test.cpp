/*
 * Exercises the registry functions end to end, each test inside a fresh hvtest::TempRoot and
 * reaching its files only through hv::folders::RegistryFile and RunDir. The tests cover typed
 * round trips, letter-case folding of keys and names, and files that must read as empty and refuse
 * every write. They also check the single standard-error line a reader prints, listing and
 * deleting keys with the keys below them, writers in several threads, and a writer blocked by the
 * lock in the run folder.
 */
#include "platform/registry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/json_read.h"
#include "platform/kernel.h"
#include "testing/temp_root.h"

using hv::registry::Value;

namespace {
// Given in mixed case, so tests that pass it in other cases check the folding of key paths.
constexpr const char* kKey = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";
}

TEST(Registry, TypedValuesRoundTripAndKeepTheirType) {
    hvtest::TempRoot root;
    // An Outcome is true only when its error is empty, so ASSERT_TRUE checks that the write was
    // made.
    ASSERT_TRUE(hv::registry::SetValue(kKey, "SetupLangID", Value::Dword(1041)));
    // The same number as a QWORD is stored as 8 bytes, so AsDword refuses it on both type and
    // size.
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
    // Folded lowers only ASCII A to Z, so "HVQ-9 Tools" and "hvq-9 tools" fold to the same key,
    // and "SETUPMODE" to the same value name.
    EXPECT_EQ(
        hv::registry::GetValue("hklm\\software\\orvanta\\hvq-9 tools", "SETUPMODE")->AsDword(), 2u);
    EXPECT_TRUE(hv::registry::KeyExists("HKLM\\Software\\Orvanta\\HVQ-9 Tools"));
    EXPECT_FALSE(hv::registry::GetValue(kKey, "Missing").has_value());
    // DeleteValue folds the name too, so the lower-case spelling removes "SetupMode".
    EXPECT_TRUE(hv::registry::DeleteValue(kKey, "setupmode"));
    EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupMode").has_value());
}

TEST(Registry, CorruptFileReadsEmptyAndIsNotOverwritten) {
    hvtest::TempRoot root;
    // Parse fails, so Load gives no document: reads find nothing and Rewrite refuses before Store,
    // leaving the bytes untouched.
    hvtest::WriteFile(hv::folders::RegistryFile(), "{not json");
    EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupLangID").has_value());
    EXPECT_FALSE(hv::registry::SetValue(kKey, "SetupLangID", Value::Dword(1)));
    EXPECT_EQ(hvtest::ReadFile(hv::folders::RegistryFile()), "{not json");
}

TEST(Registry, HostileFileReadsEmptyAndIsNotOverwritten) {
    // One text nests far deeper than the parser takes; the other is larger than
    // hv::json::kMaxBytes by its wrapper, so ReadAll reports it too large.
    const std::string deep = "{\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string large = "{\"k\": \"" + std::string(hv::json::kMaxBytes, 'x') + "\"}";
    for (const std::string* text : {&deep, &large}) {
        SCOPED_TRACE(text->size());
        // A new root for each text, so one case's file never reaches the next.
        hvtest::TempRoot root;
        hvtest::WriteFile(hv::folders::RegistryFile(), *text);
        EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupLangID").has_value());
        EXPECT_FALSE(hv::registry::SetValue(kKey, "SetupLangID", Value::Dword(1)));
        EXPECT_EQ(hvtest::ReadFile(hv::folders::RegistryFile()), *text);
    }
}

// A file that exists but cannot be taken as it is reads as empty and refuses every write, so
// that no setting is lost to a failed read; a link is never followed.
TEST(Registry, UntrustedOrUnreadableFileReadsEmptyAndRefusesWrites) {
    namespace fs = std::filesystem;
    // `make` turns a good registry file into the faulty one; `fault` is the expected text after
    // the path, with {} standing for the path once more.
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> make;
        const char* fault;
    };
    const Case cases[] = {
        {"a pipe",
         [](const fs::path& f) {
             // mkfifo fails on an existing path, so the file is removed first.
             fs::remove(f);
             ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
         },
         "is a FIFO"},
        {"a folder",
         [](const fs::path& f) {
             fs::remove(f);
             // Making a child makes the registry path itself a folder.
             fs::create_directories(f / "x");
         },
         "is a folder"},
        {"a link to a good file",
         [](const fs::path& f) {
             // The link points at the good file, so only the refusal to follow links can make this
             // read fail.
             const fs::path other = f.parent_path() / "elsewhere.json";
             fs::rename(f, other);
             fs::create_symlink(other, f);
         },
         "is a link"},
        {"writable by the group", [](const fs::path& f) { ::chmod(f.c_str(), 0664); },
         "is writable by its group: make it writable by you alone (chmod go-w {}) or set "
         "HVQ9_ROOT"},
        {"writable by others", [](const fs::path& f) { ::chmod(f.c_str(), 0646); },
         "is writable by others: make it writable by you alone (chmod go-w {}) or set HVQ9_ROOT"},
        {"another user's", [](const fs::path& f) { ASSERT_EQ(::chown(f.c_str(), 54321, 0), 0); },
         "is owned by user 54321, not by you: remove it or set HVQ9_ROOT"},
        {"a key given twice",
         [](const fs::path& f) {
             const std::string text = hvtest::ReadFile(f);
             // Drops the closing brace and appends the same key twice; the expected fault quotes
             // the key with its backslashes escaped as in the file.
             hvtest::WriteFile(f, text.substr(0, text.rfind('}')) + ", \"hklm\\\\x\": {}, " +
                                      "\"hklm\\\\x\": {\"path\": \"HKLM\\\\X\"}}");
         },
         "has the key \"hklm\\\\x\" twice"},
        {"cut short", [](const fs::path& f) { hvtest::WriteFile(f, "{\n \"a\": {\n  \"b\" 1}}"); },
         "is not valid JSON at line 3, column 7"},
        {"an array", [](const fs::path& f) { hvtest::WriteFile(f, "[]"); },
         "does not hold a JSON object"},
    };
    for (const Case& c : cases) {
        // Giving a file to another user needs root, so other users skip this case.
        if (c.what == std::string("another user's") && ::geteuid() != 0)
            continue;  // only root can give a file away
        hvtest::TempRoot root;
        const fs::path file = hv::folders::RegistryFile();
        // A real file is written first, so "Kept" is a setting that must be hidden, not lost.
        ASSERT_TRUE(hv::registry::SetValue(kKey, "Kept", Value::Dword(1))) << c.what;
        c.make(file);
        // symlink_status looks at the link itself rather than its target.
        const auto before = fs::symlink_status(file);
        EXPECT_FALSE(hv::registry::GetValue(kKey, "Kept").has_value()) << c.what;
        EXPECT_FALSE(hv::registry::KeyExists(kKey)) << c.what;
        std::string fault = file.string() + " " + c.fault;
        // The chmod hints name the file, so {} is replaced by its path.
        if (const auto at = fault.find("{}"); at != std::string::npos)
            fault.replace(at, 2, file.string());
        EXPECT_EQ(hv::registry::FileProblem(), fault) << c.what;
        // Every refusal names the file and its fault.
        const std::string refused = fault + "; nothing is written to it until it is mended";
        // Rewrite appends the same suffix for every writer, whether it refused on the trust check
        // or on the load.
        EXPECT_EQ(hv::registry::SetValue(kKey, "New", Value::Dword(2)).error, refused) << c.what;
        EXPECT_EQ(hv::registry::DeleteValue(kKey, "Kept").error, refused) << c.what;
        EXPECT_EQ(hv::registry::DeleteKey(kKey).error, refused) << c.what;
        EXPECT_FALSE(hv::registry::ListValues(kKey).has_value()) << c.what;
        const auto after = fs::symlink_status(file);
        // Same type and permissions: no writer replaced or re-permissioned the faulty file.
        EXPECT_EQ(after.type(), before.type()) << c.what;
        EXPECT_EQ(after.permissions(), before.permissions()) << c.what;
    }
}

// A reader goes on with its defaults; the program says once why, not at every read.
TEST(Registry, ReaderOfAFileItCannotUseSaysSoOnce) {
    hvtest::TempRoot root;
    // The repeated key "a" makes Load refuse the whole file.
    hvtest::WriteFile(hv::folders::RegistryFile(), "{\"a\": 1, \"a\": 2}");
    ::testing::internal::CaptureStderr();
    // LoadForReading prints only when the fault differs from the last one told, so these three
    // reads give one line.
    EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupLangID").has_value());
    EXPECT_FALSE(hv::registry::KeyExists(kKey));
    EXPECT_FALSE(hv::registry::GetValue(kKey, "SetupMode").has_value());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": " +
                        hv::folders::RegistryFile().string() +
                        " has the key \"a\" twice; its settings are not used\n");
    ::testing::internal::CaptureStderr();
    // Writers go through Rewrite, not LoadForReading: the fault comes back in the Outcome and
    // nothing is printed.
    ASSERT_TRUE(hv::registry::SetValue(kKey, "Other", Value::Dword(1)).error.find("twice") !=
                std::string::npos);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // a writer's caller says it
}

TEST(Registry, ListsAKeysValuesAndDeletesAKeyWithTheKeysBelowIt) {
    hvtest::TempRoot root;
    const std::string below = std::string(kKey) + "\\Sub";
    // Its folded path begins with the key's but not with the key and a backslash, so DeleteKey
    // must keep it.
    const std::string beside = std::string(kKey) + " Other";
    ASSERT_TRUE(hv::registry::SetValue(kKey, "SetupMode", Value::Dword(4)));
    ASSERT_TRUE(hv::registry::SetValue(kKey, "InstallPath", Value::String("/opt")));
    ASSERT_TRUE(hv::registry::SetValue(below, "X", Value::Qword(5)));
    ASSERT_TRUE(hv::registry::SetValue(beside, "Y", Value::Dword(6)));

    // Values come in the order of their folded names ("installpath" before "setupmode") but with
    // their names as written; the path is the one first written, not the lower-case one asked for.
    const auto listed = hv::registry::ListValues("hklm\\software\\orvanta\\hvq-9 tools");
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->path, kKey);
    ASSERT_EQ(listed->values.size(), 2u);
    EXPECT_EQ(listed->values[0].name, "InstallPath");
    EXPECT_EQ(listed->values[0].value.AsString(), "/opt");
    EXPECT_EQ(listed->values[1].name, "SetupMode");
    EXPECT_EQ(listed->values[1].value.AsDword(), 4u);
    EXPECT_FALSE(hv::registry::ListValues("HKLM\\None").has_value());

    // DeleteValue's refusal is returned unchanged and nothing is stored.
    EXPECT_EQ(hv::registry::DeleteValue(kKey, "None").error,
              std::string("no value \"None\" under ") + kKey);
    ASSERT_TRUE(hv::registry::DeleteKey(kKey));
    EXPECT_FALSE(hv::registry::KeyExists(kKey));
    EXPECT_FALSE(hv::registry::KeyExists(below));
    EXPECT_EQ(hv::registry::GetValue(beside, "Y")->AsDword(), 6u);  // a name that only begins so
    // A second DeleteKey removes nothing, so it is refused.
    EXPECT_EQ(hv::registry::DeleteKey(kKey).error, std::string("no key ") + kKey);
}

TEST(Registry, ConcurrentWritersLoseNothing) {
    hvtest::TempRoot root;
    std::vector<std::thread> threads;
    // Four threads write 40 distinct names v0 to v39; each SetValue reloads the file under the
    // writers' lock before its edit, so all 40 must be present afterwards.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                hv::registry::SetValue(kKey, "v" + std::to_string(t * 10 + i),
                                       Value::Dword(static_cast<std::uint32_t>(i)));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int n = 0; n < 40; ++n) {
        EXPECT_TRUE(hv::registry::GetValue(kKey, "v" + std::to_string(n)).has_value()) << n;
    }
}

// Writers take the lock in the run folder like every other lock; where it cannot be had, nothing
// is written.
TEST(Registry, WriteIsRefusedWithoutTheLock) {
    namespace fs = std::filesystem;
    // A lambda, since RunDir depends on the TempRoot made inside the loop.
    const auto lock = [] { return hv::folders::RunDir() / "registry.lock"; };
    struct Case {
        const char* what;
        std::function<void()> obstruct;
    };
    const Case cases[] = {
        {"lock file is a folder", [&] { fs::create_directories(lock()); }},
        {"lock file is a link",
         [&] {
             fs::create_directories(hv::folders::RunDir());
             // The test expects the lock not to be taken through a link, even one to a real file.
             fs::create_symlink(hv::folders::RegistryFile(), lock());
         }},
        {"run folder is a file", [] { hvtest::WriteFile(hv::folders::RunDir(), "x"); }},
    };
    for (const Case& c : cases) {
        hvtest::TempRoot root;
        ASSERT_TRUE(hv::registry::SetValue(kKey, "Kept", Value::Dword(1))) << c.what;
        // The first SetValue made the run folder; removing it lets each obstruction start from
        // nothing.
        fs::remove_all(hv::folders::RunDir());
        const std::string before = hvtest::ReadFile(hv::folders::RegistryFile());
        c.obstruct();
        EXPECT_FALSE(hv::registry::SetValue(kKey, "New", Value::Dword(2))) << c.what;
        EXPECT_FALSE(hv::registry::DeleteValue(kKey, "Kept")) << c.what;
        EXPECT_EQ(hvtest::ReadFile(hv::folders::RegistryFile()), before) << c.what;
    }
}

TEST(Registry, WriterWaitsForAnotherHolderOfTheLock) {
    hvtest::TempRoot root;
    // The test holds the same lock file WriteLock uses.
    ASSERT_TRUE(hv::folders::EnsureDir(hv::folders::RunDir()));
    std::error_code error;
    auto held = hv::kernel::FileLock::Lock(hv::folders::RunDir() / "registry.lock", error);
    ASSERT_TRUE(held) << error.message();
    auto writer = std::async(std::launch::async,
                             [] { return hv::registry::SetValue(kKey, "Late", Value::Dword(3)); });
    // The writer stays blocked in WriteLock; GetValue takes no lock, so it reads on and finds no
    // "Late".
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_FALSE(hv::registry::GetValue(kKey, "Late").has_value());
    held.Unlock();
    // Once the lock is released, the waiting writer loads, edits and stores.
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(hv::registry::GetValue(kKey, "Late")->AsDword(), 3u);
}
