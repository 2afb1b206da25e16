// The HTTP client against a real HTTPS server (the dashboard stand-in, with
// a throw-away CA) and a real proxy.
#include <curl/curl.h>

#include <gtest/gtest.h>

#include <thread>

#include "internal/disasterrecovery/client.h"
#include "platform/http/curl_client.h"
#include "test/support/peers.h"

namespace http {
namespace {

using nlohmann::json;
using testing_support::DashboardOptions;
using testing_support::FakeDashboard;

// Sets environment variables for the life of the object.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::map<std::string, std::string> variables) : variables_(std::move(variables)) {
    for (const auto& [name, value] : variables_) setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : variables_) unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::string> variables_;
};

CurlClient MakeClient(std::vector<std::string> resolve = {}) {
  CurlClientOptions options;
  options.user_agent = "test-agent/1.0";
  options.resolve = std::move(resolve);
  return CurlClient(options);
}

// The header names a request arrived with, Host aside.
std::set<std::string> HeaderNames(const json& request) {
  std::set<std::string> names;
  for (const auto& [name, values] : request["headers"].items()) names.insert(name);
  return names;
}

std::string Header(const json& request, const std::string& name) {
  const json& headers = request["headers"];
  if (!headers.contains(name)) return "<none>";
  std::string joined;
  for (const json& value : headers[name]) joined += (joined.empty() ? "" : "|") + value.get<std::string>();
  return joined;
}

const json kPrepareRoutes = {
    {"/service-instances/abc", {{"status", 200}, {"headers", {{"Set-Cookie", {"session=s1; Path=/", "csrf=c2"}}}}}},
    {"/v1/instances/abc/disaster-recovery/prepare", {{"status", 201}, {"body", R"({"backup_guid":"g"})"}}},
    {"/v1/instances/abc/disaster-recovery/perform", {{"status", 201}, {"body", "restoring"}}},
};

class CurlClientTest : public ::testing::Test {
 protected:
  explicit CurlClientTest(DashboardOptions options = {kPrepareRoutes})
      : dashboard_(std::move(options)), trust_({{"SSL_CERT_FILE", dashboard_.CaFile()}}) {}

  FakeDashboard dashboard_;
  ScopedEnvironment trust_;
};

TEST_F(CurlClientTest, ExchangesCarryExactlyTheirHeaders) {
  CurlClient client = MakeClient();
  const std::string dashboard_url = dashboard_.Url("/service-instances/abc");
  const auto prepared = disasterrecovery::PrepareDisasterRecovery(dashboard_url, "bearer tok", "k&", client);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  EXPECT_EQ(*prepared, R"({"backup_guid":"g"})");
  const auto restored = disasterrecovery::RestoreDisasterRecovery(dashboard_url, "bearer tok", "g", "k", client);
  ASSERT_TRUE(restored.ok()) << restored.error().message();
  EXPECT_EQ(*restored, "restoring");

  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const json& fetch = requests[0];
  EXPECT_EQ(fetch["method"], "GET");
  EXPECT_EQ(fetch["url"], "/service-instances/abc");
  EXPECT_EQ(fetch["proto"], "HTTP/1.1");
  EXPECT_EQ(HeaderNames(fetch), (std::set<std::string>{"Authorization", "User-Agent", "Accept-Encoding"}));
  EXPECT_EQ(Header(fetch, "Authorization"), "bearer tok");
  EXPECT_EQ(Header(fetch, "User-Agent"), "test-agent/1.0");
  EXPECT_EQ(Header(fetch, "Accept-Encoding"), "gzip");
  EXPECT_EQ(fetch["body"], "");

  const json& prepare = requests[1];
  EXPECT_EQ(prepare["method"], "POST");
  EXPECT_EQ(prepare["url"], "/v1/instances/abc/disaster-recovery/prepare");
  EXPECT_EQ(HeaderNames(prepare), (std::set<std::string>{"Authorization", "User-Agent", "Accept-Encoding",
                                                         "Content-Type", "Content-Length", "Cookie"}));
  EXPECT_EQ(Header(prepare, "Content-Type"), "application/json");
  // The jar's cookies for the path (csrf's default path is the fetch's
  // directory), then the dashboard's, so session arrives twice.
  EXPECT_EQ(Header(prepare, "Cookie"), "session=s1; session=s1; csrf=c2");
  EXPECT_EQ(prepare["body"], R"({"encryption_key":"k\u0026"})");

  const json& perform = requests[3];
  EXPECT_EQ(perform["url"], "/v1/instances/abc/disaster-recovery/perform");
  EXPECT_EQ(HeaderNames(perform), (std::set<std::string>{"Authorization", "User-Agent", "Accept-Encoding",
                                                         "Content-Type", "Content-Length", "Cookie", "Accept"}));
  EXPECT_EQ(Header(perform, "Accept"), "application/json");
  EXPECT_EQ(perform["body"], R"({"backup_guid":"g","encryption_key":"k"})");

  // Keep-alive: one connection and one handshake for everything.
  EXPECT_EQ(dashboard_.Connections(), 1);
  EXPECT_EQ(dashboard_.Handshakes(), 1);
}

