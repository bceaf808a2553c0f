/*
 * Implements the start-up helpers of the wizard programs. One ten-entry table of name tags serves
 * both the tag search and the reverse lookup, and its order decides which language wins when a
 * name holds several tags. DetectUiLanguage tries the name first and reads the setup key only when
 * no tag matches. InstanceLock::Acquire reports a state rather than failing outright, and only the
 * Acquired state keeps a descriptor.
 */
#include "wizard/wizard_program.h"

#include <fcntl.h>
#include <sys/file.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/setup.h"
#include "platform/folders.h"
#include "platform/registry.h"

namespace wizard {
namespace {

constexpr std::string_view kSetupKey = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";

struct NameTag {
    std::string_view tag;
    LANGID lang;
};
// A name holding both "eng" and "ger" gets the "eng" entry because it comes first.
constexpr std::array<NameTag, 10> kNameTags{{{"eng", 1033},
                                             {"chi", 2052},
                                             {"fre", 1036},
                                             {"ger", 1031},
                                             {"spa", 3082},
                                             {"ita", 1040},
                                             {"jpn", 1041},
                                             {"kor", 1042},
                                             {"rus", 1049},
                                             {"tur", 1055}}};

}  // namespace

std::optional<int> CheckWizardArguments(const char* program, const char* usage, const char* version,
                                        int argc, char** argv) {
    // Arguments are checked left to right and the first decisive one wins: with "x --help", "x" is
    // rejected with code 2 before the help is seen.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", program, version);
            return 0;
        }
        // Lowering first makes "--DEMO" and "/x-Demo" pass alike.
        if (LowerAscii(arg).find("-demo") == std::string::npos) {
            std::fprintf(stderr, "%s: unknown argument '%s'\n%s", program, argv[i], usage);
            return 2;
        }
    }
    return std::nullopt;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

LANGID LangIdFromNameTag(std::string_view name) {
    for (const NameTag& t : kNameTags) {
        // The search is case-sensitive: "GER" matches nothing here.
        if (name.find(t.tag) != std::string_view::npos) {
            return t.lang;
        }
    }
    return 0;
}

std::string_view NameTagOf(LANGID lang) {
    for (const NameTag& t : kNameTags) {
        if (t.lang == lang) {
            return t.tag;
        }
    }
    return {};
}

LANGID DetectUiLanguage(std::string_view name) {
    if (const LANGID tagged = LangIdFromNameTag(name); tagged != 0) {
        return tagged;
    }
    // Only a DWORD counts: a number stored as text or bytes is not a language.
    const std::optional<hv::registry::Value> v = hv::registry::GetValue(kSetupKey, "SetupLangID");
    if (!v || v->type != hv::registry::Type::Dword) {
        return hvcommon::kLangEnglish;
    }
    const std::optional<std::uint32_t> value = v->AsDword();
    // A DWORD that still cannot be read also falls back to English.
    return value ? hvcommon::MapSetupLangId(*value) : hvcommon::kLangEnglish;
}

InstanceLock InstanceLock::Acquire(std::string_view name) {
    const std::filesystem::path dir = hv::folders::RunDir();
    // A slash would put the lock file outside the run folder, so such a name fails the lock.
    if (name.empty() || name.find('/') != std::string_view::npos || !hv::folders::EnsureDir(dir)) {
        return InstanceLock(State::Failed, hv::UniqueFd());
    }
    const std::filesystem::path file = dir / (std::string(name) + ".lock");
    // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC keeps the descriptor out
    // of programs this one starts.
    hv::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return InstanceLock(State::Failed, hv::UniqueFd());
    }
    // LOCK_NB returns at once. EWOULDBLOCK means another process holds the lock, and the
    // descriptor is dropped in either failure.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return InstanceLock(errno == EWOULDBLOCK ? State::AlreadyRunning : State::Failed,
                            hv::UniqueFd());
    }
    // The lock lasts as long as this descriptor stays open.
    return InstanceLock(State::Acquired, std::move(fd));
}

}  // namespace wizard
