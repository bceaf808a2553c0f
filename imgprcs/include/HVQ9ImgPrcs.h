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
    int32_t inkMode;           /* 0 colour, 1 white only, 2 colour and white, 3 black only */
    char platenName[36];       /* 1 to 32 characters */
    int32_t platenValues[4];   /* width, height, x offset, y offset in 1/600 inch */
    int32_t platenHeightSet;   /* nonzero: the platen-height record is written */
    int32_t platenHeightIndex; /* platen height index (its low byte) */
    int32_t compressMode;      /* 0 none, 1 PackBits, 2 zlib */
    int32_t rleThreshold;    /* percent a PackBits row must save to be used (99 from the driver) */
    int32_t copies;          /* number of copies; the print data caps it at 999 */
    uint8_t reserved76[129]; /* zero */
    char jobName[128];       /* document name; need not be terminated inside the field */
    uint8_t reserved333[3];  /* zero */
    int32_t headMove;        /* head move mode, 0 or 1 */
    int32_t reserved340;     /* zero */
    int32_t uniDirectional;  /* nonzero: uni-directional printing */
    int32_t dumpEnabled;     /* 1: checksum records and the dump file */
    int32_t writerFlag2;     /* driver-flags record byte 9 */
    int32_t whitePrinting;   /* nonzero: white layers are printed (ink modes 1 and 2) */
    int32_t blackBackground; /* nonzero: the garment's background is black */
    int32_t colourMultiPass; /* nonzero: colour multiple-pass printing */
    int32_t doublePrinting;  /* double-printing level 0 to 3 */
    int32_t lineOption;      /* nonzero: the second raster code set; passed again with every band */
    int32_t filmMode;        /* 0 garment on a platen; nonzero film (2 from the driver) */
} ImgJobParams;

/* Print mode part of the settings (84 bytes at offset 24). Fields marked "at open" are computed
   by the engine in its copy; callers leave them zero. */
typedef struct PrintModeRecord {
    int32_t whiteInk;          /* nonzero: five planes (K, Y, C, M, white) */
    int32_t whiteInkVersion;   /* 0 or 1: the "_W0"/"_W1" colour table; page header value */
    int32_t whiteMode;         /* 1 "WCMY", 2 "WCMYK", 3 "WCMY_OFF" tables; the white method */
    int32_t reserved36;        /* not read */
    int32_t outlineRadius1;    /* white-outline cutter radius; page header value */
    int32_t outlineRadius2;    /* second white-outline cutter radius */
    int32_t modeValue48;       /* 1 from the driver; copied into every channel output */
    int32_t whiteBlendLevel;   /* 0 to 40: blend between the calibration table's white curves */
    int32_t maskIndex;         /* page header value (driver settings byte 21) */
    int32_t headerValue60;     /* page header value (driver settings byte 22) */
    int32_t highlightLevel;    /* 1 to 13: the white amount table; page header value */
    int32_t whiteAmountScaled; /* at open: whiteness scaled to the channel capacity */
    int32_t maskFloor;         /* at open: the lower of mask ceiling and whiteness, scaled */
    int32_t whiteLayers;       /* at open, from the white pass table */
    int32_t whiteness;         /* white ink amount in percent of one layer (400 standard) */
    int32_t maskCeilingIndex;  /* index into the mask ceiling list; page header value */
    int32_t whiteVariant;      /* 0 to 4: white pass variant key */
    int32_t channelCapacity;   /* at open, from the white pass table */
    int32_t whiteReduction;    /* nonzero: white amounts reduced to 0.95 (1 from the driver) */
    int32_t ecoMode;           /* nonzero: eco white amounts; page header value */
    int32_t shortMaskList;     /* nonzero: the three-step mask ceiling list; the fast-mode record */
} PrintModeRecord;

