// The job-file reader: framing, settings records and ink amounts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/bytes.h"
#include "platform/fd.h"
#include "platform/read_only_file.h"
#include "printformat/format.h"
#include "scan.h"
#include "viewer_codes.h"

namespace viewer {
namespace {

// Feeds the scan from a file descriptor. Scan treats any fill shorter than its block as the end of
// the input, so this source keeps reading until the request is met or the file stops giving bytes.
class FileSource final : public CZnpFile::Source {
  public:
    explicit FileSource(hv::UniqueFd fd) : fd_(std::move(fd)) {}
    // A single read may return fewer bytes than asked for. Looping here means a short count
    // reaches Scan only at the true end, or after an error.
    std::size_t Fill(std::uint8_t* dst, std::size_t n) override {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd_.get(), dst + got, n - got);
            // A read interrupted by a signal has transferred nothing, so it is retried rather than
            // taken as the end.
            if (r < 0 && errno == EINTR) {
                continue;
            }
            // Zero means end of file. Both cases return whatever has been gathered so far.
            if (r <= 0) {
                break;  // a read error ends the input like the end of the file
            }
            got += static_cast<std::size_t>(r);
        }
        return got;
    }

  private:
    hv::UniqueFd fd_;
};

// Feeds the scan from a span it does not own. The bytes must stay valid while Run uses this
// source; LoadBytes meets this because Run finishes before it returns.
class MemorySource final : public CZnpFile::Source {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Fill(std::uint8_t* dst, std::size_t n) override {
        // at_ never passes the span's size, so the subtraction cannot wrap. Example: 20000 bytes
        // give a fill of 16384, then 3616. Scan takes that short fill as the end and asks for
        // nothing more.
        const std::size_t take = std::min(n, bytes_.size() - at_);
        // Once nothing is left, the copy is skipped, so an empty span's data pointer is never
        // handed to memcpy.
        if (take > 0) {
            std::memcpy(dst, bytes_.data() + at_, take);
        }
        at_ += take;
        return take;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Multiplier of the highlight byte; 1 where the table has no entry.
constexpr double kHighlightFactor[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1.25, 1.5, 1.75, 1.25, 1.5};
// Indexed through AmountFactor, which gives 1 for any index outside 0..13.
constexpr double kAmountFactor[14] = {1,   1, 1.25, 1.375, 1.5, 1.125, 1,
                                      1.5, 2, 0.25, 0.75,  0.5, 1.25,  1.75};

// The payload length of a record of fixed size.
constexpr std::uint32_t PayloadOf(std::size_t recordSize) {
    // recordSize counts the record header, and the reader's payloads exclude it. Example: a
    // 20-byte record has a payload of 20 minus kRecordHeaderSize.
    return static_cast<std::uint32_t>(recordSize - znp::kRecordHeaderSize);
}

// Clamps a double into 0..INT_MAX. The negated test also sends NaN to the top value, since every
// comparison with NaN is false. Example: 3e9 gives 2147483647, and -4 gives 0.
int Saturate(double v) {
    if (!(v < 2147483647.0)) {
        return 2147483647;
    }
    return v < 0 ? 0 : static_cast<int>(v);
}

// (value + 5) / 10 of an amount that may exceed the int range.
int Tenth(double value) {
    // Worked example: 1234.7 floors to 1234, plus 5 is 1239, divided by 10 is 123.9, which floors
    // to 123. Values at or past the int range saturate instead of overflowing.
    return Saturate(std::floor((std::floor(value) + 5) / 10));
}

}  // namespace

// Any index outside 0..12 scales by 1, so a bad highlight byte leaves amounts unchanged.
double HighlightFactor(int index) {
    return index >= 0 && index < 13 ? kHighlightFactor[index] : 1.0;
}

double AmountFactor(int index) {
    return index >= 0 && index < 14 ? kAmountFactor[index] : 1.0;
}

// Zero, negative values and the three listed characters leave the highlight factor out of the
// white ink amount.
bool UsesHighlight(int whiteModeCharacter) {
    return whiteModeCharacter > 0 && whiteModeCharacter != '#' && whiteModeCharacter != ';' &&
           whiteModeCharacter != '<';
}

// Only stores the path. Nothing is opened until Load.
CZnpFile::CZnpFile(std::u16string path) : path_(std::move(path)) {}

CZnpFile::~CZnpFile() = default;

// Keeps the narrow message for Run to copy out, and returns the code so callers can write return
// Fail(...).
int CZnpFile::Fail(int code, std::string text) {
    diagnostic_ = std::move(text);
    return code;
}

// Fails with kErrNoPath for an empty path and kErrOpen when the file cannot be taken. Otherwise
// the whole result comes from Run.
int CZnpFile::Load(std::u16string& diagnostic, int whiteChannel, std::uint32_t& background) {
    diagnostic.clear();
    if (path_.empty()) {
        diagnostic = u"no file name";
        return kErrNoPath;
    }
    // Opened without waiting and taken only when it is a plain file: a pipe, a folder or a
    // device is no job, and a pipe with no writer would block the viewer for ever.
    std::optional<hv::ReadOnlyFile> file;
    // Building a filesystem path from UTF-16 can throw; that case leaves file empty and is
    // reported as an open failure.
    try {
        file.emplace(std::filesystem::path(path_));
    } catch (const std::exception&) {
        // a name that is not valid UTF-16
    }
    // A file that opened but is not a regular file gets its own message. Every other problem reads
    // as cannot open.
    if (!file || file->problem() != hv::FileProblem::kNone) {
        diagnostic = file && file->problem() == hv::FileProblem::kNotRegular ? u"not a regular file"
                                                                             : u"cannot open file";
        return kErrOpen;
    }
    // The descriptor moves into the source, which holds it for the whole of Run.
    hv::UniqueFd fd = file->Release();
    FileSource source(std::move(fd));
    return Run(source, diagnostic, whiteChannel, background);
}

// Same pipeline as Load, with the bytes as the input. The span need only outlive this call.
int CZnpFile::LoadBytes(std::span<const std::uint8_t> bytes, std::u16string& diagnostic,
                        int whiteChannel, std::uint32_t& background) {
    diagnostic.clear();
    MemorySource source(bytes);
    return Run(source, diagnostic, whiteChannel, background);
}

// Order matters: reset, scan the records, build the Total layer only if the scan succeeded, then
// adjust the background and copy the diagnostic. The background and diagnostic steps run on
// failure too.
int CZnpFile::Run(Source& source, std::u16string& diagnostic, int whiteChannel,
                  std::uint32_t& background) {
    ResetState();
    job_.whiteChannel = whiteChannel;
    int rc = 0;
    {
        // The scope releases the Scan, its block buffer and its row buffer before the Total layer
        // is built.
        Scan scan(source);
        rc = ScanJob(scan, background);
    }
    // A failed scan leaves layers and planes as far as it got, with no Total layer added.
    if (rc == 0) {
        rc = BuildTotalLayer();
    }
    // The start record sets layout 1 when the low nibble of its ink flags is zero. This forces
    // white even when ScanJob has just set a transparent key colour.
    if (job_.inkLayout == 1) {
        background = 0xFFFFFF;
    }
    // The dialog's diagnostic buffer holds 2048 bytes of UTF-16, its terminator included.
    const std::size_t keep = std::min<std::size_t>(diagnostic_.size(), 1023);
    diagnostic.assign(diagnostic_.begin(), diagnostic_.begin() + static_cast<long>(keep));
    return rc;
}

// Lets one object be loaded again: every job field, plane, layer and bitmap from the previous load
// is dropped.
void CZnpFile::ResetState() {
    job_ = JobSettings{};
    diagnostic_.clear();
    bitmap_.reset();
    width_ = height_ = rowCapacity_ = 0;
    layerPlanes_.clear();
    layerKinds_.clear();
    layerCapacity_ = planeCapacity_ = 0;
    planeCount_ = 0;
    colourPlanes_.clear();
    whitePlanes_.clear();
    planeWhite_.clear();
    planeBytes_ = 0;
}

// Reads top-level bytes until the end record sets ended or a handler returns nonzero. Zero bytes
// between records are skipped as padding, escape starts the start or end record, and the record
// mark starts a sharp record.
int CZnpFile::ScanJob(Scan& s, std::uint32_t& background) {
    int rc = 0;
    while (rc == 0 && !s.ended) {
        std::uint8_t b = 0;
        if (!s.ReadByte(b)) {
            // bytesRead is zero only when the very first read fails, so an input made only of zero
            // bytes reports a missing end, not a blank file.
            rc = s.bytesRead == 0 ? Fail(kErrBlank, "blank file")
                                  : Fail(kErrNoEnd, "nothing job end command");
            break;
        }
        if (b == 0x00) {
            continue;
        }
        if (b == znp::kEscape) {
            rc = ReadEscapeRecord(s);
        } else if (b == znp::kRecordMark) {
            rc = DispatchRecord(s);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "illegal command %02X", b);
            rc = Fail(kErrIllegalCommand, text);
        }
    }
    // Packs the key colour as 0xBBGGRR, with t[0] in the low byte; for example, (255, 0, 0) gives
    // 0x0000FF. This happens even after an error.
    if (job_.transparentOn != 0) {
        const auto& t = job_.transparentColour;
        background = std::uint32_t{t[0]} | std::uint32_t{t[1]} << 8 | std::uint32_t{t[2]} << 16;
    }
    return rc;
}

