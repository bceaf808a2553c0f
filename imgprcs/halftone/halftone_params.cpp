// Halftone parameter files (".znbh") of the matrix-modulated error diffusion.
#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string>

#include "imgprcs/driver_files.h"
#include "imgprcs/halftone/matrix_diffusion.h"
#include "platform/read_only_file.h"

namespace imgprcs {
namespace {

// Longest line that one read takes; the rest of a longer line is the next line.
constexpr std::size_t kLineChars = 259;

// Reads up to `count` numbers in the form "%d,%d,...": each number may follow white space, the
// commas must follow the numbers directly. Numbers not found stay as they are.
ParamStatus ReadNumbers(std::string_view line, long* values, int count) {
    // i walks the line once for all numbers and k counts them; any early stop returns kLoaded with
    // values[k] onward untouched, so the caller's zeros survive.
    std::size_t i = 0;
    for (int k = 0; k < count; ++k) {
        // From the second number on, the comma must follow the digits directly: in "5 ,6" the
        // space stops the read and only 5 is stored.
        if (k > 0) {
            if (i >= line.size() || line[i] != ',') {
                return ParamStatus::kLoaded;
            }
            ++i;
        }
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) != 0) {
            ++i;
        }
        bool negative = false;
        // A sign with no digit after it, as in "-x", stops the read like any other non-digit.
        if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
            negative = line[i] == '-';
            ++i;
        }
        if (i >= line.size() || std::isdigit(static_cast<unsigned char>(line[i])) == 0) {
            return ParamStatus::kLoaded;
        }
        long v = 0;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0) {
            // The check runs before each digit is added, so v stays below about ten million:
            // "99999999999999999999999" fails at its eighth digit, when v is 9999999.
            if (v > 1000000) {
                return ParamStatus::kValueRange;  // long before it could overflow
            }
            v = v * 10 + (line[i] - '0');
            ++i;
        }
        values[k] = negative ? -v : v;
    }
    return ParamStatus::kLoaded;
}

// The range of std::int16_t, so the casts that follow keep every value that passes.
bool In16(long v) {
    return v >= -32768 && v <= 32767;
}

}  // namespace

// Any class other than 0 picks the high-resolution pair; whiteInk chooses the white or colour key
// within the pair.
std::int32_t ParamKeyFor(std::int32_t horizontalClass, bool whiteInk) {
    if (horizontalClass == 0) {
        return whiteInk ? kParamKeyWhite : kParamKeyColour;
    }
    return whiteInk ? kParamKeyHighResWhite : kParamKeyHighResColour;
}

// Any other key gets an empty name, which LoadParams reads as having no fixed file.
std::string_view ParamFileName(std::int32_t key) {
    switch (key) {
        case kParamKeyColour:
            return "HVQ9_CO.znbh";
        case kParamKeyWhite:
            return "HVQ9_WCMYK.znbh";
        case kParamKeyHighResColour:
            return "HVQ9_HR_CO.znbh";
        case kParamKeyHighResWhite:
            return "HVQ9_HR_WCMYK.znbh";
        default:
            return {};
    }
}

// Every record gets the same eight values; LoadParams returns this set for a key without a file
// name when custom is 0.
MatrixParams BuiltInParams() {
    MatrixParams p;
    for (auto& r : p.p) {
        const std::int16_t set[8] = {0, 0, 0, 1023, 1023, 1023, 0, 388};
        std::copy(std::begin(set), std::end(set), r);
    }
    p.g1 = 128;
    p.g2 = 80;
    p.g3 = 3;
    p.g4 = 5;
    return p;
}

