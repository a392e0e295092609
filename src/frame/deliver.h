#pragma once
// The call frame of a command: its bytes go to the family writer, and the writer's result (a byte count,
// 0, or a negative code) is the command's result. The writer is a template parameter, so writers that
// take `char*` and `const char*` both fit.
//
// A fixed command is one Bytes<N>. Commands built by hand-written producers return other shapes (an owned
// message, or a script of several writes); each shape adds its deliver overload here, so that the loop over
// writes and the result rules exist once.

#include <cstddef>

#include "commands/bytes.h"

namespace ravo::frame {

template <class Writer, std::size_t N>
int deliver(Writer writer, int port, commands::Bytes<N> bytes) {
  return writer(port, reinterpret_cast<char*>(bytes.data()), static_cast<int>(N));
}

}  // namespace ravo::frame
