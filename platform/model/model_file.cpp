/*
 * Parses model-file text into a ModelFile and looks its entries up by form index, resolution code
 * or paper size. Run splits the text into lines, drops a trailing CR and everything from '#', and
 * hands each line to Statement. Statement checks the values against their ranges, refuses
 * duplicates and entries past the caps, and fills the model; the first failure ends parsing with
 * its line number. Finish then fills the defaults and checks that every default and paper names an
 * existing entry.
 */
#include "platform/model_file.h"

#include <charconv>
#include <fstream>
#include <system_error>

namespace hv::unidrv {

namespace {

constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxForms = 64;
constexpr std::size_t kMaxResolutions = 16;
constexpr std::size_t kMaxFormName = 31;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits off the next word; the rest keeps what follows it.
std::string_view NextWord(std::string_view& rest) {
    // Skips leading blanks, then takes the run of non-blanks; rest keeps what follows the word,
    // including the blank that ended it. Example: rest "  form 3" gives "form" and leaves " 3". A
    // blank or empty rest gives an empty word and leaves rest empty.
    std::size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i]))
        ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsBlank(rest[j]))
        ++j;
    const std::string_view word = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return word;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Accepts only a word that from_chars reads whole as a decimal integer within lo..hi. An empty
// word, "12x", a leading '+', an overflowing value and any value outside the range are refused,
// and out is then left unchanged.
bool Number(std::string_view word, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

class Parser {
  public:
    // Every line gets a 1-based number, including a last one without a newline; a final newline
    // adds no empty line, so "a\nb\n" has two lines. The CR is removed before the length check, so
    // 255 characters plus CRLF pass. A comment counts toward the length, because '#' is cut only
    // after the check.
    std::optional<ModelFile> Run(std::string_view text, std::string* error) {
        if (text.size() > kModelFileMaxBytes)
            return Fail(error, 0, "larger than 64 KiB");
        int lineNo = 0;
        while (!text.empty()) {
            ++lineNo;
            const std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.size() > kMaxLine)
                return Fail(error, lineNo, "line longer than 255 characters");
            if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
                line = line.substr(0, hash);
            std::string why;
            if (!Statement(line, why))
                return Fail(error, lineNo, why);
        }
        return Finish(error);
    }

  private:
    static std::optional<ModelFile> Fail(std::string* error, int line, std::string_view why) {
        if (error)
            *error =
                (line ? "line " + std::to_string(line) + ": " : std::string()) + std::string(why);
        return std::nullopt;
    }

    // Reads `count` numbers within their ranges.
    static bool Numbers(std::string_view& rest,
                        std::initializer_list<std::pair<int64_t, int64_t>> ranges,
                        std::int64_t* out, std::string& why, const char* what) {
        // Reads one word per range and writes each value to the next slot of out, so out needs one
        // slot for each range (Statement's v has four). The message names the word, e.g. form:
        // "0x" is not a number from 0 to 799.
        for (const auto& [lo, hi] : ranges) {
            const std::string_view w = NextWord(rest);
            if (!Number(w, lo, hi, *out++)) {
                why = std::string(what) + ": \"" + std::string(w) + "\" is not a number from " +
                      std::to_string(lo) + " to " + std::to_string(hi);
                return false;
            }
        }
        return true;
    }

    // An empty line, or one that is empty once its comment is cut, is accepted. Each keyword takes
    // its values from rest, and the check at the end refuses any word left over.
    bool Statement(std::string_view line, std::string& why) {
        std::string_view rest = line;
        const std::string_view key = NextWord(rest);
        if (key.empty())
            return true;
        std::int64_t v[4] = {};
        if (key == "render-plugin" || key == "ui-plugin") {
            const std::string_view name = NextWord(rest);
            // Only an empty name, ".", ".." and names containing '/' are refused. Only the first
            // word is taken, so a second word fails the too-many-values check.
            if (name.empty() || name == "." || name == ".." ||
                name.find('/') != std::string_view::npos)
                return why = std::string(key) + " needs a file name in the driver folder", false;
            (key == "ui-plugin" ? model_.uiPlugin : model_.renderPlugin) = std::string(name);
        } else if (key == "band-height") {
            if (!Numbers(rest, {{1, kMaxBandHeight}}, v, why, "band-height"))
                return false;
            model_.bandHeight = static_cast<std::int32_t>(v[0]);
        } else if (key == "resolution") {
            if (!Numbers(rest, {{0, 99}, {1, 65535}, {1, 4800}, {1, 4800}}, v, why, "resolution"))
                return false;
            if (model_.resolutions.size() >= kMaxResolutions)
                return why = "more than 16 resolutions", false;
            if (model_.Resolution(static_cast<std::int32_t>(v[0])))
                return why = "resolution " + std::to_string(v[0]) + " given twice", false;
            model_.resolutions.push_back(
                {static_cast<std::int32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                 static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])});
        } else if (key == "form") {
            if (!Numbers(rest, {{0, 799}, {1, 28800}, {1, 28800}}, v, why, "form"))
                return false;
            // The name is the rest of the line with its outer blanks trimmed, so it may hold
            // blanks inside: "form 5 5100 6600 A4 Long" names the form "A4 Long". rest is emptied
            // afterwards so the name's words do not fail the too-many-values check.
            const std::string_view name = Trim(rest);
            if (name.empty() || name.size() > kMaxFormName)
                return why = "form needs a name of 1 to 31 characters", false;
            if (model_.forms.size() >= kMaxForms)
                return why = "more than 64 forms", false;
            if (model_.Form(static_cast<std::int32_t>(v[0])))
                return why = "form " + std::to_string(v[0]) + " given twice", false;
            model_.forms.push_back({static_cast<std::int32_t>(v[0]),
                                    static_cast<std::int32_t>(v[1]),
                                    static_cast<std::int32_t>(v[2]), std::string(name)});
            rest = {};
        } else if (key == "paper") {
            if (!Numbers(rest, {{1, 32767}, {0, 799}}, v, why, "paper"))
                return false;
            if (model_.papers.size() >= kMaxForms)
                return why = "more than 64 papers", false;
            // A duplicate paper is one with the same size id; two sizes may select the same form,
            // and papers share the cap of 64 with forms.
            for (const PaperEntry& e : model_.papers)
                if (e.size == v[0])
                    return why = "paper " + std::to_string(v[0]) + " given twice", false;
            model_.papers.push_back(
                {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1])});
        } else if (key == "default-form") {
            if (!Numbers(rest, {{0, 799}}, v, why, "default-form"))
                return false;
            // A later default-form replaces an earlier one. Whether it names a form is checked
            // only in Finish, so it may come before the form line.
            defaultForm_ = static_cast<std::int32_t>(v[0]);
        } else if (key == "default-resolution") {
            if (!Numbers(rest, {{0, 99}}, v, why, "default-resolution"))
                return false;
            defaultResolution_ = static_cast<std::int32_t>(v[0]);
        } else {
            return why = "unknown statement \"" + std::string(key) + "\"", false;
        }
        if (!NextWord(rest).empty())
            return why = std::string(key) + ": too many values", false;
        return true;
    }

    // The checks run in this order, so an empty file reports the missing render-plugin first.
    // Without a default statement, the first form or resolution in file order becomes the default.
    std::optional<ModelFile> Finish(std::string* error) {
        if (model_.renderPlugin.empty())
            return Fail(error, 0, "no render-plugin statement");
        if (model_.forms.empty())
            return Fail(error, 0, "no form");
        if (model_.resolutions.empty())
            return Fail(error, 0, "no resolution");
        model_.defaultForm = defaultForm_.value_or(model_.forms.front().index);
        model_.defaultResolution = defaultResolution_.value_or(model_.resolutions.front().code);
        if (!model_.Form(model_.defaultForm))
            return Fail(error, 0, "default-form is not a form");
        if (!model_.Resolution(model_.defaultResolution))
            return Fail(error, 0, "default-resolution is not a resolution");
        // Papers are checked here rather than in Statement, so a paper line may come before the
        // form it selects.
        for (const PaperEntry& e : model_.papers)
            if (!model_.Form(e.form))
                return Fail(error, 0, "paper " + std::to_string(e.size) + " selects no form");
        return std::move(model_);
    }

    ModelFile model_;
    std::optional<std::int32_t> defaultForm_;
    std::optional<std::int32_t> defaultResolution_;
};

}  // namespace