// Handles the escape-framed start and end records. r[0] already holds the escape byte that ScanJob
// consumed.
int CZnpFile::ReadEscapeRecord(Scan& s) {
    namespace sr = znp::start_record;
    std::uint8_t r[znp::kStartRecordSize] = {znp::kEscape};
    // One byte fewer than the mark's end, since the escape byte is already in r[0].
    if (!s.Read(r + 1, sr::kMark.end() - 1)) {
        return Fail(-22, "incomplete escape command");
    }
    // The prefix is compared from r[0], so the escape byte is part of the check.
    if (!std::equal(znp::kJobPrefix.begin(), znp::kJobPrefix.end(), r)) {
        return Fail(-23, "illegal escape command");
    }
    // The end record is read in full and needs an earlier start and no open graphics block.
    // Setting ended stops ScanJob, so bytes after it are never read.
    if (r[sr::kMark.offset] == znp::kEndMark) {
        if (!s.Read(r + sr::kMark.end(), znp::kEndRecordSize - sr::kMark.end())) {
            return Fail(-34, "incomplete end command");
        }
        if (!s.started) {
            return Fail(-29, "end command without start command");
        }
        if (s.inBlock) {
            return Fail(kErrOpenBlock, "graphics start without graphics end");
        }
        s.ended = true;
        return 0;
    }
    if (r[sr::kMark.offset] != znp::kStartMark) {
        return Fail(-24, "illegal job command");
    }
    // The first half, then the rest: a wrong type byte is named before a short record.
    constexpr std::size_t kHalf = znp::kStartRecordSize / 2;
    if (!s.Read(r + sr::kMark.end(), kHalf - sr::kMark.end())) {
        return Fail(-25, "incomplete start command");
    }
    // The type byte lies in the first half, so it is checked before the second half is read.
    if (r[sr::kType.offset] != znp::kStartType) {
        return Fail(-26, "illegal start command");
    }
    if (!s.Read(r + kHalf, znp::kStartRecordSize - kHalf)) {
        return Fail(-25, "incomplete start command");
    }
    // The double start is only reported once the whole record has been read and checked.
    if (r[sr::kKind.offset] != znp::kStartKind) {
        return Fail(-27, "undefine start command");
    }
    if (s.started) {
        return Fail(-28, "double start command");
    }
    job_.inkFlags = r[sr::kInkFlags.offset];
    // Layout 1 when the low nibble is zero, else 2. A with-roll record may later raise 2 to 3.
    job_.inkLayout = (job_.inkFlags & 0x0F) != 0 ? 2 : 1;
    // Two spare entries each: the Total layer takes one plane and one layer entry.
    planeCapacity_ = std::size_t{r[sr::kChannels.offset]} + 2;
    layerCapacity_ = std::size_t{r[sr::kLayers.offset]} + 2;
    // Plane vectors get all their slots now because planes are addressed by index. Layer vectors
    // are only reserved because layers are appended. Example: 4 channels give 6 plane slots.
    colourPlanes_.resize(planeCapacity_);
    whitePlanes_.resize(planeCapacity_);
    planeWhite_.resize(planeCapacity_);
    layerPlanes_.reserve(layerCapacity_);
    layerKinds_.reserve(layerCapacity_);
    // Set last, so a start record that fails a check leaves the job unstarted.
    s.started = true;
    return 0;
}

