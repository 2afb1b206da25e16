#include "platform/http/curl_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/strings.h"
#include "platform/http/curl_options.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/exchange_trace.h"
#include "platform/http/proxy.h"
#include "platform/http/tls_trust.h"
#include "platform/http/trust_store.h"
#include "platform/http/url.h"

namespace http {
namespace {

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "Get", "Post": the method as Go's errors name the operation.
std::string operationName(std::string_view method) {
  std::string op(method);
  for (std::size_t i = 1; i < op.size(); ++i)
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] - 'A' + 'a');
  return op;
}

// An error of the request to `url`, as Go's client words it: `Post "URL":
// reason`, with the URL's password hidden.
base::Error requestError(std::string_view method, const std::string& url, const std::string& reason) {
  return base::Error(operationName(method) + " \"" + Redacted(url) + "\": " + reason);
}

// Whether a media type is JSON or XML, such as "application/json",
// "text/xml" or "application/problem+json".
bool isJsonOrXml(std::string_view content_type) {
  const std::string type = base::ToLower(content_type.substr(0, content_type.find(';')));
  const auto slash = type.find('/');
  if (slash == std::string::npos) return false;
  const std::string_view top = std::string_view(type).substr(0, slash);
  const std::string_view sub = std::string_view(type).substr(slash + 1);
  return (top == "application" || top == "text") &&
         (sub == "json" || sub == "xml" || sub.ends_with("+json") || sub.ends_with("+xml") || sub.starts_with("json-"));
}

// Refuses a header that could end the header block early or smuggle another
// one in.
base::Status checkHeaders(const Headers& headers) {
  for (const Header& header : headers.all()) {
    if (!IsToken(header.name)) return base::Error("net/http: invalid header field name \"" + header.name + "\"");
    for (const char c : header.value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        return base::Error("net/http: invalid header field value for \"" + header.name + "\"");
  }
  return {};
}

// The request a redirect leads to, by the client's own rules: the method
// and body stay for 307 and 308, a POST turns into a GET without body or
// Content-Type for 301, 302 and 303; the headers are those of the first
// request, less its credentials when the redirect leaves that request's
// host (a chain that began on https never reaches plain http: see Do).
// Whether the chain goes on, and what else the next request carries, is
// left to the first request's policy.
Request redirected(const Request& first, const Request& previous, long status, std::string location) {
  Request next{previous.method, std::move(location), first.headers, previous.body};
  next.discard_response_body = first.discard_response_body;
  next.use_cookie_jar = first.use_cookie_jar;
  next.verify_certificates = first.verify_certificates;
  next.max_response_body = first.max_response_body;
  const bool to_get = status == 303
                          ? previous.method != "HEAD"
                          : (status == 301 || status == 302) && previous.method != "GET" && previous.method != "HEAD";
  if (to_get) {
    next.method = "GET";
    next.body.reset();
    next.headers.Remove("Content-Type");
  }
  if (!SameHost(next.url, first.url))
    for (const std::string_view credential : kCredentialHeaders) next.headers.Remove(credential);
  return next;
}

// The Accept and Content-Type fields a request gets while being prepared: a
// JSON or XML content type set before the body is also what the request
// accepts; then the body's own type applies if none is set.
void prepareForSending(Request& request) {
  if (const auto type = request.headers.Get("Content-Type");
      type && !request.headers.Get("Accept") && isJsonOrXml(*type))
    request.headers.Set("Accept", std::string(*type));
  if (request.body && !request.body->content_type.empty() && !request.headers.Get("Content-Type"))
    request.headers.Set("Content-Type", request.body->content_type);
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

base::Status appendLine(List& list, const std::string& line) {
  curl_slist* const grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return base::Error("libcurl: out of memory for a list");
  (void)list.release();  // the same list, one entry longer
  list.reset(grown);
  return {};
}

base::Error multiError(const char* operation, CURLMcode code) {
  return base::Error(std::string("libcurl: ") + operation + ": " + curl_multi_strerror(code));
}

// One of libcurl's messages, which may quote a proxy's address whole.
std::string withoutSecrets(std::string_view message, const ProxySettings& proxies) {
  std::string text = HideUserInfo(message);
  for (const std::string& secret : proxies.Secrets())
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + trace::kHidden.size()))
      text.replace(at, secret.size(), trace::kHidden);
  return text;
}

