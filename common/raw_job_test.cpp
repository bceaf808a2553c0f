/*
 * Checks RawJobWriter and the three senders against a counting spooler double and a loopback
 * CaptureServer. The fixture installs three printers with full, use-only and no access on one file
 * port and routes every spooler call through counting, which can count and fail them. It also
 * replaces ping and name resolution: pings fail for addresses in dead, and only names starting
 * "127." resolve. Delivered reads and removes the port's output file, so each case sees only its
 * own job. Splices are compared with ReferenceSplice, a whole-buffer restatement, and network
 * output with Frame of the expected bytes.
 */
#include "common/raw_job.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/folders.h"
#include "platform/spooler_double.h"
#include "testing/loopback.h"
#include "testing/temp_root.h"

namespace {

using namespace hvcommon;
using Bytes = std::vector<std::uint8_t>;

// Takes one connection on a loopback job port and keeps everything it receives.
class CaptureServer {
  public:
    // Tries up to 32 loopback addresses until one takes a listener on kJobPort; ok() tells whether
    // any did. The thread accepts a single connection, reads until the peer shuts down or recv
    // fails, and hands the bytes over through the promise. A failed accept still fulfils it with
    // nothing.
    CaptureServer() {
        for (int attempt = 0; attempt < 32 && !listener_.valid(); ++attempt) {
            address_ = hvtest::NextLoopbackAddress();
            listener_ = hv::net::ListenTcp(address_, kJobPort).socket;
        }
        received_ = done_.get_future();
        thread_ = std::thread([this] {
            Bytes bytes;
            const int fd = ::accept(listener_.get(), nullptr, nullptr);
            if (fd >= 0) {
                std::uint8_t chunk[65536];
                for (;;) {
                    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        break;
                    bytes.insert(bytes.end(), chunk, chunk + n);
                }
                ::close(fd);
            }
            done_.set_value(std::move(bytes));
        });
    }
    ~CaptureServer() {
        ::shutdown(listener_.get(), SHUT_RDWR);  // wakes an accept that never got a peer
        thread_.join();
    }

