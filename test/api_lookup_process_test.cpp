// The built plugin on a foundation whose v2 API is off: the CLI's lookup
// fails as the real CLI's does there, and the plugin finds the instance
// through the Cloud Controller stand-in's v3 API.
#include <gtest/gtest.h>

#include <cstdio>

#include "test/support/files.h"
#include "test/support/plugin_run.h"

namespace {

using nlohmann::json;
using testing_support::FakeCloudController;
using testing_support::Finished;
using testing_support::kKey;
using testing_support::kToken;
using testing_support::Log;
using testing_support::PluginRun;
using testing_support::TestScenario;

const std::string kRouter404 = "Server error, status code: 404, error code: 0, message: ";
const std::string kSpace = "space-guid-1";
const std::string kExpiredLogin =
    "Authentication has expired.  Please log back in to re-authenticate.\n\nTIP: Use `cf login -a <endpoint> -u <user> "
    "-o "
    "<org> -s <space>` to log back in and re-authenticate.";

// The scenario's dashboard, and the prepare and restore of an instance
// shared into the space.
json dashboardRoutes() {
  json routes = TestScenario().routes;
  routes["/v1/instances/shared/disaster-recovery/prepare"] = {{"status", 201}, {"body", R"({"backup_guid":"s1"})"}};
  routes["/v1/instances/shared/disaster-recovery/perform"] = {{"status", 201}, {"body", R"({"state":"shared"})"}};
  return routes;
}

std::string preparedLog() {
  return "<time> {\n  \"backup_guid\": \"" + TestScenario().backup +
         "\",\n  \"encryption_key\": \"--redacted--\",\n"
         "  \"service\": \"postgres \\u0026 more\",\n  \"plan\": \"small\"\n}\n";
}

json instance(const std::string& guid, const std::string& name, const std::string& space, json dashboard_url) {
  return {{"guid", guid},
          {"name", name},
          {"type", "managed"},
          {"space_guid", space},
          {"dashboard_url", std::move(dashboard_url)},
          {"plan", {{"guid", "plan-" + guid}, {"name", "small"}}},
          {"offering", {{"guid", "offering-" + guid}, {"name", "postgres & more"}}}};
}

class V2Off : public PluginRun {
 protected:
  V2Off() : PluginRun(dashboardRoutes()), cc_(ccConfig()) {
    cli_config_ = {{"service_error", kRouter404},
                   {"api_endpoint", cc_.Url()},
                   {"space", {{"Guid", kSpace}, {"Name", "dev"}}},
                   {"token", kToken}};
    testing_support::WriteCaBundle(dir_.File("cas.pem"), {dashboard_.CaFile(), cc_.CaFile()});
  }

  json ccConfig() {
    json shared = instance("shared", "shared-db", "space-guid-2", dashboard_.Url("/service-instances/shared"));
    shared["shared_with"] = {kSpace};
    return {{"tokens", {kToken}},
            // Sent to the dashboard, whose host it names too, it would show
            // that the API's response reached the jar.
            {"set_cookie", "api-session=from-the-api; Path=/"},
            {"included_extra", true},
            {"instances",
             {instance("other", "db", "space-guid-2", dashboard_.Url("/service-instances/other")),
              instance("abc", "db", kSpace, dashboard_.Url("/service-instances/abc")),
              shared,
              {{"guid", "ups"}, {"name", "creds"}, {"type", "user-provided"}, {"space_guid", kSpace}}}}};
  }

  /// Runs the plugin trusting both stand-ins' CAs.
  Finished Run(const std::vector<std::string>& args, testing_support::Environment environment = {}) {
    environment.try_emplace("SSL_CERT_FILE", dir_.File("cas.pem"));
    return RunPlugin(args, environment);
  }

  /// Makes `cc` the API the CLI names, trusted beside the dashboard.
  testing_support::Environment Target(const FakeCloudController& cc) {
    cli_config_["api_endpoint"] = cc.Url();
    return {{"SSL_CERT_FILE",
             testing_support::WriteCaBundle(dir_.File("other-cas.pem"), {dashboard_.CaFile(), cc.CaFile()})}};
  }

  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const json& call : CliCalls()) names.push_back(call["method"]);
    return names;
  }

  FakeCloudController cc_;
};

