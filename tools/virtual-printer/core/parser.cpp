#include "parser.h"

#include <algorithm>
#include <cstring>

#include "framing.h"

namespace ravo::vprinter {

void Parser::emit(CommandId id, Completion completion, std::uint64_t declared) {
  Command command;
  command.offset = pending_offset_;
  command.bytes = pending_;
  command.id = id;
  command.completion = completion;
  command.declared_length = declared;
  sink_(command);
  pending_.clear();
}

void Parser::feed(std::span<const std::uint8_t> in) {
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    if (skip_ > 0) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, n - i));
      skip_ -= take;
      i += take;
      offset_ += take;
      continue;
    }
    if (pending_.empty()) {
      // Print data: every byte from 0x20 up, passed on as one run without copying.
      if (in[i] >= 0x20) {
        std::size_t end = i + 1;
        while (end < n && in[end] >= 0x20) ++end;
        Command command;
        command.offset = offset_;
        command.bytes = in.subspan(i, end - i);
        command.id = CommandId::text;
        command.declared_length = end - i;
        sink_(command);
        offset_ += end - i;
        i = end;
        continue;
      }
      // A command whole in this chunk is framed and passed on where it lies, without copying it.
      const std::span<const std::uint8_t> rest = in.subspan(i);
      const Frame f = frame(rest);
      if (f.status == Frame::Status::done && f.length <= max_command_) {
        Command command;
        command.offset = offset_;
        command.bytes = rest.first(static_cast<std::size_t>(f.length));
        command.id = f.id;
        command.completion = f.malformed ? Completion::malformed : Completion::complete;
        command.declared_length = f.length;
        sink_(command);
        i += static_cast<std::size_t>(f.length);
        offset_ += f.length;
        continue;
      }
      // Otherwise it is gathered, also across chunks, as far as its length allows.
      pending_offset_ = offset_;
      pending_.push_back(in[i++]);
      ++offset_;
    }
    const Frame f = frame(pending_);
    switch (f.status) {
      case Frame::Status::done:
        emit_done(f, i);
        break;
      case Frame::Status::more: {
        if (f.length <= pending_.size()) {  // never wait for bytes already here
          emit(f.id, Completion::malformed, pending_.size());
          break;
        }
        if (f.length > max_command_) {
          skip_ = f.length - pending_.size();
          emit(f.id, Completion::oversized, f.length);
          break;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(f.length - pending_.size(), n - i));
        pending_.insert(pending_.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                        in.begin() + static_cast<std::ptrdiff_t>(i + take));
        i += take;
        offset_ += take;
        break;
      }
      case Frame::Status::until_nul: {
        const auto* start = in.data() + i;
        const void* nul = std::memchr(start, 0, n - i);
        std::size_t take = nul ? static_cast<const std::uint8_t*>(nul) - start + 1 : n - i;
        // no further than the longest data the command may carry: the framing ends it there
        take = std::min<std::size_t>(take, f.length + max_nul_terminated - pending_.size());
        pending_.insert(pending_.end(), start, start + take);
        i += take;
        offset_ += take;
        break;
      }
    }
  }
  // A command completed by the last bytes of this chunk is passed on now, not with the next chunk.
  if (!pending_.empty()) {
    const Frame f = frame(pending_);
    if (f.status == Frame::Status::done) {
      emit_done(f, i);
      if (i < n) feed(in.subspan(i));  // the byte that told a shorter form from a longer one
    }
  }
}

// A command gathered in pending_ is done. Its last byte may have been taken only to tell it from a longer
// form that shares its head: that byte goes back to the input (it was taken from this chunk, at i).
void Parser::emit_done(const Frame& f, std::size_t& i) {
  const Completion completion = f.malformed ? Completion::malformed : Completion::complete;
  if (f.length < pending_.size()) {
    const std::size_t surplus = pending_.size() - static_cast<std::size_t>(f.length);
    if (surplus > i) {  // not from this chunk: can not happen with the table's rules; keep every byte
      emit(f.id, Completion::malformed, pending_.size());
      return;
    }
    pending_.resize(static_cast<std::size_t>(f.length));
    i -= surplus;
    offset_ -= surplus;
  }
  emit(f.id, completion, f.length);
}

void Parser::finish() {
  if (!pending_.empty()) {
    // At the end a head that could still become a longer form is the shorter one it already is.
    const Frame f = frame(pending_, true);
    if (f.status == Frame::Status::done && f.length <= pending_.size()) {
      std::vector<std::uint8_t> rest(pending_.begin() + static_cast<std::ptrdiff_t>(f.length), pending_.end());
      pending_.resize(static_cast<std::size_t>(f.length));
      emit(f.id, f.malformed ? Completion::malformed : Completion::complete, f.length);
      if (!rest.empty()) {
        offset_ -= rest.size();
        feed(rest);
        finish();
        return;
      }
    } else {
      emit(f.id, Completion::truncated, f.length);
    }
  }
  skip_ = 0;
}

void Parser::reset() {
  pending_.clear();
  skip_ = 0;
}

}  // namespace ravo::vprinter
