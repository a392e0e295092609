// The parser against the command set: every command the library sends, the common ones callers send by
// hand, any chunking, and input that is not ESC/POS at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "framing.h"
#include "listing.h"
#include "parser.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

using Id = CommandId;

// The bytes are hexadecimal text for hex(), and ids are the commands expected from them in order.
// In the library rows the name is a lookup key and must match the command table exactly; in the
// other rows it only labels a failure.
struct Row {
  const char* name;
  const char* bytes;
  std::vector<Id> ids;
};

// One row per command of the library, with the bytes it sends (several commands for the jobs that send
// whole sequences). Keyed by the command's name in the library's command table.
const std::vector<Row>& library_rows() {
  // Built once, on the first call, and never changed, so pointers to its rows stay valid for the
  // whole run.
  static const std::vector<Row> rows = {
      {"initializePrinter", "1B 40", {Id::esc_at}},
      {"printAndFeedLine", "0A", {Id::lf}},
      {"PrintAndCarriageReturn", "0D", {Id::cr}},
      {"selectFont", "1B 4D 01", {Id::esc_m_font}},
      {"selectCharacterSize", "1D 21 11", {Id::gs_bang}},
      {"selectOrCancelBoldModel", "1B 45 01", {Id::esc_e_bold}},
      {"selectOrCancelUnderlineModel", "1B 2D 02", {Id::esc_minus}},
      {"selectOrCancelDoubelPrintModel", "1B 47 01", {Id::esc_g}},
      {"selectOrCancelInvertPrintModel", "1D 42 01", {Id::gs_b_reverse}},
      {"selectOrCancelCW90", "1B 56 01", {Id::esc_v}},
      {"selectOrCancelConvertPrintModel", "1B 7B 01", {Id::esc_brace}},
      {"selectCharacterCodePage", "1B 74 10", {Id::esc_t_table}},
      {"selectInternationalCharacterSets", "1B 52 03", {Id::esc_r_intl}},
      {"selectChineseCharModel", "1C 26", {Id::fs_amp}},
      {"CancelChineseCharModel", "1C 2E", {Id::fs_dot}},
      {"selectOrCancelChineseCharDoubleWH", "1C 57 01", {Id::fs_w}},
      {"selectOrCancelChineseCharUnderLineModel", "1C 2D 02", {Id::fs_minus}},
      {"setChineseCharacterModel", "1C 21 8C", {Id::fs_bang}},
      {"setChineseCharLeftAndRightSpace", "1C 53 03 04", {Id::fs_s}},
      {"setCharRightSpace", "1B 20 05", {Id::esc_sp}},
      {"selectPrintModel", "1B 21 B8", {Id::esc_bang}},
      {"selectAlignment", "1B 61 01", {Id::esc_a}},
      {"setLeftSpace", "1D 4C 2C 00", {Id::gs_l_margin}},
      {"setPrintAreaWidth", "1D 57 00 02", {Id::gs_w_area}},
      {"setAbsolutePrintPosition", "1B 24 40 00", {Id::esc_dollar}},
      {"setRelativeHorizontalPrintPosition", "1B 5C 10 00", {Id::esc_backslash}},
      {"horizontalPositioning", "09", {Id::ht}},
      {"setHorizontalmovementPosition", "1B 44 08 10 18 00", {Id::esc_d_tabs}},
      {"setHorizontalAndVerticalMoveUnit", "1D 50 CB CB", {Id::gs_p_units}},
      {"setLineSpaceing", "1B 33 40", {Id::esc_3}},
      {"setDefultLineSpacing", "1B 32", {Id::esc_2}},
      {"printAndFeed", "1B 4A 30", {Id::esc_j}},
      {"printAndFeedForward", "1B 64 02", {Id::esc_d_feed}},
      {"printAndBackStandardmodel", "0C", {Id::ff}},
      // the uni member adds a NUL, which the printer ignores
      {"selectCutPagerModerAndCutPager", "1D 56 01 00", {Id::gs_v_cut, Id::nul}},
      {"selectCutPagerModerAndCutPager2", "1D 56 42 10", {Id::gs_v_cut}},
      {"selectPageModel", "1B 4C", {Id::esc_l}},
      {"selectStandardModel", "1B 53", {Id::esc_s}},
      {"selectPrintDirectionUnderPageModel", "1B 54 01", {Id::esc_t_dir}},
      {"setPrintAreaUnderPageModel", "1B 57 00 00 00 00 80 01 E8 03", {Id::esc_w_area}},
      {"setAbsolutePositionUnderPageModel", "1D 24 20 00", {Id::gs_dollar}},
      {"setVerticalRelativePositionUnderPageModel", "1D 5C 10 00", {Id::gs_backslash}},
      {"printByPagemodel", "1B 0C", {Id::esc_ff}},
      {"canclePrintDataByPagemodel", "18", {Id::can}},
      {"creatCashboxContorlPulse", "1B 70 00 19 FA", {Id::esc_p}},
      {"openCashboxRealtime", "10 14 01 00 05", {Id::dle_dc4_pulse}},
      {"printerOrderBuzzingHint", "1B 42 03 02", {Id::esc_b}},
      {"printerOrderBuzzingAndWarningLight", "1B 43 03 02 01", {Id::esc_c_light}},
      {"allowOrForbidPressButton", "1B 63 35 01", {Id::esc_c5}},
      {"selectPrintTransducerOutPutPageOutSignal", "1B 63 33 03", {Id::esc_c3}},
      {"selectPrintTransducerStopPrint", "1B 63 34 01", {Id::esc_c4}},
      {"selectPrinter", "1B 3D 01", {Id::esc_eq}},
      {"returnState", "1D 72 01", {Id::gs_r}},
      {"sendRealtimestatus", "10 04 01", {Id::dle_eot}},
      {"requestRealtimeForPrint", "10 05 02", {Id::dle_enq}},
      {"openOrCloseAutoReturnPrintState", "1D 61 FF", {Id::gs_a}},
      {"defineuserDefinedCharacters", "1B 26 03 41 41 02 FF 00 FF 00 FF 00", {Id::esc_amp}},
      {"cancelUserDefinedCharacters", "1B 3F 41", {Id::esc_question}},
      {"selectOrCancleCustomChar", "1B 25 01", {Id::esc_percent}},
      {"startOrStopMacrodeFinition", "1D 3A", {Id::gs_colon}},
      {"executeMacrodeCommand", "1D 5E 02 0A 01", {Id::gs_caret}},
      {"executePrintDataSaveByTransformToHex", "1D 28 41 02 00 00 01", {Id::gs_paren_a}},
      {"setBarcodeHeight", "1D 68 A2", {Id::gs_h_height}},
      {"setBarcodeWidth", "1D 77 03", {Id::gs_w_width}},
      {"selectHRICharacterPrintPosition", "1D 48 02", {Id::gs_h_hri}},
      {"selectHRIFont", "1D 66 01", {Id::gs_f}},
      {"PrintbarCodes",
       "1B 40 1B 61 01 1D 48 02 1D 77 03 1D 68 A2 1D 6B 41 0C 30 31 32 33 34 35 36 37 38 39 30 35 0A 0A 1B 40 00",
       {Id::esc_at, Id::esc_a, Id::gs_h_hri, Id::gs_w_width, Id::gs_h_height, Id::gs_k, Id::lf, Id::lf, Id::esc_at,
        Id::nul}},
      {"SetsTheSizeOfTheQRCodeSymbolModule", "1D 28 6B 30 67 06", {Id::gs_qr_short_size}},
      {"SetsTheErrorCorrectionLevelForQRCodeSymbol", "1D 28 6B 30 69 31", {Id::gs_qr_short_error}},
      {"PrintsTheQRCodeSymbolDataInTheSymbolStorageArea", "1D 28 6B 30 81", {Id::gs_qr_short_print}},
      {"TransmitsTheSizeOfTheSymbolDataInTheSymbolStorageAreaQRCode",
       "1D 28 6B 03 00 31 52 30",
       {Id::gs_qr_size_request}},
      {"SetsTheNumberOfColumnsOfTheDataAreaForPDF417", "1D 28 6B 03 00 30 41 04", {Id::gs_pdf_columns}},
      {"SetsTheNumberOfRowsOfTheDataAreaForPDF417", "1D 28 6B 03 00 30 42 00", {Id::gs_pdf_rows}},
      {"SetsTheModuleWidthOfPDF417", "1D 28 6B 03 00 30 43 03", {Id::gs_pdf_width}},
      {"SetsTheModuleHeightForPDF417", "1D 28 6B 03 00 30 44 03", {Id::gs_pdf_height}},
      {"SetsTheErrorCorrectionLevelForPDF417", "1D 28 6B 04 00 30 45 30 31", {Id::gs_pdf_error}},
      {"SpecifiesOrCancelsVariousPDF417SymbolOptions", "1D 28 6B 03 00 30 46 00", {Id::gs_pdf_options}},
      {"StoresSymbolDataInThePDF417SymbolStorageArea",
       "1D 28 6B 0D 00 30 50 30 30 31 32 33 34 35 36 37 38 39",
       {Id::gs_pdf_store}},
      {"PrintsThePDF417SymbolDataInTheSymbolStorageArea", "1D 28 6B 03 00 30 51 30", {Id::gs_pdf_print}},
      {"TransmitsTheSizeOfTheSymbolDataInTheSymbolStorageAreaPDF417",
       "1D 28 6B 03 00 30 52 30",
       {Id::gs_pdf_size_request}},
      {"SpecifiesTheModeForMaxiCodeSymbol", "1D 28 6B 03 00 32 41 34", {Id::gs_maxi_mode}},
      {"StoresSymbolDataInItheMaxiCodeSymbolStorageArea",
       "1D 28 6B 08 00 32 50 30 48 65 6C 6C 6F",
       {Id::gs_maxi_store}},
      {"PrintsTheMaxiCodeSymbolDataInTheSymbolStorageArea", "1D 28 6B 03 00 32 51 30", {Id::gs_maxi_print}},
      {"TransmitsTheSizeOfTheEncodedSymbolDataInTheSymbolStorageAreaMaxiCode",
       "1D 28 6B 03 00 32 52 30",
       {Id::gs_maxi_size_request}},
      {"TwobarCodes",
       "1B 40 0A 1D 28 6B 30 67 06 1D 28 6B 30 69 50 1D 28 6B 30 80 06 00 41 42 43 44 45 00 "
       "1D 28 6B 30 81 1B 4A FA 1D 56 01",
       {Id::esc_at, Id::lf, Id::gs_qr_short_size, Id::gs_qr_short_error, Id::gs_qr_short_store, Id::gs_qr_short_print,
        Id::esc_j, Id::gs_v_cut}},
      {"selectBmpModel", "1B 2A 21 02 00 01 02 03 04 05 06", {Id::esc_star}},
      // DownLogo: an 8 × 8 black picture, then the three closing zero bytes
      {"DownLogo", "1C 71 01 01 00 01 00 FF FF FF FF FF FF FF FF 00 00 00", {Id::fs_q, Id::nul, Id::nul, Id::nul}},
      {"printBmpInFLASH", "1C 70 01 03", {Id::fs_p}},
      {"printDownLoadBmp", "1D 2F 00", {Id::gs_slash}},
  };
  return rows;
}

