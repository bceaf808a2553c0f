// A fake HVQ-9 printer for tests and the demo: it listens on a loopback address, records every
// command and control request it receives, and answers from scripts with faults injected on
// request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fd.h"

namespace hvtest {

using Bytes = std::vector<std::uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// One tagged record of a request or a reply.
struct Record {
    std::uint16_t tag = 0;
    Bytes data;
    bool operator==(const Record&) const = default;
};

// Builds the data of a reply record: big-endian numbers, bytes and texts back to back.
class RecordBuilder {
  public:
    explicit RecordBuilder(std::uint16_t tag) { record_.tag = tag; }
    RecordBuilder& U8(std::uint8_t v);
    RecordBuilder& BE16(std::uint16_t v);
    RecordBuilder& BE32(std::uint32_t v);
    // A printer result code, the first field of most reply records.
    RecordBuilder& Result(std::int32_t code) { return BE32(static_cast<std::uint32_t>(code)); }
    RecordBuilder& Append(const Bytes& bytes);
    RecordBuilder& Text(std::string_view text);
    // Text in a fixed field, cut or zero-filled to `size` bytes.
    RecordBuilder& FixedText(std::string_view text, std::size_t size);
    RecordBuilder& Zeros(std::size_t n);
    Record Build() const { return record_; }
    operator Record() const { return record_; }  // NOLINT(google-explicit-constructor)

  private:
    Record record_;
};

// One command request as the printer parsed it.
struct Request {
    std::uint8_t type = 0;
    std::uint8_t kind = 0;
    std::uint32_t command_id = 0;
    std::vector<Record> records;
    std::size_t frame_length = 0;  // the length field of the network frame
    std::size_t leading_zeros = 0;
};

// What goes wrong with one answer. Several may be combined; they apply in the order listed.
struct Fault {
    Milliseconds delay{0};             // wait before answering
    bool silent = false;               // never answer; keep the connection until the peer goes
    bool close_without_reply = false;  // close as soon as the request has been read
    Bytes before_frame;                // bytes sent ahead of the network frame
    Bytes before_packet;               // garbage and zero bytes ahead of the packet, in the frame
    std::optional<std::uint32_t> command_id;  // answer with this id in place of the request's
    std::optional<std::int32_t>
        result_code;                // every reply record's data becomes this code (4 bytes)
    bool two_frames = false;        // first reply record in one frame, the rest in a second
    std::size_t segment_size = 0;   // > 0: write the answer in segments of this size
    Milliseconds segment_pause{2};  // pause between segments so that they arrive apart
    std::optional<std::size_t> close_after;  // send only this many bytes of the answer, then close
    bool reset = false;                      // close with a reset instead of an orderly close

    bool empty() const;
    // Typical noise ahead of a packet: stray bytes, a broken header marker and zero bytes.
    static Bytes Garbage();
};

// The answer to a request tag: reply records (their tags need not be the request's) and a fault.
struct Reply {
    std::vector<Record> records;
    Fault fault;
};

// The standing answers of a script, as an effect (below) sees them while the script is locked.
class StandingAnswers {
  public:
    explicit StandingAnswers(std::map<std::uint16_t, Reply>& standing) : standing_(standing) {}
    // The standing answer to a request tag; nullptr when there is none.
    Reply* Find(std::uint16_t request_tag);
    // The first record of that answer with the reply tag; nullptr when there is none.
    Record* FindRecord(std::uint16_t request_tag, std::uint16_t reply_tag);
    void Set(std::uint16_t request_tag, Reply reply) { standing_[request_tag] = std::move(reply); }

  private:
    std::map<std::uint16_t, Reply>& standing_;
};

// What a request record does to the printer once the printer has carried out its packet: it
// rewrites the standing answers that report the setting, so that every later request, on any
// connection, reads it back.
using Effect = std::function<void(const Record& asked, StandingAnswers& standing)>;

// The script of the command port, keyed by request tag. A tag without an entry is answered by a
// record of the same tag holding result code 0. One script serves every connection of a printer;
// each request is answered, and its effects applied, as one step under the script's lock.
class Script {
  public:
    void On(std::uint16_t request_tag, Reply reply);    // standing answer
    void Once(std::uint16_t request_tag, Reply reply);  // used (first in, first out) before it
    void FaultNext(Fault fault);                        // for the next request, whatever its tags
    void SetFaultAlways(Fault fault);                   // for every request without its own fault
    // The effect of a request tag, applied when a request is carried out: answered with no fault
    // and with result code 0 in every reply record.
    void OnCarriedOut(std::uint16_t request_tag, Effect effect);
    void Clear();

