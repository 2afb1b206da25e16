#include "platform/http/curl_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "platform/base/text.h"
#include "platform/http/proxy.h"
#include "platform/http/tls_trust.h"
#include "platform/http/trust_store.h"
#include "platform/http/url.h"

namespace http {
namespace {

bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// "Get", "Post": the method as Go's errors name the operation.
std::string Operation(std::string_view method) {
  std::string op(method);
  for (std::size_t i = 1; i < op.size(); ++i)
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] - 'A' + 'a');
  return op;
}

// Whether a media type is JSON or XML, such as "application/json",
// "text/xml" or "application/problem+json".
bool IsJsonOrXml(std::string_view content_type) {
  const std::string type = base::ToLower(content_type.substr(0, content_type.find(';')));
  const auto slash = type.find('/');
  if (slash == std::string::npos) return false;
  const std::string_view top = std::string_view(type).substr(0, slash);
  const std::string_view sub = std::string_view(type).substr(slash + 1);
  return (top == "application" || top == "text") &&
         (sub == "json" || sub == "xml" || sub.ends_with("+json") || sub.ends_with("+xml") || sub.starts_with("json-"));
}

// A header that could end the header block early or smuggle another one in
// is refused before anything is sent.
base::Status CheckHeaders(const Headers& headers) {
  for (const Header& header : headers.all()) {
    if (!IsToken(header.name))
      return base::Error("net/http: invalid header field name \"" + header.name + "\"");
    for (const char c : header.value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        return base::Error("net/http: invalid header field value for \"" + header.name + "\"");
  }
  return {};
}

// The request a redirect leads to, by the client's own rules: the method
// and body stay for 307 and 308, a POST turns into a GET without body for
// 301, 302 and 303; the headers are those of the first request, less its
// credentials when the redirect leaves that request's host.
Request Redirected(const Request& first, const Request& previous, long status, std::string location) {
  Request next{previous.method, std::move(location), first.headers, previous.body};
  const bool to_get = status == 303 ? previous.method != "HEAD" : (status == 301 || status == 302) &&
                                                                     previous.method != "GET" &&
                                                                     previous.method != "HEAD";
  if (to_get) {
    next.method = "GET";
    next.body.reset();
    next.headers.Remove("Content-Type");
  }
  if (!SameHost(next.url, first.url))
    for (const char* credential : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"})
      next.headers.Remove(credential);
  return next;
}

// The Accept and Content-Type fields a request gets while being prepared: a
// JSON or XML content type set before the body is also what the request
// accepts; then the body's own type applies if none is set.
void PrepareForSending(Request& request) {
  if (const auto type = request.headers.Get("Content-Type"); type && !request.headers.Get("Accept") && IsJsonOrXml(*type))
    request.headers.Set("Accept", std::string(*type));
  if (request.body && !request.body->content_type.empty() && !request.headers.Get("Content-Type"))
    request.headers.Set("Content-Type", request.body->content_type);
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void Append(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

struct CurlClient::Handle {
  CURL* curl = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  curl_slist* resolve = nullptr;
  ProxySettings proxies = ProxySettings::FromEnvironment();
  TrustStore trust = FindTrustStore();
  CURLM* multi = nullptr;  // holds the connections kept open between requests

  // The transfer under way.
  Response response;
  bool tracing = false;
  std::string request_head;                 // as sent, when tracing
  std::vector<std::string> response_head;   // status line and fields, when tracing
  bool https = false;
  std::string timeout;  // the limit that ended it, if one did

  ~Handle() {
    curl_multi_cleanup(multi);
    curl_easy_cleanup(curl);
    curl_slist_free_all(resolve);
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<Handle*>(self)->response.body.append(data, size * count);
    return size * count;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    Handle& handle = *static_cast<Handle*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new response, after an informational one.
      handle.response.headers = {};
      handle.response_head.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && !line.starts_with(' ')) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      handle.response.headers.Add(line.substr(0, colon), std::string(value));
    }
    if (handle.tracing && !line.empty()) handle.response_head.emplace_back(line);
    return size * count;
  }

  static int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
    if (type == CURLINFO_HEADER_OUT) static_cast<Handle*>(self)->request_head.append(data, size);
    return 0;
  }

  /// Traces the exchange just made: the request as sent, then the response
  /// or the error.
  void TraceExchange(trace::Trace& trace, const Request& request, const std::string* error) {
    trace::Redactor& redactor = trace.redactor();
    // The head as libcurl sent it; if it never got that far, the request
    // as it was to be sent.
    std::string text;
    if (request_head.empty()) {
      text = request.method + " " + Redacted(request.url) + "\n";
      for (const Header& header : request.headers.all()) text += redactor.HeaderLine(header.name + ": " + header.value) + "\n";
    }
    for (std::string_view head = request_head; !head.empty();) {
      const auto end = head.find("\r\n");
      const std::string_view line = head.substr(0, end);
      if (!line.empty()) text += redactor.HeaderLine(line) + "\n";
      head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
    }
    if (request.body) text += "\n" + redactor.Body(request.body->bytes) + "\n";
    trace.Block("REQUEST", text);
    if (error != nullptr) {
      trace.Block("ERROR", *error);
      return;
    }
    text.clear();
    for (const std::string& line : response_head) text += redactor.HeaderLine(line) + "\n";
    if (!response.body.empty()) text += "\n" + redactor.Body(response.body) + "\n";
    trace.Block("RESPONSE", text);
  }

  // Runs the transfer set up on the handle, bounding the connection and the
  // TLS handshake each by its own limit.
  CURLcode Perform(const CurlClientOptions& options);
};

CURLcode CurlClient::Handle::Perform(const CurlClientOptions& options) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> connected;
  timeout.clear();
  curl_multi_add_handle(multi, curl);
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int queued;
      if (CURLMsg* message = curl_multi_info_read(multi, &queued); message != nullptr) result = message->data.result;
      break;
    }
    // Until the connection is made (it has a local port then), its limit
    // applies; then, until the request can be sent, the handshake's.
    long local_port = 0;
    curl_off_t ready = 0;
    curl_easy_getinfo(curl, CURLINFO_LOCAL_PORT, &local_port);
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &ready);
    const Clock::time_point now = Clock::now();
    Clock::time_point deadline = Clock::time_point::max();
    if (local_port == 0) {
      deadline = started + options.connect_timeout;
      if (now >= deadline) timeout = "connection timed out after " + std::to_string(options.connect_timeout.count()) + " ms";
    } else if (ready == 0 && https) {
      if (!connected) connected = now;
      deadline = *connected + options.tls_handshake_timeout;
      if (now >= deadline) timeout = "net/http: TLS handshake timeout";
    }
    if (!timeout.empty()) break;
    int wait_ms = 1000;
    if (deadline != Clock::time_point::max())
      wait_ms = static_cast<int>(std::clamp<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1, 1, 1000));
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
  curl_multi_remove_handle(multi, curl);
  return result;
}