// Common commands that callers send by hand, and the other data forms of the library's commands.
const std::vector<Row>& other_rows() {
  // Each row should be complete in itself, because the split test joins all rows into one stream.
  // Where a row ends in 41 after a counted command, that byte shows the count was honoured: GS ( E
  // with 03 00 skips 01 02 03, and the 41 that follows is text again.
  static const std::vector<Row> rows = {
      {"GS k form A (NUL-terminated)", "1D 6B 04 41 42 43 00", {Id::gs_k}},
      {"GS k type 7 takes a count", "1D 6B 07 02 41 42", {Id::gs_k}},
      {"GS v 0 raster", "1D 76 30 00 01 00 02 00 F0 0F", {Id::gs_v0}},
      {"GS ( L store raster graphics", "1D 28 4C 0C 00 30 70 30 01 01 31 08 00 02 00 FF 81", {Id::gs_graphics_store}},
      {"GS ( L print graphics", "1D 28 4C 02 00 30 32", {Id::gs_graphics_print}},
      {"GS 8 L long form", "1D 38 4C 02 00 00 00 30 32", {Id::gs_8_l}},
      {"GS ( k full-form QR store", "1D 28 6B 06 00 31 50 30 41 42 43", {Id::gs_qr_store}},
      {"GS ( k full-form QR model", "1D 28 6B 04 00 31 41 32 00", {Id::gs_qr_model}},
      {"GS * downloaded bit image", "1D 2A 01 01 FF 00 FF 00 FF 00 FF 00", {Id::gs_star}},
      {"ESC * 8-dot", "1B 2A 00 03 00 01 02 03", {Id::esc_star}},
      {"FS q two images",
       "1C 71 02 01 00 01 00 01 02 03 04 05 06 07 08 01 00 01 00 11 12 13 14 15 16 17 18",
       {Id::fs_q}},
      {"DLE DC4 8 clear", "10 14 08 01 03 14 01 06 02 08", {Id::dle_dc4_clear}},
      {"GS V function B", "1D 56 41 05", {Id::gs_v_cut}},
      {"ESC i / ESC m", "1B 69 1B 6D", {Id::esc_i, Id::esc_m_cut}},
      {"GS I printer id", "1D 49 01", {Id::gs_i}},
      {"text run", "48 65 6C 6C 6F", {Id::text}},
      {"unknown ESC", "1B 01 41", {Id::unknown, Id::text}},
      {"unknown control byte", "07 41", {Id::unknown, Id::text}},
      {"unknown GS ( function skipped by its count", "1D 28 45 03 00 01 02 03 41", {Id::gs_paren_other, Id::text}},
      {"GS ( k of another symbology skipped by its count",
       "1D 28 6B 04 00 33 41 00 00 41",
       {Id::gs_paren_k_other, Id::text}},
      {"ESC * of an unknown mode", "1B 2A 05 01 00", {Id::esc_star}},
      {"FS ( A select Kanji style", "1C 28 41 02 00 30 00", {Id::fs_paren_a}},
      {"FS ( A cut short by its count", "1C 28 41 01 00 30 41", {Id::fs_paren_a, Id::text}},
      {"another FS ( function skipped by its count", "1C 28 43 02 00 30 02 41", {Id::fs_paren_other, Id::text}},
      {"GS Z then ESC Z", "1D 5A 02 1B 5A 03 4C 06 02 00 41 42 0A", {Id::gs_z_2d, Id::esc_z_2d, Id::lf}},
      {"ESC 4 n and ESC 5 n", "1B 34 01 41 1B 34 00 1B 35 01", {Id::esc_4, Id::text, Id::esc_4, Id::esc_5}},
      {"ESC 4 and ESC 5 without a parameter", "1B 34 41 1B 35 42", {Id::esc_4, Id::text, Id::esc_5, Id::text}},
      {"ESC l n", "1B 6C 05 41", {Id::esc_l_margin, Id::text}},
      {"GS k GS1-128 takes a count", "1D 6B 4A 04 30 31 32 33 41", {Id::gs_k, Id::text}},
  };
  return rows;
}

