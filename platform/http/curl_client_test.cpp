// The HTTP client against a real HTTPS server (the dashboard stand-in, with
// a throw-away CA) and a real proxy.
#include <curl/curl.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/http/curl_client.h"
#include "platform/http/exchange_trace.h"
#include "platform/http/url.h"
#include "test/support/captured_file.h"
#include "test/support/files.h"
#include "test/support/peer_processes.h"
#include "test/support/http_fixtures.h"

namespace http {
namespace {

using nlohmann::json;
using testing_support::DashboardOptions;
using testing_support::FakeDashboard;
using testing_support::Header;
using testing_support::HeaderNames;
using testing_support::ScopedEnvironment;
using testing_support::TestScenario;

using testing_support::ReadFile;

using testing_support::TestClient;

class CurlClientTest : public testing_support::DashboardTest {
 protected:
  using DashboardTest::DashboardTest;
};

TEST_F(CurlClientTest, RequestsCarryExactlyTheirHeaders) {
  CurlClient client = TestClient();
  Request fetch{"GET", dashboard_.Url("/service-instances/abc"), {}, {}};
  fetch.headers.Set("Authorization", "bearer tok");
  const Outcome fetched = client.Do(fetch);
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.response->Cookies().size(), 2u);

  Request post{"POST", dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare"), {}, JsonBody("{}")};
  post.headers.Set("Authorization", "bearer tok");
  post.AddCookie({"session", "s1"});
  const Outcome posted = client.Do(post);
  ASSERT_FALSE(posted.error) << posted.error->message();
  EXPECT_EQ(posted.response->status, 201);
  EXPECT_EQ(posted.response->body, TestScenario().prepare_response);

  Request typed{"POST", dashboard_.Url("/v1/instances/abc/disaster-recovery/perform"), {}, JsonBody("{}")};
  typed.headers.Set("Content-Type", "application/json");
  ASSERT_FALSE(client.Do(typed).error);

  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["proto"], "HTTP/1.1");
  EXPECT_EQ(HeaderNames(requests[0]), (std::set<std::string>{"Authorization", "User-Agent", "Accept-Encoding"}));
  EXPECT_EQ(Header(requests[0], "User-Agent"), "test-agent/1.0");
  EXPECT_EQ(Header(requests[0], "Accept-Encoding"), "gzip");
  EXPECT_EQ(requests[0]["body"], "");

  EXPECT_EQ(HeaderNames(requests[1]), (std::set<std::string>{"Authorization", "User-Agent", "Accept-Encoding",
                                                             "Content-Type", "Content-Length", "Cookie"}));
  EXPECT_EQ(Header(requests[1], "Content-Type"), "application/json");  // the body's type
  // The jar's cookies for the path (csrf's default path is the fetch's
  // directory), then the request's own.
  EXPECT_EQ(Header(requests[1], "Cookie"), "session=s1; session=s1");
  EXPECT_EQ(requests[1]["body"], "{}");

  // A JSON content type set by the caller is also what the request accepts.
  EXPECT_EQ(HeaderNames(requests[2]), (std::set<std::string>{"User-Agent", "Accept-Encoding", "Content-Type",
                                                             "Content-Length", "Cookie", "Accept"}));
  EXPECT_EQ(Header(requests[2], "Accept"), "application/json");

