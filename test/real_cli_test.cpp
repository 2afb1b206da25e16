// The built plugin under the real cf CLI, releases 8, 7 and 6 (DRP_REAL_CF
// names the directory holding cf8, cf7 and cf6): installed and run as a
// user runs it, against a stand-in for the Cloud Controller with its UAA
// and one for the dashboard, on foundations whose v2 API is on or off, and
// with an access token the CLI has to refresh first. The plugin is the one
// built here or the file DRP_TEST_PLUGIN names, such as a cross-built one,
// which the CLI then starts through a launcher that runs it under
// DRP_TEST_PLUGIN_RUNNER (an emulator) where that is set. A Windows file
// runs under the Windows CLIs of its width instead (test/support/
// cli_platform.h), which DRP_TEST_PLUGIN_RUNNER (Wine) runs.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "test/support/cli_platform.h"
#include "test/support/plugin_run.h"

namespace {

using nlohmann::json;
using testing_support::CliPlatform;
using testing_support::Environment;
using testing_support::FakeCloudController;
using testing_support::FakeDashboard;
using testing_support::Finished;
using testing_support::kKey;
using testing_support::Log;
using testing_support::TempDir;
using testing_support::TestScenario;

// What the two commands log for the scenario's instance db, however it was
// found.
std::string preparedLog() {
  const auto& values = TestScenario().values;
  return "<time> {\n  \"backup_guid\": \"" + TestScenario().backup + "\",\n  \"encryption_key\": \"--redacted--\",\n" +
         "  \"service\": \"" + values.at("offering") + "\",\n  \"plan\": \"" + values.at("plan") + "\"\n}\n";
}
std::string restoredLog() { return "<time> " + TestScenario().restore_response + "\n"; }

// The Cloud Controller sets it on every response; nobody may send it back.
const std::string kApiCookie = "api-session=cc-cookie-4711";

std::string Base64Url(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const unsigned char byte : bytes) {
    bits = (bits << 8) | byte;
    for (count += 8; count >= 6; count -= 6) out += kAlphabet[(bits >> (count - 6)) & 0x3f];
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3f];
  return out;
}

/// An access token as the UAA issues it, a JWT, with its scheme. The CLI
/// reads its expiry; nobody checks its signature. `id` tells tokens apart.
std::string AccessToken(const std::string& id, std::chrono::seconds from_now) {
  const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
      (std::chrono::system_clock::now() + from_now).time_since_epoch());
  const json header = {{"alg", "RS256"}, {"typ", "JWT"}};
  const json claims = {{"jti", id},
                       {"exp", expiry.count()},
                       {"user_name", "tester"},
                       {"client_id", "cf"},
                       {"scope", {"cloud_controller.read", "cloud_controller.write"}}};
  return "bearer " + Base64Url(header.dump()) + "." + Base64Url(claims.dump()) + "." +
         Base64Url("signature-SECRET-" + id);
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

/// A request URI's path.
std::string PathOf(const std::string& uri) { return uri.substr(0, uri.find('?')); }

/// A request URI's query parameters, decoded as the Cloud Controller
/// decodes them (a repeated one counts once, as its last).
std::map<std::string, std::string> QueryOf(const std::string& uri) {
  std::map<std::string, std::string> query;
  const std::size_t start = uri.find('?');
  if (start == std::string::npos) return query;
  std::istringstream pairs(uri.substr(start + 1));
  for (std::string pair; std::getline(pairs, pair, '&');) {
    const std::size_t equals = pair.find('=');
    query[PercentDecoded(pair.substr(0, equals))] =
        equals == std::string::npos ? "" : PercentDecoded(pair.substr(equals + 1));
  }
  return query;
}

std::set<std::string> CommaList(const std::string& text) {
  std::set<std::string> items;
  std::istringstream list(text);
  for (std::string item; std::getline(list, item, ',');) items.insert(item);
  return items;
}

