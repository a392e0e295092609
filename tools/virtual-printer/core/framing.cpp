#include "framing.h"

#include <array>
#include <string_view>
#include <vector>

#include "framing_rules.h"

namespace ravo::vprinter {

namespace {

constexpr std::size_t max_head = 8;

// One head of the command table: its bytes (a wildcard where `any`), the command and its length rule.
struct Form {
  std::array<std::uint8_t, max_head> bytes{};
  std::array<bool, max_head> any{};
  std::uint8_t length = 0;
  CommandId id = CommandId::unknown;
  Rule rule;
};

constexpr int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

constexpr Form make_form(CommandId id, std::string_view head, Rule rule) {
  Form f;
  f.id = id;
  f.rule = rule;
  for (std::size_t i = 0; i < head.size(); i += 3) {
    if (head[i] == '.') {
      f.any[f.length] = true;
    } else {
      f.bytes[f.length] = static_cast<std::uint8_t>(hex_digit(head[i]) * 16 + hex_digit(head[i + 1]));
    }
    ++f.length;
  }
  return f;
}

constexpr Form forms[] = {
#define COMMAND(id, group, head, rule, handler, mnemonic, meaning) make_form(CommandId::id, head, rule),
#define FORM(id, head, rule) make_form(CommandId::id, head, rule),
#include "commands.def"
#undef COMMAND
#undef FORM
};

// The table arranged for the lookup: one-byte commands by their byte; longer heads by their first two bytes,
// in table order.
struct Index {
  std::array<std::int16_t, 256> single{};  // a form of one byte, or -1
  std::array<std::int16_t, 256> prefix{};  // a row of `lists`, or -1
  std::vector<std::array<std::vector<std::uint16_t>, 256>> lists;

  Index() {
    single.fill(-1);
    prefix.fill(-1);
    for (std::size_t i = 0; i < std::size(forms); ++i) {
      const Form& f = forms[i];
      if (f.length == 1) single[f.bytes[0]] = static_cast<std::int16_t>(i);
      if (f.length < 2) continue;
      if (prefix[f.bytes[0]] < 0) {
        prefix[f.bytes[0]] = static_cast<std::int16_t>(lists.size());
        lists.emplace_back();
      }
      lists[static_cast<std::size_t>(prefix[f.bytes[0]])][f.bytes[1]].push_back(static_cast<std::uint16_t>(i));
    }
  }
};

const Index& index() {
  static const Index built;
  return built;
}

std::uint64_t declared_by_count(FrameBytes b) { return 5 + (b[3] | (static_cast<std::uint64_t>(b[4]) << 8)); }

enum class Match : std::uint8_t { yes, no, undecided };

// Whether the bytes start with the form's head; undecided while bytes the head names are still to come.
Match match(const Form& f, FrameBytes b, std::size_t& needed) {
  for (std::size_t at = 2; at < f.length; ++at) {
    // a head longer than the command its count declares is not this command's
    if (f.rule.kind == Rule::Kind::pl_ph && b.size() >= 5 && declared_by_count(b) <= at) return Match::no;
    if (at >= b.size()) {
      needed = at + 1;
      return Match::undecided;
    }
    if (!f.any[at] && b[at] != f.bytes[at]) return Match::no;
  }
  return Match::yes;
}

}  // namespace

Frame frame(FrameBytes b, bool at_end) {
  const Index& ix = index();
  const std::uint8_t first = b[0];
  const std::int16_t list = ix.prefix[first];
  if (list < 0) {
    const std::int16_t one = ix.single[first];
    return {Frame::Status::done, 1, one < 0 ? CommandId::unknown : forms[one].id, false};
  }
  if (b.size() < 2) return {Frame::Status::more, 2, CommandId::unknown, false};
  for (const std::uint16_t i : ix.lists[static_cast<std::size_t>(list)][b[1]]) {
    const Form& f = forms[i];
    std::size_t needed = 0;
    switch (match(f, b, needed)) {
      case Match::yes:
        return apply_rule(f.rule, b, f.id);
      case Match::undecided:
        if (at_end) break;
        return {Frame::Status::more, needed, CommandId::unknown, false};
      case Match::no:
        break;
    }
  }
  return {Frame::Status::done, 2, CommandId::unknown, false};
}

}  // namespace ravo::vprinter
