// The plugin with a careless debugging aid: it prints every request it
// sends, token and body included. The secrets check of the whole-process
// tests must catch it.
#include <cstdio>

#include "internal/plugin/recovery_plugin.h"
#include "platform/base/command_line.h"
#include "platform/http/curl_client.h"

namespace {

class PrintingClient : public http::Client {
 public:
  explicit PrintingClient(http::Client& inner) : inner_(inner) {}
  http::Outcome Do(http::Request request) override {
    std::fprintf(stderr, "debug: %s %s %s %s\n", request.method.c_str(), request.url.c_str(),
                 std::string(request.headers.Get("Authorization").value_or("")).c_str(),
                 request.body ? request.body->bytes.c_str() : "");
    return inner_.Do(std::move(request));
  }

 private:
  http::Client& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  http::CurlClientOptions options;
  options.user_agent = "leaky";
  http::CurlClient curl(options);
  PrintingClient client(curl);
  plugin::RecoveryPlugin recovery(client);
  return cfplugin::Start(recovery, base::CommandLine(argc, argv), stdout);
}
