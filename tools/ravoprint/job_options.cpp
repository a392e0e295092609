/*
 * Registers the options that describe a print job on a CLI11 command and, after parsing, turns
 * them into printer bytes. add_job_options keeps the option pointers in JobOptions; build_job
 * walks the command's parse order, matches each pointer against item_options and runs that row's
 * JobBuilder step on one ravo_job. The validators reject unknown names during parsing, and the
 * builder's own lookups depend on that. Both functions must therefore be given the same command
 * and the same JobOptions, with the parse in between.
 */
#include "job_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>

#include <ravo/ravo.h>

#include "file_bytes.h"
#include "outcome.h"

namespace ravo::cli {

namespace {

// A row of a name table: the word typed on the command line, the library's constant for it and the
// wording for messages. Names must be lower case, because find_named lowers only what the user
// typed. The label is read for barcode kinds alone, so the other tables leave it empty.
struct Named {
  const char* name;
  int value;
  const char* label;
};

constexpr Named barcode_kinds[] = {
    {"upca", RAVO_BARCODE_UPCA, "UPC-A"},          {"upce", RAVO_BARCODE_UPCE, "UPC-E"},
    {"ean13", RAVO_BARCODE_EAN13, "EAN-13"},       {"ean8", RAVO_BARCODE_EAN8, "EAN-8"},
    {"code39", RAVO_BARCODE_CODE39, "Code 39"},    {"itf", RAVO_BARCODE_ITF, "ITF"},
    {"codabar", RAVO_BARCODE_CODABAR, "Codabar"},  {"code93", RAVO_BARCODE_CODE93, "Code 93"},
    {"code128", RAVO_BARCODE_CODE128, "Code 128"},
};
constexpr Named dithers[] = {
    {"threshold", RAVO_DITHER_THRESHOLD, ""},
    {"floyd-steinberg", RAVO_DITHER_FLOYD_STEINBERG, ""},
    {"atkinson", RAVO_DITHER_ATKINSON, ""},
    {"bayer", RAVO_DITHER_BAYER, ""},
};
constexpr Named alignments[] = {
    {"left", RAVO_ALIGN_LEFT, ""}, {"center", RAVO_ALIGN_CENTER, ""}, {"right", RAVO_ALIGN_RIGHT, ""}};
// Lower case and with the leading dot, the form in which is_picture compares them.
constexpr const char* picture_extensions[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp"};

// A QR code's modules of 6 dots at error correction M: readable from a phone at arm's length.
constexpr int qr_module_dots = 6;

std::string lower(std::string text) {
  // The parameter is unsigned char because tolower is undefined for negative values, which bytes
  // above 0x7F would become where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Looks a name up without regard to case, so "Code128" finds "code128". The pointer leads into the
// table itself and is null when no row matches.
template <std::size_t N>
const Named* find_named(const Named (&table)[N], const std::string& name) {
  const std::string wanted = lower(name);
  for (const Named& n : table)
    if (wanted == n.name) return &n;
  return nullptr;
}

template <std::size_t N>
std::string names_of(const Named (&table)[N]) {
  std::string names;
  for (const Named& n : table) names += (names.empty() ? "" : ", ") + std::string(n.name);
  return names;
}

// Makes a check that accepts the names in the table; CLI11 takes an empty string as success and
// anything else as the error text. The table is captured by reference, so it must outlive the
// parse, as the constant tables above do.
template <std::size_t N>
CLI::Validator one_of(const Named (&table)[N], const char* what) {
  return CLI::Validator(
      [&table, what](std::string& value) -> std::string {
        if (find_named(table, value)) return {};
        return "unknown " + std::string(what) + " '" + value + "' (one of " + names_of(table) + ")";
      },
      "");
}

// KIND:DATA, the kind checked here and the data by the job, against its symbology.
CLI::Validator barcode_argument() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        // The first colon divides kind from data, so "code128:A:B" is checked as kind "code128"
        // and later colons belong to the data.
        const auto colon = value.find(':');
        if (colon == std::string::npos) return "a barcode is KIND:DATA, e.g. ean13:400638133393 (got '" + value + "')";
        if (!find_named(barcode_kinds, value.substr(0, colon)))
          return "unknown barcode kind '" + value.substr(0, colon) + "' (one of " + names_of(barcode_kinds) + ")";
        return {};
      },
      "");
}

// Goes by the file name only, in either case: "Logo.PNG" is a picture, and a picture without one
// of these extensions is read as text.
bool is_picture(const std::string& path) {
  const std::string extension = lower(std::filesystem::path(path).extension().string());
  return std::any_of(std::begin(picture_extensions), std::end(picture_extensions),
                     [&](const char* e) { return extension == e; });
}

struct JobFree {
  void operator()(ravo_job* job) const { ravo_job_free(job); }
};

// Builds the job item by item; each step gives exit_ok or the exit code after its message.
class JobBuilder {
 public:
  // The builder borrows the job. build_job owns it and keeps it alive for as long as the builder
  // is used.
  explicit JobBuilder(ravo_job* job) : job_(job) {}

