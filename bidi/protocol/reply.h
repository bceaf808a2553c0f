// Readers of reply packets: from a byte range, from an input stream over a transport stream,
// record by record or in chunks, and the network frame that carries packets over TCP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <streambuf>
#include <vector>

#include "platform/bytes.h"
#include "protocol/packet.h"

namespace HvBidi {

namespace communications {
class Stream;
}

// Called with every chunk of a record's data, then once with null data and size 0.
using ChunkCallback =
    std::function<void(unsigned tag, const unsigned char* data, std::uint64_t size)>;
using RecordCallback = std::function<void(const Command&)>;

inline constexpr std::size_t kChunkSize = 1024;
// The largest record or frame a reader holds in memory; a longer one is refused with 1006.
inline constexpr std::uint64_t kMaxBufferedLength = 64ull << 20;

// Buffers for data whose length the printer sent grow by at most this much per step, so a length
// that the bytes never follow costs no more memory than the bytes that did arrive.
inline constexpr std::size_t kGrowStep = 64 * 1024;

// The stream's buffer; a stream without one raises 1006.
std::streambuf& BufOf(std::istream& in);
// Reads exactly n bytes into out, or raises 1006; never asks the stream for a byte beyond them.
void ReadExactly(std::streambuf& b, std::uint8_t* out, std::size_t n);

// Read-buffer sizes of the input stream over a transport stream.
inline constexpr std::size_t kNetworkReadBuffer = 1u << 20;
inline constexpr std::size_t kDefaultUsbReadBuffer = 512;
// The USB size comes from the device's descriptor; more than this is not believed.
inline constexpr std::size_t kMaxUsbReadBuffer = kNetworkReadBuffer;
std::size_t UsbReadBufferSize(std::uint32_t max_packet_size);

// A stream buffer over a transport stream it does not own, refilled by one Receive per underflow.
// A failed or empty Receive is the end of the stream; transport exceptions pass through.
class BasicStreamBuf : public std::basic_streambuf<char> {
  public:
    BasicStreamBuf(communications::Stream& stream, std::size_t buffer_size);

  protected:
    int_type underflow() override;

  private:
    communications::Stream& stream_;
    std::vector<char> buffer_;
};

// An input stream owning its stream buffer. Transport exceptions raised while reading reach the
// caller instead of only setting the stream's bad state.
class BasicInputStream : public std::basic_istream<char> {
  public:
    BasicInputStream(communications::Stream& stream, std::size_t buffer_size);

  private:
    BasicStreamBuf buf_;
};

// Stream readers. Each raises 1006 where the input ends early or is malformed.
std::uint16_t ReadUint16BE(std::istream& in);
std::uint32_t ReadUint32BE(std::istream& in);
PacketHeader ReadPacketHeader(std::istream& in);
// Skips zero bytes; true when a record follows (both of its marker bytes are consumed).
bool ReadRecordMarker(std::istream& in);
// One record after its two marker bytes.
Command ReadCommand(std::istream& in);
// One record after its two marker bytes, its data handed over in chunks of 1024 bytes (the last
// one shorter, possibly empty) and then the end call; an empty callback reads and drops it.
void ReadCommandInChunks(std::istream& in, const ChunkCallback& callback);
PacketTrailer ReadTrailer(std::istream& in);
ReplyPacket ReadPacket(std::istream& in);
// The payload of one network frame; `announced` is told the length its header gives.
std::vector<std::uint8_t> ReadNetworkFrame(
    std::istream& in, const std::function<void(std::uint32_t)>& announced = {});

// Hands data already in memory to a chunk callback by the same rule as ReadCommandInChunks.
void DeliverInChunks(const Command& command, const ChunkCallback& callback);

struct ParsedPacket {
    ReplyPacket packet;
    std::size_t next = 0;  // offset of the first byte after the packet
};

// One packet from a byte range, never reading outside it; 1006 when none can be parsed.
ParsedPacket ParsePacket(hv::bytes::Bytes bytes);
// Every packet from the start of the bytes until the first that does not parse.
std::vector<ReplyPacket> ParsePackets(hv::bytes::Bytes bytes);

}  // namespace HvBidi
