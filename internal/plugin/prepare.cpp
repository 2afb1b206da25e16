
/*
 * Looks up the service instance, has its dashboard prepare a backup and turns the answer into the
 * record the command prints. The steps depend on each other: the dashboard call needs the URL from
 * the lookup and the token from the CLI. A failing step ends the handler with its own context put
 * before the cause.
 */
#include "internal/disasterrecovery/dashboard_api.h"
#include "internal/plugin/recovery_plugin.h"
#include "internal/plugin/memoising_cli.h"
#include "internal/plugin/response_json.h"
#include "internal/plugin/service_lookup.h"
#include "platform/json/writer.h"

namespace plugin {

base::Result<std::string> RecoveryPlugin::Prepare(cfplugin::CliConnection& connection, const std::string& instance,
                                                  const std::string& encryption_key) {
  // The lookup and the steps below ask through this one wrapper, so a token fetched during the
  // lookup is used again.
  MemoisingCli cli(connection);
  auto service = FindService(cli, instance, Client);
  if (!service) return base::Error::Wrap("Failed to get service: ", std::move(service).error());
  // Refers into service, which therefore has to stay alive and unchanged until the dashboard call.
  const std::string& dashboard_url = service->DashboardUrl;

  auto token = cli.AccessToken();
  if (!token) return base::Error::Wrap("Failed to get access token: ", std::move(token).error());

  auto body =
      disasterrecovery::PrepareDisasterRecovery(dashboard_url, *token, encryption_key, Client, VerifyCertificates(cli));
  if (!body) return base::Error::Wrap("Failed to prepare disaster recovery: ", std::move(body).error());

  auto response = ReadResponseJSON(*body);
  if (!response) {
    base::Error error = base::Error::Wrap("Failed to json unmarshal the internal response from disaster recovery: ",
                                          std::move(response).error());
    // The dashboard made the backup all the same: its GUID must not be lost.
    if (const std::string guid = ReadBackupGUID(*body); !guid.empty())
      return base::Error(error.message() + " (the response names the backup " + json::Quote(guid) + ")");
    return error;
  }
  // Only the backup's GUID is taken from the dashboard; no key is ever shown.
  response->Service = service->ServiceOffering.Name;
  response->Plan = service->ServicePlan.Name;
  // Must come before the writer, which prints this field as it stands.
  response->EncryptionKey = "--redacted--";
  return WriteResponseJSON(*response);
}

}  // namespace plugin
