// The plugin side of the CLI's plugin protocol: what a plugin implements,
// and the start operation that connects it to the CLI.
//
// The CLI runs a plugin as `PLUGIN PORT SendMetadata` to install it,
// `PLUGIN PORT COMMAND ARGS...` to run one of its commands and
// `PLUGIN PORT CLI-MESSAGE-UNINSTALL` before removing it, and serves the
// plugin's calls on 127.0.0.1:PORT meanwhile.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cfplugin/cli_connection.h"
#include "platform/cfplugin/models.h"

namespace cfplugin {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() const = 0;
  /// Runs one invocation: `args` holds the command name, then its
  /// arguments. Returns the process's exit status.
  virtual int Run(CliConnection& connection, const std::vector<std::string>& args) = 0;
};

/// Serves one start of the plugin by the CLI, given the whole command line
/// (program first), and returns the exit status. The protocol's own
/// failures (started by hand, the CLI unreachable, the metadata refused) it
/// prints to `console`, the standard output, and gives status 1; a
/// command's outcome is the plugin's Run to report.
int Start(Plugin& plugin, const std::vector<std::string>& command_line, std::FILE* console);

}  // namespace cfplugin
