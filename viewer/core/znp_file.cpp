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

#include "codes.h"
#include "hv/bytes.h"
#include "hv/fd.h"
#include "hv/read_only_file.h"
#include "scan.h"

namespace viewer {
namespace {

class FileSource final : public CZnpFile::Source {
  public:
    explicit FileSource(hv::UniqueFd fd) : fd_(std::move(fd)) {}
    std::size_t Fill(std::uint8_t* dst, std::size_t n) override {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd_.get(), dst + got, n - got);
            if (r < 0 && errno == EINTR) {
                continue;
            }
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

class MemorySource final : public CZnpFile::Source {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Fill(std::uint8_t* dst, std::size_t n) override {
        const std::size_t take = std::min(n, bytes_.size() - at_);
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
constexpr double kAmountFactor[14] = {1,   1, 1.25, 1.375, 1.5, 1.125, 1,
                                      1.5, 2, 0.25, 0.75,  0.5, 1.25,  1.75};

int Saturate(double v) {
    if (!(v < 2147483647.0)) {
        return 2147483647;
    }
    return v < 0 ? 0 : static_cast<int>(v);
}

// (value + 5) / 10 of an amount that may exceed the int range.
int Tenth(double value) {
    return Saturate(std::floor((std::floor(value) + 5) / 10));
}

}  // namespace

double HighlightFactor(int index) {
    return index >= 0 && index < 13 ? kHighlightFactor[index] : 1.0;
}

double AmountFactor(int index) {
    return index >= 0 && index < 14 ? kAmountFactor[index] : 1.0;
}

bool UsesHighlight(int whiteModeCharacter) {
    return whiteModeCharacter > 0 && whiteModeCharacter != '#' && whiteModeCharacter != ';' &&
           whiteModeCharacter != '<';
}

CZnpFile::CZnpFile(std::u16string path) : path_(std::move(path)) {}

CZnpFile::~CZnpFile() = default;

int CZnpFile::Fail(int code, std::string text) {
    diagnostic_ = std::move(text);
    return code;
}

int CZnpFile::Load(std::u16string& diagnostic, int whiteChannel, std::uint32_t& background) {
    diagnostic.clear();
    if (path_.empty()) {
        diagnostic = u"no file name";
        return kErrNoPath;
    }
    // Opened without waiting and taken only when it is a plain file: a pipe, a folder or a
    // device is no job, and a pipe with no writer would block the viewer for ever.
    std::optional<hv::ReadOnlyFile> file;
    try {
        file.emplace(std::filesystem::path(path_));
    } catch (const std::exception&) {
        // a name that is not valid UTF-16
    }
    if (!file || file->problem() != hv::FileProblem::kNone) {
        diagnostic = file && file->problem() == hv::FileProblem::kNotRegular ? u"not a regular file"
                                                                             : u"cannot open file";
        return kErrOpen;
    }
    hv::UniqueFd fd = file->Release();
    FileSource source(std::move(fd));
    return Run(source, diagnostic, whiteChannel, background);
}

int CZnpFile::LoadBytes(std::span<const std::uint8_t> bytes, std::u16string& diagnostic,
                        int whiteChannel, std::uint32_t& background) {
    diagnostic.clear();
    MemorySource source(bytes);
    return Run(source, diagnostic, whiteChannel, background);
}

int CZnpFile::Run(Source& source, std::u16string& diagnostic, int whiteChannel,
                  std::uint32_t& background) {
    ResetState();
    job_.whiteChannel = whiteChannel;
    int rc = 0;
    {
        Scan scan(source);
        rc = ScanJob(scan, background);
    }
    if (rc == 0) {
        rc = BuildTotalLayer();
    }
    if (job_.inkLayout == 1) {
        background = 0xFFFFFF;
    }
    // The dialog's diagnostic buffer holds 2048 bytes of UTF-16, its terminator included.
    const std::size_t keep = std::min<std::size_t>(diagnostic_.size(), 1023);
    diagnostic.assign(diagnostic_.begin(), diagnostic_.begin() + static_cast<long>(keep));
    return rc;
}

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
    planeBytes_ = 0;
}

int CZnpFile::ScanJob(Scan& s, std::uint32_t& background) {
    int rc = 0;
    while (rc == 0 && !s.ended) {
        std::uint8_t b = 0;
        if (!s.ReadByte(b)) {
            rc = s.bytesRead == 0 ? Fail(kErrBlank, "blank file")
                                  : Fail(kErrNoEnd, "nothing job end command");
            break;
        }
        if (b == 0x00) {
            continue;
        }
        if (b == 0x1B) {
            rc = ReadEscapeRecord(s);
        } else if (b == '#') {
            rc = DispatchRecord(s);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "illegal command %02X", b);
            rc = Fail(kErrIllegalCommand, text);
        }
    }
    if (job_.transparentColourOn != 0) {
        const auto& t = job_.transparentColour;
        background = std::uint32_t{t[0]} | std::uint32_t{t[1]} << 8 | std::uint32_t{t[2]} << 16;
    }
    return rc;
}

int CZnpFile::ReadEscapeRecord(Scan& s) {
    std::uint8_t r[32] = {0x1B};
    if (!s.Read(r + 1, 4)) {
        return Fail(-22, "incomplete escape command");
    }
    if (r[1] != '|' || r[2] != '1' || r[3] != '0') {
        return Fail(-23, "illegal escape command");
    }
    if (r[4] == '$') {
        if (!s.Read(r + 5, 11)) {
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
    if (r[4] != '@') {
        return Fail(-24, "illegal job command");
    }
    if (!s.Read(r + 5, 11)) {
        return Fail(-25, "incomplete start command");
    }
    if (r[5] != 0x0C) {
        return Fail(-26, "illegal start command");
    }
    if (!s.Read(r + 16, 16)) {
        return Fail(-25, "incomplete start command");
    }
    if (r[6] != 'P') {
        return Fail(-27, "undefine start command");
    }
    if (s.started) {
        return Fail(-28, "double start command");
    }
    job_.inkFlags = r[12];
    job_.inkLayout = (r[12] & 0x0F) != 0 ? 2 : 1;
    // Two spare entries each: the Total layer takes one plane and one layer entry.
    planeCapacity_ = std::size_t{r[13]} + 2;
    layerCapacity_ = std::size_t{r[14]} + 2;
    colourPlanes_.resize(planeCapacity_);
    whitePlanes_.resize(planeCapacity_);
    layerPlanes_.reserve(layerCapacity_);
    layerKinds_.reserve(layerCapacity_);
    s.started = true;
    return 0;
}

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

int CZnpFile::DispatchRecord(Scan& s) {
    if (!s.started) {
        return Fail(-30, "sharp command without start command");
    }
    std::uint8_t h[7];
    if (!s.Read(h, 7)) {
        return Fail(-31, "incomplete sharp command");
    }
    if (h[0] != '#') {
        return Fail(-54, "illegal sharp command");
    }
    const int command = hv::bytes::LoadBE16(h + 1);
    const std::uint32_t length = hv::bytes::LoadBE32(h + 3);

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
        {4, 32, -37, "illegal platen command", -38, "incomplete platen command"},
        {5, 8, -40, "illegal print count command", -41, "incomplete print count command"},
        {8, 8, -43, "illegal head move mode command", -44, "incomplete head move mode command"},
        {11, 8, -49, "illegal compress command", -50, "incomplete compress command"},
        {43, 8, -102, "illegal with roll command", -103, "incomplete with roll command"},
        {44, 32, -92, "illegal driver settings2 command", -93,
         "incomplete driver settings2 command"},
        {45, 32, -92, "illegal driver settings command", -93, "incomplete driver settings command"},
        {51, 32, -100, "illegal driver settings command", -101,
         "incomplete driver settings command"},
        {80, 16, -89, "illegal graphics start command", -48, "incomplete graphics start command"},
        {81, 16, -52, "illegal graphics end command", -53, "incomplete graphics end command"},
        {86, 8, -46, "illegal LF command", -47, "incomplete LF command"},
        {144, 8, -98, "illegal FastMode command", -99, "incomplete FastMode command"},
        {181, 8, -55, "illegal platen height command", -56, "incomplete platen height command"},
    };
    std::uint8_t p[128] = {};
    for (const Fixed& f : kFixed) {
        if (f.command != command) {
            continue;
        }
        if (length != f.length) {
            return Fail(f.illegal, f.illegalText);
        }
        if (!s.Read(p, length)) {
            return Fail(f.incomplete, f.incompleteText);
        }
        break;
    }

    switch (command) {
        case 4:
            if (p[0] != 1) {
                return Fail(-39, "undefine platen command");
            }
            job_.platenWidth = static_cast<float>(hv::bytes::LoadBE16(p + 2) / 600);
            job_.platenHeight = static_cast<float>(hv::bytes::LoadBE16(p + 4) / 600);
            return 0;
        case 5:
            job_.printCount = hv::bytes::LoadBE16(p);
            return 0;
        case 6:
            return ReadText(s, length, 128, job_.jobComment, -42, "incomplete job comment");
        case 8:
            if (p[0] > 1) {
                return Fail(-45, "undefine head move mode command");
            }
            s.headMove = p[0];
            return 0;
        case 11:
            if (p[0] > 2 && p[0] != 16 && p[0] != 17) {
                return Fail(-51, "undefined compress command");
            }
            s.compression = p[0];
            return 0;
        case 34:
            return ReadText(s, length, 128, job_.jobName, -88, "incomplete job name");
        case 43:
            if (p[0] != 0 && job_.inkLayout == 2) {
                job_.inkLayout = 3;
            }
            return 0;
        case 44:
            job_.printQuality = p[6];
            job_.cutSheetValue = p[14];
            job_.rollValue = p[16];
            job_.whiteInkVersion = p[21] == 254 ? 0 : p[21];
            return 0;
        case 45:
            ReadDriverSettings(p);
            return 0;
        case 51:
            return 0;
        case 52: {
            // Every byte is checked; the name keeps its first 32.
            std::string name;
            for (std::uint32_t i = 0; i < length; ++i) {
                std::uint8_t b = 0;
                if (!s.ReadByte(b) || b == 0xFF) {
                    return Fail(-94, "incomplete platen name");
                }
                if (name.size() < 32) {
                    name.push_back(static_cast<char>(b));
                }
            }
            job_.platenName = std::move(name);
            return 0;
        }
        case 80:
            return BeginGraphics(s, p);
        case 81:
            return EndGraphics(s);
        case 82:
            return 0;  // its payload, if any, falls to the top level
        case 83:
            return ReadDotCount(s, length);
        case 86:
            s.rowPosition = hv::bytes::LoadBE16(p);
            return 0;
        case 144:
            job_.fastMode = p[0];
            return 0;
        case 181:
            job_.platenHeightSet = 1;
            job_.platenHeightValue = p[0];
            return 0;
        default:
            break;
    }
    if (command >= 87 && command <= 100) {
        return ReadRasterRow(s, command, length);
    }
    if (!s.Skip(length)) {
        return Fail(-95, "incomplete undefine command");
    }
    return 0;
}

void CZnpFile::ReadDriverSettings(const std::uint8_t* p) {
    const std::time_t t = static_cast<std::time_t>(hv::bytes::LoadLE32(p + 2));
    localtime_r(&t, &job_.date);
    job_.saturation = p[6];
    job_.contrast = p[7];
    job_.colourInkVolume = p[8];
    job_.uniDirectional = p[10];
    job_.backgroundBlack = p[11];
    job_.colourModeBit0 = p[12] & 1;
    job_.colourModeBit1 = (p[12] >> 1) & 1;
    job_.mask = p[13];
    job_.printTimeByte = p[14];
    job_.highlight = p[15];
    job_.transparentColourOn = p[16];
    job_.transparentColour = {p[17], p[18], p[19]};
    job_.tolerance = p[20];
    job_.chokeWidth = p[21];
    job_.whiteness = hv::bytes::LoadBE16(p + 23);
    job_.cyanBalance = static_cast<std::int8_t>(p[25]);
    job_.magentaBalance = static_cast<std::int8_t>(p[26]);
    job_.yellowBalance = static_cast<std::int8_t>(p[27]);
    job_.blackBalance = static_cast<std::int8_t>(p[31]);
    job_.brightness = p[28];
    job_.minimumWhiteness = p[29];
    job_.whiteBoost = p[30] & 1;
    job_.eco = (p[30] >> 1) & 1;
}

int CZnpFile::ReadDotCount(Scan& s, std::uint32_t length) {
    if (length != 64 && length != 128 && length != 136) {
        return Fail(-86, "illegal dot count command");
    }
    std::uint8_t p[136];
    if (!s.Read(p, length)) {
        return Fail(-87, "incomplete dot count command");
    }
    const bool fine = job_.yResolution == 1200;
    if (length == 136) {
        job_.whiteInkAmount = static_cast<int>(hv::bytes::LoadBE32(p + 128));
        job_.colourInkAmount = static_cast<int>(hv::bytes::LoadBE32(p + 132));
        return 0;
    }
    int rc = 0;
    if (length == 64) {
        double w = 0, wx = 0, sc = 0, sx = 0;
        for (int e = 0; e < 8; ++e) {
            const std::uint8_t* q = p + 8 * e;
            const int id = hv::bytes::LoadLE16(q);
            const double n = hv::bytes::LoadBE32(q + 4);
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
        const double white = w == 0 ? 0 : std::floor(w * (fine ? 2e-5 : 3.8e-5) + 200);
        const double colour = sc > 0 ? std::floor(sc * (fine ? 1.6e-5 : 3.8e-5) + 60) : 0;
        job_.whiteInkAmount = Tenth(white + wx);
        job_.colourInkAmount = Tenth(colour + sx);
        return rc;
    }
    double wa = 0, wb = 0, wc = 0, ca = 0, cb = 0, cc = 0;
    for (int e = 0; e < 8; ++e) {
        const std::uint8_t* q = p + 16 * e;
        const double a = hv::bytes::LoadBE32(q + 4);
        const double b = hv::bytes::LoadBE32(q + 8);
        const double c = hv::bytes::LoadBE32(q + 12);
        if (q[0] <= 3) {
            wa += a, wb += b, wc += c;
        } else if (q[0] <= 7) {
            ca += a, cb += b, cc += c;
        } else {
            rc = Fail(-35, "undefine dot count mode command");
        }
    }
    double scale = 1;
    if (UsesHighlight(job_.whiteModeCharacter)) {
        scale *= HighlightFactor(job_.highlight);
    }
    if (job_.whiteAmountIndex > 0) {
        scale *= job_.whiteness / 400.0;
    }
    wa *= scale, wb *= scale, wc *= scale;
    double white = 0;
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
    colour = std::floor(colour + 60);
    job_.whiteInkAmount = Tenth(white);
    job_.colourInkAmount = Tenth(colour);
    return rc;
}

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

int CZnpFile::GetLayerCount() const {
    const int n = static_cast<int>(layerKinds_.size());
    return n >= 2 ? n - 1 : n;
}

int CZnpFile::GetLayerKind(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= layerKinds_.size()) {
        return -1;
    }
    return layerKinds_[static_cast<std::size_t>(i)];
}

std::span<const std::uint8_t> CZnpFile::PreviewBitmap() const {
    return bitmap_ ? std::span<const std::uint8_t>(bitmap_.get(), Pixels() * 3)
                   : std::span<const std::uint8_t>();
}

std::span<const std::uint16_t> CZnpFile::LayerColourPlane(int i) const {
    return LayerPlane(colourPlanes_, i, 4);
}

std::span<const std::uint16_t> CZnpFile::LayerWhitePlane(int i) const {
    return LayerPlane(whitePlanes_, i, 1);
}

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
