// The HTTP client the dashboard exchanges go through.
//
// An interface, so the dashboard client can be tested against an in-memory
// one; CurlClient is the real one. One client serves a whole process and
// keeps its redirect policy, its cookie jar and its connections between
// requests; every other setting travels with the request.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/base/error.h"
#include "platform/http/message.h"

namespace http {

/// Consulted before each redirect is followed, with the new request and the
/// requests of the chain so far, first request first. It may change the new
/// request; an error stops the chain.
using RedirectPolicy = std::function<base::Status(Request& next, std::span<const Request> via)>;

/// What a request came to: the response, or an error together with the last
/// response received before it, if any.
struct Outcome {
  std::optional<Response> response;
  std::optional<base::Error> error;
};

class Client {
 public:
  virtual ~Client() = default;

  virtual void SetRedirectPolicy(RedirectPolicy policy) = 0;

  /// Sends the request and follows redirects. Errors read the way Go's
  /// client words them: `Post "https://host/path": reason`.
  virtual Outcome Do(Request request) = 0;
};

}  // namespace http
