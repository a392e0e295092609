/*
 * Runs programs with their outputs captured and supplies both sides of a byte comparison: CUPS
 * raster input made from grey pages, and the ESC/POS that libravo makes of the same pixels.
 * start() gives a Child that owns two pipe ends and a process; finish() drains the pipes, reaps
 * the process and resets the Child, so every started Child has to reach finish(). run() joins the
 * two for programs that need no attention while they run. write_raster() and printed_grey() apply
 * the same cut at 128 to 1-bit pages, which lets an expected picture be built from the Page that
 * was written.
 */
#include "cups_test_support.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace ravo::cups_test {

TempDir::TempDir(const fs::path& parent) {
  fs::create_directories(parent);
  // mkdtemp writes the chosen name over the six X characters, so it needs a string of its own to
  // modify. If it fails, path_ stays empty.
  std::string pattern = (parent / "ravo-cups-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
    // mkdtemp creates the folder with mode 0700; this widens it to 0755.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The empty check covers a folder that was never made, and the error_code overload keeps a
  // failed removal from throwing out of the destructor.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

Bytes read_file(const fs::path& path) {
  // A file that cannot be opened gives an empty result, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every failure returns a Child whose pid is still -1, with the pipe ends opened so far closed
// again. On success the caller owns the two read ends.
Child start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& input,
            int input_fd) {
  Child child;
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0) return child;
  if (::pipe(err_pipe) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A descriptor takes precedence: with input_fd at 0 or above, `input` is not looked at.
  if (input_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // The child has no use for the read ends, which belong to this process.
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), environment.begin(), environment.end());
  std::vector<char*> env, args;
  // Pointers are taken once env_strings has its final size; growing it afterwards could move the
  // strings and leave them dangling. The arguments below follow the same order, and both lists end
  // in a null pointer as posix_spawn requires.
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_strings = argv;
  for (auto& a : arg_strings) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] has to be a path. It returns an error number
  // rather than setting errno.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  // The write ends are closed here whether or not the spawn worked. Were they left open, reading
  // the pipes would not reach end-of-file after the program ended.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return child;
  }
  child.pid = pid;
  child.out = out_pipe[0];
  child.err = err_pipe[0];
  return child;
}