class RedirectTest : public CurlClientTest {
 protected:
  RedirectTest()
      : CurlClientTest({{{"/unauthorized", {{"status", 401}, {"headers", {{"Set-Cookie", {"late=1"}}}}}},
                         {"/landing", {{"status", 200}, {"headers", {{"Set-Cookie", {"landed=1"}}}}}}}}) {}
};

TEST_F(RedirectTest, AFailedFetchStillYieldsItsCookiesForThePost) {
  CurlClient client = MakeClient();
  const auto fetched = disasterrecovery::getCookies(dashboard_.Url("/unauthorized"), "t", client);
  EXPECT_FALSE(fetched.error);
  ASSERT_EQ(fetched.cookies.size(), 1u);
  EXPECT_EQ(fetched.cookies[0].name, "late");

  // The fetch ends in 401, the POST (answered 404 here) still carries the
  // cookie: from the jar, for its default path "/", and from the list.
  CurlClient fresh = MakeClient();
  const auto prepared = disasterrecovery::PrepareDisasterRecovery(dashboard_.Url("/unauthorized"), "t", "k", fresh);
  EXPECT_EQ(prepared.error().message(), "Status Code 404");
  EXPECT_EQ(Header(dashboard_.Requests().back(), "Cookie"), "late=1; late=1");
}

TEST_F(RedirectTest, FourteenRedirectsAreFollowedAndAFifteenthStops) {
  CurlClient client = MakeClient();
  const auto followed = disasterrecovery::getCookies(dashboard_.Url("/redirect/14"), "t", client);
  EXPECT_FALSE(followed.error) << followed.error->message();
  ASSERT_EQ(followed.cookies.size(), 1u);
  EXPECT_EQ(followed.cookies[0].name, "final");
  EXPECT_EQ(dashboard_.Requests().size(), 15u);

  CurlClient fresh = MakeClient();
  const auto stopped = disasterrecovery::getCookies(dashboard_.Url("/redirect/15"), "t", fresh);
  ASSERT_TRUE(stopped.error);
  EXPECT_EQ(stopped.error->message(), "Get \"" + dashboard_.Url("/redirect/1") + "\": stopped after 15 redirects");
  ASSERT_EQ(stopped.cookies.size(), 1u);
  EXPECT_EQ(stopped.cookies[0].name, "hop1");  // from the last response received
  EXPECT_EQ(dashboard_.Requests().size(), 30u);
  // The POST goes ahead with the last response's cookie added to those of
  // every hop, which the jar kept.
  CurlClient third = MakeClient();
  const auto prepared = disasterrecovery::PrepareDisasterRecovery(dashboard_.Url("/redirect/15"), "t", "k", third);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  const json post = dashboard_.Requests().back();
  EXPECT_EQ(post["url"], "/redirect/15/disaster-recovery/prepare");
  const std::string sent = Header(post, "Cookie");
  for (int hop = 1; hop <= 15; ++hop) EXPECT_NE(sent.find("hop" + std::to_string(hop) + "=1"), std::string::npos) << sent;
  EXPECT_TRUE(sent.ends_with("; hop1=1")) << sent;
}

