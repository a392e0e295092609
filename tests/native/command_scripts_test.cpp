// The producers of the commands that carry caller data or write several times, through the call frame with
// a writer that records each write and can fail the k-th one: what each write holds, where a job stops, and
// what it returns. The bytes of every family member are tested end to end in tests/behaviour.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "caller_data.h"
#include "commands/barcodes.h"
#include "commands/bit_image.h"
#include "commands/symbols.h"
#include "commands/tabs.h"
#include "commands/user_characters.h"
#include "frame/deliver.h"
#include "hex.h"

namespace {

using namespace ravo::testing;
using ravo::commands::Script;

// Each write separately; the k-th write (from 1) gives `fail_result` instead of its length.
struct Recorder {
  std::vector<ByteVector> writes;
  // Writes count from 1, so 0 means that no write fails.
  int fail_at = 0;
  int fail_result = 0;
};
// Shared by all tests, because record() has no argument through which a recorder could be passed.
// Each case must reset it before its call.
Recorder recorder;

// The write is stored before its result is chosen, so a failing write is listed too. The size
// after storing is the number of this write, which is compared with fail_at.
int record(int, char* data, int length) {
  recorder.writes.emplace_back(data, data + length);
  return static_cast<int>(recorder.writes.size()) == recorder.fail_at ? recorder.fail_result : length;
}

template <class Source>
int send(Script<Source> script) {
  return ravo::frame::deliver(record, 1, std::move(script));
}

std::vector<std::string> writes_as_hex() {
  std::vector<std::string> text;
  for (const ByteVector& write : recorder.writes) text.push_back(to_hex(write));
  return text;
}

// writes includes the write that fails, since the writer was handed it, and lists nothing after it
// when the job stops there.
struct ScriptCase {
  const char* what;
  std::function<int()> call;  // the producer through the frame into the recorder
  int fail_at, fail_result;
  std::vector<std::string> writes;  // what the writer was handed, write by write
  int result;
};

void run(const ScriptCase& c) {
  SCOPED_TRACE(c.what);
  // Clears the writes of the case before and sets the failure in one step. The call must come
  // next, as the comparison below reads what it recorded.
  recorder = Recorder{{}, c.fail_at, c.fail_result};
  EXPECT_EQ(c.call(), c.result);
  EXPECT_EQ(writes_as_hex(), c.writes);
}

using ravo::commands::printBarcode;
using ravo::commands::PrintbarCodes;
using ravo::commands::TwobarCodes;

const std::string ean13 = "30 31 32 33 34 35 36 37 38 39 30 35";
// The data's 12 digits are counted by the 0C in front of them. The arguments 65, 3 and 162 of the
// call below appear as 41, 03 and A2.
const std::string barcode_job =
    joined({"1B 40 1B 61 01 1D 48 02 1D 77 03 1D 68 A2 1D 6B 41 0C", ean13, "0A 0A 1B 40 00"});

// The result only tells whether anything was taken: 5 bytes of the job still give 1, while 0 and
// the negative codes all become -1.
TEST(CommandScripts, PrintbarCodesIsOneWriteWithOneOrMinusOne) {
  const auto job = [] { return send(PrintbarCodes(text_of("012345678905"), text_of(""), 65, 3, 162, 1, 2)); };
  const ScriptCase cases[] = {
      {"taken: 1, not the byte count", job, 0, 0, {barcode_job}, 1},
      {"taken in part: still 1", job, 1, 5, {barcode_job}, 1},
      {"nothing taken", job, 1, 0, {barcode_job}, -1},
      {"a network writer's socket error", job, 1, -1, {barcode_job}, -1},
      {"a network writer's unknown port", job, 1, -2, {barcode_job}, -1},
  };
  for (const ScriptCase& c : cases) run(c);
}

const std::string qr_head = "1B 40 0A 1D 28 6B 30 67 06";
const std::string qr_level = "1D 28 6B 30 69 50";
// The count 06 00, low byte first, covers the 5 letters of HELLO and the NUL after them.
const std::string qr_store = "1D 28 6B 30 80 06 00 48 45 4C 4C 4F 00";
const std::string qr_print_cut = "1D 28 6B 30 81 1B 4A FA 1D 56 01";

TEST(CommandScripts, TwobarCodesStopsAtTheFirstFailedWrite) {
  const auto job = [] { return send(TwobarCodes(text_of("HELLO"), 6, 2, 1)); };
  const std::vector<std::string> all = {qr_head, qr_level, qr_store, qr_print_cut};
  std::vector<ScriptCase> cases = {{"all four taken", job, 0, 0, all, 1}};
  // For k = 2 the writer sees the head and the level, the second write fails, and neither the data
  // nor the cut follows. Zero and a negative code both end as -1.
  for (int k = 1; k <= 4; ++k) {
    const std::vector<std::string> sent(all.begin(), all.begin() + k);
    cases.push_back({"write k takes nothing", job, k, 0, sent, -1});
    cases.push_back({"write k fails with a negative code", job, k, -1, sent, -1});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    run(cases[i]);
  }
}

// The level is checked only when its own write is due, so a bad one gives -100 with the head
// already sent. A failure of that first write ends the job earlier, with -1. Null data is refused
// before anything is sent.
TEST(CommandScripts, TwobarCodesSendsItsFirstWriteBeforeRefusingTheLevel) {
  const ScriptCase cases[] = {
      {"level 4", [] { return send(TwobarCodes(text_of("HELLO"), 6, 4, 1)); }, 0, 0, {qr_head}, -100},
      {"level INT_MIN", [] { return send(TwobarCodes(text_of("HELLO"), 6, INT_MIN, 0)); }, 0, 0, {qr_head}, -100},
      {"the first write failed first",
       [] { return send(TwobarCodes(text_of("HELLO"), 6, 4, 1)); },
       1,
       0,
       {qr_head},
       -1},
      {"null data, before any write", [] { return send(TwobarCodes(nullptr, 6, 4, 1)); }, 0, 0, {}, -1},
  };
  for (const ScriptCase& c : cases) run(c);
}

TEST(CommandScripts, TwobarCodesTakesDataUpTo65534Bytes) {
  recorder = Recorder{};
  EXPECT_EQ(ravo::frame::deliver(record, 1, TwobarCodes(text_of(std::string(65534, 'Q')), 6, 2, 0)), 1);
  ASSERT_EQ(recorder.writes.size(), 4u);
  const ByteVector& store = recorder.writes[2];
  // 65534 data bytes and the NUL make 65535, the most that two length bytes can hold. The 7 bytes
  // before them are the command and that length.
  ASSERT_EQ(store.size(), 65535u + 7);
  EXPECT_EQ(to_hex(ByteVector(store.begin(), store.begin() + 8)), "1D 28 6B 30 80 FF FF 51");  // n = 65535
  EXPECT_EQ(store[store.size() - 2], 'Q');
  EXPECT_EQ(store.back(), 0);
}

const std::string eight = "31 32 33 34 35 36 37 38";

// The command and the data are two writes, and the result is that of the second alone: 9 for eight
// characters with their NUL, 8 without it. Only the low byte of the type is sent: 0x149 goes out
// as 49, and -0x1FC, which is -508, as 04. Empty data still makes a second write, of length 0.
TEST(CommandScripts, UniPrintBarcodeSendsTheDataOnlyAfterItsCommand) {
  const auto code39 = [] { return send(printBarcode(4, text_of("12345678"))); };
  const auto code93 = [] { return send(printBarcode(73, text_of("12345678"))); };
  const ScriptCase cases[] = {
      {"6 and below: the NUL-terminated form", code39, 0, 0, {"1D 6B 04", eight + " 00"}, 9},
      {"above 6: the form with a length byte", code93, 0, 0, {"1D 6B 49 08", eight}, 8},
      {"7 is above 6", [] { return send(printBarcode(7, text_of("12345678"))); }, 0, 0, {"1D 6B 07 08", eight}, 8},
      {"6 is not", [] { return send(printBarcode(6, text_of("12345678"))); }, 0, 0, {"1D 6B 06", eight + " 00"}, 9},
      {"a wide type above 6", [] { return send(printBarcode(0x149, text_of("1"))); }, 0, 0, {"1D 6B 49 01", "31"}, 1},
      {"a wide type of 6 and below",
       [] { return send(printBarcode(-0x1FC, text_of("1"))); },
       0,
       0,
       {"1D 6B 04", "31 00"},
       2},
      {"255 data bytes, the most n can count",
       [] { return send(printBarcode(73, text_of(std::string(255, '5')))); },
       0,
       0,
       {"1D 6B 49 FF", repeated("35", 255)},
       255},
      {"long data in the NUL-terminated form, which has no length byte",
       [] { return send(printBarcode(4, text_of(std::string(300, '5')))); },
       0,
       0,
       {"1D 6B 04", repeated("35", 300) + " 00"},
       301},
      {"empty data in the length form",
       [] { return send(printBarcode(73, text_of(""))); },
       0,
       0,
       {"1D 6B 49 00", ""},
       0},
      {"the command took nothing", code93, 1, 0, {"1D 6B 49 08"}, -1},
      {"the command failed with a negative code", code39, 1, -1, {"1D 6B 04"}, -1},
      {"the data write's result, as it is", code93, 2, 3, {"1D 6B 49 08", eight}, 3},
      {"a failed data write's own result", code39, 2, -2, {"1D 6B 04", eight + " 00"}, -2},
      {"null data", [] { return send(printBarcode(73, nullptr)); }, 0, 0, {}, -1},
  };
  for (const ScriptCase& c : cases) run(c);
}

// Data its one length byte cannot count, or a type whose low byte would have the printer read the other data
// form: the printer would take the rest of the data for commands (1B 70 ...: pulse the cash drawer), so
// nothing at all is sent.
TEST(CommandScripts, UniPrintBarcodeRefusesWhatThePrinterWouldReadAsCommands) {
  const std::string pulse = "\x1B\x70\x01\x19\xFA";
  // 5 + 5 + 251 = 261 bytes, and 261 - 256 = 5. A printer reading 05 as the length would take the
  // first five characters as data and then run the pulse.
  const std::string data_261 = std::string(5, '1') + pulse + std::string(251, '1');
  // The whole type and its low byte must lie on the same side of 6. 0x104 is 260, above 6, but its
  // low byte 04 is not. 73 - 256 is -183, below 6, but its low byte is 73.
  const ScriptCase cases[] = {
      {"256 data bytes", [] { return send(printBarcode(73, text_of(std::string(256, '5')))); }, 0, 0, {}, -1},
      {"261 data bytes: n would be 05", [data_261] { return send(printBarcode(73, text_of(data_261))); }, 0, 0, {}, -1},
      {"a wide type, 6 or below in its low byte, with a length byte",
       [] { return send(printBarcode(0x104, text_of("12345678"))); },
       0,
       0,
       {},
       -1},
      {"a negative type, above 6 in its low byte, without one: the first data byte would be n",
       [pulse] { return send(printBarcode(73 - 256, text_of("\x05" + pulse))); },
       0,
       0,
       {},
       -1},
      {"-1: FF, above 6", [] { return send(printBarcode(-1, text_of("1"))); }, 0, 0, {}, -1},
  };
  for (const ScriptCase& c : cases) run(c);
}

// The largest commands each producer takes, in one write of exactly that length; one more is refused in
// the behaviour tests' refusal table.
struct Longest {
  const char* what;
  std::function<int()> call;  // the producer through the frame into the recorder
  std::size_t length;
  std::string head;
};

TEST(CommandScripts, TheLongestCommandsGoOutWholeInOneWrite) {
  // Filled with a single byte value, so the last byte of a write shows whether the caller's data
  // reached its end.
  static const std::string block(204800, '\x5A');
  char* data = const_cast<char*>(block.data());
  // The first four add up to 204800: 2 bytes, 204797 tabs and a NUL, or 5 + 204795, or 8 + 204792.
  // The bit images take their size from the columns, 255 + 255 * 256 = 65535, with 3 bytes a
  // column for 24 dots and 1 for 8, after a head of 5 bytes.
  const Longest cases[] = {
      {"204,797 tabs", [data] { return send(ravo::commands::setHorizontalmovementPosition(data, 204797)); }, 204800,
       "1B 44 5A"},
      {"204,795 bytes of characters",
       [data] { return send(ravo::commands::defineuserDefinedCharacters(0x20, 0x7E, data, 204795)); }, 204800,
       "1B 26 03 20 7E 5A"},
      {"204,792 bytes of PDF417 data",
       [data] { return send(ravo::commands::StoresSymbolDataInThePDF417SymbolStorageArea(0xFB, 0x1F, data, 204792)); },
       204800, "1D 28 6B FB 1F 30 50 30 5A"},
      {"204,792 bytes of MaxiCode data",
       [data] { return send(ravo::commands::StoresSymbolDataInItheMaxiCodeSymbolStorageArea(1, 2, data, 204792)); },
       204800, "1D 28 6B 01 02 32 50 30 5A"},
      {"65,535 columns of 24 dots", [data] { return send(ravo::commands::selectBmpModel(33, 255, 255, data)); },
       5 + 3 * 65535, "1B 2A 21 FF FF 5A"},
      {"65,535 columns of 8 dots", [data] { return send(ravo::commands::selectBmpModel(0, 255, 255, data)); },
       5 + 65535, "1B 2A 00 FF FF 5A"},
  };
  for (const Longest& c : cases) {
    SCOPED_TRACE(c.what);
    recorder = Recorder{};
    EXPECT_EQ(c.call(), static_cast<int>(c.length));
    // Fatal, because the lines below index the first write.
    ASSERT_EQ(recorder.writes.size(), 1u);
    const ByteVector& write = recorder.writes[0];
    ASSERT_EQ(write.size(), c.length);
    const ByteVector head = hex(c.head);
    EXPECT_EQ(to_hex(ByteVector(write.begin(), write.begin() + static_cast<long>(head.size()))), c.head);
    // Only the caller's bytes follow, up to the command's own end (the NUL of the tab list).
    const bool tab_list = c.head.rfind("1B 44", 0) == 0;
    EXPECT_EQ(write.back(), tab_list ? 0x00 : 0x5A);
  }
}

}  // namespace
