#include "platform/http/exchange_trace.h"

#include <algorithm>
#include <utility>

#include "platform/http/url.h"
#include "platform/json/scanner.h"

namespace http {
namespace {

constexpr std::string_view kHiddenValue = "\"[PRIVATE DATA HIDDEN]\"";

struct Span {
  std::size_t begin;
  std::size_t end;
};

// Finds the values of private keys, at any depth, in a JSON text that may
// be cut short: where each lies, and their texts, which become secrets of
// the trace. A value still open where the text ends runs to its end.
class PrivateValues : public json::Visitor {
 public:
  explicit PrivateValues(std::string_view text) : text_(text) {}

  void Key(std::string_view raw) override {
    if (private_depth_ > 0) return;
    key_is_private_ = trace::IsPrivateKey(json::DecodeText(raw));
    // The value starts after the colon that follows the key's quote.
    if (key_is_private_)
      value_from_ = text_.find(':', static_cast<std::size_t>(raw.data() - text_.data()) + raw.size()) + 1;
  }
  void Scalar(json::Kind kind, std::string_view token, std::size_t begin) override {
    if (private_depth_ > 0 || !std::exchange(key_is_private_, false)) return;
    spans.push_back({begin, begin + token.size()});
    std::string secret = kind == json::Kind::kText ? json::DecodeText(token) : std::string(token);
    if (std::find(secrets.begin(), secrets.end(), secret) == secrets.end()) secrets.push_back(std::move(secret));
  }
  void Open(json::Kind, std::size_t begin) override {
    if (private_depth_ > 0) {
      ++private_depth_;
    } else if (std::exchange(key_is_private_, false)) {
      private_depth_ = 1;
      spans.push_back({begin, text_.size()});
    }
  }
  void Close(std::size_t end) override {
    if (private_depth_ > 0 && --private_depth_ == 0) spans.back().end = end;
  }
  /// After a walk the end of the text cut short: a private text it cut is
  /// hidden from its start.
  void Finish() {
    if (key_is_private_) spans.push_back({value_from_, text_.size()});
  }

  std::vector<Span> spans;
  std::vector<std::string> secrets;

 private:
  std::string_view text_;
  bool key_is_private_ = false;  // the next value is a private key's
  std::size_t value_from_ = 0;   // where it starts, or its colon does
  int private_depth_ = 0;        // inside a private object or array
};

// text[0, end) with the spans replaced by the hidden value.
std::string withSpansHidden(std::string_view text, const std::vector<Span>& spans, std::size_t end) {
  std::string shown;
  std::size_t at = 0;
  for (const Span& span : spans) {
    if (span.begin >= end) break;
    shown.append(text.substr(at, span.begin - at)).append(kHiddenValue);
    at = std::max(at, std::min(span.end, end));
  }
  return shown.append(text.substr(at, end - std::min(at, end)));
}

std::string longBody(trace::Redactor& redactor, std::string_view body, std::size_t size) {
  const std::string_view seen = body.substr(0, kShownBody + kBodyLookahead);
  PrivateValues values(seen);
  // Leading white space aside, JSON opens with an object or an array.
  if (const auto first = seen.find_first_not_of(" \t\r\n");
      first != std::string_view::npos && (seen[first] == '{' || seen[first] == '[')) {
    if (!json::Scan(seen, values)) values.Finish();
  }
  for (const std::string& secret : values.secrets) redactor.AddSecret(secret);
  // The shown part is scrubbed twice, alone and with what follows it: where
  // the two differ, a secret runs past the end of the shown part, and the
  // shown part stops before it.
  const std::string alone = redactor.Scrub(withSpansHidden(seen, values.spans, kShownBody));
  const std::string followed = redactor.Scrub(withSpansHidden(seen, values.spans, seen.size()));
  std::string shown = alone;
  if (!followed.starts_with(alone)) {
    const auto differ = std::mismatch(alone.begin(), alone.end(), followed.begin(), followed.end()).first;
    shown = std::string(alone.begin(), differ) + std::string(trace::kHidden);
  }
  return shown + "\n[" + std::to_string(size - kShownBody) + " more bytes of the body not shown]";
}

}  // namespace

std::string TracedBody(trace::Redactor& redactor, std::string_view body, std::size_t size) {
  if (size <= kShownBody) return redactor.Body(body);
  return longBody(redactor, body, size);
}

void TraceExchange(trace::Trace& trace, const ExchangeRecord& exchange) {
  trace::Redactor& redactor = trace.redactor();
  const Request& request = exchange.request;
  // The head as libcurl sent it; if it never got that far, the request as
  // it was to be sent.
  std::string text;
  if (exchange.request_head.empty()) {
    text = request.method + " " + Redacted(request.url) + "\n";
    for (const Header& header : request.headers.all())
      text += redactor.HeaderLine(header.name + ": " + header.value) + "\n";
  }
  for (std::string_view head = exchange.request_head; !head.empty();) {
    const auto end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    if (!line.empty()) text += redactor.HeaderLine(line) + "\n";
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
  }
  if (request.body) text += "\n" + TracedBody(redactor, request.body->bytes, request.body->bytes.size()) + "\n";
  trace.Block("REQUEST", text);
  if (exchange.error != nullptr) {
    trace.Block("ERROR", *exchange.error);
    return;
  }
  text.clear();
  for (const std::string& line : exchange.response_head) text += redactor.HeaderLine(line) + "\n";
  if (exchange.response_body_size > 0)
    text += "\n" + TracedBody(redactor, exchange.response_body, exchange.response_body_size) + "\n";
  trace.Block("RESPONSE", text);
}

}  // namespace http
