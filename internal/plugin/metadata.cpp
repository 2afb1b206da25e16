#include "internal/plugin/recovery_plugin.h"
#include "internal/version/version.h"

namespace plugin {

cfplugin::VersionType pluginVersion() {
  return {version::ParseVersionString(version::MajorVersion), version::ParseVersionString(version::MinorVersion),
          version::ParseVersionString(version::PatchVersion)};
}

cfplugin::PluginMetadata RecoveryPlugin::GetMetadata() const {
  cfplugin::PluginMetadata metadata;
  metadata.Name = kPluginName;
  metadata.Version = pluginVersion();
  // No minimum CLI version, so the CLI makes no version check before a
  // command runs.
  metadata.LibraryVersion = {0, 0, 0};
  metadata.MinCliVersion = {0, 0, 0};
  // The two usages spell the key's placeholder differently, <encryption_key>
  // and <encryption-key>: the published wording, which users and their
  // scripts may match, so each stays as written.
  metadata.Commands = {
      {std::string(kPrepareCommand),
       "",
       "Prepare disaster recovery for service instance",
       {"prepare-disaster-recovery <service-instance> [<encryption_key>]", {}}},
      {std::string(kRestoreCommand),
       "",
       "Restore backup from disaster recovery to service instance",
       {"disaster-recovery-restore <service-instance> <backup-guid> <encryption-key>", {}}},
  };
  return metadata;
}

}  // namespace plugin
