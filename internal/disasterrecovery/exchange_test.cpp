// The dashboard client's exchanges over the real HTTP client, against the
// dashboard stand-in (HTTPS with a throw-away CA): the requests each
// operation makes, and its redirect policy at work.
#include <gtest/gtest.h>

#include "internal/disasterrecovery/dashboard_api.h"
#include "platform/http/curl_client.h"
#include "test/support/peer_processes.h"
#include "test/support/http_fixtures.h"

namespace disasterrecovery {
namespace {

using nlohmann::json;
using testing_support::DashboardOptions;
using testing_support::FakeDashboard;
using testing_support::Header;
using testing_support::HeaderNames;
using testing_support::ScopedEnvironment;
using testing_support::TestScenario;

using testing_support::TestClient;

// Inherits the base constructors, so plain tests use the default dashboard while
// DashboardRedirectTest can hand in its own routes. The tests reach the running server through
// dashboard_.
class DashboardExchangeTest : public testing_support::DashboardTest {
 protected:
  using DashboardTest::DashboardTest;
};

TEST_F(DashboardExchangeTest, ExchangesCarryExactlyTheirHeaders) {
  http::CurlClient client = TestClient();
  const std::string dashboard_url = dashboard_.Url("/service-instances/abc");
  const auto prepared = PrepareDisasterRecovery(dashboard_url, "bearer tok", "k&", client);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  EXPECT_EQ(*prepared, TestScenario().prepare_response);
  const auto restored = RestoreDisasterRecovery(dashboard_url, "bearer tok", "g", "k", client);
  ASSERT_TRUE(restored.ok()) << restored.error().message();
  EXPECT_EQ(*restored, TestScenario().restore_response);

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

// In both cases the fetch fails first and is passed over, so the error the caller sees is the
// POST's. With an empty URL the POST address is just the endpoint, which has no scheme. With a
// line break in the token, the client rejects the header value before sending, so the dashboard
// records no request.
TEST_F(DashboardExchangeTest, WhatIsNoAddressOrWouldSplitTheRequestIsRefused) {
  http::CurlClient client = TestClient();
  const auto empty = PrepareDisasterRecovery("", "t", "k", client);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "Post \"/disaster-recovery/prepare\": unsupported protocol scheme \"\"");

  const auto injected =
      PrepareDisasterRecovery(dashboard_.Url("/service-instances/abc"), "bearer t\r\nX-Injected: 1", "k", client);
  ASSERT_FALSE(injected.ok());
  EXPECT_EQ(injected.error().message(), "Post \"" + dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare") +
                                            "\": net/http: invalid header field value for \"Authorization\"");
  EXPECT_TRUE(dashboard_.Requests().empty());
}

class DashboardRedirectTest : public DashboardExchangeTest {
 protected:
  // Adds two fixed routes: one answers 401 and the other 200, each with a cookie of its own, so a
  // test can tell by the cookie's name which answer it came from.
  DashboardRedirectTest()
      : DashboardExchangeTest({{{"/unauthorized", {{"status", 401}, {"headers", {{"Set-Cookie", {"late=1"}}}}}},
                                {"/landing", {{"status", 200}, {"headers", {{"Set-Cookie", {"landed=1"}}}}}}}}) {}
};

TEST_F(DashboardRedirectTest, AFailedFetchStillYieldsItsCookiesForThePost) {
  http::CurlClient client = TestClient();
  const std::vector<http::Cookie> fetched = getCookies(dashboard_.Url("/unauthorized"), "t", client);
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].name, "late");

  // The fetch ends in 401, the POST (given a 404 here) still carries the
  // cookie: from the jar, for its default path "/", and from the list.
  http::CurlClient fresh = TestClient();
  // The path has no "service-instances" to replace, so the POST goes to
  // /unauthorized/disaster-recovery/prepare, which has no route here. A new client keeps the
  // cookie jar of the direct fetch above out of the result.
  const auto prepared = PrepareDisasterRecovery(dashboard_.Url("/unauthorized"), "t", "k", fresh);
  EXPECT_EQ(prepared.error().message(), "Status Code 404");
  EXPECT_EQ(Header(dashboard_.Requests().back(), "Cookie"), "late=1; late=1");
}

TEST_F(DashboardRedirectTest, FourteenRedirectsAreFollowedAndAFifteenthStops) {
  http::CurlClient client = TestClient();
  const std::vector<http::Cookie> followed = getCookies(dashboard_.Url("/redirect/14"), "t", client);
  ASSERT_EQ(followed.size(), 1u);
  EXPECT_EQ(followed[0].name, "final");
  EXPECT_EQ(dashboard_.Requests().size(), 15u);

  http::CurlClient fresh = TestClient();
  http::Request fetch{"GET", dashboard_.Url("/redirect/15"), {}, {}};
  fetch.redirect_policy = redirectPolicy;
  const http::Outcome stopped = fresh.Do(fetch);
  ASSERT_TRUE(stopped.error);
  EXPECT_EQ(stopped.error->message(), "Get \"" + dashboard_.Url("/redirect/1") + "\": stopped after 15 redirects");
  ASSERT_TRUE(stopped.response);
  const std::vector<http::Cookie> last = stopped.response->Cookies();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].name, "hop1");  // from the last response received
  EXPECT_EQ(dashboard_.Requests().size(), 30u);
  // The POST goes ahead with the last response's cookie added to those of
  // every hop, which the jar kept.
  http::CurlClient third = TestClient();
  const auto prepared = PrepareDisasterRecovery(dashboard_.Url("/redirect/15"), "t", "k", third);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  EXPECT_EQ(dashboard_.Requests().size(), 46u);
  const json post = dashboard_.Requests().back();
  EXPECT_EQ(post["url"], "/redirect/15/disaster-recovery/prepare");
  const std::string sent = Header(post, "Cookie");
  for (int hop = 1; hop <= 15; ++hop)
    EXPECT_NE(sent.find("hop" + std::to_string(hop) + "=1"), std::string::npos) << sent;
  EXPECT_TRUE(sent.ends_with("; hop1=1")) << sent;
}

