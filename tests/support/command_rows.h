#pragma once
// Every command, one call or more each, with the bytes it must send. The expected bytes are written out
// from the printer's command set, not taken from the library's own table; the arguments are chosen to show
// that each is sent as its low byte, with nothing carried into its neighbour. Each test program expands the
// rows into calls through the families it tests (the rows use the names of ravo::testing unqualified).
//
// RAVO_COMMAND_ROWS: X(stem, (p, arguments...), "bytes"), fixed commands; the result is the byte count.

#include <climits>

#include "caller_data.h"

// clang-format off
#define RAVO_COMMAND_ROWS(X)                                                                                           \
  /* 1*/ X(initializePrinter, (p), "1B 40")                                                                            \
  /* 2*/ X(printAndFeedLine, (p), "0A")                                                                                \
  /* 3*/ X(PrintAndCarriageReturn, (p), "0D")                                                                          \
  /* 4*/ X(selectFont, (p, 7), "1B 4D 07") /* no value is refused or corrected */                                      \
  /* 5*/ X(selectCharacterSize, (p, 0x11), "1D 21 11")                                                                 \
  /* 6*/ X(selectOrCancelBoldModel, (p, 1), "1B 45 01")                                                                \
  /* 7*/ X(selectOrCancelBoldModel, (p, 256), "1B 45 00") /* low 8 bits only */                                        \
  /* 8*/ X(selectOrCancelUnderlineModel, (p, 2), "1B 2D 02")                                                           \
  /* 9*/ X(selectOrCancelDoubelPrintModel, (p, 1), "1B 47 01")                                                         \
  /*10*/ X(selectOrCancelInvertPrintModel, (p, 1), "1D 42 01")                                                         \
  /*11*/ X(selectOrCancelCW90, (p, 1), "1B 56 01")                                                                     \
  /*12*/ X(selectOrCancelConvertPrintModel, (p, 1), "1B 7B 01")                                                        \
  /*13*/ X(selectCharacterCodePage, (p, 16), "1B 74 10")                                                               \
  /*14*/ X(selectInternationalCharacterSets, (p, 15), "1B 52 0F")                                                      \
  /*15*/ X(selectChineseCharModel, (p), "1C 26") /* two bytes, no argument */                                          \
  /*16*/ X(CancelChineseCharModel, (p), "1C 2E")                                                                       \
  /*17*/ X(selectOrCancelChineseCharDoubleWH, (p, 1), "1C 57 01")                                                      \
  /*18*/ X(selectOrCancelChineseCharUnderLineModel, (p, 2), "1C 2D 02")                                                \
  /*19*/ X(setChineseCharacterModel, (p, 0x8C), "1C 21 8C")                                                            \
  /*20*/ X(setChineseCharLeftAndRightSpace, (p, 3, 260), "1C 53 03 04") /* nothing carried between bytes */            \
  /*21*/ X(setCharRightSpace, (p, 5), "1B 20 05")                                                                      \
  /*22*/ X(selectPrintModel, (p, 0x1B8), "1B 21 B8")                                                                   \
  /*23*/ X(selectPrintModel, (p, -1), "1B 21 FF")                  /* two's-complement low byte */                     \
  /*24*/ X(selectCutPagerModerAndCutPager, (p, 0x101), "1D 56 01") /* the uni member adds a 00 */                      \
  /* layout and feeding */                                                                                             \
  /*25*/ X(selectAlignment, (p, 0x101), "1B 61 01")                                                                    \
  /*26*/ X(setLeftSpace, (p, 300, 0), "1D 4C 2C 00") /* nothing carried into nH */                                     \
  /*27*/ X(setPrintAreaWidth, (p, -1, 0x1FF), "1D 57 FF FF")                                                           \
  /*28*/ X(setAbsolutePrintPosition, (p, 0x190, 2), "1B 24 90 02")                                                     \
  /*29*/ X(setRelativeHorizontalPrintPosition, (p, -24, -1), "1B 5C E8 FF") /* a move left, as two bytes */            \
  /*30*/ X(horizontalPositioning, (p), "09")                                                                           \
  /*31*/ X(setHorizontalAndVerticalMoveUnit, (p, 180, 360), "1D 50 B4 68")                                             \
  /*32*/ X(setLineSpaceing, (p, 286), "1B 33 1E")                                                                      \
  /*33*/ X(setDefultLineSpacing, (p), "1B 32")                                                                         \
  /*34*/ X(printAndFeed, (p, -56), "1B 4A C8")                                                                         \
  /*35*/ X(printAndFeedForward, (p, 256), "1B 64 00")                                                                  \
  /*36*/ X(printAndBackStandardmodel, (p), "0C")                                                                       \
  /*37*/ X(selectCutPagerModerAndCutPager2, (p, 66, 0x10A), "1D 56 42 0A") /* mode B, feed 10 and cut */               \
  /*38*/ X(selectCutPagerModerAndCutPager2, (p, 65, 3), "1D 56 41 03")     /* the caller's mode, not a fixed 42 */     \
  /* page mode */                                                                                                      \
  /*39*/ X(selectPageModel, (p), "1B 4C")                                                                              \
  /*40*/ X(selectStandardModel, (p), "1B 53")                                                                          \
  /*41*/ X(selectPrintDirectionUnderPageModel, (p, 0x103), "1B 54 03")                                                 \
  /*42*/ X(setPrintAreaUnderPageModel, (p, 0, 0, 0, 0, 0x80, 0x01, 0xE8, 0x03), "1B 57 00 00 00 00 80 01 E8 03")       \
  /*43*/ X(setPrintAreaUnderPageModel, (p, 256, -1, 513, 2, 1, 0, INT_MAX, INT_MIN),                                   \
           "1B 57 00 FF 01 02 01 00 FF 00") /* eight bytes, each on its own */                                         \
  /*44*/ X(setAbsolutePositionUnderPageModel, (p, 0x1F4, 1), "1D 24 F4 01")                                            \
  /*45*/ X(setVerticalRelativePositionUnderPageModel, (p, -10, -1), "1D 5C F6 FF")                                     \
  /*46*/ X(printByPagemodel, (p), "1B 0C")                                                                             \
  /*47*/ X(canclePrintDataByPagemodel, (p), "18")                                                                      \
  /* peripherals and status */                                                                                         \
  /*48*/ X(creatCashboxContorlPulse, (p, 0, 25, 250), "1B 70 00 19 FA")                                                \
  /*49*/ X(creatCashboxContorlPulse, (p, 0x101, 25, 300), "1B 70 01 19 2C")                                            \
  /*50*/ X(openCashboxRealtime, (p, 0, 5), "10 14 01 00 05") /* the function byte is always 01 */                      \
  /*51*/ X(openCashboxRealtime, (p, -255, 261), "10 14 01 01 05")                                                      \
  /*52*/ X(printerOrderBuzzingHint, (p, 3, 0x209), "1B 42 03 09")                                                      \
  /*53*/ X(printerOrderBuzzingAndWarningLight, (p, 3, 2, 1), "1B 43 03 02 01") /* the arguments keep their order */    \
  /*54*/ X(allowOrForbidPressButton, (p, 0), "1B 63 35 00")                                                            \
  /*55*/ X(selectPrintTransducerOutPutPageOutSignal, (p, 0x10F), "1B 63 33 0F")                                        \
  /*56*/ X(selectPrintTransducerStopPrint, (p, -254), "1B 63 34 02")                                                   \
  /*57*/ X(selectPrinter, (p, 0x201), "1B 3D 01")                                                                      \
  /*58*/ X(returnState, (p, 0x101), "1D 72 01")                                                                        \
  /*59*/ X(sendRealtimestatus, (p, 1), "10 04 01")                                                                     \
  /*60*/ X(sendRealtimestatus, (p, 260), "10 04 04")                                                                   \
  /*61*/ X(requestRealtimeForPrint, (p, 2), "10 05 02")                                                                \
  /*62*/ X(openOrCloseAutoReturnPrintState, (p, 0x1FF), "1D 61 FF")                                                    \
  /* macros, user characters, hexadecimal dump */                                                                      \
  /*63*/ X(cancelUserDefinedCharacters, (p, 0x141), "1B 3F 41")                                                        \
  /*64*/ X(selectOrCancleCustomChar, (p, 257), "1B 25 01")                                                             \
  /*65*/ X(startOrStopMacrodeFinition, (p), "1D 3A")                                                                   \
  /*66*/ X(executeMacrodeCommand, (p, 2, 10, 1), "1D 5E 02 0A 01")                                                     \
  /*67*/ X(executeMacrodeCommand, (p, 258, -1, 0x100), "1D 5E 02 FF 00")                                               \
  /*68*/ X(executePrintDataSaveByTransformToHex, (p), "1D 28 41 02 00 00 01")                                          \
  /* barcode settings */                                                                                               \
  /*69*/ X(setBarcodeHeight, (p, 162), "1D 68 A2")                                                                     \
  /*70*/ X(setBarcodeHeight, (p, 418), "1D 68 A2") /* 0x1A2 */                                                         \
  /*71*/ X(setBarcodeWidth, (p, -253), "1D 77 03")                                                                     \
  /*72*/ X(selectHRICharacterPrintPosition, (p, 0x102), "1D 48 02")                                                    \
  /*73*/ X(selectHRIFont, (p, 1), "1D 66 01")                                                                          \
  /* two-dimensional symbols: the QR Code short form, the full form elsewhere */                                       \
  /*74*/ X(SetsTheSizeOfTheQRCodeSymbolModule, (p, 0x106), "1D 28 6B 30 67 06")                                        \
  /*75*/ X(SetsTheErrorCorrectionLevelForQRCodeSymbol, (p, 49), "1D 28 6B 30 69 31") /* not mapped */                  \
  /*76*/ X(PrintsTheQRCodeSymbolDataInTheSymbolStorageArea, (p), "1D 28 6B 30 81")                                     \
  /*77*/ X(TransmitsTheSizeOfTheSymbolDataInTheSymbolStorageAreaQRCode, (p), "1D 28 6B 03 00 31 52 30")                \
  /*78*/ X(SetsTheNumberOfColumnsOfTheDataAreaForPDF417, (p, 0x103), "1D 28 6B 03 00 30 41 03")                        \
  /*79*/ X(SetsTheNumberOfRowsOfTheDataAreaForPDF417, (p, -1), "1D 28 6B 03 00 30 42 FF")                              \
  /*80*/ X(SetsTheModuleWidthOfPDF417, (p, 3), "1D 28 6B 03 00 30 43 03")                                              \
  /*81*/ X(SetsTheModuleHeightForPDF417, (p, 0x205), "1D 28 6B 03 00 30 44 05")                                        \
  /*82*/ X(SetsTheErrorCorrectionLevelForPDF417, (p, 0x131, 258), "1D 28 6B 04 00 30 45 31 02")                        \
  /*83*/ X(SpecifiesOrCancelsVariousPDF417SymbolOptions, (p, 1), "1D 28 6B 03 00 30 46 01")                            \
  /*84*/ X(PrintsThePDF417SymbolDataInTheSymbolStorageArea, (p), "1D 28 6B 03 00 30 51 30")                            \
  /*85*/ X(TransmitsTheSizeOfTheSymbolDataInTheSymbolStorageAreaPDF417, (p), "1D 28 6B 03 00 30 52 30")                \
  /*86*/ X(SpecifiesTheModeForMaxiCodeSymbol, (p, 0x132), "1D 28 6B 03 00 32 41 32")                                   \
  /*87*/ X(PrintsTheMaxiCodeSymbolDataInTheSymbolStorageArea, (p), "1D 28 6B 03 00 32 51 30")                          \
  /*88*/ X(TransmitsTheSizeOfTheEncodedSymbolDataInTheSymbolStorageAreaMaxiCode, (p), "1D 28 6B 03 00 32 52 30")       \
  /* stored pictures */                                                                                                \
  /*89*/ X(printBmpInFLASH, (p, 1, 3), "1C 70 01 03")                                                                  \
  /*90*/ X(printBmpInFLASH, (p, 257, -253), "1C 70 01 03")                                                             \
  /*91*/ X(printDownLoadBmp, (p, 0x103), "1D 2F 03")