const FormEntry* ModelFile::Form(std::int32_t index) const {
    for (const FormEntry& f : forms)
        if (f.index == index)
            return &f;
    return nullptr;
}

const ResolutionEntry* ModelFile::Resolution(std::int32_t code) const {
    for (const ResolutionEntry& r : resolutions)
        if (r.code == code)
            return &r;
    return nullptr;
}

// Gives null when the size is not listed. It also gives null when a listed size selects a missing
// form, which Finish refuses for parsed models.
const FormEntry* ModelFile::FormOfPaper(std::int32_t paperSize) const {
    for (const PaperEntry& e : papers)
        if (e.size == paperSize)
            return Form(e.form);
    return nullptr;
}

std::optional<ModelFile> ParseModelFile(std::string_view text, std::string* error) {
    return Parser().Run(text, error);
}

// status follows a symbolic link, so a link to a regular file is read. Anything else, and any
// status failure, is reported as no such file.
std::optional<ModelFile> ReadModelFile(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        if (error)
            *error = file.string() + ": no such file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    // Reads one byte past the limit, so a larger file yields kModelFileMaxBytes + 1 bytes and the
    // parser refuses it as larger than 64 KiB. A shorter file only sets eof and fail, not bad, and
    // gcount gives its real size.
    std::string text(kModelFileMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        if (error)
            *error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string why;
    auto model = ParseModelFile(text, &why);
    if (!model && error)
        *error = file.string() + ": " + why;
    return model;
}

// Bytes 0x80 and above pass, so UTF-8 names keep their characters, and a backslash is allowed.
// Example: "Plotter 9" gives "Plotter 9.model".
std::string ModelFileName(std::string_view driverName) {
    if (driverName.empty() || driverName == "." || driverName == "..")
        return {};
    for (const char c : driverName) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    }
    return std::string(driverName) + ".model";
}

}  // namespace hv::unidrv
