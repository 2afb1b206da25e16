#include <gtest/gtest.h>

#include "internal/disasterrecovery/dashboard_api.h"
#include "test/support/fakes.h"

namespace disasterrecovery {
namespace {

using testing_support::InMemoryHttp;

TEST(InstancesBaseUrl, ReplacesEveryServiceInstances) {
  struct Case {
    std::string dashboard;
    std::string prepare;
  };
  const std::vector<Case> cases = {
      {"https://d.example:8443/service-instances/abc",
       "https://d.example:8443/v1/instances/abc/disaster-recovery/prepare"},
      {"https://service-instances.example/service-instances/x",
       "https://v1/instances.example/v1/instances/x/disaster-recovery/prepare"},
      {"https://d.example/dashboard/abc", "https://d.example/dashboard/abc/disaster-recovery/prepare"},
      {"https://d.example/service-instances/abc/", "https://d.example/v1/instances/abc//disaster-recovery/prepare"},
      {"https://d.example/service-instances/abc?x=service-instances",
       "https://d.example/v1/instances/abc?x=v1/instances/disaster-recovery/prepare"},
      {"https://d/service-instancesservice-instances", "https://d/v1/instancesv1/instances/disaster-recovery/prepare"},
      {"https://d/service-instance", "https://d/service-instance/disaster-recovery/prepare"},
      {"", "/disaster-recovery/prepare"},
  };
  for (const Case& c : cases) EXPECT_EQ(InstancesBaseUrl(c.dashboard) + "/disaster-recovery/prepare", c.prepare);
}

const std::string kDashboard = "https://d.example/service-instances/abc";

TEST(PrepareDisasterRecovery, FetchesCookiesThenPosts) {
  InMemoryHttp client;
  client.outcomes.push_back(InMemoryHttp::Respond(
      401, "denied", {{"Set-Cookie", "session=s1; Path=/"}, {"Set-Cookie", "broken"}, {"Set-Cookie", "csrf=c 2"}}));
  client.outcomes.push_back(InMemoryHttp::Respond(201, R"({"backup_guid":"g"})"));
  const auto body = PrepareDisasterRecovery(kDashboard, "bearer tok", "k<&>", client);
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(*body, R"({"backup_guid":"g"})");

  ASSERT_EQ(client.requests.size(), 2u);
  const http::Request& fetch = client.requests[0];
  EXPECT_EQ(fetch.method, "GET");
  EXPECT_EQ(fetch.url, kDashboard);
  EXPECT_EQ(fetch.headers.all().size(), 1u);
  EXPECT_EQ(fetch.headers.Get("Authorization"), "bearer tok");
  EXPECT_FALSE(fetch.body);
  EXPECT_TRUE(fetch.discard_response_body);

  const http::Request& post = client.requests[1];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.url, "https://d.example/v1/instances/abc/disaster-recovery/prepare");
  EXPECT_EQ(post.headers.Get("Authorization"), "bearer tok");
  EXPECT_EQ(post.headers.Get("Cookie"), "session=s1; csrf=\"c 2\"");
  EXPECT_FALSE(post.headers.Get("Content-Type"));  // set by the client from the body
  EXPECT_FALSE(post.headers.Get("Accept"));
  ASSERT_TRUE(post.body);
  EXPECT_EQ(post.body->bytes, R"({"encryption_key":"k\u003c\u0026\u003e"})");
  EXPECT_EQ(post.body->content_type, "application/json");
  EXPECT_FALSE(post.discard_response_body);

