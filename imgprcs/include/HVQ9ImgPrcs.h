/* The image-processing library's C interface: the nine exports and the records that cross it.
   Integers are little-endian; text fields are 8-bit and NUL-terminated inside their field. */
#ifndef HVQ9IMGPRCS_H
#define HVQ9IMGPRCS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Job parameters of one page (380 bytes), passed by value; the engine keeps its own copy. */
typedef struct ImgJobParams {
    int32_t inkMode;         /* 0 colour, 1 white only, 2 colour and white, 3 black only */
    char platenName[36];     /* 1 to 32 characters */
    int32_t platenValues[4]; /* width, height, x offset, y offset in 1/600 inch */
    int32_t platenHeightSet;
    int32_t platenHeightIndex;
    int32_t compressMode; /* 0 none, 1 PackBits, 2 zlib */
    int32_t rleThreshold; /* percent */
    int32_t copies;
    uint8_t reserved76[129];
    char jobName[128]; /* need not be terminated inside the field */
    uint8_t reserved333[3];
    int32_t headMove;
    int32_t reserved340;
    int32_t uniDirectional;
    int32_t dumpEnabled;
    int32_t writerFlag2;
    int32_t whitePrinting;
    int32_t blackBackground;
    int32_t colourMultiPass;
    int32_t doublePrinting;
    int32_t lineOption;
    int32_t filmMode;
} ImgJobParams;

/* Print mode part of the settings (84 bytes at offset 24). Fields marked "at open" are computed
   by the engine in its copy; callers leave them zero. */
typedef struct PrintModeRecord {
    int32_t whiteInk;
    int32_t whiteInkVersion;
    int32_t whiteMode;
    int32_t reserved36;
    int32_t outlineRadius1;
    int32_t outlineRadius2;
    int32_t modeValue48;
    int32_t whiteBlendLevel;
    int32_t maskIndex;
    int32_t headerValue60;
    int32_t highlightLevel;
    int32_t whiteAmountScaled; /* at open */
    int32_t maskFloor;         /* at open */
    int32_t whiteLayers;       /* at open */
    int32_t whiteness;
    int32_t maskCeilingIndex;
    int32_t whiteVariant;
    int32_t channelCapacity; /* at open */
    int32_t whiteReduction;
    int32_t ecoMode;
    int32_t shortMaskList;
} PrintModeRecord;

/* Host description written into the page header (76 bytes at offset 1788). */
typedef struct SystemInfoBlock {
    int32_t kind;
    int32_t version1;
    int32_t version2;
    int32_t version3;
    uint8_t os[4]; /* product-type bit, major, minor, 0 */
    char processorBrand[48];
    uint16_t totalPhysicalMiB;
    uint16_t availablePhysicalMiB;
    uint16_t availableVirtualMiB;
    uint8_t padding[2];
} SystemInfoBlock;

/* The resolution pair of the settings. horizontalClass: HVQ9_HORIZONTAL_1200 doubles every dot
   across (1200 dots per inch), any other value prints 600. verticalCode: the output lines per band
   line, HVQ9_VERTICAL_600 one, HVQ9_VERTICAL_1200 two, HVQ9_VERTICAL_900 one and two in turn. */
enum {
    HVQ9_HORIZONTAL_600 = 0,
    HVQ9_HORIZONTAL_1200 = 3,
    HVQ9_VERTICAL_600 = 0,
    HVQ9_VERTICAL_1200 = 3,
    HVQ9_VERTICAL_900 = 4
};

/* Settings of one page (1864 bytes), passed by pointer; the engine changes only its copy. */
typedef struct ImgProcessSettings {
    int32_t horizontalClass;
    int32_t verticalCode;
    int32_t qualityVariant;
    int32_t autoFixedLimit;
    int32_t outputArrangement;
    int32_t applyAutoSetting;
    PrintModeRecord printMode;
    int32_t keyColourOn;
    uint8_t keyColour[4]; /* red, green, blue, unused */
    int32_t keyTolerance;
    int32_t chromaLevel;
    int32_t toneLevel;
    int32_t improveLevel;
    int32_t whiteColourPause;
    int32_t headerValue136;
    int32_t twoLayerWhite;
    int32_t headerValue144;
    int32_t balanceC;
    int32_t balanceM;
    int32_t balanceY;
    int32_t balanceK;
    int32_t inkVolumeComplement;
    char calibrationPath[260];
    char lutPath[260];
    char improvePath[260];
    int32_t inkLimitPercent;
    int32_t reserved952;
    int32_t halftoneType;
    int32_t rasterCalibrate;
    float inkLimitDivisor;
    int32_t reserved968;
    int32_t colourOff;
    int32_t transferMode;
    char transferPath[260];
    int32_t solidSeparation;
    int32_t rasterMode;
    int32_t rasterWidth;
    int32_t rasterRows;
    char rasterPath[260];
    int32_t customHalftone;
    char customHalftonePath[260];
    int32_t channelValue1;
    int32_t channelValue2;
    SystemInfoBlock systemInfo;
} ImgProcessSettings;

/* Band header (40 bytes): the fields of a device-independent bitmap header. Only biWidth
   (pixels) and biHeight (rows, positive) are read. */
typedef struct BandInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BandInfoHeader;

/* Every byte the engine produces leaves through this callback: data, length, the caller's
   context, padFlag (1: pad to a multiple of 4), stream (0 spool, 1 to 3 temporary) and flush
   (1: copy the temporary stream into stream 0; data and length unused). Negative = failure. */
typedef int32_t (*WriteCallback)(const void* data, uint32_t length, void* context, int32_t padFlag,
                                 int32_t stream, int32_t flush);

/* Engine handle: an address; 0 and -1 are both invalid. */
typedef struct ImgProcessParam ImgProcessParam;
/* Transfer-file handle made on an engine handle: an address; 0 and -1 are both invalid. */
typedef struct ImgTransFileParam ImgTransFileParam;

#define ZN_INVALID_HANDLE ((ImgProcessParam*)(intptr_t)-1)
#define ZN_INVALID_TRANS_HANDLE ((ImgTransFileParam*)(intptr_t)-1)

ImgProcessParam* OpenZNImgProcessParam(ImgJobParams job, const ImgProcessSettings* settings,
                                       int32_t pageWidth, void* context, WriteCallback callback,
                                       int32_t* error);
int32_t ZNImgProcess(ImgProcessParam* handle, const uint8_t* rgbRows, const BandInfoHeader* header,
                     int32_t firstLine, int32_t lineOption, int32_t solidSeparation);
int32_t ZNImgProcess_RGBA(ImgProcessParam* handle, const uint8_t* rgbaRows,
                          const BandInfoHeader* header, int32_t firstLine, int32_t lineOption,
                          int32_t solidSeparation);
int32_t ZNEndPage(ImgProcessParam* handle, int32_t lineOption);
int32_t CloseZNImgProcessParam(ImgProcessParam* handle);
int32_t GetInfoVersion(void);

ImgTransFileParam* OpenZNMakeTransFileParam(ImgProcessParam* handle, int32_t width, int32_t value1,
                                            int32_t value2, int32_t* error);
int32_t ZNMakeTransFile(ImgTransFileParam* handle, const uint8_t* rgbRows,
                        const BandInfoHeader* header, int32_t firstLine);
int32_t CloseZNMakeTransFileParam(ImgTransFileParam* handle);

#ifdef __cplusplus
}
#endif

#endif /* HVQ9IMGPRCS_H */
