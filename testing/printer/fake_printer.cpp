/*
 * Runs a fake printer over TCP. Each port gets a Listener that accepts connections on its own
 * thread and starts a worker thread per connection, which runs the port's handler. The command
 * port reads network frames, parses each payload into a Request of tagged records, asks the shared
 * Script (guarded by its mutex) for a Reply, and writes a reply packet that a Fault can delay,
 * bend, cut or drop. Each listener has a stop eventfd that is written at shutdown and never read
 * here, so it wakes every poll on the accept thread and on the worker threads alike. FakePrinter
 * binds all ports on one address before it starts any listener.
 */
#include "testing/fake_printer.h"

#include "platform/bytes.h"
#include "testing/loopback.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hvtest {
namespace {

constexpr std::array<std::uint8_t, 5> kHeaderMarker = {0x1B, 0x7C, 0x31, 0x30, 0x40};
constexpr std::array<std::uint8_t, 5> kTrailerMarker = {0x1B, 0x7C, 0x31, 0x30, 0x24};
// Larger than any command packet (firmware parts included); a longer frame is a broken sender.
constexpr std::size_t kMaxFrame = 64u << 20;
// ReadAppend grows its buffer by at most this much per read.
constexpr std::size_t kReadChunk = 64u << 10;

// True only when got holds exactly the marker's five bytes, so a short span from cut input fails
// here.
bool Matches(hv::bytes::Bytes got, const std::array<std::uint8_t, 5>& marker) {
    return got.size() == marker.size() && std::equal(marker.begin(), marker.end(), got.begin());
}

void PutBE32(Bytes& out, std::uint32_t v) {
    hv::bytes::Writer(out).BE32(v);
}

}  // namespace

// ---- RecordBuilder ----

RecordBuilder& RecordBuilder::U8(std::uint8_t v) {
    // Each builder call appends to record_.data, with multi-byte values in big-endian order, and
    // returns the builder so calls can be chained.
    hv::bytes::Writer(record_.data).U8(v);
    return *this;
}
RecordBuilder& RecordBuilder::BE16(std::uint16_t v) {
    hv::bytes::Writer(record_.data).BE16(v);
    return *this;
}
RecordBuilder& RecordBuilder::BE32(std::uint32_t v) {
    hv::bytes::Writer(record_.data).BE32(v);
    return *this;
}
RecordBuilder& RecordBuilder::Append(const Bytes& bytes) {
    record_.data.insert(record_.data.end(), bytes.begin(), bytes.end());
    return *this;
}
RecordBuilder& RecordBuilder::Text(std::string_view text) {
    hv::bytes::Writer(record_.data).Append(text);
    return *this;
}
// Writes exactly size bytes: ("AB", 4) gives A B 0 0, and ("ABCDEF", 4) gives A B C D.
RecordBuilder& RecordBuilder::FixedText(std::string_view text, std::size_t size) {
    hv::bytes::Writer w(record_.data);
    w.Append(text.substr(0, size));
    w.Zeros(size - std::min(size, text.size()));
    return *this;
}
RecordBuilder& RecordBuilder::Zeros(std::size_t n) {
    hv::bytes::Writer(record_.data).Zeros(n);
    return *this;
}

// ---- Fault ----

bool Fault::empty() const {
    // True when no field that changes the reply is set. Script::Answer uses this to decide whether
    // a per-tag reply brings its own fault, and CarriedOut requires it.
    return delay.count() == 0 && !silent && !close_without_reply && before_frame.empty() &&
           before_packet.empty() && !command_id && !result_code && !two_frames &&
           segment_size == 0 && !close_after && !reset;
}

