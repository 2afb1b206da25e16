#include "platform/http/exchange_trace.h"

#include "platform/http/url.h"

namespace http {

std::string TracedBody(trace::Redactor& redactor, std::string_view body, std::size_t size) {
  if (size <= kShownBody) return redactor.Body(body);
  return redactor.Body(body.substr(0, kShownBody + kBodyLookahead), kShownBody) + "\n[" +
         std::to_string(size - kShownBody) + " more bytes of the body not shown]";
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
