// libFuzzer target: the parser and the printer behind it take any bytes, in any chunking, without
// crashing or growing without bound. The first byte chooses the chunk size.

#include <cstddef>
#include <cstdint>

#include "interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravo::vprinter;
  static Fonts fonts;
  static PrinterStatus status;
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  InterpreterOptions options;
  options.keep_listing = false;
  Interpreter interpreter(
      status, fonts, options, [](const Bitmap&) {}, [](std::span<const std::uint8_t>) {});
  for (std::size_t at = 1; at < size; at += chunk)
    interpreter.feed(std::span<const std::uint8_t>(data + at, std::min(chunk, size - at)));
  interpreter.end_job();
  return 0;
}
