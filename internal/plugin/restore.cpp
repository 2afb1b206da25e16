#include "internal/disasterrecovery/dashboard_api.h"
#include "internal/plugin/memoising_cli.h"
#include "internal/plugin/recovery_plugin.h"
#include "internal/plugin/service_lookup.h"

namespace plugin {

// Errors pass through unchanged: the user sees the CLI's or the dashboard
// client's own message.
base::Result<std::string> RecoveryPlugin::Restore(cfplugin::CliConnection& connection, const std::string& instance,
                                                  const std::string& backup_guid, const std::string& encryption_key) {
  MemoisingCli cli(connection);
  TRY_ASSIGN(const cfplugin::ServiceModel service, FindService(cli, instance, Client));
  TRY_ASSIGN(const std::string token, cli.AccessToken());
  return disasterrecovery::RestoreDisasterRecovery(service.DashboardUrl, token, backup_guid, encryption_key, Client,
                                                   VerifyCertificates(cli));
}

}  // namespace plugin
