// A stand-in for the communication library's C functions that the desktop tools call: it
// records every call with its arguments and answers with scripted codes, texts, values and
// records. Tools' tests link it in place of the library's archive.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvtest::tool {

using Bytes = std::vector<std::uint8_t>;

// One call as the double saw it. `printer` is the name the handle was opened with (empty for a
// null handle); `ints` are the numeric arguments in order; `text` a text argument; `bytes` a
// record argument as the caller's memory held it.
struct Call {
    std::string function;
    std::string printer;
    std::vector<std::int64_t> ints;
    std::string text;
    Bytes bytes;
};

// What one function answers. The code goes into the error record (0: success); on success a
// text function returns `text` (none: a null result with code 0), a value function `value`.
struct Answer {
    std::int32_t code = 0;
    std::optional<std::string> text;
    std::int64_t value = 0;
};

struct EepromBlock {
    std::int32_t header1 = 0;
    std::int32_t header2 = 0;
    Bytes bytes;
};

class Double {
  public:
    // The one double behind the C functions.
    static Double& Get();

    // Forgets calls and scripts; outstanding results stay counted.
    void Reset();
    // A standing answer for a function by its C name ("hvbidi_fetch_hostname").
    void Script(std::string_view function, Answer answer);
    // A one-time answer, used before the standing one.
    void ScriptOnce(std::string_view function, Answer answer);
    // The block that hvbidi_load_eeprom_block_data returns for an id; none: the load fails 1006.
    void SetEepromBlock(std::int32_t id, EepromBlock block);
    // The chunks hvbidi_fetch_log hands to its callback before it answers.
    void SetLogChunks(std::vector<Bytes> chunks);

    std::vector<Call> calls() const;
    // The calls of one function, in order.
    std::vector<Call> calls(std::string_view function) const;
    // Handles open, texts and blocks not yet given back.
    int openHandles() const;
    int outstandingResults() const;

    // For the C functions.
    Answer Take(const Call& call);
    std::optional<EepromBlock> Block(std::int32_t id) const;
    std::vector<Bytes> LogChunks() const;
    void Count(int handles, int results);

  private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, Answer, std::less<>> standing_;
    std::map<std::string, std::vector<Answer>, std::less<>> once_;
    std::map<std::int32_t, EepromBlock> blocks_;
    std::vector<Bytes> chunks_;
    int handles_ = 0;
    int results_ = 0;
};

// Sets up a fresh double for one test and checks on destruction that nothing leaked.
class ScopedDouble {
  public:
    ScopedDouble() { Double::Get().Reset(); }
    ~ScopedDouble();
    ScopedDouble(const ScopedDouble&) = delete;
    ScopedDouble& operator=(const ScopedDouble&) = delete;
    Double* operator->() const { return &Double::Get(); }
};

}  // namespace hvtest::tool
