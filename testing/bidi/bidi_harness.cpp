/*
 * Stands in for a printer link in tests. ScriptedConnector and ScriptedStream implement Connector
 * and Stream over a shared ScriptedDevice: they log each call's name in device.calls, record every
 * sent packet and count the streams that are open. After a successful Send, the device's responder
 * turns the request into an Answer, and later Receive calls play that Answer back; ReplayStream
 * plays a fixed Answer with no device. ParseRequest checks a request byte by byte and throws
 * invalid_argument on any deviation. ReplyBuilder, Frame and Answering build replies in the same
 * layout, echoing the request's id and framing.
 */
#include "testing/bidi_harness.h"

#include <algorithm>
#include <stdexcept>

namespace hvtest::bidi {
namespace {

using HvBidi::communications::Connector;
using HvBidi::communications::Stream;

// The header and trailer share their first four bytes and differ only in the fifth.
const Bytes kHeaderStart{0x1B, '|', '1', '0', '@'};
const Bytes kTrailerStart{0x1B, '|', '1', '0', '$'};

// Writes big-endian, most significant byte first: 0x01020304 appends 01 02 03 04.
void Put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The caller must make sure four bytes exist from at; ParseRequest checks the remaining length
// before each call.
std::uint32_t Get32(ByteView b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

[[noreturn]] void Bad(const std::string& why, std::size_t at) {
    throw std::invalid_argument("request: " + why + " at offset " + std::to_string(at));
}

// When fewer bytes than the prefix remain, this returns false instead of reading past the end.
bool StartsWith(ByteView b, std::size_t at, const Bytes& prefix) {
    return b.size() >= at + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Plays back answers; with a device it also records into it and asks its responder.
class ScriptedStream : public Stream {
  public:
    // open_streams drops again when the stream is destroyed, while opened_streams only ever grows.
    explicit ScriptedStream(ScriptedDevice& device) : device_(&device) {
        ++device_->open_streams;
        ++device_->opened_streams;
    }
    explicit ScriptedStream(Answer answer) { Queue(std::move(answer)); }
    ~ScriptedStream() override {
        if (device_ != nullptr) {
            --device_->open_streams;
            device_->calls.push_back("CloseStream");
        }
    }

    // A stream without a device accepts and discards everything. With a device, the bytes are
    // recorded even when send_result fails, but the responder is asked only after a successful
    // send.
    bool Send(const void* data, std::uint64_t size) override {
        if (device_ == nullptr) {
            return true;
        }
        device_->calls.push_back("Send");
        const auto* p = static_cast<const std::uint8_t*>(data);
        device_->sent.emplace_back(p, p + size);
        if (!device_->send_result) {
            return false;
        }
        if (device_->responder) {
            Queue(device_->responder(device_->sent.back()));
        }
        return true;
    }

    std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) override {
        const auto capacity = static_cast<std::size_t>(end - begin);
        if (device_ != nullptr) {
            device_->calls.push_back("Receive");
            device_->receive_capacities.push_back(capacity);
        }
        // more_ is asked each time the buffer runs dry, so a generator can hand out data in
        // pieces. An empty result falls through to the end handling.
        if (read_ == pending_.size() && more_) {
            pending_ = more_();
            read_ = 0;
        }
        // Nothing is left, so the answer's end decides the outcome: kSilent throws a timeout, and
        // kRaise runs raise_, which may throw. If raise_ returns or is unset, or the end is
        // kClosed, the call returns 0 with ok true.
        if (read_ == pending_.size()) {
            if (end_ == End::kSilent) {
                throw HvBidi::communications::TimeoutException("network timeout");
            }
            if (end_ == End::kRaise && raise_) {
                raise_();
            }
            ok = true;
            return 0;
        }
        // segment_ caps each read: with 100 bytes pending, a capacity of 64 and a segment of 10,
        // each call returns 10 bytes.
        std::size_t n = std::min(capacity, pending_.size() - read_);
        if (segment_ != 0) {
            n = std::min(n, segment_);
        }
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(read_), n, begin);
        read_ += n;
        ok = true;
        return n;
    }

    std::chrono::milliseconds ReceiveWait() const override {
        return device_ != nullptr ? device_->receive_wait : Stream::ReceiveWait();
    }
    std::chrono::steady_clock::time_point Now() const override {
        return device_ != nullptr && device_->clock ? device_->clock() : Stream::Now();
    }

  private:
    // Bytes are appended after any unread ones, but segment, end, raise and more are replaced, so
    // the last queued answer decides how reading ends.
    void Queue(Answer a) {
        pending_.insert(pending_.end(), a.bytes.begin(), a.bytes.end());
        segment_ = a.segment;
        end_ = a.end;
        raise_ = std::move(a.raise);
        more_ = std::move(a.more);
    }

    ScriptedDevice* device_ = nullptr;
    Bytes pending_;
    std::size_t read_ = 0;
    std::size_t segment_ = 0;
    End end_ = End::kClosed;
    std::function<void()> raise_;
    std::function<Bytes()> more_;
};

class ScriptedConnector : public Connector {
  public:
    explicit ScriptedConnector(ScriptedDevice& device) : Connector(device.name), device_(device) {}

