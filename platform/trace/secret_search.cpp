#include "platform/trace/secret_search.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace trace {

void SecretSet::Add(std::string secret) {
  if (!secret.empty()) pending_.push_back(std::move(secret));
}

void SecretSet::Find(std::string_view text, std::vector<Span>& found) const {
  build();
  for (const Automaton& automaton : automata_) automaton.Find(text, found);
}

void SecretSet::build() const {
  if (pending_.empty()) return;
  std::vector<std::string> patterns = std::move(pending_);
  pending_.clear();
  std::sort(patterns.begin(), patterns.end());
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  Automaton automaton(std::move(patterns));
  while (!automata_.empty() && automata_.back().bytes <= automaton.bytes) {
    std::vector<std::string> merged;
    merged.reserve(automata_.back().patterns.size() + automaton.patterns.size());
    std::set_union(std::make_move_iterator(automata_.back().patterns.begin()),
                   std::make_move_iterator(automata_.back().patterns.end()),
                   std::make_move_iterator(automaton.patterns.begin()),
                   std::make_move_iterator(automaton.patterns.end()), std::back_inserter(merged));
    automata_.pop_back();
    automaton = Automaton(std::move(merged));
  }
  automata_.push_back(std::move(automaton));
}

SecretSet::Automaton::Automaton(std::vector<std::string> sorted) : patterns(std::move(sorted)) {
  for (const std::string& pattern : patterns) bytes += pattern.size();
  // Node by node in breadth-first order, each with the patterns that run
  // through it (consecutive, as they are sorted): its children are made by
  // grouping those by their next byte. Only the ranges of two depths are
  // kept, this one's and the next's.
  struct Range {
    std::uint32_t begin;
    std::uint32_t end;
  };
  std::vector<Range> level = {{0, static_cast<std::uint32_t>(patterns.size())}};
  std::vector<Range> next_level;
  // A node per byte of the patterns at most, and the root.
  first_child_.reserve(bytes + 2);
  byte_.reserve(bytes + 1);
  fail_.reserve(bytes + 1);
  longest_.reserve(bytes + 1);
  byte_.push_back(0);
  fail_.push_back(0);
  std::size_t depth = 0;
  std::uint32_t level_first = 0;  // the node of level[0]
  for (std::uint32_t node = 0; node < byte_.size(); ++node) {
    if (node == level_first + level.size()) {
      ++depth;
      level_first = node;
      level.swap(next_level);
      next_level.clear();
    }
    auto [begin, end] = level[node - level_first];
    // A pattern that ends here sorts first among those through the node.
    const bool ends_here = begin < end && patterns[begin].size() == depth;
    longest_.push_back(ends_here ? static_cast<std::uint32_t>(depth) : node == 0 ? 0 : longest_[fail_[node]]);
    if (ends_here) ++begin;
    first_child_.push_back(static_cast<std::uint32_t>(byte_.size()));
    while (begin < end) {
      const unsigned char byte = patterns[begin][depth];
      std::uint32_t group_end = begin + 1;
      while (group_end < end && static_cast<unsigned char>(patterns[group_end][depth]) == byte) ++group_end;
      // Every node the fail walk meets is shallower than this one, so its
      // children are already numbered.
      std::uint32_t fail = 0;
      for (std::uint32_t from = fail_[node]; node != 0;) {
        if (const std::uint32_t next = child(from, byte); next != 0) {
          fail = next;
          break;
        }
        if (from == 0) break;
        from = fail_[from];
      }
      next_level.push_back({begin, group_end});
      byte_.push_back(byte);
      fail_.push_back(fail);
      begin = group_end;
    }
  }
  first_child_.push_back(static_cast<std::uint32_t>(byte_.size()));
}

std::uint32_t SecretSet::Automaton::child(std::uint32_t node, unsigned char byte) const {
  const auto first = byte_.begin() + first_child_[node];
  const auto last = byte_.begin() + first_child_[node + 1];
  const auto found = std::lower_bound(first, last, byte);
  return found != last && *found == byte ? static_cast<std::uint32_t>(found - byte_.begin()) : 0;
}

void SecretSet::Automaton::Find(std::string_view text, std::vector<Span>& found) const {
  const std::size_t first = found.size();  // the spans of this search, in the order of their ends
  std::uint32_t node = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    for (;;) {
      if (const std::uint32_t next = child(node, byte); next != 0) {
        node = next;
        break;
      }
      if (node == 0) break;
      node = fail_[node];
    }
    if (longest_[node] == 0) continue;
    const Span span = {at + 1 - longest_[node], at + 1};
    // One that overlaps the last is joined to it, so that a text of
    // overlapping secrets makes few spans.
    if (found.size() > first && span.begin < found.back().end)
      found.back() = {std::min(span.begin, found.back().begin), span.end};
    else found.push_back(span);
  }
}

}  // namespace trace
