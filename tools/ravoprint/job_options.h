#pragma once
// The options that make a job, shared by print and encode: files, then items and the settings that change
// what follows them, taken in the order of the command line.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace ravo::cli {

struct JobOptions {
  std::vector<std::string> files;
  std::string profile = "80mm";
  int copies = 1;
  // Every option whose place in the command line matters, so the job can be built in that order.
  CLI::Option* file_option = nullptr;
  CLI::Option* text = nullptr;
  CLI::Option* qr = nullptr;
  CLI::Option* barcode = nullptr;
  CLI::Option* dither = nullptr;
  CLI::Option* align = nullptr;
  CLI::Option* bold = nullptr;
  CLI::Option* double_size = nullptr;
  CLI::Option* cut = nullptr;
  CLI::Option* drawer = nullptr;
};

// A file that exists, or "-" for standard input.
CLI::Validator existing_file_or_stdin();

void add_job_options(CLI::App& command, JobOptions& options);

// The job's bytes, every copy of it, built in the order the command line gave. exit_ok, or the exit code
// after its message.
int build_job(const CLI::App& command, const JobOptions& options, std::vector<unsigned char>& bytes);

}  // namespace ravo::cli
