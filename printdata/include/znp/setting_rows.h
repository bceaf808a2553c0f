// The printer settings, one row each: where the private DEVMODE keeps it, its default and range,
// the page control that shows it, the image-settings record field it fills, the engine fields it
// reaches and the page-configuration field the print data carries it in. The rows are only
// tokens, so that the driver (DEVMODE defaults, both fillers of the image-settings record, the
// engine records, the settings page's load, store and reset) and the engine's print-data writer
// (the page configuration) walk the same rows without one depending on the other. The driver's
// side, the forms and checks the columns name, is drvcommon/printer_settings.h.
//
// A row is an X-macro entry, so that each reader names only the columns it needs:
//   name      the setting; also its member of the page's selections and of the page model
//   devmode   its field in namespace dm (a 1-byte field is read and written as a byte)
//   def, low, high   default and range, as the user sees the value (ink volume 1 to 10, the
//             tolerance 0 to 50, however the DEVMODE stores them)
//   check     how an out-of-range DEVMODE value is read (SettingCheck)
//   control   kind and id (in settings_page::ctl) of the page control; an advanced setting has
//             its index in the advanced dialog's record instead
//   record    its member of ImageSettingsRecord
//   form      how the DEVMODE stores the value (SettingForm); the engine takes that form too
//   engine    the engine-record members it is copied to, in parentheses; the first is the one
//             the page configuration reads
//   printData its PageConfig member, in parentheses (what the print data carries)
//
// Adding a setting: give it a DEVMODE field, a record field and, when it reaches the engine,
// the engine member and the PageConfig member; then one row here and its control in the page's
// template.
#pragma once

// X(name, devmode, def, low, high, check, kind, control, record, form, engine, printData)
#define HVQ9_PAGE_SETTINGS(X)                                                                   \
    X(inkVersion, kWhiteInkVersion, 1, 0, 1, kClamp, kCombo, kInkVersionCombo, whiteInkVersion, \
      kSame, (&PrintModeRecord::whiteInkVersion), (whiteInkVersion))                            \
    X(eco, kEco, 0, 0, 1, kClamp, kSecondRadio, kModeEcoRadio, eco, kSame,                      \
      (&PrintModeRecord::ecoMode), (ecoMode))                                                   \
    X(highlight, kHighlight, 5, 1, 13, kRecordDefault, kSlider, kHighlightSlider, highlight,    \
      kSame, (&PrintModeRecord::highlightLevel), (highlightLevel))                              \
    X(maskLevel, kMaskLevel, 3, 1, 5, kZeroDefault, kSlider, kMaskSlider, maskLevel, kSame,     \
      (&PrintModeRecord::maskIndex), (maskIndex))                                               \
    X(inkVolume, kInkVolumeInverted, 10, 1, 10, kClamp, kSlider, kInkVolumeSlider, inkVolume,   \
      kTenMinus, (&ImgProcessSettings::inkVolumeComplement), (inkVolumeComplement))             \
    X(doublePrinting, kDoublePrinting, 1, 0, 3, kClamp, kSlider, kDoublePrintingSlider,         \
      doublePrinting, kSame, (&ImgJobParams::doublePrinting), (doublePrinting))                 \
    X(twoLayer, kTwoLayerWhite, 0, 0, 1, kClamp, kCheck, kTwoLayerCheck, twoLayerWhite, kSame,  \
      (&ImgProcessSettings::twoLayerWhite), (twoLayerWhite))                                    \
    X(twoLayerInterval, kTwoLayerInterval, 20, 0, 60, kClamp, kSlider, kTwoLayerIntervalSlider, \
      twoLayerInterval, kSame, (&ImgProcessSettings::headerValue144), (headerValue144))         \
    X(pause, kPause, 0, 0, 1, kClamp, kCheck, kPauseCheck, pause, kSame,                        \
      (&ImgProcessSettings::whiteColourPause), (whiteColourPause))                              \
    X(pauseInterval, kPauseInterval, 20, 0, 60, kClamp, kSlider, kPauseIntervalSlider,          \
      pauseInterval, kSame, (&ImgProcessSettings::headerValue136), (headerValue136))            \
    X(blackBackground, kBlackBackground, 0, 0, 1, kClamp, kCheck, kBlackBackgroundCheck,        \
      blackBackground, kSame, (&ImgJobParams::blackBackground), (blackBackground))              \
    X(multiPass, kMultiPass, 0, 0, 1, kClamp, kCheck, kMultiPassCheck, multiPass, kSame,        \
      (&ImgJobParams::colourMultiPass), (colourMultiPass))

