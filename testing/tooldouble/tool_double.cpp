/*
 * Implements the library's C entry points on top of one process-wide recorder. Every entry point
 * builds a Call and passes it to Double::Take, which logs it and returns the next one-time answer
 * for that function name, else the standing one, else an all-default answer. The answer's code
 * goes into the caller's error record, and a null handle turns into code 1000 after the call is
 * logged. Handles, texts and EEPROM blocks that are handed out are counted up through Count and
 * counted down by the matching close or free, so ScopedDouble's destructor can expect both counts
 * to be zero. All shared state sits behind one mutex.
 */
#include "testing/tool_double.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "hvbidi.h"

// The double's own handle: the name it was opened with.
struct hvbidi_printer_tag {
    // Copied from the open call's name; Run and hvbidi_close_printer read it into Call::printer.
    std::string name;
};

namespace hvtest::tool {

// A function-local static, built on first use and shared by every test in the process; Reset
// clears it between tests instead of a new object.
Double& Double::Get() {
    static Double instance;
    return instance;
}

// handles_ and results_ are left as they are, so a handle or text leaked in one test still shows
// in later count checks.
void Double::Reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    standing_.clear();
    once_.clear();
    blocks_.clear();
    chunks_.clear();
}

// Replaces any earlier standing answer for the same name and leaves that name's one-time queue as
// it is.
void Double::Script(std::string_view function, Answer answer) {
    std::lock_guard lock(mutex_);
    standing_[std::string(function)] = std::move(answer);
}

// Queued answers are used first in, first out, one per call: two ScriptOnce calls then three
// fetches give answer one, answer two, then the standing answer.
void Double::ScriptOnce(std::string_view function, Answer answer) {
    std::lock_guard lock(mutex_);
    once_[std::string(function)].push_back(std::move(answer));
}

void Double::SetEepromBlock(std::int32_t id, EepromBlock block) {
    std::lock_guard lock(mutex_);
    blocks_[id] = std::move(block);
}

void Double::SetLogChunks(std::vector<Bytes> chunks) {
    std::lock_guard lock(mutex_);
    chunks_ = std::move(chunks);
}

std::vector<Call> Double::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Returns copies in recording order; a name never called yields an empty vector.
std::vector<Call> Double::calls(std::string_view function) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const Call& c : calls_) {
        if (c.function == function) {
            out.push_back(c);
        }
    }
    return out;
}

int Double::openHandles() const {
    std::lock_guard lock(mutex_);
    return handles_;
}

int Double::outstandingResults() const {
    std::lock_guard lock(mutex_);
    return results_;
}

// The call is recorded before an answer is chosen, so calls that then fail on a null handle still
// appear in calls().
Answer Double::Take(const Call& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    // A queue emptied by earlier calls stays in once_; the empty() check lets such a call fall
    // through to the standing answer.
    if (auto it = once_.find(call.function); it != once_.end() && !it->second.empty()) {
        Answer a = std::move(it->second.front());
        // Removing the front keeps the remaining one-time answers in the order they were scripted.
        it->second.erase(it->second.begin());
        return a;
    }
    if (auto it = standing_.find(call.function); it != standing_.end()) {
        return it->second;
    }
    // With no script the answer is code 0, no text and value 0, so text functions return null
    // without an error and value functions return 0.
    return {};
}

// Returned by value so the caller can use the block after the lock is released.
std::optional<EepromBlock> Double::Block(std::int32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(id);
    if (it == blocks_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Returned by value so hvbidi_fetch_log runs its callback without holding the non-recursive mutex;
// a callback that calls another hvbidi function therefore does not block on it.
std::vector<Bytes> Double::LogChunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
}

// Takes signed deltas: +1 when something is handed out, -1 when it is given back.
void Double::Count(int handles, int results) {
    std::lock_guard lock(mutex_);
    handles_ += handles;
    results_ += results;
}

// The checks run before Reset so that both counts are reported for this test before the double is
// cleared for the next one.
ScopedDouble::~ScopedDouble() {
    EXPECT_EQ(Double::Get().openHandles(), 0) << "a printer handle was not closed";
    EXPECT_EQ(Double::Get().outstandingResults(), 0) << "a text or block was not given back";
    Double::Get().Reset();
}

}  // namespace hvtest::tool

