// The secrets a run has met, searched for all at once: every occurrence of
// every secret in a text, in time linear in the text whatever the number of
// secrets (an Aho–Corasick automaton). Secrets are learnt one by one, between
// searches, so the automata are built when a search needs them: what was
// learnt since the last search makes a small one, merged with the next larger
// one while that is no larger (as a binary counter carries). Each secret is
// thus built into O(log n) automata in all, and a search runs O(log n) of
// them. Not thread-safe: a search may build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trace {

/// The bytes [begin, end) of a text.
struct Span {
  std::size_t begin;
  std::size_t end;
};

class SecretSet {
 public:
  void Add(std::string secret);
  bool empty() const { return pending_.empty() && automata_.empty(); }
  /// Appends to `found` spans of `text` whose union is that of every
  /// occurrence of every secret (at each end, the longest that ends there).
  void Find(std::string_view text, std::vector<Span>& found) const;

 private:
  class Automaton;
  void build() const;

  mutable std::vector<std::string> pending_;  // learnt since the last search
  mutable std::vector<Automaton> automata_;   // the largest first
};

/// The automaton of a set of strings, fixed once built: a trie whose nodes
/// are numbered breadth first, so that a node's children are consecutive.
class SecretSet::Automaton {
 public:
  /// `patterns`: sorted, without duplicates or empty strings.
  explicit Automaton(std::vector<std::string> patterns);
  void Find(std::string_view text, std::vector<Span>& found) const;

  std::vector<std::string> patterns;
  std::size_t bytes = 0;  // of all the patterns

 private:
  /// The child of `node` by `byte`, or 0 (the root is no one's child).
  std::uint32_t child(std::uint32_t node, unsigned char byte) const;

  std::vector<std::uint32_t> first_child_;  // node n's children: first_child_[n] to first_child_[n + 1]
  std::vector<unsigned char> byte_;         // the byte that leads to each node
  std::vector<std::uint32_t> fail_;         // the node of the longest proper suffix in the trie
  std::vector<std::uint32_t> longest_;      // the longest pattern that is a suffix of the node's path, or 0
};

}  // namespace trace
