// Test harness for command exchanges: a scripted connector and stream, a reader of the requests
// they were sent, and a builder of reply packets. Written apart from the library's own codec.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "transport/connector.h"

namespace hvtest::bidi {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

struct Record {
    std::uint16_t tag = 0;
    Bytes data;
    bool operator==(const Record&) const = default;
};

// A request as the printer would see it. Parsing skips the network frame, the zero lead-in and
// the trailing zero padding; anything malformed throws std::invalid_argument.
struct RequestView {
    bool framed = false;
    std::uint32_t frame_length = 0;  // the frame's length field, when framed
    std::size_t lead_in = 0;         // zero bytes before the header
    std::uint8_t type = 0;
    std::uint8_t kind = 0;
    std::uint32_t id = 0;
    std::vector<Record> records;
    std::uint8_t trailer_type = 0;
    std::uint32_t trailer_id = 0;
    std::size_t padding = 0;  // zero bytes after the trailer
    std::size_t size = 0;     // the packet's bytes, frame excluded
};
RequestView ParseRequest(ByteView bytes);

// Builds one reply packet: header, records and raw runs in the order given, trailer.
class ReplyBuilder {
  public:
    explicit ReplyBuilder(std::uint32_t id) : id_(id), trailer_id_(id) {}
    ReplyBuilder& Type(std::uint8_t v) {
        type_ = v;
        return *this;
    }
    ReplyBuilder& Kind(std::uint8_t v) {
        kind_ = v;
        return *this;
    }
    ReplyBuilder& TrailerType(std::uint8_t v) {
        trailer_type_ = v;
        return *this;
    }
    ReplyBuilder& TrailerId(std::uint32_t v) {
        trailer_id_ = v;
        return *this;
    }
    ReplyBuilder& Record(std::uint16_t tag, Bytes data);
    // Bytes put between records as they are (zero runs, or broken records).
    ReplyBuilder& Raw(Bytes bytes);
    ReplyBuilder& Zeros(std::size_t n) { return Raw(Bytes(n, 0)); }
    Bytes Build() const;

  private:
    std::uint32_t id_;
    std::uint32_t trailer_id_;
    std::uint8_t type_ = 0x0C;
    std::uint8_t kind_ = 0x43;
    std::uint8_t trailer_type_ = 0;
    Bytes body_;
};

// "@@", two zero bytes, the payload length big-endian, the payload.
Bytes Frame(ByteView payload);
Bytes Concat(std::initializer_list<Bytes> parts);
// Record data that starts with a big-endian result code, zero-filled to `size` bytes.
Bytes ResultData(std::int32_t code, std::size_t size = 8);

// What a stream does once its scripted bytes are used up.
enum class End {
    kClosed,  // Receive returns 0 with ok set, as when the printer closes the connection
    kSilent,  // Receive raises TimeoutException("network timeout")
    kRaise,   // Receive calls Answer::raise, which throws what the test wants
};

// The stream's reply to one Send.
struct Answer {
    Answer() = default;
    explicit Answer(Bytes b, std::size_t seg = 0, End e = End::kClosed)
        : bytes(std::move(b)), segment(seg), end(e) {}

    Bytes bytes;
    std::size_t segment = 0;  // at most this many bytes per Receive; 0: as many as fit
    End end = End::kClosed;
    std::function<void()> raise;
    // Set: asked for the next bytes whenever the bytes are used up; empty bytes lead to `end`.
    // A printer that streams without end.
    std::function<Bytes()> more;
};

// A stream that plays back one answer and ignores what is sent to it.
std::unique_ptr<HvBidi::communications::Stream> ReplayStream(Answer answer);
// The same for bytes in segments of at most `segment` bytes, closed at their end.
std::unique_ptr<HvBidi::communications::Stream> ReplayStream(Bytes bytes, std::size_t segment = 0);

// Sees every request as sent and says how the stream answers it.
using Responder = std::function<Answer(ByteView request)>;

// Answers with the packets that `packets` builds for the parsed request, wrapped in one network
// frame when the request came in one.
Responder Answering(std::function<Bytes(const RequestView&)> packets, std::size_t segment = 0,
                    End end = End::kClosed);
// Answers with one packet of the request's id holding these records.
Responder AnswerRecords(std::vector<Record> records, std::size_t segment = 0);

// A printer as the exchange sees it. Its settings are read at each call; its records show what
// was asked and sent. Connectors made from it refer to it and must not outlive it.
class ScriptedDevice {
  public:
    std::int32_t kind = HvBidi::communications::kProtocolUsb;
    bool reachable = true;
    std::string model_name = "HVQ880";
    std::function<void()> model_name_raises;  // set: ModelName calls it instead
    std::string device_id = "MFG:Orvanta;MDL:HVQ880;";
    std::string name = "HVQ-9";
    std::uint32_t max_packet_size = 512;
    bool send_result = true;
    std::function<void()> open_raises;  // set: opening a stream calls it first
    Responder responder;
    // What the streams report as their receive wait and clock (unset: the steady clock).
    std::chrono::milliseconds receive_wait{10000};
    std::function<std::chrono::steady_clock::time_point()> clock;

    // Records.
    std::vector<Bytes> sent;
    std::vector<std::string> calls;  // "IsReachable", "ProtocolKind", "ModelName", "GetDeviceId",
                                     // "MaxPacketSize", "OpenUsbStream", "OpenNetworkStream 48000",
                                     // "Send", "Receive", "CloseStream"
    std::vector<std::size_t> receive_capacities;
    int open_streams = 0;  // streams opened and not yet destroyed
    int opened_streams = 0;

    std::unique_ptr<HvBidi::communications::Connector> MakeConnector();
    // How often a call was recorded.
    std::size_t Count(const std::string& call) const;
};

}  // namespace hvtest::bidi
