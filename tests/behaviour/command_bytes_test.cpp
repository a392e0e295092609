// Every command, in the Com, Lpt and uni families: the bytes that reach the printer and the result. One
// table of rows per kind of command, run once per family.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RavoPrinterDll.h"
#include "command_rows.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

// How one row is called in each family.
struct Members {
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  int (*uni)(int);
};

#define MEMBERS(stem, args)                                                                           \
  Members {                                                                                           \
    [](unsigned short p) { return Com##stem args; }, [](unsigned short p) { return Lpt##stem args; }, \
        [](int p) { return uni##stem args; }                                                          \
  }

struct Row {
  const char* stem;
  const char* call;
  Members members;
  const char* bytes;
};
#define ROW(stem, args, bytes) Row{#stem, #stem #args, MEMBERS(stem, args), bytes},
const Row rows[] = {RAVO_COMMAND_ROWS(ROW)};
#undef ROW

// The commands with caller data or several writes: their whole byte stream and their own results.
struct DataRow {
  const char* call;
  Members members;
  std::string bytes;
  int result;
  int unknown_port_result;
};
#define ROW(stem, args, bytes, result, unknown) DataRow{#stem #args, MEMBERS(stem, args), bytes, result, unknown},
const DataRow data_rows[] = {RAVO_DATA_COMMAND_ROWS(ROW)};
#undef ROW

struct RefusedRow {
  const char* call;
  Members members;
  int result;
};
#define ROW(stem, args, result) RefusedRow{#stem #args, MEMBERS(stem, args), result},
const RefusedRow refused_rows[] = {RAVO_REFUSED_COMMAND_ROWS(ROW)};
#undef ROW
#undef MEMBERS

// The commands whose bytes differ in one family: what that family's member sends after the common bytes.
struct FamilyDifference {
  const char* family;
  const char* stem;
  const char* extra;
};
constexpr FamilyDifference differences[] = {
    {"uni", "selectCutPagerModerAndCutPager", " 00"},  // GS V m: the unified member adds a zero byte
};

// One family: how it reaches the printer line; its prefix chooses the member of a row it calls.
struct Family {
  const char* name;
  const char* prefix;
  int (*open)(PrinterLine&);  // the id it gets
  int (*close)(int);
  bool serial;  // on the serial line, else on the parallel one
};

int call(const Family& family, const Members& members, int id) {
  if (std::strcmp(family.prefix, "Com") == 0) return members.com(static_cast<unsigned short>(id));
  if (std::strcmp(family.prefix, "Lpt") == 0) return members.lpt(static_cast<unsigned short>(id));
  return members.uni(id);
}

std::string bytes_in(const Family& family, const Row& row) {
  std::string bytes = row.bytes;
  for (const FamilyDifference& d : differences)
    if (std::strcmp(d.family, family.prefix) == 0 && std::strcmp(d.stem, row.stem) == 0) bytes += d.extra;
  return bytes;
}

const Family families[] = {
    {"Com", "Com", [](PrinterLine& line) { return OpenComA(line.port_name(), 9600); }, CloseCom, true},
    {"Lpt", "Lpt", [](PrinterLine& line) { return OpenLptA(line.port_name()); }, CloseLpt, false},
    {"uni", "uni", [](PrinterLine& line) { return uniOpenCom(line.port_name(), 9600); }, uniClose, true},
    {"uni over LPT", "uni", [](PrinterLine& line) { return uniOpenLpt(line.port_name()); }, uniClose, false},
};

class CommandBytes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serial->ready() && parallel->ready()); }
  PrinterLine& line_of(const Family& family) { return family.serial ? *serial : *parallel; }

  // Opens the family's port as id 1, runs the body on it, and closes it again.
  template <class Body>
  void in_every_family(Body body) {
    for (const Family& family : families) {
      SCOPED_TRACE(family.name);
      PrinterLine& line = line_of(family);
      ASSERT_EQ(family.open(line), 1);
      body(family, line);
      EXPECT_EQ(family.close(1), 1);
    }
  }

  std::unique_ptr<PrinterLine> serial = serial_line(0), parallel = parallel_line(0);
};