// What a test keeps of a reported command: its place, size, id and how it ended, without its
// bytes. The defaulted comparison lets two whole parses be compared as vectors.
struct Seen {
  std::uint64_t offset, length;
  Id id;
  Completion completion;
  bool operator==(const Seen&) const = default;
};

// Runs bytes through a new parser and returns what it reported. The cuts are offsets into bytes at
// which the input is split between feeds; they must ascend and not pass the end, since each piece
// is sized by subtracting the previous cut.
std::vector<Seen> parse(const Bytes& bytes, const std::vector<std::size_t>& cuts = {},
                        std::uint64_t max_command = Parser::default_max_command) {
  // The callback below writes into this vector, during feed as well as finish.
  std::vector<Seen> seen;
  Parser parser(
      [&](const Command& c) {
        // print data split by chunking joins up again
        if (c.id == Id::text && !seen.empty() && seen.back().id == Id::text &&
            seen.back().offset + seen.back().length == c.offset) {
          // Joins only text that directly follows text: a run at offset 5 of length 2 takes in one
          // that starts at 7. Without this, the same input would give different lists depending on
          // where it was cut.
          seen.back().length += c.bytes.size();
          return;
        }
        // An oversized command is measured by its declared length, because its bytes are not kept
        // in full. Offsets plus lengths therefore still lead to the next command.
        seen.push_back(
            {c.offset, c.completion == Completion::oversized ? c.declared_length : c.bytes.size(), c.id, c.completion});
      },
      max_command);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    // Feeds the bytes from the previous cut up to this one; the piece after the last cut is fed
    // below the loop.
    parser.feed(std::span<const std::uint8_t>(bytes.data() + at, cut - at));
    at = cut;
  }
  parser.feed(std::span<const std::uint8_t>(bytes.data() + at, bytes.size() - at));
  // Tells the parser that nothing more will come, so a command still waiting for bytes is reported
  // as truncated.
  parser.finish();
  return seen;
}