  int file(const std::string& path) {
    if (path != "-" && is_picture(path)) {
      // The dither is handed over with each picture, so a later --dither leaves the pictures
      // already added as they are.
      const int result = ravo_job_image_file(job_, path.c_str(), dither_);
      return result < 0 ? call_failed(path, result) : exit_ok;
    }
    const auto bytes = read_file_bytes(path);
    if (!bytes) return call_failed(path == "-" ? "standard input" : path, RAVO_ERR_IO, errno);
    // Lines end in LF for the printer; a file written on Windows ends them in CR LF.
    std::string text;
    // A CR is dropped only when an LF comes directly after it: "a\r\nb\rc" becomes "a\nb\rc". The
    // bound on i + 1 keeps a CR in the last place from reading past the end.
    for (std::size_t i = 0; i < bytes->size(); ++i)
      if (!((*bytes)[i] == '\r' && i + 1 < bytes->size() && (*bytes)[i + 1] == '\n'))
        text += static_cast<char>((*bytes)[i]);
    // The qualifier is needed because the local string hides the method of the same name.
    return this->text(text, path == "-" ? "standard input" : path);
  }

  int text(std::string text, const std::string& where) {
    // Empty text adds nothing and is no error. build_job still counts the item, so an empty file
    // does not end in the "nothing to print" message.
    if (text.empty()) return exit_ok;
    if (text.back() != '\n') text += '\n';  // the printer prints a line once it ends
    const int result = ravo_job_text(job_, text.c_str());
    if (result == RAVO_ERR_ARGUMENT) return usage_error(where + ": not UTF-8 text");
    if (result < 0) return call_failed(where, result);
    // A positive result counts replaced characters. The text is in the job all the same, so this
    // only warns and the build goes on.
    if (result > 0)
      note(where + ": " + std::to_string(result) + " character(s) the profile cannot print, printed as '?'");
    return exit_ok;
  }

  int qr(const std::string& data) {
    const int result = ravo_job_qr(job_, data.c_str(), qr_module_dots, RAVO_QR_M);
    if (result == RAVO_ERR_ARGUMENT)
      return usage_error("--qr: data of 1 to 7089 bytes, not " + std::to_string(data.size()));
    return result < 0 ? call_failed("--qr", result) : exit_ok;
  }

  // Relies on barcode_argument having found the colon and a known kind, so neither is tested
  // again. "ean13:400638133393" splits into the EAN-13 row and the data "400638133393", which the
  // library then checks.
  int barcode(const std::string& argument) {
    const auto colon = argument.find(':');
    const Named* kind = find_named(barcode_kinds, argument.substr(0, colon));
    const std::string data = argument.substr(colon + 1);
    const int result = ravo_job_barcode(job_, kind->value, data.c_str());
    if (result == RAVO_ERR_ARGUMENT)
      return usage_error("--barcode: '" + data + "' is not valid " + kind->label + " data");
    return result < 0 ? call_failed("--barcode", result) : exit_ok;
  }

