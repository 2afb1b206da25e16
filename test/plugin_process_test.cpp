// The built plugin, run the way the cf CLI runs it: the start operation,
// the metadata, both commands and every reported failure.
#include <gtest/gtest.h>

#include <chrono>

#include "test/support/plugin_run.h"

namespace {

using nlohmann::json;
using testing_support::Finished;
using testing_support::kKey;
using testing_support::kToken;
using testing_support::Log;
using testing_support::PluginCommand;
using testing_support::PluginRun;
using testing_support::TestScenario;

// Calls Run directly instead of the fixture's RunPlugin, so no CLI port is on the command line.
// The notice goes to stdout and the status is still 1.
TEST(PluginStart, ByHandItSaysItNeedsTheCli) {
  const Finished run = testing_support::Run(PluginCommand({}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "This cf CLI plugin is not intended to be run on its own\n\n");
  EXPECT_EQ(run.err, "");
}

// The tries themselves are not counted; they show only as elapsed time. Five tries leave four
// gaps, so 800 ms means at least 200 ms per gap on average. The bound is only a minimum, so a slow
// machine cannot fail it.
TEST(PluginStart, AnUnreachableCliIsTriedFiveTimes) {
  const std::string port = std::to_string(testing_support::UnusedPort());
  // A steady clock, because a wall clock adjusted during the run could shorten or stretch the
  // measured time.
  const auto started = std::chrono::steady_clock::now();
  const Finished run = testing_support::Run(PluginCommand({port, "prepare-disaster-recovery", "db"}));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "dial tcp 127.0.0.1:" + port + ": connect: connection refused\n");
  EXPECT_EQ(run.err, "");
  EXPECT_GE(elapsed, std::chrono::milliseconds(800));
}

class PluginMetadata : public PluginRun {};

TEST_F(PluginMetadata, GoDecodesItFieldForField) {
  const Finished run = RunPlugin({"SendMetadata"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  const std::vector<json> calls = CliCalls();
  // ASSERT rather than EXPECT: with no recorded call, calls[0] below would read past the end of
  // the vector.
  ASSERT_EQ(calls.size(), 1u);
  const json command = {{"Alias", ""}, {"UsageDetails", {{"Options", nullptr}}}};
  // In nlohmann::json a brace list made up of string-and-value pairs becomes an object, while
  // Commands, a list of two objects, becomes an array. The order of the commands therefore counts
  // in the comparison and the order of keys does not. A nullptr stands for JSON null, so an absent
  // or empty Options would not match.
  json expected = {
      {"Name", "Trovask-Disaster-Recovery-Plugin"},
      {"Version", {{"Major", 1}, {"Minor", 3}, {"Build", 3}}},
      {"LibraryVersion", {{"Major", 0}, {"Minor", 0}, {"Build", 0}}},
      {"MinCliVersion", {{"Major", 0}, {"Minor", 0}, {"Build", 0}}},
      {"Commands",
       {{{"Name", "prepare-disaster-recovery"},
         {"Alias", ""},
         {"HelpText", "Prepare disaster recovery for service instance"},
         {"UsageDetails",
          {{"Usage", "prepare-disaster-recovery <service-instance> [<encryption_key>]"}, {"Options", nullptr}}}},
        {{"Name", "disaster-recovery-restore"},
         {"Alias", ""},
         {"HelpText", "Restore backup from disaster recovery to service instance"},
         {"UsageDetails",
          {{"Usage", "disaster-recovery-restore <service-instance> <backup-guid> <encryption-key>"},
           {"Options", nullptr}}}}}}};
  EXPECT_EQ(calls[0]["metadata"], expected);
}

TEST_F(PluginMetadata, ARefusingCliFailsTheInstall) {
  // Settings have to be in cli_config_ before RunPlugin is called to affect that run.
  cli_config_["refuse_metadata"] = true;
  EXPECT_EQ(RunPlugin({"SendMetadata"}).status, 1);
}

// A CLI that hangs up in the middle of the call: the install fails, saying
// which call and why.
TEST_F(PluginMetadata, ACallThatFailsFailsTheInstallSayingWhy) {
  cli_config_["hostile"] = "close";
  const Finished run = RunPlugin({"SendMetadata"});
  EXPECT_EQ(run.status, 1);
  // This failure is reported on stdout with stderr empty, the reverse of the command failures
  // tested in Failures.
  EXPECT_EQ(run.out, "rpc: CliRpcCmd.SetPluginMetadata: the connection was closed\n");
  EXPECT_EQ(run.err, "");
}

// Command names are matched by case, so "Prepare-Disaster-Recovery" does nothing and still ends
// with 0. The empty list ends with 0 here, unlike the bare start in ByHandItSaysItNeedsTheCli,
// which ends with 1.
TEST_F(PluginRun, OtherInvocationsEndQuietly) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"CLI-MESSAGE-UNINSTALL"}, {}, {"Prepare-Disaster-Recovery", "db"}, {"help"}}) {
    const Finished run = RunPlugin(args);
    EXPECT_EQ(run.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out + run.err, "") << ::testing::PrintToString(args);
  }
  EXPECT_TRUE(CliCalls().empty());
  EXPECT_TRUE(dashboard_.Requests().empty());
}