// Keeps at most keep bytes of a text payload and skips the rest, and keep must not exceed the
// 128-byte buffer. The text ends at the first NUL in the kept part. Example: length 200 with keep
// 64 reads 64 bytes and skips 136.
int CZnpFile::ReadText(Scan& s, std::uint32_t length, std::size_t keep, std::string& into,
                       int incomplete, const char* incompleteText) {
    std::uint8_t text[128];
    const std::size_t kept = std::min<std::size_t>(length, keep);
    if (!s.Read(text, kept) || !s.Skip(length - kept)) {
        return Fail(incomplete, incompleteText);
    }
    const auto* end = std::find(text, text + kept, 0);
    into.assign(reinterpret_cast<const char*>(text), reinterpret_cast<const char*>(end));
    return 0;
}

// Sharp records are read header first. Fixed-length payloads are then read into p, and the
// setting, text and graphics handlers are tried in turn. Raster rows come next, and the payload of
// any other code is skipped by its length.
int CZnpFile::DispatchRecord(Scan& s) {
    if (!s.started) {
        return Fail(-30, "sharp command without start command");
    }
    int command = 0;
    std::uint32_t length = 0;
    if (const int rc = ReadRecordHeader(s, command, length); rc != 0) {
        return rc;
    }
    // The largest payload of the fixed-length records.
    std::uint8_t p[znp::kMaxJobNameBytes] = {};
    if (const int rc = ReadFixedPayload(s, command, length, p); rc != 0) {
        return rc;
    }
    // An engaged optional means the handler owned this code. Its value, zero included, is the
    // result.
    if (const auto rc = ReadSettingRecord(s, command, p)) {
        return *rc;
    }
    if (const auto rc = ReadTextRecord(s, command, length)) {
        return *rc;
    }
    if (const auto rc = ReadGraphicsRecord(s, command, length, p)) {
        return *rc;
    }
    if (znp::IsRasterCode(static_cast<std::uint16_t>(command))) {
        return ReadRasterRow(s, command, length);
    }
    // Skipping unknown payloads by length keeps the following records in frame.
    if (!s.Skip(length)) {
        return Fail(-95, "incomplete undefine command");
    }
    return 0;
}

