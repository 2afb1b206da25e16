// The built plugin, run as the CLI runs it, with secrets where users put
// them (a proxy's password, the key in the environment), peers that quote
// them back, and a result that must not be lost.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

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

class ProxyPasswords : public PluginRun {
 protected:
  ProxyPasswords() : PluginRun(TestScenario().routes) {}

  /// Runs a prepare with a trace file and checks that neither the log nor
  /// the trace shows the proxy's password, alone or with its user.
  Finished Prepare(const std::string& https_proxy) {
    const std::string trace = dir_.File("trace.log");
    const Finished run =
        RunPlugin({"prepare-disaster-recovery", "db", kKey}, {{"HTTPS_PROXY", https_proxy}, {"CF_TRACE", trace}});
    testing_support::ExpectNoSecrets(run, testing_support::ReadFile(trace),
                                     {"S3cret", "alice:S3cret", "YWxpY2U6UzNjcmV0" /* base64 of alice:S3cret */});
    return run;
  }
};

TEST_F(ProxyPasswords, AProxyAddressLibcurlCannotUseIsReportedWithItsUserHidden) {
  struct Case {
    std::string proxy;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"htp://alice:S3cret@proxy:3128", "an unsupported scheme \"htp\" in the proxy address \"htp://"},
      {"http://alice:S3 cret@proxy:3128", "a space or control character"},
      {"http://alice:PROXY#S3cret@proxy:3128", "a \"/\", \"?\" or \"#\" before the last \"@\""},
  };
  for (const Case& c : cases) {
    const Finished run = Prepare(c.proxy);
    EXPECT_EQ(run.status, 1) << c.proxy;
    const std::string prefix = "<time> Error: Failed to prepare disaster recovery: Post \"" +
                               dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare") + "\": HTTPS_PROXY: ";
    EXPECT_TRUE(Log(run.err).starts_with(prefix + c.fault)) << Log(run.err);
    EXPECT_NE(run.err.find("[PRIVATE DATA HIDDEN]@proxy:3128"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(dashboard_.Requests().empty());
}

TEST_F(ProxyPasswords, AProxyWithAPasswordCarriesTheCommandAndStaysHidden) {
  testing_support::Proxy proxy;
  const std::string with_user = "http://alice:S3cret@" + proxy.Url().substr(std::string("http://").size());
  const Finished run = Prepare(with_user);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(proxy.Log().find("127.0.0.1:" + std::to_string(dashboard_.port())), std::string::npos) << proxy.Log();
}

class KeysAndResults : public PluginRun {
 protected:
  KeysAndResults() : PluginRun(TestScenario().routes) {}
};

// The key kept out of the command line reaches the dashboard, and no trace
// shows it (RunPlugin checks the log and the trace for it).
TEST_F(KeysAndResults, TheKeyFromTheEnvironmentIsSentAndHidden) {
  const std::string trace = dir_.File("trace.log");
  const Finished prepared =
      RunPlugin({"prepare-disaster-recovery", "db"}, {{"DR_ENCRYPTION_KEY", kKey}, {"CF_TRACE", trace}});
  EXPECT_EQ(prepared.status, 0) << prepared.err;
  const Finished restored =
      RunPlugin({"disaster-recovery-restore", "db", "g"}, {{"DR_ENCRYPTION_KEY", kKey}, {"CF_TRACE", trace}});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(Log(restored.err), "<time> " + TestScenario().restore_response + "\n");
  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1]["body"], "{\"encryption_key\":\"" + kKey + "\"}");
  EXPECT_EQ(requests[3]["body"], "{\"backup_guid\":\"g\",\"encryption_key\":\"" + kKey + "\"}");
  EXPECT_NE(testing_support::ReadFile(trace).find("/disaster-recovery/perform"), std::string::npos);
}