/// A request header's one value, or "" when absent; fails the test if
/// the header came more than once.
std::string HeaderOf(const json& request, const std::string& name) {
  if (!request["headers"].contains(name)) return "";
  const json& values = request["headers"][name];
  EXPECT_EQ(values.size(), 1u) << name << " in " << request.dump();
  return values.empty() ? "" : values[0].get<std::string>();
}

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// The file the CLI runs and how, for the test's output.
std::string HowThePluginRuns() {
  const std::vector<std::string> runner = testing_support::PluginRunner();
  if (runner.empty()) return testing_support::PluginProgram() + ", started by the CLI itself (natively)";
  std::string words;
  for (const std::string& word : runner) words += " " + word;
  if (CliPlatform::OfPlugin().windows())
    return testing_support::PluginProgram() + ", started by the Windows CLI, both under" + words;
  return testing_support::PluginProgram() + ", started by the CLI through a launcher that runs it under" + words;
}

/// One of the real CLIs against one kind of foundation.
struct Setting {
  std::string cli;  // "cf8", "cf7" or "cf6"
  std::string v2;   // the Cloud Controller stand-in's v2 mode: on, router-404, cc-404
};

/// Every CLI release tested, against each of the v2 modes given.
std::vector<Setting> EachCli(const std::vector<std::string>& v2_modes) {
  std::vector<Setting> settings;
  for (const char* cli : {"cf8", "cf7", "cf6"})
    for (const std::string& v2 : v2_modes) settings.push_back({cli, v2});
  return settings;
}

