// Messages a dialog receives and the dispatch table that routes them by message and id.
// The id is the control id for control notifications, the timer id for timers and the command
// id for system commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace hv::ui {

class DC;
struct DrawItem;

enum class Msg : std::uint32_t {
    InitDialog = 0x0110,
    Destroy = 0x0002,
    Size = 0x0005,
    Activate = 0x0006,
    Paint = 0x000F,
    Close = 0x0010,
    ActivateApp = 0x001C,
    DrawItem = 0x002B,
    Timer = 0x0113,
    HScroll = 0x0114,
    VScroll = 0x0115,
    SysCommand = 0x0112,
    MouseMove = 0x0200,
    LButtonDown = 0x0201,
    LButtonUp = 0x0202,
    DropFiles = 0x0233,
    // Control notifications (the id is the control's).
    Clicked = 0x10000,
    EditChange,
    SetFocus,
    KillFocus,
    SelChange,
    // Sheet requests that pages post to their sheet.
    SetWizardButtons = 0x20000,  // wParam: button flags
    SelectPage,                  // wParam: page index
    // Application messages: App + n.
    App = 0x8000,
};

constexpr Msg AppMessage(std::uint32_t n) {
    return static_cast<Msg>(0x8000u + n);
}

struct Message {
    Msg msg{};
    int id = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    Point point{};      // mouse messages: client coordinates of the receiving dialog
    unsigned keys = 0;  // mouse messages: mk:: flags
    int scrollCode = 0;
    int scrollPos = 0;
    Size size{};                        // Size
    std::vector<std::u16string> files;  // DropFiles
    DC* dc = nullptr;                   // Paint and DrawItem
    const DrawItem* item = nullptr;     // DrawItem
};

using Handler = std::function<void(const Message&)>;

// Entries are matched in the order they were added; the first match handles the message.
class MessageMap {
  public:
    static constexpr int kAnyId = -0x7FFFFFFF;
    void Add(Msg msg, int firstId, int lastId, Handler handler);
    // True when an entry handled the message.
    bool Dispatch(const Message& message) const;
    bool Handles(Msg msg, int id) const;

  private:
    struct Entry {
        Msg msg;
        int first;
        int last;
        Handler handler;
    };
    std::vector<Entry> entries_;
};

// A key press before dialog processing (Tab, Enter, Escape and the rest).
struct KeyEvent {
    int key = 0;  // vk::
    bool shift = false;
    bool control = false;
    bool alt = false;
};

}  // namespace hv::ui
