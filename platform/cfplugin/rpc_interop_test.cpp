// The host layer against Go's own net/rpc and encoding/gob, in the test
// peer that plays the CLI's plugin service with the CLI's types.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/cfplugin/cli_connection.h"
#include "platform/cfplugin/plugin.h"
#include "test/support/captured_file.h"
#include "test/support/peer_processes.h"

namespace cfplugin {
namespace {

using nlohmann::json;
using testing_support::FakeCli;

// The nested records repeat the names Name and Guid with different values ("db", "postgres & co",
// "small"), so a value decoded into the wrong record shows up as a mismatch.
const json kFullService = {{"Guid", "guid-1"},
                           {"Name", "db"},
                           {"DashboardUrl", "https://dash.example/service-instances/guid-1"},
                           {"IsUserProvided", true},
                           {"ServiceOffering", {{"Name", "postgres & co"}, {"DocumentationUrl", "https://docs"}}},
                           {"ServicePlan", {{"Name", "small"}, {"Guid", "plan-guid"}}},
                           {"LastOperation",
                            {{"Type", "create"},
                             {"State", "succeeded"},
                             {"Description", "done"},
                             {"CreatedAt", "2025-01-01"},
                             {"UpdatedAt", "2025-01-02"}}}};

// "sparse" sets a single field, leaving the others to their defaults. The token holds a character
// outside ASCII, which takes more than one byte in UTF-8, so a length counted in characters
// instead of bytes would garble it.
const json kConfig = {{"services", {{"full", kFullService}, {"sparse", {{"DashboardUrl", "https://d/x"}}}}},
                      {"token", "bearer token-\u00e9-123"}};

// Uses EXPECT because gtest's ASSERT macros return without a value, which a function returning a
// connection cannot do. The connection is moved out to the caller, which becomes its owner.
LoopbackConnection dial(const FakeCli& cli) {
  auto connection = LoopbackConnection::Dial(cli.port());
  EXPECT_TRUE(connection.ok()) << connection.error().message();
  return *std::move(connection);
}

TEST(RpcInterop, ServiceRecordsDecodeFieldForField) {
  FakeCli cli(kConfig);
  RpcCliConnection connection(dial(cli));

  // Each ok() check is an ASSERT, since the lines after it read through the result.
  const auto full = connection.GetService("full");
  ASSERT_TRUE(full.ok()) << full.error().message();
  EXPECT_EQ(full->Guid, "guid-1");
  EXPECT_EQ(full->Name, "db");
  EXPECT_EQ(full->DashboardUrl, "https://dash.example/service-instances/guid-1");
  EXPECT_TRUE(full->IsUserProvided);
  EXPECT_EQ(full->ServiceOffering.Name, "postgres & co");
  EXPECT_EQ(full->ServiceOffering.DocumentationUrl, "https://docs");
  EXPECT_EQ(full->ServicePlan.Name, "small");
  EXPECT_EQ(full->ServicePlan.Guid, "plan-guid");
  EXPECT_EQ(full->LastOperation.Type, "create");
  EXPECT_EQ(full->LastOperation.State, "succeeded");
  EXPECT_EQ(full->LastOperation.Description, "done");
  EXPECT_EQ(full->LastOperation.CreatedAt, "2025-01-01");
  EXPECT_EQ(full->LastOperation.UpdatedAt, "2025-01-02");

  // Zero fields are left out on the wire and must come back empty.
  const auto sparse = connection.GetService("sparse");
  ASSERT_TRUE(sparse.ok()) << sparse.error().message();
  EXPECT_EQ(sparse->DashboardUrl, "https://d/x");
  EXPECT_EQ(sparse->Guid, "");
  EXPECT_FALSE(sparse->IsUserProvided);
  EXPECT_EQ(sparse->ServiceOffering.Name, "");
  EXPECT_EQ(sparse->ServicePlan.Name, "");
  EXPECT_EQ(sparse->LastOperation.State, "");

  const auto token = connection.AccessToken();
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_EQ(*token, "bearer token-\u00e9-123");

  // kConfig says nothing about SSL, so this checks that a reply of false arrives as a value and
  // not as an error.
  const auto ssl_disabled = connection.IsSSLDisabled();
  ASSERT_TRUE(ssl_disabled.ok()) << ssl_disabled.error().message();
  EXPECT_FALSE(*ssl_disabled);
}

// Go's gob sends an embedded struct as an ordinary field named after its type, so the space's Guid
// and Name are found one level down, under SpaceFields.
TEST(RpcInterop, TheTargetDecodesWithItsEmbeddedSpaceFields) {
  FakeCli targeted(
      json{{"api_endpoint", "https://api.sys.example.com"}, {"space", {{"Guid", "space-guid-1"}, {"Name", "dev"}}}});
  RpcCliConnection connection(dial(targeted));
  const auto api = connection.ApiEndpoint();
  ASSERT_TRUE(api.ok()) << api.error().message();
  EXPECT_EQ(*api, "https://api.sys.example.com");
  const auto space = connection.GetCurrentSpace();
  ASSERT_TRUE(space.ok()) << space.error().message();
  EXPECT_EQ(space->SpaceFields.Guid, "space-guid-1");
  EXPECT_EQ(space->SpaceFields.Name, "dev");

  // Nothing targeted: the CLI sends empty strings and an empty space.
  FakeCli untargeted(json::object());
  RpcCliConnection bare(dial(untargeted));
  EXPECT_EQ(*bare.ApiEndpoint(), "");
  const auto no_space = bare.GetCurrentSpace();
  ASSERT_TRUE(no_space.ok()) << no_space.error().message();
  EXPECT_EQ(no_space->SpaceFields.Guid, "");
}

TEST(RpcInterop, MethodErrorsCarryThePeersMessage) {
  FakeCli cli(json{{"token_error", "token expired, log in again"}});
  // Works on RpcClient directly, so that the test can name a method the peer does not have and see
  // the error text without another layer in between.
  RpcClient rpc(dial(cli));

  ServiceModel service;
  // Three sources of failure follow in turn: a service that is not found, a method that net/rpc
  // itself does not know, and an error set through the configuration. In each case Call returns
  // Response.Error unchanged, without its own "rpc: METHOD: " prefix, which it adds only when the
  // stream breaks.
  const base::Status missing = rpc.Call("CliRpcCmd.GetService", std::string("nosuch"), service);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Service instance nosuch not found");

  bool reply = false;
  const base::Status unknown = rpc.Call("CliRpcCmd.NoSuchMethod", std::string(), reply);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "rpc: can't find method CliRpcCmd.NoSuchMethod");

