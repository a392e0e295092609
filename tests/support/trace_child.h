#pragma once
// Running a piece of a test in a child process started with RAVO_TRACE set, and reading what it wrote:
// the trace is decided once per process, so each setting needs a process of its own. The children are
// death tests in their re-executing style (the child runs the test again from its start up to the
// statement), which works alike on Linux and, under Wine, on Windows.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace ravo::testing {

// Children re-execute the test program, so that each reads the environment afresh.
inline void use_fresh_children() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// An environment variable as the child will see it: set for the child's start, taken away again after.
class ChildVariable {
 public:
  ChildVariable(const char* name, const char* value) : name_(name) { set(name_, value); }
  ~ChildVariable() { set(name_, nullptr); }
  ChildVariable(const ChildVariable&) = delete;
  ChildVariable& operator=(const ChildVariable&) = delete;

 private:
  static void set(const char* name, const char* value) {
#if defined(_WIN32)
    // The system's own environment, which a child inherits; the C runtime's cannot hold an empty value.
    SetEnvironmentVariableA(name, value);
#else
    if (value == nullptr)
      unsetenv(name);
    else
      setenv(name, value, 1);
#endif
  }

  const char* name_;
};

class TraceVariable : public ChildVariable {
 public:
  explicit TraceVariable(const char* value) : ChildVariable("RAVO_TRACE", value) {}
};

// Keeps the child's standard error for the test to examine.
class CapturedText : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit CapturedText(std::string* into) : into_(into) {}
  bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener*) const override {
    *into_ = text;
    return true;
  }
  void DescribeTo(std::ostream* os) const override { *os << "any standard error"; }

 private:
  std::string* into_;
};

inline ::testing::Matcher<const std::string&> captured(std::string* into) {
  return ::testing::MakeMatcher(new CapturedText(into));
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // standard error in text mode on Windows
    lines.push_back(line);
  }
  return lines;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file of this test's own in the working directory (the build tree's), removed before and after. The
// child makes the same name, as it runs the test's first lines again.
class TemporaryPath {
 public:
  explicit TemporaryPath(const std::string& name) : path_(std::filesystem::absolute(name)) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  ~TemporaryPath() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string text() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The system's error as a program might have it when it calls the library (errno, and GetLastError() on
// Windows), and whether it is still so.
inline void set_system_error() {
  errno = ERANGE;
#if defined(_WIN32)
  SetLastError(1234);
#endif
}
inline bool system_error_is_as_set() {
#if defined(_WIN32)
  if (GetLastError() != 1234) return false;
#endif
  return errno == ERANGE;
}

// A text as a trace line quotes it: quotes and backslashes (of Windows paths) escaped.
inline std::string quoted_in_trace(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace ravo::testing