    std::string GetDeviceId() override {
        device_.calls.push_back("GetDeviceId");
        return device_.device_id;
    }
    std::unique_ptr<Stream> OpenUsbStream() override {
        device_.calls.push_back("OpenUsbStream");
        // Opening the transport that does not match the device kind is a test error and throws.
        // open_raises runs after the call is logged and before a stream exists, so the stream
        // counts stay unchanged.
        if (device_.kind != HvBidi::communications::kProtocolUsb) {
            throw std::logic_error("attempted to open USB for network printer");
        }
        if (device_.open_raises) {
            device_.open_raises();
        }
        return std::make_unique<ScriptedStream>(device_);
    }
    std::unique_ptr<Stream> OpenNetworkStream(std::uint16_t port) override {
        device_.calls.push_back("OpenNetworkStream " + std::to_string(port));
        if (device_.kind != HvBidi::communications::kProtocolNetwork) {
            throw std::logic_error("attempted to open network for USB printer");
        }
        if (device_.open_raises) {
            device_.open_raises();
        }
        return std::make_unique<ScriptedStream>(device_);
    }
    bool IsReachable() override {
        device_.calls.push_back("IsReachable");
        return device_.reachable;
    }
    std::int32_t ProtocolKind() override {
        device_.calls.push_back("ProtocolKind");
        return device_.kind;
    }
    std::uint32_t MaxPacketSize() override {
        device_.calls.push_back("MaxPacketSize");
        return device_.max_packet_size;
    }
    std::string ModelName() override {
        device_.calls.push_back("ModelName");
        if (device_.model_name_raises) {
            device_.model_name_raises();
        }
        return device_.model_name;
    }