// The header holds two mark bytes, a big-endian 16-bit code and a big-endian 32-bit payload
// length.
int CZnpFile::ReadRecordHeader(Scan& s, int& command, std::uint32_t& length) {
    // The first mark byte has been read.
    std::uint8_t h[znp::kRecordHeaderSize] = {znp::kRecordMark};
    if (!s.Read(h + 1, znp::kRecordHeaderSize - 1)) {
        return Fail(-31, "incomplete sharp command");
    }
    // The second byte must be a mark too. Otherwise the stray byte is reported rather than read as
    // a code.
    if (h[1] != znp::kRecordMark) {
        return Fail(-54, "illegal sharp command");
    }
    command = hv::bytes::LoadBE16(h + znp::rec::kCode.offset);
    length = hv::bytes::LoadBE32(h + znp::rec::kLength.offset);
    return 0;
}

// For listed codes, checks the exact length and reads the payload into p. Unlisted codes return 0
// without consuming anything, leaving their payload to later handlers.
int CZnpFile::ReadFixedPayload(Scan& s, int command, std::uint32_t length, std::uint8_t* p) {
    // Records of one exact length: length, then the codes for a wrong length and a short payload.
    struct Fixed {
        int command;
        std::uint32_t length;
        int illegal;
        const char* illegalText;
        int incomplete;
        const char* incompleteText;
    };
    static constexpr Fixed kFixed[] = {
        {znp::kCodePlaten, PayloadOf(znp::platen::kSize), -37, "illegal platen command", -38,
         "incomplete platen command"},
        {znp::kCodePrintCount, PayloadOf(znp::print_count::kSize), -40,
         "illegal print count command", -41, "incomplete print count command"},
        {znp::kCodeHeadMove, PayloadOf(znp::head_move::kSize), -43,
         "illegal head move mode command", -44, "incomplete head move mode command"},
        {znp::kCodeCompress, PayloadOf(znp::compress::kSize), -49, "illegal compress command", -50,
         "incomplete compress command"},
        {znp::kCodeWithRoll, PayloadOf(znp::with_roll::kSize), -102, "illegal with roll command",
         -103, "incomplete with roll command"},
        {znp::kCodeDriverSettings2, PayloadOf(znp::driver_settings2::kSize), -92,
         "illegal driver settings2 command", -93, "incomplete driver settings2 command"},
        {znp::kCodeDriverSettings, PayloadOf(znp::driver_settings::kSize), -92,
         "illegal driver settings command", -93, "incomplete driver settings command"},
        {znp::kCodeDriverFlags, PayloadOf(znp::driver_flags::kSize), -100,
         "illegal driver settings command", -101, "incomplete driver settings command"},
        {znp::kCodeGraphicsStart, PayloadOf(znp::graphics_start::kSize), -89,
         "illegal graphics start command", -48, "incomplete graphics start command"},
        {znp::kCodeGraphicsEnd, PayloadOf(znp::graphics_end::kSize), -52,
         "illegal graphics end command", -53, "incomplete graphics end command"},
        {znp::kCodeLineFeed, PayloadOf(znp::line_feed::kSize), -46, "illegal LF command", -47,
         "incomplete LF command"},
        {znp::kCodeFastMode, PayloadOf(znp::fast_mode::kSize), -98, "illegal FastMode command", -99,
         "incomplete FastMode command"},
        {znp::kCodePlatenHeight, PayloadOf(znp::platen_height::kSize), -55,
         "illegal platen height command", -56, "incomplete platen height command"},
    };
    // Only the driver settings payload is checked against the size of p here.
    static_assert(PayloadOf(znp::driver_settings::kSize) <= znp::kMaxJobNameBytes);
    for (const Fixed& f : kFixed) {
        if (f.command != command) {
            continue;
        }
        // A wrong length is refused before any payload byte is consumed.
        if (length != f.length) {
            return Fail(f.illegal, f.illegalText);
        }
        if (!s.Read(p, length)) {
            return Fail(f.incomplete, f.incompleteText);
        }
        // Codes are unique in the table, so the first match ends the search.
        break;
    }
    return 0;
}

