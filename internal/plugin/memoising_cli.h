// A CLI connection that asks the CLI each of its questions about the user
// once and answers later asks from memory, and the one reading of the
// CLI's certificate setting.
//
// A handler whose instance was found through the API has asked for the
// token and the certificate setting already; asking again would cost a
// round trip, and a token refresh each time the CLI finds it old.
#pragma once

#include <optional>

#include "platform/cfplugin/cli_connection.h"

namespace plugin {

class MemoisingCli : public cfplugin::CliConnection {
 public:
  explicit MemoisingCli(cfplugin::CliConnection& cli) : cli_(cli) {}

  base::Result<cfplugin::ServiceModel> GetService(std::string_view name) override { return cli_.GetService(name); }
  base::Result<std::string> AccessToken() override {
    if (!token_) token_.emplace(cli_.AccessToken());
    return *token_;
  }
  base::Result<bool> IsSSLDisabled() override {
    if (!ssl_disabled_) ssl_disabled_.emplace(cli_.IsSSLDisabled());
    return *ssl_disabled_;
  }
  base::Result<std::string> ApiEndpoint() override { return cli_.ApiEndpoint(); }
  base::Result<cfplugin::Space> GetCurrentSpace() override { return cli_.GetCurrentSpace(); }

 private:
  cfplugin::CliConnection& cli_;
  std::optional<base::Result<std::string>> token_;
  std::optional<base::Result<bool>> ssl_disabled_;
};

/// Whether the certificates of the API and of the dashboards are verified:
/// unless the CLI answers plainly that the user targeted the API with
/// --skip-ssl-validation (IsSSLDisabled); an error keeps them verified.
inline bool VerifyCertificates(cfplugin::CliConnection& cli) {
  const base::Result<bool> ssl_disabled = cli.IsSSLDisabled();
  return !(ssl_disabled.ok() && *ssl_disabled);
}

}  // namespace plugin