std::vector<Id> ids(const std::vector<Seen>& seen) {
  std::vector<Id> out;
  for (const Seen& s : seen) out.push_back(s.id);
  return out;
}

// Lists are compared as text so that a failure prints readable mnemonics and not enum values.
std::string names(const std::vector<Id>& list) {
  std::string out;
  for (Id id : list) out += std::string(mnemonic(id)) + "; ";
  return out;
}

// The library's command table: stem and bytes column of every row.
std::map<std::string, std::string> command_table() {
  // The path comes from the build as a macro. A file that cannot be opened gives an empty map,
  // which the caller notices by the row count.
  std::map<std::string, std::string> rows;
  std::ifstream in(RAVO_COMMANDS_TABLE);
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with a hash are not rows.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream cells_in(line);
    std::string cell;
    while (std::getline(cells_in, cell, '|')) {
      // Cuts the padding spaces from both ends: with the first character at 2 and the last at 6,
      // five characters are kept. A cell of spaces only becomes empty.
      const auto b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
      cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    }
    // Cell 0 is the stem and cell 4 the bytes. Lines with fewer than five cells are passed over,
    // and a repeated stem would replace the earlier one, so the map's size counts distinct stems.
    if (cells.size() >= 5) rows[cells[0]] = cells[4];
  }
  return rows;
}