namespace {
// The details' settings of a settings record (driver settings or driver settings 2).
void ReadDetailSettings(JobSettings& job, int command, const std::uint8_t* p) {
    // Copies one payload byte for every table entry whose code matches. kSignedByte entries
    // sign-extend, so 0xFF becomes -1 instead of 255.
    for (const DetailSetting& d : kDetailSettings) {
        if (d.code == command) {
            const std::uint8_t b = p[At(d.field)];
            job.*d.member = d.read == DetailSetting::kSignedByte ? static_cast<std::int8_t>(b) : b;
        }
    }
}
}  // namespace

// p already holds the exact payload that ReadFixedPayload checked, so fields are read from it
// without further bounds checks.
std::optional<int> CZnpFile::ReadSettingRecord(Scan& s, int command, const std::uint8_t* p) {
    switch (command) {
        case znp::kCodePlaten:
            if (p[At(znp::platen::kPresent)] != 1) {
                return Fail(-39, "undefine platen command");
            }
            // The division is done in integers before the float cast, so the fraction is lost; for
            // example, 7500 / 600 gives 12.
            job_.platenWidth =
                static_cast<float>(hv::bytes::LoadBE16(p + At(znp::platen::kValue[0])) / 600);
            job_.platenHeight =
                static_cast<float>(hv::bytes::LoadBE16(p + At(znp::platen::kValue[1])) / 600);
            return 0;
        case znp::kCodePrintCount:
            job_.printCount = hv::bytes::LoadBE16(p + At(znp::print_count::kCopies));
            return 0;
        case znp::kCodeHeadMove:
            // Only modes 0 and 1 are accepted.
            if (p[At(znp::head_move::kMode)] > 1) {
                return Fail(-45, "undefine head move mode command");
            }
            s.headMove = p[At(znp::head_move::kMode)];
            return 0;
        case znp::kCodeCompress: {
            // 16 and 17 are modes of other writers that the reader accepts.
            const std::uint8_t mode = p[At(znp::compress::kMode)];
            // Modes 0 through kCompressZlib pass, as do 16 and 17; everything else fails.
            if (mode > znp::kCompressZlib && mode != 16 && mode != 17) {
                return Fail(-51, "undefined compress command");
            }
            s.compression = mode;
            return 0;
        }
        case znp::kCodeWithRoll:
            // Only layout 2 becomes 3, so a roll flag leaves layout 1 unchanged.
            if (p[At(znp::with_roll::kOn)] != 0 && job_.inkLayout == 2) {
                job_.inkLayout = 3;
            }
            return 0;
        case znp::kCodeDriverSettings2: {
            namespace f = znp::driver_settings2;
            const std::uint8_t version = p[At(f::kWhiteInkVersion)];
            job_.printQuality = p[At(f::kQualityVariant)];
            job_.cutSheetValue = p[At(f::kFilmMode2)];
            job_.rollValue = p[At(f::kRollValue)];
            // The unset marker reads as version 0.
            job_.whiteInkVersion = version == f::kUnset ? 0 : version;
            ReadDetailSettings(job_, command, p);
            return 0;
        }
        case znp::kCodeDriverSettings:
            ReadDriverSettings(p);
            ReadDetailSettings(job_, command, p);
            return 0;
        // The payload has been read and its length checked, but no setting is taken from it.
        case znp::kCodeDriverFlags:
            return 0;
        case znp::kCodeFastMode:
            job_.fastMode = p[At(znp::fast_mode::kOn)];
            return 0;
        case znp::kCodePlatenHeight:
            job_.platenHeightSet = 1;
            job_.platenHeightValue = p[At(znp::platen_height::kIndex)];
            return 0;
        default:
            return std::nullopt;
    }
}