// The settings of the advanced dialog: the page keeps them in the dialog's record, in the
// DEVMODE's form. `reset`: whether the page's Default button restores the default.
// X(name, devmode, def, low, high, index, reset, record, form, engine, printData)
#define HVQ9_ADVANCED_SETTINGS(X)                                                                  \
    X(transparentOn, kTransparentOn, 0, 0, 1, 5, true, transparentOn, kSame,                       \
      (&ImgProcessSettings::keyColourOn), (keyColourOn))                                           \
    X(transparentColour, kTransparentColour, 0, 0, 0xFFFFFF, 7, true, transparentColour, kSame,    \
      (&ImgProcessSettings::keyColour), (keyColour))                                               \
    X(tolerance, kTolerancePlusOne, 30, 0, 50, 11, true, tolerance, kPlusOne,                      \
      (&ImgProcessSettings::keyTolerance), (keyTolerance))                                         \
    X(chokeWidth, kChokeWidth, 2, 0, 10, 12, true, chokeWidth, kSame,                              \
      (&PrintModeRecord::outlineRadius1, &PrintModeRecord::outlineRadius2), (outlineRadius1))      \
    X(minWhiteness, kMinWhiteness, 1, 0, 6, 13, true, minWhiteness, kSame,                         \
      (&PrintModeRecord::maskCeilingIndex), (maskCeilingIndex))                                    \
    X(saturation, kSaturation, 5, 0, 40, 14, true, saturation, kSame,                              \
      (&ImgProcessSettings::chromaLevel), (chromaLevel))                                           \
    X(brightness, kBrightness, 5, 0, 40, 15, true, brightness, kSame,                              \
      (&ImgProcessSettings::toneLevel), (toneLevel))                                               \
    X(contrast, kContrast, 5, 0, 40, 16, true, contrast, kSame,                                    \
      (&ImgProcessSettings::improveLevel), (improveLevel))                                         \
    X(balanceC, kBalanceC, 0, -5, 5, 17, true, balance[0], kSame, (&ImgProcessSettings::balanceC), \
      (balanceC))                                                                                  \
    X(balanceM, kBalanceM, 0, -5, 5, 18, true, balance[1], kSame, (&ImgProcessSettings::balanceM), \
      (balanceM))                                                                                  \
    X(balanceY, kBalanceY, 0, -5, 5, 19, true, balance[2], kSame, (&ImgProcessSettings::balanceY), \
      (balanceY))                                                                                  \
    X(balanceK, kBalanceK, 0, -5, 5, 20, true, balance[3], kSame, (&ImgProcessSettings::balanceK), \
      (balanceK))                                                                                  \
    X(uniDirectional, kUniDirectional, 0, 0, 1, 21, false, uniDirectional, kSame,                  \
      (&ImgJobParams::uniDirectional), (uniDirectional))

// What the advanced dialog keeps for itself: the transparent-colour list position and the
// custom colour. They reach no record.
// X(name, devmode, def, index)
#define HVQ9_ADVANCED_KEPT(X)                    \
    X(transparentIndex, kTransparentIndex, 0, 6) \
    X(customSelected, kCustomSelected, 0, 8)     \
    X(customDefined, kCustomDefined, 0, 9)       \
    X(customColour, kCustomColour, 0, 10)

// The engine's own values the page configuration takes as they are: set by the driver from
// the ink mode, the resolution, the platen height, the film flag and the advanced block, not
// from one setting. X(engine, printData)
#define HVQ9_ENGINE_PRINT_DATA(X)                                \
    X(&ImgJobParams::inkMode, inkMode)                           \
    X(&ImgJobParams::platenHeightSet, platenHeightSet)           \
    X(&ImgJobParams::platenHeightIndex, platenHeightIndex)       \
    X(&ImgJobParams::compressMode, compressMode)                 \
    X(&ImgJobParams::rleThreshold, rleThreshold)                 \
    X(&ImgJobParams::copies, copies)                             \
    X(&ImgJobParams::headMove, headMove)                         \
    X(&ImgJobParams::dumpEnabled, dumpEnabled)                   \
    X(&ImgJobParams::writerFlag2, writerFlag2)                   \
    X(&ImgJobParams::whitePrinting, whitePrinting)               \
    X(&ImgJobParams::lineOption, lineOption)                     \
    X(&ImgJobParams::filmMode, filmMode)                         \
    X(&ImgProcessSettings::horizontalClass, horizontalClass)     \
    X(&ImgProcessSettings::verticalCode, verticalCode)           \
    X(&ImgProcessSettings::qualityVariant, qualityVariant)       \
    X(&ImgProcessSettings::autoFixedLimit, autoFixedLimit)       \
    X(&ImgProcessSettings::outputArrangement, outputArrangement) \
    X(&ImgProcessSettings::halftoneType, halftoneType)           \
    X(&ImgProcessSettings::colourOff, colourOff)                 \
    X(&ImgProcessSettings::channelValue1, slotMask)              \
    X(&ImgProcessSettings::channelValue2, dropSizeMask)          \
    X(&PrintModeRecord::whiteInk, whiteInk)                      \
    X(&PrintModeRecord::whiteMode, whiteMode)                    \
    X(&PrintModeRecord::headerValue60, headerValue60)            \
    X(&PrintModeRecord::whiteness, whiteness)                    \
    X(&PrintModeRecord::whiteVariant, whiteVariant)              \
    X(&PrintModeRecord::whiteReduction, whiteReduction)          \
    X(&PrintModeRecord::shortMaskList, shortMaskList)

// The members of a parenthesised column, and the first of them.
#define HVQ9_COLUMN(...) __VA_ARGS__
#define HVQ9_FIRST(first, ...) first
