#pragma once
// The call frame of a command: its bytes go to the family writer, and the writer's result (a byte count,
// 0, or a negative code) is the command's result. The writer is a template parameter, so writers that
// take `char*` and `const char*` both fit.
//
// A fixed command is one Bytes<N>. Commands made by hand-written producers return a Script: the pieces to
// write, one writer call each, and the rule that turns the writers' results into the command's result.
// The loop over the pieces and the result rules exist only here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commands/bytes.h"
#include "commands/script.h"

namespace ravo::frame {

template <class Writer, std::size_t N>
int deliver(Writer writer, int port, commands::Bytes<N> bytes) {
  return writer(port, reinterpret_cast<char*>(bytes.data()), static_cast<int>(N));
}

template <class Writer, class Source>
int deliver(Writer writer, int port, commands::Script<Source> script) {
  if (script.refused) return *script.refused;
  int result = 0;
  while (auto piece = script.source.next()) {
    // Writers take a non-const pointer for their callers' sake; none of them changes the bytes.
    result = writer(port, const_cast<char*>(reinterpret_cast<const char*>(piece->data())),
                    static_cast<int>(piece->size()));
    if (script.source.empty() && !script.rule.done) return result;
    if (result <= 0) return script.rule.failed.value_or(result);
  }
  return script.rule.done.value_or(result);
}

}  // namespace ravo::frame