std::optional<int> CZnpFile::ReadTextRecord(Scan& s, int command, std::uint32_t length) {
    switch (command) {
        case znp::kCodeJobComment:
            return ReadText(s, length, znp::kMaxJobNameBytes, job_.jobComment, -42,
                            "incomplete job comment");
        case znp::kCodeJobName:
            return ReadText(s, length, znp::kMaxJobNameBytes, job_.jobName, -88,
                            "incomplete job name");
        case znp::kCodePlatenName: {
            // Every byte is checked; the name keeps its first 32.
            std::string name;
            // Unlike ReadText, NUL bytes are kept in the name. A 0xFF anywhere in the payload
            // fails, even past the kept bytes.
            for (std::uint32_t i = 0; i < length; ++i) {
                std::uint8_t b = 0;
                if (!s.ReadByte(b) || b == 0xFF) {
                    return Fail(-94, "incomplete platen name");
                }
                if (name.size() < znp::kMaxPlatenNameBytes) {
                    name.push_back(static_cast<char>(b));
                }
            }
            job_.platenName = std::move(name);
            return 0;
        }
        default:
            return std::nullopt;
    }
}

std::optional<int> CZnpFile::ReadGraphicsRecord(Scan& s, int command, std::uint32_t length,
                                                const std::uint8_t* p) {
    switch (command) {
        case znp::kCodeGraphicsStart:
            return BeginGraphics(s, p);
        case znp::kCodeGraphicsEnd:
            return EndGraphics(s);
        case znp::kCodeGraphicsMark:
            return 0;  // its payload, if any, falls to the top level
        case znp::kCodeDotCount:
            return ReadDotCount(s, length);
        case znp::kCodeLineFeed:
            // Sets the row that the following raster rows are placed at.
            s.rowPosition = hv::bytes::LoadBE16(p + At(znp::line_feed::kLine));
            return 0;
        default:
            return std::nullopt;
    }
}

