// The dispatch table and small value helpers.
#include "platform/ui/message.h"

#include <algorithm>

namespace hv::ui {

// An empty side leaves the other unchanged, so an empty rectangle never stretches the result
// towards its corner. Otherwise the result is the smallest rectangle covering both; for example,
// {0,0,10,10} and {5,5,20,8} give {0,0,20,10}.
Rect Rect::Union(const Rect& o) const {
    if (o.Empty()) {
        return *this;
    }
    if (Empty()) {
        return o;
    }
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
}

void MessageMap::Add(Msg msg, int firstId, int lastId, Handler handler) {
    entries_.push_back({msg, firstId, lastId, std::move(handler)});
}

// An entry whose first id is kAnyId matches every id. Otherwise the range is inclusive, so
// Add(msg, 5, 7, h) answers ids 5, 6 and 7.
bool MessageMap::Handles(Msg msg, int id) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.msg == msg && (e.first == kAnyId || (id >= e.first && id <= e.last));
    });
}

// Entries are tried in the order they were added, and only the first match runs. False means no
// entry matched, so the caller can fall back to its own handling.
bool MessageMap::Dispatch(const Message& message) const {
    for (const Entry& e : entries_) {
        if (e.msg == message.msg &&
            (e.first == kAnyId || (message.id >= e.first && message.id <= e.last))) {
            // A copy: the handler may add entries while it runs.
            const Handler h = e.handler;
            h(message);
            return true;
        }
    }
    return false;
}

}  // namespace hv::ui