    // The reply records and the fault for one request; consumes one-shot entries and applies
    // the effects of a request carried out.
    Reply Answer(const Request& request);

  private:
    std::mutex mutex_;
    std::map<std::uint16_t, Reply> standing_;
    std::map<std::uint16_t, std::deque<Reply>> once_;
    std::map<std::uint16_t, Effect> effects_;
    std::deque<Fault> next_faults_;
    Fault always_;
};

// One accepted connection, as a port handler sees it. Every wait also ends when the printer stops.
class PeerConnection {
  public:
    // A socket by default; a device such as a pseudo-terminal master is read and written plainly.
    PeerConnection(int fd, int stop_fd, bool socket = true)
        : fd_(fd), stop_fd_(stop_fd), socket_(socket) {}
    // Reads exactly n bytes; false when the peer closed or failed first, or the printer stops.
    bool ReadExact(std::uint8_t* data, std::size_t n);
    // Appends exactly n bytes to `out`, growing it as they arrive, never from a claimed length
    // alone; false as ReadExact.
    bool ReadAppend(Bytes& out, std::size_t n);
    // Reads up to n bytes; 0 at the end.
    std::size_t ReadSome(std::uint8_t* data, std::size_t n);
    bool WriteAll(const std::uint8_t* data, std::size_t n);
    bool WriteAll(const Bytes& bytes) { return WriteAll(bytes.data(), bytes.size()); }
    // Sleeps; false when the printer stops first.
    bool Sleep(Milliseconds duration);
    // Waits until the peer closes (or the printer stops), dropping what it sends.
    void WaitForClose();
    // The next close sends a reset.
    void ResetOnClose();
    bool at_end() const { return at_end_; }
    int fd() const { return fd_; }

  private:
    bool WaitReadable();
    int fd_;
    int stop_fd_;
    bool socket_ = true;
    bool at_end_ = false;
};

// Serves the connections of one port; each connection runs on a thread of its own, so a handler
// must guard what it shares.
class PortHandler {
  public:
    virtual ~PortHandler() = default;
    virtual void Serve(PeerConnection& connection) = 0;
};

// A listening socket with its accept thread and one thread per connection. Its destructor wakes
// every wait of its connections, then joins them all.
class Listener {
  public:
    // Takes over a listening socket and starts the thread.
    Listener(hv::UniqueFd listening, PortHandler& handler);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void Run();
    void Reap(bool all);
    hv::UniqueFd fd_;
    hv::UniqueFd stop_fd_;
    PortHandler& handler_;
    std::vector<Worker> workers_;  // touched by the accept thread only, until it has been joined
    std::thread thread_;
};

// What a port handler keeps for tests: the requests it read, the protocol errors it saw and the
// number of connections it served. Safe to read while connections are being served.
template <class Read>
class RecordingHandler : public PortHandler {
  public:
    std::vector<Read> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::size_t connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }

  protected:
    void Connected() {
        std::lock_guard lock(mutex_);
        ++connections_;
    }
    void Keep(Read request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    void Error(std::string text) {
        std::lock_guard lock(mutex_);
        errors_.push_back(std::move(text));
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Read> requests_;
    std::vector<std::string> errors_;
    std::size_t connections_ = 0;
};

// Network frames and command packets on the command port (48000).
class CommandPortHandler : public RecordingHandler<Request> {
  public:
    explicit CommandPortHandler(Script& script) : script_(script) {}
    void Serve(PeerConnection& connection) override;

  private:
    Script& script_;
};

// ---- Control channel (48001): one request frame and one reply frame per connection ----

// One control request as the printer read it: code and payload of the frame.
struct ControlRequest {
    std::uint16_t code = 0;
    Bytes payload;
    bool operator==(const ControlRequest&) const = default;
};

// What goes wrong with one control answer; they apply in the order listed.
struct ControlFault {
    Milliseconds delay{0};  // wait before answering
    bool silent = false;    // never answer; keep the connection until the peer goes
    Bytes before_frame{};   // bytes sent ahead of the reply frame
    std::optional<std::size_t> close_after{};  // send only this many bytes (stray bytes included)
    bool keep_open = false;  // after the whole reply, keep the connection until the peer goes
    // Set: sent over and over in place of any reply (after `before_frame`), a pause between
    // repeats, until the peer goes (a minute at most): a printer that streams without end, or
    // trickles a frame it has begun.
    Bytes endless{};
    Milliseconds endless_pause{2};

    bool empty() const;
};

// The reply frame to one control request: any code (not only the expected one) and payload.
struct ControlAnswer {
    std::uint16_t code = 0;
    Bytes payload;
    ControlFault fault;
};

// The control port's script, keyed by request code. A code without an entry is answered with
// code + 256 and four zero bytes (a zero result), then the connection is closed.
class ControlScript {
  public:
    // A standing answer, and one-shot answers used (first in, first out) before it.
    void On(std::uint16_t request_code, ControlAnswer answer);
    void Once(std::uint16_t request_code, ControlAnswer answer);
    // For the next request, in place of its answer's own fault.
    void FaultNext(ControlFault fault);
    void Clear();

    // The answer to one request; consumes one-shot entries.
    ControlAnswer Answer(std::uint16_t request_code);

  private:
    std::mutex mutex_;
    std::map<std::uint16_t, ControlAnswer> standing_;
    std::map<std::uint16_t, std::deque<ControlAnswer>> once_;
    std::deque<ControlFault> next_faults_;
};

// A frame of the control channel: "@@", the 16-bit code, the 32-bit length, the payload.
Bytes BuildControlFrame(std::uint16_t code, const Bytes& payload);

class ControlPortHandler : public RecordingHandler<ControlRequest> {
  public:
    explicit ControlPortHandler(ControlScript& script) : script_(script) {}
    void Serve(PeerConnection& connection) override;

  private:
    ControlScript& script_;
};

// Adds the entries of a JSON script to the command port's `script` and the control port's
// `control`; std::runtime_error on a malformed one:
// {"replies": [{"request": 22, "once": false,
//               "records": [{"tag": 33, "hex": "00000000"}],
//               "fault": {"delay_ms": 0, "silent": false, "close_without_reply": false,
//                         "garbage_before_frame": false, "garbage": false, "command_id": 7,
//                         "result_code": 3, "two_frames": false, "segment_size": 0,
//                         "close_after": 10, "reset": false}}],
//  "control": [{"request": 11, "once": false, "reply": 267, "hex": "00000000",
//               "fault": {"delay_ms": 0, "silent": false, "before_frame_hex": "784079",
//                         "close_after": 10, "keep_open": false}}]}
// Numbers are whole and in range (a delay up to a day), and the text is at most hv::json's size
// and nesting limits.
void LoadScriptJson(Script& script, ControlScript& control, const std::string& json_text);
// The same for a script file.
void LoadScriptFile(Script& script, ControlScript& control, const std::filesystem::path& file);

// Makes the script play a healthy HVQ-9 at rest, as hvq9-fake-printer starts: identifiers
// (an HVQ-9's 18-digit code), status and firmware versions, the EEPROM block the tools read
// (network settings, alignment, the heads' V ratings), the circulation and humidification
// schedules, a log that fits one reply packet, and every setting the tools write taken with
// result 0. What the printer reports back is kept from then on for every connection: the
// schedules, the humidification extension, the host name, the address configuration and the
// network settings, the identifiers, and the versions of the firmware parts an update sends.
void LoadPrinterState(Script& script);
// The same, and the control channel at rest: each status request answered with its own reply
// code and a record of zeros, an empty parts log. Every request the library sends is answered.
class ControlScript;
void LoadPrinterState(Script& script, ControlScript& control);

// The 18-digit code the printer starts with: an HVQ-9's.
inline constexpr std::string_view kRestingCode18 = "OHV90NBJ2000032F01";

// Parses one request packet (the payload of a network frame); the error text when malformed.
std::optional<Request> ParseRequest(const Bytes& payload, std::string& error);
// A reply packet: header with the id, the records, the trailer with the id.
Bytes BuildReplyPacket(std::uint8_t type, std::uint8_t kind, std::uint32_t command_id,
                       const std::vector<Record>& records);
Bytes BuildFrame(const Bytes& payload);

// Writes one answer with its fault, each reply packet in a network frame or bare (USB); false
// when the connection is to end afterwards.
bool Respond(PeerConnection& connection, const Request& request, Reply reply, bool framed = true);

// The printer's raw print port: every connection's bytes are one job, kept whole, in memory or,
// with a folder, each in a new file "raw-job-N.prn" there (N from 1, never over an existing file).
class RawPortHandler : public PortHandler {
  public:
    static constexpr std::uint16_t kPort = 9100;

    RawPortHandler() = default;
    explicit RawPortHandler(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void Serve(PeerConnection& connection) override;

    // The jobs kept in memory (none with a folder).
    std::vector<Bytes> jobs() const;
    // Every job as it ended: its size and its file (empty without a folder), or an error.
    struct Received {
        std::size_t bytes = 0;
        std::filesystem::path file;
        std::string error;
    };
    std::vector<Received> received() const;
    // Called after each job, on the connection's thread.
    void OnJob(std::function<void(const Received&)> call);

  private:
    std::filesystem::path Keep(const Bytes& job, std::string& error);

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::vector<Bytes> jobs_;
    std::vector<Received> received_;
    std::function<void(const Received&)> onJob_;
    unsigned next_ = 1;
};

class FakePrinter {
  public:
    static constexpr std::uint16_t kCommandPort = 48000;
    static constexpr std::uint16_t kControlPort = 48001;

    // Listens on a fresh loopback address of its own (see NextLoopbackAddress).
    FakePrinter();
    // Listens on exactly this address; throws std::runtime_error when it cannot.
    explicit FakePrinter(const std::string& address);
    ~FakePrinter();
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    const std::string& address() const { return address_; }
    std::u16string host() const { return {address_.begin(), address_.end()}; }

    Script& script() { return script_; }
    void On(std::uint16_t request_tag, Reply reply) { script_.On(request_tag, std::move(reply)); }
    void Once(std::uint16_t request_tag, Reply reply) {
        script_.Once(request_tag, std::move(reply));
    }
    void FaultNext(Fault fault) { script_.FaultNext(std::move(fault)); }

    // Every request received so far, in order, and every protocol error seen.
    std::vector<Request> requests() const { return command_.requests(); }
    std::vector<std::string> errors() const { return command_.errors(); }
    std::size_t connections() const { return command_.connections(); }

    // The control port: its script, and what it received and saw wrong.
    ControlScript& control_script() { return control_script_; }
    void OnControl(std::uint16_t request_code, ControlAnswer answer) {
        control_script_.On(request_code, std::move(answer));
    }
    void OnceControl(std::uint16_t request_code, ControlAnswer answer) {
        control_script_.Once(request_code, std::move(answer));
    }
    void FaultNextControl(ControlFault fault) { control_script_.FaultNext(std::move(fault)); }
    std::vector<ControlRequest> control_requests() const { return control_.requests(); }
    std::vector<std::string> control_errors() const { return control_.errors(); }
    std::size_t control_connections() const { return control_.connections(); }

  private:
    // Binds every port of the printer on one address; false when one of them is taken.
    bool Bind(const std::string& address, int& error);

    std::string address_;
    Script script_;
    CommandPortHandler command_{script_};
    ControlScript control_script_;
    ControlPortHandler control_{control_script_};
    // The ports served, each by its handler; another port is one more row.
    struct Port {
        std::uint16_t number;
        PortHandler* handler;
    };
    std::vector<Port> ports_{{kCommandPort, &command_}, {kControlPort, &control_}};
    std::vector<std::unique_ptr<Listener>> listeners_;
};

}  // namespace hvtest