  std::string token;
  const base::Status refused = rpc.Call("CliRpcCmd.AccessToken", std::string(), token);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "token expired, log in again");

  // The stream is still in step after the errors.
  const base::Status found = rpc.Call("CliRpcCmd.IsSSLDisabled", std::string(), reply);
  // Call has to skip the reply that follows each error. Had one been left unread, this call would
  // take it for its Response header and fail.
  EXPECT_TRUE(found.ok()) << found.error().message();
}

TEST(RpcInterop, CallsShareOneConnectionOrUseSeveral) {
  FakeCli cli(kConfig);
  {
    // The block destroys both connections before the peer's records are read below.
    RpcCliConnection first(dial(cli));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(first.GetService("full").ok());
      EXPECT_TRUE(first.AccessToken().ok());
    }
    // Opened while the first connection is still alive, and the first is used again afterwards, so
    // neither may disturb the other's sequence numbers or type definitions.
    RpcCliConnection second(dial(cli));
    EXPECT_EQ(second.GetService("sparse")->DashboardUrl, "https://d/x");
    EXPECT_TRUE(first.IsSSLDisabled().ok());
  }
  std::map<int, int> calls_per_connection;
  // Records without a "method" are not calls and are left out of the count.
  for (const json& record : cli.Records())
    if (record.contains("method")) ++calls_per_connection[record["conn"].get<int>()];
  // The first connection made three rounds of two calls and one more at the end, 3 * 2 + 1 = 7;
  // the second made one. Connections are numbered from 1.
  EXPECT_EQ(calls_per_connection, (std::map<int, int>{{1, 7}, {2, 1}}));
}

// Records what Run was given and returns 7, a status that cannot be mistaken for the 0 of an
// accepted installation or the 1 of a protocol failure.
class TestPlugin : public Plugin {
 public:
  PluginMetadata GetMetadata() const override {
    PluginMetadata metadata;
    metadata.Name = "Test-Plugin";
    // The negative build number makes a signed value cross the wire: Writer::Int turns -3 into the
    // unsigned 5, and the peer must get -3 back.
    metadata.Version = {1, 2, -3};
    metadata.MinCliVersion = {6, 0, 0};
    metadata.Commands.push_back({"first", "f", "The first command", {"first <a> [<b>]", {{"--force", "Do it"}}}});
    // An empty alias, help text and option list, to show what becomes of empty fields next to a
    // command that has them filled in.
    metadata.Commands.push_back({"second", "", "", {"second", {}}});
    return metadata;
  }
  int Run(CliConnection&, const std::vector<std::string>& args) override {
    ran_with = args;
    return 7;
  }
  std::vector<std::string> ran_with;
};

