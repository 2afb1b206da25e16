/*
 * Runs a plugin from its command line: element 1 is the CLI's port, and what follows is the
 * command. Start parses the port, dials it and wraps the connection for the calls to the CLI. It
 * then either registers the plugin's metadata or hands over to Plugin::Run, whose result it
 * returns.
 */
#include <charconv>
#include <chrono>
#include <thread>

#include "platform/cfplugin/plugin.h"

namespace cfplugin {
namespace {

constexpr int kDialAttempts = 5;
constexpr auto kDialPause = std::chrono::milliseconds(200);

base::Result<std::uint16_t> parsePort(const std::string& text) {
  unsigned value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "80x" stops early at the x, and "70000" fits an unsigned but no
  // port.
  if (failure != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    return base::Error("dial tcp: address 127.0.0.1:" + text + ": invalid port");
  return static_cast<std::uint16_t>(value);
}

// The CLI may still be starting its service: try a few times before giving up.
base::Result<LoopbackConnection> dialWithRetries(std::uint16_t port) {
  for (int attempt = 1;; ++attempt) {
    auto connection = LoopbackConnection::Dial(port);
    // The fifth failure is returned without a pause, so the pauses add at most 4 x 200 ms.
    if (connection || attempt == kDialAttempts) return connection;
    std::this_thread::sleep_for(kDialPause);
  }
}

}  // namespace

int Start(Plugin& plugin, const std::vector<std::string>& command_line, std::FILE* console) {
  const auto say = [console](const std::string& line) {
    std::fputs((line + '\n').c_str(), console);
    std::fflush(console);
  };
  if (command_line.size() < 2) {
    say("This cf CLI plugin is not intended to be run on its own\n");
    return 1;
  }
  auto port = parsePort(command_line[1]);
  if (!port) {
    say(port.error().message());
    return 1;
  }
  auto connection = dialWithRetries(*port);
  if (!connection) {
    say(connection.error().message());
    return 1;
  }
  // The connection that proved the CLI is listening carries all the calls.
  RpcCliConnection cli(*std::move(connection));

  if (command_line.size() > 2 && command_line[2] == "SendMetadata") {
    const auto stored = cli.SetPluginMetadata(plugin.GetMetadata());
    if (!stored) say(stored.error().message());
    // Success takes both a call that went through and a true answer from the CLI.
    return stored && *stored ? 0 : 1;
  }
  return plugin.Run(cli, std::vector<std::string>(command_line.begin() + 2, command_line.end()));
}

}  // namespace cfplugin
