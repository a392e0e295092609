#pragma once
// The call frame of a command: its bytes go to the family writer in one call, and the writer's
// result (a byte count, 0, or a negative code) is the command's result, unchanged.

#include <cstddef>

#include "commands/bytes.h"

namespace ravo::frame {

using Writer = int (*)(int port, char* data, int length);

template <std::size_t N>
int deliver(Writer writer, int port, commands::Bytes<N> bytes) {
  return writer(port, reinterpret_cast<char*>(bytes.data()), static_cast<int>(N));
}

}  // namespace ravo::frame