// Goes from the table to the rows, so a command added to the table without an example here makes
// the test fail. Each example is parsed and compared with its expected ids, and then, where the
// table spells out bytes, with those bytes as well.
TEST(VirtualPrinterCommands, EveryCommandOfTheLibraryIsInterpreted) {
  const auto table = command_table();
  // The exact count catches an unreadable or half-read table, which would otherwise let the loop
  // pass with little or nothing checked. It has to change together with the table.
  ASSERT_EQ(table.size(), 89u) << "the command table could not be read from " << RAVO_COMMANDS_TABLE;
  std::map<std::string, const Row*> rows;
  // Keeps pointers into the static vector, which outlives this map.
  for (const Row& r : library_rows()) rows[r.name] = &r;
  for (const auto& [stem, bytes] : table) {
    SCOPED_TRACE(stem);
    auto it = rows.find(stem);
    ASSERT_NE(it, rows.end()) << "a command of the library that the virtual printer's tests do not cover";
    const Bytes sent = hex(it->second->bytes);
    // The whole example goes in as a single piece here; splitting is tested on its own below.
    const auto seen = parse(sent);
    EXPECT_EQ(names(ids(seen)), names(it->second->ids));
    for (const Seen& s : seen) EXPECT_EQ(s.completion, Completion::complete);
    // Where the table holds fixed bytes, the example must be of their form: fixed bytes equal, each
    // parameter one byte. Rows made by a producer ("@...") are covered by the example alone.
    if (bytes == "-" || bytes.front() == '@' || bytes.find(';') != std::string::npos) continue;
    // Walks the table's form word by word, one word for one byte. For a form like 1B 61 n and an
    // example 1B 61 01, the first two bytes must match and the n only moves on to the next byte.
    std::stringstream words(bytes);
    std::string word;
    std::size_t at = 0;
    while (words >> word) {
      // Stops before reading past the example when the table's form has more words than the
      // example has bytes.
      ASSERT_LT(at, sent.size());
      // fixed bytes are upper-case hexadecimal; parameters are names
      const bool fixed = word.size() == 2 && std::all_of(word.begin(), word.end(), [](char ch) {
                           return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
                         });
      if (fixed) {
        EXPECT_EQ(sent[at], std::stoul(word, nullptr, 16)) << "byte " << at;
      }
      ++at;
    }
    // The lengths must agree only when the example is one command. 1D 56 01 00, for instance,
    // decodes as a cut and a NUL, so an example of several commands may be longer than the form in
    // the table.
    if (seen.size() == 1) {
      EXPECT_EQ(at, sent.size());
    }
  }
}