const std::vector<std::string> kV3Calls = {"GetService", "ApiEndpoint", "GetCurrentSpace", "AccessToken",
                                           "IsSSLDisabled"};

TEST_F(V2Off, BothCommandsFindTheInstanceInTheTargetedSpace) {
  const Finished prepared = Run({"prepare-disaster-recovery", "db", kKey});
  EXPECT_EQ(prepared.status, 0) << prepared.err;
  EXPECT_EQ(Log(prepared.err), preparedLog());
  const Finished restored = Run({"disaster-recovery-restore", "db", TestScenario().backup, kKey});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(Log(restored.err), "<time> " + TestScenario().restore_response + "\n");

  // Each run: the CLI's lookup, then the target and the token, once each.
  std::vector<std::string> twice = kV3Calls;
  twice.insert(twice.end(), kV3Calls.begin(), kV3Calls.end());
  EXPECT_EQ(CallNames(), twice);

  const std::vector<json> api = cc_.Requests();
  ASSERT_EQ(api.size(), 2u);
  for (const json& request : api) {
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["url"],
              "/v3/service_instances?names=db&space_guids=space-guid-1"
              "&fields%5Bservice_plan%5D=guid%2Cname%2Crelationships.service_offering"
              "&fields%5Bservice_plan.service_offering%5D=guid%2Cname&per_page=1");
    EXPECT_EQ(request["headers"]["Authorization"], json({kToken}));
    EXPECT_EQ(request["headers"]["Accept"], json({"application/json"}));
    EXPECT_FALSE(request["headers"].contains("Cookie"));
  }
  // The dashboard of the instance in the targeted space, with the same
  // token, and none of the API's cookies.
  const std::vector<json> dashboard = dashboard_.Requests();
  ASSERT_EQ(dashboard.size(), 4u);
  for (const json& request : dashboard) {
    EXPECT_EQ(request["headers"]["Authorization"], json({kToken})) << request["url"];
    EXPECT_EQ(request.dump().find("from-the-api"), std::string::npos) << request.dump();
  }
  EXPECT_EQ(dashboard[1]["url"], "/v1/instances/abc/disaster-recovery/prepare");
  EXPECT_EQ(dashboard[3]["url"], "/v1/instances/abc/disaster-recovery/perform");
}

// Listed with a space of its own, the instance is taken once its shared
// spaces, asked in one request more, name the targeted space; that request
// goes as the list's does, through the proxy, traced, the token hidden.
TEST_F(V2Off, AnInstanceSharedIntoTheSpaceIsFoundInOneRequestMore) {
  testing_support::Proxy proxy;
  const std::string trace = dir_.File("trace.log");
  const Finished run = Run({"prepare-disaster-recovery", "shared-db"},
                           {{"HTTPS_PROXY", proxy.Url()}, {"NO_PROXY", ""}, {"CF_TRACE", trace}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Log(run.err).starts_with("<time> {\n  \"backup_guid\": \"s1\",")) << run.err;
  const std::vector<json> api = cc_.Requests();
  ASSERT_EQ(api.size(), 2u);
  EXPECT_TRUE(api[0]["url"].get<std::string>().starts_with("/v3/service_instances?names=shared-db&")) << api[0];
  EXPECT_EQ(api[1]["url"], "/v3/service_instances/shared/relationships/shared_spaces");
  for (const json& request : api) {
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["headers"]["Authorization"], json({kToken}));
    EXPECT_EQ(request["headers"]["Accept"], json({"application/json"}));
    EXPECT_FALSE(request["headers"].contains("Cookie"));
  }
  EXPECT_NE(proxy.Log().find("127.0.0.1:" + std::to_string(cc_.port())), std::string::npos) << proxy.Log();
  const std::string traced = testing_support::ReadFile(trace);
  EXPECT_NE(traced.find("GET /v3/service_instances/shared/relationships/shared_spaces"), std::string::npos) << traced;
  EXPECT_EQ(dashboard_.Requests().at(1)["url"], "/v1/instances/shared/disaster-recovery/prepare");
}

