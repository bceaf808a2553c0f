// Takes the address of every export of one tool's list, so that the program links exactly those.
#include <cstdio>

#include "hvbidi.h"
#include HVBIDI_TOOL_EXPORTS_H

int main() {
#define HVBIDI_TAKE(name) reinterpret_cast<const void*>(&name),
    const void* volatile exports[] = {HVBIDI_TOOL_EXPORTS(HVBIDI_TAKE)};
#undef HVBIDI_TAKE
    int missing = 0;
    for (const void* e : exports) {
        missing += e == nullptr ? 1 : 0;
    }
    std::printf("%zu exports\n", sizeof(exports) / sizeof(exports[0]));
    return missing;
}
