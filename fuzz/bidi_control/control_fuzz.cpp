// Fuzz target for the control-channel frame readers: the whole-frame reader and the chunked one
// must agree on every input, for every split of the input into receives.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "error/error.h"
#include "protocol/control_frame.h"
#include "protocol/reply.h"
#include "testing/bidi_harness.h"

namespace {

struct Outcome {
    bool ok = false;
    HvBidi::ControlReply reply;
};

template <typename Read>
Outcome Run(const std::vector<std::uint8_t>& input, std::size_t segment, std::size_t buffer,
            Read read) {
    // Both readers get the same receive split and buffer size, so any difference between them
    // comes from the readers alone.
    auto stream = hvtest::bidi::ReplayStream(input, segment);
    HvBidi::BasicInputStream in(*stream, buffer);
    try {
        Outcome o{true, {}};
        read(in, o.reply);
        return o;
    } catch (const HvBidi::Error& e) {
        // Any error other than kInvalidReply aborts, which the fuzzer reports as a crash.
        if (e.code() != HvBidi::Error::kInvalidReply) {
            std::abort();
        }
        return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    // Segment and buffer sizes come from the first and last input bytes: for example, 27 and 99
    // give a segment of 27 % 13 = 1 and a buffer of 1 + 99 % 50 = 50. So segment runs from 0 to 12
    // and buffer from 1 to 50.
    const std::size_t segment = size == 0 ? 0 : data[0] % 13;
    const std::size_t buffer = 1 + (size == 0 ? 0 : data[size - 1] % 50);

    const Outcome whole =
        Run(input, segment, buffer,
            [](std::istream& in, HvBidi::ControlReply& r) { r = HvBidi::ReadControlReply(in); });
    bool ended = false;
    const Outcome chunked =
        Run(input, segment, buffer, [&](std::istream& in, HvBidi::ControlReply& r) {
            HvBidi::ReadControlReplyChunks(
                in, [&](std::uint32_t code, const std::uint8_t* d, std::uint64_t n) {
                    // A call with null data is the end mark and must carry length 0. No chunk may
                    // follow it or exceed kChunkSize.
                    if (ended || n > HvBidi::kChunkSize || (d == nullptr && n != 0)) {
                        std::abort();
                    }
                    // Each chunk overwrites the code, so the last call's code is the one compared
                    // with the whole-frame reader's.
                    r.code = static_cast<std::uint16_t>(code);
                    if (d == nullptr) {
                        ended = true;
                    } else {
                        r.payload.insert(r.payload.end(), d, d + n);
                    }
                });
            // A chunked read that returns normally must have delivered the end mark.
            if (!ended) {
                std::abort();
            }
        });
    // Both readers must fail together, or succeed with equal replies.
    if (whole.ok != chunked.ok || (whole.ok && !(whole.reply == chunked.reply))) {
        std::abort();
    }
    // A payload that is accepted can be no larger than kMaxControlPayload or the input itself.
    if (whole.ok && (whole.reply.payload.size() > HvBidi::kMaxControlPayload ||
                     whole.reply.payload.size() > size)) {
        std::abort();
    }
    return 0;
}
