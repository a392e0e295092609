/*
 * Moves whole byte sequences between memory and a file, which is opened in binary mode so that
 * line ends and other bytes pass through unchanged. Failure comes back as an empty optional or
 * false, with no message, so callers word it.
 */
#include "file_bytes.h"

#include <cstdio>
#include <memory>

namespace ravo::cli {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool read_all(std::FILE* in, std::vector<unsigned char>& bytes) {
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // fread gives 0 at the end of input and on an error alike; only ferror tells them apart.
  return std::ferror(in) == 0;
}

}  // namespace

std::optional<std::vector<unsigned char>> read_file_bytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (path == "-") {
    if (!read_all(stdin, bytes)) return std::nullopt;
    return bytes;
  }
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in || !read_all(in.get(), bytes)) return std::nullopt;
  return bytes;
}

bool write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size()) return false;
  // Closing flushes buffered bytes and can fail, so its result counts; release keeps FileCloser
  // from closing twice.
  return std::fclose(out.release()) == 0;
}

}  // namespace ravo::cli