std::string SettingName(const ::testing::TestParamInfo<Setting>& info) {
  std::string name = info.param.cli + "_v2_" + info.param.v2;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

/// A fresh CLI home logged in to a foundation of the stand-ins, the plugin
/// installed there, and the CLI run in it.
class RealCli : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    const char* directory = std::getenv("DRP_REAL_CF");
    if (directory == nullptr || *directory == '\0')
      GTEST_SKIP() << "DRP_REAL_CF is not set: it names the directory holding the real cf8, cf7 and cf6";
    const std::string file = CliPlatform::OfPlugin().CliFile(GetParam().cli);
    if (file.empty()) GTEST_SKIP() << "no " << GetParam().cli << " runs " << testing_support::PluginProgram();
    cf_ = std::filesystem::path(directory) / file;
    if (!std::filesystem::is_regular_file(cf_))
      GTEST_SKIP() << "DRP_REAL_CF holds no " << file << " (" << cf_.string() << ")";
    std::cout << "the plugin: " << HowThePluginRuns() << "\n";
    dashboard_ = std::make_unique<FakeDashboard>(testing_support::DashboardOptions{TestScenario().routes});
  }

  /// Starts the Cloud Controller stand-in, which accepts `accepted` only,
  /// writes the CLI's config (logged in with token_ and refresh_, the org
  /// and space targeted) and installs the plugin.
  void StartFoundation(const std::string& accepted) {
    // The Windows CLI trusts the Windows store alone: its API is plain HTTP.
    const bool plain_api = CliPlatform::OfPlugin().windows();
    cc_ = std::make_unique<FakeCloudController>(CloudControllerConfig(accepted), plain_api);
    WriteCliConfig();
    std::vector<std::string> cas = {dashboard_->CaFile()};
    if (!plain_api) cas.push_back(cc_->CaFile());
    bundle_ = testing_support::WriteCaBundle(dir_.File("cas.pem"), cas);
    const Finished install = Cf({"install-plugin", "-f", CliPlatform::OfPlugin().Path(InstallableFile())});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_NE(install.out.find("successfully installed"), std::string::npos) << install.out;
  }

  /// Runs the CLI with `args`; checks that no secret shows.
  Finished Cf(const std::vector<std::string>& args) {
    const Environment environment = {{"CF_HOME", dir_.File("home")}, {"CF_PLUGIN_HOME", dir_.File("plugins")},
                                     {"CF_COLOR", "false"},          {"SSL_CERT_FILE", bundle_},
                                     {"SSL_CERT_DIR", std::nullopt}, {"CF_TRACE", std::nullopt},
                                     {"LANG", "en_US.UTF-8"},        {"LC_ALL", std::nullopt},
                                     {"HTTPS_PROXY", std::nullopt},  {"https_proxy", std::nullopt},
                                     {"HTTP_PROXY", std::nullopt},   {"http_proxy", std::nullopt},
                                     {"ALL_PROXY", std::nullopt},    {"all_proxy", std::nullopt}};
    // The paths as the CLI and the plugin name them.
    const CliPlatform& platform = CliPlatform::OfPlugin();
    Environment named = environment;
    for (const char* path : {"CF_HOME", "CF_PLUGIN_HOME", "SSL_CERT_FILE"}) named[path] = platform.Path(*named[path]);
    Finished run = testing_support::Run(platform.CliCommand(cf_.string(), args), named);
    run.out = platform.Text(run.out);
    run.err = platform.Text(run.err);
    testing_support::ExpectNoSecrets(run, "", Secrets());
    return run;
  }

  /// The requests the Cloud Controller stand-in received, OAuth included.
  std::vector<json> ApiRequests() const { return cc_->Requests(); }

  /// Checks that `request` is the plugin's v3 lookup of `name` in the
  /// targeted space, with `token` and without any cookie.
  static void ExpectV3Lookup(const json& request, const std::string& name, const std::string& token) {
    const std::string uri = request["url"];
    SCOPED_TRACE(uri);
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(PathOf(uri), "/v3/service_instances");
    std::map<std::string, std::string> query = QueryOf(uri);
    EXPECT_EQ(query["names"], name);
    EXPECT_EQ(query["space_guids"], "space-guid");
    EXPECT_EQ(query["per_page"], "1");
    EXPECT_EQ(CommaList(query["fields[service_plan]"]),
              (std::set<std::string>{"guid", "name", "relationships.service_offering"}));
    EXPECT_EQ(CommaList(query["fields[service_plan.service_offering]"]), (std::set<std::string>{"guid", "name"}));
    EXPECT_EQ(HeaderOf(request, "Authorization"), token);
    EXPECT_EQ(HeaderOf(request, "Accept"), "application/json");
    EXPECT_FALSE(request["headers"].contains("Cookie")) << request.dump();
    EXPECT_EQ(request["body"], "");
  }

  /// Checks the CLI's own v2 lookup of `name` (GetService).
  static void ExpectV2Lookup(const json& request, const std::string& name) {
    const std::string uri = request["url"];
    SCOPED_TRACE(uri);
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(PathOf(uri), "/v2/spaces/space-guid/service_instances");
    EXPECT_EQ(QueryOf(uri)["q"], "name:" + name);
  }

  /// Checks the dashboard's requests for `commands` runs of the two
  /// commands: a cookie fetch, then the command's POST with `token`, and
  /// none of them with the API's cookie.
  void ExpectDashboardRequests(std::size_t commands, const std::string& token) const {
    const std::vector<json> requests = dashboard_->Requests();
    ASSERT_EQ(requests.size(), 2 * commands);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      SCOPED_TRACE(requests[i].dump());
      EXPECT_EQ(requests[i]["method"], i % 2 == 0 ? "GET" : "POST");
      if (i % 2 == 1) {
        EXPECT_EQ(HeaderOf(requests[i], "Authorization"), token);
      }
      EXPECT_EQ(requests[i].dump().find(kApiCookie), std::string::npos);
    }
  }

  /// Runs both commands on the instance db: each logs what it did and
  /// prints nothing.
  void RunBothCommands() {
    const Finished prepare = Cf({"prepare-disaster-recovery", "db", kKey});
    EXPECT_EQ(prepare.status, 0) << prepare.err;
    EXPECT_EQ(prepare.out, "");
    EXPECT_EQ(Log(prepare.err), preparedLog());
    const Finished restore = Cf({"disaster-recovery-restore", "db", TestScenario().backup, kKey});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(restore.out, "");
    EXPECT_EQ(Log(restore.err), restoredLog());
  }

  /// Makes the CLI's token expired: it has to refresh it with the UAA
  /// before it may use it, and the Cloud Controller takes only the new one.
  void ExpireToken() { token_ = AccessToken("old", -std::chrono::minutes(10)); }

  /// On a foundation whose API lists every instance, whatever the name
  /// asked for, the CLI's lookup (v2) or the plugin's (v3) gets a list
  /// with db first: neither command may act on it for another name.
  void ExpectAnotherInstanceListedFirstIsNotTaken() {
    unfiltered_ = true;
    StartFoundation(token_);
    const Finished prepare = Cf({"prepare-disaster-recovery", "db-copy", kKey});
    EXPECT_EQ(prepare.status, 1);
    EXPECT_EQ(Log(prepare.err), "<time> Error: Failed to get service: Service instance db-copy not found\n");
    const Finished restore = Cf({"disaster-recovery-restore", "db-copy", TestScenario().backup, kKey});
    EXPECT_EQ(restore.status, 1);
    EXPECT_EQ(Log(restore.err), "<time> Error: Service instance db-copy not found\n");
    EXPECT_TRUE(dashboard_->Requests().empty());
  }

  std::string token_ = AccessToken("current", std::chrono::hours(1));
  std::string new_token_ = AccessToken("new", std::chrono::hours(1));
  const std::string refresh_ = "refresh-SECRET-1";
  const std::string new_refresh_ = "refresh-SECRET-2";
  std::unique_ptr<FakeDashboard> dashboard_;
  bool unfiltered_ = false;
  bool space_filter_ignored_ = false;  // the v3 list ignores space_guids
  bool login_expired_ = false;         // the UAA refuses the CLI's refresh token

 private:
  /// Two instances named db: one in another space, listed first, with a
  /// dashboard the test does not serve, and the one in the targeted space
  /// (dashboard /service-instances/abc); a user-provided one; and two of
  /// another space: shared-db, shared into the targeted one (dashboard
  /// /service-instances/abc), and stray-db.
  json CloudControllerConfig(const std::string& accepted) const {
    const json offering = {{"guid", "offering-guid"}, {"name", "trovask-db"}};
    const json elsewhere = {{"guid", "other-guid"},
                            {"name", "db"},
                            {"type", "managed"},
                            {"space_guid", "other-space-guid"},
                            {"dashboard_url", dashboard_->Url("/service-instances/other")},
                            {"plan", {{"guid", "large-guid"}, {"name", "large"}}},
                            {"offering", offering}};
    const json here = TestScenario().CloudController(dashboard_->Url()).at("instances").at(0);
    const json user_provided = {
        {"guid", "ups-guid"}, {"name", "creds"}, {"type", "user-provided"}, {"space_guid", "space-guid"}};
    json shared = here;
    shared.update({{"guid", "shared-guid"},
                   {"name", "shared-db"},
                   {"space_guid", "other-space-guid"},
                   {"shared_with", {"space-guid"}}});
    json stray = elsewhere;
    stray.update({{"guid", "stray-guid"}, {"name", "stray-db"}});
    return {{"tokens", {accepted}},
            {"v2", GetParam().v2},
            {"instances", {elsewhere, here, user_provided, shared, stray}},
            {"included_extra", true},
            {"unfiltered", unfiltered_},
            {"space_filter_ignored", space_filter_ignored_},
            {"set_cookie", kApiCookie + "; Path=/"},
            {"uaa",
             {{"refresh_token", login_expired_ ? "another-refresh-token" : refresh_},
              {"access_token", new_token_.substr(std::string("bearer ").size())},
              {"new_refresh_token", new_refresh_}}}};
  }

  /// The CLI's config: the stand-in targeted as API and UAA, logged in,
  /// org and space targeted. A foundation without v2 reports no v2 API
  /// version, so the CLI has none stored.
  void WriteCliConfig() const {
    std::filesystem::create_directories(dir_.path() / "home" / ".cf");
    std::filesystem::create_directories(dir_.path() / "plugins");
    const json config = {{"ConfigVersion", 4},
                         {"Target", cc_->Url()},
                         {"APIVersion", GetParam().v2 == "on" ? "2.150.0" : ""},
                         {"AuthorizationEndpoint", cc_->Url()},
                         {"UaaEndpoint", cc_->Url()},
                         {"DopplerEndPoint", ""},
                         {"RoutingAPIEndpoint", ""},
                         {"AccessToken", token_},
                         {"RefreshToken", refresh_},
                         {"UAAOAuthClient", "cf"},
                         {"UAAOAuthClientSecret", ""},
                         {"SSHOAuthClient", "ssh-proxy"},
                         {"OrganizationFields", {{"GUID", "org-guid"}, {"Name", "org"}}},
                         {"SpaceFields", {{"GUID", "space-guid"}, {"Name", "space"}, {"AllowSSH", false}}},
                         {"SSLDisabled", false}};
    dir_.Write("home/.cf/config.json", config.dump(2));
  }

  /// The file to install: the plugin itself or, when a Linux file runs
  /// under a runner (DRP_TEST_PLUGIN_RUNNER, such as an emulator), a script
  /// that starts it under that runner, as the CLI starts what it installed.
  std::string InstallableFile() const {
    if (testing_support::PluginRunner().empty() || CliPlatform::OfPlugin().windows())
      return testing_support::PluginProgram();
    std::string script = "#!/bin/sh\nexec";
    for (const std::string& word : testing_support::PluginCommand({})) script += " " + ShellQuoted(word);
    dir_.Write("plugin-under-runner", script + " \"$@\"\n");
    chmod(dir_.File("plugin-under-runner").c_str(), 0755);
    return dir_.File("plugin-under-runner");
  }

  std::vector<std::string> Secrets() const {
    std::vector<std::string> secrets = {kKey, refresh_, new_refresh_};
    for (const std::string& token : {token_, new_token_})
      secrets.insert(secrets.end(), {token, token.substr(std::string("bearer ").size())});
    return secrets;
  }

  std::filesystem::path cf_;
  TempDir dir_;
  std::unique_ptr<FakeCloudController> cc_;
  std::string bundle_;
};

