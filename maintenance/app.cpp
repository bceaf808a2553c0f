#include "app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <utility>

#include "builtin_jobs.h"
#include "hv/folders.h"
#include "hv/registry.h"
#include "hv/ui/control.h"
#include "hv/ui/prompts.h"
#include "hvcommon/setup.h"
#include "sheet.h"

namespace maintenance {
namespace {

constexpr std::u16string_view kMessageCaption = u"HVQ-9 Maintenance";
constexpr std::u16string_view kAppTitle = u"HVQ9Maintenance";
constexpr std::string_view kSetupKey = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";
constexpr std::uint32_t kAlreadyRunning = 214;
constexpr std::uint32_t kSheetCaption = 258;

struct NameTag {
    std::string_view tag;
    LANGID lang;
};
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
        if (name.find(t.tag) != std::string_view::npos) {
            return t.lang;
        }
    }
    return 0;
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
    return value ? hvcommon::MapSetupLangId(*value) : hvcommon::kLangEnglish;
}

InstanceLock InstanceLock::Acquire(std::string_view name) {
    const std::filesystem::path dir = hv::folders::RunDir();
    if (name.empty() || name.find('/') != std::string_view::npos || !hv::folders::EnsureDir(dir)) {
        return InstanceLock(State::Failed, -1);
    }
    const std::filesystem::path file = dir / (std::string(name) + ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return InstanceLock(State::Failed, -1);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return InstanceLock(held ? State::AlreadyRunning : State::Failed, -1);
    }
    return InstanceLock(State::Acquired, fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void CYuktToolApp::Configure(const std::filesystem::path& program,
                             std::u16string_view commandLine) {
    const std::string name = LowerAscii(program.filename().string());
    if (name.find("demo") != std::string::npos) {
        EnableDemoMode();
    }
    language_ = DetectUiLanguage(name);
    SetLanguage(language_);
    hvcommon::SetStringModule(&MaintenanceStrings());
    hvcommon::SetUiLanguage(language_);
    if (LowerAscii(hv::ui::ToUtf8(commandLine)).find("-demo") != std::string::npos) {
        EnableDemoMode();
    }
}

bool CYuktToolApp::InitInstance() {
    Configure(modulePath(), commandLine());
    InstanceLock lock = InstanceLock::Acquire("HVQ9MAINTENANCE");
    if (lock.state() == InstanceLock::State::Failed) {
        return false;
    }
    if (lock.state() == InstanceLock::State::AlreadyRunning) {
        ShowLangMessageWithCode(kAlreadyRunning, 0);
        return false;
    }
    // Held until the process ends, as the system's mutex handle is.
    lock_.emplace(std::move(lock));
    std::u16string caption;
    LoadLangString(kSheetCaption, caption);
    CYuktSheet sheet(*this, caption);
    sheet.SetJobSender([](const std::u16string& printer, std::uint16_t id) {
        return SendBuiltInJob(printer, id);
    });
    sheet.DoModal();
    return false;
}

std::int32_t LoadLangString(std::uint32_t id, std::u16string& out) {
    return hvcommon::LoadLangString(id, out);
}

std::int32_t ShowLangMessage(std::uint32_t id, hv::ui::Dialog* page) {
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r != 0) {
        return r;
    }
    hv::ui::ShowMessageBox(page, text, kMessageCaption, hv::ui::mb::kOk);
    return 0;
}

std::int32_t ShowLangMessageWithCode(std::uint32_t id, std::int32_t code) {
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r != 0) {
        return r;
    }
    if (code != 0) {
        text += u" (";
        text += hv::ui::FromUtf8(std::to_string(code));
        text += u")";
    }
    hv::ui::ShowMessageBox(nullptr, text, kAppTitle, hv::ui::mb::kOk);
    return 0;
}

std::int32_t SetLangText(hv::ui::Control* control, std::uint32_t id) {
    if (control == nullptr) {
        return kNoControl;
    }
    std::u16string text;
    const std::int32_t r = LoadLangString(id, text);
    if (r == 0) {
        control->SetText(text);
    }
    return r;
}

std::int32_t SetControlTextPair(hv::ui::Control* control, std::uint32_t first,
                                std::uint32_t second) {
    if (control == nullptr) {
        return kNoControl;
    }
    std::u16string a;
    std::u16string b;
    if (LoadLangString(first, a) != 0 || LoadLangString(second, b) != 0) {
        return kStringMissing;
    }
    control->SetText(a + u"\n" + b);
    return 0;
}

}  // namespace maintenance