  private:
    // A reference: the device must outlive this connector and every stream it opens.
    ScriptedDevice& device_;
};

}  // namespace

RequestView ParseRequest(ByteView b) {
    RequestView v;
    std::size_t at = 0;
    // The optional frame is "@@", two zero bytes and the big-endian length of everything after
    // these eight bytes.
    if (b.size() >= 8 && b[0] == '@' && b[1] == '@') {
        if (b[2] != 0 || b[3] != 0) {
            Bad("frame bytes 2-3 not zero", 2);
        }
        v.framed = true;
        v.frame_length = Get32(b, 4);
        at = 8;
        if (b.size() - at != v.frame_length) {
            Bad("frame length " + std::to_string(v.frame_length) + " but " +
                    std::to_string(b.size() - at) + " bytes follow",
                4);
        }
    }
    const std::size_t start = at;
    // Zero bytes before the header are counted as lead_in. size, measured from start, includes
    // them but excludes the frame.
    while (at < b.size() && b[at] == 0) {
        ++at;
    }
    v.lead_in = at - start;
    // Header layout: byte 5 is the type, byte 6 the kind, byte 7 is zero, bytes 8..11 hold the id
    // and bytes 12..31 are zero.
    if (!StartsWith(b, at, kHeaderStart) || b.size() - at < 32) {
        Bad("no header", at);
    }
    v.type = b[at + 5];
    v.kind = b[at + 6];
    if (b[at + 7] != 0) {
        Bad("header byte 7 not zero", at + 7);
    }
    v.id = Get32(b, at + 8);
    for (std::size_t k = 12; k < 32; ++k) {
        if (b[at + k] != 0) {
            Bad("header tail not zero", at + k);
        }
    }
    at += 32;
    // Each record is "##", a big-endian 16-bit tag, a 32-bit length, then the data. For example
    // "##" 00 05 00 00 00 03 and three bytes give tag 5 and advance at by 11.
    while (at < b.size() && b[at] == '#') {
        if (b.size() - at < 8 || b[at + 1] != '#') {
            Bad("broken record", at);
        }
        Record r;
        r.tag = static_cast<std::uint16_t>((b[at + 2] << 8) | b[at + 3]);
        const std::uint32_t length = Get32(b, at + 4);
        at += 8;
        if (b.size() - at < length) {
            Bad("record data cut", at);
        }
        r.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                      b.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        v.records.push_back(std::move(r));
    }
    // The 16-byte trailer holds its type at byte 5 and its id at bytes 8..11; every other listed
    // byte must be zero.
    if (!StartsWith(b, at, kTrailerStart) || b.size() - at < 16) {
        Bad("no trailer", at);
    }
    v.trailer_type = b[at + 5];
    v.trailer_id = Get32(b, at + 8);
    for (std::size_t k : {6u, 7u, 12u, 13u, 14u, 15u}) {
        if (b[at + k] != 0) {
            Bad("trailer filler not zero", at + k);
        }
    }
    at += 16;
    const std::size_t padding_start = at;
    // Anything after the trailer must be zero bytes; their count is padding.
    for (; at < b.size(); ++at) {
        if (b[at] != 0) {
            Bad("padding not zero", at);
        }
    }
    v.padding = at - padding_start;
    v.size = b.size() - start;
    return v;
}

ReplyBuilder& ReplyBuilder::Record(std::uint16_t tag, Bytes data) {
    body_.push_back('#');
    body_.push_back('#');
    body_.push_back(static_cast<std::uint8_t>(tag >> 8));
    body_.push_back(static_cast<std::uint8_t>(tag));
    Put32(body_, static_cast<std::uint32_t>(data.size()));
    body_.insert(body_.end(), data.begin(), data.end());
    return *this;
}

ReplyBuilder& ReplyBuilder::Raw(Bytes bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
}

// Build yields the layout ParseRequest accepts, as long as Raw adds only well-formed records.
Bytes ReplyBuilder::Build() const {
    Bytes out = kHeaderStart;
    out.push_back(type_);
    out.push_back(kind_);
    out.push_back(0);
    Put32(out, id_);
    // The five start bytes, type, kind, a zero and the four id bytes make 12; zeros fill bytes
    // 12..31.
    out.resize(32, 0);
    out.insert(out.end(), body_.begin(), body_.end());
    out.insert(out.end(), kTrailerStart.begin(), kTrailerStart.end());
    out.push_back(trailer_type_);
    out.push_back(0);
    out.push_back(0);
    Put32(out, trailer_id_);
    // The trailer's last four bytes are zero, making it 16 bytes long.
    Put32(out, 0);
    return out;
}

// The stated length covers the payload only, not the eight-byte prefix.
Bytes Frame(ByteView payload) {
    Bytes out{'@', '@', 0, 0};
    Put32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The code goes big-endian into the first four bytes, then zeros up to size, never fewer than four
// bytes: code -1 with size 8 gives FF FF FF FF 00 00 00 00.
Bytes ResultData(std::int32_t code, std::size_t size) {
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(code));
    out.resize(std::max<std::size_t>(size, 4), 0);
    return out;
}

Responder Answering(std::function<Bytes(const RequestView&)> packets, std::size_t segment,
                    End end) {
    // Each request is parsed first, so a malformed request throws from inside Send. A framed
    // request gets a framed reply.
    return [packets = std::move(packets), segment, end](ByteView request) {
        const RequestView v = ParseRequest(request);
        Bytes bytes = packets(v);
        return Answer(v.framed ? Frame(bytes) : std::move(bytes), segment, end);
    };
}

Responder AnswerRecords(std::vector<Record> records, std::size_t segment) {
    return Answering(
        [records = std::move(records)](const RequestView& v) {
            // Each reply carries the request's id and repeats the same records in the given order.
            ReplyBuilder b(v.id);
            for (const auto& r : records) {
                b.Record(r.tag, r.data);
            }
            return b.Build();
        },
        segment);
}

std::unique_ptr<Stream> ReplayStream(Answer answer) {
    return std::make_unique<ScriptedStream>(std::move(answer));
}

std::unique_ptr<Stream> ReplayStream(Bytes bytes, std::size_t segment) {
    return ReplayStream(Answer(std::move(bytes), segment));
}

std::unique_ptr<Connector> ScriptedDevice::MakeConnector() {
    return std::make_unique<ScriptedConnector>(*this);
}

// Matches whole entries only; network opens are logged with their port, so the query must include
// it.
std::size_t ScriptedDevice::Count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

}  // namespace hvtest::bidi