// A foundation with the v2 API on: the CLI's GetService finds the instance
// and the plugin asks the API nothing itself.
class V2On : public RealCli {};

TEST_P(V2On, ThePluginIsListedWithItsCommandsAndUninstalls) {
  StartFoundation(token_);
  const Finished plugins = Cf({"plugins"});
  EXPECT_EQ(plugins.status, 0) << plugins.err;
  EXPECT_NE(plugins.out.find("prepare-disaster-recovery   Prepare disaster recovery for service instance"),
            std::string::npos)
      << plugins.out;
  EXPECT_NE(plugins.out.find("disaster-recovery-restore   Restore backup from disaster recovery to service instance"),
            std::string::npos)
      << plugins.out;
  const Finished help = Cf({"help", "prepare-disaster-recovery"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("prepare-disaster-recovery <service-instance> [<encryption_key>]"), std::string::npos)
      << help.out;
  const Finished uninstall = Cf({"uninstall-plugin", "Trovask-Disaster-Recovery-Plugin"});
  EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  EXPECT_EQ(Cf({"plugins"}).out.find("Trovask-Disaster-Recovery-Plugin"), std::string::npos);
  EXPECT_TRUE(ApiRequests().empty());
  EXPECT_TRUE(dashboard_->Requests().empty());
}

TEST_P(V2On, BothCommandsWorkOnTheCliLookupAlone) {
  StartFoundation(token_);
  RunBothCommands();
  const std::vector<json> requests = ApiRequests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t command = 0; command < 2; ++command) {
    ExpectV2Lookup(requests[2 * command], "db");
    EXPECT_EQ(requests[2 * command + 1]["url"], "/v2/services/offering-guid");
  }
  for (const json& request : requests) {
    EXPECT_EQ(HeaderOf(request, "Authorization"), token_);
    EXPECT_NE(PathOf(request["url"]).rfind("/v2/", 0), std::string::npos) << request.dump();
  }
  ExpectDashboardRequests(2, token_);
}

