// The library's exported C functions: thin calls of the engine with this build's stages. No
// exception crosses this boundary; the engine turns every failure into a code.
#include "HVQ9ImgPrcs.h"

#include "imgprcs/engine.h"
#include "stage_wiring.h"

extern "C" {

ImgProcessParam* OpenZNImgProcessParam(ImgJobParams job, const ImgProcessSettings* settings,
                                       int32_t pageWidth, void* context, WriteCallback callback,
                                       int32_t* error) {
    return imgprcs::OpenPage(imgprcs::InstalledStages(), job, settings, pageWidth, context,
                             callback, error);
}

int32_t ZNImgProcess(ImgProcessParam* handle, const uint8_t* rgbRows, const BandInfoHeader* header,
                     int32_t firstLine, int32_t lineOption, int32_t solidSeparation) {
    return imgprcs::ProcessBand(handle, rgbRows, header, firstLine, lineOption, solidSeparation,
                                false);
}

int32_t ZNImgProcess_RGBA(ImgProcessParam* handle, const uint8_t* rgbaRows,
                          const BandInfoHeader* header, int32_t firstLine, int32_t lineOption,
                          int32_t solidSeparation) {
    return imgprcs::ProcessBand(handle, rgbaRows, header, firstLine, lineOption, solidSeparation,
                                true);
}

int32_t ZNEndPage(ImgProcessParam* handle, int32_t lineOption) {
    return imgprcs::EndPage(handle, lineOption);
}

int32_t CloseZNImgProcessParam(ImgProcessParam* handle) {
    return imgprcs::ClosePage(handle);
}

int32_t GetInfoVersion(void) {
    return imgprcs::kEngineVersion;
}

}  // extern "C"