class Commands : public PluginRun {
 protected:
  // The tests call TestScenario() again for their expected values, so it has to return the same
  // backup and response each time as the routes served here.
  Commands() : PluginRun(TestScenario().routes) {}
};

TEST_F(Commands, PrepareLogsTheRecordAndPrintsNothing) {
  const Finished run = RunPlugin({"prepare-disaster-recovery", "db", kKey});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Log(run.err), "<time> {\n  \"backup_guid\": \"" + TestScenario().backup +
                              "\",\n  \"encryption_key\": \"--redacted--\",\n"
                              "  \"service\": \"postgres \\u0026 more\",\n  \"plan\": \"small\"\n}\n");
  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["body"], "{\"encryption_key\":\"" + kKey + "\"}");
  EXPECT_EQ(requests[1]["headers"]["Authorization"][0], kToken);
  // One connection to the CLI's port; the service asked for before the
  // token, and whether to skip certificate checks last.
  const std::vector<json> calls = CliCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["method"], "GetService");
  EXPECT_EQ(calls[0]["arg"], "db");
  EXPECT_EQ(calls[1]["method"], "AccessToken");
  EXPECT_EQ(calls[2]["method"], "IsSSLDisabled");
  for (const json& call : calls) EXPECT_EQ(call["conn"], 1);
  // Both requests share one connection and one TLS handshake; a client that reconnected for the
  // second would raise these counts to 2.
  EXPECT_EQ(dashboard_.Connections(), 1);
  EXPECT_EQ(dashboard_.Handshakes(), 1);
}