// The timestamp is little-endian while whiteness is big-endian. The colour-mode byte yields two
// separate bits, as does the eco byte (bit 0 white boost, bit 1 eco).
void CZnpFile::ReadDriverSettings(const std::uint8_t* p) {
    namespace f = znp::driver_settings;
    const auto byte = [p](znp::Field field) { return p[At(field)]; };
    const std::time_t t = static_cast<std::time_t>(hv::bytes::LoadLE32(p + At(f::kTime)));
    localtime_r(&t, &job_.date);
    job_.inkVolume = byte(f::kInkVolume);
    job_.backgroundBlack = byte(f::kWhiteBackground);
    job_.colourModeBit0 = byte(f::kColourMode) & 1;
    job_.colourModeBit1 = (byte(f::kColourMode) >> 1) & 1;
    job_.maskLevel = byte(f::kMask);
    job_.printTimeByte = byte(f::kHeaderValue60);
    job_.highlight = byte(f::kHighlight);
    job_.transparentOn = byte(f::kKeyColourOn);
    const std::uint8_t* key = p + At(f::kKeyColour);
    job_.transparentColour = {key[0], key[1], key[2]};
    job_.tolerance = byte(f::kKeyTolerance);
    job_.chokeWidth = byte(f::kOutlineRadius);
    job_.whiteness = hv::bytes::LoadBE16(p + At(f::kWhiteness));
    job_.minWhiteness = byte(f::kMaskCeiling);
    job_.whiteBoost = byte(f::kEco) & 1;
    job_.eco = (byte(f::kEco) >> 1) & 1;
}

// Accepts three payload lengths. The full one carries both amounts directly, while the short and
// entries-only forms carry dot counts per entry that are turned into amounts.
int CZnpFile::ReadDotCount(Scan& s, std::uint32_t length) {
    namespace f = znp::dot_count;
    constexpr std::uint32_t kFull = PayloadOf(f::kSize);
    if (length != f::kShortLength && length != f::kEntriesOnlyLength && length != kFull) {
        return Fail(-86, "illegal dot count command");
    }
    std::uint8_t p[kFull];
    if (!s.Read(p, length)) {
        return Fail(-87, "incomplete dot count command");
    }
    // Uses the resolution as set by records read earlier, so a dot count placed before them is
    // scaled as not fine.
    const bool fine = job_.yResolution == 1200;
    if (length == kFull) {
        job_.whiteInkAmount = static_cast<int>(hv::bytes::LoadBE32(p + At(f::kWhiteAmount)));
        job_.colourInkAmount = static_cast<int>(hv::bytes::LoadBE32(p + At(f::kColourAmount)));
        return 0;
    }
    int rc = 0;
    if (length == f::kShortLength) {
        double w = 0, wx = 0, sc = 0, sx = 0;
        for (std::size_t e = 0; e < f::kEntries; ++e) {
            const std::uint8_t* q = p + f::kShortEntrySize * e;
            const int id = hv::bytes::LoadLE16(q + f::kShortEntryId.offset);
            const double n = hv::bytes::LoadBE32(q + f::kShortEntryCount.offset);
            // Ids 0..3 add white and 4..7 add colour. Ids 256..259 and 260..263 are added to the
            // result unscaled. Other ids fail, but the loop goes on and the amounts are still
            // stored.
            if (id <= 3) {
                w += n;
            } else if (id <= 7) {
                sc += n;
            } else if (id >= 256 && id <= 259) {
                wx += n;
            } else if (id >= 260 && id <= 263) {
                sx += n;
            } else {
                rc = Fail(-35, "undefine dot count mode command");
            }
        }
        // Worked example: w = 1,000,000 at a coarse resolution gives 38 + 200 = 238, and
        // Tenth(238) = 24. White and colour stay 0 when their counts are zero.
        const double white = w == 0 ? 0 : std::floor(w * (fine ? 2e-5 : 3.8e-5) + 200);
        const double colour = sc > 0 ? std::floor(sc * (fine ? 1.6e-5 : 3.8e-5) + 60) : 0;
        job_.whiteInkAmount = Tenth(white + wx);
        job_.colourInkAmount = Tenth(colour + sx);
        return rc;
    }
    double wa = 0, wb = 0, wc = 0, ca = 0, cb = 0, cc = 0;
    for (std::size_t e = 0; e < f::kEntries; ++e) {
        const std::uint8_t* q = p + At({f::EntryOffset(e), f::kEntrySize});
        const double a = hv::bytes::LoadBE32(q + f::kEntryCounts[0].offset);
        const double b = hv::bytes::LoadBE32(q + f::kEntryCounts[1].offset);
        const double c = hv::bytes::LoadBE32(q + f::kEntryCounts[2].offset);
        if (q[f::kEntryIndex.offset] <= 3) {
            wa += a, wb += b, wc += c;
        } else if (q[f::kEntryIndex.offset] <= 7) {
            ca += a, cb += b, cc += c;
        } else {
            rc = Fail(-35, "undefine dot count mode command");
        }
    }
    double scale = 1;
    // Example: highlight 9 scales by 1.5. A whiteness of 600 with a positive amount index scales
    // by a further 1.5, and 400 leaves the counts as they are.
    if (UsesHighlight(job_.whiteModeCharacter)) {
        scale *= HighlightFactor(job_.highlight);
    }
    if (job_.whiteAmountIndex > 0) {
        scale *= job_.whiteness / 400.0;
    }
    wa *= scale, wb *= scale, wc *= scale;
    double white = 0;
    // With a white depth all three counts are weighted; without one, only the first count counts.
    // Either way, zero counts give zero white.
    if (job_.whiteDepth != 0) {
        if (wa != 0 || wb != 0 || wc != 0) {
            white =
                fine ? wb * 1e-5 + wa * 2e-5 + wc * 4e-6 : wb * 2e-5 + wa * 3.8e-5 + wc * 9.92e-6;
            white = std::floor(white + 200);
        }
    } else if (wa != 0) {
        white = std::floor(wa * (fine ? 2e-5 : 3.8e-5) + 200);
    }
    double colour = 0;
    if (job_.colourDepth != 0) {
        colour =
            fine ? cb * 8e-6 + ca * 1.6e-5 + cc * 3.2e-6 : cb * 2e-5 + ca * 3.8e-5 + cc * 9.92e-6;
    } else {
        colour = ca * (fine ? 1.6e-5 : 3.8e-5);
    }
    // Unlike white, colour always gets the base of 60, so zero counts still give Tenth(60) = 6.
    colour = std::floor(colour + 60);
    job_.whiteInkAmount = Tenth(white);
    job_.colourInkAmount = Tenth(colour);
    return rc;
}

