// The opt-in trace. RAVO_TRACE is read once, on the first call that asks; after that an export pays one
// load and one well-predicted branch. Lines are built whole in a local buffer and written under one lock
// with one flush each, so that lines of several threads never mix within a line.
//
// A line:  ravo: <export>(<name>=<number>, <name>="<text>") = <result> (os error <n>: <system text>)
// or, when no platform call recorded an error:  ... = <result> (no os error)
// A note:  ravo: note: <text>, followed by the OS error in the same way when one was recorded.

#include "frame/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/os_error.h"
#include "platform/trace_output.h"

namespace ravo::frame {

namespace {

enum Mode : int { undecided, off, to_standard_error, to_file };

std::atomic<int> mode{undecided};

int decide() noexcept {
  const char* value = std::getenv("RAVO_TRACE");
  const int decided = value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0 ? off
                      : std::strcmp(value, "1") == 0                                     ? to_standard_error
                                                                                         : to_file;
  // Every thread that gets here decides the same, so a race between first calls is harmless.
  mode.store(decided, std::memory_order_relaxed);
  return decided;
}

// Long texts are cut, so that a line stays short enough to be written (and appended) in one piece.
constexpr std::size_t max_line = 1024;
constexpr std::size_t max_text = 200;

// Appends to a fixed buffer, dropping what does not fit; the end always keeps room for the line end.
class Line {
 public:
  void add(const char* text) {
    while (*text != '\0') add(*text++);
  }
  void add(char c) {
    if (length_ < max_line - 2) text_[length_++] = c;
  }
  void add_number(long long value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", value);
    add(digits);
  }
  // Quoted, with quotes, backslashes and control characters escaped, so that any text stays on its line.
  void add_quoted(const char* text) {
    add('"');
    std::size_t taken = 0;
    for (; text[taken] != '\0' && taken < max_text; ++taken) add_plain(text[taken]);
    add('"');
    if (text[taken] != '\0') add("...");
  }
  // Library texts (the system's error text, a note): control characters become spaces.
  void add_flat(const char* text) {
    for (; *text != '\0'; ++text) add(static_cast<unsigned char>(*text) < 0x20 ? ' ' : *text);
  }
  void add_os_error(int code) {
    char text[256];
    platform::os_error_text(code, text, sizeof text);
    add(" (os error ");
    add_number(code);
    add(": ");
    add_flat(text);
    add(')');
  }
  const char* finish() {
    text_[length_++] = '\n';
    text_[length_] = '\0';
    return text_;
  }
  std::size_t length() const { return length_; }

 private:
  void add_plain(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      add('\\');
      add(c);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      add(escaped);
    } else {
      add(c);
    }
  }

  char text_[max_line];
  std::size_t length_ = 0;
};

// Where the lines go, opened with the first line. Never destroyed: an export may fail while the
// process's static objects are being torn down.
struct Sink {
  std::mutex lock;
  bool opened = false;
  std::FILE* file = nullptr;
  bool debugger = false;
};

Sink& sink() {
  alignas(Sink) static unsigned char storage[sizeof(Sink)];
  static Sink* const shared = new (storage) Sink;
  return *shared;
}

void put(Sink& s, const char* line, std::size_t length) {
  std::fwrite(line, 1, length, s.file);
  std::fflush(s.file);
  if (s.debugger) platform::write_debugger_line(line);
}

// With the lock held. A file that cannot be opened sends the lines to standard error, saying so once.
void open(Sink& s) {
  s.opened = true;
  s.file = stderr;
  if (mode.load(std::memory_order_relaxed) != to_file) {
    s.debugger = true;
    return;
  }
  const char* path = std::getenv("RAVO_TRACE");
  // The open's own error is not the failed call's: set that one aside and put it back afterwards.
  const int callers_error = platform::last_os_error();
  platform::forget_os_error();
  std::FILE* file = path == nullptr ? nullptr : platform::open_log_file(path);
  const int open_error = platform::last_os_error();
  platform::remember_os_error(callers_error);
  if (file != nullptr) {
    s.file = file;
    return;
  }
  Line line;
  line.add("ravo: cannot open the RAVO_TRACE file ");
  line.add_quoted(path == nullptr ? "" : path);
  if (open_error != 0) line.add_os_error(open_error);
  line.add("; tracing to standard error");
  const char* text = line.finish();
  put(s, text, line.length());
}

void emit(Line& line) noexcept {
  try {
    const char* text = line.finish();
    Sink& s = sink();
    const std::lock_guard guard(s.lock);
    if (!s.opened) open(s);
    put(s, text, line.length());
  } catch (...) {
    // A lock that cannot be taken loses the line; the call's result is what matters.
  }
}

}  // namespace

bool trace_on() noexcept {
  const int current = mode.load(std::memory_order_relaxed);
  if (current == off) return false;
  return current != undecided || decide() != off;
}

void trace_begin() noexcept { platform::forget_os_error(); }

void trace_failure(const char* export_name, std::initializer_list<TraceArg> args, long long result) noexcept {
  if (!trace_on()) return;
  const platform::SystemErrorKept kept;
  const int os_error = platform::last_os_error();
  Line line;
  line.add("ravo: ");
  line.add(export_name == nullptr ? "?" : export_name);
  line.add('(');
  bool first = true;
  for (const TraceArg& arg : args) {
    if (!first) line.add(", ");
    first = false;
    line.add(arg.name);
    line.add('=');
    if (arg.text != nullptr)
      line.add_quoted(arg.text);
    else
      line.add_number(arg.number);
  }
  line.add(") = ");
  line.add_number(result);
  if (os_error != 0)
    line.add_os_error(os_error);
  else
    line.add(" (no os error)");
  emit(line);
}

void trace_note(const char* text) noexcept {
  if (!trace_on()) return;
  const platform::SystemErrorKept kept;
  const int os_error = platform::last_os_error();
  Line line;
  line.add("ravo: note: ");
  line.add_flat(text == nullptr ? "" : text);
  if (os_error != 0) line.add_os_error(os_error);
  emit(line);
}

}  // namespace ravo::frame
