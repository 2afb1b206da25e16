/*
 * Turns each question to the CLI into one remote call. The public methods choose the method name,
 * the argument and the reply type; the private template makes the exchange over the one rpc_
 * client.
 */
#include "platform/cfplugin/cli_connection.h"

namespace cfplugin {

// Callers name both types, since Reply cannot be deduced from the arguments.
template <class Argument, class Reply>
base::Result<Reply> RpcCliConnection::Call(std::string_view method, const Argument& argument) {
  Reply reply{};
  // TRY returns a failed call's error from here, so the reply is handed on only after success.
  TRY(rpc_.Call(method, argument, reply));
  return reply;
}

base::Result<ServiceModel> RpcCliConnection::GetService(std::string_view name) {
  return Call<std::string, ServiceModel>("CliRpcCmd.GetService", std::string(name));
}

base::Result<std::string> RpcCliConnection::AccessToken() {
  return Call<std::string, std::string>("CliRpcCmd.AccessToken", std::string());
}

base::Result<bool> RpcCliConnection::IsSSLDisabled() {
  return Call<std::string, bool>("CliRpcCmd.IsSSLDisabled", std::string());
}

base::Result<std::string> RpcCliConnection::ApiEndpoint() {
  return Call<std::string, std::string>("CliRpcCmd.ApiEndpoint", std::string());
}

base::Result<Space> RpcCliConnection::GetCurrentSpace() {
  return Call<std::string, Space>("CliRpcCmd.GetCurrentSpace", std::string());
}

base::Result<bool> RpcCliConnection::SetPluginMetadata(const PluginMetadata& metadata) {
  return Call<PluginMetadata, bool>("CliRpcCmd.SetPluginMetadata", metadata);
}

}  // namespace cfplugin
