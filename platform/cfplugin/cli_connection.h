// What a plugin may ask the CLI while a command runs.
//
// The interface lets command handlers be tested against an in-memory CLI;
// RpcCliConnection is the real one. Errors are returned to the caller with
// the CLI's own message and never printed here.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/cfplugin/models.h"
#include "platform/cfplugin/rpc_client.h"

namespace cfplugin {

class CliConnection {
 public:
  virtual ~CliConnection() = default;

  /// The service instance of that name in the targeted space.
  virtual base::Result<ServiceModel> GetService(std::string_view name) = 0;
  /// The user's current access token, refreshed by the CLI when needed,
  /// with its scheme ("bearer ...").
  virtual base::Result<std::string> AccessToken() = 0;
  /// Whether the user targeted the API with --skip-ssl-validation.
  virtual base::Result<bool> IsSSLDisabled() = 0;
  /// The targeted API's address as the user gave it, such as
  /// "https://api.example.com"; empty when none is targeted.
  virtual base::Result<std::string> ApiEndpoint() = 0;
  /// The targeted space; its fields are empty when none is targeted.
  virtual base::Result<Space> GetCurrentSpace() = 0;
};

/// The CLI's plugin service, reached over one connection that carries all
/// the calls.
class RpcCliConnection : public CliConnection {
 public:
  explicit RpcCliConnection(LoopbackConnection connection) : rpc_(std::move(connection)) {}

  base::Result<ServiceModel> GetService(std::string_view name) override;
  base::Result<std::string> AccessToken() override;
  base::Result<bool> IsSSLDisabled() override;
  base::Result<std::string> ApiEndpoint() override;
  base::Result<Space> GetCurrentSpace() override;
  /// Hands the metadata to the CLI; true when the CLI stored it.
  base::Result<bool> SetPluginMetadata(const PluginMetadata& metadata);

 private:
  template <class Argument, class Reply>
  base::Result<Reply> Call(std::string_view method, const Argument& argument);

  RpcClient rpc_;
};

}  // namespace cfplugin