TEST_F(RedirectTest, CredentialsStayWithinTheirHost) {
  CurlClient client = MakeClient();
  const std::string other_host = dashboard_.Url("/landing", "localhost");
  const auto same = disasterrecovery::getCookies(dashboard_.Url("/to?url=/landing"), "bearer t", client);
  EXPECT_FALSE(same.error);
  const auto other = disasterrecovery::getCookies(dashboard_.Url("/to?url=" + other_host), "bearer t", client);
  EXPECT_FALSE(other.error);

  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1]["host"], "127.0.0.1:" + std::to_string(dashboard_.port()));
  EXPECT_EQ(Header(requests[1], "Authorization"), "bearer t");
  EXPECT_EQ(requests[3]["host"], "localhost:" + std::to_string(dashboard_.port()));
  EXPECT_EQ(HeaderNames(requests[3]), (std::set<std::string>{"User-Agent", "Accept-Encoding"}));
  EXPECT_EQ(Header(requests[3], "User-Agent"), "test-agent/1.0");
}

TEST_F(RedirectTest, MethodsFollowTheRedirectStatus) {
  CurlClient client = MakeClient();
  for (const int status : {301, 302, 303, 307, 308}) {
    Request post{"POST", dashboard_.Url("/to?status=" + std::to_string(status) + "&url=/landing"), {}, {}};
    post.headers.Set("Authorization", "t");
    post.body = JsonBody("{}");
    const Outcome outcome = client.Do(post);
    ASSERT_FALSE(outcome.error) << outcome.error->message();
    EXPECT_EQ(outcome.response->status, 200);
    const json landed = dashboard_.Requests().back();
    const bool keeps = status == 307 || status == 308;
    EXPECT_EQ(landed["method"], keeps ? "POST" : "GET") << status;
    EXPECT_EQ(landed["body"], keeps ? "{}" : "") << status;
    EXPECT_EQ(Header(landed, "Authorization"), "t") << status;
  }
}

TEST_F(CurlClientTest, OnlyHttpAndHttpsAddressesAreRequested) {
  CurlClient client = MakeClient();
  const auto empty = disasterrecovery::PrepareDisasterRecovery("", "t", "k", client);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "Post \"/disaster-recovery/prepare\": unsupported protocol scheme \"\"");

  const Outcome file = client.Do({"GET", "file:///etc/passwd", {}, {}});
  ASSERT_TRUE(file.error);
  EXPECT_EQ(file.error->message(), "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\"");

  const Outcome redirected = client.Do({"GET", dashboard_.Url("/to?url=file:///etc/passwd"), {}, {}});
  ASSERT_TRUE(redirected.error);
  EXPECT_EQ(redirected.error->message(), "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\"");
  EXPECT_EQ(redirected.response->status, 302);
}

TEST_F(CurlClientTest, HeadersThatWouldSplitTheRequestAreRefused) {
  CurlClient client = MakeClient();
  const auto injected = disasterrecovery::PrepareDisasterRecovery(dashboard_.Url("/service-instances/abc"),
                                                                  "bearer t\r\nX-Injected: 1", "k", client);
  ASSERT_FALSE(injected.ok());
  EXPECT_EQ(injected.error().message(), "Post \"" + dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare") +
                                            "\": net/http: invalid header field value for \"Authorization\"");
  EXPECT_TRUE(dashboard_.Requests().empty());
}

TEST_F(CurlClientTest, ErrorsNameTheAddressWithoutItsPassword) {
  CurlClient client = MakeClient();
  const std::string address = "https://user:hunter2@127.0.0.1:" + std::to_string(testing_support::UnusedPort()) + "/x";
  const Outcome refused = client.Do({"POST", address, {}, JsonBody("{}")});
  ASSERT_TRUE(refused.error);
  const std::string& message = refused.error->message();
  EXPECT_TRUE(message.starts_with("Post \"https://user:xxxxx@127.0.0.1:")) << message;
  EXPECT_NE(message.find("Couldn't connect to server"), std::string::npos) << message;
  EXPECT_EQ(message.find("hunter2"), std::string::npos);
}