TEST_F(DashboardRedirectTest, CredentialsStayWithinTheirHost) {
  http::CurlClient client = TestClient();
  const std::string other_host = dashboard_.Url("/landing", "localhost");
  EXPECT_EQ(getCookies(dashboard_.Url("/to?url=/landing"), "bearer t", client).size(), 1u);
  EXPECT_EQ(getCookies(dashboard_.Url("/to?url=" + other_host), "bearer t", client).size(), 1u);

  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1]["host"], "127.0.0.1:" + std::to_string(dashboard_.port()));
  EXPECT_EQ(Header(requests[1], "Authorization"), "bearer t");
  EXPECT_EQ(requests[3]["host"], "localhost:" + std::to_string(dashboard_.port()));
  EXPECT_EQ(HeaderNames(requests[3]), (std::set<std::string>{"User-Agent", "Accept-Encoding"}));
  EXPECT_EQ(Header(requests[3], "User-Agent"), "test-agent/1.0");
}

// A dashboard that sends its cookie fetch or its POST on from https to
// plain http: nothing goes over plain http. The fetch ends there and the
// POST goes ahead with the cookies it had; the POST fails, naming the
// refused address.
TEST(DashboardDowngrade, NothingGoesFromHttpsToHttp) {
  // This server would answer 201 with a valid body, so if a redirect to it were followed, the
  // operation could succeed and the checks for failure below would catch it.
  FakeDashboard plain({{{"/landing", {{"status", 201}, {"body", R"({"backup_guid":"g"})"}}}}, "good", true});
  const std::string landing = plain.Url("/landing");
  // Prepare is redirected with 307, which keeps method and body, and restore with 302, which
  // clients commonly turn into a GET, so both kinds are covered. The session cookie is limited to
  // /v1, which means the jar sends it with the POSTs but not with the fetches.
  FakeDashboard dashboard({{
      {"/service-instances/abc", {{"status", 200}, {"headers", {{"Set-Cookie", {"session=s1; Path=/v1; Secure"}}}}}},
      {"/v1/instances/abc/disaster-recovery/prepare", {{"status", 307}, {"headers", {{"Location", {landing}}}}}},
      {"/v1/instances/abc/disaster-recovery/perform", {{"status", 302}, {"headers", {{"Location", {landing}}}}}},
      {"/service-instances/down",
       {{"status", 302}, {"headers", {{"Location", {landing}}, {"Set-Cookie", {"early=e1; Path=/"}}}}}},
      {"/v1/instances/down/disaster-recovery/prepare", {{"status", 201}, {"body", R"({"backup_guid":"d"})"}}},
  }});
  // Needs the running dashboard for its CA file. Without this setting the throw-away certificate
  // would not verify and the requests would fail before any redirect.
  ScopedEnvironment trust({{"SSL_CERT_FILE", dashboard.CaFile()}});
  http::CurlClient client = TestClient();
  const std::string dashboard_url = dashboard.Url("/service-instances/abc");
  const auto prepared = PrepareDisasterRecovery(dashboard_url, "bearer tok", "k", client);
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error().message(), "Post \"" + dashboard.Url("/v1/instances/abc/disaster-recovery/prepare") +
                                            "\": refused a redirect from https to plain http: " + landing);
  const auto restored = RestoreDisasterRecovery(dashboard_url, "bearer tok", "g", "k", client);
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error().message(), "Post \"" + dashboard.Url("/v1/instances/abc/disaster-recovery/perform") +
                                            "\": refused a redirect from https to plain http: " + landing);

  // Here it is the fetch that is redirected to plain http. Its refusal is passed over like any
  // other failed fetch, and the POST has a route of its own that answers 201.
  const auto fetched_down =
      PrepareDisasterRecovery(dashboard.Url("/service-instances/down"), "bearer tok", "k", client);
  ASSERT_TRUE(fetched_down.ok()) << fetched_down.error().message();
  // The early cookie appears twice, once from the jar and once from the list getCookies returned,
  // although the fetch that brought it ended in an error.
  EXPECT_EQ(*fetched_down, R"({"backup_guid":"d"})");
  // The jar's cookies (the first fetch's among them), then the fetch's own.
  EXPECT_EQ(Header(dashboard.Requests().back(), "Cookie"), "session=s1; early=e1; early=e1");
  // Checked last, after all three operations, so it covers the redirected fetch as well as both
  // redirected POSTs.
  EXPECT_TRUE(plain.Requests().empty());
}

}  // namespace
}  // namespace disasterrecovery