TEST_F(Commands, RestoreLogsTheResponseAsReceived) {
  // The trailing "extra" shows that surplus arguments do not make the command fail.
  const Finished run = RunPlugin({"disaster-recovery-restore", "db", TestScenario().backup, kKey, "extra"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Log(run.err), "<time> " + TestScenario().restore_response + "\n");
  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Compared as text, not as parsed JSON, so key order and the absence of spaces are part of the
  // check.
  EXPECT_EQ(requests[1]["body"],
            "{\"backup_guid\":\"" + TestScenario().backup + "\",\"encryption_key\":\"" + kKey + "\"}");
  EXPECT_EQ(requests[1]["headers"]["Accept"][0], "application/json");
}

class Failures : public PluginRun {
 protected:
  // The abc routes let the first request succeed and the prepare or perform call fail. The /array
  // route answers 201, a status prepare accepts, so that its body, an array instead of an object,
  // is what fails.
  Failures()
      : PluginRun({{"/service-instances/abc", {{"status", 200}}},
                   {"/v1/instances/abc/disaster-recovery/prepare", {{"status", 404}, {"body", "no such"}}},
                   {"/v1/instances/abc/disaster-recovery/perform", {{"status", 409}, {"body", "busy"}}},
                   {"/array/disaster-recovery/prepare", {{"status", 201}, {"body", "[\"x\"]"}}}}) {}
};

TEST_F(Failures, EachEndsWithOneErrorEntryAndStatusOne) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::function<void(json&)> arrange;
    // Only the beginning of the message, matched right after "<time> Error: ".
    std::string error;
  };
  const std::string unreachable = "https://127.0.0.1:" + std::to_string(testing_support::UnusedPort());
  const auto with_dashboard = [&](std::string url) {
    // The inner lambda must copy url: it is a parameter of the outer one and is gone by the time a
    // case runs its arrange step.
    return [=](json& c) { c["services"]["db"]["DashboardUrl"] = url; };
  };
  const auto none = [](json&) {};
  // Prepare puts a "Failed to ..." prefix on errors from its steps, while restore reports them
  // bare. The unknown-instance case for prepare also sets a token error, so it passes only if the
  // service is looked up first. Several prepare cases omit the key, which is optional there but
  // required by restore.
  const std::vector<Case> cases = {
      {"prepare without instance",
       {"prepare-disaster-recovery"},
       none,
       "Parameter <service-instance> must be provided when preparing disaster recovery!"},
      {"prepare, unknown instance",
       {"prepare-disaster-recovery", "nosuch", kKey},
       [](json& c) { c["token_error"] = "no token either"; },
       "Failed to get service: Service instance nosuch not found"},
      {"prepare, no token",
       {"prepare-disaster-recovery", "db"},
       [](json& c) { c["token_error"] = "Not logged in."; },
       "Failed to get access token: Not logged in."},
      {"prepare, unreachable dashboard",
       {"prepare-disaster-recovery", "db", kKey},
       with_dashboard(unreachable + "/service-instances/abc"),
       "Failed to prepare disaster recovery: Post \"" + unreachable +
           "/v1/instances/abc/disaster-recovery/prepare\": Failed to connect to 127.0.0.1 port"},
      {"prepare, empty dashboard URL",
       {"prepare-disaster-recovery", "db"},
       with_dashboard(""),
       "Failed to prepare disaster recovery: Post \"/disaster-recovery/prepare\": unsupported protocol scheme \"\""},
      {"prepare, status 404",
       {"prepare-disaster-recovery", "db", kKey},
       none,
       "Failed to prepare disaster recovery: Status Code 404"},
      {"prepare, not an object",
       {"prepare-disaster-recovery", "db"},
       with_dashboard(dashboard_.Url("/array")),
       "Failed to json unmarshal the internal response from disaster recovery: json: cannot unmarshal array into Go "
       "value of type plugin.ResponseJSON"},
      {"restore without key",
       {"disaster-recovery-restore", "db", "guid"},
       none,
       "Parameters <instance-name> <backup-guid> and <encryption-key> must be provided when restoring a backup from "
       "disaster recovery!"},
      {"restore, unknown instance",
       {"disaster-recovery-restore", "nosuch", "g", kKey},
       none,
       "Service instance nosuch not found"},
      {"restore, no token",
       {"disaster-recovery-restore", "db", "g", kKey},
       [](json& c) { c["token_error"] = "Not logged in."; },
       "Not logged in."},
      {"restore, unreachable dashboard",
       {"disaster-recovery-restore", "db", "g", kKey},
       with_dashboard(unreachable + "/service-instances/abc"),
       "Post \"" + unreachable + "/v1/instances/abc/disaster-recovery/perform\": Failed to connect to 127.0.0.1 port"},
      {"restore, status 409", {"disaster-recovery-restore", "db", "g", kKey}, none, "Status Code 409"},
  };
  const json original = cli_config_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start each case from the untouched settings. Otherwise the token_error set by the second
    // case would remain, and the unreachable-dashboard case would stop at the access token.
    cli_config_ = original;
    c.arrange(cli_config_);
    const Finished run = RunPlugin(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string log = Log(run.err);
    // A prefix match, because the connection errors go on after "port" with text that varies, such
    // as the port number.
    EXPECT_TRUE(log.starts_with("<time> Error: " + c.error)) << log;
    // The prefix alone would let further entries through; exactly one newline limits the log to a
    // single line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

}  // namespace