// Refuses, before anything is sent, a request of a scheme other than http
// and https or with a header that checkHeaders refuses.
base::Status checkSendable(const Request& request) {
  const std::string scheme = SchemeOf(request.url);
  if (scheme != "http" && scheme != "https") return base::Error("unsupported protocol scheme \"" + scheme + "\"");
  return checkHeaders(request.headers);
}

// The address, and whether the server there is verified.
base::Status setAddress(CURL* curl, const Request& request) {
  TRY(SetOption(curl, CURLOPT_URL, request.url.c_str()));
  TRY(SetOption(curl, CURLOPT_SSL_VERIFYPEER, request.verify_certificates ? 1L : 0L));
  return SetOption(curl, CURLOPT_SSL_VERIFYHOST, request.verify_certificates ? 2L : 0L);
}

base::Status setMethodAndBody(CURL* curl, const Request& request) {
  const char* custom_method = nullptr;
  if (request.body) {
    TRY(SetOption(curl, CURLOPT_POST, 1L));
    TRY(SetOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->bytes.size())));
    TRY(SetOption(curl, CURLOPT_POSTFIELDS, request.body->bytes.data()));
    if (request.method != "POST") custom_method = request.method.c_str();
  } else {
    TRY(SetOption(curl, CURLOPT_HTTPGET, 1L));
    if (request.method != "GET") custom_method = request.method.c_str();
  }
  TRY(SetOption(curl, CURLOPT_CUSTOMREQUEST, custom_method));
  return SetOption(curl, CURLOPT_NOBODY, request.method == "HEAD" ? 1L : 0L);
}

// The request's own fields, and none of libcurl's defaults: no Accept, no
// Expect, no form content type. The Cookie field is not among them: libcurl
// merges it with the jar's cookies (see setHead).
base::Result<List> headList(const Request& request, const std::string& user_agent) {
  List head;
  for (const Header& header : request.headers.all()) {
    if (base::EqualsIgnoringCase(header.name, "Cookie")) continue;
    TRY(appendLine(head, header.value.empty() ? header.name + ";" : header.name + ": " + header.value));
  }
  if (!request.headers.Get("User-Agent")) TRY(appendLine(head, "User-Agent: " + user_agent));
  if (!request.headers.Get("Accept")) TRY(appendLine(head, "Accept:"));
  if (request.body && !request.headers.Get("Content-Type")) TRY(appendLine(head, "Content-Type:"));
  TRY(appendLine(head, "Expect:"));
  return head;
}

// `head` stays set on the handle until detachTransfer.
base::Status setHead(CURL* curl, const Request& request, const List& head) {
  TRY(SetOption(curl, CURLOPT_HTTPHEADER, head.get()));
  const auto cookies = request.headers.Get("Cookie");
  return SetOption(curl, CURLOPT_COOKIE, cookies ? std::string(*cookies).c_str() : nullptr);  // libcurl copies it
}

base::Status setProxy(CURL* curl, const std::string& proxy, const ProxySettings& proxies) {
  TRY(SetOption(curl, CURLOPT_PROXY, proxy.c_str()));
  return SetOption(curl, CURLOPT_NOPROXY, proxies.no_proxy.c_str());
}

// Points libcurl's callbacks and its error message at `transfer`.
base::Status attachTransfer(CURL* curl, Transfer& transfer) {
  TRY(SetOption(curl, CURLOPT_ERRORBUFFER, transfer.error));
  TRY(SetOption(curl, CURLOPT_WRITEDATA, &transfer));
  TRY(SetOption(curl, CURLOPT_HEADERDATA, &transfer));
  return SetOption(curl, CURLOPT_DEBUGDATA, &transfer);
}

