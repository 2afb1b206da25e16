// A CLI connection that keeps the access token it answers among the run's
// secrets and, with a trace, traces each query by its method and outcome
// only: the answers carry the user's token, which a trace must not show.
#pragma once

#include "platform/cfplugin/cli_connection.h"
#include "platform/trace/trace.h"

namespace plugin {

class TracedCli : public cfplugin::CliConnection {
 public:
  /// Either of `trace` and `redactor` may be null.
  TracedCli(cfplugin::CliConnection& cli, trace::Trace* trace, trace::Redactor* redactor)
      : cli_(cli), trace_(trace), redactor_(redactor) {}

  base::Result<cfplugin::ServiceModel> GetService(std::string_view name) override {
    return Traced("CliRpcCmd.GetService", cli_.GetService(name));
  }
  base::Result<std::string> AccessToken() override {
    auto token = cli_.AccessToken();
    if (token && redactor_ != nullptr) redactor_->Add(*token, trace::SecretKind::kToken);
    return Traced("CliRpcCmd.AccessToken", std::move(token));
  }
  base::Result<bool> IsSSLDisabled() override { return Traced("CliRpcCmd.IsSSLDisabled", cli_.IsSSLDisabled()); }
  base::Result<std::string> ApiEndpoint() override { return Traced("CliRpcCmd.ApiEndpoint", cli_.ApiEndpoint()); }
  base::Result<cfplugin::Space> GetCurrentSpace() override {
    return Traced("CliRpcCmd.GetCurrentSpace", cli_.GetCurrentSpace());
  }

 private:
  template <class T>
  base::Result<T> Traced(std::string_view method, base::Result<T> outcome) {
    if (trace_ != nullptr) trace_->Block("RPC", std::string(method) + (outcome ? ": succeeded" : ": failed"));
    return outcome;
  }

  cfplugin::CliConnection& cli_;
  trace::Trace* trace_;
  trace::Redactor* redactor_;
};

}  // namespace plugin
