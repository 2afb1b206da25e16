// The built plugin, run as the CLI runs it, with secrets where users put
// them (a proxy's password, the key in the environment) and a result that
// must not be lost.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test/support/files.h"
#include "test/support/plugin_run.h"

namespace {

using nlohmann::json;
using testing_support::Finished;
using testing_support::kKey;
using testing_support::Log;
using testing_support::PluginRun;
using testing_support::TestScenario;

class ProxyPasswords : public PluginRun {
 protected:
  ProxyPasswords() : PluginRun(TestScenario().routes) {}

  /// Runs a prepare with a trace file and checks that neither the log nor
  /// the trace shows the proxy's password, alone or with its user.
  Finished Prepare(const std::string& https_proxy) {
    const std::string trace = dir_.File("trace.log");
    const Finished run =
        RunPlugin({"prepare-disaster-recovery", "db", kKey}, {{"HTTPS_PROXY", https_proxy}, {"CF_TRACE", trace}});
    testing_support::ExpectNoSecrets(run, testing_support::ReadFile(trace),
                                     {"S3cret", "alice:S3cret", "YWxpY2U6UzNjcmV0" /* base64 of alice:S3cret */});
    return run;
  }
};

TEST_F(ProxyPasswords, AProxyAddressLibcurlCannotUseIsReportedWithItsUserHidden) {
  struct Case {
    std::string proxy;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"htp://alice:S3cret@proxy:3128", "an unsupported scheme \"htp\" in the proxy address \"htp://"},
      {"http://alice:S3 cret@proxy:3128", "a space or control character"},
  };
  for (const Case& c : cases) {
    const Finished run = Prepare(c.proxy);
    EXPECT_EQ(run.status, 1) << c.proxy;
    const std::string prefix = "<time> Error: Failed to prepare disaster recovery: Post \"" +
                               dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare") + "\": HTTPS_PROXY: ";
    EXPECT_TRUE(Log(run.err).starts_with(prefix + c.fault)) << Log(run.err);
    EXPECT_NE(run.err.find("[PRIVATE DATA HIDDEN]@proxy:3128"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(dashboard_.Requests().empty());
}

TEST_F(ProxyPasswords, AProxyWithAPasswordCarriesTheCommandAndStaysHidden) {
  testing_support::Proxy proxy;
  const std::string with_user = "http://alice:S3cret@" + proxy.Url().substr(std::string("http://").size());
  const Finished run = Prepare(with_user);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(proxy.Log().find("127.0.0.1:" + std::to_string(dashboard_.port())), std::string::npos) << proxy.Log();
}

class KeysAndResults : public PluginRun {
 protected:
  KeysAndResults() : PluginRun(TestScenario().routes) {}
};

// The key kept out of the command line reaches the dashboard, and no trace
// shows it (RunPlugin checks the log and the trace for it).
TEST_F(KeysAndResults, TheKeyFromTheEnvironmentIsSentAndHidden) {
  const std::string trace = dir_.File("trace.log");
  const Finished prepared =
      RunPlugin({"prepare-disaster-recovery", "db"}, {{"DR_ENCRYPTION_KEY", kKey}, {"CF_TRACE", trace}});
  EXPECT_EQ(prepared.status, 0) << prepared.err;
  const Finished restored =
      RunPlugin({"disaster-recovery-restore", "db", "g"}, {{"DR_ENCRYPTION_KEY", kKey}, {"CF_TRACE", trace}});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(Log(restored.err), "<time> " + TestScenario().restore_answer + "\n");
  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1]["body"], "{\"encryption_key\":\"" + kKey + "\"}");
  EXPECT_EQ(requests[3]["body"], "{\"backup_guid\":\"g\",\"encryption_key\":\"" + kKey + "\"}");
  EXPECT_NE(testing_support::ReadFile(trace).find("/disaster-recovery/perform"), std::string::npos);
}

TEST_F(KeysAndResults, AResultThatCannotBeWrittenEndsWithStatusOne) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  const int none = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const pid_t pid = testing_support::Start(CliCommand({"prepare-disaster-recovery", "db", kKey}),
                                           {{"SSL_CERT_FILE", dashboard_.CaFile()}, {"CF_TRACE", std::nullopt}},
                                           {{0, none}, {1, none}, {2, full}});
  close(full);
  close(none);
  EXPECT_EQ(testing_support::Wait(pid), 1);
  EXPECT_EQ(dashboard_.Requests().size(), 2u);  // the backup was prepared
}

}  // namespace
