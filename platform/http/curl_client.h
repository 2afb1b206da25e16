// The HTTP client on libcurl.
//
// libcurl does the transfers; this class gives them the client's own
// semantics: redirects followed hop by hop under the request's policy, a
// cookie jar for the process that honours the public suffix list, proxies
// from the environment, only http and https, TLS verified against the trust
// store, gzip bodies decoded, and errors worded as Go's client words them.
// All requests share one libcurl handle, so a server that keeps connections
// open sees one connection and one TLS handshake for a whole command. Not
// thread-safe.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/client.h"
#include "platform/trace/trace.h"

namespace http {

struct CurlClientOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds tls_handshake_timeout{10'000};
  std::chrono::seconds keep_alive_interval{30};
  /// Fixed addresses for host names, as "host:port:address"; for tests.
  std::vector<std::string> resolve;
  /// Where each exchange is traced, hop by hop, if anywhere.
  trace::Trace* trace = nullptr;
  /// The run's redactor, the one the trace (if any) hides with, and the
  /// trace's when not given: the client teaches it the proxies' user
  /// information and the credentials and cookies of every head it sends or
  /// receives, traced or not.
  trace::Redactor* redactor = nullptr;
};

class CurlClient : public Client {
 public:
  explicit CurlClient(CurlClientOptions options);
  ~CurlClient() override;
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  Outcome Do(Request request) override;

 private:
  struct Handle;
  /// libcurl's handles, set up on first use: a process that sends no
  /// request pays nothing for them.
  base::Result<Handle*> handle();
  /// What one request, sent without following redirects, came to.
  struct Hop {
    Response response;
    /// The absolute address a redirect points to.
    std::optional<std::string> redirect_target;
  };
  base::Result<Hop> Send(const Request& request);

  CurlClientOptions options_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace http
