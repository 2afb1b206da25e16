/*
 * Checks how an instance is found by name: which failures of the CLI's lookup lead on to the v3
 * API, what the CLI is asked for and in what order, and what the HTTP request carries. The
 * in-memory CLI and HTTP client record what they are asked, so a test can also show that a query
 * or a request was not made. Tests on the V2Off fixture start from a CLI whose lookup fails with
 * the router's 404. The last test takes the same path through RecoveryPlugin's commands.
 */
#include "internal/plugin/service_lookup.h"

#include <gtest/gtest.h>

#include "internal/plugin/recovery_plugin.h"
#include "test/support/captured_file.h"
#include "test/support/fakes.h"
#include "test/support/log.h"

namespace plugin {
namespace {

using testing_support::InMemoryCli;
using testing_support::InMemoryHttp;

// The text after "message: " is left empty: the match ends at the comma after the error code, so
// no message can change the outcome.
const std::string kRouter404 = "Server error, status code: 404, error code: 0, message: ";
const std::string kCloudController404 = "Server error, status code: 404, error code: 10000, message: Unknown request";

// The names are reached through guids: instance i points to plan p, and plan p to offering o. A
// change to one guid must be made at both ends, or the plan and offering names expected below lose
// their link to the instance.
constexpr std::string_view kResponse = R"({"resources": [{"guid": "i", "name": "db", "type": "managed",
    "dashboard_url": "https://d.example/service-instances/abc",
    "relationships": {"space": {"data": {"guid": "space-guid"}}, "service_plan": {"data": {"guid": "p"}}}}],
  "included": {"service_plans": [{"guid": "p", "name": "small",
                                  "relationships": {"service_offering": {"data": {"guid": "o"}}}}],
               "service_offerings": [{"guid": "o", "name": "postgres"}]}})";

// The false rows are near misses. Code 60004 is a 404 from a v2 API that responded, the 502 shares
// only the error code 0, and 4040 differs from the prefix just where the comma after 404 is due.
TEST(MeansV2IsOff, OnlyThe404sOfAMissingV2Api) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {kRouter404, true},
      {kCloudController404, true},
      {"Server error, status code: 404, error code: 10000, message: ", true},
      {"Service instance db not found", false},
      {"Server error, status code: 404, error code: 60004, message: The service instance could not be found", false},
      {"Server error, status code: 401, error code: 1000, message: Invalid Auth Token", false},
      {"Server error, status code: 502, error code: 0, message: ", false},
      {"Server error, status code: 4040, error code: 0, message: ", false},
      {"No API endpoint set. Use 'cf login' or 'cf api' to target an endpoint.", false},
      {"", false},
  };
  for (const auto& [text, off] : cases) EXPECT_EQ(MeansV2IsOff(base::Error(text)), off) << text;
}

// GoogleTest builds a new fixture for each test, so what one test changes in the CLI or queues for
// HTTP does not reach the next.
struct V2Off : ::testing::Test {
  InMemoryCli cli;
  InMemoryHttp http;
  V2Off() { cli.service_error = kRouter404; }
};

TEST_F(V2Off, TheTargetThenTheTokenThenTheApi) {
  http.outcomes.push_back(InMemoryHttp::Respond(200, std::string(kResponse)));
  const auto service = FindService(cli, "db", http);
  ASSERT_TRUE(service.ok()) << service.error().message();
  EXPECT_EQ(service->DashboardUrl, "https://d.example/service-instances/abc");
  EXPECT_EQ(service->ServicePlan.Name, "small");
  EXPECT_EQ(service->ServiceOffering.Name, "postgres");
  // The whole list is compared, so an extra, missing or reordered query fails the test. The
  // certificate question comes last because it is asked while the lookup's arguments are put
  // together, after the token is in hand.
  EXPECT_EQ(cli.calls, (std::vector<std::string>{"GetService db", "ApiEndpoint", "GetCurrentSpace", "AccessToken",
                                                 "IsSSLDisabled"}));
  ASSERT_EQ(http.requests.size(), 1u);
  // Only the start of the URL is fixed: the name and the space must be the first two filters, and
  // what follows the last "&" is left open.
  EXPECT_TRUE(http.requests[0].url.starts_with(
      "https://api.example.com/v3/service_instances?names=db&space_guids=space-guid&"));
  EXPECT_EQ(http.requests[0].headers.Get("Authorization"), cli.token);
  EXPECT_TRUE(http.requests[0].verify_certificates);
  // The user's --skip-ssl-validation was given for the API itself.
  cli.ssl_disabled = true;
  (void)FindService(cli, "db", http);
  // The second lookup's result is dropped because only its request matters here; at() throws if
  // that lookup sent none.
  EXPECT_FALSE(http.requests.at(1).verify_certificates);
}