CurlClient::CurlClient(CurlClientOptions options) : options_(std::move(options)) {}

CurlClient::~CurlClient() = default;

CurlClient::Handle& CurlClient::handle() {
  if (handle_) return *handle_;
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialized;
  handle_ = std::make_unique<Handle>();
  Handle& h = *handle_;
  h.curl = curl_easy_init();
  h.multi = curl_multi_init();
  CURL* curl = h.curl;
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, h.error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie jar, in memory
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // A backstop only: Perform bounds the connection and the handshake.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>((options_.connect_timeout + options_.tls_handshake_timeout).count()));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options_.keep_alive_interval.count()));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, static_cast<long>(options_.keep_alive_interval.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Handle::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &h);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Handle::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &h);
  h.tracing = options_.trace != nullptr;
  if (h.tracing) {
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Handle::OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &h);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  }
  for (const std::string& entry : options_.resolve) h.resolve = curl_slist_append(h.resolve, entry.c_str());
  curl_easy_setopt(curl, CURLOPT_RESOLVE, h.resolve);
  UseTrustStore(curl, h.trust);
  return h;
}

Outcome CurlClient::Do(Request request) {
  PrepareForSending(request);
  const std::string operation = Operation(request.method);
  const auto failure = [&](const std::string& url, const base::Error& cause) {
    return base::Error(operation + " \"" + Redacted(url) + "\": " + cause.message());
  };
  std::vector<Request> via;
  std::optional<Response> last;
  for (;;) {
    std::string location;
    auto sent = Send(request, location);
    if (!sent) return {std::move(last), failure(request.url, sent.error())};
    last = *std::move(sent);
    if (location.empty()) return {std::move(last), std::nullopt};
    via.push_back(std::move(request));
    request = Redirected(via.front(), via.back(), last->status, std::move(location));
    if (policy_) {
      if (auto allowed = policy_(request, via); !allowed) return {std::move(last), failure(via.back().url, allowed.error())};
    }
  }
}

base::Result<Response> CurlClient::Send(const Request& request, std::string& location) {
  const std::string scheme = SchemeOf(request.url);
  if (scheme != "http" && scheme != "https") return base::Error("unsupported protocol scheme \"" + scheme + "\"");
  TRY(CheckHeaders(request.headers));

  Handle& h = handle();
  CURL* curl = h.curl;
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, tls_.verify ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, tls_.verify ? 2L : 0L);
  const char* custom_method = nullptr;
  if (request.body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->bytes.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->bytes.data());
    if (request.method != "POST") custom_method = request.method.c_str();
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (request.method != "GET") custom_method = request.method.c_str();
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, custom_method);
  curl_easy_setopt(curl, CURLOPT_NOBODY, request.method == "HEAD" ? 1L : 0L);

  // The request's own fields, and none of libcurl's defaults: no Accept,
  // no Expect, no form content type.
  HeaderList headers;
  for (const Header& header : request.headers.all()) {
    if (base::EqualsIgnoringCase(header.name, "Cookie")) continue;  // merged with the jar's cookies below
    headers.Append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (!request.headers.Get("User-Agent")) headers.Append("User-Agent: " + options_.user_agent);
  if (!request.headers.Get("Accept")) headers.Append("Accept:");
  if (request.body && !request.headers.Get("Content-Type")) headers.Append("Content-Type:");
  headers.Append("Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  const auto cookies = request.headers.Get("Cookie");
  const std::string cookie_text = cookies ? std::string(*cookies) : std::string();
  curl_easy_setopt(curl, CURLOPT_COOKIE, cookies ? cookie_text.c_str() : nullptr);
  curl_easy_setopt(curl, CURLOPT_PROXY, h.proxies.For(scheme).c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, h.proxies.no_proxy.c_str());

  h.response = Response{};
  h.request_head.clear();
  h.response_head.clear();
  h.https = scheme == "https";
  h.error[0] = '\0';
  const CURLcode code = h.Perform(options_);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  std::optional<std::string> failure;
  if (!h.timeout.empty()) failure = h.timeout;
  else if (code != CURLE_OK) failure = h.error[0] != '\0' ? h.error : curl_easy_strerror(code);
  if (options_.trace != nullptr) h.TraceExchange(*options_.trace, request, failure ? &*failure : nullptr);
  if (failure) return base::Error(*failure);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &h.response.status);
  if (IsRedirect(h.response.status)) {
    const char* redirect = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
    if (redirect != nullptr) location = redirect;
  }
  return std::move(h.response);
}

}  // namespace http