namespace {

using hvtest::tool::Answer;
using hvtest::tool::Bytes;
using hvtest::tool::Call;
using hvtest::tool::Double;

// A null error record is allowed and receives nothing; detail is a static string or null and is
// never owned.
void SetError(hvbidi_error_tag* error, std::int32_t code, const char* detail) {
    if (error != nullptr) {
        error->code = code;
        error->detail = detail;
    }
}

// A null pointer records no bytes; otherwise exactly size bytes are read, so the caller's memory
// must hold at least that many.
Bytes BytesOf(const void* data, std::size_t size) {
    if (data == nullptr) {
        return {};
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + size);
}

// Records the call and gives its answer; a null handle is 1000 "printer", as in the library.
std::optional<Answer> Run(hvbidi_printer_tag* printer, hvbidi_error_tag* error, Call call) {
    // The name is filled in here so that callers can build the Call with an empty printer field.
    call.printer = printer != nullptr ? printer->name : std::string();
    Answer answer = Double::Get().Take(call);
    // The null check comes after Take, so a null-handle call still uses up a one-time answer, but
    // that answer's code is ignored and 1000 is reported instead.
    if (printer == nullptr) {
        SetError(error, 1000, "printer");
        return std::nullopt;
    }
    // On success this writes code 0 and a null detail, overwriting whatever the caller's record
    // held before.
    SetError(error, answer.code, nullptr);
    if (answer.code != 0) {
        return std::nullopt;
    }
    return answer;
}

// Used by every update and reset function; Run's result is dropped because the caller learns the
// outcome only from the error record.
void RunVoid(hvbidi_printer_tag* printer, hvbidi_error_tag* error, const char* function,
             std::vector<std::int64_t> ints, std::string text = {}, Bytes bytes = {}) {
    Run(printer, error, Call{function, {}, std::move(ints), std::move(text), std::move(bytes)});
}

const char* TextResult(hvbidi_printer_tag* printer, hvbidi_error_tag* error, const char* function) {
    const std::optional<Answer> a = Run(printer, error, Call{function, {}, {}, {}, {}});
    // Null comes back for a null handle, for a nonzero code, or for a success that has no scripted
    // text; in the last case the code stays 0.
    if (!a || !a->text) {
        return nullptr;
    }
    // malloc pairs with the std::free in hvbidi_free_string; the extra byte keeps the terminator,
    // so "printer-1" takes 10 bytes.
    char* out = static_cast<char*>(std::malloc(a->text->size() + 1));
    if (out == nullptr) {
        SetError(error, 1007, nullptr);
        return nullptr;
    }
    std::memcpy(out, a->text->c_str(), a->text->size() + 1);
    // The count goes up only after the copy succeeds, so the allocation-failure path leaves
    // results_ unchanged.
    Double::Get().Count(0, 1);
    return out;
}

std::int64_t ValueResult(hvbidi_printer_tag* printer, hvbidi_error_tag* error,
                         const char* function) {
    const std::optional<Answer> a = Run(printer, error, Call{function, {}, {}, {}, {}});
    // Returns 0 on any failure, the same as a scripted 0, so callers must read the error code to
    // tell them apart.
    return a ? a->value : 0;
}

}  // namespace