TEST_P(V2On, AnExpiredTokenIsRefreshedBeforeTheDashboardSeesIt) {
  ExpireToken();
  StartFoundation(new_token_);
  const Finished prepare = Cf({"prepare-disaster-recovery", "db", kKey});
  EXPECT_EQ(prepare.status, 0) << prepare.err;
  EXPECT_EQ(Log(prepare.err), preparedLog());
  const std::vector<json> requests = ApiRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["url"], "/oauth/token");
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(HeaderOf(requests[i], "Authorization"), new_token_);
  ExpectDashboardRequests(1, new_token_);
}

TEST_P(V2On, AnotherInstanceListedFirstIsNotTaken) { ExpectAnotherInstanceListedFirstIsNotTaken(); }

INSTANTIATE_TEST_SUITE_P(RealCli, V2On, ::testing::ValuesIn(EachCli({"on"})), SettingName);

// A foundation with the v2 API off, behind the router or the Cloud
// Controller's own 404: the CLI's GetService fails, and the plugin looks
// the instance up through v3 itself, with the CLI's token.
class V2Off : public RealCli {};

TEST_P(V2Off, BothCommandsWorkAsWithV2On) {
  StartFoundation(token_);
  RunBothCommands();
  const std::vector<json> requests = ApiRequests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t command = 0; command < 2; ++command) {
    SCOPED_TRACE(command);
    ExpectV2Lookup(requests[2 * command], "db");
    ExpectV3Lookup(requests[2 * command + 1], "db", token_);
  }
  ExpectDashboardRequests(2, token_);
}