// clang-format on

// RAVO_DATA_COMMAND_ROWS: X(stem, (p, arguments...), bytes, result, result on an unknown port), the commands
// that carry caller data or write several times. bytes is everything the printer receives, all writes
// together; the data buffers hold more than the command may take where that shows it takes no more.
// clang-format off
#define RAVO_DATA_COMMAND_ROWS(X)                                                                                      \
  /* 1*/ X(setHorizontalmovementPosition, (p, data_of("08 10 18"), 3), "1B 44 08 10 18 00", 6, 0)                      \
  /* 2*/ X(setHorizontalmovementPosition, (p, nullptr, 0), "1B 44 00", 3, 0) /* no list needed for none */             \
  /* 3*/ X(setHorizontalmovementPosition, (p, data_of("08 00 10"), 2), "1B 44 08 00 00", 5, 0) /* a 00 tab too */      \
  /* 4*/ X(defineuserDefinedCharacters, (p, 0x41, 0x141, data_of(joined({"0C", repeated("81", 36), "FF"})), 37),       \
           joined({"1B 26 03 41 41 0C", repeated("81", 36)}), 42, 0) /* one character 12 dots wide */                  \
  /* 5*/ X(defineuserDefinedCharacters, (p, 1, 2, nullptr, 0), "1B 26 03 01 02", 5, 0)                                 \
  /* 6*/ X(StoresSymbolDataInThePDF417SymbolStorageArea, (p, 13, 0, text_of("0123456789"), 10),                        \
           "1D 28 6B 0D 00 30 50 30 30 31 32 33 34 35 36 37 38 39", 18, 0)                                             \
  /* 7*/ X(StoresSymbolDataInThePDF417SymbolStorageArea, (p, 0, 0, text_of("0123456789"), 10),                         \
           "1D 28 6B 00 00 30 50 30 30 31 32 33 34 35 36 37 38 39", 18, 0) /* pL as given, not corrected */            \
  /* 8*/ X(StoresSymbolDataInItheMaxiCodeSymbolStorageArea, (p, 0x106, 0x100, data_of("41 42 43 44"), 3),              \
           "1D 28 6B 06 00 32 50 30 41 42 43", 11, 0)                                                                  \
  /* 9*/ X(selectBmpModel, (p, 33, 2, 0, data_of("01 02 03 04 05 06 07 08")), /* 24-dot: three bytes a column */       \
           "1B 2A 21 02 00 01 02 03 04 05 06", 11, 0)                                                                  \
  /*10*/ X(selectBmpModel, (p, 0, 0, 1, data_of(repeated("AA", 257))),                                                 \
           joined({"1B 2A 00 00 01", repeated("AA", 256)}), 261, 0)                                                    \
  /*11*/ X(selectBmpModel, (p, 1, 3, 0, data_of("80 40 20 10")), "1B 2A 01 03 00 80 40 20", 8, 0)                      \
  /*12*/ X(selectBmpModel, (p, 32, 0, 0, data_of("")), "1B 2A 20 00 00", 5, 0)                                         \
  /*13*/ X(PrintbarCodes, (p, text_of("012345678905"), text_of(""), 65, 3, 162, 1, 2),                                 \
           "1B 40 1B 61 01 1D 48 02 1D 77 03 1D 68 A2 1D 6B 41 0C 30 31 32 33 34 35 36 37 38 39 30 35 0A 0A 1B 40 00", \
           1, -1)                                                                                                      \
  /*14*/ X(PrintbarCodes, (p, text_of("123"), text_of("Ab"), 4, 0x102, 418, 0x101, -1), /* a length byte, no NUL */    \
           "1B 40 1B 61 01 1D 48 FF 1D 77 02 1D 68 A2 1D 6B 04 03 31 32 33 41 62 0A 0A 1B 40 00", 1, -1)               \
  /*15*/ X(PrintbarCodes, (p, text_of(std::string(200, '7')), text_of(std::string(33, 'z')), 73, 2, 80, 0, 0),         \
           joined({"1B 40 1B 61 00 1D 48 00 1D 77 02 1D 68 50 1D 6B 49 C8", repeated("37", 200), repeated("7A", 33),   \
                   "0A 0A 1B 40 00"}),                                                                                 \
           1, -1) /* the longest texts it takes */                                                                     \
  /*16*/ X(TwobarCodes, (p, text_of("HELLO"), 6, 2, 1),                                                                \
           "1B 40 0A 1D 28 6B 30 67 06 1D 28 6B 30 69 50 1D 28 6B 30 80 06 00 48 45 4C 4C 4F 00 "                      \
           "1D 28 6B 30 81 1B 4A FA 1D 56 01",                                                                         \
           1, -1)                                                                                                      \
  /*17*/ X(TwobarCodes, (p, text_of(""), 0x103, 1, 0), /* the NUL alone is stored */                                   \
           "1B 40 0A 1D 28 6B 30 67 03 1D 28 6B 30 69 49 1D 28 6B 30 80 01 00 00 1D 28 6B 30 81 1B 4A C8", 1, -1)      \
  /*18*/ X(TwobarCodes, (p, text_of(std::string(300, 'A')), 4, 3, -1),                                                 \
           joined({"1B 40 0A 1D 28 6B 30 67 04 1D 28 6B 30 69 51 1D 28 6B 30 80 2D 01", repeated("41", 300),           \
                   "00 1D 28 6B 30 81 1B 4A FA 1D 56 01"}),                                                            \
           1, -1) /* n = 301 */                                                                                        \
  /*19*/ X(TwobarCodes, (p, text_of("1"), 1, 0, 0),                                                                    \
           "1B 40 0A 1D 28 6B 30 67 01 1D 28 6B 30 69 48 1D 28 6B 30 80 02 00 31 00 1D 28 6B 30 81 1B 4A C8", 1, -1)   \
  /*20*/ X(TwobarCodes, (p, text_of("X"), 6, 4, 1), "1B 40 0A 1D 28 6B 30 67 06", -100, -1) /* after one write */      \
  /*21*/ X(TwobarCodes, (p, text_of("X"), 6, -1, 1), "1B 40 0A 1D 28 6B 30 67 06", -100, -1)