  // The name passed one_of during parsing, so the lookup finds a row.
  int align(const std::string& name) {
    return checked("--align", ravo_job_align(job_, find_named(alignments, name)->value));
  }
  // Adds nothing to the job; the value is kept until file() meets the next picture.
  int dither(const std::string& name) {
    dither_ = find_named(dithers, name)->value;
    return exit_ok;
  }
  // Styles add up: --bold followed by --double sends bold first and then bold with double width
  // and height. The library is given the whole set each time, and no option takes a style away
  // again.
  int add_style(unsigned flags) {
    style_ |= flags;
    return checked("--bold/--double", ravo_job_style(job_, style_));
  }
  int cut() { return checked("--cut", ravo_job_cut(job_, 0)); }
  int drawer() { return checked("--drawer", ravo_job_drawer(job_, 0)); }

 private:
  // Only negative results are failures; zero and positive ones both become exit_ok.
  static int checked(const char* what, int result) { return result < 0 ? call_failed(what, result) : exit_ok; }

  ravo_job* job_;
  int dither_ = RAVO_DITHER_FLOYD_STEINBERG;
  unsigned style_ = 0;
};

using Step = int (*)(JobBuilder&, const std::string&);
// Ties an option to its step through a pointer to member, so the table can be a constant although
// the CLI::Option pointers exist only once add_job_options has filled a JobOptions.
struct ItemOption {
  CLI::Option* JobOptions::*option;
  Step add;
  bool prints;  // an item, rather than a setting for the items after it
};

// An option takes part in the ordered build only if it has a row here. --profile and --copies have
// none, because they apply to the job as a whole wherever they stand.
constexpr ItemOption item_options[] = {
    {&JobOptions::file_option, [](JobBuilder& b, const std::string& v) { return b.file(v); }, true},
    {&JobOptions::text, [](JobBuilder& b, const std::string& v) { return b.text(v, "--text"); }, true},
    {&JobOptions::qr, [](JobBuilder& b, const std::string& v) { return b.qr(v); }, true},
    {&JobOptions::barcode, [](JobBuilder& b, const std::string& v) { return b.barcode(v); }, true},
    {&JobOptions::cut, [](JobBuilder& b, const std::string&) { return b.cut(); }, true},
    {&JobOptions::drawer, [](JobBuilder& b, const std::string&) { return b.drawer(); }, true},
    {&JobOptions::align, [](JobBuilder& b, const std::string& v) { return b.align(v); }, false},
    {&JobOptions::dither, [](JobBuilder& b, const std::string& v) { return b.dither(v); }, false},
    {&JobOptions::bold, [](JobBuilder& b, const std::string&) { return b.add_style(RAVO_STYLE_BOLD); }, false},
    {&JobOptions::double_size,
     [](JobBuilder& b, const std::string&) { return b.add_style(RAVO_STYLE_DOUBLE_WIDTH | RAVO_STYLE_DOUBLE_HEIGHT); },
     false},
};

}  // namespace

CLI::Validator existing_file_or_stdin() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (value == "-") return {};
        std::error_code ec;
        // The error_code overloads report trouble by returning false instead of throwing. A
        // directory fails this test but exists, so it gets "not a file" rather than "no such
        // file".
        if (std::filesystem::is_regular_file(value, ec)) return {};
        return std::filesystem::exists(value, ec) ? "not a file: " + value : "no such file: " + value;
      },
      "FILE");
}

