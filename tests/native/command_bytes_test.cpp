// Every command built so far, in the Com and Lpt families: the bytes that reach the printer and the
// result. The expected bytes are written out here from the printer's command set, not taken from the
// library's own table.

#include <gtest/gtest.h>

#include <string>

#include "RavoPrinterDll.h"
#include "pseudo_terminal.h"

namespace {

using ravo::testing::hex;
using ravo::testing::PseudoTerminal;
using ravo::testing::to_hex;

struct Row {
  const char* call;
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  const char* bytes;
};

// ROW(stem, (p, arguments...), "bytes"): one call, made through both families.
#define ROW(stem, args, bytes) \
  Row { #stem #args, [](unsigned short p) { return Com##stem args; }, [](unsigned short p) { return Lpt##stem args; }, bytes }

const Row rows[] = {
    /* 1*/ ROW(initializePrinter, (p), "1B 40"),
    /* 2*/ ROW(printAndFeedLine, (p), "0A"),
    /* 3*/ ROW(PrintAndCarriageReturn, (p), "0D"),
    /* 4*/ ROW(selectFont, (p, 7), "1B 4D 07"),  // no value is refused or corrected
    /* 5*/ ROW(selectCharacterSize, (p, 0x11), "1D 21 11"),
    /* 6*/ ROW(selectOrCancelBoldModel, (p, 1), "1B 45 01"),
    /* 7*/ ROW(selectOrCancelBoldModel, (p, 256), "1B 45 00"),  // low 8 bits only
    /* 8*/ ROW(selectOrCancelUnderlineModel, (p, 2), "1B 2D 02"),
    /* 9*/ ROW(selectOrCancelDoubelPrintModel, (p, 1), "1B 47 01"),
    /*10*/ ROW(selectOrCancelInvertPrintModel, (p, 1), "1D 42 01"),
    /*11*/ ROW(selectOrCancelCW90, (p, 1), "1B 56 01"),
    /*12*/ ROW(selectOrCancelConvertPrintModel, (p, 1), "1B 7B 01"),
    /*13*/ ROW(selectCharacterCodePage, (p, 16), "1B 74 10"),
    /*14*/ ROW(selectInternationalCharacterSets, (p, 15), "1B 52 0F"),
    /*15*/ ROW(selectChineseCharModel, (p), "1C 26"),  // two bytes, no argument
    /*16*/ ROW(CancelChineseCharModel, (p), "1C 2E"),
    /*17*/ ROW(selectOrCancelChineseCharDoubleWH, (p, 1), "1C 57 01"),
    /*18*/ ROW(selectOrCancelChineseCharUnderLineModel, (p, 2), "1C 2D 02"),
    /*19*/ ROW(setChineseCharacterModel, (p, 0x8C), "1C 21 8C"),
    /*20*/ ROW(setChineseCharLeftAndRightSpace, (p, 3, 260), "1C 53 03 04"),  // nothing carried between bytes
    /*21*/ ROW(setCharRightSpace, (p, 5), "1B 20 05"),
    /*22*/ ROW(selectPrintModel, (p, 0x1B8), "1B 21 B8"),
    /*23*/ ROW(selectPrintModel, (p, -1), "1B 21 FF"),  // two's-complement low byte
};

class CommandBytes : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      CloseCom(0);
      CloseLpt(0);
    }
  }
  PseudoTerminal serial, parallel;
};

TEST_F(CommandBytes, EveryCommandSendsItsBytesInBothFamilies) {
  ASSERT_EQ(OpenComA(const_cast<char*>(serial.device().c_str()), 9600), 1);
  ASSERT_EQ(OpenLptA(const_cast<char*>(parallel.device().c_str())), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const auto expected = hex(row.bytes);
    const int length = static_cast<int>(expected.size());
    EXPECT_EQ(row.com(1), length);
    EXPECT_EQ(to_hex(serial.receive_all(20)), row.bytes);
    EXPECT_EQ(row.com(0), length) << "0 names the most recent serial port";
    EXPECT_EQ(to_hex(serial.receive_all(20)), row.bytes);
    EXPECT_EQ(row.lpt(1), length);
    EXPECT_EQ(to_hex(parallel.receive_all(20)), row.bytes);
  }
}

TEST_F(CommandBytes, AnUnknownPortSendsNothingAndGivesTheWritersZero) {
  ASSERT_EQ(OpenComA(const_cast<char*>(serial.device().c_str()), 9600), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.com(2), 0);
    EXPECT_EQ(row.lpt(1), 0);
  }
  EXPECT_EQ(to_hex(serial.receive_all(50)), "");
}

}  // namespace