// clang-format on

// RAVO_REFUSED_COMMAND_ROWS: X(stem, (p, arguments...), result), calls refused with nothing sent: their input
// would overrun the command or be read beyond the caller's data. Where a row gives a length, its buffer holds
// a single byte.
// clang-format off
#define RAVO_REFUSED_COMMAND_ROWS(X)                                                                                   \
  /* 1*/ X(setHorizontalmovementPosition, (p, data_of("08"), -1), 0)                                                   \
  /* 2*/ X(setHorizontalmovementPosition, (p, data_of("08"), 204798), 0)  /* one more than fits */                     \
  /* 3*/ X(setHorizontalmovementPosition, (p, data_of("08"), INT_MAX), 0) /* not wrapped into a small count */         \
  /* 4*/ X(setHorizontalmovementPosition, (p, nullptr, 1), 0)                                                          \
  /* 5*/ X(defineuserDefinedCharacters, (p, 0x41, 0x41, data_of("0C"), -5), 0)                                         \
  /* 6*/ X(defineuserDefinedCharacters, (p, 0x41, 0x41, data_of("0C"), 204796), 0)                                     \
  /* 7*/ X(defineuserDefinedCharacters, (p, 0x41, 0x41, nullptr, 37), 0)                                               \
  /* 8*/ X(StoresSymbolDataInThePDF417SymbolStorageArea, (p, 4, 0, data_of("41"), -1), 0)                              \
  /* 9*/ X(StoresSymbolDataInThePDF417SymbolStorageArea, (p, 0xFC, 0x1F, data_of("41"), 204793), 0)                    \
  /*10*/ X(StoresSymbolDataInItheMaxiCodeSymbolStorageArea, (p, 4, 0, nullptr, 1), 0)                                  \
  /*11*/ X(StoresSymbolDataInItheMaxiCodeSymbolStorageArea, (p, 4, 0, data_of("41"), INT_MAX), 0)                      \
  /*12*/ X(selectBmpModel, (p, 2, 1, 0, data_of("FF")), -1) /* a mode the command does not have */                     \
  /*13*/ X(selectBmpModel, (p, 48, 1, 0, data_of("FF")), -1)                                                           \
  /*14*/ X(selectBmpModel, (p, 256, 1, 0, data_of("FF")), -1) /* the whole argument decides: 256 is no mode 0 */       \
  /*15*/ X(selectBmpModel, (p, 2, 1, 0, nullptr), -1)         /* the mode is checked first */                          \
  /*16*/ X(selectBmpModel, (p, 0, 256, 0, data_of("FF")), 0)  /* the length bytes would say 0 */                       \
  /*17*/ X(selectBmpModel, (p, 33, -1, 0, data_of("FF")), 0)                                                           \
  /*18*/ X(selectBmpModel, (p, 1, 0, 256, data_of("FF")), 0)                                                           \
  /*19*/ X(selectBmpModel, (p, 0, 0, 0, nullptr), 0)                                                                   \
  /*20*/ X(PrintbarCodes, (p, nullptr, text_of(""), 73, 2, 80, 0, 0), -1)                                              \
  /*21*/ X(PrintbarCodes, (p, text_of("1"), nullptr, 73, 2, 80, 0, 0), -1)                                             \
  /*22*/ X(PrintbarCodes, (p, text_of(std::string(201, '1')), text_of(""), 73, 2, 80, 0, 0), -1)                       \
  /*23*/ X(PrintbarCodes, (p, text_of("1"), text_of(std::string(201, 'x')), 73, 2, 80, 0, 0), -1)                      \
  /*24*/ X(PrintbarCodes, (p, text_of(std::string(200, '1')), text_of(std::string(34, 'x')), 73, 2, 80, 0, 0), -1)     \
  /*25*/ X(TwobarCodes, (p, nullptr, 6, 2, 1), -1)                                                                     \
  /*26*/ X(TwobarCodes, (p, nullptr, 6, 9, 1), -1) /* the data are checked before the first write */                   \
  /*27*/ X(TwobarCodes, (p, text_of(std::string(65535, 'A')), 6, 2, 1), -1) /* the store length would wrap */
// clang-format on

// end of the rows