// CLI11 keeps references to files, profile and copies and writes them while parsing, so the
// JobOptions must stay at the same address until then.
void add_job_options(CLI::App& command, JobOptions& o) {
  o.file_option = command
                      .add_option("FILE", o.files,
                                  "UTF-8 text files ('-' for standard input) and pictures (.png, .jpg, .jpeg, "
                                  ".gif, .bmp)")
                      ->check(existing_file_or_stdin());
  command.add_option("--profile", o.profile, "Printer profile: 80mm, 58mm, 80mm-cjk or 58mm-cjk")
      ->capture_default_str();
  // No variable is bound: the values stay in the option, where build_job picks them by occurrence.
  // allow_extra_args(false) limits each --text to one value, so in "--text Hello a.txt" the second
  // word is still a FILE, and TakeAll keeps the values of repeated options.
  o.text = command.add_option("--text")
               ->description("A line of text (UTF-8)")
               ->type_name("TEXT")
               ->allow_extra_args(false)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  o.qr = command.add_option("--qr")
             ->description("A QR code of DATA")
             ->type_name("DATA")
             ->allow_extra_args(false)
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  o.barcode = command.add_option("--barcode")
                  ->description("A barcode, KIND:DATA with KIND one of " + names_of(barcode_kinds))
                  ->allow_extra_args(false)
                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                  ->check(barcode_argument())
                  ->type_name("KIND:DATA");
  o.dither = command.add_option("--dither")
                 ->description("How the pictures that follow become dots: " + names_of(dithers) +
                               " (floyd-steinberg unless given)")
                 ->allow_extra_args(false)
                 ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                 ->check(one_of(dithers, "dither"))
                 ->type_name("D");
  o.align = command.add_option("--align")
                ->description("Alignment of what follows: " + names_of(alignments))
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->check(one_of(alignments, "alignment"))
                ->type_name("A");
  o.bold = command.add_flag("--bold")->description("Bold text from here on");
  o.double_size = command.add_flag("--double")->description("Double width and height text from here on");
  o.cut = command.add_flag("--cut")->description("Feed past the cutter and cut");
  o.drawer = command.add_flag("--drawer")->description("Open the cash drawer (pin 2)");
  command.add_option("--copies", o.copies, "Send the job this many times")
      ->check(CLI::Range(1, 999))
      ->capture_default_str();
  command.footer(
      "Files and the items --text, --qr, --barcode, --cut and --drawer print in the order of the command line, "
      "as one job; --align, --dither, --bold and --double change what follows them.");
}

// The first step that fails ends the build with its exit code, and the caller's bytes are then
// left untouched, since they are written only at the end.
int build_job(const CLI::App& command, const JobOptions& o, std::vector<unsigned char>& bytes) {
  ravo_job* made = nullptr;
  const int created = ravo_job_new(o.profile.c_str(), &made);
  if (created == RAVO_ERR_ARGUMENT)
    return usage_error("unknown profile '" + o.profile + "' (one of 80mm, 58mm, 80mm-cjk, 58mm-cjk)");
  if (created < 0) return call_failed("ravo_job_new", created);
  // Owns the job from here on, so each early return below frees it.
  const std::unique_ptr<ravo_job, JobFree> job(made);
  JobBuilder builder(job.get());

  // Each option's results are in its own list; the parse order says which occurrence came when.
  std::map<const CLI::Option*, std::size_t> seen;
  bool anything = false;
  for (const CLI::Option* option : command.parse_order()) {
    // Counts the earlier occurrences of this option. For "--text a f.txt --text b" the indexes are
    // 0, 0 and 1, which pick "a", "f.txt" and "b" from the two lists.
    const std::size_t index = seen[option]++;
    const std::string value = index < option->results().size() ? option->results()[index] : std::string{};
    for (const ItemOption& item : item_options) {
      // Options without a row, such as --copies or those the command adds for itself, match
      // nothing and are passed over.
      if (option != o.*item.option) continue;
      if (const int step = item.add(builder, value); step != exit_ok) return step;
      // Settings alone do not make a job: with only --bold this stays false and the usage error
      // below is given.
      anything = anything || item.prints;
    }
  }
  if (!anything)
    return usage_error(
        "nothing to print: give a FILE ('-' for standard input), --text, --qr, --barcode, --cut or --drawer");

  std::size_t length = 0;
  const unsigned char* job_bytes = ravo_job_bytes(job.get(), &length);
  bytes.clear();
  // The command line limits copies to 1 to 999, so the cast cannot meet a negative number. A job
  // of 200 bytes with 3 copies reserves 600 at once.
  bytes.reserve(length * static_cast<std::size_t>(o.copies));
  // The whole job is repeated, so with --cut at its end each copy is cut off separately. The bytes
  // are copied while the job still exists; it is freed on return.
  for (int copy = 0; copy < o.copies; ++copy) bytes.insert(bytes.end(), job_bytes, job_bytes + length);
  return exit_ok;
}

}  // namespace ravo::cli