extern "C" {

hvbidi_printer_tag* hvbidi_open_printer(const char* printer_name, hvbidi_error_tag* error) {
    // The requested name is recorded as the call's printer even though no handle exists yet; a
    // null name is recorded as empty.
    Call call{"hvbidi_open_printer", printer_name != nullptr ? printer_name : "", {}, {}, {}};
    const Answer answer = Double::Get().Take(call);
    // As in Run, this check follows Take, so a null name still uses up a one-time answer.
    if (printer_name == nullptr) {
        SetError(error, 1000, "printer_name");
        return nullptr;
    }
    SetError(error, answer.code, nullptr);
    if (answer.code != 0) {
        return nullptr;
    }
    // handles_ rises only on success, matching the -1 in hvbidi_close_printer.
    Double::Get().Count(1, 0);
    // The handle keeps its own copy of the name, so the caller's buffer may go away after opening.
    return new hvbidi_printer_tag{printer_name};
}

void hvbidi_close_printer(hvbidi_printer_tag* printer) {
    // A null handle is recorded too; a scripted code has no visible effect here because close
    // takes no error record.
    Double::Get().Take(
        Call{"hvbidi_close_printer", printer != nullptr ? printer->name : "", {}, {}, {}});
    if (printer != nullptr) {
        Double::Get().Count(-1, 0);
        delete printer;
    }
}

// Releases a text from TextResult; the recorded call has no printer because no handle is passed
// in.
void hvbidi_free_string(const void* block) {
    Double::Get().Take(Call{"hvbidi_free_string", {}, {}, {}, {}});
    if (block != nullptr) {
        Double::Get().Count(0, -1);
        std::free(const_cast<void*>(block));
    }
}

const char* hvbidi_fetch_identifiers(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    return TextResult(p, e, "hvbidi_fetch_identifiers");
}
const char* hvbidi_fetch_hostname(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    return TextResult(p, e, "hvbidi_fetch_hostname");
}
const char* hvbidi_fetch_circulation_schedule(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    return TextResult(p, e, "hvbidi_fetch_circulation_schedule");
}
const char* hvbidi_fetch_humidify_schedule(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    return TextResult(p, e, "hvbidi_fetch_humidify_schedule");
}
const char* hvbidi_fetch_firmware_version_for_hvq9(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    return TextResult(p, e, "hvbidi_fetch_firmware_version_for_hvq9");
}

void hvbidi_update_hostname(hvbidi_printer_tag* p, const char* hostname, hvbidi_error_tag* e) {
    // A null hostname is recorded as an empty text.
    RunVoid(p, e, "hvbidi_update_hostname", {}, hostname != nullptr ? hostname : "");
}
int32_t hvbidi_fetch_ip_address_configuration(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    // The 64-bit scripted value is narrowed to 32 bits on return.
    return static_cast<int32_t>(ValueResult(p, e, "hvbidi_fetch_ip_address_configuration"));
}
void hvbidi_update_ip_address_configuration(hvbidi_printer_tag* p, int32_t v, hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_ip_address_configuration", {v});
}
void hvbidi_update_ipv4_address(hvbidi_printer_tag* p, const unsigned char* settings,
                                hvbidi_error_tag* e) {
    // Records exactly 12 bytes from settings, as the caller's memory held them.
    RunVoid(p, e, "hvbidi_update_ipv4_address", {}, {}, BytesOf(settings, 12));
}
void hvbidi_update_white_color_alignment(hvbidi_printer_tag* p, int s, uint8_t a, uint8_t b,
                                         hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_white_color_alignment", {s, a, b});
}
void hvbidi_reset_white_color_alignment(hvbidi_printer_tag* p, int s, hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_reset_white_color_alignment", {s});
}
void hvbidi_update_carriage_round_trip_misalignment_correction(hvbidi_printer_tag* p, uint8_t a,
                                                               uint8_t b, hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_carriage_round_trip_misalignment_correction", {a, b});
}
void hvbidi_reset_carriage_round_trip_misalignment_correction(hvbidi_printer_tag* p,
                                                              hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_reset_carriage_round_trip_misalignment_correction", {});
}
void hvbidi_update_belt_pitch_print_head_length_correction(hvbidi_printer_tag* p, uint8_t a,
                                                           uint8_t b, uint8_t c, uint8_t d,
                                                           hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_belt_pitch_print_head_length_correction", {a, b, c, d});
}
void hvbidi_update_local_time(hvbidi_printer_tag* p, int64_t time, hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_local_time", {time});
}
void hvbidi_update_circulation_schedule(hvbidi_printer_tag* p,
                                        const hvbidi_circulation_schedule_tag* schedule,
                                        hvbidi_error_tag* e) {
    // Records the schedule as raw bytes, sizeof the struct long, padding included.
    RunVoid(p, e, "hvbidi_update_circulation_schedule", {}, {},
            BytesOf(schedule, sizeof(hvbidi_circulation_schedule_tag)));
}
void hvbidi_update_humidify_schedule(hvbidi_printer_tag* p,
                                     const hvbidi_humidify_schedule_tag* schedule,
                                     hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_humidify_schedule", {}, {},
            BytesOf(schedule, sizeof(hvbidi_humidify_schedule_tag)));
}
void hvbidi_update_humidify_extension(hvbidi_printer_tag* p, int v, hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_humidify_extension", {v});
}
int hvbidi_fetch_humidify_extension(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    return static_cast<int>(ValueResult(p, e, "hvbidi_fetch_humidify_extension"));
}

