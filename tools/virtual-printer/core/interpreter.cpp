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
  if (listed_) listing_.push_back(make_entry(c));
  if ((c.id == CommandId::unknown || c.completion != Completion::complete) && problems_.size() < 10000)
    problems_.push_back(make_entry(c));
  printer_.apply(c);
  listed_ = false;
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
  listing_.clear();
  problems_.clear();
  commands_ = 0;
}

}  // namespace ravo::vprinter