TEST(RpcInterop, MetadataDecodesIntoTheCliTypes) {
  FakeCli cli(kConfig);
  TestPlugin plugin;
  testing_support::CapturedFile console;
  // Installation is done by Start alone: it sends what GetMetadata returns, prints nothing and
  // must not call Run, which the empty ran_with confirms.
  EXPECT_EQ(Start(plugin, {"plugin", cli.port_string(), "SendMetadata"}, console.get()), 0);
  EXPECT_EQ(console.Text(), "");
  EXPECT_TRUE(plugin.ran_with.empty());

  const std::vector<json> records = cli.Records();
  // The peer may have recorded other things as well, so the metadata call is looked up by its
  // method name instead of by position.
  const auto sent = std::find_if(records.begin(), records.end(),
                                 [](const json& r) { return r.value("method", "") == "SetPluginMetadata"; });
  ASSERT_NE(sent, records.end());
  // This is the metadata as the Go side holds it after decoding. LibraryVersion was not set by the
  // plugin and is expected as zeros, and the empty option list of "second" is expected as null,
  // not as an empty object.
  const json expected = {{"Name", "Test-Plugin"},
                         {"Version", {{"Major", 1}, {"Minor", 2}, {"Build", -3}}},
                         {"LibraryVersion", {{"Major", 0}, {"Minor", 0}, {"Build", 0}}},
                         {"MinCliVersion", {{"Major", 6}, {"Minor", 0}, {"Build", 0}}},
                         {"Commands",
                          {{{"Name", "first"},
                            {"Alias", "f"},
                            {"HelpText", "The first command"},
                            {"UsageDetails", {{"Usage", "first <a> [<b>]"}, {"Options", {{"--force", "Do it"}}}}}},
                           {{"Name", "second"},
                            {"Alias", ""},
                            {"HelpText", ""},
                            {"UsageDetails", {{"Usage", "second"}, {"Options", nullptr}}}}}}};
  EXPECT_EQ((*sent)["metadata"], expected);
}

TEST(RpcInterop, MetadataRefusedByTheCliFails) {
  FakeCli cli(json{{"refuse_metadata", true}});
  TestPlugin plugin;
  testing_support::CapturedFile console;
  // The peer answers but refuses, which Start reports as a protocol failure with status 1.
  EXPECT_EQ(Start(plugin, {"plugin", cli.port_string(), "SendMetadata"}, console.get()), 1);
}

TEST(RpcInterop, InvocationsReachRunWithTheirArguments) {
  FakeCli cli(kConfig);
  TestPlugin plugin;
  testing_support::CapturedFile console;
  // The program name and the port are stripped, and the trailing empty argument must survive. The
  // status is the one Run returned.
  EXPECT_EQ(Start(plugin, {"plugin", cli.port_string(), "first", "x", ""}, console.get()), 7);
  EXPECT_EQ(plugin.ran_with, (std::vector<std::string>{"first", "x", ""}));
  // Without a command Run is still called, with no arguments. Since ran_with held three strings
  // from the start above, finding it empty proves that Run has replaced it.
  EXPECT_EQ(Start(plugin, {"plugin", cli.port_string()}, console.get()), 7);
  EXPECT_TRUE(plugin.ran_with.empty());
  EXPECT_EQ(console.Text(), "");
}

