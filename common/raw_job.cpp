/*
 * Sends a raw print job either to an installed spooler printer or, when the name is no known
 * printer but resolves to an IPv4 host, over TCP as one length-prefixed frame. RawJobWriter::Open
 * picks the destination and starts the spooler document. Write, an optional ExpectLength and Close
 * then carry the bytes, and each later call returns a stored failure until Close or Abort releases
 * everything. The job-file sender finds the first job-name record in a file and splices file-name,
 * host and optional sender-value records right after it. It streams the shifted file through a
 * rotating carry, so the file is never held whole, and the bytes pushed past the file's end lead a
 * padding tail whose length is fixed before sending.
 */
#include "common/raw_job.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "platform/bytes.h"
#include "platform/read_only_file.h"
#include "platform/utf8.h"
#include "printformat/format.h"

namespace hvcommon {

namespace {

using hv::spooler::Access;
using znp::Padded;

// The header of a job-name record up to its length field.
constexpr std::array<std::uint8_t, 4> kJobNameMark = {znp::kRecordMark, znp::kRecordMark, 0x00,
                                                      znp::kCodeJobName};
// The mark is compared as four bytes ending in the job-name code, so that code must fit one byte.
// It must also end exactly where the length field begins, because FindInsertionPoint reads the
// length at the mark's start plus that offset.
static_assert(znp::kCodeJobName <= 0xFF && kJobNameMark.size() == znp::rec::kLength.offset);

void PutHeader(hv::bytes::Writer& w, std::uint16_t code, std::uint32_t length) {
    w.Append(znp::RecordHeader(code, length));
}

// Either separator counts, so "C:\jobs\a.znx9" and "/j/a.znx9" both give "a.znx9", and a path
// ending in a separator gives an empty name.
std::string_view BaseName(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

// --- RawJobWriter ---------------------------------------------------------------------------

std::unique_ptr<RawJobWriter> RawJobWriter::Open(std::string_view name, std::string_view document,
                                                 const RawJobServices& services) {
    // A writer is returned on every path and a failure is only recorded in open_result_, so each
    // sender can still close it and the printer sees the job start and end.
    std::unique_ptr<RawJobWriter> writer(new RawJobWriter(services));
    RawJobWriter& w = *writer;
    // ",XcvPort ..." is a port channel, not a printer, and no host is called that either.
    if (name.empty() || name.front() == ',') {
        w.open_result_ = kRawJobNoPrinter;
        return writer;
    }
    hv::spooler::Api& api = services.Spooler();
    auto printer = api.OpenPrinter(name, Access::Use);
    if (!printer) {
        // Only a name the spooler does not know is a host; an installed printer that refuses
        // us is never looked up in the name service.
        if (printer.error() == hv::spooler::kErrorInvalidPrinterName)
            w.host_ = ResolveIPv4(name, services);
        // A host of 0 means no address, whether the name was not looked up or did not resolve. A
        // nonzero host leaves the writer open with no spooler handle and no job, and the
        // connection waits for ExpectLength or Close.
        w.open_result_ = w.host_ != 0 ? kRawJobDone : kRawJobNoPrinter;
        return writer;
    }
    w.printer_ = std::move(printer).value();
    hv::spooler::DocInfo doc;
    // An empty document name falls back to kDefaultDocument.
    doc.document = document.empty() ? std::string(kDefaultDocument) : std::string(document);
    doc.datatype = "RAW";
    const auto job = api.StartDocPrinter(w.printer_, doc);
    // On this failure printer_ stays open and job_ stays 0, so the later Abort closes the handle
    // without deleting any job.
    if (!job) {
        w.open_result_ = kRawJobNoDocument;
        return writer;
    }
    w.job_ = job.value();
    // job_ is already set here, so a failed page start leaves a job that Abort deletes.
    if (!api.StartPagePrinter(w.printer_)) {
        w.open_result_ = kRawJobNoConnection;
        return writer;
    }
    // Only a spooler writer gets a fixed chunk buffer up front; a network writer's buffer starts
    // empty and grows in Write.
    w.buffer_.resize(kSpoolChunk);
    return writer;
}

// An unclosed writer has its started spooler job deleted rather than finished, so a job is only
// completed by an explicit, successful Close.
RawJobWriter::~RawJobWriter() {
    if (!closed_)
        Abort();
}

// Swapping with an empty vector frees the buffer's storage, which clear alone would keep. Nothing
// is deleted in the spooler here, and every later call sees closed_ and returns without doing
// anything.
void RawJobWriter::Release() {
    closed_ = true;
    std::vector<std::uint8_t>().swap(buffer_);
    used_ = 0;
    socket_.Reset();
    printer_.Close();
}

// A job is deleted only when one was started (valid handle and job_ set). A network job has
// nothing to delete and is only cut off when Release drops the socket.
void RawJobWriter::Abort() {
    if (closed_)
        return;
    if (printer_.valid() && job_ != 0)
        services_.Spooler().DeleteJob(printer_, job_);
    Release();
}

// Runs once per network job: when the length becomes known in ExpectLength, or at Close with
// everything buffered. A host that does not answer the ping gives kRawJobNoPrinter before any
// connect attempt. The header is the two fixed bytes, two zero bytes and total as a big-endian
// 32-bit value; both callers keep total at or below kMaxNetworkJob.
int RawJobWriter::Connect(std::uint64_t total) {
    if (!PingHost(host_, services_))
        return kRawJobNoPrinter;
    in_addr address{};
    address.s_addr = host_;
    hv::net::Address target;
    target.family = AF_INET;
    target.socktype = SOCK_STREAM;
    auto* sin = reinterpret_cast<sockaddr_in*>(&target.storage);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(services_.job_port);
    sin->sin_addr = address;
    target.length = sizeof(sockaddr_in);
    hv::net::ConnectResult connection = hv::net::ConnectWithTimeout(target, services_.connect_wait);
    if (connection.status != hv::net::ConnectStatus::kConnected)
        return kRawJobNoConnection;
    socket_ = std::move(connection.socket);
    std::array<std::uint8_t, 8> header = {0x40, 0x40, 0, 0};
    hv::bytes::StoreBE32(&header[4], static_cast<std::uint32_t>(total));
    if (hv::net::SendAll(socket_.get(), header.data(), header.size()) != 0)
        return kRawJobWriteFailed;
    return kRawJobDone;
}

// Announces the total length so a network job can be streamed instead of held in memory. It does
// nothing for a spooler writer, or once streaming has begun. Example: with 100 bytes already
// written, ExpectLength(300) connects with a header saying 300, sends the 100 held bytes now, and
// leaves 200 for later Writes to fill exactly.
int RawJobWriter::ExpectLength(std::uint64_t total) {
    if (closed_ || open_result_ != 0)
        return kRawJobWriteFailed;
    if (failure_ != 0)
        return failure_;
    if (!network() || streaming_)
        return kRawJobDone;
    // A total below what is already buffered could never match the frame, and one above
    // kMaxNetworkJob could not be announced; both become the writer's stored failure.
    if (total > kMaxNetworkJob || total < used_) {
        failure_ = kRawJobWriteFailed;
        return failure_;
    }
    if (const int code = Connect(total); code != 0) {
        failure_ = code;
        return code;
    }
    streaming_ = true;
    expected_ = total;
    // Bytes written before the length was known go first.
    const std::vector<std::uint8_t> held(buffer_.begin(),
                                         buffer_.begin() + static_cast<long>(used_));
    std::vector<std::uint8_t>().swap(buffer_);
    used_ = 0;
    return held.empty() ? kRawJobDone : SendStreamed(held);
}

// The size check runs before any byte goes out, so a piece that exceeds what the header still
// allows is refused whole. With 6 announced and 4 sent, a further 4-byte piece sends nothing.
// sent_ only grows by checked amounts, so expected_ - sent_ never wraps.
int RawJobWriter::SendStreamed(std::span<const std::uint8_t> data) {
    if (data.size() > expected_ - sent_) {
        failure_ = kRawJobShortWrite;  // more than the frame announced: it cannot all be taken
        return failure_;
    }
    if (hv::net::SendAll(socket_.get(), data.data(), data.size()) != 0) {
        failure_ = kRawJobWriteFailed;
        return failure_;
    }
    sent_ += data.size();
    return kRawJobDone;
}

// On a partial write used_ is left as it was, and the caller turns either failure into a stored
// failure or an abort.
int RawJobWriter::Flush() {
    if (used_ == 0)
        return kRawJobDone;
    const auto written =
        services_.Spooler().WritePrinter(printer_, std::span(buffer_).first(used_));
    if (!written)
        return kRawJobWriteFailed;
    if (written.value() < used_)
        return kRawJobShortWrite;
    used_ = 0;
    return kRawJobDone;
}

// There are three paths. A streaming network writer sends at once. A network writer without a
// known length appends the whole job to buffer_. A spooler writer fills fixed chunks, flushes each
// full one and keeps the remainder until Close.
int RawJobWriter::Write(std::span<const std::uint8_t> data) {
    if (closed_ || open_result_ != 0)
        return kRawJobWriteFailed;
    if (failure_ != 0)
        return failure_;
    if (network()) {
        if (streaming_)
            return SendStreamed(data);
        // Written as a subtraction so that used_ + data.size() cannot overflow; used_ never
        // exceeds kMaxNetworkJob on this path.
        if (data.size() > kMaxNetworkJob - used_) {
            failure_ = kRawJobWriteFailed;  // the frame could not say the length
            return failure_;
        }
        const std::size_t needed = used_ + data.size();
        try {
            if (needed > buffer_.size()) {
                // The buffer grows in whole multiples of kNetworkBufferStep, rounded up, so a need
                // one byte past k steps gives k + 1 steps. The cap at kMaxNetworkJob still leaves
                // room, since needed was checked against that limit.
                const std::size_t steps = (needed + kNetworkBufferStep - 1) / kNetworkBufferStep;
                const std::uint64_t grown = std::uint64_t{steps} * kNetworkBufferStep;
                buffer_.resize(
                    static_cast<std::size_t>(std::min<std::uint64_t>(grown, kMaxNetworkJob)));
            }
        } catch (const std::bad_alloc&) {
            failure_ = kRawJobWriteFailed;
            return failure_;
        }
        if (!data.empty())
            std::memcpy(buffer_.data() + used_, data.data(), data.size());
        used_ = needed;
        return kRawJobDone;
    }
    while (!data.empty()) {
        // Each copy stops at the chunk's end, so a piece of three and a half chunks causes three
        // flushes in this loop and leaves half a chunk buffered.
        const std::size_t n = std::min(data.size(), kSpoolChunk - used_);
        std::memcpy(buffer_.data() + used_, data.data(), n);
        used_ += n;
        data = data.subspan(n);
        if (used_ == kSpoolChunk) {
            if (const int code = Flush(); code != 0) {
                failure_ = code;
                return code;
            }
        }
    }
    return kRawJobDone;
}

// Close returns kRawJobDone when the writer is already closed or its open failed, since
// open_result() carried that code. A stored failure aborts and is returned. A network writer that
// never streamed connects now and sends its buffer as one frame; a streamed one must have sent
// exactly what it announced. A spooler writer flushes, ends page and document, and has its job
// deleted if any of these fail.
int RawJobWriter::Close() {
    if (closed_)
        return kRawJobDone;
    if (open_result_ != 0) {
        Abort();
        return kRawJobDone;
    }
    if (failure_ != 0) {
        const int code = failure_;
        Abort();
        return code;
    }
    if (network()) {
        int code = kRawJobDone;
        if (!streaming_) {
            code = Connect(used_);
            if (code == 0 && used_ != 0 &&
                hv::net::SendAll(socket_.get(), buffer_.data(), used_) != 0)
                code = kRawJobWriteFailed;
        } else if (sent_ != expected_) {
            code = kRawJobShortWrite;  // the frame announced more than was written
        }
        // Shutting down the write side lets the peer see the end of the stream before Release
        // drops the socket.
        if (code == 0)
            ::shutdown(socket_.get(), SHUT_WR);
        Release();
        return code;
    }
    hv::spooler::Api& api = services_.Spooler();
    int code = Flush();
    if (code == 0 && !api.EndPagePrinter(printer_))
        code = kRawJobEndPageFailed;
    if (code == 0 && !api.EndDocPrinter(printer_))
        code = kRawJobEndDocFailed;
    if (code != 0) {
        Abort();
        return code;
    }
    Release();
    return kRawJobDone;
}

// --- Job files ------------------------------------------------------------------------------

std::string JobDocumentName(std::string_view path) {
    std::string_view base = BaseName(path);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string_view::npos)
        base = base.substr(0, dot);
    return std::string(base);
}

// Builds the bytes spliced into a job file: a file-name record, the PC information record for
// host, and a sender-value record only when senderValue is nonzero. The name is the base name with
// invalid UTF-8 repaired, cut to at most kMaxFileNameRecordText bytes. The length field holds the
// unpadded name size, and PadTo(4) pads the record's end.
std::vector<std::uint8_t> MakeInsertedRecords(std::string_view path, std::uint8_t senderValue,
                                              const HostSystem& host) {
    std::vector<std::uint8_t> out;
    hv::bytes::Writer w(out);
    const std::string repaired = hv::Utf8Repair(BaseName(path));
    const std::string_view name = hv::Utf8Prefix(repaired, kMaxFileNameRecordText);
    PutHeader(w, znp::kCodeFileName, static_cast<std::uint32_t>(name.size()));
    w.Append(name);
    w.PadTo(4);
    const PcInformationRecord pc = MakePcInformationRecord(host);
    w.Append(pc);
    if (senderValue != 0) {
        std::array<std::uint8_t, znp::sender_value::kSize> record{};
        // The length field counts only the bytes after the header.
        znp::PutRecordHeader(record.data(), znp::kCodeSenderValue,
                             static_cast<std::uint32_t>(record.size() - znp::kRecordHeaderSize));
        znp::Put8(record, znp::sender_value::kValue, senderValue);
        w.Append(record);
    }
    return out;
}

namespace {

// Where the records go and what the transfer looks like, known before the first byte is sent.
struct SplicePlan {
    // Set only when a job-name record was found whose padded end lies within the file.
    bool insert = false;
    std::uint64_t point = 0;        // insertion offset in the file
    std::vector<std::uint8_t> end;  // the last carry-length bytes of the spliced stream
    // Length of the zeros-based tail written after the file; see TailLength.
    std::uint64_t tail = 0;
};

// The end of the first job-name record of the file, when that record lies inside the file.
// The mark is searched across block ends; the record's length field may lie in the next block.
std::optional<std::uint64_t> FindInsertionPoint(const hv::ReadOnlyFile& file, std::uint64_t size,
                                                bool& readFailed) {
    // kKeep is one less than the mark's length. A mark cut by a block end has at most that many
    // bytes in the previous block, and the kept bytes alone can never hold a whole mark that was
    // already searched.
    constexpr std::size_t kKeep = kJobNameMark.size() - 1;
    std::vector<std::uint8_t> window(kKeep + kJobFileBlock);
    std::size_t held = 0;  // bytes of the previous block kept at the front
    for (std::uint64_t offset = 0; offset < size;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kJobFileBlock, size - offset));
        if (!file.ReadAt(offset, std::span(window).subspan(held, n))) {
            readFailed = true;
            return std::nullopt;
        }
        const auto begin = window.begin();
        const auto end = begin + static_cast<long>(held + n);
        const auto found = std::search(begin, end, kJobNameMark.begin(), kJobNameMark.end());
        if (found != end) {
            // The window starts held bytes before offset. Example: a mark starting two bytes
            // before the first block end B is found at index 1 of the second window with held 3,
            // so at = B - 3 + 1 = B - 2.
            const std::uint64_t at = offset - held + static_cast<std::uint64_t>(found - begin);
            std::array<std::uint8_t, 4> length{};
            // A header cut off by the file's end counts as no record.
            if (at + znp::kRecordHeaderSize > size)
                return std::nullopt;
            // The length is read from the file directly because it may lie beyond the current
            // window.
            if (!file.ReadAt(at + znp::rec::kLength.offset, length)) {
                readFailed = true;
                return std::nullopt;
            }
            // A point equal to size is kept: the record ends the file, and all inserted records go
            // into the tail.
            const std::uint64_t point =
                at + znp::kRecordHeaderSize + Padded(hv::bytes::LoadBE32(length.data()));
            if (point > size)
                return std::nullopt;  // a length that runs past the file: nothing is inserted
            return point;
        }
        offset += n;
        // held stays below kKeep only while fewer bytes have been read. The memmove moves the last
        // held bytes of the filled window to its front for the next search.
        held = std::min(kKeep, held + n);
        std::memmove(window.data(), window.data() + (static_cast<std::size_t>(end - begin) - held),
                     held);
    }
    return std::nullopt;
}

// gap lifts the size to the next multiple of kJobTailBlock. A nonzero gap gets one more whole
// block, and an aligned size gets none. When records were inserted and the pushed-out bytes hold
// data the gap cannot take, the tail is two whole blocks instead. Example: a size one byte past a
// block boundary has gap B - 1 and tail 2B - 1.
std::uint64_t TailLength(std::uint64_t size, bool inserted, bool carryHasData,
                         std::size_t carryLength) {
    const std::uint64_t rest = size % kJobTailBlock;
    const std::uint64_t gap = rest == 0 ? 0 : kJobTailBlock - rest;
    if (inserted && carryHasData && gap < carryLength)
        return 2 * kJobTailBlock;
    return gap != 0 ? gap + kJobTailBlock : 0;
}

// The rotation through the carry: the carry's bytes enter at the front of `part`, the bytes
// pushed out at its end become the new carry. `work` has room for the carry and a block.
void Rotate(std::span<std::uint8_t> part, std::vector<std::uint8_t>& carry,
            std::vector<std::uint8_t>& work) {
    // Example: with carry "AB" and part "wxyz", work becomes "ABwxyz", part turns into "ABwx" and
    // carry into "yz". Chained over every block from the insertion point, this shifts the rest of
    // the file right by the carry's length while the stream keeps the file's size.
    const std::size_t c = carry.size();
    std::memcpy(work.data(), carry.data(), c);
    std::memcpy(work.data() + c, part.data(), part.size());
    std::memcpy(part.data(), work.data(), part.size());
    std::memcpy(carry.data(), work.data() + part.size(), c);
}

// Used once the source was found: an error deletes the started job and is returned; otherwise the
// Close result is returned.
int Finish(std::unique_ptr<RawJobWriter>& writer, int code) {
    if (code != 0) {
        writer->Abort();
        return code;
    }
    return writer->Close();
}

// Every sender opens the job before it looks at its source, so the printer sees the job start
// either way; a failed open, or a source that is not there, closes it again (empty) and the
// sender returns `code`, whatever the close gives.
int CloseWith(std::unique_ptr<RawJobWriter>& writer, int code) {
    writer->Close();
    return code;
}

// Sends `size` bytes of the file block by block, each block passed through `shape` first.
template <typename Shape>
int SendBlocks(RawJobWriter& writer, const hv::ReadOnlyFile& file, std::uint64_t size,
               Shape&& shape) {
    // One buffer is reused for every block. shape may rewrite a block in place before it is
    // written. A read failure gives kRawJobNoSource, and a writer error is returned as is, leaving
    // the abort to the caller.
    std::vector<std::uint8_t> block(kJobFileBlock);
    for (std::uint64_t offset = 0; offset < size;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kJobFileBlock, size - offset));
        const auto bytes = std::span(block).first(n);
        if (!file.ReadAt(offset, bytes))
            return kRawJobNoSource;
        shape(offset, bytes);
        if (const int code = writer.Write(bytes); code != 0)
            return code;
        offset += n;
    }
    return kRawJobDone;
}

}  // namespace