// What one call sent, read by the count of bytes it should have sent: no wait for silence after a call that
// sent what it should. A byte too many stays in the line and shows at the start of the next read (or at the
// end of the family), a byte too few leaves the read short. After a wrong read the line is drained, so that
// one wrong command is reported once and not in every row after it.
std::string receive_expected(PrinterLine& line, const std::string& bytes) {
  const std::string got = to_hex(line.receive(hex(bytes).size()));
  if (got != bytes) line.receive_all(30);
  return got;
}

TEST_F(CommandBytes, EveryCommandSendsItsBytesInEveryFamily) {
  in_every_family([](const Family& family, PrinterLine& line) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.call);
      const std::string bytes = bytes_in(family, row);
      const int length = static_cast<int>(hex(bytes).size());
      EXPECT_EQ(call(family, row.members, 1), length);
      EXPECT_EQ(receive_expected(line, bytes), bytes);
      EXPECT_EQ(call(family, row.members, 0), length) << "0 names the most recent port";
      EXPECT_EQ(receive_expected(line, bytes), bytes);
    }
    EXPECT_EQ(to_hex(line.receive_all(30)), "") << "bytes beyond the last command's";
  });
}

TEST_F(CommandBytes, CommandsWithCallerDataSendTheirWholeStreamInEveryFamily) {
  in_every_family([](const Family& family, PrinterLine& line) {
    for (const DataRow& row : data_rows) {
      SCOPED_TRACE(row.call);
      EXPECT_EQ(call(family, row.members, 1), row.result);
      EXPECT_EQ(receive_expected(line, row.bytes), row.bytes);
    }
    EXPECT_EQ(to_hex(line.receive_all(30)), "") << "bytes beyond the last command's";
  });
}

TEST_F(CommandBytes, RefusedCallsSendNothing) {
  in_every_family([](const Family& family, PrinterLine& line) {
    for (const RefusedRow& row : refused_rows) {
      SCOPED_TRACE(row.call);
      EXPECT_EQ(call(family, row.members, 1), row.result);
    }
    EXPECT_EQ(to_hex(line.receive_all(50)), "");
  });
}

TEST_F(CommandBytes, AnUnknownPortSendsNothingAndGivesTheWritersZero) {
  in_every_family([](const Family& family, PrinterLine& line) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.call);
      EXPECT_EQ(call(family, row.members, 2), 0);
    }
    for (const DataRow& row : data_rows) {  // or the command's own failure code
      SCOPED_TRACE(row.call);
      EXPECT_EQ(call(family, row.members, 2), row.unknown_port_result);
    }
    EXPECT_EQ(to_hex(line.receive_all(50)), "");
  });
  for (const Family& family : families)
    for (const Row& row : rows)
      EXPECT_EQ(call(family, row.members, 0), 0) << family.name << ", " << row.call << ": with nothing open";
}

// uniprintBarcode, a uni member alone: the form with a length byte counts its data in that one byte.
TEST_F(CommandBytes, UniPrintBarcodeSendsNothingThePrinterWouldReadAsCommands) {
  const std::string pulse = "\x1B\x70\x01\x19\xFA";  // ESC p 1 25 250: pulse the cash drawer
  char* data_261 = text_of(std::string(5, '1') + pulse + std::string(251, '1'));  // n would be 05
  char* counted_by_its_first_byte = text_of("\x05" + pulse);
  in_every_family([&](const Family& family, PrinterLine& line) {
    if (std::strcmp(family.prefix, "uni") != 0) return;
    EXPECT_EQ(uniprintBarcode(1, 73, data_261), -1);
    // 73 - 256 has the low byte 49 but is below 6: no length byte would be sent, and the printer would take
    // the first data byte for it.
    EXPECT_EQ(uniprintBarcode(1, 73 - 256, counted_by_its_first_byte), -1);
    EXPECT_EQ(to_hex(line.receive_all(50)), "");
    // What fits goes out in both forms.
    EXPECT_EQ(uniprintBarcode(1, 73, text_of(std::string(255, '1'))), 255);
    EXPECT_EQ(to_hex(line.receive(4 + 255)), joined({"1D 6B 49 FF", repeated("31", 255)}));
    EXPECT_EQ(uniprintBarcode(1, 4, text_of("12345678")), 9);
    EXPECT_EQ(to_hex(line.receive(3 + 9)), "1D 6B 04 31 32 33 34 35 36 37 38 00");
    EXPECT_EQ(to_hex(line.receive_all(30)), "");
  });
}

}  // namespace
