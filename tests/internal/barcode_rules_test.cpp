// A job's barcode data against each symbology's rules: rows the printer takes, with the bytes sent, and
// rows refused with nothing added. Check digits in the comments are worked by hand: weights 3, 1, 3, ...
// from the digit left of the check digit leftwards, and the digit that makes the sum a multiple of 10.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/barcode_rules.h"
#include "hex.h"

namespace {

using ravo::api::append_barcode;
using ravo::api::barcode_appended;
using ravo::api::barcode_refused;
using ravo::api::Symbology;
using ravo::testing::to_hex;
using Bytes = std::vector<std::uint8_t>;

constexpr int UPCA = static_cast<int>(Symbology::upca);
constexpr int UPCE = static_cast<int>(Symbology::upce);
constexpr int EAN13 = static_cast<int>(Symbology::ean13);
constexpr int EAN8 = static_cast<int>(Symbology::ean8);
constexpr int CODE39 = static_cast<int>(Symbology::code39);
constexpr int ITF = static_cast<int>(Symbology::itf);
constexpr int CODABAR = static_cast<int>(Symbology::codabar);
constexpr int CODE93 = static_cast<int>(Symbology::code93);
constexpr int CODE128 = static_cast<int>(Symbology::code128);

struct TakenRow {
  int symbology;
  std::string data;
  std::string sent;  // the data bytes after GS k m n; empty: the data as given
};

const TakenRow taken_rows[] = {
    /*  0*/ {UPCA, "03600029145", ""},      // 11 digits: the printer adds the check digit
    /*  1*/ {UPCA, "036000291452", ""},     // 0+6+0+2+1+5 = 14, x3 = 42; 3+0+0+9+4 = 16; 58 -> 2
    /*  2*/ {UPCA, "012345678905", ""},     // 0+2+4+6+8+0 = 20, x3 = 60; 1+3+5+7+9 = 25; 85 -> 5
    /*  3*/ {UPCE, "654321", ""},           // the 6-digit body alone: number system and check digit implied
    /*  4*/ {UPCE, "0654321", ""},          // number system 0 and the body
    /*  5*/ {UPCE, "06543217", ""},         // ends 1: 0 65100 00432; 0+5+0+0+4+2 = 11, x3 = 33; 6+1+0+0+3 = 10; 43 -> 7
    /*  6*/ {UPCE, "04252614", ""},         // ends 1: 0 42100 00526; 13 x3 = 39; 4+1+0+0+2 = 7; 46 -> 4
    /*  7*/ {UPCE, "01234531", ""},         // ends 3: 0 12300 00045; 7 x3 = 21; 1+3+0+0+4 = 8; 29 -> 1
    /*  8*/ {UPCE, "01234543", ""},         // ends 4: 0 12340 00005; 11 x3 = 33; 1+3+0+0+0 = 4; 37 -> 3
    /*  9*/ {UPCE, "01234572", ""},         // ends 5-9: 0 12345 00007; 13 x3 = 39; 1+3+5+0+0 = 9; 48 -> 2
    /* 10*/ {UPCE, "01234505", ""},         // ends 0: 0 12000 00345; 0+2+0+0+3+5 = 10, x3 = 30; 1+0+0+0+4 = 5; 35 -> 5
    /* 11*/ {EAN13, "400638133393", ""},    // 12 digits: the printer adds the check digit
    /* 12*/ {EAN13, "4006381333931", ""},   // 0+6+8+3+3+3 = 23, x3 = 69; 4+0+3+1+3+9 = 20; 89 -> 1
    /* 13*/ {EAN13, "5901234123457", ""},   // 9+1+3+1+3+5 = 22, x3 = 66; 5+0+2+4+2+4 = 17; 83 -> 7
    /* 14*/ {EAN13, "0000000000000", ""},   // sum 0 -> check digit 0, not 10
    /* 15*/ {EAN8, "9638507", ""},          // 7 digits: the printer adds the check digit
    /* 16*/ {EAN8, "96385074", ""},         // 9+3+5+7 = 24, x3 = 72; 6+8+0 = 14; 86 -> 4
    /* 17*/ {EAN8, "55123457", ""},         // 5+1+3+5 = 14, x3 = 42; 5+2+4 = 11; 53 -> 7
    /* 18*/ {CODE39, "CODE 39-$/+%.", ""},  // every kind of character the symbology has
    /* 19*/ {CODE39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", ""},
    /* 20*/ {CODE39, "*ABC-1*", "ABC-1"},  // start/stop given: left to the printer, which adds its own
    /* 21*/ {CODE39, "Z", ""},             // one character is a symbol
    /* 22*/ {ITF, "12", ""},               // the shortest: one pair
    /* 23*/ {ITF, "1234567890", ""},
    /* 24*/ {CODABAR, "A40156B", ""},                           // start A, stop B
    /* 25*/ {CODABAR, "C-$:/.+0D", ""},                         // every non-digit data character
    /* 26*/ {CODABAR, "a123d", ""},                             // lower-case start/stop, as printers take them
    /* 27*/ {CODABAR, "D1A", ""},                               // start and stop need not match; one data character
    /* 28*/ {CODE93, "Code 93\x01\x7F", ""},                    // any 7-bit byte, controls and DEL included
    /* 29*/ {CODE128, "No. 123", "{BNo. 123"},                  // no code set given: {B in front
    /* 30*/ {CODE128, "{BNo. 123", ""},                         // code set B given: sent as given
    /* 31*/ {CODE128, "{AABC\x01\x1F_", ""},                    // set A: upper case and controls
    /* 32*/ {CODE128, "{C123456", "{C\x0C\x22\x38"},            // set C: three pairs, a byte each
    /* 33*/ {CODE128, "{C12{B3", "{C\x0C{B3"},                  // a switch after whole pairs, then one B character
    /* 34*/ {CODE128, "{C{112345678", "{C{1\x0C\x22\x38\x4E"},  // FNC1 first in set C: a GS1-128 start
    /* 35*/ {CODE128, "{1abc", "{B{1abc"},                      // FNC1 without a code set: still {B in front
    /* 36*/ {CODE128, "{B{{x", ""},                             // {{ is a '{' in set B
    /* 37*/ {CODE128, "{{x", "{B{{x"},                          // ... also when {B is put in front
    /* 38*/ {CODE128, "{AAB{Sa", ""},                           // a shift lends one set B character to set A
    /* 39*/ {CODE128, "{Bab{S\x01", ""},                        // ... and one set A character to set B
    /* 40*/ {CODE128, "{A{2{3{4X", ""},                         // FNC2-4 in set A
    /* 41*/ {CODE128, "{Bx\x7F", ""},                           // DEL is in set B
    /* 42*/ {CODE128, "{C12{A", "{C\x0C{A"},                    // a trailing switch: harmless, the pair is the symbol
    /* 43*/ {CODE128, "{C0099", std::string("{C\x00\x63", 4)},  // 00 is a NUL byte, sent all the same
    /* 44*/ {CODE128, "{Bab{C1234{Bc", "{Bab{C\x0C\x22{Bc"},    // pairs packed in set C alone
};

TEST(BarcodeRules, TakenDataAreSentInTheFormWithALengthByte) {
  for (std::size_t i = 0; i < std::size(taken_rows); ++i) {
    const TakenRow& row = taken_rows[i];
    const std::string sent = row.sent.empty() ? row.data : row.sent;
    // What the job held before stays: ESC @, then GS k m n and the data.
    Bytes expected = {
        0x1B, 0x40, 0x1D, 0x6B, static_cast<std::uint8_t>(65 + row.symbology), static_cast<std::uint8_t>(sent.size())};
    for (const char c : sent) expected.push_back(static_cast<std::uint8_t>(c));
    Bytes out = {0x1B, 0x40};
    EXPECT_EQ(append_barcode(row.symbology, row.data.c_str(), out), barcode_appended) << "row " << i;
    EXPECT_EQ(to_hex(out), to_hex(expected)) << "row " << i;
  }
}

struct RefusedRow {
  int symbology;
  std::string data;
};

const RefusedRow refused_rows[] = {
    /*  0*/ {UPCA, "036000291453"},   // check digit 3, should be 2
    /*  1*/ {UPCA, "0360002914"},     // 10 digits
    /*  2*/ {UPCA, "0360002914522"},  // 13 digits
    /*  3*/ {UPCA, "0360002914A"},    // a letter
    /*  4*/ {UPCA, ""},
    /*  5*/ {UPCE, "06543218"},      // check digit 8, should be 7
    /*  6*/ {UPCE, "01234532"},      // ends 3: check digit 1 (taken row 7), not 2
    /*  7*/ {UPCE, "1654321"},       // number system 1: not taken
    /*  8*/ {UPCE, "16543217"},      // ... nor with a check digit
    /*  9*/ {UPCE, "65432"},         // 5 digits
    /* 10*/ {UPCE, "036000291452"},  // the UPC-A form some printers convert: not taken
    /* 11*/ {UPCE, "65432a"},
    /* 12*/ {EAN13, "4006381333932"},   // check digit 2, should be 1
    /* 13*/ {EAN13, "40063813339"},     // 11 digits
    /* 14*/ {EAN13, "40063813339311"},  // 14 digits
    /* 15*/ {EAN13, "40063813 3393"},   // a space
    /* 16*/ {EAN13, "0000000000001"},   // sum 0: the check digit is 0
    /* 17*/ {EAN8, "96385075"},         // check digit 5, should be 4
    /* 18*/ {EAN8, "963850"},           // 6 digits
    /* 19*/ {EAN8, "963850741"},        // 9 digits
    /* 20*/ {CODE39, "abc"},            // no lower case in CODE39
    /* 21*/ {CODE39, "*ABC"},           // '*' at one end only
    /* 22*/ {CODE39, "ABC*"},
    /* 23*/ {CODE39, "AB*C"},  // '*' inside the data
    /* 24*/ {CODE39, "**"},    // start and stop around nothing
    /* 25*/ {CODE39, "*"},
    /* 26*/ {CODE39, ""},
    /* 27*/ {CODE39, "A_B"},  // not one of the 43
    /* 28*/ {ITF, "123"},     // odd count
    /* 29*/ {ITF, ""},
    /* 30*/ {ITF, "12a4"},
    /* 31*/ {CODABAR, "40156"},    // no start/stop
    /* 32*/ {CODABAR, "A40156"},   // no stop
    /* 33*/ {CODABAR, "40156B"},   // no start
    /* 34*/ {CODABAR, "AB"},       // nothing between start and stop
    /* 35*/ {CODABAR, "A12B34B"},  // a start/stop character inside
    /* 36*/ {CODABAR, "E123E"},    // E is no start/stop character
    /* 37*/ {CODABAR, "A12*4B"},   // * is not a data character
    /* 38*/ {CODE93, ""},
    /* 39*/ {CODE93, "caf\xC3\xA9"},     // bytes above 7F
    /* 40*/ {CODE128, "{B"},             // a code set and nothing in it
    /* 41*/ {CODE128, "{C12345"},        // an odd digit at the end of set C
    /* 42*/ {CODE128, "{C1{B23"},        // ... and before a switch
    /* 43*/ {CODE128, "{C12AB"},         // letters in set C
    /* 44*/ {CODE128, "{C12{S3"},        // no shift in set C
    /* 45*/ {CODE128, "{C{{"},           // no '{' in set C
    /* 46*/ {CODE128, "{Aabc"},          // no lower case in set A
    /* 47*/ {CODE128, "{A{{"},           // no '{' in set A
    /* 48*/ {CODE128, "{B\x01"},         // no controls in set B
    /* 49*/ {CODE128, "{Bab{"},          // a '{' that begins nothing
    /* 50*/ {CODE128, "{Bab{X"},         // no such special character
    /* 51*/ {CODE128, "{X12"},           // no such code set; {B in front makes it {B{X12
    /* 52*/ {CODE128, "{Bab{S"},         // a shift with nothing after it
    /* 53*/ {CODE128, "{Bab{S{1"},       // a shift takes a plain character
    /* 54*/ {CODE128, "{AAB{S\x01"},     // A-to-B shift to a control character, which set B lacks
    /* 55*/ {CODE128, "{Bab{Sa"},        // B-to-A shift to a lower-case letter, which set A lacks
    /* 56*/ {CODE128, "{Bcaf\xC3\xA9"},  // bytes above 7F
};

TEST(BarcodeRules, RefusedDataAddNothing) {
  for (std::size_t i = 0; i < std::size(refused_rows); ++i) {
    const RefusedRow& row = refused_rows[i];
    Bytes out = {0x1B, 0x40};
    EXPECT_EQ(append_barcode(row.symbology, row.data.c_str(), out), barcode_refused) << "row " << i;
    EXPECT_EQ(to_hex(out), "1B 40") << "row " << i;
  }
}

// A few rows byte for byte, written out as the printer's documentation would.
TEST(BarcodeRules, ExactBytes) {
  struct Row {
    int symbology;
    const char* data;
    const char* bytes;
  };
  const Row rows[] = {
      // EAN-13 without its check digit: m = 43, n = 0C, the twelve digits as given
      {EAN13, "400638133393", "1D 6B 43 0C 34 30 30 36 33 38 31 33 33 33 39 33"},
      // UPC-A with its check digit: m = 41, n = 0C
      {UPCA, "036000291452", "1D 6B 41 0C 30 33 36 30 30 30 32 39 31 34 35 32"},
      // CODE39 with '*': m = 45, the '*' left out, n counts what is sent
      {CODE39, "*AB1*", "1D 6B 45 03 41 42 31"},
      // CODE128 without a code set: m = 49, {B (7B 42) in front, n = 2 + 3
      {CODE128, "a1B", "1D 6B 49 05 7B 42 61 31 42"},
      // CODABAR: m = 47
      {CODABAR, "A1B", "1D 6B 47 03 41 31 42"},
      // UPC-E body: m = 42; ITF: m = 46; CODE93: m = 48; EAN-8: m = 44
      {UPCE, "654321", "1D 6B 42 06 36 35 34 33 32 31"},
      {ITF, "12", "1D 6B 46 02 31 32"},
      {CODE93, "a", "1D 6B 48 01 61"},
      {EAN8, "9638507", "1D 6B 44 07 39 36 33 38 35 30 37"},
  };
  for (const Row& row : rows) {
    Bytes out;
    EXPECT_EQ(append_barcode(row.symbology, row.data, out), barcode_appended) << row.data;
    EXPECT_EQ(to_hex(out), row.bytes) << row.data;
  }
}

// n is one byte: 255 bytes sent at most, a CODE128's {B included.
TEST(BarcodeRules, TheLengthByteBoundsTheData) {
  Bytes out;
  EXPECT_EQ(append_barcode(CODE93, std::string(255, 'A').c_str(), out), barcode_appended);
  EXPECT_EQ(out.size(), 4u + 255u);
  EXPECT_EQ(out[3], 0xFF);
  out.clear();
  EXPECT_EQ(append_barcode(CODE93, std::string(256, 'A').c_str(), out), barcode_refused);
  EXPECT_EQ(append_barcode(ITF, std::string(256, '1').c_str(), out), barcode_refused);
  EXPECT_EQ(append_barcode(CODE39, ("*" + std::string(255, 'A') + "*").c_str(), out), barcode_refused);
  EXPECT_TRUE(out.empty());
  // 253 + {B fits, 254 + {B does not
  EXPECT_EQ(append_barcode(CODE128, std::string(253, 'a').c_str(), out), barcode_appended);
  EXPECT_EQ(out.size(), 4u + 255u);
  EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + 6)), "1D 6B 49 FF 7B 42");
  out.clear();
  EXPECT_EQ(append_barcode(CODE128, std::string(254, 'a').c_str(), out), barcode_refused);
  EXPECT_EQ(append_barcode(CODE128, ("{C" + std::string(254, '1')).c_str(), out), barcode_refused);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(append_barcode(CODE128, ("{C" + std::string(252, '1')).c_str(), out), barcode_appended);
  EXPECT_EQ(out[3], 2 + 126) << "a byte for each pair";
}

TEST(BarcodeRules, UnknownSymbologiesAndNullDataAreRefused) {
  Bytes out = {0x1B, 0x40};
  for (const int symbology : {-1, 9, 65, 73})  // 65...73 are the printer's m, not symbologies
    EXPECT_EQ(append_barcode(symbology, "012345678905", out), barcode_refused) << symbology;
  EXPECT_EQ(append_barcode(EAN13, nullptr, out), barcode_refused);
  EXPECT_EQ(to_hex(out), "1B 40");
}

// Many barcodes into one job: each appended after the last.
TEST(BarcodeRules, BarcodesFollowOneAnother) {
  Bytes out;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(append_barcode(ITF, "12", out), barcode_appended);
  ASSERT_EQ(out.size(), 600u);
  for (std::size_t at = 0; at < out.size(); at += 6)
    ASSERT_EQ(to_hex(Bytes(out.begin() + at, out.begin() + at + 6)), "1D 6B 46 02 31 32") << at;
}

}  // namespace
