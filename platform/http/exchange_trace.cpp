/*
 * Writes one exchange to the trace, passing head lines and bodies through the trace's Redactor.
 * The request goes first because the redactor learns secrets as it reads: a key sent in it is then
 * hidden where the answer quotes it. RememberSecrets runs the same two head functions for that
 * learning alone and drops their text.
 */
#include "platform/http/exchange_trace.h"

#include "platform/http/url.h"

namespace http {
namespace {

// The request's head as the trace shows it: as libcurl sent it; if it never
// got that far, the request as it was to be sent.
std::string requestHead(trace::Redactor& redactor, const ExchangeRecord& exchange) {
  std::string text;
  if (exchange.request_head.empty()) {
    text = exchange.request.method + " " + Redacted(exchange.request.url) + "\n";
    for (const Header& header : exchange.request.headers.all())
      text += redactor.HeaderLine(header.name + ": " + header.value) + "\n";
  }
  // The blank line that ends the head is skipped, and a last line without CRLF is still taken.
  for (std::string_view head = exchange.request_head; !head.empty();) {
    const auto end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    if (!line.empty()) text += redactor.HeaderLine(line) + "\n";
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
  }
  return text;
}

std::string responseHead(trace::Redactor& redactor, const ExchangeRecord& exchange) {
  std::string text;
  for (const std::string& line : exchange.response_head) text += redactor.HeaderLine(line) + "\n";
  return text;
}

}  // namespace

std::string TracedBody(trace::Redactor& redactor, std::string_view body, std::size_t size) {
  if (size <= kShownBody) return redactor.Body(body);
  // A token of 16 bytes starting 5 bytes before the cut is seen whole thanks to the lookahead. The
  // count comes from `size`, since `body` may hold only the start.
  return redactor.Body(body.substr(0, kShownBody + kBodyLookahead), kShownBody) + "\n[" +
         std::to_string(size - kShownBody) + " more bytes of the body not shown]";
}

void TraceExchange(trace::Trace& trace, const ExchangeRecord& exchange) {
  trace::Redactor& redactor = trace.redactor();
  const Request& request = exchange.request;
  std::string text = requestHead(redactor, exchange);
  if (request.body) text += "\n" + TracedBody(redactor, request.body->bytes, request.body->bytes.size()) + "\n";
  trace.Block("REQUEST", text);
  // A failed exchange ends here, even if part of a response had arrived.
  if (exchange.error != nullptr) {
    trace.Block("ERROR", *exchange.error);
    return;
  }
  text = responseHead(redactor, exchange);
  if (exchange.response_body_size > 0)
    text += "\n" + TracedBody(redactor, exchange.response_body, exchange.response_body_size) + "\n";
  trace.Block("RESPONSE", text);
}

void RememberSecrets(trace::Redactor& redactor, const ExchangeRecord& exchange) {
  requestHead(redactor, exchange);
  responseHead(redactor, exchange);
}

}  // namespace http
