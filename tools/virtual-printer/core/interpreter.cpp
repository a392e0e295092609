#include "interpreter.h"

namespace ravo::vprinter {

Interpreter::Interpreter(PrinterStatus& status, Fonts& fonts, const InterpreterOptions& options,
                         Printer::PageSink pages, Printer::ReplySink replies)
    : options_(options),
      printer_(status, fonts, options.paper_width, std::move(pages), std::move(replies), options.settings),
      parser_([this](const Command& c) { on_command(c); }) {
  // What the printer says of a command goes beside the command's line in the listing.
  printer_.set_note_sink([this](std::string_view text) {
    if (!listed_ || listing_.empty()) return;
    std::string& note = listing_.back().note;
    if (note.size() > 400) return;  // a macro's runs may say the same many times
    if (!note.empty()) note += "; ";
    note += text;
  });
}

void Interpreter::on_command(const Command& c) {
  ++commands_;
  listed_ = options_.keep_listing && listing_.size() < options_.max_listing;
  const bool problem =
      (c.id == CommandId::unknown || c.completion != Completion::complete) && problems_.size() < 10000;
  if (!listed_ && !problem) {
    printer_.apply(c);
    bool cut = false;
    printer_.printed_text().take_run(cut);  // the next run starts afresh
    return;
  }
  ListingEntry made = make_entry(c);
  if (c.id == CommandId::text) {  // read in the tables in force before the run
    const PrinterState& s = printer_.state();
    made.code_table = s.code_table;
    made.international = s.international;
    made.double_byte = s.kanji;
  }
  // A listed entry is in place while the command is applied, so that the printer's notes land on it.
  if (listed_) listing_.push_back(std::move(made));
  ListingEntry& entry = listed_ ? listing_.back() : made;
  printer_.apply(c);
  listed_ = false;
  bool cut = false;
  std::string run = printer_.printed_text().take_run(cut);
  if (c.id == CommandId::text && run.empty()) {
    entry.code_table = -1;  // nothing printed from it (a hex dump, a character not yet whole): its bytes are listed
  } else if (c.id == CommandId::text) {
    entry.text = std::move(run);
    entry.text_cut = cut;
  }
  if (problem) problems_.push_back(entry);
}

void Interpreter::feed(std::span<const std::uint8_t> bytes) {
  parser_.feed(bytes);
  printer_.poll_status();
}

void Interpreter::end_job() {
  parser_.finish();
  printer_.end_job();
  parser_.reset();
}

void Interpreter::start_job() {
  printer_.printed_text().start_job();
  listing_.clear();
  problems_.clear();
  commands_ = 0;
}

}  // namespace ravo::vprinter