TEST_F(KeysAndResults, AResultThatCannotBeWrittenEndsWithStatusOne) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  const int none = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const pid_t pid = testing_support::Start(CliCommand({"prepare-disaster-recovery", "db", kKey}),
                                           {{"SSL_CERT_FILE", dashboard_.CaFile()}, {"CF_TRACE", std::nullopt}},
                                           {{0, none}, {1, none}, {2, full}});
  close(full);
  close(none);
  EXPECT_EQ(testing_support::Wait(pid), 1);
  EXPECT_EQ(dashboard_.Requests().size(), 2u);  // the backup was prepared
}

// Peers that hand back what they were sent, or what the run met elsewhere,
// in the strings an error entry quotes: an API's error detail, a redirect's
// Location, a dashboard's response.
const std::string kBareToken = kToken.substr(std::string("bearer ").size());
const std::string kDashboardCookie = "cookie-SECRET-dash";
const std::string kApiCookie = "cookie-SECRET-api";
const std::string kProxyPassword = "S3cret";
// A key that reads differently JSON-escaped: json::Quote writes it
// k\"\u003c\u003e\u0026-SECRET-0816.
const std::string kEscapedKey = "k\"<>&-SECRET-0816";
const std::string kEchoingResponse = "{\"state\":\"restoring\",\"echo\":\"" + kKey + " " + kToken + "\"}";
// A cookie set in an informational head (103 Early Hints), which libcurl's
// jar keeps though the head's lines are dropped for the final one's.
const std::string kHintCookie = "cookie-SECRET-hint";

class QuotingPeers : public PluginRun {
 protected:
  QuotingPeers()
      : PluginRun({
            {"/cookie", {{"status", 200}, {"headers", {{"Set-Cookie", {"sid=" + kDashboardCookie + "; Path=/"}}}}}},
            {"/cookie/disaster-recovery/prepare",
             {{"status", 302},
              {"headers", {{"Location", {"http://127.0.0.1:1/?sid=" + kDashboardCookie + "&t=" + kBareToken}}}}}},
            {"/proxied/disaster-recovery/prepare",
             {{"status", 307},
              {"headers", {{"Location", {"http://127.0.0.1:1/?u=alice:" + kProxyPassword + "&p=" + kProxyPassword}}}}}},
            {"/named/disaster-recovery/prepare",
             {{"status", 201}, {"body", json({{"backup_guid", kEscapedKey}, {"plan", 1}}).dump()}}},
            {"/record/disaster-recovery/prepare",
             {{"status", 201}, {"body", R"({"backup_guid":")" + TestScenario().backup + R"("})"}}},
            {"/record/disaster-recovery/perform", {{"status", 201}, {"body", kEchoingResponse}}},
            {"/counts", {{"status", 200}}},
            {"/counts/disaster-recovery/prepare",
             {{"status", 500}, {"body", R"({"error":"x","token_count":0,"password_retries":5})"}}},
            {"/echo/disaster-recovery/perform",
             {{"status", 400}, {"body", json({{"request", {{"token", kToken}, {"encryption_key", kKey}}}}).dump()}}},
            {"/hinted",
             {{"status", 200},
              {"early_hints", {{"Set-Cookie", {"hint=" + kHintCookie + "; Path=/"}}}},
              {"body", "<p>Welcome back, session " + kHintCookie + "</p>"}}},
            {"/hinted/disaster-recovery/prepare",
             {{"status", 201}, {"body", R"({"backup_guid":")" + TestScenario().backup + R"("})"}}},
        }) {}

  void UseDashboardPath(const std::string& path) {
    cli_config_["services"]["db"]["DashboardUrl"] = dashboard_.Url(path);
  }
};