int SendJobFile(std::string_view printer, const std::filesystem::path& path,
                std::uint8_t senderValue, bool flag, const RawJobServices& services) {
    static_cast<void>(flag);  // kept for the callers; nothing depends on it yet
    const std::string text = path.string();
    auto writer = RawJobWriter::Open(printer, JobDocumentName(text), services);
    if (const int code = writer->open_result(); code != 0)
        return CloseWith(writer, code);
    const hv::ReadOnlyFile file(path);
    const auto size = file.RegularSize();
    if (!size)
        return CloseWith(writer, kRawJobNoSource);

    // The carry starts as the records to insert; once every block has been rotated, it holds the
    // stream's last carryLength bytes.
    std::vector<std::uint8_t> carry =
        MakeInsertedRecords(text, senderValue, services.host_system());
    const std::size_t carryLength = carry.size();
    bool readFailed = false;
    const auto point = FindInsertionPoint(file, *size, readFailed);
    // A read failure is kept apart from a file without a job-name record, which is still sent
    // unchanged.
    if (readFailed)
        return Finish(writer, kRawJobNoSource);

    // The last carry-length bytes of the spliced stream are what the tail starts with; they are
    // the file's own last bytes unless the records reach into them.
    SplicePlan plan;
    plan.insert = point.has_value();
    if (plan.insert) {
        plan.point = *point;
        plan.end.resize(carryLength);
        const std::uint64_t after = *size - plan.point;
        if (after >= carryLength) {
            if (!file.ReadAt(*size - carryLength, plan.end))
                return Finish(writer, kRawJobNoSource);
        } else {
            // Example: with carryLength 96 and 40 file bytes after the point, end takes the
            // records' last 56 bytes followed by those 40 file bytes.
            const auto fromRecords = static_cast<std::size_t>(carryLength - after);
            std::copy(carry.end() - static_cast<long>(fromRecords), carry.end(), plan.end.begin());
            if (!file.ReadAt(plan.point, std::span(plan.end).subspan(fromRecords)))
                return Finish(writer, kRawJobNoSource);
        }
    }
    // Only nonzero pushed-out bytes can force the longer tail; all-zero ones may be dropped with a
    // zero tail.
    const bool endHasData =
        std::any_of(plan.end.begin(), plan.end.end(), [](std::uint8_t b) { return b != 0; });
    plan.tail = TailLength(*size, plan.insert, endHasData, carryLength);
    // The total is fixed before the first block, so a network job is announced and streamed; a
    // spooler writer ignores it.
    if (const int code = writer->ExpectLength(*size + plan.tail); code != 0)
        return Finish(writer, code);

    std::vector<std::uint8_t> work(carryLength + kJobFileBlock);
    const int sent =
        SendBlocks(*writer, file, *size, [&](std::uint64_t offset, std::span<std::uint8_t> bytes) {
            // Blocks that end at or before the point pass unchanged. The block holding the point
            // is rotated from the point on, and every later block is rotated whole. With the point
            // at the file's size, no block is rotated and the carry still holds all the records.
            if (!plan.insert || plan.point >= offset + bytes.size())
                return;
            const std::size_t from =
                plan.point > offset ? static_cast<std::size_t>(plan.point - offset) : 0;
            Rotate(bytes.subspan(from), carry, work);
        });
    if (sent != 0)
        return Finish(writer, sent);

    // Nothing inserted: the records never entered the stream and the tail is zeros only.
    if (!plan.insert)
        carry.clear();
    if (plan.tail != 0) {
        // The carry, now the stream's last bytes, heads the tail and is cut to the tail's length.
        // A zero tail drops it, as with an aligned file whose pushed-out bytes are zeros.
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(plan.tail), 0);
        std::copy(
            carry.begin(),
            carry.begin() + static_cast<long>(std::min<std::size_t>(carry.size(), tail.size())),
            tail.begin());
        if (const int code = writer->Write(tail); code != 0)
            return Finish(writer, code);
    }
    return writer->Close();
}