// An API that lists instances of the name in every space: one of another
// space, not shared into this one, is not found, though listed first and
// alone on the page.
TEST_F(V2Off, AnInstanceOfAnotherSpaceIsNotFoundWhereTheApiIgnoresItsFilter) {
  json config = ccConfig();
  config["space_filter_ignored"] = true;
  config["instances"].push_back(
      instance("stray", "stray-db", "space-guid-2", dashboard_.Url("/service-instances/abc")));
  const FakeCloudController ignoring(config);
  const testing_support::Environment trust = Target(ignoring);
  for (const std::string name : {"stray-db", "db"}) {
    SCOPED_TRACE(name);
    const std::size_t before = ignoring.Requests().size();
    const Finished restored = Run({"disaster-recovery-restore", name, "3f2a", kKey}, trust);
    EXPECT_EQ(restored.status, 1);
    EXPECT_EQ(Log(restored.err), "<time> Error: Service instance " + name + " not found\n");
    const std::vector<json> api = ignoring.Requests();
    ASSERT_EQ(api.size() - before, 2u);
    EXPECT_EQ(api.back()["url"], "/v3/service_instances/" + std::string(name == "db" ? "other" : "stray") +
                                     "/relationships/shared_spaces");
  }
  EXPECT_TRUE(dashboard_.Requests().empty());
}

// Where the CLI's own lookup answers, the API is never asked.
TEST_F(V2Off, NothingChangesWhereTheClisLookupWorks) {
  cli_config_.erase("service_error");
  cli_config_["services"] = {{"db", testing_support::Service(dashboard_.Url("/service-instances/abc"))}};
  const Finished run = Run({"prepare-disaster-recovery", "db", kKey});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Log(run.err), preparedLog());
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"GetService", "AccessToken", "IsSSLDisabled"}));
  EXPECT_TRUE(cc_.Requests().empty());
}