// Nothing of one Send stays with the handle: its head list and its transfer
// end with it.
base::Status detachTransfer(CURL* curl) {
  for (const CURLoption option :
       {CURLOPT_HTTPHEADER, CURLOPT_ERRORBUFFER, CURLOPT_WRITEDATA, CURLOPT_HEADERDATA, CURLOPT_DEBUGDATA})
    TRY(SetOption(curl, option, nullptr));
  return {};
}

// Why the transfer failed, in words that name the CA file where it matters
// and hide the proxies' secrets; none if it did not.
std::optional<std::string> failureOf(const base::Result<CURLcode>& performed, const Transfer& transfer,
                                     const TrustStore& trust, const ProxySettings& proxies) {
  if (!performed) return performed.error().message();
  if (*performed != CURLE_OK || transfer.out_of_memory)
    return withoutSecrets(NameCaFile(transfer.Failure(*performed), trust), proxies);
  return std::nullopt;
}

// Traces the exchange or, untraced, has the redactor learn its heads'
// secrets all the same.
void traceOrLearn(const CurlClientOptions& options, const ExchangeRecord& exchange) {
  if (options.trace != nullptr) TraceExchange(*options.trace, exchange);
  else if (options.redactor != nullptr) RememberSecrets(*options.redactor, exchange);
}

// The response the transfer received, with its status.
base::Result<Response> received(CURL* curl, Transfer& transfer) {
  TRY(GetInfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status));
  if (!transfer.keep_body) transfer.response.body.clear();
  return std::move(transfer.response);
}

// The absolute address a redirect points to.
base::Result<std::optional<std::string>> redirectTarget(CURL* curl, long status) {
  if (!isRedirect(status)) return std::optional<std::string>();
  const char* target = nullptr;
  TRY(GetInfo(curl, CURLINFO_REDIRECT_URL, &target));
  if (target == nullptr || *target == '\0') return std::optional<std::string>();
  return std::optional<std::string>(target);
}

}  // namespace

struct CurlClient::Handle {
  List resolve;
  ProxySettings proxies = ProxySettings::FromEnvironment();
  TrustStore trust = FindTrustStore();
  // Two easy handles, with the cookie jar and without it (made when first
  // needed); libcurl has no way to switch a handle's jar off. The multi
  // handle holds the connections kept open between requests, for both; it
  // goes before them.
  EasyHandle easy;
  EasyHandle cookieless;
  MultiHandle multi;

  // A new easy handle with the client's settings.
  base::Result<EasyHandle> NewEasy(const CurlClientOptions& options, bool cookie_jar) const;
  // The easy handle for a request that does or does not use the jar.
  base::Result<CURL*> Easy(const CurlClientOptions& options, bool cookie_jar);
  // Runs the transfer set up on the easy handle, bounding the connection
  // and the TLS handshake each by its own limit. Returns the transfer's
  // result, or the error of a limit or of libcurl.
  base::Result<CURLcode> Perform(CURL* easy, const CurlClientOptions& options, bool https);
};