  EXPECT_TRUE(fetch.verify_certificates);
  EXPECT_TRUE(post.verify_certificates);
  EXPECT_TRUE(fetch.redirect_policy);
  EXPECT_TRUE(post.redirect_policy);
}

TEST(RestoreDisasterRecovery, PostsGuidAndKeyAsJson) {
  InMemoryHttp client;
  client.outcomes.push_back(InMemoryHttp::Respond(200));
  client.outcomes.push_back(InMemoryHttp::Respond(201, "{\n  \"state\": \"restoring\"\n}\n"));
  const auto body = RestoreDisasterRecovery(kDashboard, "bearer tok", "guid-1", "", client);
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(*body, "{\n  \"state\": \"restoring\"\n}\n");
  const http::Request& post = client.requests.at(1);
  EXPECT_EQ(post.url, "https://d.example/v1/instances/abc/disaster-recovery/perform");
  EXPECT_EQ(post.headers.Get("Content-Type"), "application/json");
  EXPECT_FALSE(post.headers.Get("Cookie"));
  EXPECT_EQ(post.body->bytes, R"({"backup_guid":"guid-1","encryption_key":""})");
}

TEST(DashboardPost, ResultsByStatus) {
  struct Case {
    http::Outcome fetch;
    http::Outcome post;
    bool ok;
    std::string text;  // the body, or the error
  };
  const std::vector<Case> cases = {
      {InMemoryHttp::Respond(200), InMemoryHttp::Respond(201, ""), true, ""},
      {InMemoryHttp::Respond(200), InMemoryHttp::Respond(200, "ok"), false, "Status Code 200"},
      {InMemoryHttp::Respond(200), InMemoryHttp::Respond(204), false, "Status Code 204"},
      {InMemoryHttp::Respond(200), InMemoryHttp::Respond(500, "details"), false, "Status Code 500"},
      {{std::nullopt, base::Error("Get \"x\": refused")}, InMemoryHttp::Respond(201, "still"), true, "still"},
      {InMemoryHttp::Respond(200), {std::nullopt, base::Error("Post \"x\": reset")}, false, "Post \"x\": reset"},
  };
  for (const Case& c : cases) {
    for (const bool restore : {false, true}) {
      SCOPED_TRACE(c.text + (restore ? " (restore)" : " (prepare)"));
      InMemoryHttp client;
      client.outcomes = {c.fetch, c.post};
      const auto result = restore ? RestoreDisasterRecovery(kDashboard, "t", "g", "k", client)
                                  : PrepareDisasterRecovery(kDashboard, "t", "k", client);
      EXPECT_EQ(result.ok(), c.ok);
      EXPECT_EQ(result.ok() ? *result : result.error().message(), c.text);
    }
  }
}

TEST(GetCookies, KeepsTheLastResponsesCookiesWhateverWentWrong) {
  InMemoryHttp client;
  http::Outcome stopped = InMemoryHttp::Respond(302, "", {{"Set-Cookie", "hop=15"}});
  stopped.error = base::Error("Get \"u\": stopped after 15 redirects");
  client.outcomes.push_back(stopped);
  const std::vector<http::Cookie> fetched = getCookies(kDashboard, "t", client);
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].name, "hop");
  EXPECT_TRUE(client.requests.at(0).verify_certificates);
  EXPECT_TRUE(client.requests.at(0).redirect_policy);
}

TEST(Operations, BothRequestsCarryTheCertificateCheckAndTheRedirectPolicy) {
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "prepare");
    InMemoryHttp client;
    (void)(restore ? RestoreDisasterRecovery(kDashboard, "t", "g", "k", client, false)
                   : PrepareDisasterRecovery(kDashboard, "t", "k", client, false));
    ASSERT_EQ(client.requests.size(), 2u);
    EXPECT_FALSE(client.requests[0].verify_certificates);
    EXPECT_FALSE(client.requests[1].verify_certificates);
    // The policy of both is this module's.
    const std::vector<http::Request> fifteen(kMaxRedirectChain, http::Request{"GET", kDashboard, {}, {}});
    http::Request next{"GET", kDashboard, {}, {}};
    for (const http::Request& sent : client.requests)
      EXPECT_TRUE(sent.redirect_policy && !sent.redirect_policy(next, fifteen).ok());
  }
}

http::Request requested(const std::string& url) {
  http::Request request{"GET", url, {}, {}};
  request.headers.Set("Authorization", "bearer t");
  request.headers.Set("X-Extra", "1");
  return request;
}

TEST(RedirectPolicy, StopsLongChainsAndCarriesHeadersWithinAHost) {
  std::vector<http::Request> fourteen(14, requested("https://a.example/x"));
  fourteen.front().headers.Set("Content-Type", "application/json");
  const std::vector<http::Request> fifteen(15, requested("https://a.example/x"));

  // Within the host, the first request's headers come back (the client
  // dropped Content-Type from a GET here), its credentials as the client
  // left them: the stale value stays, a dropped one stays dropped.
  http::Request same{"GET", "https://A.EXAMPLE:9/y", {}, {}};
  same.headers.Set("Authorization", "stale");
  ASSERT_TRUE(redirectPolicy(same, fourteen).ok());
  EXPECT_EQ(same.headers.Get("Authorization"), "stale");
  EXPECT_EQ(same.headers.Get("X-Extra"), "1");
  EXPECT_EQ(same.headers.Get("Content-Type"), "application/json");
  EXPECT_FALSE(same.headers.Get("User-Agent"));

  http::Request downgraded{"GET", "http://a.example/y", {}, {}};
  ASSERT_TRUE(redirectPolicy(downgraded, fourteen).ok());
  EXPECT_FALSE(downgraded.headers.Get("Authorization"));
  EXPECT_EQ(downgraded.headers.Get("X-Extra"), "1");

  // Another host's request is left as the client made it.
  http::Request other{"GET", "https://b.example/y", {}, {}};
  other.headers.Set("X-Client", "kept");
  ASSERT_TRUE(redirectPolicy(other, fourteen).ok());
  EXPECT_EQ(other.headers.all().size(), 1u);
  EXPECT_EQ(other.headers.Get("X-Client"), "kept");

  http::Request too_far{"GET", "https://a.example/z", {}, {}};
  const base::Status stopped = redirectPolicy(too_far, fifteen);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().message(), "stopped after 15 redirects");
}

}  // namespace
}  // namespace disasterrecovery
