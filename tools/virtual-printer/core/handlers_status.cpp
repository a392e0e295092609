// Handlers of status, real-time and peripheral commands: answers, pulses, buzzer, enabling.

#include "handler_support.h"

namespace ravo::vprinter::handlers {

// The selector n is at index 2, as arg counts from the command's first byte, so the two prefix
// bytes are 0 and 1.
void realtime_status_request(Printer& p, const Command& c) {  // DLE EOT n
  p.reply(realtime_status(p.status().conditions(), arg(c, 2)));
}

// Both 1 and 2 clear the error condition, but only 2 also clears the line; any other n changes
// nothing.
void realtime_request(Printer& p, const Command& c) {  // DLE ENQ n
  if (arg(c, 2) == 1 || arg(c, 2) == 2) p.status().clear(Condition::error);
  if (arg(c, 2) == 2) p.clear_line();
}

void realtime_pulse(Printer& p, const Command&) { ++p.s().drawer_pulses; }

void realtime_clear(Printer& p, const Command&) {  // DLE DC4 8
  p.clear_line();
  if (p.s().page_mode) p.clear_page();
}

void drawer_pulse(Printer& p, const Command&) { ++p.s().drawer_pulses; }
void buzzer(Printer& p, const Command&) { ++p.s().buzzer_sounds; }
// Bit 0 set switches the buttons off: n = 1 stores false and n = 0 stores true, the reverse of the
// enabled flag below.
void panel_buttons(Printer& p, const Command& c) { p.s().panel_buttons = (arg(c, 3) & 1) == 0; }
void select_peripheral(Printer& p, const Command& c) { p.s().enabled = arg(c, 2) & 1; }

void status_request(Printer& p, const Command& c) { p.reply(transmit_status(p.status().conditions(), arg(c, 2))); }
void printer_id_request(Printer& p, const Command& c) { p.reply(printer_id(arg(c, 2))); }

// A nonzero n is stored and then answered at once with the present conditions, without waiting for
// a change; n = 0 gets no such block.
void automatic_status_back(Printer& p, const Command& c) {  // GS a n
  p.s().automatic_status = arg(c, 2);
  p.reply_status_change_seen();
  if (p.s().automatic_status) p.reply(automatic_status(p.status().conditions()));
}

void unsupported_extended(Printer& p, const Command&) { p.not_drawn("extended command not supported"); }

}  // namespace ravo::vprinter::handlers
