// The plugin's entry: one process serves one request of the cf CLI.
#include <iostream>

#include "internal/plugin/recovery_plugin.h"
#include "platform/cfplugin/plugin.h"
#include "platform/http/curl_client.h"

int main(int argc, char** argv) {
  const cfplugin::VersionType version = plugin::pluginVersion();
  http::CurlClientOptions options;
  options.user_agent = std::string(plugin::kPluginName) + "/" + std::to_string(version.Major) + "." +
                       std::to_string(version.Minor) + "." + std::to_string(version.Build);
  http::CurlClient client(options);
  plugin::RecoveryPlugin recovery(client);
  return cfplugin::Start(recovery, std::vector<std::string>(argv, argv + argc), std::cout);
}