// Only the sequence of ids is compared here, not how the commands ended.
TEST(VirtualPrinterCommands, CommonCommandsAndUnknownOnes) {
  for (const Row& r : other_rows()) {
    SCOPED_TRACE(r.name);
    const auto seen = parse(hex(r.bytes));
    EXPECT_EQ(names(ids(seen)), names(r.ids));
  }
}

// All rows of both tables are joined into one stream, which is parsed whole, then in two pieces
// for each possible cut, then byte by byte. Every command thus gets interrupted at each of its
// bytes, wherever the parser keeps state between feeds.
TEST(VirtualPrinterCommands, CommandsSplitAtEveryByteBoundaryDecodeTheSame) {
  Bytes stream;
  for (const auto* table : {&library_rows(), &other_rows()})
    for (const Row& r : *table) stream = stream + hex(r.bytes);
  const auto whole = parse(stream);
  // Guards against a reference result so short that comparing with it would prove little.
  ASSERT_GT(whole.size(), 100u);
  // Starts at 1 and stops before the size, so neither piece is empty. The assertion ends the test
  // at the first bad cut, since one mistake would usually show at many of them.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    ASSERT_EQ(parse(stream, {cut}), whole) << "split at byte " << cut;
  }
  std::vector<std::size_t> every;
  // Cutting at every inner offset makes each feed exactly one byte long.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) every.push_back(cut);
  EXPECT_EQ(parse(stream, every), whole) << "one byte at a time";
}

// Feeds every proper prefix of every row and adds up the reported lengths. It does not ask for a
// truncated ending, because a row of several commands can be cut exactly between two of them and
// then ends properly.
TEST(VirtualPrinterCommands, TruncatedCommandsEndTheStreamAsTruncated) {
  for (const auto* table : {&library_rows(), &other_rows()})
    for (const Row& r : *table) {
      const Bytes full = hex(r.bytes);
      // Length 0 is left out because it would report nothing, and the full length because it is no
      // longer cut.
      for (std::size_t length = 1; length < full.size(); ++length) {
        const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        const auto seen = parse(part);
        ASSERT_FALSE(seen.empty());
        // The sum must equal the prefix: less would mean that leftover bytes were dropped at the
        // end, more that a command claimed bytes that never came.
        std::uint64_t covered = 0;
        for (const Seen& s : seen) covered += s.length;
        // every byte is accounted for, and nothing is made up
        EXPECT_EQ(covered, part.size()) << r.name << " cut to " << length;
      }
    }
}