    bool ok() const { return listener_.valid(); }
    const std::string& address() const { return address_; }
    // Everything one connection sent, once it closed.
    Bytes Received() {
        // Waits at most 30 seconds and gives empty bytes on a timeout; the future can be read only
        // once per server.
        if (received_.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return {};
        return received_.get();
    }

  private:
    std::string address_;
    hv::net::Socket listener_;
    std::promise<Bytes> done_;
    std::future<Bytes> received_;
    std::thread thread_;
};

// Rebuilds the frame Connect sends: the same 8-byte header with the data's size big-endian in its
// last four bytes, then the data.
Bytes Frame(const Bytes& data) {
    Bytes out = {0x40, 0x40, 0, 0, 0, 0, 0, 0};
    hv::bytes::StoreBE32(&out[4], static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Pattern(std::size_t n, std::uint8_t seed = 1) {
    Bytes b(n);
    // The i >> 8 term adds the 256-byte run number, so successive 256-byte runs differ and a
    // misplaced block shows up.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

void Put(Bytes& b, std::size_t at, const Bytes& what) {
    // Grows b when the bytes reach past its end; callers that need a fixed size resize afterwards.
    if (b.size() < at + what.size())
        b.resize(at + what.size());
    std::copy(what.begin(), what.end(), b.begin() + static_cast<long>(at));
}

// A "##" record with a payload, padded to 4.
Bytes Record(std::uint16_t code, const Bytes& payload) {
    Bytes r = {
        0x23, 0x23, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0, 0,
        0,    0};
    hv::bytes::StoreBE32(&r[4], static_cast<std::uint32_t>(payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    // Rounds up to a multiple of 4: a 5-byte payload gives 13 bytes, padded to 16.
    r.resize((r.size() + 3) & ~std::size_t{3}, 0);
    return r;
}

Bytes JobName(const std::string& name) {
    Bytes payload(name.begin(), name.end());
    // The name is followed by a zero byte, so "ALIGN" gives 8 + 6 bytes, padded to 16.
    payload.push_back(0);
    return Record(0x22, payload);
}

// The splice as plainly as it can be said: records after the first job-name record, the stream
// cut back to the file's size, and the pushed-out bytes at the head of a zero tail.
Bytes ReferenceSplice(const Bytes& file, const Bytes& records) {
    const Bytes mark = {0x23, 0x23, 0x00, 0x22};
    const auto found = std::search(file.begin(), file.end(), mark.begin(), mark.end());
    // A point past the size means no insertion. A mark with fewer than 8 bytes left before the
    // file's end is ignored, as its header would be cut off.
    std::size_t point = file.size() + 1;
    if (found != file.end() && file.end() - found >= 8) {
        const std::size_t at = static_cast<std::size_t>(found - file.begin());
        const std::size_t length = hv::bytes::LoadBE32(&file[at + 4]);
        point = at + 8 + ((length + 3) & ~std::size_t{3});
    }
    const std::size_t size = file.size();
    // Example, the 10000-byte case: gap is 240 and the records fit in it, so the tail is 240 +
    // 10240 and the output is 20480 bytes.
    const std::size_t gap = size % 10240 == 0 ? 0 : 10240 - size % 10240;
    if (point > size) {
        Bytes out = file;
        if (gap != 0)
            out.resize(size + gap + 10240, 0);
        return out;
    }
    Bytes spliced(file.begin(), file.begin() + static_cast<long>(point));
    spliced.insert(spliced.end(), records.begin(), records.end());
    spliced.insert(spliced.end(), file.begin() + static_cast<long>(point), file.end());
    // These are the bytes the records shifted past the file's size. Cutting the stream back and
    // re-appending them at the tail's head is what the streamed rotation produces.
    const Bytes pushed(spliced.begin() + static_cast<long>(size), spliced.end());
    const bool data = std::any_of(pushed.begin(), pushed.end(), [](std::uint8_t b) { return b; });
    std::size_t tail = gap != 0 ? gap + 10240 : 0;
    if (data && gap < records.size())
        tail = 20480;
    spliced.resize(size);
    if (tail != 0) {
        spliced.insert(spliced.end(), pushed.begin(), pushed.end());
        spliced.resize(size + tail, 0);
    }
    return spliced;
}

HostSystem FixedHost() {
    // A fixed host keeps the PC information record, and with it every expected splice, the same
    // across calls.
    HostSystem h;
    h.os = {0, 6, 1, 0};
    const char brand[] = "Test Processor @ 1.00GHz";
    std::memcpy(h.brand.data(), brand, sizeof brand - 1);
    h.memory = {0x1234, 0x0F00, 0xABCD};
    return h;
}

class RawJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({"Orvanta HVQ-9"}));
        ASSERT_TRUE(api.AddPort({"OUT:", "Local Port", "", {}, {}, std::string("out.prn")}));
        AddPrinter("Spool", hv::spooler::PrinterAccess::Full);
        AddPrinter("Shared", hv::spooler::PrinterAccess::Use);
        AddPrinter("Denied", hv::spooler::PrinterAccess::None);

        // Every writer call goes through counting, which wraps the system double and can fail the
        // next call of a named operation.
        services.spooler = &counting;
        services.host_system = FixedHost;
        services.connect_wait = hv::net::Milliseconds(5000);
        // A host can be made unreachable through dead without closing its server.
        services.ping = [this](in_addr address, hv::net::Milliseconds) {
            ++pings;
            return hv::net::PingResult{dead.count(address.s_addr) == 0,
                                       hv::net::PingMethod::kTcpConnect};
        };
        // Only "127." names are resolved for real. Every other name is recorded and reported as
        // unknown, so a test can check which names reached the name service.
        services.resolve = [this](const std::string& node, const std::string&,
                                  const hv::net::ResolveHints&) {
            lookups.push_back(node);
            if (node.rfind("127.", 0) == 0)
                return hv::net::Resolve(node, "", {AF_UNSPEC, 0});
            hv::net::ResolveResult none;
            none.status = EAI_NONAME;
            return none;
        };
    }

    static void AddPrinter(const std::string& name, hv::spooler::PrinterAccess access) {
        hv::spooler::PrinterInfo p;
        p.name = name;
        p.port = "OUT:";
        p.driver = "Orvanta HVQ-9";
        p.access = access;
        ASSERT_TRUE(hv::spooler::System().AddPrinter(p));
    }

    // What the file port delivered, nothing when no job was delivered.
    static std::optional<Bytes> Delivered() {
        const auto file = hv::folders::SpoolerDir() / "out.prn";
        if (!std::filesystem::exists(file))
            return std::nullopt;
        const std::string text = hvtest::ReadFile(file);
        std::filesystem::remove(file);
        return Bytes(text.begin(), text.end());
    }

    std::size_t JobsListed() {
        auto h = hv::spooler::System().OpenPrinter("Spool", hv::spooler::Access::Use);
        // Gives 99 when "Spool" cannot be opened, so the zero checks fail rather than pass.
        return h ? hv::spooler::System().EnumJobs(h.value())->size() : 99;
    }

    std::filesystem::path WriteJob(const Bytes& bytes, const std::string& name = "job.znx9") {
        // The file's name ends up in the inserted file-name record, so expected records must be
        // built from the same path.
        const auto path = root.path() / "jobs" / name;
        hvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    hvtest::TempRoot root;
    hv::spooler::CountingApi counting{hv::spooler::System()};
    RawJobServices services;
    std::set<std::uint32_t> dead;
    std::vector<std::string> lookups;
    int pings = 0;
};

TEST_F(RawJobTest, InstalledPrintersAreSpooledAndOnlyUnknownNamesAreHosts) {
    CaptureServer server;
    ASSERT_TRUE(server.ok());
    const Bytes data = Pattern(5000);
    struct Case {
        std::string name;
        int open;
        bool network;
    };
    // "Denied" is refused by the spooler rather than unknown, so it is never looked up. "no such
    // printer" is looked up and does not resolve. The leading comma is refused before the spooler
    // is asked.
    const Case cases[] = {
        {"Spool", 0, false},
        {"Shared", 0, false},  // may print, may not administer: still the spooler's
        {"Denied", kRawJobNoPrinter, false},
        {"no such printer", kRawJobNoPrinter, false},
        {",XcvPort OUT:", kRawJobNoPrinter, false},
        {server.address(), 0, true},
    };
    for (const Case& c : cases) {
        lookups.clear();
        auto writer = RawJobWriter::Open(c.name, "doc", services);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->open_result(), c.open) << c.name;
        EXPECT_EQ(writer->network(), c.network) << c.name;
        // After a failed open every Write gives kRawJobWriteFailed, yet Close still gives 0, and
        // so does a second Close.
        EXPECT_EQ(writer->Write(data), c.open == 0 ? 0 : kRawJobWriteFailed) << c.name;
        EXPECT_EQ(writer->Close(), 0) << c.name;
        EXPECT_EQ(writer->Close(), 0) << c.name;
        // An installed printer's name is never asked of the name service.
        const bool known = c.name == "Spool" || c.name == "Shared" || c.name == "Denied";
        if (known) {
            EXPECT_TRUE(lookups.empty()) << c.name;
        }
        const auto spooled = Delivered();
        EXPECT_EQ(spooled.has_value(), c.open == 0 && !c.network) << c.name;
        if (spooled) {
            EXPECT_EQ(*spooled, data) << c.name;
        }
    }
    // Only the server case connected; it never announced a length, so all 5000 bytes arrive in one
    // frame at Close.
    EXPECT_EQ(server.Received(), Frame(data));
    EXPECT_EQ(counting.open_now(), 0);
    EXPECT_EQ(JobsListed(), 0u);
}

TEST_F(RawJobTest, NetworkFailuresGiveTheirCodes) {
    {
        CaptureServer server;
        ASSERT_TRUE(server.ok());
        dead.insert(::inet_addr(server.address().c_str()));
        auto writer = RawJobWriter::Open(server.address(), "", services);
        EXPECT_EQ(writer->Write(Pattern(10)), 0);
        // No length was announced, so the connection is only tried at Close, where the ping to the
        // dead address fails.
        EXPECT_EQ(writer->Close(), kRawJobNoPrinter);  // no ping answer
        dead.clear();
    }
    {
        hvtest::ReservedPort refused(kJobPort);
        auto writer = RawJobWriter::Open(refused.address(), "", services);
        // ExpectLength connects at once; the refused connection becomes the writer's failure,
        // returned by Write and Close as well.
        EXPECT_EQ(writer->ExpectLength(10), kRawJobNoConnection);
        EXPECT_EQ(writer->Write(Pattern(10)), kRawJobNoConnection);
        EXPECT_EQ(writer->Close(), kRawJobNoConnection);
    }
    {
        CaptureServer server;
        auto writer = RawJobWriter::Open(server.address(), "", services);
        // One byte over kMaxNetworkJob is refused before any connection is made.
        EXPECT_EQ(writer->ExpectLength(kMaxNetworkJob + 1), kRawJobWriteFailed);
        EXPECT_EQ(writer->Close(), kRawJobWriteFailed);
    }
    {
        // Streamed: more than announced is refused, less is reported at the close.
        CaptureServer server;
        auto writer = RawJobWriter::Open(server.address(), "", services);
        ASSERT_EQ(writer->ExpectLength(6), 0);
        EXPECT_EQ(writer->Write(Pattern(4)), 0);
        // 4 of 6 sent leaves 2, so a 4-byte piece is refused whole, and the failure stays for
        // Close.
        EXPECT_EQ(writer->Write(Pattern(4)), kRawJobShortWrite);
        EXPECT_EQ(writer->Close(), kRawJobShortWrite);
        CaptureServer second;
        writer = RawJobWriter::Open(second.address(), "", services);
        ASSERT_EQ(writer->ExpectLength(6), 0);
        EXPECT_EQ(writer->Write(Pattern(4)), 0);
        EXPECT_EQ(writer->Close(), kRawJobShortWrite);
    }
}

TEST_F(RawJobTest, NetworkJobWrittenInPiecesLeavesInOneFrame) {
    CaptureServer server;
    auto writer = RawJobWriter::Open(server.address(), "", services);
    const Bytes data = Pattern(70000, 9);
    Bytes sent;
    // 24 pieces of 3001 bytes, the last one 977, with no length announced: all are held and sent
    // in one frame at Close, after a single ping.
    for (std::size_t at = 0; at < data.size(); at += 3001) {
        const std::size_t n = std::min<std::size_t>(3001, data.size() - at);
        const Bytes piece(data.begin() + static_cast<long>(at),
                          data.begin() + static_cast<long>(at + n));
        ASSERT_EQ(writer->Write(piece), 0);
    }
    EXPECT_EQ(writer->Close(), 0);
    EXPECT_EQ(server.Received(), Frame(data));
    EXPECT_EQ(pings, 1);
}

TEST_F(RawJobTest, SpoolerFailuresGiveTheirCodesAndLeaveNoHalfJob) {
    struct Case {
        const char* operation;
        int open;
        int write;
        int close;
    };
    // A failed StartDocPrinter or StartPagePrinter is the open's result, and Close then gives 0. A
    // failed WritePrinter hits the chunk flushed during the 3000-byte write and sticks until
    // Close. A failed end call is Close's result. In every case no job is left and every handle is
    // closed.
    const Case cases[] = {
        {"StartDocPrinter", kRawJobNoDocument, kRawJobWriteFailed, 0},
        {"StartPagePrinter", kRawJobNoConnection, kRawJobWriteFailed, 0},
        {"WritePrinter", 0, kRawJobWriteFailed, kRawJobWriteFailed},
        {"EndPagePrinter", 0, 0, kRawJobEndPageFailed},
        {"EndDocPrinter", 0, 0, kRawJobEndDocFailed},
    };
    for (const Case& c : cases) {
        counting.FailNext(c.operation, hv::spooler::kErrorWriteFault);
        auto writer = RawJobWriter::Open("Spool", "doc", services);
        EXPECT_EQ(writer->open_result(), c.open) << c.operation;
        EXPECT_EQ(writer->Write(Pattern(3000)), c.write) << c.operation;
        EXPECT_EQ(writer->Close(), c.close) << c.operation;
        EXPECT_FALSE(Delivered()) << c.operation;
        EXPECT_EQ(JobsListed(), 0u) << c.operation;
        EXPECT_EQ(counting.open_now(), 0) << c.operation;
    }
    // The last bytes go out at the close: a failure there deletes the job too.
    counting.FailNext("WritePrinter", hv::spooler::kErrorWriteFault);
    auto writer = RawJobWriter::Open("Spool", "doc", services);
    // 100 bytes fit in one chunk, so WritePrinter is first called at Close.
    EXPECT_EQ(writer->Write(Pattern(100)), 0);
    EXPECT_EQ(writer->Close(), kRawJobWriteFailed);
    EXPECT_FALSE(Delivered());
    EXPECT_EQ(JobsListed(), 0u);
}

TEST_F(RawJobTest, SpoolerGetsTheJobIn2048BytePieces) {
    auto writer = RawJobWriter::Open("Spool", "", services);
    const Bytes data = Pattern(2048 * 3 + 5);
    EXPECT_EQ(writer->Write(Bytes(data.begin(), data.begin() + 100)), 0);
    EXPECT_EQ(counting.calls("WritePrinter"), 0);
    EXPECT_EQ(writer->Write(Bytes(data.begin() + 100, data.end())), 0);
    EXPECT_EQ(counting.calls("WritePrinter"), 3);
    EXPECT_EQ(writer->Close(), 0);
    EXPECT_EQ(counting.calls("WritePrinter"), 4);
    EXPECT_EQ(Delivered(), data);
}

TEST(JobFileNames, DocumentAndFileNameRecord) {
    const std::pair<const char*, const char*> documents[] = {
        {"/home/u/jobs/shirt.front.znx9", "shirt.front"},
        {"C:\\jobs\\shirt.znx9", "shirt"},
        {"plain", "plain"},
        {"dir.d/noext", "noext"},
        {"/jobs/", ""},
    };
    for (const auto& [path, name] : documents)
        EXPECT_EQ(JobDocumentName(path), name) << path;

    struct Case {
        std::string path;
        std::string recorded;
    };
    // The file-name text is capped at 128 bytes. 200 ASCII bytes give 128, and 100 two-byte
    // characters give exactly 128. 50 three-byte characters give 126, since 128 would cut the 43rd
    // character, and an invalid byte becomes "?".
    const std::string e2(200, 'x');
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\xC3\xA9";  // two bytes each
    std::string threes;
    for (int i = 0; i < 50; ++i)
        threes += "\xE2\x82\xAC";  // three bytes each
    const Case cases[] = {
        {"/home/u/jobs/shirt.znx9", "shirt.znx9"},
        {"C:\\jobs\\shirt.znx9", "shirt.znx9"},
        {"mixed\\dir/x.znx9", "x.znx9"},
        {"/j/" + e2, e2.substr(0, 128)},
        {"/j/" + accents, accents.substr(0, 128)},
        {"/j/" + threes, threes.substr(0, 126)},  // never half a character
        {"/j/bad\xFFname", "bad?name"},
    };
    for (const Case& c : cases) {
        const Bytes records = MakeInsertedRecords(c.path, 0, FixedHost());
        // 72 bytes is the size the test expects for the PC information record that follows the
        // padded file-name record.
        ASSERT_GE(records.size(), 8u + 72u);
        const std::size_t n = hv::bytes::LoadBE32(&records[4]);
        EXPECT_EQ(records[3], 0x21);
        EXPECT_EQ(std::string(records.begin() + 8, records.begin() + 8 + static_cast<long>(n)),
                  c.recorded);
        EXPECT_EQ(records.size(), ((8 + n + 3) & ~std::size_t{3}) + 72u) << c.path;
    }
    // A sender value adds its record; 0 adds nothing.
    const Bytes two = MakeInsertedRecords("a.znx9", 0, FixedHost());
    const Bytes three = MakeInsertedRecords("a.znx9", 0x5A, FixedHost());
    ASSERT_EQ(three.size(), two.size() + 16);
    // The record's length field counts the 8 bytes after its header, and the value is their first
    // byte.
    EXPECT_EQ(Bytes(three.end() - 16, three.end()),
              (Bytes{0x23, 0x23, 0, 0x8D, 0, 0, 0, 8, 0x5A, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(three[16 + 3], 0x75);  // after the 16-byte file-name record
}

// Job files of the shapes the splice has to survive.
struct SpliceCase {
    const char* what;
    Bytes file;
    std::uint8_t sender = 0;
};

std::vector<SpliceCase> SpliceCases() {
    std::vector<SpliceCase> cases;
    // Builds a zero-filled file with fixed bytes at 2432, a job-name record at nameAt and up to
    // 3000 pattern bytes after it, leaving trailing zeros. The final resize cuts anything Put grew
    // past size.
    const auto job = [](std::size_t size, std::size_t nameAt, const std::string& name) {
        Bytes b(size, 0);
        Put(b, 2432, {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50});
        Put(b, nameAt, JobName(name));
        Put(b, nameAt + JobName(name).size(),
            Pattern(std::min<std::size_t>(3000, size - nameAt - 64)));
        b.resize(size, 0);
        return b;
    };
    cases.push_back({"small job", job(5000, 2464, "FIRING CHK"), 0});
    cases.push_back({"small job, sender value", job(5000, 2464, "FIRING CHK"), 3});
    {
        // The engine's shape: size a multiple of 10240, ending in zeros.
        cases.push_back({"ends in zeros", job(30720, 2464, "ALIGN"), 0});
    }
    {
        Bytes b = Pattern(30720);
        b[30719] = 0x11;  // a size on the tail block, a last byte that is not zero
        // One byte of the mark alone is no mark, so nothing is found.
        b[2000] = 0x23;
        cases.push_back({"no job-name record", b, 0});
    }
    {
        // The mark itself straddles the first block end.
        Bytes b = Pattern(90000);
        Put(b, 40958, JobName("STRADDLE"));
        cases.push_back({"mark across the block end", b, 0});
    }
    {
        // The mark is in the first block, the record's end in the second.
        Bytes b = Pattern(90000);
        Put(b, 40956, JobName("LENGTH AFTER"));
        cases.push_back({"record across the block end", b, 0});
    }
    {
        // Short last block, the insertion point near the file's end.
        Bytes b = Pattern(40960 + 100);
        Put(b, 40960 + 40, JobName("END"));
        cases.push_back({"insertion in the short last block", b, 7});
    }
    {
        Bytes b = Pattern(4000);
        const Bytes r = JobName("LAST");
        b.resize(4000 - r.size());
        b.insert(b.end(), r.begin(), r.end());
        cases.push_back({"record ends the file", b, 0});
    }
    {
        Bytes b = Pattern(6000);
        // The length field reaches past the end of the 6000-byte file, so nothing is inserted.
        Put(b, 3000, {0x23, 0x23, 0x00, 0x22, 0x00, 0x01, 0x00, 0x00});
        cases.push_back({"length beyond the file", b, 0});
    }
    cases.push_back({"10000 bytes", job(10000, 2464, "T"), 0});
    // No block is read and no tail is added, but the spooler still gets an empty job.
    cases.push_back({"empty", {}, 0});
    return cases;
}

TEST_F(RawJobTest, SpooledSpliceEqualsThePlainSplice) {
    for (const SpliceCase& c : SpliceCases()) {
        const auto path = WriteJob(c.file);
        const Bytes records = MakeInsertedRecords(path.string(), c.sender, FixedHost());
        ASSERT_EQ(SendJobFile("Spool", path, c.sender, false, services), 0) << c.what;
        const auto out = Delivered();
        ASSERT_TRUE(out) << c.what;
        const Bytes expected = ReferenceSplice(c.file, records);
        EXPECT_EQ(out->size(), expected.size()) << c.what;
        EXPECT_TRUE(*out == expected) << c.what;
    }
    EXPECT_EQ(counting.open_now(), 0);
}

TEST_F(RawJobTest, SpliceOfRandomJobsEqualsThePlainSplice) {
    std::mt19937 random(20261215);
    const auto pick = [&](std::size_t lo, std::size_t hi) {
        return std::uniform_int_distribution<std::size_t>(lo, hi)(random);
    };
    for (int round = 0; round < 30; ++round) {
        // Every third round uses a whole number of 10240-byte blocks; the others take any size up
        // to 100000, 0 included.
        const std::size_t size = round % 3 == 0 ? 10240 * pick(1, 9) : pick(0, 100000);
        Bytes file = Pattern(size, static_cast<std::uint8_t>(round));
        // Zero runs at the end, as the engine writes them, in some of the jobs.
        if (round % 2 == 0 && size > 600)
            std::fill(file.end() - static_cast<long>(pick(0, 600)), file.end(), 0);
        const std::string name(pick(0, 40), 'N');
        const Bytes record = JobName(name);
        // Rounds with round % 5 == 4 have no job-name record. Odd rounds on files over a block put
        // it at or up to 12 bytes before the first block end.
        if (round % 5 != 4 && size >= record.size()) {
            // Near a block end when it can be, anywhere otherwise.
            std::size_t at = pick(0, size - record.size());
            if (round % 2 == 1 && size > kJobFileBlock + 16)
                at = kJobFileBlock - pick(0, 12);
            Put(file, at, record);
        }
        // A record placed near the block end can run past size; the resize cuts it back, which can
        // leave a length running past the file.
        file.resize(size);
        // A sender of 0 adds no sender-value record, so both shapes of the records appear.
        const auto sender = static_cast<std::uint8_t>(pick(0, 2));
        const auto path = WriteJob(file, "random.znx9");
        ASSERT_EQ(SendJobFile("Spool", path, sender, false, services), 0) << round;
        const Bytes expected =
            ReferenceSplice(file, MakeInsertedRecords(path.string(), sender, FixedHost()));
        const auto out = Delivered();
        ASSERT_TRUE(out) << round;
        EXPECT_TRUE(*out == expected) << "round " << round << " size " << size;
    }
}

TEST_F(RawJobTest, SpliceShapesOfTheUsualJobs) {
    // 10000 bytes with the records inserted: the shifted file, then 240 + 10240 bytes of tail
    // that begin with the pushed-out bytes.
    const auto cases = SpliceCases();
    const auto find = [&](const char* what) {
        return *std::find_if(cases.begin(), cases.end(),
                             [&](const SpliceCase& c) { return std::string(c.what) == what; });
    };
    const SpliceCase tenThousand = find("10000 bytes");
    ASSERT_EQ(SendJobFile("Spool", WriteJob(tenThousand.file), 0, true, services), 0);
    EXPECT_EQ(Delivered()->size(), 10000u + 240 + 10240);
    // An engine job: the records take the place of trailing zeros and no tail is written.
    const SpliceCase zeros = find("ends in zeros");
    ASSERT_EQ(SendJobFile("Spool", WriteJob(zeros.file), 0, false, services), 0);
    const Bytes out = *Delivered();
    // The size is aligned and the pushed-out bytes are zeros, so no tail is added and the size
    // stays 30720.
    ASSERT_EQ(out.size(), zeros.file.size());
    const std::size_t point = 2464 + JobName("ALIGN").size();
    EXPECT_TRUE(
        std::equal(zeros.file.begin(), zeros.file.begin() + static_cast<long>(point), out.begin()));
    // The records start right after the job-name record; index 3 is the code byte of the file-name
    // record placed there.
    EXPECT_EQ(out[point + 3], 0x21);
    // No job-name record: unchanged, and the tail is only zeros.
    const SpliceCase none = find("no job-name record");
    // A sender value is given, but with no record to follow, nothing is inserted.
    ASSERT_EQ(SendJobFile("Spool", WriteJob(none.file), 9, false, services), 0);
    const Bytes plain = *Delivered();
    ASSERT_EQ(plain.size(), none.file.size());
    EXPECT_EQ(plain, none.file);
}

TEST_F(RawJobTest, NetworkSpliceIsStreamedInOneFrame) {
    for (const char* what : {"small job, sender value", "record across the block end",
                             "insertion in the short last block"}) {
        const auto cases = SpliceCases();
        const SpliceCase c = *std::find_if(cases.begin(), cases.end(), [&](const SpliceCase& s) {
            return std::string(s.what) == what;
        });
        CaptureServer server;
        ASSERT_TRUE(server.ok());
        const auto path = WriteJob(c.file);
        const Bytes records = MakeInsertedRecords(path.string(), c.sender, FixedHost());
        // The whole length is announced before the first block, so the splice is streamed rather
        // than buffered and still arrives as one frame.
        ASSERT_EQ(SendJobFile(server.address(), path, c.sender, false, services), 0) << what;
        EXPECT_TRUE(server.Received() == Frame(ReferenceSplice(c.file, records))) << what;
    }
}

// Every sender opens the job first and then looks at its source: a source that is not there
// reaches the printer as an empty job, spooled or framed, and the sender gives -1 (-3 for an
// empty built-in job). A printer that cannot be opened gives the open's code first.
TEST_F(RawJobTest, SendersOpenTheJobBeforeTheyLookAtTheirSource) {
    const auto missing = root.path() / "jobs" / "missing.znx9";
    const auto pipe = root.path() / "pipe.znx9";
    // A folder and a pipe are not regular files, and the cases expect them to count as missing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::uint8_t job[] = {1, 2, 3};
    // Only id 167 is a job resource with data; 168 has none, and 169 has another type.
    const hv::resources::BinaryResource module[] = {
        {"ZNP", 167, job},
        {"ZNP", 168, {}},
        {"BITMAP", 169, job},
    };
    struct Case {
        const char* name;
        std::function<int(const std::string&)> send;
        int code;
    };
    const Case cases[] = {
        {"missing job file", [&](auto& p) { return SendJobFile(p, missing, 0, false, services); },
         kRawJobNoSource},
        {"a folder", [&](auto& p) { return SendJobFile(p, root.path(), 0, false, services); },
         kRawJobNoSource},
        {"a pipe", [&](auto& p) { return SendJobFile(p, pipe, 0, false, services); },
         kRawJobNoSource},
        {"missing file as is", [&](auto& p) { return SendJobFileAsIs(p, missing, "d", services); },
         kRawJobNoSource},
        {"no such resource", [&](auto& p) { return SendBuiltInJob(p, module, 181, services); },
         kRawJobNoSource},
        {"not a job resource", [&](auto& p) { return SendBuiltInJob(p, module, 169, services); },
         kRawJobNoSource},
        {"empty resource", [&](auto& p) { return SendBuiltInJob(p, module, 168, services); },
         kRawJobNoDocument},
    };
    for (const Case& c : cases) {
        const int opened = counting.calls("OpenPrinter");
        EXPECT_EQ(c.send("Spool"), c.code) << c.name;
        EXPECT_GT(counting.calls("OpenPrinter"), opened) << c.name;
        // The spooled job exists but is empty.
        EXPECT_EQ(Delivered(), Bytes{}) << c.name;
        EXPECT_EQ(JobsListed(), 0u) << c.name;
        CaptureServer server;
        ASSERT_TRUE(server.ok());
        EXPECT_EQ(c.send(server.address()), c.code) << c.name;
        // Over the network, the empty job is a frame announcing zero bytes.
        EXPECT_EQ(server.Received(), Frame({})) << c.name;
        // "Denied" fails at the open, before the source is looked at, so every sender gives the
        // open's code.
        EXPECT_EQ(c.send("Denied"), kRawJobNoPrinter) << c.name;
        EXPECT_FALSE(Delivered()) << c.name;
    }
    EXPECT_EQ(counting.open_now(), 0);

    EXPECT_EQ(SendBuiltInJob("Spool", module, 167, services), 0);
    EXPECT_EQ(Delivered(), Bytes(job, job + 3));
    CaptureServer server;
    EXPECT_EQ(SendBuiltInJob(server.address(), module, 167, services), 0);
    EXPECT_EQ(server.Received(), Frame(Bytes(job, job + 3)));
}

TEST_F(RawJobTest, FileSentAsIsArrivesUnchanged) {
    const Bytes data = Pattern(100000, 3);
    const auto path = WriteJob(data);
    EXPECT_EQ(SendJobFileAsIs("Spool", path, "as is", services), 0);
    EXPECT_EQ(Delivered(), data);
    CaptureServer server;
    EXPECT_EQ(SendJobFileAsIs(server.address(), path, "as is", services), 0);
    EXPECT_TRUE(server.Received() == Frame(data));
    // "nowhere" is neither installed nor resolvable here, so there is no destination at all.
    EXPECT_EQ(SendJobFileAsIs("nowhere", path, "as is", services), kRawJobNoPrinter);
}

}  // namespace
