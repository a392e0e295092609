/*
 * Runs the shared picture checks on each libFuzzer input as PNG.
 */
#include "decoder_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ravo::fuzz::run(ravo::platform::posix::decode_png, data, size);
}
