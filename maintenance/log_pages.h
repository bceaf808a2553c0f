// The log retrieval pages: the folder and file name (dialog 120), and the fetch (dialog 121),
// which streams the printer's log into the file on a worker thread that only posts messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "hvbidi.h"
#include "page.h"

namespace maintenance {

// "<folder>HVQ9_xxxx<serial>_<yymmdd_HHMM>.log" in UTC. The folder ends in a separator; the
// serial part is the last four of its first eight characters, each outside [A-Za-z0-9] as '_'.
std::u16string LogFileName(std::u16string_view folder, std::u16string_view serial,
                           std::int64_t time);

inline constexpr int kLogFolderEdit = 1149;
inline constexpr int kLogBrowse = 1150;
inline constexpr int kLogStatus = 1153;
inline constexpr int kLogProgress = 1154;
inline constexpr int kLogSteps = 42001;
// lParam 0: one chunk; lParam 1: the end, wParam the result.
inline constexpr hv::ui::Msg kLogProgressMessage = hv::ui::AppMessage(10);

class CLog1Page : public CYuktPage {
  public:
    explicit CLog1Page(const PageContext& context);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

  private:
    void OnBrowse();
};

class CLog2Page : public CYuktPage {
  public:
    // Where the chunks come from: the sheet's log wrapper unless a test sets another.
    using LogSource = std::function<int(hvbidi_data_callback, void*)>;

    explicit CLog2Page(const PageContext& context);
    ~CLog2Page() override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnQueryCancel() override { return !running_; }
    int OnWizardBack() override;
    int OnWizardNext() override;

    void SetLogSource(LogSource source) { source_ = std::move(source); }
    bool running() const { return running_; }

  private:
    static bool LogChunkCallback(void* context, const unsigned char* data, std::uint64_t size);
    void LogFetchThread();
    void OnProgress(const hv::ui::Message& m);
    // True when everything written reached the file.
    bool CloseFile();

    std::FILE* file_ = nullptr;
    std::atomic<bool> writeFailed_{false};
    bool running_ = false;
    std::thread worker_;
    LogSource source_;
};

std::unique_ptr<hv::ui::PropertyPage> MakeLogPage(std::uint16_t dialogId,
                                                  const PageContext& context);

}  // namespace maintenance