TEST_F(V2Off, NoTargetIsSaidBeforeAnyRequest) {
  struct Case {
    std::string api;
    std::string space;
    std::string error;
    std::vector<std::string> calls;
  };
  // Each list of calls ends at the query whose answer was empty: without a space, for example, the
  // token is never asked for.
  const std::vector<Case> cases = {
      {"",
       "space-guid",
       "No API endpoint set. Use 'cf login' or 'cf api' to target an endpoint.",
       {"GetService db", "ApiEndpoint"}},
      {"https://api.example.com",
       "",
       "No space targeted, use 'cf target -s SPACE' to target a space.",
       {"GetService db", "ApiEndpoint", "GetCurrentSpace"}},
  };
  for (const Case& c : cases) {
    cli.calls.clear();
    cli.api_endpoint = c.api;
    cli.space.SpaceFields.Guid = c.space;
    const auto service = FindService(cli, "db", http);
    ASSERT_FALSE(service.ok());
    EXPECT_EQ(service.error().message(), c.error);
    EXPECT_EQ(cli.calls, c.calls);
  }
  // The recorded requests are not cleared between the cases, so this one check covers both.
  EXPECT_TRUE(http.requests.empty());
}

// Uses its own CLI rather than the fixture, whose preset error would keep the CLI's lookup from
// succeeding.
TEST(FindService, TheClisAnswerOrOtherFailureStands) {
  InMemoryCli cli;
  InMemoryHttp http;
  cli.services["db"].Name = "db";
  cli.services["db"].DashboardUrl = "https://from-the-cli";
  EXPECT_EQ(FindService(cli, "db", http)->DashboardUrl, "https://from-the-cli");
  EXPECT_EQ(FindService(cli, "nosuch", http).error().message(), "Service instance nosuch not found");
  // The CLI took the first instance its API listed, another one.
  cli.services["DB"] = cli.services["db"];
  // The record stored under "DB" is a copy that still has the name "db", so the CLI's lookup
  // succeeds and the exact, case-sensitive comparison of names turns it into not found.
  EXPECT_EQ(FindService(cli, "DB", http).error().message(), "Service instance DB not found");
  // The record for "db" is still there, so this also relies on the fake putting its preset error
  // before its records.
  cli.service_error = "Server error, status code: 401, error code: 1000, message: Invalid Auth Token";
  EXPECT_EQ(FindService(cli, "db", http).error().message(), *cli.service_error);
  // Four lookups and nothing else: neither a success, a wrong name nor another failure goes on to
  // ask for the API's address.
  EXPECT_EQ(cli.calls,
            (std::vector<std::string>{"GetService db", "GetService nosuch", "GetService DB", "GetService db"}));
  EXPECT_TRUE(http.requests.empty());
}

// Both commands through the v3 lookup: the CLI is asked for the token
// once, and the same token goes to the API and the dashboard.
TEST_F(V2Off, CommandsAskForTheTokenOnceAndKeepTheirPrefixes) {
  struct Case {
    std::vector<std::string> args;
    std::string not_found;
  };
  const std::vector<Case> cases = {
      {{"prepare-disaster-recovery", "db", "key"},
       "<time> Error: Failed to get service: Service instance db not found\n"},
      {{"disaster-recovery-restore", "db", "guid", "key"}, "<time> Error: Service instance db not found\n"},
  };
  for (const Case& c : cases) {
    cli.calls.clear();
    http.requests.clear();
    // The answers are queued in the order the command sends its requests: the instance lookup
    // first, and last the one whose URL is checked below.
    http.outcomes.push_back(InMemoryHttp::Respond(200, std::string(kResponse)));
    http.outcomes.push_back(InMemoryHttp::Respond(200));
    http.outcomes.push_back(InMemoryHttp::Respond(201, R"({"backup_guid":"g"})"));
    testing_support::CapturedFile log;
    RecoveryPlugin recovery(http, base::Logger(log.get()));
    EXPECT_EQ(recovery.Run(cli, c.args), 0) << log.Text();
    EXPECT_EQ(cli.calls, (std::vector<std::string>{"GetService db", "ApiEndpoint", "GetCurrentSpace", "AccessToken",
                                                   "IsSSLDisabled"}));
    ASSERT_EQ(http.requests.size(), 3u);
    for (const http::Request& request : http.requests)
      EXPECT_EQ(request.headers.Get("Authorization"), cli.token) << request.url;
    // Three arguments mean the prepare command and four the restore. The host and the instance id
    // abc both come from the dashboard URL in kResponse.
    EXPECT_EQ(http.requests[2].url, "https://d.example/v1/instances/abc/disaster-recovery/" +
                                        std::string(c.args.size() == 3 ? "prepare" : "perform"));

    // An empty list is a successful answer without the instance, so the command ends with status 1
    // and its own wording of the error.
    http.outcomes.push_back(InMemoryHttp::Respond(200, R"({"resources": []})"));
    testing_support::CapturedFile missing;
    EXPECT_EQ(RecoveryPlugin(http, base::Logger(missing.get())).Run(cli, c.args), 1);
    EXPECT_EQ(testing_support::Log(missing.Text()), c.not_found);
  }
}

}  // namespace
}  // namespace plugin