ParamStatus ParseParams(std::string_view raw, MatrixParams& params) {
    // Cleared first, so missing, commented, short or unreadable lines leave zeros; on a failure
    // the records stored before the bad line stay in params.
    params = MatrixParams{};
    // Text mode: a carriage return before a newline is not part of the line.
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a carriage return directly before a newline is dropped; a lone one stays and stops
        // ReadNumbers like any other non-digit.
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) {
            text.push_back(raw[i]);
        }
    }
    std::size_t pos = 0;
    // Lines count by position, comments included: a comment on the second line leaves record 1
    // zero and the third line still fills record 2. Nothing after the sixth read is looked at.
    for (int lineNo = 0; lineNo < 6 && pos < text.size(); ++lineNo) {
        // One read: up to the newline or kLineChars characters, whichever comes first.
        std::size_t end = pos;
        while (end < text.size() && end - pos < kLineChars && text[end] != '\n') {
            ++end;
        }
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        // A line cut at kLineChars leaves pos on its next character, so 259 'x' followed by "3,3"
        // reads as a garbage line and then a line "3,3". A line of exactly kLineChars characters
        // ends on its newline and takes one read.
        pos = (end < text.size() && text[end] == '\n') ? end + 1 : end;
        if (!line.empty() && (line[0] == '#' || line[0] == ':')) {
            continue;
        }
        // Positions before kMatrixRecords fill the records; the next position holds the four G
        // values.
        if (lineNo < kMatrixRecords) {
            long v[8] = {};
            // ReadNumbers fails only on an overlong number; a line that yields no numbers leaves
            // its record zero.
            if (ReadNumbers(line, v, 8) != ParamStatus::kLoaded) {
                return ParamStatus::kValueRange;
            }
            for (int k = 0; k < 8; ++k) {
                if (!In16(v[k])) {
                    return ParamStatus::kValueRange;
                }
                params.p[lineNo][k] = static_cast<std::int16_t>(v[k]);
            }
        } else {
            long v[4] = {};
            if (ReadNumbers(line, v, 4) != ParamStatus::kLoaded || !In16(v[0]) || !In16(v[1])) {
                return ParamStatus::kValueRange;
            }
            // g3 and g4 are stored as unsigned bytes and must lie in 0..kMaxParamShift; the tests
            // accept 15 and refuse 16 and -1.
            if (v[2] < 0 || v[2] > kMaxParamShift || v[3] < 0 || v[3] > kMaxParamShift) {
                return ParamStatus::kShiftRange;
            }
            params.g1 = static_cast<std::int16_t>(v[0]);
            params.g2 = static_cast<std::int16_t>(v[1]);
            params.g3 = static_cast<std::uint8_t>(v[2]);
            params.g4 = static_cast<std::uint8_t>(v[3]);
        }
    }
    return ParamStatus::kLoaded;
}

// Writes each record and then the G line as comma-separated decimals, the form ParseParams reads
// back into an equal struct.
std::string FormatParams(const MatrixParams& params) {
    std::string text;
    for (const auto& r : params.p) {
        for (int k = 0; k < 8; ++k) {
            text += std::to_string(r[k]);
            text += k < 7 ? "," : "\n";
        }
    }
    // std::to_string promotes the byte-sized g3 and g4 to int, so they print as numbers.
    text += std::to_string(params.g1) + "," + std::to_string(params.g2) + "," +
            std::to_string(params.g3) + "," + std::to_string(params.g4) + "\n";
    return text;
}

ParamStatus LoadParamFile(const std::filesystem::path& path, MatrixParams& params) {
    // Never waits on a pipe or a device named where a parameter file belongs.
    const hv::ReadOnlyFile in(path);
    const auto size = in.RegularSize();
    if (!size) {
        return ParamStatus::kCannotOpen;
    }
    // Only the first kMaxParamFileBytes bytes are read; the rest of a larger file is never parsed.
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kMaxParamFileBytes)),
                     '\0');
    if (!in.ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) {
        return ParamStatus::kCannotOpen;
    }
    return ParseParams(text, params);
}

ParamStatus LoadParams(std::int32_t key, std::int32_t custom, std::string_view customPath,
                       MatrixParams& params) {
    const std::string_view file = ParamFileName(key);
    // A key with a file name ignores custom and customPath; a key without one loads customPath
    // only when custom is non-zero.
    if (file.empty() && custom == 0) {
        params = BuiltInParams();
        return ParamStatus::kLoaded;
    }
    const std::optional<std::filesystem::path> path =
        ResolveDriverFile(file.empty() ? customPath : file);
    // The tests show a path outside the driver folder, a climbing relative path and an empty name
    // all ending here as kCannotOpen.
    if (!path) {
        return ParamStatus::kCannotOpen;
    }
    return LoadParamFile(*path, params);
}

}  // namespace imgprcs
