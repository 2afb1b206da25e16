/*
 * Runs the plugin's commands against an in-memory CLI and HTTP client and compares exit status,
 * logged text and the calls and requests the two peers recorded. Most tests build a fresh
 * Invocation, queue the HTTP outcomes, then call its Run, which captures the log of that one run.
 * Outcomes are queued in the order the requests use them: a plain 200 for the first, then the
 * answer to the second, which carries the JSON body. That is why the body checks look at request
 * index 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "internal/plugin/recovery_plugin.h"
#include "internal/plugin/response_json.h"
#include "test/support/captured_file.h"
#include "test/support/fakes.h"
#include "test/support/log.h"

namespace plugin {
namespace {

using testing_support::InMemoryCli;
using testing_support::InMemoryHttp;

TEST(Metadata, DescribesBothCommands) {
  // The plugin keeps a reference to an HTTP client, so one has to exist, but GetMetadata sends
  // nothing through it and no outcome is queued.
  InMemoryHttp client;
  const cfplugin::PluginMetadata metadata = RecoveryPlugin(client).GetMetadata();
  EXPECT_EQ(metadata.Name, "Trovask-Disaster-Recovery-Plugin");
  // These numbers come from the version strings that pluginVersion parses, so changing those
  // strings means changing the three checks here as well.
  EXPECT_EQ(metadata.Version.Major, 1);
  EXPECT_EQ(metadata.Version.Minor, 3);
  EXPECT_EQ(metadata.Version.Build, 3);
  for (const cfplugin::VersionType& zero : {metadata.LibraryVersion, metadata.MinCliVersion}) {
    EXPECT_EQ(zero.Major, 0);
    EXPECT_EQ(zero.Minor, 0);
    EXPECT_EQ(zero.Build, 0);
  }
  // Stops the test on a wrong count, because indexing a shorter list below would read past its
  // end.
  ASSERT_EQ(metadata.Commands.size(), 2u);
  const cfplugin::Command& prepare = metadata.Commands[0];
  EXPECT_EQ(prepare.Name, "prepare-disaster-recovery");
  EXPECT_EQ(prepare.Alias, "");
  EXPECT_EQ(prepare.HelpText, "Prepare disaster recovery for service instance");
  EXPECT_EQ(prepare.UsageDetails.Usage, "prepare-disaster-recovery <service-instance> [<encryption_key>]");
  EXPECT_TRUE(prepare.UsageDetails.Options.empty());
  const cfplugin::Command& restore = metadata.Commands[1];
  EXPECT_EQ(restore.Name, "disaster-recovery-restore");
  EXPECT_EQ(restore.Alias, "");
  EXPECT_EQ(restore.HelpText, "Restore backup from disaster recovery to service instance");
  EXPECT_EQ(restore.UsageDetails.Usage, "disaster-recovery-restore <service-instance> <backup-guid> <encryption-key>");
  EXPECT_TRUE(restore.UsageDetails.Options.empty());
}

// Runs the plugin against in-memory peers and keeps what it logged.
struct Invocation {
  InMemoryCli cli;
  InMemoryHttp http;

  // Registers one instance, "db", which the tests share; a name such as "nosuch" is absent from
  // the map and gives the not-found error.
  Invocation() {
    cfplugin::ServiceModel service;
    service.Name = "db";
    service.DashboardUrl = "https://d.example/service-instances/abc";
    service.ServiceOffering.Name = "postgres & more";
    service.ServicePlan.Name = "small";
    cli.services["db"] = service;
  }

  /// The exit status, and the log with the date and time of its first
  /// line replaced by "<time> ".
  std::pair<int, std::string> Run(const std::vector<std::string>& args) {
    // A new file for each call, so the text read back holds nothing from an earlier run.
    testing_support::CapturedFile log;
    // No redactor or trace is passed, so both pointers are null and Run skips adding the key to a
    // redactor.
    RecoveryPlugin plugin(http, base::Logger(log.get()));
    const int status = plugin.Run(cli, args);
    // The text is read while the captured file is still in scope; the returned pair holds its own
    // string.
    return {status, testing_support::Log(log.Text())};
  }
};

TEST(Run, DispatchesByExactCommandName) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string log;
  };
  const std::string prepare_usage =
      "<time> Error: Parameter <service-instance> must be provided when preparing disaster recovery!\n";
  const std::string restore_usage =
      "<time> Error: Parameters <instance-name> <backup-guid> and <encryption-key> must be provided when restoring "
      "a backup from disaster recovery!\n";
  // Names are compared exactly, so a command in other letter case counts as unknown and ends with
  // 0 and an empty log, as an empty argument list does. The last case has three arguments and no
  // key, and gives the usage error only while DR_ENCRYPTION_KEY is unset.
  const std::vector<Case> cases = {
      {{}, 0, ""},
      {{"Prepare-Disaster-Recovery", "db"}, 0, ""},
      {{"something-else"}, 0, ""},
      {{"CLI-MESSAGE-UNINSTALL"}, 0, ""},
      {{"prepare-disaster-recovery"}, 1, prepare_usage},
      {{"disaster-recovery-restore"}, 1, restore_usage},
      {{"disaster-recovery-restore", "db", "guid"}, 1, restore_usage},
  };
  for (const Case& c : cases) {
    Invocation invocation;
    EXPECT_EQ(invocation.Run(c.args), std::make_pair(c.status, c.log)) << ::testing::PrintToString(c.args);
    // Run checks the arguments before it calls a handler, so a usage error must leave both the CLI
    // and the dashboard unasked.
    EXPECT_TRUE(invocation.cli.calls.empty());
    EXPECT_TRUE(invocation.http.requests.empty());
  }
}

TEST(Prepare, PrintsTheRewrittenRecord) {
  struct Case {
    std::string response;
    std::string guid;
  };
  const std::vector<Case> cases = {
      {R"({"backup_guid":"g-1","extra":"dropped"})", "g-1"},
      {R"({"service":"another","plan":"big","encryption_key":"leaked?"})", ""},
      {"{}", ""},
      {"null", ""},
      {R"({"Backup_GUID":"G<2>"})", "G\\u003c2\\u003e"},
      // Latin-1 beside a good GUID: the dashboard made the backup, and Go's
      // reader takes the response, each stray byte as U+FFFD.
      {"{\"description\":\"Sicherung f\xFCr caf\xE9\",\"backup_guid\":\"g-3\"}", "g-3"},
      {"{\"backup_guid\":\"g-\xFF\"}", "g-\xEF\xBF\xBD"},
      // A later null leaves the GUID as Go's reader leaves it.
      {R"({"backup_guid":"G","BACKUP_GUID":null})", "G"},
  };
  for (const Case& c : cases) {
    Invocation invocation;
    invocation.http.outcomes = {InMemoryHttp::Respond(200), InMemoryHttp::Respond(201, c.response)};
    const auto [status, log] = invocation.Run({"prepare-disaster-recovery", "db", "my-key"});
    EXPECT_EQ(status, 0) << c.response;
    EXPECT_EQ(log, "<time> {\n  \"backup_guid\": \"" + c.guid +
                       "\",\n  \"encryption_key\": \"--redacted--\",\n  \"service\": \"postgres \\u0026 more\",\n"
                       "  \"plan\": \"small\"\n}\n")
        << c.response;
    // The whole list is compared, so a repeated question fails the test too. The order follows
    // Prepare: lookup, token, then the certificate setting, which is read while the arguments of
    // the dashboard call are built.
    EXPECT_EQ(invocation.cli.calls, (std::vector<std::string>{"GetService db", "AccessToken", "IsSSLDisabled"}));
    EXPECT_EQ(invocation.http.requests.at(1).body->bytes, R"({"encryption_key":"my-key"})");
  }
}

// With two arguments and no environment variable the key falls back to the empty string, and the
// request still carries the member instead of leaving it out.
TEST(Prepare, AMissingKeyIsSentEmpty) {
  Invocation invocation;
  invocation.http.outcomes = {InMemoryHttp::Respond(200), InMemoryHttp::Respond(201, "{}")};
  EXPECT_EQ(invocation.Run({"prepare-disaster-recovery", "db"}).first, 0);
  EXPECT_EQ(invocation.http.requests.at(1).body->bytes, R"({"encryption_key":""})");
}

TEST(Failures, AreReportedWithTheirContext) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    // Changes the peers before the run, either by breaking the token or by queueing HTTP outcomes.
    std::function<void(Invocation&)> arrange;
    // Only the beginning of the message, so the JSON reader's wording for malformed text can stay
    // open.
    std::string error;
  };
  const auto response = [](long status, std::string body) {
    // Captures by copy, since status and body are gone by the time the returned function is
    // called.
    return [=](Invocation& i) { i.http.outcomes = {InMemoryHttp::Respond(200), InMemoryHttp::Respond(status, body)}; };
  };
  const std::vector<std::string> prepare = {"prepare-disaster-recovery", "db", "k"};
  const std::vector<std::string> restore = {"disaster-recovery-restore", "db", "g", "k"};
  // The first case breaks the token as well, yet the lookup's own error must be the one reported.
  // A 200 to the second request is a failure for both commands; the successful runs in these tests
  // answer 201.
  const std::vector<Case> cases = {
      {"prepare: no such service",
       {"prepare-disaster-recovery", "nosuch"},
       [](Invocation& i) { i.cli.token_error = "no token"; },
       "Failed to get service: Service instance nosuch not found"},
      {"prepare: no token", prepare, [](Invocation& i) { i.cli.token_error = "not logged in"; },
       "Failed to get access token: not logged in"},
      {"prepare: status", prepare, response(200, "{}"), "Failed to prepare disaster recovery: Status Code 200"},
      {"prepare: transport", prepare,
       [](Invocation& i) {
         // An outcome with no response and an error stands for a request that failed in transport,
         // so there is no status code to report.
         i.http.outcomes = {InMemoryHttp::Respond(200), {std::nullopt, base::Error("Post \"u\": reset")}};
       },
       "Failed to prepare disaster recovery: Post \"u\": reset"},
      {"prepare: array", prepare, response(201, "[]"),
       "Failed to json unmarshal the internal response from disaster recovery: json: cannot unmarshal array into Go "
       "value of type plugin.ResponseJSON"},
      {"prepare: not json", prepare, response(201, "backup"),
       "Failed to json unmarshal the internal response from disaster recovery: "},
      {"prepare: trailing text", prepare, response(201, "{} x"),
       "Failed to json unmarshal the internal response from disaster recovery: "},
      {"restore: no such service",
       {"disaster-recovery-restore", "nosuch", "g", "k"},
       [](Invocation&) {},
       "Service instance nosuch not found"},
      {"restore: no token", restore, [](Invocation& i) { i.cli.token_error = "not logged in"; }, "not logged in"},
      {"restore: status", restore, response(409, "conflict"), "Status Code 409"},
      {"restore: 200", restore, response(200, "fine?"), "Status Code 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Invocation invocation;
    c.arrange(invocation);
    const auto [status, log] = invocation.Run(c.args);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(log.starts_with("<time> Error: " + c.error)) << log;
    // One newline means one log entry, which the prefix check alone would not show.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  }
}

TEST(Prepare, ErrorsKeepTheirCause) {
  Invocation invocation;
  invocation.cli.token_error = "not logged in";
  // Calls the handler directly, without Run, to check that the returned error itself holds the
  // context followed by the cause.
  RecoveryPlugin plugin(invocation.http);
  const auto prepared = plugin.Prepare(invocation.cli, "db", "k");
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error().message(), "Failed to get access token: not logged in");
}

TEST(Restore, PrintsTheResponseAsReceived) {
  // A long response is written from where it lies, in pieces, but the same.
  for (const std::string& response : {std::string("{\n  \"restore\": \"started\"\n}"), std::string(),
                                      std::string(base::Logger::kLongestCopied, 'r') + "\nend"}) {
    SCOPED_TRACE(response.size());
    Invocation invocation;
    invocation.http.outcomes = {InMemoryHttp::Respond(200), InMemoryHttp::Respond(201, response)};
    // Empty arguments still count as given: with five arguments the key is the empty fourth one,
    // so there is no usage error, and the fifth is ignored.
    EXPECT_EQ(invocation.Run({"disaster-recovery-restore", "db", "", "", "ignored"}),
              std::make_pair(0, "<time> " + response + "\n"));
    EXPECT_EQ(invocation.http.requests.at(1).body->bytes, R"({"backup_guid":"","encryption_key":""})");
  }
}

// The dashboard made the backup even when the rest of its response cannot be
// read: the error still fails the command, and names the backup.
TEST(Prepare, AnUnreadableResponseStillNamesItsBackup) {
  const std::string prefix = "<time> Error: Failed to json unmarshal the internal response from disaster recovery: ";
  // ReadBackupGUID reads the body again for that one key, so a bad "service" or "plan" does not
  // hide the GUID. It is quoted as JSON, hence a"b appears as "a\"b". Where the GUID is itself an
  // object or is empty, nothing is added to the error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"backup_guid":"G-1","service":{"name":"db"}})",
       "json: cannot unmarshal object into Go struct field ResponseJSON.service of type string (the response names the "
       "backup \"G-1\")"},
      {R"({"plan":7,"BACKUP_GUID":"a\"b"})",
       "json: cannot unmarshal number into Go struct field ResponseJSON.plan of type string (the response names the "
       "backup \"a\\\"b\")"},
      {R"({"backup_guid":{"id":"G"}})",
       "json: cannot unmarshal object into Go struct field ResponseJSON.backup_guid of type string"},
      {R"({"backup_guid":"","plan":[]})",
       "json: cannot unmarshal array into Go struct field ResponseJSON.plan of type string"},
  };
  for (const auto& [response, error] : cases) {
    Invocation invocation;
    invocation.http.outcomes = {InMemoryHttp::Respond(200), InMemoryHttp::Respond(201, response)};
    EXPECT_EQ(invocation.Run({"prepare-disaster-recovery", "db"}), std::make_pair(1, prefix + error + "\n"))
        << response;
  }
}

// A result the log could not take in full (a full disk under 2>file) is
// not reported as success.
TEST(Run, AResultThatCannotBeWrittenFailsTheCommand) {
  // On Linux this device opens normally but fails writes as a full disk would.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"prepare-disaster-recovery", "db"}, {"disaster-recovery-restore", "db", "g", "k"}}) {
    Invocation invocation;
    invocation.http.outcomes = {InMemoryHttp::Respond(200), InMemoryHttp::Respond(201, R"({"backup_guid":"g"})")};
    EXPECT_EQ(RecoveryPlugin(invocation.http, base::Logger(full)).Run(invocation.cli, args), 1) << args[0];
    // Both requests went out, so the status 1 does not come from a usage or lookup error before
    // the dashboard was reached.
    EXPECT_EQ(invocation.http.requests.size(), 2u);
  }
  std::fclose(full);
}

// DR_ENCRYPTION_KEY stands in for a key argument left out; an argument wins.
TEST(Run, TheKeyMayComeFromTheEnvironment) {
  struct Case {
    std::vector<std::string> args;
    const char* variable;  // nullptr: unset
    int status;
    std::string body;  // of the POST, if one was sent
  };
  // An argument that is present wins even when empty, so "" is sent in place of "from-env". An
  // empty variable counts as unset, which makes restore fail without a key. The variable replaces
  // only the key: restore without a backup GUID has two arguments and fails regardless.
  const std::vector<Case> cases = {
      {{"prepare-disaster-recovery", "db"}, "from-env", 0, R"({"encryption_key":"from-env"})"},
      {{"prepare-disaster-recovery", "db", "typed"}, "from-env", 0, R"({"encryption_key":"typed"})"},
      {{"prepare-disaster-recovery", "db", ""}, "from-env", 0, R"({"encryption_key":""})"},
      {{"prepare-disaster-recovery", "db"}, nullptr, 0, R"({"encryption_key":""})"},
      {{"disaster-recovery-restore", "db", "g"}, "from-env", 0, R"({"backup_guid":"g","encryption_key":"from-env"})"},
      {{"disaster-recovery-restore", "db", "g", "typed"},
       "from-env",
       0,
       R"({"backup_guid":"g","encryption_key":"typed"})"},
      {{"disaster-recovery-restore", "db", "g"}, nullptr, 1, ""},
      {{"disaster-recovery-restore", "db", "g"}, "", 1, ""},
      {{"disaster-recovery-restore", "db"}, "from-env", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.variable ? std::string(" with ") + c.variable : ""));
    if (c.variable != nullptr) setenv(kEncryptionKeyVariable, c.variable, 1);
    Invocation invocation;
    invocation.http.outcomes = {InMemoryHttp::Respond(200), InMemoryHttp::Respond(201, "{}")};
    EXPECT_EQ(invocation.Run(c.args).first, c.status);
    // Cleared before the checks, because a failing ASSERT leaves the function at once and the
    // variable would leak into later tests.
    unsetenv(kEncryptionKeyVariable);
    // An empty body marks the cases that must stop at the usage error, with no request sent.
    if (c.body.empty()) {
      EXPECT_TRUE(invocation.http.requests.empty());
    } else {
      ASSERT_EQ(invocation.http.requests.size(), 2u);
      EXPECT_EQ(invocation.http.requests[1].body->bytes, c.body);
    }
  }
}

TEST(ResponseJson, WritesFieldsInOrder) {
  // Four different values show up any swap of fields. The key is printed as given, since hiding it
  // is the work of Prepare and not of the writer.
  EXPECT_EQ(WriteResponseJSON({"g", "k", "s", "p"}),
            "{\n  \"backup_guid\": \"g\",\n  \"encryption_key\": \"k\",\n  \"service\": \"s\",\n  \"plan\": \"p\"\n}");
}

}  // namespace
}  // namespace plugin