// The declared sizes run to gigabytes while only about 100 KB are sent, so the parser has to count
// the data off without setting memory aside for it.
TEST(VirtualPrinterCommands, HugeDeclaredLengthsAreSkippedWithoutStoringThem) {
  struct Case {
    const char* what;
    Bytes head;
    std::uint64_t declared;
  };
  // Each total is the head plus the data it announces: 3 command and 4 count bytes for GS 8 L,
  // giving 7 + 4294967295 = 4294967302; 8 bytes before the raster; 7 before the FS q picture,
  // whose sizes are multiplied by 8. The ull suffixes keep the products from overflowing int.
  const Case cases[] = {
      {"GS 8 L declaring 4 GB", hex("1D 38 4C FF FF FF FF 30 70"), 7ull + 0xFFFFFFFFull},
      {"GS v 0 of 65535 × 65535 bytes", hex("1D 76 30 00 FF FF FF FF"), 8ull + 65535ull * 65535ull},
      {"FS q of the largest picture", hex("1C 71 01 FF FF FF FF"), 7ull + 65535ull * 65535ull * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All of the 41 bytes fall inside the declared data. If the parser lost count or gave up on
    // the command, they would turn up as text and the list would hold more than one entry.
    Bytes stream = c.head + Bytes(100000, 0x41);
    std::vector<Seen> seen;
    // Built by hand instead of through parse, so that the declared length is recorded whatever the
    // completion says.
    Parser parser(
        [&](const Command& cmd) {
          seen.push_back({cmd.offset, cmd.declared_length, cmd.id, cmd.completion});
        },
        1 << 20);
    // The command is reported once although its data never arrives in full; running out of input
    // does not change the oversized ending into a truncated one.
    parser.feed(stream);
    parser.finish();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].completion, Completion::oversized);
    EXPECT_EQ(seen[0].length, c.declared);
  }
  // Below the limit a long command is kept whole, however it arrives.
  const Bytes raster = hex("1D 76 30 00 10 00 00 01") + Bytes(16 * 256, 0xAA) + hex("0A");
  // The cuts all fall in the data, the first just one byte past the head. The line feed must come
  // out as its own command, which shows that the raster ended at the right byte.
  EXPECT_EQ(ids(parse(raster, {9, 100, 3000})), (std::vector<Id>{Id::gs_v0, Id::lf}));
}