// Loops over poll until both pipes have closed, then collects the exit status. A Child that never
// started hands `result` back unchanged.
RunResult finish(Child& child, int timeout_ms, RunResult result) {
  if (child.pid < 0) return result;
  // Both outputs read as they come, so that a program writing much never blocks on a full pipe.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Keeps the kill to a single time; the loop then goes on to pick up output still in the pipes.
  bool killed = false;
  pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      ::kill(child.pid, SIGKILL);
      killed = true;
    }
    // A wait lasts at most a second and no longer than the time left, so 250 ms before the
    // deadline it is 250 ms. An interrupted poll is no reason to stop.
    if (::poll(fds, 2, killed ? 1000 : static_cast<int>(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come without POLLIN once the writer is gone, and the read that returns 0 is
      // what closes the pipe here.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can be waited for alone.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  // Clearing the Child makes a second finish() return at once instead of waiting for a process
  // already reaped.
  child = Child{};
  // A normal end with 1 gives 1; SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& input, int timeout_ms) {
  Child child = start(argv, environment, input);
  if (child.pid < 0) {
    RunResult failed;
    failed.err = "cannot start " + argv[0];
    return failed;
  }
  return finish(child, timeout_ms);
}

Bytes printed_grey(const Page& page) {
  if (page.bits == 8) return page.grey;
  Bytes grey(page.grey.size());
  // 127 becomes 0 and 128 becomes 255, the same boundary write_raster() uses for its bits.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = page.grey[i] < 128 ? 0 : 255;
  return grey;
}

// Stops at the first header or row that libcups does not take, and still closes what was opened.
// An empty page list gives a stream without pages.
bool write_raster(const std::string& path, const std::vector<Page>& pages, bool compressed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* raster = cupsRasterOpen(fd, compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
  bool ok = raster != nullptr;
  for (const Page& page : pages) {
    if (!ok) break;
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    header.HWResolution[0] = header.HWResolution[1] = 203;
    header.cupsWidth = page.width;
    header.cupsHeight = page.height;
    header.cupsBitsPerColor = page.bits;
    header.cupsBitsPerPixel = page.bits_per_pixel != 0 ? page.bits_per_pixel : page.bits;
    // Rounded up to whole bytes: 203 dots at 1 bit make (203 + 7) / 8 = 26 bytes.
    header.cupsBytesPerLine = (page.width * header.cupsBitsPerPixel + 7) / 8;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = page.bits_per_pixel == 24 ? CUPS_CSPACE_RGB
                            : page.black_space        ? CUPS_CSPACE_K
                                                      : CUPS_CSPACE_W;
    header.cupsNumColors = page.bits_per_pixel == 24 ? 3 : 1;
    header.NumCopies = 1;
    // Dots to points at 203 dpi, rounded down: 576 dots give 204 points.
    header.PageSize[0] = static_cast<unsigned>(page.width * 72 / 203);
    header.PageSize[1] = static_cast<unsigned>(page.height * 72 / 203);
    header.cupsImagingBBox[0] = page.imaging_left;
    header.cupsImagingBBox[2] = page.imaging_right;
    header.cupsImagingBBox[3] = static_cast<float>(header.PageSize[1]);
    ok = cupsRasterWriteHeader2(raster, &header) != 0;
    Bytes line(header.cupsBytesPerLine);
    for (std::uint32_t y = 0; ok && y < page.height; ++y) {
      const std::uint8_t* grey = page.grey.data() + std::size_t{y} * page.width;
      // 1-bit pixels are ORed in, so bits of the row before would otherwise remain.
      std::fill(line.begin(), line.end(), 0);
      for (std::uint32_t x = 0; x < page.width; ++x) {
        if (page.bits_per_pixel == 24) {
          line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = grey[x];
        } else if (page.bits == 8) {
          line[x] = page.black_space ? static_cast<std::uint8_t>(255 - grey[x]) : grey[x];
        } else if ((grey[x] < 128) == page.black_space) {
          line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));  // K: 1 is ink; W: 1 is white
        }
      }
      ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
    }
  }
  if (raster != nullptr) cupsRasterClose(raster);
  // cupsRasterClose leaves the descriptor open, so it is closed here, and a failing close makes
  // the result false too.
  return ::close(fd) == 0 && ok;
}

// Walks the bytes from the front, each command starting where the last one ended. On failure
// `commands` keeps those already split and `error` names the offset.
bool split_commands(const Bytes& bytes, std::vector<Command>& commands, std::string& error) {
  commands.clear();
  std::size_t at = 0;
  auto take = [&](Command::Kind kind, std::size_t length) {
    if (at + length > bytes.size()) {
      error = "a command cut short at offset " + std::to_string(at);
      return false;
    }
    Command c{kind, 0, 0, 0, Bytes(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length))};
    commands.push_back(std::move(c));
    at += length;
    return true;
  };
  auto starts = [&](std::initializer_list<std::uint8_t> head) {
    if (at + head.size() > bytes.size()) return false;
    return std::equal(head.begin(), head.end(), bytes.begin() + std::ptrdiff_t(at));
  };
  while (at < bytes.size()) {
    if (starts({0x1B, 0x40})) {  // ESC @
      if (!take(Command::initialise, 2)) return false;
    } else if (starts({0x1B, 0x70})) {  // ESC p m t1 t2
      if (!take(Command::drawer, 5)) return false;
      commands.back().argument = commands.back().bytes[2];
    } else if (starts({0x1D, 0x56})) {  // GS V m n
      if (!take(Command::cut, 4)) return false;
      commands.back().argument = commands.back().bytes[2];
    } else if (starts({0x1D, 0x76, 0x30})) {  // GS v 0 m xL xH yL yH
      // The size fields have to be present before they are read; take() then checks the whole
      // command.
      if (at + 8 > bytes.size()) {
        error = "a raster head cut short at offset " + std::to_string(at);
        return false;
      }
      // Both sizes are low byte first: 576 dots are 72 bytes a row, sent as 72, 0. With 255 rows
      // the command is 8 + 72 * 255 = 18368 bytes.
      const std::uint32_t row_bytes = bytes[at + 4] + 256u * bytes[at + 5];
      const std::uint32_t rows = bytes[at + 6] + 256u * bytes[at + 7];
      if (!take(Command::raster, 8 + std::size_t{row_bytes} * rows)) return false;
      commands.back().row_bytes = row_bytes;
      commands.back().rows = rows;
    } else {
      error = "no command starts at offset " + std::to_string(at);
      return false;
    }
  }
  return true;
}

ExpectedJob::ExpectedJob() { ravo_job_new("80mm", &job_); }
ExpectedJob::~ExpectedJob() { ravo_job_free(job_); }

// Repeats each grey level in red, green and blue with full alpha. `grey` must hold at least (first
// + rows) * width levels, as no range is checked.
void ExpectedJob::picture(const Bytes& grey, std::uint32_t width, std::uint32_t first, std::uint32_t rows, int dither) {
  Bytes rgba(std::size_t{width} * rows * 4);
  for (std::size_t i = 0; i < std::size_t{width} * rows; ++i) {
    const std::uint8_t level = grey[std::size_t{first} * width + i];
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = level;
    rgba[4 * i + 3] = 255;
  }
  ravo_job_image_rgba(job_, rgba.data(), static_cast<int>(width), static_cast<int>(rows), static_cast<int>(width * 4),
                      dither);
}

void ExpectedJob::cut() { ravo_job_cut(job_, 0); }
void ExpectedJob::drawer(int pin) { ravo_job_drawer(job_, pin); }

Bytes ExpectedJob::bytes() const {
  std::size_t length = 0;
  const unsigned char* data = ravo_job_bytes(job_, &length);
  // Returns a copy, which stays valid after the job is freed.
  return Bytes(data, data + length);
}

}  // namespace ravo::cups_test