TEST_F(V2Off, FailuresEndInOneErrorEntryAndNeverReachTheDashboard) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    json cli;  // merged into the CLI stand-in's answers
    json cc;   // the Cloud Controller's responses, if they differ
    std::string error;
    std::size_t api_requests;
  };
  const std::string status = "The Cloud Controller responded to the service instance lookup with status ";
  const std::vector<Case> cases = {
      {"prepare, unknown instance",
       {"prepare-disaster-recovery", "nosuch", kKey},
       json::object(),
       nullptr,
       "Failed to get service: Service instance nosuch not found",
       1},
      {"restore, unknown instance",
       {"disaster-recovery-restore", "nosuch", "g", kKey},
       json::object(),
       nullptr,
       "Service instance nosuch not found",
       1},
      {"the Cloud Controller's own 404 for v2",
       {"disaster-recovery-restore", "nosuch", "g", kKey},
       {{"service_error", "Server error, status code: 404, error code: 10000, message: Unknown request"}},
       nullptr,
       "Service instance nosuch not found",
       1},
      {"no space targeted",
       {"prepare-disaster-recovery", "db"},
       {{"space", nullptr}},
       nullptr,
       "Failed to get service: No space targeted, use 'cf target -s SPACE' to target a space.",
       0},
      {"no API targeted",
       {"disaster-recovery-restore", "db", "g", kKey},
       {{"api_endpoint", ""}},
       nullptr,
       "No API endpoint set. Use 'cf login' or 'cf api' to target an endpoint.",
       0},
      {"a token the API refuses",
       {"disaster-recovery-restore", "db", "g", kKey},
       {{"token", "bearer expired-elsewhere"}},
       nullptr,
       status + "401: CF-InvalidAuthToken: Invalid Auth Token",
       1},
      {"a router's page",
       {"prepare-disaster-recovery", "db"},
       json::object(),
       {{"v3_response", {{"status", 502}, {"body", "<html><body>502 Bad Gateway</body></html>"}}}},
       "Failed to get service: " + status + "502",
       1},
      {"a redirect",
       {"prepare-disaster-recovery", "db"},
       json::object(),
       {{"v3_response", {{"status", 302}, {"headers", {{"Location", {"https://login.example.com/"}}}}}}},
       "Failed to get service: " + status + "302, a redirect to https://login.example.com/, which is not followed",
       1},
      {"a response over the bound",
       {"prepare-disaster-recovery", "db"},
       json::object(),
       {{"v3_response", {{"status", 200}, {"generate", 5 << 20}}}},
       "Failed to get service: Get \"{api}/v3/service_instances?names=db&space_guids=space-guid-1"
       "&fields%5Bservice_plan%5D=guid%2Cname%2Crelationships.service_offering"
       "&fields%5Bservice_plan.service_offering%5D=guid%2Cname&per_page=1\": net/http: response body larger "
       "than 4194304 bytes",
       1},
      // Two instances of the name as Go's reader reads them: a later null
      // leaves the first its name.
      {"an instance whose name is given again as null",
       {"disaster-recovery-restore", "db", "g", kKey},
       json::object(),
       {{"v3_response",
         {{"status", 200},
          {"body", R"({"resources": [{"guid": "a", "name": "db", "dashboard_url": ")" +
                       dashboard_.Url("/service-instances/a") + R"(", "NAME": null}, {"guid": "b", "name": "db", )" +
                       R"("dashboard_url": ")" + dashboard_.Url("/service-instances/b") + R"("}]})"}}}},
       "The Cloud Controller's response lists 2 service instances called db: a and b",
       1},
      {"a name with a comma",
       {"prepare-disaster-recovery", "a,b"},
       json::object(),
       nullptr,
       "Failed to get service: Service instance name \"a,b\" holds a comma, which the Cloud Controller's v3 API "
       "cannot look up",
       0},
      {"shared spaces, an error status",
       {"prepare-disaster-recovery", "shared-db"},
       json::object(),
       {{"shared_spaces_response",
         {{"status", 403},
          {"body", R"({"errors": [{"code": 10003, "title": "CF-NotAuthorized", "detail": "Not authorized"}]})"}}}},
       "Failed to get service: The Cloud Controller responded to the shared spaces lookup of service instance shared "
       "with status 403: CF-NotAuthorized: Not authorized",
       2},
      {"shared spaces, a response that is not a page",
       {"disaster-recovery-restore", "shared-db", "g", kKey},
       json::object(),
       {{"shared_spaces_response", {{"status", 200}, {"body", "<html>cached</html>"}}}},
       "The Cloud Controller's response to the shared spaces lookup of service instance shared is not a list of "
       "spaces: invalid character '<' looking for beginning of value",
       2},
      {"shared spaces, a response over the bound",
       {"prepare-disaster-recovery", "shared-db"},
       json::object(),
       {{"shared_spaces_response", {{"status", 200}, {"generate", 5 << 20}}}},
       "Failed to get service: Get \"{api}/v3/service_instances/shared/relationships/shared_spaces\": net/http: "
       "response body larger than 4194304 bytes",
       2},
      {"a user-provided instance",
       {"prepare-disaster-recovery", "creds"},
       json::object(),
       nullptr,
       "Failed to prepare disaster recovery: Post \"/disaster-recovery/prepare\": unsupported protocol scheme \"\"",
       1},
      // The CLI's words for a login whose refresh token has expired too.
      {"prepare, a login the CLI cannot renew",
       {"prepare-disaster-recovery", "db"},
       {{"token_error", kExpiredLogin}},
       nullptr,
       "Failed to get service: " + kExpiredLogin,
       0},
      {"restore, a login the CLI cannot renew",
       {"disaster-recovery-restore", "db", "g", kKey},
       {{"token_error", kExpiredLogin}},
       nullptr,
       kExpiredLogin,
       0},
      {"another success than 200",
       {"prepare-disaster-recovery", "db"},
       json::object(),
       {{"v3_response", {{"status", 204}}}},
       "Failed to get service: " + status + "204",
       1},
  };
  const json cli = cli_config_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cli_config_ = cli;
    cli_config_.merge_patch(c.cli);
    // A case with responses of its own gets a Cloud Controller of its own,
    // trusted beside the dashboard.
    std::optional<FakeCloudController> other;
    testing_support::Environment trust;
    if (!c.cc.is_null()) {
      json config = ccConfig();
      config.merge_patch(c.cc);
      other.emplace(config);
      cli_config_["api_endpoint"] = other->Url();
      trust["SSL_CERT_FILE"] =
          testing_support::WriteCaBundle(dir_.File("other-cas.pem"), {dashboard_.CaFile(), other->CaFile()});
    }
    const FakeCloudController& api = other ? *other : cc_;
    const std::size_t before = api.Requests().size();
    const Finished run = Run(c.args, trust);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    std::string error = c.error;
    if (const auto at = error.find("{api}"); at != std::string::npos) error.replace(at, 5, api.Url());
    EXPECT_EQ(Log(run.err), "<time> Error: " + error + "\n");
    EXPECT_EQ(api.Requests().size() - before, c.api_requests);
  }
  // Only the user-provided instance, with no dashboard URL, got as far as
  // the dashboard client, which refused the empty address.
  EXPECT_TRUE(dashboard_.Requests().empty());
}