// Noise made mostly of command bytes, so that command heads meet random counts, with a small limit, so that
// commands declared longer are skipped by their count across the pieces: whole or in random pieces, the same
// commands at the same offsets, one after the other, each byte in exactly one of them.
TEST(VirtualPrinterCommands, NoiseDecodesTheSameInAnyPiecesAndEachByteBelongsToOneCommand) {
  // The fixed seed makes a failing round repeatable, and the standard prescribes this generator's
  // output, so the noise is the same on every platform.
  std::mt19937 random(20261223);
  int skipped = 0;  // commands skipped by their count, over all rounds
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Bytes noise(50000);
    for (auto& b : noise) {
      // Six of the sixteen values pick one of the six listed bytes, so at least three bytes in
      // eight are command prefixes, line feeds or zeros; the other ten values give a random byte.
      const unsigned r = random() % 16;
      b = r < 6 ? std::array<std::uint8_t, 6>{0x1B, 0x1D, 0x1C, 0x10, 0x0A, 0x00}[r]
                : static_cast<std::uint8_t>(random());
    }
    // Well below what a two-byte count can declare (65535), so random counts often go over it.
    constexpr std::uint64_t limit = 4096;
    const auto whole = parse(noise, {}, limit);
    ASSERT_FALSE(whole.empty());
    // The offset at which the next command must start. Checking each offset against the running
    // sum rules out gaps and overlaps between commands.
    std::uint64_t next = 0;
    for (const Seen& s : whole) {
      ASSERT_EQ(s.offset, next) << mnemonic(s.id);
      next += s.length;
      if (s.completion == Completion::oversized) ++skipped;
    }
    // The last command may be declared longer than what is left.
    if (whole.back().completion == Completion::oversized) {
      // An oversized command counts with its declared length, which can reach past the end of the
      // noise, so the sum may be larger than the input here but never smaller.
      EXPECT_GE(next, noise.size());
    } else {
      EXPECT_EQ(next, noise.size());
    }
    std::vector<std::size_t> cuts;
    // Pieces of 1 to 512 bytes. Each step is at least 1 and the loop stops before the end, so the
    // cuts ascend as parse requires. A command over the 4096 limit is therefore spread over
    // several pieces.
    for (std::size_t at = 1 + random() % 512; at < noise.size(); at += 1 + random() % 512) cuts.push_back(at);
    // Offsets, lengths, ids and endings must all agree, with text runs joined up again by parse.
    EXPECT_EQ(parse(noise, cuts, limit), whole);
  }
  // Without one skipped command over all rounds, the comparison above would say nothing about
  // skipping.
  EXPECT_GT(skipped, 0) << "the noise never reached the skipping of long commands";
}

}  // namespace
}  // namespace ravo::vprinter::testing

namespace ravo::vprinter::testing {
namespace {

// Builds a short stream with a plain command, one with a parameter, text, a raster, an unknown
// command and a cut-off one at the end, and checks the layout of every line before looking for the
// names and meanings.
TEST(VirtualPrinterListing, OneLinePerCommandWithOffsetBytesNameAndMeaning) {
  // The raster is 1 byte by 1 row, so its 8-byte head takes a single data byte, FF. The final 1D
  // 56 lacks its parameter and is the truncated case.
  const Bytes stream = hex("1B 40 1B 61 01") + ascii("Hi") + hex("0A 1D 76 30 00 01 00 01 00 FF 1B 99 1D 56");
  const std::string text = listing(stream);
  // Only the start of each line: offset in hexadecimal, length in decimal, then the bytes. The
  // raster starts at 8 and is 9 long, so the next line stands at 17, written 11.
  const std::string expected[] = {
      "00000000       2  1B 40 ",
      "00000002       3  1B 61 01 ",
      "00000005       2  48 69 ",
      "00000007       1  0A ",
      "00000008       9  1D 76 30 00 01 00 01 00 FF ",
      "00000011       2  1B 99 ",
      "00000013       2  1D 56 ",
  };
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  // Must stop the test when the counts differ, since the loop and the checks below index both
  // lists by the same number.
  ASSERT_EQ(got.size(), std::size(expected));
  // rfind with position 0 matches only at the very start of the line, so this is a prefix test
  // that leaves the wording after the bytes open.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
  // The name and the meaning are searched anywhere in the line, so column widths after the bytes
  // can change without breaking the test.
  EXPECT_NE(got[1].find("ESC a n"), std::string::npos);
  EXPECT_NE(got[1].find("select justification"), std::string::npos);
  EXPECT_NE(got[2].find("\"Hi\""), std::string::npos);
  EXPECT_NE(got[4].find("print raster bit image"), std::string::npos);
  EXPECT_NE(got[5].find("unknown command"), std::string::npos);
  // The closing bracket is left out on purpose of the match, so any detail after the word is
  // accepted.
  EXPECT_NE(got[6].find("[truncated"), std::string::npos);
}

}  // namespace
}  // namespace ravo::vprinter::testing
