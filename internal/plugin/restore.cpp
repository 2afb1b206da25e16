#include "internal/disasterrecovery/client.h"
#include "internal/plugin/recovery_plugin.h"

namespace plugin {

// Errors pass through unchanged: the user sees the CLI's or the dashboard
// client's own message.
base::Result<std::string> RecoveryPlugin::Restore(cfplugin::CliConnection& connection, const std::string& instance,
                                                  const std::string& backup_guid, const std::string& encryption_key) {
  TRY_ASSIGN(const cfplugin::ServiceModel service, connection.GetService(instance));
  TRY_ASSIGN(const std::string token, connection.AccessToken());
  const auto security = disasterrecovery::SecurityFromCli(connection.IsSSLDisabled());
  return disasterrecovery::RestoreDisasterRecovery(service.DashboardUrl, token, backup_guid, encryption_key, Client,
                                                   security);
}

}  // namespace plugin