base::Result<CURLcode> CurlClient::Handle::Perform(CURL* easy, const CurlClientOptions& options, bool https) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> connected;
  if (const CURLMcode added = curl_multi_add_handle(multi.get(), easy); added != CURLM_OK)
    return multiError("curl_multi_add_handle", added);
  // Whatever ends the loop, the easy handle leaves the multi handle. One
  // that cannot leave it could not be added for the next request: that is
  // an error unless the transfer already failed, whose error is kept.
  const auto remove = [this, easy](base::Result<CURLcode> result) -> base::Result<CURLcode> {
    const CURLMcode removed = curl_multi_remove_handle(multi.get(), easy);
    if (removed != CURLM_OK && result) return multiError("curl_multi_remove_handle", removed);
    return result;
  };
  for (;;) {
    int running = 0;
    if (const CURLMcode performed = curl_multi_perform(multi.get(), &running); performed != CURLM_OK)
      return remove(multiError("curl_multi_perform", performed));
    if (running == 0) {
      int queued;
      CURLMsg* message = curl_multi_info_read(multi.get(), &queued);
      return remove(message != nullptr ? message->data.result : CURLE_OK);
    }
    // Until the connection is made (it has a local port then), its limit
    // applies; then, until the request can be sent, the handshake's.
    long local_port = 0;
    curl_off_t ready = 0;
    if (auto read = GetInfo(easy, CURLINFO_LOCAL_PORT, &local_port); !read) return remove(std::move(read).error());
    if (auto read = GetInfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready); !read) return remove(std::move(read).error());
    const Clock::time_point now = Clock::now();
    Clock::time_point deadline = Clock::time_point::max();
    if (local_port == 0) {
      deadline = started + options.connect_timeout;
      if (now >= deadline)
        return remove(
            base::Error("connection timed out after " + std::to_string(options.connect_timeout.count()) + " ms"));
    } else if (ready == 0 && https) {
      if (!connected) connected = now;
      deadline = *connected + options.tls_handshake_timeout;
      if (now >= deadline) return remove(base::Error("net/http: TLS handshake timeout"));
    }
    int wait_ms = 1000;
    if (deadline != Clock::time_point::max())
      wait_ms = static_cast<int>(std::clamp<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1, 1, 1000));
    if (const CURLMcode polled = curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr); polled != CURLM_OK)
      return remove(multiError("curl_multi_poll", polled));
  }
}

CurlClient::CurlClient(CurlClientOptions options) : options_(std::move(options)) {
  if (options_.redactor == nullptr && options_.trace != nullptr) options_.redactor = &options_.trace->redactor();
}

CurlClient::~CurlClient() = default;

