// libravo's job members of the command table (ravo_job_ + the command's name), through the shared
// library: the bytes each appends, held to the bytes written out for the port members and, for every
// command of the table, to what the core's encoder or producer hands a writer for the same arguments.

#include <gtest/gtest.h>
#include <ravo/ravo.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "command_encoders.h"
#include "command_rows.h"
#include "frame/deliver.h"
#include "hex.h"
#include "job_command_list.h"
#include "picture_files.h"

namespace {

using namespace ravo::testing;

struct JobDeleter {
  void operator()(ravo_job* job) const { ravo_job_free(job); }
};
using JobPointer = std::unique_ptr<ravo_job, JobDeleter>;

JobPointer new_job() {
  ravo_job* job = nullptr;
  EXPECT_EQ(ravo_job_new("80mm", &job), RAVO_OK);
  return JobPointer(job);
}

ByteVector bytes_of(const ravo_job* job) {
  std::size_t length = 0;
  const unsigned char* bytes = ravo_job_bytes(job, &length);
  return ByteVector(bytes, bytes + length);
}

// What the calls made on a new job appended after its ESC @.
ByteVector appended(const ravo_job* job) {
  const ByteVector all = bytes_of(job);
  EXPECT_GE(all.size(), 2u);
  return ByteVector(all.begin() + 2, all.end());
}

// The rows written out for the port families, called on a job: p is the job.
struct Row {
  const char* call;
  int (*run)(ravo_job*);
  std::string bytes;
  int port_result;  // the port members' result: at most 0 for a refusal or a failure after a write
};
std::vector<Row> all_rows() {
#define FIXED(stem, args, bytes) Row{#stem #args, [](ravo_job* p) { return ravo_job_##stem args; }, bytes, 1},
#define DATA(stem, args, bytes, result, unknown) \
  Row{#stem #args, [](ravo_job* p) { return ravo_job_##stem args; }, bytes, result},
#define REFUSED(stem, args, result) Row{#stem #args, [](ravo_job* p) { return ravo_job_##stem args; }, "", result},
  return {RAVO_COMMAND_ROWS(FIXED) RAVO_DATA_COMMAND_ROWS(DATA) RAVO_REFUSED_COMMAND_ROWS(REFUSED)};
#undef FIXED
#undef DATA
#undef REFUSED
}

TEST(LibravoJobCommands, EveryRowAppendsWhatThePortMembersSendOrNothing) {
  for (const Row& row : all_rows()) {
    SCOPED_TRACE(row.call);
    JobPointer job = new_job();
    ASSERT_EQ(ravo_job_text(job.get(), "Total"), 0);
    const ByteVector before = bytes_of(job.get());
    const int result = row.run(job.get());
    ByteVector after = bytes_of(job.get());
    if (row.port_result > 0) {
      EXPECT_EQ(result, RAVO_OK);
      ASSERT_GE(after.size(), before.size());
      // Appended as they are: no line ended first, nothing before them changed.
      EXPECT_EQ(ByteVector(after.begin(), after.begin() + static_cast<long>(before.size())), before);
      EXPECT_EQ(to_hex(ByteVector(after.begin() + static_cast<long>(before.size()), after.end())), row.bytes);
    } else {
      EXPECT_EQ(result, RAVO_ERR_ARGUMENT);
      EXPECT_EQ(after, before);
    }
  }
}

// Arguments for any command, by the type and name of each parameter.
struct ArgumentSet {
  const char* name;
  int (*number)(std::size_t position);  // the int at this position among the parameters
  bool null_data;
};

// Data a command may read far into (a length up to its longest command): a short text first, for the
// commands that read up to a NUL, then bytes that are no text.
const char* command_data() {
  static const std::vector<char> data = [] {
    std::vector<char> bytes(256 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x80 | (i * 7 % 0x7F));
    const char text[] = "012345678905";
    std::memcpy(bytes.data(), text, sizeof text);
    return bytes;
  }();
  return data.data();
}

const std::string& picture_path() {
  static const std::string path =
      write_temp_file("job_commands_logo.bmp", bmp_file(pattern_picture(20, 12, {0x000000, 0xFFFFFF}), 1, false));
  return path;
}

const ArgumentSet argument_sets[] = {
    {"ones", [](std::size_t) { return 1; }, false},
    // distinct low bytes, each over a high byte that must not be sent
    {"spread", [](std::size_t i) { return static_cast<int>((i + 1) * 0x111); }, false},
    {"zeros", [](std::size_t) { return 0; }, false},
    {"minus one", [](std::size_t) { return -1; }, false},
    {"extremes", [](std::size_t i) { return i % 2 ? INT_MIN : INT_MAX; }, false},
    {"null data", [](std::size_t) { return 1; }, true},
};

std::vector<std::string> split_names(const char* names) {
  std::vector<std::string> out;
  std::stringstream in(names);
  for (std::string name; std::getline(in, name, ',');) out.push_back(name);
  return out;
}

template <class P>
P argument(const ArgumentSet& set, const std::string& name, std::size_t position) {
  if constexpr (std::is_same_v<P, int>) {
    return set.number(position);
  } else {
    static_assert(std::is_same_v<P, const char*>, "a parameter is a number or read-only data");
    if (set.null_data) return nullptr;
    return name == "path" ? picture_path().c_str() : command_data();
  }
}

struct Outcome {
  int core_result;  // what the frame gives with a writer that takes every byte
  ByteVector core_bytes;
  int job_result;
  ByteVector job_bytes;
};

template <class... P, std::size_t... I>
std::tuple<P...> arguments(const ArgumentSet& set, const std::vector<std::string>& names, std::index_sequence<I...>) {
  return {argument<P>(set, names.at(I), I)...};
}

template <class... P, class Core>
Outcome run_both(int (*member)(ravo_job*, P...), Core core, const std::vector<std::string>& names,
                 const ArgumentSet& set) {
  const std::tuple<P...> args = arguments<P...>(set, names, std::index_sequence_for<P...>{});
  Outcome outcome;
  const auto take = [&outcome](int, char* data, int length) {
    for (int i = 0; i < length; ++i) outcome.core_bytes.push_back(static_cast<std::uint8_t>(data[i]));
    return length;
  };
  outcome.core_result = ravo::frame::deliver(take, 0, std::apply(core, args));
  JobPointer job = new_job();
  outcome.job_result = std::apply([&](auto... a) { return member(job.get(), a...); }, args);
  outcome.job_bytes = appended(job.get());
  return outcome;
}

struct Command {
  const char* stem;
  std::vector<std::string> names;
  Outcome (*run)(const std::vector<std::string>& names, const ArgumentSet& set);
};
#define COMMAND(stem, names)                                                                         \
  Command{#stem, split_names(names), [](const std::vector<std::string>& n, const ArgumentSet& set) { \
            return run_both(                                                                         \
                &ravo_job_##stem, [](auto... a) { return ravo::commands::stem(a...); }, n, set);     \
          }},
const std::vector<Command>& commands() {
  static const std::vector<Command> list = {RAVO_JOB_COMMANDS(COMMAND)};
  return list;
}
#undef COMMAND

TEST(LibravoJobCommands, EveryCommandOfTheTableAppendsItsCoresBytes) {
  int appended_somewhere = 0;
  for (const Command& command : commands()) {
    bool any = false;
    for (const ArgumentSet& set : argument_sets) {
      SCOPED_TRACE(std::string(command.stem) + " with " + set.name);
      const Outcome outcome = command.run(command.names, set);
      if (outcome.core_result > 0) {
        EXPECT_EQ(outcome.job_result, RAVO_OK);
        EXPECT_EQ(to_hex(outcome.job_bytes), to_hex(outcome.core_bytes));
        any = true;
      } else {
        EXPECT_LT(outcome.job_result, 0);
        EXPECT_TRUE(outcome.job_bytes.empty()) << to_hex(outcome.job_bytes);
      }
    }
    // Each command is shown appending something, not only refusing.
    EXPECT_TRUE(any) << command.stem;
    appended_somewhere += any;
  }
  EXPECT_EQ(appended_somewhere, static_cast<int>(commands().size()));
}

TEST(LibravoJobCommands, TheListHasEveryRowOfTheCommandTable) {
  std::ifstream table(RAVO_COMMANDS_TABLE);
  ASSERT_TRUE(table.good());
  std::vector<std::string> stems;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#' || line.find('|') == std::string::npos) continue;
    stems.push_back(line.substr(0, line.find_first_of(" |")));
  }
  ASSERT_EQ(stems.size(), commands().size());
  for (std::size_t i = 0; i < stems.size(); ++i) EXPECT_EQ(stems[i], commands()[i].stem);
}

TEST(LibravoJobCommands, RefusalsAddNothingAndSayWhy) {
  const std::string not_a_picture = write_temp_file("job_commands_text.bmp", hex("42 4D 00 01 02 03"));
  const std::string missing = temp_directory() + "/job_commands_missing.bmp";
  const struct {
    const char* call;
    int (*run)(ravo_job*, const std::string& not_a_picture, const std::string& missing);
    int result;
  } cases[] = {
      {"DownLogo(NULL)",
       [](ravo_job* j, const std::string&, const std::string&) { return ravo_job_DownLogo(j, nullptr); },
       RAVO_ERR_ARGUMENT},
      {"DownLogo(missing)",
       [](ravo_job* j, const std::string&, const std::string& m) { return ravo_job_DownLogo(j, m.c_str()); },
       RAVO_ERR_NOT_FOUND},
      {"DownLogo(not a picture)",
       [](ravo_job* j, const std::string& n, const std::string&) { return ravo_job_DownLogo(j, n.c_str()); },
       RAVO_ERR_PICTURE},
      {"TwobarCodes level 4",
       [](ravo_job* j, const std::string&, const std::string&) { return ravo_job_TwobarCodes(j, "X", 6, 4, 1); },
       RAVO_ERR_ARGUMENT},
      {"setHorizontalmovementPosition(-1)",
       [](ravo_job* j, const std::string&, const std::string&) {
         return ravo_job_setHorizontalmovementPosition(j, "\x08", -1);
       },
       RAVO_ERR_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    JobPointer job = new_job();
    ASSERT_EQ(ravo_job_text(job.get(), "Caf\xC3\xA9\n"), 0);
    const ByteVector before = bytes_of(job.get());
    EXPECT_EQ(c.run(job.get(), not_a_picture, missing), c.result);
    EXPECT_EQ(bytes_of(job.get()), before);
  }
  // Without a job: refused before anything is read.
  EXPECT_EQ(ravo_job_initializePrinter(nullptr), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_job_selectPrintModel(nullptr, 0x38), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_job_TwobarCodes(nullptr, "X", 6, 1, 1), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_job_DownLogo(nullptr, picture_path().c_str()), RAVO_ERR_ARGUMENT);
}

TEST(LibravoJobCommands, AStoredLogoIsTheWholeDefinitionInTheJob) {
  JobPointer job = new_job();
  ASSERT_EQ(ravo_job_DownLogo(job.get(), picture_path().c_str()), RAVO_OK);
  const ByteVector bytes = appended(job.get());
  // FS q 1, 3 units of 8 dots across (20 dots), 2 down (12 dots); then 8 x 3 x 2 column bytes and the
  // three closing zeros.
  ASSERT_EQ(bytes.size(), 7u + 8u * 3u * 2u + 3u);
  EXPECT_EQ(to_hex(ByteVector(bytes.begin(), bytes.begin() + 7)), "1C 71 01 03 00 02 00");
}

}  // namespace