TEST_F(QuotingPeers, ErrorEntriesHideEverySecretTheRunHasMet) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string dashboard_path;
    json cloud_controller;             // a v3 API with these settings behind a CLI whose v2 lookup is off, if not null
    bool through_proxy;                // HTTPS_PROXY names a real proxy, with kProxyPassword
    std::vector<std::string> secrets;  // beside the token and kKey
    std::string error;                 // {dashboard} stands for the dashboard's address
  };
  const std::string api_status = "The Cloud Controller responded to the service instance lookup with status ";
  const std::string refused = "refused a redirect from https to plain http: http://127.0.0.1:1/";
  const std::string hidden = "[PRIVATE DATA HIDDEN]";
  const json token_quoted = {
      {"v3_response",
       {{"status", 401},
        {"body", json({{"errors",
                        {{{"code", 1000},
                          {"title", "CF-InvalidAuthToken"},
                          {"detail", "Invalid Auth Token: " + kToken + " (" + kBareToken + ")"}}}}})
                     .dump()}}}};
  const json hint_quoted = {{"v3_response",
                             {{"status", 401},
                              {"early_hints", {{"Set-Cookie", {"api-hint=" + kHintCookie + "; Path=/"}}}},
                              {"body", json({{"errors",
                                              {{{"code", 1000},
                                                {"title", "CF-InvalidAuthToken"},
                                                {"detail", "Invalid Auth Token for session " + kHintCookie}}}}})
                                           .dump()}}}};
  const json cookie_quoted = {
      {"set_cookie", "api-session=" + kApiCookie + "; Path=/"},
      {"v3_response", {{"status", 302}, {"headers", {{"Location", {"https://login.example.com/?s=" + kApiCookie}}}}}}};
  const std::vector<Case> cases = {
      {"the token in a 401 detail",
       {"disaster-recovery-restore", "db", "g", kKey},
       "/cookie",
       token_quoted,
       false,
       {},
       api_status + "401: CF-InvalidAuthToken: Invalid Auth Token: " + hidden + " (" + hidden + ")"},
      {"an API's cookie in its redirect",
       {"prepare-disaster-recovery", "db", kKey},
       "/cookie",
       cookie_quoted,
       false,
       {kApiCookie},
       "Failed to get service: " + api_status + "302, a redirect to https://login.example.com/?s=" + hidden +
           ", which is not followed"},
      {"the dashboard's cookie and the bare token in a redirect",
       {"prepare-disaster-recovery", "db", kKey},
       "/cookie",
       nullptr,
       false,
       {kDashboardCookie},
       "Failed to prepare disaster recovery: Post \"{dashboard}/cookie/disaster-recovery/prepare\": " + refused +
           "?sid=" + hidden + "&t=" + hidden},
      {"the proxy's password in a redirect",
       {"prepare-disaster-recovery", "db", kKey},
       "/proxied",
       nullptr,
       true,
       {kProxyPassword},
       "Failed to prepare disaster recovery: Post \"{dashboard}/proxied/disaster-recovery/prepare\": " + refused +
           "?u=" + hidden + "&p=" + hidden},
      {"the key, JSON-escaped, as the backup of a response that does not read",
       {"prepare-disaster-recovery", "db", kEscapedKey},
       "/named",
       nullptr,
       false,
       {"SECRET-0816"},
       "Failed to json unmarshal the internal response from disaster recovery: json: cannot unmarshal number into "
       "Go struct field ResponseJSON.plan of type string (the response names the backup \"" +
           hidden + "\")"},
      // A refusal's body was never shown; it stays so.
      {"the token and the key in a refusal's body",
       {"disaster-recovery-restore", "db", "g", kKey},
       "/echo",
       nullptr,
       false,
       {},
       "Status Code 400"},
      {"a cookie of an API's informational head in its 401 detail",
       {"disaster-recovery-restore", "db", "g", kKey},
       "/cookie",
       hint_quoted,
       false,
       {kHintCookie},
       api_status + "401: CF-InvalidAuthToken: Invalid Auth Token for session " + hidden},
  };
  const json cli = cli_config_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cli_config_ = cli;
    UseDashboardPath(c.dashboard_path);
    testing_support::Environment environment = {{"NO_PROXY", ""}, {"DR_ENCRYPTION_KEY", std::nullopt}};
    std::optional<FakeCloudController> api;
    if (!c.cloud_controller.is_null()) {
      json config = {{"tokens", {kToken}}};
      config.merge_patch(c.cloud_controller);
      api.emplace(config);
      cli_config_.merge_patch({{"service_error", "Server error, status code: 404, error code: 0, message: "},
                               {"api_endpoint", api->Url()},
                               {"space", {{"Guid", "space-guid-1"}, {"Name", "dev"}}}});
      environment["SSL_CERT_FILE"] =
          testing_support::WriteCaBundle(dir_.File("cas.pem"), {dashboard_.CaFile(), api->CaFile()});
    }
    std::optional<testing_support::Proxy> proxy;
    if (c.through_proxy) {
      proxy.emplace();
      environment["HTTPS_PROXY"] = "http://alice:" + kProxyPassword + "@" + proxy->Url().substr(7);
    }
    const Finished run = RunPlugin(c.args, environment);
    EXPECT_EQ(run.status, 1);
    std::string error = c.error;
    if (const auto at = error.find("{dashboard}"); at != std::string::npos) error.replace(at, 11, dashboard_.Url());
    EXPECT_EQ(Log(run.err), "<time> Error: " + error + "\n");
    testing_support::ExpectNoSecrets(run, "", c.secrets);
    if (proxy) {
      EXPECT_NE(proxy->Log().find("127.0.0.1:" + std::to_string(dashboard_.port())), std::string::npos);
    }
  }
}

