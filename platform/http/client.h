// The HTTP client the dashboard exchanges go through.
//
// An interface, so the dashboard client can be tested against an in-memory
// one; CurlClient is the real one. One client serves a whole process and
// keeps its cookie jar and its connections between requests; every other
// setting, redirects included, travels with the request.
#pragma once

#include <optional>
#include <string>

#include "platform/base/error.h"
#include "platform/http/message.h"

namespace http {

/// What a request came to: the response, or an error together with the last
/// response received before it, if any.
struct Outcome {
  std::optional<Response> response;
  std::optional<base::Error> error;
};

class Client {
 public:
  virtual ~Client() = default;

  /// Sends the request and follows redirects as it says. Errors read the
  /// way Go's client words them: `Post "https://host/path": reason`.
  virtual Outcome Do(Request request) = 0;
};

}  // namespace http
