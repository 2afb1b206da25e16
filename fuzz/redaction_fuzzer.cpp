// The trace's redaction on any bytes: a private header line never shows its
// value; a body's private values, wherever the walk reaches, read as the
// hiding mark, whether the body is shown whole or only its start, and a
// body that is JSON stays JSON; the start of a body shown is the start
// of the whole, up to a mark where a secret runs past it; and a scrub hides
// the union of every secret's occurrences, one mark for each stretch that
// overlapping ones cover.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/scanner.h"
#include "platform/trace/redact.h"
#include "test/support/covered_text.h"

namespace {

// Walks a body whose private values are hidden, noting any private key
// whose value is not the mark.
class MarksOnly : public json::Visitor {
 public:
  void Key(std::string_view raw) override {
    if (depth_ == 0) private_ = trace::IsPrivateKey(json::DecodeString(raw));
  }
  void Scalar(json::Kind kind, std::string_view token, std::size_t) override {
    if (depth_ == 0 && private_ && (kind != json::Kind::kString || json::DecodeString(token) != trace::kHidden))
      shown = true;
    private_ = false;
  }
  void Open(json::Kind, std::size_t) override {
    if (depth_ > 0 || private_) {
      ++depth_;
      shown = true;
    }
  }
  void Close(std::size_t) override {
    if (depth_ > 0) --depth_;
  }

  bool shown = false;  // a private value shows

 private:
  bool private_ = false;
  int depth_ = 0;  // inside a private value
};

// Whether the walk over `text` shows a private value; whether it is JSON.
bool marksOnly(const std::string& text, bool& is_json) {
  MarksOnly walk;
  is_json = json::Scan(text, walk, json::kNoDepthLimit).ok();
  return !walk.shown;
}

// The input as a text of three letters, and pieces of it as secrets,
// scrubbed after each is learnt.
void checkUnion(const std::uint8_t* data, std::size_t size) {
  std::string text(size, 'a');
  for (std::size_t i = 0; i < size; ++i) text[i] = "abc"[data[i] % 3];
  trace::Redactor redactor;
  std::vector<std::string> secrets;
  for (std::size_t i = 0; i + 1 < size && secrets.size() < 16; i += 2) {
    secrets.push_back(text.substr(data[i] % size, 1 + data[i + 1] % 8));
    redactor.Add(secrets.back());
    if (redactor.Scrub(text) != testing_support::CoveredText(text, secrets, trace::kHidden)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  trace::Redactor headers;
  const std::string line = headers.HeaderLine(input);
  if (const auto colon = input.find(':');
      colon != std::string::npos && trace::IsPrivateHeader(input.substr(0, colon))) {
    if (line != input.substr(0, colon) + ": " + std::string(trace::kHidden)) __builtin_trap();
  }

  // The first byte picks how much of the body is shown.
  const std::size_t shown = size == 0 ? 0 : data[0] % (size + 1);
  const trace::PrivateValues values(input);
  bool input_is_json = false;
  bool hidden_is_json = false;
  bool part_is_json = false;
  marksOnly(input, input_is_json);
  if (!marksOnly(values.Hidden(size), hidden_is_json) || hidden_is_json != input_is_json) __builtin_trap();
  if (!marksOnly(values.Hidden(shown), part_is_json)) __builtin_trap();

  // Secrets scrubbed, the start shown is the start of the whole, or stops
  // with a mark where they differ.
  trace::Redactor whole_redactor;
  trace::Redactor part_redactor;
  const std::string whole = whole_redactor.Body(input);
  const std::string part = part_redactor.Body(input, shown);
  if (!whole.starts_with(part)) {
    const std::string before = part.substr(0, part.size() - std::min(part.size(), trace::kHidden.size()));
    if (!part.ends_with(trace::kHidden) || !whole.starts_with(before)) __builtin_trap();
  }
  checkUnion(data, size);
  return 0;
}
