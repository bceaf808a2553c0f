// Test helper: one wizard page of the sheet on the headless host, driven as the operator does
// (the deferred buttons applied, Next and Back pressed), with the boxes and library calls read
// back.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "headless_sheet_testing.h"
#include "platform/ui/sheet.h"

namespace maintenance {

class PageDriver : public HeadlessSheet {
  public:
    PageDriver() {
        sheet.State().printerName = u"HVQ-9";
        sheet.Create();
    }
    ~PageDriver() { sheet.DestroyWindow(); }

    // Shows the page as if reached from `previous`.
    void Open(int page, int previous = kStartPage) {
        sheet.State().previousPage = previous;
        sheet.JumpToPage(page);
        Settle();
    }
    // Posted messages delivered and the deferred wizard buttons arrived.
    void Settle() {
        hv::ui::DeliverPostedMessages();
        host.Advance(kDeferredButtonsDelay);
    }
    void Next() {
        sheet.UserClick(hv::ui::kIdWizNext);
        Settle();
    }
    void Back() {
        sheet.UserClick(hv::ui::kIdWizBack);
        Settle();
    }
    int active() const { return sheet.activePage()->templateId(); }
    hv::ui::PropertyPage& page() const { return *sheet.activePage(); }
    unsigned buttons() const { return sheet.wizardButtons(); }

    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> out;
        for (const auto& b : prompts.boxes()) {
            out.push_back(b.text);
        }
        return out;
    }
    // The library's operations in order, without opening, closing and freeing.
    std::vector<std::string> Operations() const {
        std::vector<std::string> out;
        for (const auto& c : tools->calls()) {
            if (c.function != "hvbidi_open_printer" && c.function != "hvbidi_close_printer" &&
                c.function != "hvbidi_free_string" &&
                c.function != "hvbidi_free_eeprom_block_data") {
                out.push_back(c.function);
            }
        }
        return out;
    }
    std::u16string Text(std::uint32_t id) const {
        std::u16string text;
        LoadLangString(id, text);
        return text;
    }
};

// Sets an environment variable (or removes it, for null) while it lives.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
        tzset();
    }
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace maintenance