// A trace hides the numbers under private keys where they stand, but learns
// none of them: the error reads as it does without a trace.
TEST_F(QuotingPeers, AnErrorReadsTheSameWithAndWithoutATrace) {
  UseDashboardPath("/counts");
  const std::string trace = dir_.File("trace.log");
  for (const testing_support::Environment& environment :
       {testing_support::Environment{{"CF_TRACE", std::nullopt}}, testing_support::Environment{{"CF_TRACE", trace}}}) {
    const Finished run = RunPlugin({"prepare-disaster-recovery", "db", kKey}, environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(run.err), "<time> Error: Failed to prepare disaster recovery: Status Code 500\n");
  }
  EXPECT_NE(testing_support::ReadFile(trace).find(R"("token_count":"[PRIVATE DATA HIDDEN]")"), std::string::npos);
}

// The cookie of an informational head goes with the POST, as libcurl's jar
// keeps it, and the trace hides it where the final response quotes it.
TEST_F(QuotingPeers, TheTraceHidesTheCookieOfAnInformationalHead) {
  UseDashboardPath("/hinted");
  const std::string trace = dir_.File("trace.log");
  const Finished run = RunPlugin({"prepare-disaster-recovery", "db", kKey}, {{"CF_TRACE", trace}});
  EXPECT_EQ(run.status, 0) << run.err;
  testing_support::ExpectNoSecrets(run, testing_support::ReadFile(trace), {kHintCookie});
  EXPECT_NE(testing_support::ReadFile(trace).find("<p>Welcome back, session [PRIVATE DATA HIDDEN]</p>"),
            std::string::npos);
  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["headers"]["Cookie"], json::array({"hint=" + kHintCookie}));
}

// What a command prints as its result is what the command makes of it,
// never scrubbed: the restore's response as it came, secrets it quotes
// included, and the prepare record with "--redacted--" even where that is
// the key.
TEST_F(QuotingPeers, ResultsStayAsTheCommandsMakeThem) {
  UseDashboardPath("/record");
  // Run without the secrets check, which the response's quotes would fail.
  const Finished restored = testing_support::Run(CliCommand({"disaster-recovery-restore", "db", "g", kKey}),
                                                 {{"SSL_CERT_FILE", dashboard_.CaFile()}, {"CF_TRACE", std::nullopt}});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(Log(restored.err), "<time> " + kEchoingResponse + "\n");

  const Finished prepared = RunPlugin({"prepare-disaster-recovery", "db", "--redacted--"});
  EXPECT_EQ(prepared.status, 0) << prepared.err;
  EXPECT_EQ(Log(prepared.err), "<time> {\n  \"backup_guid\": \"" + TestScenario().backup +
                                   "\",\n  \"encryption_key\": \"--redacted--\",\n"
                                   "  \"service\": \"postgres \\u0026 more\",\n  \"plan\": \"small\"\n}\n");
  EXPECT_EQ(dashboard_.Requests().back()["body"], "{\"encryption_key\":\"--redacted--\"}");
}

}  // namespace
