// Fuzz target for the reply readers: byte-range packets, stream packets, network frames and
// chunked records, with the two packet readers checked against each other.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "error/error.h"
#include "protocol/reply.h"
#include "testing/bidi_harness.h"

namespace {

using HvBidi::Error;

void ExpectInvalidReply(const Error& e) {
    if (e.code() != Error::kInvalidReply) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    // Segment and read-buffer sizes from the input, so that every split gets its turn.
    const std::size_t segment = size == 0 ? 0 : data[0] % 17;
    const std::size_t buffer = 1 + (size == 0 ? 0 : data[size - 1] % 64);

    (void)HvBidi::ParsePackets(input);

    {
        auto stream = hvtest::bidi::ReplayStream(input, segment);
        HvBidi::BasicInputStream in(*stream, buffer);
        try {
            const HvBidi::ReplyPacket read = HvBidi::ReadPacket(in);
            // Whatever the stream reader accepts, the byte-range reader reads the same way.
            const HvBidi::ParsedPacket parsed = HvBidi::ParsePacket(input);
            if (!(parsed.packet == read) || parsed.next > size) {
                std::abort();
            }
        } catch (const Error& e) {
            ExpectInvalidReply(e);
        }
    }
    {
        auto stream = hvtest::bidi::ReplayStream(input, segment);
        HvBidi::BasicInputStream in(*stream, buffer);
        try {
            const std::vector<std::uint8_t> frame = HvBidi::ReadNetworkFrame(in);
            if (frame.size() > size) {
                std::abort();
            }
            (void)HvBidi::ParsePackets(frame);
        } catch (const Error& e) {
            ExpectInvalidReply(e);
        }
    }
    {
        auto stream = hvtest::bidi::ReplayStream(input, segment);
        HvBidi::BasicInputStream in(*stream, buffer);
        std::uint64_t total = 0;
        bool ended = false;
        try {
            HvBidi::ReadCommandInChunks(
                in, [&](unsigned, const unsigned char* chunk, std::uint64_t n) {
                    if (ended || n > HvBidi::kChunkSize || (chunk == nullptr && n != 0)) {
                        std::abort();
                    }
                    ended = chunk == nullptr;
                    total += n;
                });
            if (!ended || total > size) {
                std::abort();
            }
        } catch (const Error& e) {
            ExpectInvalidReply(e);
        }
    }
    return 0;
}
