#include "test/support/plugin_run.h"

#include "test/support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {

// The token without its scheme is listed too, since output showing just that part would not
// contain the full string.
std::vector<std::string> TestSecrets() { return {kToken, kToken.substr(std::string("bearer ").size()), kKey}; }

void ExpectNoSecrets(const Finished& run, const std::string& trace, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    EXPECT_EQ(run.out.find(secret), std::string::npos) << "standard output shows " << secret << ":\n" << run.out;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << "standard error shows " << secret << ":\n" << run.err;
    EXPECT_EQ(trace.find(secret), std::string::npos) << "the trace file shows " << secret << ":\n" << trace;
  }
}

std::string PluginProgram() {
  const char* other = std::getenv("DRP_TEST_PLUGIN");
  // An empty variable counts as unset.
  return other != nullptr && *other != '\0' ? other : DRP_PLUGIN;
}

std::vector<std::string> PluginRunner() {
  const char* runner = std::getenv("DRP_TEST_PLUGIN_RUNNER");
  std::istringstream words(runner == nullptr ? "" : runner);
  // Splits at whitespace without regard to quotes; an unset or blank variable gives no words, and
  // the plugin is then started directly.
  return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

std::vector<std::string> PluginCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command = PluginRunner();
  command.push_back(PluginProgram());
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

nlohmann::json Service(const std::string& dashboard_url) {
  return {{"Guid", "guid-1"},
          {"Name", "db"},
          {"DashboardUrl", dashboard_url},
          {"ServiceOffering", {{"Name", "postgres & more"}}},
          {"ServicePlan", {{"Name", "small"}}}};
}

PluginHarness::PluginHarness(nlohmann::json routes, std::string certificate)
    : dashboard_(DashboardOptions{std::move(routes), std::move(certificate)}) {
  cli_config_ = {{"services", {{"db", Service(dashboard_.Url("/service-instances/abc"))}}}, {"token", kToken}};
}

std::vector<std::string> PluginHarness::CliCommand(const std::vector<std::string>& args, const std::string& plugin) {
  // Written anew for each command, so a test may change cli_config_ between runs.
  dir_.Write("cli.json", cli_config_.dump());
  std::vector<std::string> argv = {PeersProgram(),        "cli",     "-config",
                                   dir_.File("cli.json"), "-record", dir_.File("cli.jsonl")};
  // The runner is for the plugin under test; other programs run as they are.
  if (plugin == PluginProgram()) {
    std::string runner;
    // Joins the words with single spaces into one argument, which is empty if no runner is set.
    for (const std::string& word : PluginRunner()) runner += (runner.empty() ? "" : " ") + word;
    argv.insert(argv.end(), {"-runner", runner});
  }
  argv.push_back(plugin);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Finished PluginHarness::RunPlugin(const std::vector<std::string>& args, Environment environment,
                                  const std::string& plugin) {
  // try_emplace leaves a caller's own entry alone. The nullopt for CF_TRACE removes an inherited
  // value, which would otherwise reach the plugin unasked.
  environment.try_emplace("SSL_CERT_FILE", dashboard_.CaFile());
  environment.try_emplace("CF_TRACE", std::nullopt);
  Finished run = testing_support::Run(CliCommand(args, plugin), environment);
  std::string trace;
  // Only a trace file is read back: a FIFO or a device is not.
  if (const auto& path = environment["CF_TRACE"]; path && std::filesystem::is_regular_file(*path)) {
    trace = ReadFile(*path);
  }
  ExpectNoSecrets(run, trace, TestSecrets());
  return run;
}

std::vector<nlohmann::json> PluginHarness::CliCalls() const {
  std::vector<nlohmann::json> calls;
  // The vector is a temporary that lives as long as this loop, so its elements can be moved out.
  for (nlohmann::json& record : ReadRecords(dir_.File("cli.jsonl")))
    if (record.contains("method")) calls.push_back(std::move(record));
  return calls;
}

long PluginHarness::PluginPeakKib() const {
  // Each plugin_exit record overwrites the value, so the last one wins; without such a record it
  // stays 0.
  long peak = 0;
  for (const nlohmann::json& record : ReadRecords(dir_.File("cli.jsonl")))
    if (record.value("event", "") == "plugin_exit") peak = record["max_rss_kib"];
  return peak;
}

}  // namespace testing_support
