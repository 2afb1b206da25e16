// The trace of one HTTP exchange, as the client writes it: the request as
// sent, then the response or the error, each in its own block with every
// secret hidden (see platform/trace/redact.h).
//
// A body is shown as it came, with the values of private JSON keys and
// every secret met so far hidden in place (trace::Redactor::Body): whole up
// to kShownBody bytes, and a longer one as its first kShownBody bytes, then
// a line saying how many bytes were left out, so that a trace costs about
// the same whatever the size of the response.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/message.h"
#include "platform/trace/trace.h"

namespace http {

inline constexpr std::size_t kShownBody = 64 * 1024;
/// How much of a body past kShownBody a trace needs to see, so that a
/// secret cut by the end of what is shown is still recognised as one.
inline constexpr std::size_t kBodyLookahead = 64 * 1024;

/// What the client knows of an exchange once it is over.
struct ExchangeRecord {
  const Request& request;
  /// The request's head as libcurl sent it, lines ending in CRLF; empty
  /// when it was never sent.
  std::string_view request_head;
  /// The response's status line and fields.
  const std::vector<std::string>& response_head;
  /// The response's body, or at least its first kShownBody +
  /// kBodyLookahead bytes, and its whole size.
  std::string_view response_body;
  std::size_t response_body_size;
  /// Why the exchange failed, or null.
  const std::string* error;
};

void TraceExchange(trace::Trace& trace, const ExchangeRecord& exchange);

/// Remembers the secrets of the exchange's heads (the token, the cookies,
/// a proxy's credentials) by the trace's rules, without writing a trace.
void RememberSecrets(trace::Redactor& redactor, const ExchangeRecord& exchange);

/// A body as the trace shows it. `body` holds the body's first bytes (all
/// of them, or at least kShownBody + kBodyLookahead), `size` its whole size.
std::string TracedBody(trace::Redactor& redactor, std::string_view body, std::size_t size);

}  // namespace http