int SendJobFileAsIs(std::string_view printer, const std::filesystem::path& path,
                    std::string_view document, const RawJobServices& services) {
    // The file goes out unchanged under the given document name, with its size announced before
    // the first block.
    auto writer = RawJobWriter::Open(printer, document, services);
    if (const int code = writer->open_result(); code != 0)
        return CloseWith(writer, code);
    const hv::ReadOnlyFile file(path);
    const auto size = file.RegularSize();
    if (!size)
        return CloseWith(writer, kRawJobNoSource);
    if (const int code = writer->ExpectLength(*size); code != 0)
        return Finish(writer, code);
    return Finish(writer,
                  SendBlocks(*writer, file, *size, [](std::uint64_t, std::span<std::uint8_t>) {}));
}

int SendBuiltInJob(std::string_view printer, std::span<const hv::resources::BinaryResource> module,
                   std::uint16_t id, const RawJobServices& services) {
    auto writer = RawJobWriter::Open(printer, "resource", services);
    if (const int code = writer->open_result(); code != 0)
        return CloseWith(writer, code);
    // Takes the first resource whose id matches and whose type equals kBuiltInJobType; a null type
    // is skipped before the comparison.
    const hv::resources::BinaryResource* found = nullptr;
    for (const auto& resource : module) {
        if (resource.id == id && resource.type != nullptr && kBuiltInJobType == resource.type) {
            found = &resource;
            break;
        }
    }
    if (found == nullptr)
        return CloseWith(writer, kRawJobNoSource);
    if (found->data.empty())
        return CloseWith(writer, kRawJobNoDocument);
    if (const int code = writer->ExpectLength(found->data.size()); code != 0)
        return Finish(writer, code);
    return Finish(writer, writer->Write(found->data));
}

}  // namespace hvcommon