// An API that honours neither the filters nor the paging (a proxy's cached
// page, say) lists every instance: other-space db, db and shared-db, in
// that order. Only one of exactly the name asked for is acted on.
TEST_F(V2Off, OnlyTheInstanceOfTheNameAskedForIsActedOn) {
  json config = ccConfig();
  config["unfiltered"] = true;
  const FakeCloudController unfiltered(config);
  const testing_support::Environment trust = Target(unfiltered);

  const Finished restored = Run({"disaster-recovery-restore", "shared-db", TestScenario().backup, kKey}, trust);
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(Log(restored.err), "<time> {\"state\":\"shared\"}\n");
  std::vector<json> dashboard = dashboard_.Requests();
  ASSERT_EQ(dashboard.size(), 2u);
  EXPECT_EQ(dashboard[0]["url"], "/service-instances/shared");
  EXPECT_EQ(dashboard[1]["url"], "/v1/instances/shared/disaster-recovery/perform");

  const Finished ambiguous = Run({"disaster-recovery-restore", "db", TestScenario().backup, kKey}, trust);
  EXPECT_EQ(ambiguous.status, 1);
  EXPECT_EQ(Log(ambiguous.err),
            "<time> Error: The Cloud Controller's response lists 2 service instances called db: other and abc\n");
  const Finished missing = Run({"prepare-disaster-recovery", "db-2", kKey}, trust);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Log(missing.err), "<time> Error: Failed to get service: Service instance db-2 not found\n");
  EXPECT_EQ(dashboard_.Requests().size(), 2u);
  // One list each, and shared-db's shared spaces.
  EXPECT_EQ(unfiltered.Requests().size(), 4u);
}

// Responses as large and as deep as the bound lets through, each read in a
// few times its size above what a run with a small response takes (before,
// 4 MiB of "[" took the plugin to 316 MiB); the hostile ones refused in a
// few words. The benchmark prints the shipped build's figures.
TEST_F(V2Off, TheLargestAndDeepestResponsesAreReadInLittleMemory) {
  constexpr std::size_t kBound = 4 << 20;  // the most a response may have
  const auto filled = [&](std::string head, const std::string& item, const std::string& tail) {
    while (head.size() + item.size() + tail.size() <= kBound) head += item;
    return head + tail;
  };
  const std::string restoring = "<time> " + TestScenario().restore_response + "\n";
  const std::string malformed =
      "<time> Error: The Cloud Controller's response to the service instance lookup is not a list of service "
      "instances: ";
  const std::string too_deep = malformed + "invalid character '[' exceeded max depth\n";
  struct Case {
    std::string what;
    std::string body;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"deep", std::string(kBound, '['), too_deep},
      {"deep in a resource", filled(R"({"resources": [{"name": "db", "x": )", "[", ""), too_deep},
      {"many of the name", filled(R"({"resources": [)", R"({"name": "db", "guid": "g"},)", "{}]}"),
       "<time> Error: The Cloud Controller's response lists 149795 service instances called db, among them g and g\n"},
      {"many others, then db",
       filled(R"({"resources": [)", R"({"name": "other"},)",
              R"({"name": "db", "relationships": {"space": {"data": {"guid": ")" + kSpace +
                  R"("}}}, "dashboard_url": ")" + dashboard_.Url("/service-instances/abc") + R"("}]})"),
       restoring},
  };
  const std::vector<std::string> restore = {"disaster-recovery-restore", "db", TestScenario().backup, kKey};
  ASSERT_EQ(Log(Run(restore).err), restoring);
  const long small = PluginPeakKib();
  ASSERT_GT(small, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.body.size(), kBound);
    json config = ccConfig();
    config["v3_response"] = {{"status", 200}, {"body", c.body}};
    const FakeCloudController hostile(config);
    EXPECT_EQ(Log(Run(restore, Target(hostile)).err), c.log);
    const long above = PluginPeakKib() - small;
    std::printf("[ figure   ] a 4 MiB response, %s: the plugin's peak RSS %ld KiB, %+ld KiB above a small response's\n",
                c.what.c_str(), small + above, above);
    // Eight times: under the address sanitizer, which keeps what is freed
    // for a while, receiving the response alone takes nearly five.
    EXPECT_LT(above, 8 * static_cast<long>(kBound / 1024));
  }
}