// The port the CLI passes is read with std::from_chars, whose edge cases
// libstdc++ and libc++ (the macOS file's) must agree on: plain decimal
// digits only, leading zeros allowed, 1 to 65535. Nothing is dialled for a
// string refused.
TEST(RpcInterop, ThePortIsPlainDecimalDigits) {
  FakeCli cli(kConfig);
  const std::string port = cli.port_string();
  struct Case {
    std::string text;
    bool accepted;
  };
  // The refused numbers sit at the edges: 65536 is one past the largest port, "00000" is still
  // zero despite the allowed leading zeros, and 18446744073709551617 is 2^64 + 1, which would wrap
  // round to port 1 in 64 bits.
  const std::vector<Case> cases = {
      {port, true},
      {"000" + port, true},
      {"", false},
      {"+" + port, false},
      {"-" + port, false},
      {" " + port, false},
      {port + " ", false},
      {port + "\n", false},
      {port + ".0", false},
      {"0x" + port, false},
      {"0", false},
      {"00000", false},
      {"65536", false},
      {"4294967297", false},  // 2^32 + 1: past unsigned, not wrapped round to 1
      {"18446744073709551617", false},
      {"99999999999999999999999999", false},
      {"１２３", false},  // full-width digits
  };
  for (const Case& c : cases) {
    // Names the case in a failure's output, as all of them share the two checks below.
    SCOPED_TRACE("port text \"" + c.text + "\"");
    TestPlugin plugin;
    testing_support::CapturedFile console;
    // Status 7 can only come from Run, so it shows that the port was accepted and the command
    // reached the plugin; 1 means that Start gave up before that.
    EXPECT_EQ(Start(plugin, {"plugin", c.text, "first"}, console.get()), c.accepted ? 7 : 1);
    EXPECT_EQ(console.Text(), c.accepted ? "" : "dial tcp: address 127.0.0.1:" + c.text + ": invalid port\n");
  }
}

// A listener that answers each connection with fixed bytes, then closes
// it, in order or (`reset`) by resetting it.
class RawPeer {
 public:
  // The thread accepts a single connection, so one RawPeer serves one dial. The answer is captured
  // by value because the constructor's parameter is gone while the thread still runs.
  explicit RawPeer(std::string answer, bool reset = false) {
    thread_ = std::thread([this, answer, reset] {
      const int connection = accept(listener_.fd(), nullptr, nullptr);
      char request[4096];
      // Waits for some of the request before answering, so the client has begun its call by the
      // time the connection goes away.
      if (recv(connection, request, sizeof request, 0) > 0) send(connection, answer.data(), answer.size(), 0);
      if (reset) {
        // Lingering switched on with a timeout of zero seconds makes close drop the connection
        // with a reset instead of the usual orderly shutdown.
        const linger abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      close(connection);
    });
  }
  // Blocks until the thread has finished. A test that creates a RawPeer must therefore connect to
  // it, or the thread stays in accept and the join does not return.
  ~RawPeer() { thread_.join(); }
  std::uint16_t port() const { return listener_.port(); }

 private:
  // Declared before thread_ so that it is constructed first and destroyed last; the thread uses it
  // through `this`.
  testing_support::LoopbackListener listener_;
  std::thread thread_;
};

TEST(RpcClientFailures, BrokenPeersGiveErrorsNotHangs) {
  // The Response type's definition, cut off in the middle.
  RawPeer cut_short(std::string("\x30\xff\x81\x03\x01\x01\x08Respo", 11));
  auto connection = LoopbackConnection::Dial(cut_short.port());
  ASSERT_TRUE(connection.ok());
  RpcCliConnection cli(*std::move(connection));
  const auto service = cli.GetService("x");
  ASSERT_FALSE(service.ok());
  // The text tells an end inside a message from a clean end between two messages, and Break has
  // put the method's name in front.
  EXPECT_EQ(service.error().message(), "rpc: CliRpcCmd.GetService: gob: the connection was closed inside a message");
  // The broken stream fails every later call at once.
  EXPECT_EQ(cli.AccessToken().error().message(), service.error().message());
}

TEST(RpcClientFailures, AClosedPortIsADialError) {
  const std::uint16_t port = testing_support::UnusedPort();
  // No call has been made yet, so the error comes from Dial itself and carries no "rpc: " prefix.
  const auto refused = LoopbackConnection::Dial(port);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: connection refused");
}

// The CLI going away in the middle of a call, its connection reset rather
// than closed in order: an error naming the call, and no hang.
TEST(RpcClientFailures, AConnectionResetInsideAnAnswerIsAnError) {
  // Sends the same bytes as the cut-off answer above, so that only the way the connection ends
  // differs.
  RawPeer reset(std::string("\x30\xff\x81\x03\x01\x01\x08Respo", 11), true);
  auto connection = LoopbackConnection::Dial(reset.port());
  ASSERT_TRUE(connection.ok());
  RpcCliConnection cli(*std::move(connection));
  const auto token = cli.AccessToken();
  ASSERT_FALSE(token.ok());
  // A reset surfaces as a failed read, not as an end of the stream, hence the different text from
  // the orderly close.
  EXPECT_EQ(token.error().message(), "rpc: CliRpcCmd.AccessToken: read tcp: connection reset by peer");
  EXPECT_EQ(cli.GetService("x").error().message(), token.error().message());
}

}  // namespace
}  // namespace cfplugin