void hvbidi_fetch_log(hvbidi_printer_tag* p, hvbidi_data_callback callback, void* context,
                      hvbidi_error_tag* e) {
    // Chunks are delivered only when the call itself succeeds. A callback that returns false stops
    // delivery, and the error record still holds success.
    const std::optional<Answer> a = Run(p, e, Call{"hvbidi_fetch_log", {}, {}, {}, {}});
    if (!a || callback == nullptr) {
        return;
    }
    for (const Bytes& chunk : Double::Get().LogChunks()) {
        if (!callback(context, chunk.data(), chunk.size())) {
            return;
        }
    }
}

hvbidi_eeprom_block* hvbidi_load_eeprom_block_data(hvbidi_printer_tag* p, int32_t block_id,
                                                   hvbidi_error_tag* e) {
    // The block id is recorded in ints; a failed Run leaves its own code in the error record.
    if (!Run(p, e, Call{"hvbidi_load_eeprom_block_data", {}, {block_id}, {}, {}})) {
        return nullptr;
    }
    const std::optional<hvtest::tool::EepromBlock> b = Double::Get().Block(block_id);
    if (!b) {
        // Overwrites the code 0 that Run wrote, so even a successful scripted answer fails when no
        // block was set for the id.
        SetError(e, 1006, nullptr);
        return nullptr;
    }
    // The record and its bytes in one block, as the library hands them out.
    void* raw = std::malloc(sizeof(hvbidi_eeprom_block) + b->bytes.size());
    if (raw == nullptr) {
        SetError(e, 1007, nullptr);
        return nullptr;
    }
    // The record is built in place at the start of the allocation and its data follows it
    // directly: bytes {1, 2, 3} give malloc(sizeof(hvbidi_eeprom_block) + 3), with data at that
    // sizeof offset.
    auto* block = new (raw) hvbidi_eeprom_block{};
    auto* data = static_cast<unsigned char*>(raw) + sizeof(hvbidi_eeprom_block);
    // The copy is skipped for an empty block, whose bytes.data() may be null.
    if (!b->bytes.empty()) {
        std::memcpy(data, b->bytes.data(), b->bytes.size());
    }
    block->header1 = b->header1;
    block->header2 = b->header2;
    block->size = b->bytes.size();
    block->data = data;
    Double::Get().Count(0, 1);
    return block;
}

void hvbidi_free_eeprom_block_data(hvbidi_eeprom_block* block) {
    Double::Get().Take(Call{"hvbidi_free_eeprom_block_data", {}, {}, {}, {}});
    if (block != nullptr) {
        Double::Get().Count(0, -1);
        // One free releases both the record and its bytes because they share one allocation.
        std::free(block);
    }
}

