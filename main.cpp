// The plugin's entry: one process serves one request of the cf CLI.
#include "internal/plugin/recovery_plugin.h"
#include "platform/base/broken_pipes.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/cfplugin/plugin.h"
#include "platform/http/curl_client.h"
#include "platform/trace/trace.h"

int main(int argc, char** argv) {
  base::UseBinaryStandardStreams();
  // A trace, log or CLI reader that has gone must not end the command, which
  // may have sent its request already: the write fails and is dealt with.
  base::IgnoreBrokenPipes();
  // What the run meets that nobody may see (the token, the key, cookies, a
  // proxy's password), hidden in the trace and in error and warning entries.
  trace::Redactor redactor;
  const base::Logger logger = trace::ScrubbingLog(redactor);
  // CF_TRACE as the CLI reads it; a trace that cannot be opened is worth a
  // warning, not the command.
  auto trace = trace::Trace::Open(base::EnvironmentVariable("CF_TRACE"), redactor);
  if (!trace) logger.Warning("CF_TRACE: " + trace.error().message() + "; going on without a trace");
  trace::Trace* tracing = trace ? trace->get() : nullptr;

  const cfplugin::VersionType version = plugin::pluginVersion();
  http::CurlClientOptions options;
  options.user_agent = std::string(plugin::kPluginName) + "/" + std::to_string(version.Major) + "." +
                       std::to_string(version.Minor) + "." + std::to_string(version.Build);
  options.trace = tracing;
  options.redactor = &redactor;
  http::CurlClient client(options);
  plugin::RecoveryPlugin recovery(client, logger, &redactor, tracing);
  return cfplugin::Start(recovery, base::CommandLine(argc, argv), stdout);
}