// Non-negative codes map to 0. Apart from open, no-path and blank, every negative code is a data
// error.
int CZnpFile::ErrorCategory(int code) {
    if (code >= 0) {
        return 0;
    }
    switch (code) {
        case kErrOpen:
            return kCategoryOpen;
        case kErrNoPath:
            return kCategoryInternal;
        case kErrBlank:
            return kCategoryBlank;
        default:
            return kCategoryData;
    }
}

// Reports one fewer than layerKinds_ holds once there are two or more entries; for example, 4
// kinds give 3. GetLayerKind still accepts every stored index.
int CZnpFile::GetLayerCount() const {
    const int n = static_cast<int>(layerKinds_.size());
    return n >= 2 ? n - 1 : n;
}

// Gives -1 for any index outside the stored kinds.
int CZnpFile::GetLayerKind(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= layerKinds_.size()) {
        return -1;
    }
    return layerKinds_[static_cast<std::size_t>(i)];
}

// Three bytes per pixel, or an empty span before a bitmap exists.
std::span<const std::uint8_t> CZnpFile::PreviewBitmap() const {
    return bitmap_ ? std::span<const std::uint8_t>(bitmap_.get(), Pixels() * 3)
                   : std::span<const std::uint8_t>();
}

// Four values per pixel for colour and one for white.
std::span<const std::uint16_t> CZnpFile::LayerColourPlane(int i) const {
    return LayerPlane(colourPlanes_, i, 4);
}

std::span<const std::uint16_t> CZnpFile::LayerWhitePlane(int i) const {
    return LayerPlane(whitePlanes_, i, 1);
}

// Maps the layer index to its plane through layerPlanes_. A bad layer index or an unallocated
// plane gives an empty span.
std::span<const std::uint16_t> CZnpFile::LayerPlane(
    const std::vector<Buffer<std::uint16_t>>& planes, int i, std::size_t values) const {
    if (i < 0 || static_cast<std::size_t>(i) >= layerPlanes_.size()) {
        return {};
    }
    const auto& plane = planes[static_cast<std::size_t>(layerPlanes_[static_cast<std::size_t>(i)])];
    return plane ? std::span<const std::uint16_t>(plane.get(), Pixels() * values)
                 : std::span<const std::uint16_t>();
}

}  // namespace viewer
