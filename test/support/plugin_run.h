// Runs the built plugin the way the cf CLI does: started by the CLI
// stand-in with the port of its plugin service, against a local HTTPS
// dashboard. Every run is checked for the test's secrets in what it
// printed and in its trace file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/support/log.h"
#include "test/support/peer_processes.h"
#include "test/support/scenario.h"

namespace testing_support {

inline const std::string kToken = "bearer tok-SECRET-4711";
inline const std::string kKey = "key-SECRET-0815";

/// The secrets no run may show: the token, with and without its scheme,
/// and the encryption key.
std::vector<std::string> TestSecrets();

/// Fails the test for each secret found in what a run printed or traced.
void ExpectNoSecrets(const Finished& run, const std::string& trace, const std::vector<std::string>& secrets);

/// The plugin the whole-process tests run: the one built here, or the file
/// named by DRP_TEST_PLUGIN (such as a cross-built one).
std::string PluginProgram();

/// The command words that run PluginProgram(): DRP_TEST_PLUGIN_RUNNER's
/// words (a program's path and its options, such as
/// "/usr/bin/qemu-aarch64-static"), if set, in front of it.
std::vector<std::string> PluginRunner();

/// The command line running PluginProgram() with `args`, runner included.
std::vector<std::string> PluginCommand(const std::vector<std::string>& args);

/// A service record as the CLI stand-in answers it.
nlohmann::json Service(const std::string& dashboard_url);

/// A CLI stand-in and a dashboard, and the plugin run between them.
class PluginHarness {
 public:
  explicit PluginHarness(nlohmann::json routes = {}, std::string certificate = "good");

  /// Runs the plugin with `args` and the environment given (SSL_CERT_FILE
  /// names the dashboard's CA unless set here).
  Finished RunPlugin(const std::vector<std::string>& args, Environment environment = {},
                     const std::string& plugin = PluginProgram());

  /// The command line of the CLI stand-in that runs `plugin` with `args`,
  /// its answers written from cli_config_.
  std::vector<std::string> CliCommand(const std::vector<std::string>& args,
                                      const std::string& plugin = PluginProgram());

  /// The calls the CLI stand-in received, in order.
  std::vector<nlohmann::json> CliCalls() const;

  /// The peak RSS of the plugin's last run, in KiB, as the CLI stand-in
  /// that started it saw it: no less than the stand-in's own.
  long PluginPeakKib() const;

  TempDir dir_;
  FakeDashboard dashboard_;
  nlohmann::json cli_config_;
};

class PluginRun : public ::testing::Test, public PluginHarness {
 protected:
  using PluginHarness::PluginHarness;
};

}  // namespace testing_support
