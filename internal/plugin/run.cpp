#include "internal/plugin/recovery_plugin.h"
#include "internal/plugin/traced_cli.h"
#include "platform/base/environment.h"

namespace plugin {
namespace {

// <service-instance> here, <instance-name> there: the published wording,
// kept as written.
constexpr std::string_view kPrepareUsage =
    "Parameter <service-instance> must be provided when preparing disaster recovery!";
constexpr std::string_view kRestoreUsage =
    "Parameters <instance-name> <backup-guid> and <encryption-key> must be provided when restoring a backup from "
    "disaster recovery!";

}  // namespace

int RecoveryPlugin::Run(cfplugin::CliConnection& cli, const std::vector<std::string>& args) {
  if (args.empty()) return 0;
  TracedCli connection(cli, trace_, redactor_);
  const std::string& command = args[0];
  // The key's argument wins; without it, the key kept out of the command
  // line (and so out of shell histories and the process list), if set.
  const auto key = [&](std::size_t at) -> std::optional<std::string> {
    if (args.size() > at) return args[at];
    std::string from_environment = base::EnvironmentVariable(kEncryptionKeyVariable);
    if (from_environment.empty()) return std::nullopt;
    return from_environment;
  };

  base::Result<std::string> outcome = std::string();
  if (command == kPrepareCommand) {
    if (args.size() < 2) {
      logger_.Error(kPrepareUsage);
      return 1;
    }
    // A missing key is the empty string; arguments after it are ignored.
    const std::string encryption_key = key(2).value_or("");
    if (redactor_ != nullptr) redactor_->Add(encryption_key);
    outcome = Prepare(connection, args[1], encryption_key);
  } else if (command == kRestoreCommand) {
    const std::optional<std::string> encryption_key = key(3);
    if (args.size() < 3 || !encryption_key) {
      logger_.Error(kRestoreUsage);
      return 1;
    }
    if (redactor_ != nullptr) redactor_->Add(*encryption_key);
    outcome = Restore(connection, args[1], args[2], *encryption_key);
  } else {
    return 0;
  }

  if (!outcome) {
    logger_.Error(outcome.error().message());
    return 1;
  }
  // A result that did not reach its reader (a full disk under 2>file) is
  // no success: the backup's GUID may be in it.
  return logger_.Print({*outcome}) ? 0 : 1;
}

}  // namespace plugin