TEST_P(V2Off, AnExpiredTokenIsRefreshedBeforeThePluginUsesIt) {
  ExpireToken();
  StartFoundation(new_token_);
  const Finished prepare = Cf({"prepare-disaster-recovery", "db", kKey});
  EXPECT_EQ(prepare.status, 0) << prepare.err;
  EXPECT_EQ(prepare.out, "");
  EXPECT_EQ(Log(prepare.err), preparedLog());
  const std::vector<json> requests = ApiRequests();
  ASSERT_EQ(requests.size(), 3u);
  // The CLI refreshes the token first, with the refresh grant of client cf.
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["url"], "/oauth/token");
  EXPECT_EQ(HeaderOf(requests[0], "Authorization"), "Basic Y2Y6");
  const std::map<std::string, std::string> form = QueryOf("?" + requests[0]["body"].get<std::string>());
  EXPECT_EQ(form.at("grant_type"), "refresh_token");
  EXPECT_EQ(form.at("refresh_token"), refresh_);
  ExpectV2Lookup(requests[1], "db");
  EXPECT_EQ(HeaderOf(requests[1], "Authorization"), new_token_);
  ExpectV3Lookup(requests[2], "db", new_token_);
  ExpectDashboardRequests(1, new_token_);
}

TEST_P(V2Off, AnUnknownNameIsNotFoundInTheTargetedSpace) {
  StartFoundation(token_);
  // Characters a query must carry encoded.
  const std::string name = "nosuch & co #1";
  const Finished prepare = Cf({"prepare-disaster-recovery", name, kKey});
  EXPECT_EQ(prepare.status, 1);
  EXPECT_EQ(prepare.out, "");
  EXPECT_EQ(Log(prepare.err), "<time> Error: Failed to get service: Service instance " + name + " not found\n");
  const Finished restore = Cf({"disaster-recovery-restore", name, TestScenario().backup, kKey});
  EXPECT_EQ(restore.status, 1);
  EXPECT_EQ(restore.out, "");
  EXPECT_EQ(Log(restore.err), "<time> Error: Service instance " + name + " not found\n");
  const std::vector<json> requests = ApiRequests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t command = 0; command < 2; ++command) {
    SCOPED_TRACE(command);
    ExpectV2Lookup(requests[2 * command], name);
    ExpectV3Lookup(requests[2 * command + 1], name, token_);
  }
  EXPECT_TRUE(dashboard_->Requests().empty());
}

