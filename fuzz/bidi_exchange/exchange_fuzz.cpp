// Fuzz target for the command exchange over a scripted printer, USB and network halves: whatever
// the printer sends, the exchange ends with the request answered, 1005 or 1006, keeps only
// answered packets with records, and holds no more than its byte limit. A flood repeats the
// input's reply without end on a clock that moves a millisecond per piece.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "error/error.h"
#include "protocol/exchange.h"
#include "testing/bidi_harness.h"

namespace {

using hvtest::bidi::Answer;
using hvtest::bidi::Bytes;
using hvtest::bidi::ByteView;
using hvtest::bidi::ScriptedDevice;

constexpr std::uint32_t kId = 0x00C0FFEE;
// Small enough for the fuzzer to reach, large enough for a few real replies.
constexpr std::uint64_t kHeldLimit = 16 * 1024;
constexpr auto kWait = std::chrono::milliseconds(50);  // kWaitPieces pieces of the flood
// A flood that the exchange does not end by itself stops here; that is a finding unless the
// chunks of an answered record kept coming (a long record is not cut for being slow).
constexpr int kWaitPieces = 50;
// At most this many bytes of flood, and never fewer pieces than the wait needs to show.
constexpr std::size_t kMostFloodBytes = 256 * 1024;
int MostPieces(std::size_t piece) {
    return static_cast<int>(std::clamp<std::size_t>(
        kMostFloodBytes / std::max<std::size_t>(piece, 1), kWaitPieces + 10, 1000));
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

HvBidi::Packet Request(std::size_t records) {
    HvBidi::Packet p = HvBidi::Packet::Request(kId);
    for (std::size_t i = 0; i < records; ++i) {
        p.Add(static_cast<std::uint16_t>(22 + i), Bytes(8, 0));
    }
    return p;
}

}  // namespace

// Byte 0: bit 0 network, bits 1-2 the variant (whole, whole through the library's limit, each
// record, each chunk), bit 3 a flood, bits 4-5 one to four records asked; byte 1: the most
// bytes per Receive (0: all that fit); the rest: what the printer sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const Bytes reply(data + 2, data + size);
    ScriptedDevice device;
    device.kind = (mode & 1) != 0 ? HvBidi::communications::kProtocolNetwork
                                  : HvBidi::communications::kProtocolUsb;
    device.receive_wait = kWait;
    std::chrono::steady_clock::time_point now{};
    int pieces = 0;
    const int most_pieces = MostPieces(reply.size());
    device.clock = [&] { return now; };
    const bool flood = (mode & 8) != 0;
    device.responder = [&](ByteView) {
        Answer a(reply, data[1]);
        if (flood && !reply.empty()) {
            a.more = [&]() -> Bytes {
                if (pieces == most_pieces) {
                    return {};
                }
                ++pieces;
                now += std::chrono::milliseconds(1);
                return reply;
            };
        }
        return a;
    };
    const HvBidi::Packet request = Request(1 + ((mode >> 4) & 3));
    auto connector = device.MakeConnector();
    const bool network = device.kind == HvBidi::communications::kProtocolNetwork;
    std::size_t records = 0;
    int progress_piece = 0;  // the flood's piece when a record or chunk was last delivered
    try {
        switch ((mode >> 1) & 3) {
            case 0:
            case 1: {
                const std::uint64_t limit =
                    ((mode >> 1) & 3) == 0 ? kHeldLimit : HvBidi::kMaxHeldReplyBytes;
                const auto packets = network
                                         ? HvBidi::ExchangeOverNetwork(*connector, request, limit)
                                         : HvBidi::ExchangeOverUsb(*connector, request, limit);
                std::uint64_t held = 0;
                for (const auto& p : packets) {
                    Check(p.header.id == kId && !p.commands.empty());
                    records += p.commands.size();
                    for (const auto& c : p.commands) {
                        held += HvBidi::kRecordHeadSize + c.data.size();
                    }
                }
                Check(held <= limit);
                break;
            }
            case 2:
                HvBidi::ExchangeEachPacket(*connector, request, [&](const HvBidi::Command&) {
                    ++records;
                    progress_piece = pieces;
                });
                break;
            default:
                HvBidi::ExchangeEachChunk(
                    *connector, request,
                    [&](unsigned, const unsigned char* chunk, std::uint64_t n) {
                        Check(n <= HvBidi::kChunkSize);
                        records += chunk == nullptr ? 1 : 0;
                        progress_piece = pieces;
                    });
                break;
        }
        Check(records >= request.ExpectedReplies());
    } catch (const HvBidi::Error& e) {
        Check(e.code() == HvBidi::Error::kTimeout || e.code() == HvBidi::Error::kInvalidReply);
    }
    Check(pieces < most_pieces || pieces - progress_piece <= kWaitPieces + 1);
    Check(device.open_streams == 0);
    return 0;
}
