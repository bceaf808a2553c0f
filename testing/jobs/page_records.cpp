/*
 * Gives the engine's two page records known values. SetField copies text into fixed char fields,
 * and the PageBuilder constructor sets a plain colour page. Each setter changes only its own
 * fields and returns the builder, so calls chain in any order, and Build hands out a copy.
 */
#include "testing/page_records.h"

#include <algorithm>
#include <cstring>

namespace hvtest {

// Cuts the text at the field size and leaves no terminator in a full field: "test" in 8 bytes
// gives four letters and four zeros, while ten letters give eight letters and no zero.
void SetField(char* field, std::size_t size, std::string_view text) {
    const std::size_t n = std::min(size, text.size());
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

PageBuilder::PageBuilder() {
    ImgJobParams& job = page_.job;
    job.compressMode = 1;
    job.rleThreshold = 99;
    job.copies = 1;
    SetField(job.platenName, "test");
    job.platenValues[0] = 4200;
    job.platenValues[1] = 4800;
    ImgProcessSettings& s = page_.settings;
    s.verticalCode = 3;
    s.outputArrangement = 2;
    s.applyAutoSetting = 1;
    s.inkLimitPercent = 180;
    s.inkLimitDivisor = 1.0f;
    PrintModeRecord& m = s.printMode;
    m.highlightLevel = 6;
    m.whiteness = 400;
    m.whiteVariant = 4;
    m.modeValue48 = 1;
    m.whiteReduction = 1;
}

PageBuilder& PageBuilder::Inks(InkSetup inks) {
    ImgJobParams& job = page_.job;
    PrintModeRecord& m = page_.settings.printMode;
    // kColour gives ink mode 0 and white mode 0; kWhiteOnly gives 1 and 3; kWhiteUnder and kFilm
    // give 2 and 2. Only kFilm sets film mode 2.
    const bool white = inks != InkSetup::kColour;
    job.inkMode = inks == InkSetup::kColour ? 0 : (inks == InkSetup::kWhiteOnly ? 1 : 2);
    job.whitePrinting = white ? 1 : 0;
    job.filmMode = inks == InkSetup::kFilm ? 2 : 0;
    m.whiteInk = white ? 1 : 0;
    m.whiteMode = inks == InkSetup::kColour ? 0 : (inks == InkSetup::kWhiteOnly ? 3 : 2);
    // The white under colour is cut back from the picture's outline.
    const std::int32_t radius = job.inkMode == 2 ? 2 : 0;
    m.outlineRadius1 = radius;
    m.outlineRadius2 = radius;
    return *this;
}

PageBuilder& PageBuilder::Platen(std::string_view name, std::int32_t width, std::int32_t height) {
    SetField(page_.job.platenName, name);
    page_.job.platenValues[0] = width;
    page_.job.platenValues[1] = height;
    return *this;
}

PageBuilder& PageBuilder::JobName(std::string_view name) {
    SetField(page_.job.jobName, name);
    return *this;
}

PageBuilder& PageBuilder::Resolution(std::int32_t horizontalClass, std::int32_t verticalCode) {
    page_.settings.horizontalClass = horizontalClass;
    page_.settings.verticalCode = verticalCode;
    return *this;
}

PageBuilder& PageBuilder::Compression(std::int32_t mode) {
    page_.job.compressMode = mode;
    return *this;
}

PageBuilder& PageBuilder::Halftone(std::int32_t type) {
    page_.settings.halftoneType = type;
    return *this;
}

PageBuilder& PageBuilder::ColourTables(std::string_view calibration, std::string_view lut) {
    // Clears applyAutoSetting, which the constructor sets to 1, so that these named tables are
    // used.
    page_.settings.applyAutoSetting = 0;
    SetField(page_.settings.calibrationPath, calibration);
    SetField(page_.settings.lutPath, lut);
    return *this;
}

PageBuilder& PageBuilder::WhiteReduction(bool on) {
    page_.settings.printMode.whiteReduction = on ? 1 : 0;
    return *this;
}

PageBuilder& PageBuilder::TwoLayerWhite(bool on) {
    page_.settings.twoLayerWhite = on ? 1 : 0;
    return *this;
}

}  // namespace hvtest