void hvbidi_update_print_head_serial_number_with_index(hvbidi_printer_tag* p, int kind, int index,
                                                       const char* serial, hvbidi_error_tag* e) {
    // A null serial is recorded as an empty text; kind and index go into ints in that order.
    RunVoid(p, e, "hvbidi_update_print_head_serial_number_with_index", {kind, index},
            serial != nullptr ? serial : "");
}
void hvbidi_update_v_rating_with_index(hvbidi_printer_tag* p, int kind, int index, int v,
                                       hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_v_rating_with_index", {kind, index, v});
}
void hvbidi_update_v_rating_adjustment(hvbidi_printer_tag* p, int s, uint8_t a, uint8_t b,
                                       hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_update_v_rating_adjustment", {s, a, b});
}
void hvbidi_reset_v_rating_adjustment(hvbidi_printer_tag* p, int s, hvbidi_error_tag* e) {
    RunVoid(p, e, "hvbidi_reset_v_rating_adjustment", {s});
}

// Expands to four functions for each head kind: update and reset of the indexed firing adjustment,
// and update and reset of the heads alignment. The three expansions below give twelve. Arguments
// are recorded in parameter order, e.g. index 1, s 1, then 8, 6, 2, 4.
#define HVTEST_FIRING(kind)                                                                   \
    void hvbidi_update_##kind##_firing_adjustment_with_index(                                 \
        hvbidi_printer_tag* p, int index, int s, uint8_t a, uint8_t b, uint8_t c, uint8_t d,  \
        hvbidi_error_tag* e) {                                                                \
        RunVoid(p, e, "hvbidi_update_" #kind "_firing_adjustment_with_index",                 \
                {index, s, a, b, c, d});                                                      \
    }                                                                                         \
    void hvbidi_reset_##kind##_firing_adjustment_with_index(hvbidi_printer_tag* p, int index, \
                                                            int s, hvbidi_error_tag* e) {     \
        RunVoid(p, e, "hvbidi_reset_" #kind "_firing_adjustment_with_index", {index, s});     \
    }                                                                                         \
    void hvbidi_update_##kind##_heads_alignment(hvbidi_printer_tag* p, int s, uint8_t v,      \
                                                hvbidi_error_tag* e) {                        \
        RunVoid(p, e, "hvbidi_update_" #kind "_heads_alignment", {s, v});                     \
    }                                                                                         \
    void hvbidi_reset_##kind##_heads_alignment(hvbidi_printer_tag* p, int s,                  \
                                               hvbidi_error_tag* e) {                         \
        RunVoid(p, e, "hvbidi_reset_" #kind "_heads_alignment", {s});                         \
    }
HVTEST_FIRING(color)
HVTEST_FIRING(white)
HVTEST_FIRING(special)
#undef HVTEST_FIRING

bool hvbidi_is_maintenance_mode_acceptable(hvbidi_printer_tag* p, hvbidi_error_tag* e) {
    // True only for a non-null handle whose answer code is 0.
    return Run(p, e, Call{"hvbidi_is_maintenance_mode_acceptable", {}, {}, {}, {}}).has_value();
}

void hvbidi_update_firmware(hvbidi_printer_tag* p, const hvbidi_firmware_part* parts,
                            uint64_t count, hvbidi_error_tag* e) {
    // Per part: type, reserved, version and size; the data of every part back to back.
    Call call{"hvbidi_update_firmware", {}, {static_cast<std::int64_t>(count)}, {}, {}};
    // A null parts array records only the count; each part adds four ints and part.size bytes.
    for (uint64_t i = 0; parts != nullptr && i < count; ++i) {
        const hvbidi_firmware_part& part = parts[i];
        // Two parts of 2 and 1 bytes give nine ints (the count, then four per part) and three
        // bytes.
        call.ints.insert(call.ints.end(), {part.type, part.reserved, part.version, part.size});
        const Bytes data = BytesOf(part.data, part.size);
        call.bytes.insert(call.bytes.end(), data.begin(), data.end());
    }
    // Recorded as one call however many parts there are.
    Run(p, e, std::move(call));
}

}  // extern "C"
