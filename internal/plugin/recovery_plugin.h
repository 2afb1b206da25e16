// The plugin object the CLI's plugin interface drives: its metadata, the
// dispatch of an invocation and the two command handlers.
//
// Each handler asks the CLI for the service instance and the access token,
// hands them to the dashboard client and shapes the response. Run is the one
// place that turns a handler's outcome into a log entry on the standard
// error stream and an exit status; an error entry hides the run's secrets,
// a result is printed as the handler made it.
#pragma once

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/logger.h"
#include "platform/cfplugin/plugin.h"
#include "platform/http/client.h"
#include "platform/trace/trace.h"

namespace plugin {

inline constexpr std::string_view kPluginName = "Trovask-Disaster-Recovery-Plugin";
inline constexpr std::string_view kPrepareCommand = "prepare-disaster-recovery";
inline constexpr std::string_view kRestoreCommand = "disaster-recovery-restore";
/// Where both commands take the encryption key from when its argument is
/// left out.
inline constexpr const char* kEncryptionKeyVariable = "DR_ENCRYPTION_KEY";

/// The version from the build-time strings.
cfplugin::VersionType pluginVersion();

class RecoveryPlugin : public cfplugin::Plugin {
 public:
  /// `redactor`, if given, is the run's, with which `logger` scrubs its
  /// error entries: the token and the key are added to it. `trace`, if
  /// given, receives the CLI queries, by method and outcome.
  explicit RecoveryPlugin(http::Client& client, base::Logger logger = base::Logger(),
                          trace::Redactor* redactor = nullptr, trace::Trace* trace = nullptr)
      : Client(client), logger_(logger), redactor_(redactor), trace_(trace) {}

  cfplugin::PluginMetadata GetMetadata() const override;
  /// Returns 0 after a successful command or a command name that is neither
  /// of the two, 1 after any reported failure.
  int Run(cfplugin::CliConnection& connection, const std::vector<std::string>& args) override;

  /// Prepares disaster recovery for the instance and returns the indented
  /// record of the backup. Certificates are verified unless the user told
  /// the CLI to skip SSL validation.
  base::Result<std::string> Prepare(cfplugin::CliConnection& connection, const std::string& instance,
                                    const std::string& encryption_key);
  /// Restores a backup into the instance and returns the dashboard's response
  /// as it came.
  base::Result<std::string> Restore(cfplugin::CliConnection& connection, const std::string& instance,
                                    const std::string& backup_guid, const std::string& encryption_key);

  /// The shared HTTP client of the process. A public member named as a
  /// type is, unlike this code's members: the name is the plugin's
  /// published one, kept as it is.
  http::Client& Client;

 private:
  base::Logger logger_;
  trace::Redactor* redactor_;
  trace::Trace* trace_;
};

}  // namespace plugin
