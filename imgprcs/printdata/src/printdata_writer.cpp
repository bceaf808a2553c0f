#include "imgprcs/printdata_writer.h"

#include <cstring>

namespace imgprcs::printdata {

PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& s,
                          std::uint32_t setupMode) {
    PageConfig p;
    p.inkMode = job.inkMode;
    p.platenName = std::string(PlatenName(job));
    for (std::size_t i = 0; i < 4; ++i) {
        p.platenValues[i] = job.platenValues[i];
    }
    p.platenHeightSet = job.platenHeightSet;
    p.platenHeightIndex = job.platenHeightIndex;
    p.compressMode = job.compressMode;
    p.rleThreshold = job.rleThreshold;
    p.copies = job.copies;
    p.jobName = std::string(JobName(job));
    p.headMove = job.headMove;
    p.uniDirectional = job.uniDirectional;
    p.dumpEnabled = job.dumpEnabled;
    p.writerFlag2 = job.writerFlag2;
    p.whitePrinting = job.whitePrinting;
    p.blackBackground = job.blackBackground;
    p.colourMultiPass = job.colourMultiPass;
    p.doublePrinting = job.doublePrinting;
    p.lineOption = job.lineOption;
    p.filmMode = job.filmMode;

    p.horizontalClass = s.horizontalClass;
    p.verticalCode = s.verticalCode;
    p.qualityVariant = s.qualityVariant;
    p.autoFixedLimit = s.autoFixedLimit;
    p.outputArrangement = s.outputArrangement;
    p.keyColourOn = s.keyColourOn;
    p.keyColour = {s.keyColour[0], s.keyColour[1], s.keyColour[2]};
    p.keyTolerance = s.keyTolerance;
    p.chromaLevel = s.chromaLevel;
    p.toneLevel = s.toneLevel;
    p.improveLevel = s.improveLevel;
    p.whiteColourPause = s.whiteColourPause;
    p.headerValue136 = s.headerValue136;
    p.twoLayerWhite = s.twoLayerWhite;
    p.headerValue144 = s.headerValue144;
    p.balanceC = s.balanceC;
    p.balanceM = s.balanceM;
    p.balanceY = s.balanceY;
    p.balanceK = s.balanceK;
    p.inkVolumeComplement = s.inkVolumeComplement;
    p.halftoneType = s.halftoneType;
    p.colourOff = s.colourOff;
    p.slotMask = s.channelValue1;
    p.dropSizeMask = s.channelValue2;

    const PrintModeRecord& m = s.printMode;
    p.whiteInk = m.whiteInk;
    p.whiteInkVersion = m.whiteInkVersion;
    p.whiteMode = m.whiteMode;
    p.outlineRadius1 = m.outlineRadius1;
    p.maskIndex = m.maskIndex;
    p.headerValue60 = m.headerValue60;
    p.highlightLevel = m.highlightLevel;
    p.whiteness = m.whiteness;
    p.maskCeilingIndex = m.maskCeilingIndex;
    p.whiteVariant = m.whiteVariant;
    p.whiteReduction = m.whiteReduction;
    p.ecoMode = m.ecoMode;
    p.shortMaskList = m.shortMaskList;

    const SystemInfoBlock& i = s.systemInfo;
    p.systemKind = i.kind;
    p.hostVersions = {static_cast<std::uint32_t>(i.version1),
                      static_cast<std::uint32_t>(i.version2),
                      static_cast<std::uint32_t>(i.version3)};
    std::memcpy(p.osBytes.data(), i.os, 4);
    std::memcpy(p.processorBrand.data(), i.processorBrand, 48);
    p.memoryMiB = {i.totalPhysicalMiB, i.availablePhysicalMiB, i.availableVirtualMiB};
    p.setupMode = setupMode;
    return p;
}

}  // namespace imgprcs::printdata
