// Settings values of the colour stage, taken from the engine's record copies.
#include "imgprcs/colour/config.h"

namespace imgprcs::colour {

namespace {

// The array reference keeps the field's full size N, so the whole fixed field reaches
// TerminatedText; when that yields no text, the path is an empty string.
template <std::size_t N>
std::string PathField(const char (&field)[N]) {
    return std::string(TerminatedText(field).value_or(std::string_view{}));
}

}  // namespace

// The job record gives the ink and film modes; every other value comes from the settings record,
// the print-mode ones through its printMode member.
ColourConfig MakeColourConfig(const ImgProcessSettings& s, const ImgJobParams& job) {
    ColourConfig c;
    c.inkMode = job.inkMode;
    c.filmMode = job.filmMode;
    c.horizontalClass = s.horizontalClass;
    const PrintModeRecord& pm = s.printMode;
    c.whiteInk = pm.whiteInk;
    c.whiteMode = pm.whiteMode;
    c.whiteBlendLevel = pm.whiteBlendLevel;
    c.highlightLevel = pm.highlightLevel;
    c.whiteAmountScaled = pm.whiteAmountScaled;
    c.maskFloor = pm.maskFloor;
    c.whiteLayers = pm.whiteLayers;
    c.whiteness = pm.whiteness;
    c.channelCapacity = pm.channelCapacity;
    c.whiteReduction = pm.whiteReduction;
    c.ecoMode = pm.ecoMode;
    c.keyColourOn = s.keyColourOn;
    // Elements 0, 1 and 2 become red, green and blue.
    c.keyColour = {s.keyColour[0], s.keyColour[1], s.keyColour[2]};
    c.keyTolerance = s.keyTolerance;
    c.chromaLevel = s.chromaLevel;
    c.toneLevel = s.toneLevel;
    c.improveLevel = s.improveLevel;
    c.balance = {s.balanceC, s.balanceM, s.balanceY, s.balanceK};
    // Each path is copied into the config's own string, so it does not point into the record.
    c.calibrationPath = PathField(s.calibrationPath);
    c.lutPath = PathField(s.lutPath);
    c.improvePath = PathField(s.improvePath);
    c.inkLimitPercent = s.inkLimitPercent;
    c.inkLimitDivisor = s.inkLimitDivisor;
    c.colourOff = s.colourOff;
    c.rasterCalibrate = s.rasterCalibrate;
    c.solidSeparation = s.solidSeparation;
    return c;
}

}  // namespace imgprcs::colour