base::Result<EasyHandle> CurlClient::Handle::NewEasy(const CurlClientOptions& options, bool cookie_jar) const {
  EasyHandle handle(curl_easy_init());
  if (!handle) return base::Error("libcurl: curl_easy_init failed");
  CURL* curl = handle.get();
  TRY(SetOption(curl, CURLOPT_NOSIGNAL, 1L));
  TRY(SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
  TRY(SetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  TRY(SetOption(curl, CURLOPT_FOLLOWLOCATION, 0L));
  TRY(SetOption(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  if (cookie_jar) TRY(SetOption(curl, CURLOPT_COOKIEFILE, ""));  // the cookie jar, in memory
  TRY(SetOption(curl, CURLOPT_ACCEPT_ENCODING, "gzip"));
  TRY(SetOption(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  // A backstop only: Perform bounds the connection and the handshake.
  TRY(SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS,
                static_cast<long>((options.connect_timeout + options.tls_handshake_timeout).count())));
  TRY(SetOption(curl, CURLOPT_TCP_KEEPALIVE, 1L));
  TRY(SetOption(curl, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options.keep_alive_interval.count())));
  TRY(SetOption(curl, CURLOPT_TCP_KEEPINTVL, static_cast<long>(options.keep_alive_interval.count())));
  TRY(SetOption(curl, CURLOPT_WRITEFUNCTION, &Transfer::OnBody));
  TRY(SetOption(curl, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader));
  if (options.trace != nullptr || options.redactor != nullptr) {
    // The request's head as sent, with the jar's cookies and the proxy's
    // credentials, comes only through the debug callback.
    TRY(SetOption(curl, CURLOPT_DEBUGFUNCTION, &Transfer::OnDebug));
    TRY(SetOption(curl, CURLOPT_VERBOSE, 1L));
  }
  TRY(SetOption(curl, CURLOPT_RESOLVE, resolve.get()));
  TRY(UseTrustStore(curl, trust));
  return handle;
}

base::Result<CURL*> CurlClient::Handle::Easy(const CurlClientOptions& options, bool cookie_jar) {
  EasyHandle& wanted = cookie_jar ? easy : cookieless;
  if (!wanted) {
    TRY_ASSIGN(wanted, NewEasy(options, cookie_jar));
  }
  return wanted.get();
}

base::Result<CurlClient::Handle*> CurlClient::handle() {
  if (handle_) return handle_.get();
  static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialized != CURLE_OK) return base::Error(std::string("libcurl: ") + curl_easy_strerror(initialized));
  auto h = std::make_unique<Handle>();
  h->multi.reset(curl_multi_init());
  if (!h->multi) return base::Error("libcurl: curl_multi_init failed");
  for (const std::string& entry : options_.resolve) TRY(appendLine(h->resolve, entry));
  if (options_.redactor != nullptr)
    for (const std::string& secret : h->proxies.Secrets()) options_.redactor->Add(secret);
  handle_ = std::move(h);
  return handle_.get();
}

// Errors are values here too: running out of memory ends the request, not
// the process (a transfer that runs out tells it itself).
Outcome CurlClient::Do(Request request) try {
  prepareForSending(request);
  // Go names the chain's first method whatever a redirect turned it into.
  const auto failure = [method = request.method](const std::string& url, const base::Error& cause) {
    return requestError(method, url, cause.message());
  };
  std::vector<Request> via;
  std::optional<Response> last;
  for (;;) {
    auto sent = Send(request);
    if (!sent) return {std::move(last), failure(request.url, sent.error())};
    last = std::move(sent->response);
    if (!sent->redirect_target || !request.follow_redirects) return {std::move(last), std::nullopt};
    std::string location = *std::move(sent->redirect_target);
    // Whatever a request carries (a key in its body, the jar's cookies) must
    // not go on in the clear once it has been sent over TLS.
    if (SchemeOf(request.url) == "https" && SchemeOf(location) == "http")
      return {std::move(last),
              failure(request.url, base::Error("refused a redirect from https to plain http: " + Redacted(location)))};
    via.push_back(std::move(request));
    request = redirected(via.front(), via.back(), last->status, std::move(location));
    if (const RedirectPolicy& policy = via.front().redirect_policy) {
      if (auto allowed = policy(request, via); !allowed)
        return {std::move(last), failure(via.back().url, allowed.error())};
    }
  }
} catch (const std::bad_alloc&) {
  return {std::nullopt, requestError(request.method, request.url, "this process ran out of memory")};
}

base::Result<CurlClient::Hop> CurlClient::Send(const Request& request) {
  TRY(checkSendable(request));
  const std::string scheme = SchemeOf(request.url);
  TRY_ASSIGN(Handle* const h, handle());
  TRY_ASSIGN(CURL* const curl, h->Easy(options_, request.use_cookie_jar));
  TRY_ASSIGN(const std::string proxy, h->proxies.For(scheme));
  TRY(setAddress(curl, request));
  TRY(setMethodAndBody(curl, request));
  TRY_ASSIGN(const List head, headList(request, options_.user_agent));
  TRY(setHead(curl, request, head));
  TRY(setProxy(curl, proxy, h->proxies));

  Transfer transfer(request, options_.trace != nullptr, options_.redactor);
  TRY(attachTransfer(curl, transfer));
  const base::Result<CURLcode> performed = h->Perform(curl, options_, scheme == "https");
  TRY(detachTransfer(curl));

  const std::optional<std::string> failure = failureOf(performed, transfer, h->trust, h->proxies);
  traceOrLearn(options_, {request, transfer.request_head, transfer.response_head, transfer.response.body,
                          transfer.body_size, failure ? &*failure : nullptr});
  if (failure) return base::Error(*failure);
  TRY_ASSIGN(Response response, received(curl, transfer));
  TRY_ASSIGN(std::optional<std::string> target, redirectTarget(curl, response.status));
  return Hop{std::move(response), std::move(target)};
}

}  // namespace http
