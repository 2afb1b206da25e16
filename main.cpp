// The plugin's entry: one process serves one request of the cf CLI.
#include "internal/plugin/recovery_plugin.h"
#include "platform/base/command_line.h"
#include "platform/cfplugin/plugin.h"
#include "platform/http/curl_client.h"

int main(int argc, char** argv) {
  base::UseBinaryStandardStreams();
  const cfplugin::VersionType version = plugin::pluginVersion();
  http::CurlClientOptions options;
  options.user_agent = std::string(plugin::kPluginName) + "/" + std::to_string(version.Major) + "." +
                       std::to_string(version.Minor) + "." + std::to_string(version.Build);
  http::CurlClient client(options);
  plugin::RecoveryPlugin recovery(client);
  return cfplugin::Start(recovery, base::CommandLine(argc, argv), stdout);
}
