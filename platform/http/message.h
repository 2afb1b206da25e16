// HTTP requests and responses as the dashboard client builds and reads them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace http {

struct Header {
  std::string name;
  std::string value;
};

/// Header fields in the order they were set; names compare without regard
/// to letter case.
class Headers {
 public:
  /// Replaces every field of that name with one holding `value`.
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Remove(std::string_view name);
  /// The first value of that name, if any.
  std::optional<std::string_view> Get(std::string_view name) const;
  /// Every value of that name, in order.
  std::vector<std::string_view> Values(std::string_view name) const;
  const std::vector<Header>& all() const { return fields_; }

 private:
  std::vector<Header> fields_;
};

struct Cookie {
  std::string name;
  std::string value;
};

/// The body of a request and the content type its encoding implies, which
/// the client sets when the request carries no Content-Type of its own.
struct Body {
  std::string bytes;
  std::string content_type;
};

/// A body holding `json`, of type application/json.
inline Body JsonBody(std::string json) { return {std::move(json), "application/json"}; }

struct Request;

/// Consulted before each redirect is followed, with the new request and the
/// requests of the chain so far, first request first. It may change the new
/// request; an error stops the chain.
using RedirectPolicy = std::function<base::Status(Request& next, std::span<const Request> via)>;

struct Request {
  std::string method;
  std::string url;
  Headers headers;
  std::optional<Body> body;
  /// Whether the response's body is dropped as it arrives (the response
  /// then holds none), for a request made only for its headers.
  bool discard_response_body = false;
  /// Whether the client's cookie jar takes part: its cookies go with the
  /// request and the response's are kept. A request to another service than
  /// the dashboard keeps out of it.
  bool use_cookie_jar = true;
  /// Whether redirects are followed; if not, a redirect is the response.
  bool follow_redirects = true;
  /// Consulted before each redirect of the chain this request begins is
  /// followed; none: every redirect is.
  RedirectPolicy redirect_policy = nullptr;
  /// Whether the server's certificate chain and host name are verified.
  bool verify_certificates = true;
  /// The most bytes of body the response may have: a longer one fails the
  /// request rather than fill memory. Unbounded when unset.
  std::optional<std::size_t> max_response_body = std::nullopt;

  /// Adds a cookie to the request's Cookie header.
  void AddCookie(const Cookie& cookie);
};

struct Response {
  long status = 0;
  Headers headers;
  std::string body;

  /// The cookies of the Set-Cookie fields, in order; malformed ones are
  /// dropped.
  std::vector<Cookie> Cookies() const;
};

/// The fields that carry credentials: those a redirect takes along only
/// where the HTTP client's own rules allow.
inline constexpr std::array<std::string_view, 4> kCredentialHeaders = {"Authorization", "Www-Authenticate", "Cookie",
                                                                       "Cookie2"};
bool IsCredentialHeader(std::string_view name);

/// Whether `text` is an HTTP token, as header and cookie names must be.
bool IsToken(std::string_view text);

/// Reads the name and value of one Set-Cookie field, as RFC 6265 allows
/// them; nullopt when the field is malformed.
std::optional<Cookie> ParseSetCookie(std::string_view field);

}  // namespace http