Bytes Fault::Garbage() {
    // A stray byte, a header marker broken in its last byte, a record marker outside a packet,
    // a lone '@' and zero bytes: none of it may be taken for a frame or a packet.
    return {0x13, 0xFF, 0x1B, 0x7C, 0x31, 0x30, 0x41, 0x23, 0x23, 0x40, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// ---- Script ----

void Script::On(std::uint16_t request_tag, Reply reply) {
    std::lock_guard lock(mutex_);
    // A standing reply replaces any earlier one for the same tag, and it is copied for every
    // request that asks for that tag.
    standing_[request_tag] = std::move(reply);
}

void Script::Once(std::uint16_t request_tag, Reply reply) {
    std::lock_guard lock(mutex_);
    // Once replies queue up per tag, and each is used a single time, oldest first, before the
    // standing reply is used.
    once_[request_tag].push_back(std::move(reply));
}

void Script::FaultNext(Fault fault) {
    std::lock_guard lock(mutex_);
    // Queued faults go to whole requests in order, one per request, whatever tags the request
    // carries.
    next_faults_.push_back(std::move(fault));
}

void Script::SetFaultAlways(Fault fault) {
    std::lock_guard lock(mutex_);
    // always_ is used only when neither a queued fault nor a per-tag reply's fault applies.
    always_ = std::move(fault);
}

void Script::OnCarriedOut(std::uint16_t request_tag, Effect effect) {
    std::lock_guard lock(mutex_);
    // The effect runs for a request with this tag only when the whole reply was carried out, and
    // it can change the standing answers.
    effects_[request_tag] = std::move(effect);
}

void Script::Clear() {
    std::lock_guard lock(mutex_);
    standing_.clear();
    once_.clear();
    effects_.clear();
    next_faults_.clear();
    // always_ goes back to a default-built Fault.
    always_ = Fault{};
}

// Returns null when there is no standing reply; otherwise it returns a pointer into the map, which
// stays valid until that entry is erased.
Reply* StandingAnswers::Find(std::uint16_t request_tag) {
    const auto it = standing_.find(request_tag);
    return it == standing_.end() ? nullptr : &it->second;
}

// Returns the first record with reply_tag in the standing reply, writable, so that an effect can
// change what later requests get.
Record* StandingAnswers::FindRecord(std::uint16_t request_tag, std::uint16_t reply_tag) {
    Reply* reply = Find(request_tag);
    if (reply == nullptr) {
        return nullptr;
    }
    const auto it = std::find_if(reply->records.begin(), reply->records.end(),
                                 [&](const Record& r) { return r.tag == reply_tag; });
    return it == reply->records.end() ? nullptr : &*it;
}

namespace {

// The printer did what the request asked: no fault, and every reply record starts with a
// zero result code.
bool CarriedOut(const Reply& reply) {
    // A record shorter than 4 bytes counts as not carried out; a reply with no records counts as
    // carried out whenever its fault is empty.
    return reply.fault.empty() &&
           std::all_of(reply.records.begin(), reply.records.end(), [](const Record& r) {
               return r.data.size() >= 4 && hv::bytes::LoadBE32(r.data.data()) == 0;
           });
}

}  // namespace

// Builds one reply for the whole request: the records asked for are answered in request order and
// their reply records are joined. The fault comes from a queued FaultNext first, then from the
// first per-tag reply with a nonempty fault, and last from always_.
Reply Script::Answer(const Request& request) {
    std::lock_guard lock(mutex_);
    Reply out;
    bool fault_set = false;
    if (!next_faults_.empty()) {
        out.fault = std::move(next_faults_.front());
        next_faults_.pop_front();
        fault_set = true;
    }
    for (const Record& asked : request.records) {
        Reply reply;
        if (auto q = once_.find(asked.tag); q != once_.end() && !q->second.empty()) {
            reply = std::move(q->second.front());
            q->second.pop_front();
        } else if (auto s = standing_.find(asked.tag); s != standing_.end()) {
            reply = s->second;
        } else {
            // A tag with nothing scripted gets one record under the same tag, built with
            // Result(0).
            reply.records.push_back(RecordBuilder(asked.tag).Result(0));
        }
        out.records.insert(out.records.end(), reply.records.begin(), reply.records.end());
        if (!fault_set && !reply.fault.empty()) {
            out.fault = std::move(reply.fault);
            fault_set = true;
        }
    }
    if (!fault_set) {
        out.fault = always_;
    }
    // Effects run while the mutex is still held and work on the standing_ map itself, so their
    // changes show from the next request on. Any fault, including always_, keeps them from
    // running.
    if (!effects_.empty() && CarriedOut(out)) {
        StandingAnswers standing(standing_);
        for (const Record& asked : request.records) {
            if (const auto e = effects_.find(asked.tag); e != effects_.end()) {
                e->second(asked, standing);
            }
        }
    }
    return out;
}

// ---- Wire format ----

std::optional<Request> ParseRequest(const Bytes& payload, std::string& error) {
    Request request;
    std::size_t pos = 0;
    // Leading zero bytes are skipped and counted into leading_zeros. The header is then five
    // marker bytes, type, kind, one skipped byte, a 32-bit command id and 20 skipped bytes, which
    // makes 32 bytes in all.
    while (pos < payload.size() && payload[pos] == 0) {
        ++pos;
    }
    request.leading_zeros = pos;
    hv::bytes::Reader r(hv::bytes::Bytes(payload).subspan(pos));
    if (!Matches(r.Span(5), kHeaderMarker)) {
        error = "no packet header after the leading zero bytes";
        return std::nullopt;
    }
    request.type = r.U8();
    request.kind = r.U8();
    r.Skip(1);
    request.command_id = r.BE32();
    r.Skip(20);
    // One ok check covers all the header reads above.
    if (!r.ok()) {
        error = "packet header cut short";
        return std::nullopt;
    }
    // Each record is two 0x23 bytes, a 16-bit tag, a 32-bit length and the data. The record list
    // ends at the first byte that is not 0x23, where the trailer must begin.
    while (r.remaining() > 0 && r.rest()[0] == 0x23) {
        r.Skip(1);
        if (r.U8() != 0x23) {
            error = "record marker broken";
            return std::nullopt;
        }
        Record record;
        record.tag = r.BE16();
        const std::uint32_t length = r.BE32();
        if (!r.ok()) {
            error = "record head cut short";
            return std::nullopt;
        }
        // The length is compared with what is left before the span is taken, so a record cannot
        // reach past the payload.
        if (length > r.remaining()) {
            error = "record longer than the packet";
            return std::nullopt;
        }
        const hv::bytes::Bytes data = r.Span(length);
        record.data.assign(data.begin(), data.end());
        request.records.push_back(std::move(record));
    }
    // The trailer is 16 bytes: only its five marker bytes and the id at offset 8 are checked.
    const hv::bytes::Bytes trailer = r.Span(16);
    if (!r.ok() || !Matches(trailer.first(5), kTrailerMarker)) {
        error = "no packet trailer after the records";
        return std::nullopt;
    }
    // The trailer must repeat the header's command id.
    if (hv::bytes::LoadBE32(trailer.data() + 8) != request.command_id) {
        error = "trailer id differs from the header id";
        return std::nullopt;
    }
    const hv::bytes::Bytes padding = r.rest();
    // Anything after the trailer is taken as padding, and it must be all zero bytes.
    if (std::any_of(padding.begin(), padding.end(), [](std::uint8_t b) { return b != 0; })) {
        error = "non-zero bytes in the padding";
        return std::nullopt;
    }
    return request;
}

// Writes the same layout that ParseRequest reads: a 32-byte header, the records with their
// two-byte marks, and a 16-byte trailer that repeats the id at offset 8.
Bytes BuildReplyPacket(std::uint8_t type, std::uint8_t kind, std::uint32_t command_id,
                       const std::vector<Record>& records) {
    Bytes out;
    hv::bytes::Writer w(out);
    w.Append(hv::bytes::Bytes(kHeaderMarker));
    w.U8(type);
    w.U8(kind);
    w.U8(0);
    w.BE32(command_id);
    w.Zeros(20);
    for (const Record& record : records) {
        w.U8(0x23);
        w.U8(0x23);
        w.BE16(record.tag);
        w.BE32(static_cast<std::uint32_t>(record.data.size()));
        w.Append(hv::bytes::Bytes(record.data));
    }
    w.Append(hv::bytes::Bytes(kTrailerMarker));
    w.U8(0);
    w.Zeros(2);
    w.BE32(command_id);
    w.Zeros(4);
    return out;
}

// Writes the four bytes that CommandPortHandler::Serve checks, then the payload length; a 100-byte
// payload gives a 108-byte frame.
Bytes BuildFrame(const Bytes& payload) {
    Bytes out = {0x40, 0x40, 0x00, 0x00};
    PutBE32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// ---- PeerConnection ----

bool PeerConnection::WaitReadable() {
    // True only when the fd is ready and the stop has not been signalled; a poll error other than
    // EINTR gives false.
    std::array<pollfd, 2> p = {pollfd{fd_, POLLIN, 0}, pollfd{stop_fd_, POLLIN, 0}};
    for (;;) {
        const int r = ::poll(p.data(), p.size(), -1);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        return r > 0 && p[1].revents == 0;
    }
}

std::size_t PeerConnection::ReadSome(std::uint8_t* data, std::size_t n) {
    // Returns 0 at end of stream, on a read error, or on stop. at_end_ stays set, so later calls
    // return 0 at once.
    while (!at_end_ && WaitReadable()) {
        const ssize_t got = socket_ ? ::recv(fd_, data, n, 0) : ::read(fd_, data, n);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        // Accepted sockets are non-blocking, so a wake-up with nothing to read is retried.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        at_end_ = true;
    }
    return 0;
}

bool PeerConnection::ReadExact(std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const std::size_t got = ReadSome(data, n);
        if (got == 0) {
            return false;
        }
        data += got;
        n -= got;
    }
    return true;
}

bool PeerConnection::ReadAppend(Bytes& out, std::size_t n) {
    while (n > 0) {
        // The buffer grows in 64 KiB steps so that a length the peer never sends is not allocated
        // all at once; 150 KiB is read as 64, 64 and 22 KiB. After a failure, out keeps its grown
        // size.
        const std::size_t chunk = std::min(kReadChunk, n);
        out.resize(out.size() + chunk);
        if (!ReadExact(out.data() + out.size() - chunk, chunk)) {
            return false;
        }
        n -= chunk;
    }
    return true;
}

bool PeerConnection::WriteAll(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error rather than raise SIGPIPE; descriptors
        // that are not sockets use write.
        const ssize_t sent = socket_ ? ::send(fd_, data, n, MSG_NOSIGNAL) : ::write(fd_, data, n);
        if (sent >= 0) {
            data += sent;
            n -= static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        // When the send buffer is full, it waits until the socket can be written or the stop is
        // signalled, and the stop returns false.
        std::array<pollfd, 2> p = {pollfd{fd_, POLLOUT, 0}, pollfd{stop_fd_, POLLIN, 0}};
        if (::poll(p.data(), p.size(), -1) < 0 && errno != EINTR) {
            return false;
        }
        if (p[1].revents != 0) {
            return false;
        }
    }
    return true;
}

// Returns true when the whole duration passed, and false when the stop fd becomes readable or poll
// fails.
bool PeerConnection::Sleep(Milliseconds duration) {
    pollfd p{stop_fd_, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        // The time left is worked out again on each turn, so an EINTR wake-up does not lengthen
        // the sleep.
        const auto left =
            std::chrono::duration_cast<Milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0) {
            return false;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
}

void PeerConnection::WaitForClose() {
    std::array<std::uint8_t, 4096> sink{};
    // Reads and throws away bytes until ReadSome reports an end, an error or the stop.
    while (ReadSome(sink.data(), sink.size()) > 0) {
    }
}

void PeerConnection::ResetOnClose() {
    if (!socket_) {
        return;
    }
    // Linger on with a zero timeout makes the coming close reset the connection rather than shut
    // it down in order.
    const linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// ---- Listener ----

Listener::Listener(hv::UniqueFd listening, PortHandler& handler)
    : fd_(std::move(listening)), stop_fd_(::eventfd(0, EFD_CLOEXEC)), handler_(handler) {
    if (!stop_fd_) {
        throw std::runtime_error("fake printer: eventfd failed");
    }
    // The accept thread starts last, once every member it uses is set.
    thread_ = std::thread([this] { Run(); });
}

Listener::~Listener() {
    // The stop eventfd is written once and not read here, so it stays readable and ends the accept
    // loop and every worker's waits. The accept thread is joined before the reaping because only
    // Run adds to workers_.
    const std::uint64_t one = 1;
    hv::WriteAll(stop_fd_.get(), &one, sizeof one);
    thread_.join();
    Reap(true);
}

void Listener::Run() {
    for (;;) {
        std::array<pollfd, 2> p = {pollfd{fd_.get(), POLLIN, 0}, pollfd{stop_fd_.get(), POLLIN, 0}};
        const int r = ::poll(p.data(), p.size(), -1);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0 || p[1].revents != 0) {
            return;
        }
        // Accepted sockets are non-blocking for PeerConnection's poll-driven I/O; a failed accept
        // just goes back to polling.
        hv::UniqueFd client(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client) {
            continue;
        }
        // Every segment of a split answer goes out on its own.
        const int on = 1;
        ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Finished workers are joined before a new one is added, so the list holds only running
        // workers or ones not yet joined.
        Reap(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The worker owns the client fd, and its Reset when Serve returns is what ends the
        // connection. The shared done flag lets Reap join the worker without blocking.
        std::thread worker([this, client = std::move(client), done]() mutable {
            PeerConnection connection(client.get(), stop_fd_.get());
            handler_.Serve(connection);
            client.Reset();
            done->store(true);
        });
        workers_.push_back({std::move(worker), std::move(done)});
    }
}

void Listener::Reap(bool all) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (all || it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- CommandPortHandler ----

bool Respond(PeerConnection& connection, const Request& request, Reply reply, bool framed) {
    // Returns whether the connection should stay open for the next request. A delay that the stop
    // cuts short, silent and close_without_reply all end it without sending a reply.
    Fault& f = reply.fault;
    if (f.delay.count() > 0 && !connection.Sleep(f.delay)) {
        return false;
    }
    if (f.silent) {
        connection.WaitForClose();
        return false;
    }
    // The connection closes without a byte written, and with reset the close is sent as a reset.
    if (f.close_without_reply) {
        if (f.reset) {
            connection.ResetOnClose();
        }
        return false;
    }
    // result_code replaces each record's whole data with that single 4-byte code.
    if (f.result_code) {
        for (Record& record : reply.records) {
            record.data.clear();
            PutBE32(record.data, static_cast<std::uint32_t>(*f.result_code));
        }
    }
    // A command_id fault puts another id into both the header and the trailer.
    const std::uint32_t id = f.command_id.value_or(request.command_id);
    std::vector<std::vector<Record>> packets;
    // two_frames puts the first record in the first packet and the rest in a second one: 3 records
    // go out as 1 and 2, and no records give two empty packets. Only the first packet gets
    // before_packet.
    if (f.two_frames) {
        const auto split = reply.records.begin() + (reply.records.empty() ? 0 : 1);
        packets.emplace_back(reply.records.begin(), split);
        packets.emplace_back(split, reply.records.end());
    } else {
        packets.push_back(reply.records);
    }
    Bytes out = f.before_frame;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        Bytes payload = i == 0 ? f.before_packet : Bytes{};
        const Bytes packet = BuildReplyPacket(request.type, request.kind, id, packets[i]);
        payload.insert(payload.end(), packet.begin(), packet.end());
        // When framed, each packet gets its own network frame; otherwise the packets go out bare.
        const Bytes frame = framed ? BuildFrame(payload) : payload;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    bool keep = true;
    if (f.close_after) {
        // A cut reply always ends the connection; with close_after 10 only the first 10 bytes are
        // sent.
        out.resize(std::min(out.size(), *f.close_after));
        keep = false;
    }
    // The reply is written in segments: 100 bytes with segment_size 40 go out as 40, 40 and 20,
    // with segment_pause between them but none after the last. TCP_NODELAY, set on accept, keeps
    // them apart.
    if (f.segment_size > 0) {
        for (std::size_t at = 0; at < out.size(); at += f.segment_size) {
            const std::size_t n = std::min(f.segment_size, out.size() - at);
            if (!connection.WriteAll(out.data() + at, n) ||
                (at + n < out.size() && !connection.Sleep(f.segment_pause))) {
                return false;
            }
        }
    } else if (!connection.WriteAll(out)) {
        return false;
    }
    // reset is applied after writing, so the close that follows sends a reset even after a full
    // reply.
    if (f.reset) {
        connection.ResetOnClose();
        keep = false;
    }
    return keep;
}

// Serves requests on one connection until the peer closes, a frame or packet is malformed, or
// Respond says to close.
void CommandPortHandler::Serve(PeerConnection& connection) {
    Connected();
    for (;;) {
        std::array<std::uint8_t, 8> head{};
        if (!connection.ReadExact(head.data(), head.size())) {
            return;
        }
        if (head[0] != 0x40 || head[1] != 0x40 || head[2] != 0 || head[3] != 0) {
            Error("no network frame marker");
            return;
        }
        const std::uint32_t length = hv::bytes::LoadBE32(head.data() + 4);
        if (length > kMaxFrame) {
            Error("network frame longer than any request");
            return;
        }
        Bytes payload;
        if (!connection.ReadAppend(payload, length)) {
            Error("network frame cut short");
            return;
        }
        std::string error;
        std::optional<Request> request = ParseRequest(payload, error);
        if (!request) {
            Error(error);
            return;
        }
        // The frame length is stored with the parsed request, and the request is recorded before
        // it is answered, so it is kept even when the reply is dropped.
        request->frame_length = length;
        Keep(*request);
        if (!Respond(connection, *request, script_.Answer(*request))) {
            return;
        }
    }
}

// ---- FakePrinter ----

bool FakePrinter::Bind(const std::string& address, int& error) {
    // Earlier listeners are dropped first. Every port is bound before any listener starts, so a
    // failure on a later port leaves no listener running.
    listeners_.clear();
    std::vector<hv::UniqueFd> bound;
    for (const Port& port : ports_) {
        hv::UniqueFd fd = ListenTcp(address, port.number, error);
        if (!fd) {
            return false;
        }
        bound.push_back(std::move(fd));
    }
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        listeners_.push_back(std::make_unique<Listener>(std::move(bound[i]), *ports_[i].handler));
    }
    address_ = address;
    return true;
}

FakePrinter::FakePrinter() {
    int error = 0;
    // Tries up to 256 loopback addresses. Only EADDRINUSE moves on to the next one; any other
    // error throws at once.
    for (int attempt = 0; attempt < 256; ++attempt) {
        if (Bind(NextLoopbackAddress(), error)) {
            return;
        }
        if (error != EADDRINUSE) {
            break;
        }
    }
    throw std::runtime_error("fake printer: no loopback address to listen on: " +
                             std::string(std::strerror(error)));
}

FakePrinter::FakePrinter(const std::string& address) {
    int error = 0;
    if (!Bind(address, error)) {
        throw std::runtime_error("fake printer: cannot listen on " + address + ": " +
                                 std::strerror(error));
    }
}

FakePrinter::~FakePrinter() {
    // Clearing the listeners stops all their threads before the other members are destroyed, so no
    // worker is still using a port handler.
    listeners_.clear();
}

}  // namespace hvtest
