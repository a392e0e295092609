#pragma once
// Every command built so far, one call each, with the bytes it must send. The expected bytes are written
// out from the printer's command set, not taken from the library's own table. X(stem, (p, arguments...),
// "bytes") is expanded by each test program into calls through the families it tests.

#define RAVO_COMMAND_ROWS(X)                                                                                \
  /* 1*/ X(initializePrinter, (p), "1B 40")                                                                 \
  /* 2*/ X(printAndFeedLine, (p), "0A")                                                                     \
  /* 3*/ X(PrintAndCarriageReturn, (p), "0D")                                                               \
  /* 4*/ X(selectFont, (p, 7), "1B 4D 07") /* no value is refused or corrected */                           \
  /* 5*/ X(selectCharacterSize, (p, 0x11), "1D 21 11")                                                      \
  /* 6*/ X(selectOrCancelBoldModel, (p, 1), "1B 45 01")                                                     \
  /* 7*/ X(selectOrCancelBoldModel, (p, 256), "1B 45 00") /* low 8 bits only */                             \
  /* 8*/ X(selectOrCancelUnderlineModel, (p, 2), "1B 2D 02")                                                \
  /* 9*/ X(selectOrCancelDoubelPrintModel, (p, 1), "1B 47 01")                                              \
  /*10*/ X(selectOrCancelInvertPrintModel, (p, 1), "1D 42 01")                                              \
  /*11*/ X(selectOrCancelCW90, (p, 1), "1B 56 01")                                                          \
  /*12*/ X(selectOrCancelConvertPrintModel, (p, 1), "1B 7B 01")                                             \
  /*13*/ X(selectCharacterCodePage, (p, 16), "1B 74 10")                                                    \
  /*14*/ X(selectInternationalCharacterSets, (p, 15), "1B 52 0F")                                           \
  /*15*/ X(selectChineseCharModel, (p), "1C 26") /* two bytes, no argument */                               \
  /*16*/ X(CancelChineseCharModel, (p), "1C 2E")                                                            \
  /*17*/ X(selectOrCancelChineseCharDoubleWH, (p, 1), "1C 57 01")                                           \
  /*18*/ X(selectOrCancelChineseCharUnderLineModel, (p, 2), "1C 2D 02")                                     \
  /*19*/ X(setChineseCharacterModel, (p, 0x8C), "1C 21 8C")                                                 \
  /*20*/ X(setChineseCharLeftAndRightSpace, (p, 3, 260), "1C 53 03 04") /* nothing carried between bytes */ \
  /*21*/ X(setCharRightSpace, (p, 5), "1B 20 05")                                                           \
  /*22*/ X(selectPrintModel, (p, 0x1B8), "1B 21 B8")                                                        \
  /*23*/ X(selectPrintModel, (p, -1), "1B 21 FF") /* two's-complement low byte */                       \
  /*24*/ X(selectCutPagerModerAndCutPager, (p, 0x101), "1D 56 01") /* the uni member adds a 00 */

// end of the rows
