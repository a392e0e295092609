// Handlers of macros: recording a definition, and running it through a parser of its own.

#include "handler_support.h"
#include "parser.h"

namespace ravo::vprinter::handlers {

void macro_definition(Printer& p, const Command&) {  // GS :
  if (p.macro_depth > 0) return;
  p.recording_macro = !p.recording_macro;
  if (p.recording_macro) p.macro.clear();
}

void macro_run(Printer& p, const Command& c) {  // GS ^ r t m
  if (p.recording_macro || p.macro_depth > 0) return;
  if (arg(c, 4) % 48 == 1) p.not_drawn("the feed button is not waited for");
  ++p.macro_depth;
  const std::vector<std::uint8_t> macro = p.macro;
  // Every run is applied as if sent: its pages count against the job's bound, and once the bound is
  // reached the runs left are not replayed.
  // Replays are bounded by their bytes as well, so that runs which draw nothing can not hold the printer.
  for (int r = 0; r < arg(c, 2) && !p.drawing_stopped(); ++r) {
    if (p.macro_replayed + macro.size() > p.settings().limits.max_macro_bytes) {
      p.not_drawn("the job's macro runs reached their bound of " + std::to_string(p.settings().limits.max_macro_bytes) +
                  " bytes");
      break;
    }
    p.macro_replayed += macro.size();
    Parser replay([&p](const Command& inner) { p.apply(inner); });
    replay.feed(macro);
    replay.finish();
  }
  --p.macro_depth;
}

}  // namespace ravo::vprinter::handlers
