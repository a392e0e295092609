// Every command built so far, in the Com, Lpt and uni families: the bytes that reach the printer and the
// result. One table of rows, run once per family.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RavoPrinterDll.h"
#include "command_rows.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

struct Row {
  const char* stem;
  const char* call;
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  int (*uni)(int);
  const char* bytes;
};

#define ROW(stem, args, bytes)                         \
  Row{#stem,                                           \
      #stem #args,                                     \
      [](unsigned short p) { return Com##stem args; }, \
      [](unsigned short p) { return Lpt##stem args; }, \
      [](int p) { return uni##stem args; },            \
      bytes},
const Row rows[] = {RAVO_COMMAND_ROWS(ROW)};
#undef ROW

// The commands whose bytes differ in one family: what that family's member sends after the common bytes.
struct FamilyDifference {
  const char* family;
  const char* stem;
  const char* extra;
};
constexpr FamilyDifference differences[] = {
    {"uni", "selectCutPagerModerAndCutPager", " 00"},  // GS V m: the unified member adds a zero byte
};

std::string bytes_in(const char* family, const Row& row) {
  std::string bytes = row.bytes;
  for (const FamilyDifference& d : differences)
    if (std::strcmp(d.family, family) == 0 && std::strcmp(d.stem, row.stem) == 0) bytes += d.extra;
  return bytes;
}

// One family: how it reaches the printer line, and how a row is called in it.
struct Family {
  const char* name;
  int (*open)(PrinterLine&);  // the id it gets
  int (*close)(int);
  int (*call)(const Row&, int id);
  bool serial;  // on the serial line, else on the parallel one
};

const Family families[] = {
    {"Com", [](PrinterLine& line) { return OpenComA(line.port_name(), 9600); }, CloseCom,
     [](const Row& row, int id) { return row.com(static_cast<unsigned short>(id)); }, true},
    {"Lpt", [](PrinterLine& line) { return OpenLptA(line.port_name()); }, CloseLpt,
     [](const Row& row, int id) { return row.lpt(static_cast<unsigned short>(id)); }, false},
    {"uni", [](PrinterLine& line) { return uniOpenCom(line.port_name(), 9600); }, uniClose,
     [](const Row& row, int id) { return row.uni(id); }, true},
    {"uni over LPT", [](PrinterLine& line) { return uniOpenLpt(line.port_name()); }, uniClose,
     [](const Row& row, int id) { return row.uni(id); }, false},
};

class CommandBytes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serial->ready() && parallel->ready()); }
  PrinterLine& line_of(const Family& family) { return family.serial ? *serial : *parallel; }
  std::unique_ptr<PrinterLine> serial = serial_line(0), parallel = parallel_line(0);
};

TEST_F(CommandBytes, EveryCommandSendsItsBytesInEveryFamily) {
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    PrinterLine& line = line_of(family);
    ASSERT_EQ(family.open(line), 1);
    const char* family_name = std::strncmp(family.name, "uni", 3) == 0 ? "uni" : family.name;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.call);
      const std::string bytes = bytes_in(family_name, row);
      const int length = static_cast<int>(hex(bytes).size());
      EXPECT_EQ(family.call(row, 1), length);
      EXPECT_EQ(to_hex(line.receive_all(30)), bytes);
      EXPECT_EQ(family.call(row, 0), length) << "0 names the most recent port";
      EXPECT_EQ(to_hex(line.receive_all(30)), bytes);
    }
    EXPECT_EQ(family.close(1), 1);
  }
}

TEST_F(CommandBytes, AnUnknownPortSendsNothingAndGivesTheWritersZero) {
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    PrinterLine& line = line_of(family);
    ASSERT_EQ(family.open(line), 1);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.call);
      EXPECT_EQ(family.call(row, 2), 0);
    }
    EXPECT_EQ(to_hex(line.receive_all(50)), "");
    EXPECT_EQ(family.close(1), 1);
    for (const Row& row : rows) EXPECT_EQ(family.call(row, 0), 0) << row.call << ": with nothing open";
  }
}

}  // namespace