TEST_P(V2Off, AnotherInstanceListedFirstIsNotTaken) { ExpectAnotherInstanceListedFirstIsNotTaken(); }

// The v3 lookup lists an instance with its own space: one of another space
// is taken only where its shared spaces, asked in one request more, name
// the targeted space.
TEST_P(V2Off, AnInstanceSharedIntoTheSpaceIsFoundInOneRequestMore) {
  StartFoundation(token_);
  const Finished prepare = Cf({"prepare-disaster-recovery", "shared-db", kKey});
  EXPECT_EQ(prepare.status, 0) << prepare.err;
  EXPECT_EQ(Log(prepare.err), preparedLog());
  const std::vector<json> requests = ApiRequests();
  ASSERT_EQ(requests.size(), 3u);
  ExpectV2Lookup(requests[0], "shared-db");
  ExpectV3Lookup(requests[1], "shared-db", token_);
  EXPECT_EQ(requests[2]["url"], "/v3/service_instances/shared-guid/relationships/shared_spaces");
  EXPECT_EQ(HeaderOf(requests[2], "Authorization"), token_);
  EXPECT_FALSE(requests[2]["headers"].contains("Cookie")) << requests[2].dump();
  ExpectDashboardRequests(1, token_);
}

TEST_P(V2Off, AnInstanceOfAnotherSpaceIsNotFoundWhereTheApiIgnoresItsFilter) {
  space_filter_ignored_ = true;
  StartFoundation(token_);
  const Finished restore = Cf({"disaster-recovery-restore", "stray-db", "3f2a", kKey});
  EXPECT_EQ(restore.status, 1);
  EXPECT_EQ(Log(restore.err), "<time> Error: Service instance stray-db not found\n");
  const std::vector<json> requests = ApiRequests();
  ASSERT_EQ(requests.size(), 3u);
  ExpectV3Lookup(requests[1], "stray-db", token_);
  EXPECT_EQ(requests[2]["url"], "/v3/service_instances/stray-guid/relationships/shared_spaces");
}

// A login that has expired in full: the UAA refuses the refresh token too.
// The command ends in one error entry with the CLI's words, and neither
// the API's instance list nor the dashboard is asked.
TEST_P(V2Off, AnExpiredLoginEndsInOneErrorEntry) {
  ExpireToken();
  login_expired_ = true;
  StartFoundation(new_token_);
  const std::string expired =
      "Authentication has expired.  Please log back in to re-authenticate.\n\nTIP: Use `cf login -a <endpoint> -u "
      "<user> -o "
      "<org> -s <space>` to log back in and re-authenticate.";
  const Finished prepare = Cf({"prepare-disaster-recovery", "db", kKey});
  EXPECT_EQ(prepare.status, 1);
  EXPECT_EQ(prepare.out, "");
  EXPECT_EQ(Log(prepare.err), "<time> Error: Failed to get service: " + expired + "\n");
  const Finished restore = Cf({"disaster-recovery-restore", "db", "3f2a", kKey});
  EXPECT_EQ(restore.status, 1);
  EXPECT_EQ(restore.out, "");
  EXPECT_EQ(Log(restore.err), "<time> Error: " + expired + "\n");
  for (const json& request : ApiRequests()) EXPECT_EQ(PathOf(request["url"]), "/oauth/token");
  EXPECT_TRUE(dashboard_->Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(RealCli, V2Off, ::testing::ValuesIn(EachCli({"router-404", "cc-404"})), SettingName);

}  // namespace