/* Host description written into the page header (76 bytes at offset 1788). */
typedef struct SystemInfoBlock {
    int32_t kind;              /* host kind (its low byte is written) */
    int32_t version1;          /* packed file versions, one byte each of major.minor.build.rev */
    int32_t version2;          /* second packed version */
    int32_t version3;          /* third packed version */
    uint8_t os[4];             /* product-type bit, major, minor, 0 */
    char processorBrand[48];   /* processor brand string */
    uint16_t totalPhysicalMiB; /* total physical memory */
    uint16_t availablePhysicalMiB; /* available physical memory */
    uint16_t availableVirtualMiB;  /* available virtual memory */
    uint8_t padding[2];            /* zero */
} SystemInfoBlock;

/* Settings of one page (1864 bytes), passed by pointer; the engine changes only its copy. */
typedef struct ImgProcessSettings {
    int32_t horizontalClass;      /* 3: 1200 dots per inch across; 0: 600 */
    int32_t verticalCode;         /* 0: 600 lines per inch, 4: 900, other (3 written): 1200 */
    int32_t qualityVariant;       /* 0, 1 or 2; page header value */
    int32_t autoFixedLimit;       /* 1: the AutoSetting file's fixed ink-limit pair is used as is */
    int32_t outputArrangement;    /* 0 no preview, 1 preview first, 2 preview after the dot count */
    int32_t applyAutoSetting;     /* nonzero: the AutoSetting file is applied at open */
    PrintModeRecord printMode;    /* the print mode, above */
    int32_t keyColourOn;          /* nonzero: the key colour is knocked out */
    uint8_t keyColour[4];         /* red, green, blue, unused */
    int32_t keyTolerance;         /* knock-out tolerance, a distance in RGB units */
    int32_t chromaLevel;          /* 0 off, 1 to 40: chroma adjustment level */
    int32_t toneLevel;            /* 0 off, 1 to 40: tone-curve level */
    int32_t improveLevel;         /* 0 off, 1 to 40: improve-curve level */
    int32_t whiteColourPause;     /* nonzero: white and colour printed as separate passes */
    int32_t headerValue136;       /* pause interval between white and colour (page header) */
    int32_t twoLayerWhite;        /* nonzero: two white layers */
    int32_t headerValue144;       /* interval between the two white layers (page header) */
    int32_t balanceC;             /* colour balance -5 to +5, a line of the gamma file */
    int32_t balanceM;             /* colour balance of magenta */
    int32_t balanceY;             /* colour balance of yellow */
    int32_t balanceK;             /* colour balance of black */
    int32_t inkVolumeComplement;  /* 10 minus the ink-volume level; scales the ink limit */
    char calibrationPath[260];    /* calibration table (".znc") */
    char lutPath[260];            /* colour LUT (".znl") */
    char improvePath[260];        /* improve table (".znia"); empty: none */
    int32_t inkLimitPercent;      /* total ink limit, 0 to 400 percent (180 from the driver) */
    int32_t reserved952;          /* set to 0 by the AutoSetting step */
    int32_t halftoneType;         /* 0 to 6 */
    int32_t rasterCalibrate;      /* nonzero: raw ink-raster rows pass the calibration curves */
    float inkLimitDivisor;        /* black plane's weight divisor in the ink limit, 1 to 1000 */
    int32_t reserved968;          /* 1 from the driver; not read */
    int32_t colourOff;            /* nonzero: the "_OFF" colour tables */
    int32_t transferMode;         /* 1: the page makes a transfer file; 2: one is applied */
    char transferPath[260];       /* transfer file */
    int32_t solidSeparation;      /* nonzero: the fixed-rule separation replaces the LUT */
    int32_t rasterMode;           /* raw ink-raster mode */
    int32_t rasterWidth;          /* raw raster width in pixels */
    int32_t rasterRows;           /* rows of the raster file */
    char rasterPath[260];         /* raster file */
    int32_t customHalftone;       /* nonzero: halftone parameters from customHalftonePath */
    char customHalftonePath[260]; /* halftone parameter file */
    int32_t channelValue1;        /* line-type mask of every channel output (0: all kept) */
    int32_t channelValue2;        /* drop-level mask of every channel output (0: all kept) */
    SystemInfoBlock systemInfo;   /* the host, for the page header */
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
