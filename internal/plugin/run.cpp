#include "internal/plugin/recovery_plugin.h"
#include "internal/plugin/traced_cli.h"

namespace plugin {
namespace {

constexpr std::string_view kPrepareUsage =
    "Parameter <service-instance> must be provided when preparing disaster recovery!";
constexpr std::string_view kRestoreUsage =
    "Parameters <instance-name> <backup-guid> and <encryption-key> must be provided when restoring a backup from "
    "disaster recovery!";

}  // namespace

int RecoveryPlugin::Run(cfplugin::CliConnection& cli, const std::vector<std::string>& args) {
  if (args.empty()) return 0;
  std::optional<TracedCli> traced;
  if (trace_ != nullptr) traced.emplace(cli, *trace_);
  cfplugin::CliConnection& connection = traced ? *traced : cli;
  const std::string& command = args[0];

  base::Result<std::string> outcome = std::string();
  if (command == kPrepareCommand) {
    if (args.size() < 2) {
      logger_.Print({"Error:", kPrepareUsage});
      return 1;
    }
    // A missing key is the empty text; arguments after it are ignored.
    outcome = Prepare(connection, args[1], args.size() > 2 ? args[2] : std::string());
  } else if (command == kRestoreCommand) {
    if (args.size() < 4) {
      logger_.Print({"Error:", kRestoreUsage});
      return 1;
    }
    outcome = Restore(connection, args[1], args[2], args[3]);
  } else {
    return 0;
  }

  if (!outcome) {
    logger_.Print({"Error:", outcome.error().message()});
    return 1;
  }
  logger_.Print({*outcome});
  return 0;
}

}  // namespace plugin