  // Keep-alive: one connection and one handshake for everything.
  EXPECT_EQ(dashboard_.Connections(), 1);
  EXPECT_EQ(dashboard_.Handshakes(), 1);
}

TEST_F(CurlClientTest, ADroppedBodyLeavesTheRestOfTheResponse) {
  FakeDashboard big(DashboardOptions{json{
      {"/big", {{"status", 401}, {"headers", {{"Set-Cookie", {"kept=1"}}}}, {"body", std::string(1 << 20, 'x')}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", big.CaFile()}});
  CurlClient client = TestClient();
  Request fetch{"GET", big.Url("/big"), {}, {}};
  fetch.discard_response_body = true;
  const Outcome dropped = client.Do(fetch);
  ASSERT_FALSE(dropped.error) << dropped.error->message();
  EXPECT_EQ(dropped.response->status, 401);
  EXPECT_EQ(dropped.response->body, "");
  ASSERT_EQ(dropped.response->Cookies().size(), 1u);
  EXPECT_EQ(dropped.response->Cookies()[0].name, "kept");
  // Kept when wanted, on the same connection.
  const Outcome kept = client.Do({"GET", big.Url("/big"), {}, {}});
  ASSERT_FALSE(kept.error) << kept.error->message();
  EXPECT_EQ(kept.response->body.size(), std::size_t{1} << 20);
  EXPECT_EQ(big.Connections(), 1);
}

TEST_F(CurlClientTest, OversizedResponseHeadersAreReportedAsSuch) {
  FakeDashboard huge(
      DashboardOptions{json{{"/huge", {{"status", 200}, {"headers", {{"X-Huge", {std::string(200 * 1024, 'h')}}}}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", huge.CaFile()}});
  CurlClient client = TestClient();
  const Outcome outcome = client.Do({"GET", huge.Url("/huge"), {}, {}});
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->message(), "Get \"" + huge.Url("/huge") +
                                          "\": net/http: server response headers exceeded libcurl's limit (" +
                                          std::to_string(CURL_MAX_HTTP_HEADER) + " bytes a line)");
}

class RedirectTest : public CurlClientTest {
 protected:
  RedirectTest()
      : CurlClientTest({{{"/unauthorized", {{"status", 401}, {"headers", {{"Set-Cookie", {"late=1"}}}}}},
                         {"/landing", {{"status", 200}, {"headers", {{"Set-Cookie", {"landed=1"}}}}}}}}) {}
};

Request withCredentials(const std::string& url) {
  Request request{"GET", url, {}, {}};
  request.headers.Set("Authorization", "bearer t");
  request.headers.Set("Cookie", "mine=1");
  request.headers.Set("X-Extra", "1");
  return request;
}

// The client's own rules, with no policy: the first request's headers go
// along, its credentials only while the host stays the same; a port of its
// own is no matter. From https to plain http nothing goes at all.
TEST_F(RedirectTest, CredentialsStayWithinTheirHostAndOffPlainHttp) {
  FakeDashboard plain({json{{"/landing", {{"status", 200}}}}, "good", true});
  FakeDashboard other_port({json{{"/landing", {{"status", 200}}}}});
  testing_support::TempDir dir;
  dir.Write("bundle.pem", ReadFile(dashboard_.CaFile()) + ReadFile(other_port.CaFile()));
  ScopedEnvironment bundle({{"SSL_CERT_FILE", dir.File("bundle.pem")}});
  struct Case {
    std::string to;
    const FakeDashboard& lands_on;
    bool credentials;
  };
  const std::vector<Case> cases = {
      {"/landing", dashboard_, true},
      {dashboard_.Url("/landing", "localhost"), dashboard_, false},
      {other_port.Url("/landing"), other_port, true},
      // Off the first host, then on within the new one: still none.
      {dashboard_.Url("/to?url=/landing", "localhost"), dashboard_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    CurlClient client = TestClient();
    const Outcome outcome = client.Do(withCredentials(dashboard_.Url("/to?url=" + c.to)));
    EXPECT_FALSE(outcome.error) << outcome.error->message();
    const json landed = c.lands_on.Requests().back();
    EXPECT_EQ(landed["url"], "/landing");
    EXPECT_EQ(Header(landed, "Authorization"), c.credentials ? "bearer t" : "<none>");
    EXPECT_EQ(Header(landed, "Cookie"), c.credentials ? "mine=1" : "<none>");
    EXPECT_EQ(Header(landed, "X-Extra"), "1");
    EXPECT_EQ(Header(landed, "User-Agent"), "test-agent/1.0");
  }

  CurlClient client = TestClient();
  Request post = withCredentials(dashboard_.Url("/to?status=307&url=" + plain.Url("/landing")));
  post.method = "POST";
  post.body = JsonBody(R"({"encryption_key":"k"})");
  const Outcome refused = client.Do(post);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->message(),
            "Post \"" + post.url + "\": refused a redirect from https to plain http: " + plain.Url("/landing"));
  EXPECT_EQ(refused.response->status, 307);
  EXPECT_TRUE(plain.Requests().empty());
  // The same from the second hop of a chain that began on plain http: the
  // scheme refused is the one the key was last sent over.
  const std::string second_hop = dashboard_.Url("/to?status=307&url=" + QueryEscape(plain.Url("/landing")));
  Request via_https = post;
  via_https.url = plain.Url("/to?status=307&url=" + QueryEscape(second_hop));
  const Outcome refused_later = client.Do(via_https);
  ASSERT_TRUE(refused_later.error);
  EXPECT_EQ(refused_later.error->message(),
            "Post \"" + second_hop + "\": refused a redirect from https to plain http: " + plain.Url("/landing"));
  EXPECT_EQ(refused_later.response->status, 307);
  ASSERT_EQ(plain.Requests().size(), 1u);
  EXPECT_EQ(plain.Requests()[0]["url"], "/to?status=307&url=" + QueryEscape(second_hop));
  EXPECT_EQ(dashboard_.Requests().back()["body"], R"({"encryption_key":"k"})");
  // A chain that begins on plain http may stay there.
  const Outcome within_http = client.Do(withCredentials(plain.Url("/to?url=/landing")));
  EXPECT_FALSE(within_http.error) << within_http.error->message();
  EXPECT_EQ(Header(plain.Requests().back(), "Authorization"), "bearer t");
}

TEST_F(RedirectTest, APolicyMayStopTheChainOrChangeTheNextRequest) {
  CurlClient client = TestClient();
  std::vector<std::size_t> seen;
  Request request{"GET", dashboard_.Url("/redirect/5"), {}, {}};
  request.redirect_policy = [&](Request& next, std::span<const Request> via) -> base::Status {
    seen.push_back(via.size());
    if (via.size() >= 3) return base::Error("enough");
    next.headers.Set("X-Hop", std::to_string(via.size()));
    return {};
  };
  const Outcome stopped = client.Do(request);
  ASSERT_TRUE(stopped.error);
  EXPECT_EQ(stopped.error->message(), "Get \"" + dashboard_.Url("/redirect/3") + "\": enough");
  ASSERT_TRUE(stopped.response);
  EXPECT_EQ(stopped.response->status, 302);
  EXPECT_EQ(stopped.response->Cookies().at(0).name, "hop3");
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3}));
  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(Header(requests[1], "X-Hop"), "1");
  EXPECT_EQ(Header(requests[2], "X-Hop"), "2");
}

TEST_F(RedirectTest, MethodsFollowTheRedirectStatus) {
  CurlClient client = TestClient();
  for (const int status : {301, 302, 303, 307, 308}) {
    Request post{"POST", dashboard_.Url("/to?status=" + std::to_string(status) + "&url=/landing"), {}, {}};
    post.headers.Set("Authorization", "t");
    post.body = JsonBody("{}");
    SCOPED_TRACE(status);
    const Outcome outcome = client.Do(post);
    EXPECT_FALSE(outcome.error) << outcome.error->message();
    EXPECT_EQ(outcome.response->status, 200);
    const json landed = dashboard_.Requests().back();
    const bool keeps = status == 307 || status == 308;
    EXPECT_EQ(landed["method"], keeps ? "POST" : "GET");
    EXPECT_EQ(landed["body"], keeps ? "{}" : "");
    EXPECT_EQ(Header(landed, "Authorization"), "t");
    // The body's type goes with the body.
    EXPECT_EQ(Header(landed, "Content-Type"), keeps ? "application/json" : "<none>");
  }
}

TEST_F(CurlClientTest, OnlyHttpAndHttpsAddressesAreRequested) {
  CurlClient client = TestClient();
  const Outcome empty = client.Do({"POST", "/disaster-recovery/prepare", {}, JsonBody("{}")});
  ASSERT_TRUE(empty.error);
  EXPECT_EQ(empty.error->message(), "Post \"/disaster-recovery/prepare\": unsupported protocol scheme \"\"");

  const Outcome file = client.Do({"GET", "file:///etc/passwd", {}, {}});
  ASSERT_TRUE(file.error);
  EXPECT_EQ(file.error->message(), "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\"");

  const Outcome redirected = client.Do({"GET", dashboard_.Url("/to?url=file:///etc/passwd"), {}, {}});
  ASSERT_TRUE(redirected.error);
  EXPECT_EQ(redirected.error->message(), "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\"");
  EXPECT_EQ(redirected.response->status, 302);
}

TEST_F(CurlClientTest, HeadersThatWouldSplitTheRequestAreRefused) {
  CurlClient client = TestClient();
  const std::string url = dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare");
  Request injected{"POST", url, {}, JsonBody("{}")};
  injected.headers.Set("Authorization", "bearer t\r\nX-Injected: 1");
  const Outcome refused = client.Do(injected);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->message(),
            "Post \"" + url + "\": net/http: invalid header field value for \"Authorization\"");
  Request bad_name{"GET", url, {}, {}};
  bad_name.headers.Set("X-Bad: 1\r\nX", "v");
  const Outcome refused_name = client.Do(bad_name);
  ASSERT_TRUE(refused_name.error);
  EXPECT_EQ(refused_name.error->message(),
            "Get \"" + url + "\": net/http: invalid header field name \"X-Bad: 1\r\nX\"");
  EXPECT_TRUE(dashboard_.Requests().empty());
}

TEST_F(CurlClientTest, ErrorsNameTheAddressWithoutItsPassword) {
  CurlClient client = TestClient();
  const std::string address = "https://user:hunter2@127.0.0.1:" + std::to_string(testing_support::UnusedPort()) + "/x";
  const Outcome refused = client.Do({"POST", address, {}, JsonBody("{}")});
  ASSERT_TRUE(refused.error);
  const std::string& message = refused.error->message();
  EXPECT_TRUE(message.starts_with("Post \"https://user:xxxxx@127.0.0.1:")) << message;
  EXPECT_NE(message.find("Couldn't connect to server"), std::string::npos) << message;
  EXPECT_EQ(message.find("hunter2"), std::string::npos);
}

TEST_F(CurlClientTest, GzipResponsesAreDecoded) {
  FakeDashboard gzipped(
      DashboardOptions{json{{"/z", {{"status", 201}, {"body", "{\"backup_guid\":\"zipped\"}"}, {"gzip", true}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", gzipped.CaFile()}});
  CurlClient fresh = TestClient();
  const Outcome outcome = fresh.Do({"GET", gzipped.Url("/z"), {}, {}});
  ASSERT_FALSE(outcome.error) << outcome.error->message();
  EXPECT_EQ(outcome.response->body, "{\"backup_guid\":\"zipped\"}");
}

// A request to another service than the dashboard (the Cloud Controller)
// keeps out of the jar, follows no redirect and reads a bounded response,
// while the same client goes on as before for the dashboard.
TEST(RequestOptions, KeepARequestOutOfTheJarUnredirectedAndBounded) {
  FakeDashboard server(
      DashboardOptions{json{{"/set", {{"status", 200}, {"headers", {{"Set-Cookie", {"jar=1; Path=/"}}}}}},
                            {"/api-set", {{"status", 200}, {"headers", {{"Set-Cookie", {"api=1; Path=/"}}}}}},
                            {"/big", {{"status", 200}, {"body", std::string(4096, 'x')}}},
                            {"/big-gzip", {{"status", 200}, {"gzip", true}, {"body", std::string(4096, 'x')}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", server.CaFile()}});
  CurlClient client = TestClient();
  ASSERT_FALSE(client.Do({"GET", server.Url("/set"), {}, {}}).error);

  Request outside{"GET", server.Url("/api-set"), {}, {}};
  outside.use_cookie_jar = false;
  const Outcome api = client.Do(outside);
  ASSERT_FALSE(api.error) << api.error->message();
  ASSERT_EQ(api.response->Cookies().size(), 1u);  // the response's own cookies are still read
  ASSERT_FALSE(client.Do({"GET", server.Url("/next"), {}, {}}).error);
  std::vector<json> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(Header(requests[1], "Cookie"), "<none>");  // the jar's cookie stayed home
  EXPECT_EQ(Header(requests[2], "Cookie"), "jar=1");   // and took none of the other's

  Request unfollowed{"GET", server.Url("/to?url=/set"), {}, {}};
  unfollowed.follow_redirects = false;
  const Outcome redirect = client.Do(unfollowed);
  ASSERT_FALSE(redirect.error) << redirect.error->message();
  EXPECT_EQ(redirect.response->status, 302);
  EXPECT_EQ(redirect.response->headers.Get("Location"), "/set");
  EXPECT_EQ(server.Requests().size(), 4u);

  for (const std::string path : {"/big", "/big-gzip"}) {
    Request bounded{"GET", server.Url(path), {}, {}};
    bounded.max_response_body = 4096;
    const Outcome fits = client.Do(bounded);
    ASSERT_FALSE(fits.error) << path << ": " << fits.error->message();
    EXPECT_EQ(fits.response->body.size(), 4096u) << path;
    bounded.max_response_body = 4095;
    const Outcome over = client.Do(bounded);
    ASSERT_TRUE(over.error) << path;
    EXPECT_EQ(over.error->message(),
              "Get \"" + server.Url(path) + "\": net/http: response body larger than 4095 bytes");
  }
  // The client is still fit for the next request after a refused response.
  EXPECT_FALSE(client.Do({"GET", server.Url("/set"), {}, {}}).error);
}

TEST(CookieJar, RefusesCookiesForAPublicSuffix) {
  ASSERT_NE(curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_PSL, 0)
      << "libcurl lacks the public suffix list";
  FakeDashboard dashboard(DashboardOptions{json{
      {"/set",
       {{"status", 200},
        {"headers", {{"Set-Cookie", {"suffix=1; Domain=co.uk; Path=/", "site=1; Domain=example.co.uk; Path=/"}}}}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
  const std::string port = std::to_string(dashboard.port());
  CurlClient client = TestClient({"www.example.co.uk:" + port + ":127.0.0.1"});
  const std::string base = "https://www.example.co.uk:" + port;
  ASSERT_FALSE(client.Do({"GET", base + "/set", {}, {}}).error);
  ASSERT_FALSE(client.Do({"GET", base + "/next", {}, {}}).error);
  EXPECT_EQ(Header(dashboard.Requests().back(), "Cookie"), "site=1");
}

TEST(Certificates, ThatDoNotVerifyFailTheRequest) {
  struct Case {
    std::string certificate;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"expired", "SSL certificate problem: certificate has expired"},
      {"self-signed", "SSL certificate problem: self-signed certificate"},
      {"wrong-host", "no alternative certificate subject name matches target host name '127.0.0.1'"},
  };
  for (const Case& c : cases) {
    FakeDashboard dashboard({TestScenario().routes, c.certificate});
    ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
    SCOPED_TRACE(c.certificate);
    CurlClient client = TestClient();
    const std::string url = dashboard.Url("/v1/instances/abc/disaster-recovery/prepare");
    const Outcome outcome = client.Do({"POST", url, {}, JsonBody("{}")});
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->message(),
              "Post \"" + url + "\": " + (c.certificate == "wrong-host" ? "SSL: " : "") + c.reason);
    EXPECT_TRUE(dashboard.Requests().empty());
  }
  // Without the test CA, even a good certificate is unknown.
  FakeDashboard good({TestScenario().routes});
  ScopedEnvironment no_trust({{"SSL_CERT_FILE", "/nonexistent.pem"}, {"SSL_CERT_DIR", "/nonexistent"}});
  CurlClient client = TestClient();
  const Outcome unknown = client.Do({"GET", good.Url("/service-instances/abc"), {}, {}});
  ASSERT_TRUE(unknown.error);
  EXPECT_TRUE(good.Requests().empty());
}

// Verification is the request's own: a request that skips it leaves
// nothing behind for the next, not even its connection.
TEST(Certificates, VerificationTravelsWithEachRequest) {
  FakeDashboard dashboard({TestScenario().routes, "self-signed"});
  ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
  CurlClient client = TestClient();
  const std::string url = dashboard.Url("/service-instances/abc");
  Request unverified{"GET", dashboard.Url("/to?url=/service-instances/abc"), {}, {}};
  unverified.verify_certificates = false;
  const Outcome skipped = client.Do(unverified);  // the redirect's request skips it too
  ASSERT_FALSE(skipped.error) << skipped.error->message();
  EXPECT_EQ(skipped.response->status, 200);
  const Outcome verified = client.Do({"GET", url, {}, {}});
  ASSERT_TRUE(verified.error);
  EXPECT_EQ(verified.error->message(), "Get \"" + url + "\": SSL certificate problem: self-signed certificate");
  unverified.url = url;
  EXPECT_FALSE(client.Do(unverified).error);
  EXPECT_EQ(dashboard.Requests().size(), 3u);
}

// A GET to 127.0.0.1 at `port` that a limit of `options` gives up for
// `reason`, promptly.
void expectGivenUp(const CurlClientOptions& options, std::uint16_t port, const std::string& reason) {
  CurlClient client(options);
  const auto started = std::chrono::steady_clock::now();
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  const Outcome outcome = client.Do({"GET", url, {}, {}});
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->message(), "Get \"" + url + "\": " + reason);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Timeouts, ATlsHandshakeThatHangsIsGivenUp) {
  // Connections are made, in the listener's backlog, and never answered.
  testing_support::LoopbackListener silent;
  CurlClientOptions options;
  options.tls_handshake_timeout = std::chrono::milliseconds(300);
  expectGivenUp(options, silent.port(), "net/http: TLS handshake timeout");
}

// The fetch and the POST of a prepare, both given the scripted responses.
void expectFetchAndPost(CurlClient& client, const FakeDashboard& dashboard) {
  const Outcome fetched = client.Do({"GET", dashboard.Url("/service-instances/abc"), {}, {}});
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.response->status, 200);
  const Outcome posted =
      client.Do({"POST", dashboard.Url("/v1/instances/abc/disaster-recovery/prepare"), {}, JsonBody("{}")});
  ASSERT_FALSE(posted.error) << posted.error->message();
  EXPECT_EQ(posted.response->status, 201);
}

TEST(Proxy, EnvironmentRoutesRequestsThroughItAndNoProxyBypassesIt) {
  FakeDashboard dashboard({TestScenario().routes});
  testing_support::Proxy proxy;
  const std::string port = std::to_string(dashboard.port());
  {
    ScopedEnvironment environment({{"SSL_CERT_FILE", dashboard.CaFile()}, {"HTTPS_PROXY", proxy.Url()}});
    CurlClient client = TestClient();
    expectFetchAndPost(client, dashboard);
  }
  EXPECT_NE(proxy.Log().find("127.0.0.1:" + port), std::string::npos) << proxy.Log();
  EXPECT_EQ(dashboard.Requests().size(), 2u);

  const std::string before = proxy.Log();
  {
    ScopedEnvironment environment(
        {{"SSL_CERT_FILE", dashboard.CaFile()}, {"https_proxy", proxy.Url()}, {"no_proxy", "localhost,127.0.0.1"}});
    CurlClient client = TestClient();
    expectFetchAndPost(client, dashboard);
  }
  EXPECT_EQ(proxy.Log(), before);
  EXPECT_EQ(dashboard.Requests().size(), 4u);

  // HTTP_PROXY serves plain http addresses, in either case.
  FakeDashboard plain({TestScenario().routes, "good", true});
  ScopedEnvironment environment({{"HTTP_PROXY", proxy.Url()}});
  CurlClient client = TestClient();
  expectFetchAndPost(client, plain);
  EXPECT_NE(proxy.Log().find(std::to_string(plain.port())), std::string::npos) << proxy.Log();
}

// A name the system's hosts file maps to 127.0.0.1, other than localhost
// (which libcurl answers itself, asking no resolver); empty: none.
std::string loopbackNameOfTheHostsFile() {
  std::ifstream hosts("/etc/hosts");
  for (std::string line; std::getline(hosts, line);) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string address, name;
    if (!(fields >> address) || address != "127.0.0.1") continue;
    while (fields >> name) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower != "localhost" && !lower.ends_with(".localhost")) return name;
    }
  }
  return {};
}

// A name goes through the resolver libcurl is built with: c-ares in the
// Linux files, the threaded getaddrinfo one in the macOS file and the
// libcxx build (CMake's DRP_THREADED_RESOLVER holds it to that). Only a
// name of the hosts file stays on loopback.
TEST(Resolver, ANameOfTheHostsFileReachesTheServer) {
  const std::string name = loopbackNameOfTheHostsFile();
  if (name.empty()) GTEST_SKIP() << "/etc/hosts maps no name but localhost to 127.0.0.1";
  FakeDashboard plain({json{{"/landing", {{"status", 200}, {"body", "here"}}}}, "good", true});
  CurlClient client = TestClient();
  const Outcome outcome = client.Do({"GET", plain.Url("/landing", name), {}, {}});
  ASSERT_FALSE(outcome.error) << name << ": " << outcome.error->message();
  EXPECT_EQ(outcome.response->body, "here");
  ASSERT_EQ(plain.Requests().size(), 1u);
  EXPECT_EQ(plain.Requests()[0]["host"], name + ":" + std::to_string(plain.port()));
}

// Whether this build runs under AddressSanitizer, whose own mappings would
// not heed a bound on the address space.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
    __has_feature(address_sanitizer);
#else
    false;
#endif

// Leaves the process `room` bytes of address space more than it has mapped.
void boundAddressSpace(std::size_t room) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t bound = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + room;
  const rlimit limit = {bound, bound};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
}

// A 32-bit process cannot hold what a small gzip response decodes to. Here a
// bound on the address space stands in for its size: the response ends in an
// error, and no exception goes through libcurl (which would end the
// process).
TEST(OutOfMemoryDeathTest, AResponseTooLargeForTheProcessIsAnError) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's mappings do not heed a bound on the address space";
  FakeDashboard dashboard(DashboardOptions{json{{"/bomb", {{"status", 200}, {"generate", 1 << 30}, {"gzip", true}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
  const std::string url = dashboard.Url("/bomb");
  EXPECT_EXIT(
      {
        CurlClient client = TestClient();
        boundAddressSpace(std::size_t{256} << 20);
        const Outcome outcome = client.Do({"GET", url, {}, {}});
        std::fprintf(stderr, "%s\n", outcome.error ? outcome.error->message().c_str() : "no error");
        std::exit(outcome.error ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "Get \"" + url + "\": the response is too large for this process's memory \\([0-9]+ bytes read\\)");
}

// A listener whose backlog is full: the kernel drops a further connection's
// first packet, so that connection is never made.
class FullListener {
 public:
  FullListener() {
    ::listen(listener_.fd(), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener_.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 64; ++attempt) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      clients_.push_back(fd);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      pollfd made{fd, POLLOUT, 0};
      if (::poll(&made, 1, 100) == 0) return;  // the backlog is full
    }
    ADD_FAILURE() << "the listener's backlog never filled";
  }
  ~FullListener() {
    for (const int fd : clients_) ::close(fd);
  }
  std::uint16_t port() const { return listener_.port(); }

 private:
  testing_support::LoopbackListener listener_;
  std::vector<int> clients_;
};

TEST(Timeouts, AConnectionThatIsNeverMadeIsGivenUp) {
  FullListener full;
  CurlClientOptions options;
  options.connect_timeout = std::chrono::milliseconds(300);
  expectGivenUp(options, full.port(), "connection timed out after 300 ms");
}

// A client whose exchanges are traced into a file, the trace's secrets
// being the run's.
struct TracingClient {
  testing_support::CapturedFile file;
  trace::Redactor redactor;
  trace::Trace trace{file.get(), redactor};
  CurlClient client{options(trace, redactor)};

  static CurlClientOptions options(trace::Trace& trace, trace::Redactor& redactor) {
    CurlClientOptions options;
    options.trace = &trace;
    options.redactor = &redactor;
    return options;
  }
};

// A request that failed before it was sent is traced as it was to be sent,
// with its secrets hidden, and then the error.
TEST(TracedFailures, ShowTheRequestWithItsSecretsHiddenAndTheError) {
  FakeDashboard self_signed({TestScenario().routes, "self-signed"});
  ScopedEnvironment trust({{"SSL_CERT_FILE", self_signed.CaFile()}});
  const std::vector<std::string> urls = {
      "https://user:hunter2-SECRET@127.0.0.1:" + std::to_string(testing_support::UnusedPort()) + "/x",
      self_signed.Url("/v1/instances/abc/disaster-recovery/prepare"),
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    TracingClient traced;
    Request post{"POST", url, {}, JsonBody(R"({"encryption_key":"key-SECRET"})")};
    post.headers.Set("Authorization", "bearer tok-SECRET");
    const Outcome outcome = traced.client.Do(post);
    ASSERT_TRUE(outcome.error);
    const std::string prefix = "Post \"" + Redacted(url) + "\": ";
    ASSERT_TRUE(outcome.error->message().starts_with(prefix)) << outcome.error->message();
    const std::string text = traced.file.Text();
    static const std::regex kBlocks(
        "\nREQUEST: \\[[^\\]]+\\]\n"
        "POST ([^\n]*)\n"
        "Authorization: \\[PRIVATE DATA HIDDEN\\]\n"
        "(?:[^\n]+\n)*"
        "\n\\{\"encryption_key\":\"\\[PRIVATE DATA HIDDEN\\]\"\\}\n"
        "\nERROR: \\[[^\\]]+\\]\n"
        "([^\n]*)\n");
    std::smatch blocks;
    ASSERT_TRUE(std::regex_match(text, blocks, kBlocks)) << text;
    EXPECT_EQ(blocks[1], Redacted(url));
    EXPECT_EQ(blocks[2], outcome.error->message().substr(prefix.size()));
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  }
  EXPECT_TRUE(self_signed.Requests().empty());
}

// Of a dropped body the trace keeps what it shows and what it must see
// beyond: a secret running across the end of what is shown is hidden whole.
TEST(TracedFailures, ADroppedBodyCutInsideASecretShowsNoByteOfIt) {
  const std::string secret = "Q7-cut-SECRET-token";
  const std::string body = std::string(kShownBody - 6, 'x') + secret + std::string(2 * kShownBody, 'y');
  FakeDashboard dashboard(DashboardOptions{json{{"/big", {{"status", 401}, {"body", body}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
  TracingClient traced;
  Request fetch{"GET", dashboard.Url("/big"), {}, {}};
  fetch.headers.Set("Authorization", "bearer " + secret);
  fetch.discard_response_body = true;
  const Outcome dropped = traced.client.Do(fetch);
  ASSERT_FALSE(dropped.error) << dropped.error->message();
  EXPECT_EQ(dropped.response->body, "");
  const std::string text = traced.file.Text();
  for (std::size_t length = 1; length <= secret.size(); ++length)
    EXPECT_EQ(text.find("x" + secret.substr(0, length)), std::string::npos) << length;
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_NE(text.find(std::string(kShownBody - 6, 'x') + std::string(trace::kHidden)), std::string::npos);
  EXPECT_NE(text.find("\n[" + std::to_string(body.size() - kShownBody) + " more bytes of the body not shown]"),
            std::string::npos);
}

// As the CLI's Go reads them: HTTPS_PROXY before https_proxy, HTTP_PROXY
// before http_proxy.
TEST(Proxy, TheUpperCaseVariableWinsOverTheLowerCaseOne) {
  testing_support::Proxy proxy;
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing_support::UnusedPort());
  FakeDashboard dashboard({TestScenario().routes});
  FakeDashboard plain({TestScenario().routes, "good", true});
  ScopedEnvironment environment({{"SSL_CERT_FILE", dashboard.CaFile()},
                                 {"HTTPS_PROXY", proxy.Url()},
                                 {"https_proxy", nowhere},
                                 {"HTTP_PROXY", proxy.Url()},
                                 {"http_proxy", nowhere}});
  CurlClient client = TestClient();
  expectFetchAndPost(client, dashboard);
  expectFetchAndPost(client, plain);
  EXPECT_NE(proxy.Log().find("127.0.0.1:" + std::to_string(dashboard.port())), std::string::npos) << proxy.Log();
  EXPECT_NE(proxy.Log().find(std::to_string(plain.port())), std::string::npos) << proxy.Log();
}

}  // namespace
}  // namespace http