TEST_F(CurlClientTest, GzipAnswersAreDecoded) {
  FakeDashboard gzipped(DashboardOptions{json{{"/z", {{"status", 201}, {"body", "{\"backup_guid\":\"zipped\"}"}, {"gzip", true}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", gzipped.CaFile()}});
  CurlClient fresh = MakeClient();
  const Outcome outcome = fresh.Do({"GET", gzipped.Url("/z"), {}, {}});
  ASSERT_FALSE(outcome.error) << outcome.error->message();
  EXPECT_EQ(outcome.response->body, "{\"backup_guid\":\"zipped\"}");
}

TEST(CookieJar, RefusesCookiesForAPublicSuffix) {
  ASSERT_NE(curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_PSL, 0) << "libcurl lacks the public suffix list";
  FakeDashboard dashboard(DashboardOptions{json{
      {"/set",
       {{"status", 200},
        {"headers", {{"Set-Cookie", {"suffix=1; Domain=co.uk; Path=/", "site=1; Domain=example.co.uk; Path=/"}}}}}}}});
  ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
  const std::string port = std::to_string(dashboard.port());
  CurlClient client = MakeClient({"www.example.co.uk:" + port + ":127.0.0.1"});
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
    FakeDashboard dashboard({kPrepareRoutes, c.certificate});
    ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
    CurlClient client = MakeClient();
    const auto prepared =
        disasterrecovery::PrepareDisasterRecovery(dashboard.Url("/service-instances/abc"), "t", "k", client);
    ASSERT_FALSE(prepared.ok()) << c.certificate;
    EXPECT_EQ(prepared.error().message(),
              "Post \"" + dashboard.Url("/v1/instances/abc/disaster-recovery/prepare") + "\": " +
                  (c.certificate == "wrong-host" ? "SSL: " : "") + c.reason);
    EXPECT_TRUE(dashboard.Requests().empty()) << c.certificate;
  }
  // Without the test CA, even a good certificate is unknown.
  FakeDashboard good({kPrepareRoutes});
  ScopedEnvironment no_trust({{"SSL_CERT_FILE", "/nonexistent.pem"}, {"SSL_CERT_DIR", "/nonexistent"}});
  CurlClient client = MakeClient();
  const Outcome unknown = client.Do({"GET", good.Url("/service-instances/abc"), {}, {}});
  ASSERT_TRUE(unknown.error);
  EXPECT_TRUE(good.Requests().empty());
}

TEST(Timeouts, ATlsHandshakeThatHangsIsGivenUp) {
  // Connections are made, in the listener's backlog, and never answered.
  testing_support::LoopbackListener silent;
  CurlClientOptions options;
  options.tls_handshake_timeout = std::chrono::milliseconds(300);
  CurlClient client(options);
  const auto started = std::chrono::steady_clock::now();
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
  const Outcome outcome = client.Do({"GET", url, {}, {}});
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->message(), "Get \"" + url + "\": net/http: TLS handshake timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Proxy, EnvironmentRoutesRequestsThroughItAndNoProxyBypassesIt) {
  FakeDashboard dashboard({kPrepareRoutes});
  testing_support::Proxy proxy;
  const std::string port = std::to_string(dashboard.port());
  {
    ScopedEnvironment environment({{"SSL_CERT_FILE", dashboard.CaFile()}, {"HTTPS_PROXY", proxy.Url()}});
    CurlClient client = MakeClient();
    const auto prepared = disasterrecovery::PrepareDisasterRecovery(dashboard.Url("/service-instances/abc"), "t", "k", client);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  }
  EXPECT_NE(proxy.Log().find("127.0.0.1:" + port), std::string::npos) << proxy.Log();
  EXPECT_EQ(dashboard.Requests().size(), 2u);

  const std::string before = proxy.Log();
  {
    ScopedEnvironment environment({{"SSL_CERT_FILE", dashboard.CaFile()}, {"https_proxy", proxy.Url()},
                                   {"no_proxy", "localhost,127.0.0.1"}});
    CurlClient client = MakeClient();
    const auto prepared = disasterrecovery::PrepareDisasterRecovery(dashboard.Url("/service-instances/abc"), "t", "k", client);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  }
  EXPECT_EQ(proxy.Log(), before);
  EXPECT_EQ(dashboard.Requests().size(), 4u);

  // HTTP_PROXY serves plain http addresses, in either case.
  FakeDashboard plain({kPrepareRoutes, "good", true});
  ScopedEnvironment environment({{"HTTP_PROXY", proxy.Url()}});
  CurlClient client = MakeClient();
  const auto prepared = disasterrecovery::PrepareDisasterRecovery(plain.Url("/service-instances/abc"), "t", "k", client);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  EXPECT_NE(proxy.Log().find(std::to_string(plain.port())), std::string::npos) << proxy.Log();
}

}  // namespace
}  // namespace http