TEST_F(V2Off, CertificatesAreCheckedUnlessTheCliSaysToSkipThem) {
  // Only the dashboard's CA: the API's certificate does not verify.
  const Finished checked = Run({"prepare-disaster-recovery", "db"}, {{"SSL_CERT_FILE", dashboard_.CaFile()}});
  EXPECT_EQ(checked.status, 1);
  EXPECT_TRUE(Log(checked.err).starts_with("<time> Error: Failed to get service: Get \"" + cc_.Url("/v3/")))
      << checked.err;
  EXPECT_NE(checked.err.find("certificate"), std::string::npos) << checked.err;
  EXPECT_TRUE(dashboard_.Requests().empty());

  cli_config_["ssl_disabled"] = true;
  const Finished skipped = Run({"prepare-disaster-recovery", "db"}, {{"SSL_CERT_FILE", dashboard_.CaFile()}});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
}

TEST_F(V2Off, TheApiRequestGoesThroughTheProxyAndTheTraceHidesTheToken) {
  testing_support::Proxy proxy;
  const std::string trace = dir_.File("trace.log");
  const Finished run = Run({"prepare-disaster-recovery", "db", kKey},
                           {{"HTTPS_PROXY", proxy.Url()}, {"NO_PROXY", ""}, {"CF_TRACE", trace}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(proxy.Log().find("127.0.0.1:" + std::to_string(cc_.port())), std::string::npos) << proxy.Log();
  // RunPlugin has checked the trace for every secret; here what it shows.
  const std::string traced = testing_support::ReadFile(trace);
  for (const std::string& line :
       {std::string("CliRpcCmd.ApiEndpoint: succeeded"), std::string("CliRpcCmd.GetCurrentSpace: succeeded"),
        std::string("GET /v3/service_instances?names=db&space_guids=space-guid-1"),
        std::string("Authorization: [PRIVATE DATA HIDDEN]")})
    EXPECT_NE(traced.find(line), std::string::npos) << line << " not in:\n" << traced;
}

// The API's address as the CLI may give it, with trailing slashes, and a
// name holding a `+`, which the API would read as a space unless encoded.
TEST_F(V2Off, ANameWithAPlusIsFoundThroughAnAddressEndingInSlashes) {
  json config = ccConfig();
  config["instances"].push_back(instance("abc", "a+b", kSpace, dashboard_.Url("/service-instances/abc")));
  const FakeCloudController cc(config);
  const testing_support::Environment trust = Target(cc);
  cli_config_["api_endpoint"] = cc.Url() + "///";
  const Finished run = Run({"prepare-disaster-recovery", "a+b", kKey}, trust);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Log(run.err), preparedLog());
  ASSERT_EQ(cc.Requests().size(), 1u);
  EXPECT_TRUE(cc.Requests()[0]["url"].get<std::string>().starts_with("/v3/service_instances?names=a%2Bb&"))
      << cc.Requests()[0]["url"];
}

}  // namespace
