// What operators rely on, run as the CLI runs the plugin: the CLI's
// skip-ssl-validation, CF_TRACE, broken and hostile peers on both sides,
// and the check that no secret is ever shown.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "test/support/files.h"
#include "test/support/plugin_run.h"

namespace {

using nlohmann::json;
using testing_support::Finished;
using testing_support::kKey;
using testing_support::Log;
using testing_support::PluginRun;
using testing_support::TestScenario;

// Responses of the dashboard's beside or instead of the scenario's: a fetch
// with a hop and a secret cookie, and broken and hostile responses.
const json kOwnRoutes = {
    {"/service-instances/abc",
     {{"status", 302},
      {"headers", {{"Location", {"/service-instances/abc/home"}}, {"Set-Cookie", {"hop=h1; Path=/"}}}}}},
    {"/service-instances/abc/home",
     {{"status", 200}, {"headers", {{"Set-Cookie", {"session=cookie-SECRET; Path=/"}}}}}},
    // Broken responses, one per path.
    {"/close/disaster-recovery/prepare", {{"fault", "close"}}},
    {"/reset/disaster-recovery/prepare", {{"fault", "reset"}}},
    {"/truncate/disaster-recovery/prepare", {{"fault", "truncate"}}},
    {"/bad-status/disaster-recovery/prepare", {{"fault", "bad-status"}}},
    {"/bad-header/disaster-recovery/prepare", {{"fault", "bad-header"}}},
    {"/bad-gzip/disaster-recovery/prepare", {{"fault", "bad-gzip"}}},
    {"/loop/disaster-recovery/prepare",
     {{"status", 307}, {"headers", {{"Location", {"/loop/disaster-recovery/prepare"}}}}}},
    // A cookie fetch whose response has a folded Set-Cookie line.
    {"/folded", {{"fault", "folded-cookie"}}},
    {"/folded/disaster-recovery/prepare",
     {{"status", 201}, {"body", R"({"backup_guid":")" + TestScenario().backup + R"("})"}}},
    // Responses holding a key the dashboard made, with a byte that is not
    // UTF-8 ({"backup_guid":"g","encryption_key":"DASH-MADE-KEY-1","note":"caf\xe9"})
    // or a Kelvin sign in its name; responses quoting the request's key
    // k&<>"\-SECRET-4242, JSON-escaped twice and once.
    {"/made-latin1/disaster-recovery/prepare",
     {{"status", 201},
      {"body_bytes", "eyJiYWNrdXBfZ3VpZCI6ImciLCJlbmNyeXB0aW9uX2tleSI6IkRBU0gtTUFERS1LRVktMSIsIm5vdGUiOiJjYWbpIn0="}}},
    {"/made-kelvin/disaster-recovery/prepare",
     {{"status", 201}, {"body", R"({"backup_guid":"g","encryption_\u212aey":"DASH-MADE-KEY-2"})"}}},
    {"/quoted-twice/disaster-recovery/prepare",
     {{"status", 201},
      {"body",
       R"({"backup_guid":"g","request":"{\"encryption_key\":\"k\\u0026\\u003c\\u003e\\\"\\\\-SECRET-4242\"}"})"}}},
    {"/quoted-once/disaster-recovery/prepare",
     {{"status", 400}, {"body", R"(<p>Bad request: {"encryption_key":"k\u0026\u003c\u003e\"\\-SECRET-4242"}</p>)"}}},
    // A restore whose response comes only after a while.
    {"/slow/disaster-recovery/perform", {{"status", 201}, {"body", R"({"state":"restoring"})"}, {"delay_ms", 300}}},
};

// The scenario's routes with those, its prepare's response holding a key of the
// dashboard's that is a secret.
json operatorRoutes() {
  json routes = TestScenario().routes;
  routes.update(kOwnRoutes);
  routes["/v1/instances/abc/disaster-recovery/prepare"]["body"] =
      "{\"backup_guid\":\"" + TestScenario().backup + "\",\"encryption_key\":\"key-SECRET-0815\"}";
  return routes;
}

// The line of the prepare's record that names the scenario's backup.
std::string backupLine() { return "\"backup_guid\": \"" + TestScenario().backup + "\""; }

const std::vector<std::string> kPrepare = {"prepare-disaster-recovery", "db", kKey};

class Operators : public PluginRun {
 protected:
  explicit Operators(std::string certificate = "good") : PluginRun(operatorRoutes(), std::move(certificate)) {}

  void UseDashboardPath(const std::string& path) {
    cli_config_["services"]["db"]["DashboardUrl"] = dashboard_.Url(path);
  }
};

// A reader of a FIFO that leaves, closing its end, once `until` has
// arrived; it reads beside the test until then.
class LeavingReader {
 public:
  LeavingReader(const std::string& path, std::string until)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        until_(std::move(until)),
        thread_([this] { ReadUntil(); }) {}
  ~LeavingReader() { Leave(); }

  /// What arrived before it left; waits for it to leave.
  std::string Leave() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void ReadUntil() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fd_ >= 0 && received_.find(until_) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready = {fd_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t count = ::read(fd_, chunk, sizeof chunk);
      if (count > 0) received_.append(chunk, static_cast<std::size_t>(count));
      else if (ready.revents & POLLHUP) break;  // the writer has gone
    }
    if (fd_ >= 0) ::close(fd_);
  }

  int fd_;
  std::string until_;
  std::string received_;
  std::thread thread_;
};

class SelfSignedDashboard : public Operators {
 protected:
  SelfSignedDashboard() : Operators("self-signed") {}
};

TEST_F(SelfSignedDashboard, VerificationIsOffOnlyWhenTheCliSaysSo) {
  const Finished verified = RunPlugin(kPrepare);
  EXPECT_EQ(verified.status, 1);
  EXPECT_TRUE(Log(verified.err)
                  .starts_with("<time> Error: Failed to prepare disaster recovery: Post \"" +
                               dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare") +
                               "\": SSL certificate problem: self-signed certificate\n"))
      << verified.err;

  cli_config_["ssl_error"] = "no API targeted";
  cli_config_["ssl_disabled"] = true;
  EXPECT_EQ(RunPlugin(kPrepare).status, 1);

  cli_config_.erase("ssl_error");
  const Finished skipped = RunPlugin(kPrepare);
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.err.find(backupLine()), std::string::npos) << skipped.err;
  EXPECT_EQ(RunPlugin({"disaster-recovery-restore", "db", TestScenario().backup, kKey}).status, 0);
}

TEST_F(Operators, CfTraceFollowsTheCliMeaningOfItsValues) {
  const Finished off = RunPlugin(kPrepare, {{"CF_TRACE", "FALSE"}});
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.err.find("REQUEST:"), std::string::npos);

  const Finished on = RunPlugin(kPrepare, {{"CF_TRACE", "true"}});
  EXPECT_EQ(on.status, 0);
  EXPECT_EQ(on.out, "");
  EXPECT_NE(on.err.find("\nREQUEST: ["), std::string::npos) << on.err;
  EXPECT_NE(on.err.find("\nRPC: ["), std::string::npos) << on.err;

  const std::string path = dir_.File("trace.log");
  for (int run = 1; run <= 2; ++run) {
    const Finished traced = RunPlugin(kPrepare, {{"CF_TRACE", path}});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.err.find("REQUEST:"), std::string::npos);
  }
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string trace = dir_.Read("trace.log");
  std::size_t posts = 0;
  for (std::size_t at = trace.find("POST /v1/"); at != std::string::npos; at = trace.find("POST /v1/", at + 1)) ++posts;
  EXPECT_EQ(posts, 2u) << "the second run appends";

  const Finished unwritable = RunPlugin(kPrepare, {{"CF_TRACE", dir_.File("missing/dir/trace.log")}});
  EXPECT_EQ(unwritable.status, 0);
  const std::string log = Log(unwritable.err);
  EXPECT_TRUE(log.starts_with("<time> Warning: CF_TRACE: open " + dir_.File("missing/dir/trace.log") + ": ")) << log;
  EXPECT_NE(log.find(backupLine()), std::string::npos) << log;
}

// A trace file kept over the years grows past 2 GiB: it is appended to as
// any other, on 32-bit systems too (64-bit file offsets). Run without
// RunPlugin, which would read all 3 GiB back: only what was appended is.
TEST_F(Operators, ATraceFilePastTwoGibibytesIsAppendedTo) {
  const std::string path = dir_.File("long-kept.log");
  const std::uintmax_t size = std::uintmax_t{3} << 30;
  dir_.Write("long-kept.log", "");
  std::filesystem::resize_file(path, size);  // sparse: no disk is used
  const Finished run =
      testing_support::Run(CliCommand(kPrepare), {{"SSL_CERT_FILE", dashboard_.CaFile()}, {"CF_TRACE", path}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Log(run.err).find("Warning"), std::string::npos) << run.err;
  ASSERT_GT(std::filesystem::file_size(path), size);
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(size));
  const std::string appended{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_NE(appended.find("POST /v1/instances/abc/disaster-recovery/prepare"), std::string::npos) << appended;
  testing_support::ExpectNoSecrets(run, appended, testing_support::TestSecrets());
}

TEST_F(Operators, ATraceReaderThatLeavesCostsOneWarningNotTheResponse) {
  UseDashboardPath("/slow");
  const std::string path = dir_.File("trace.fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  LeavingReader reader(path, "RESPONSE: [");  // the response to the cookie fetch
  const Finished run =
      RunPlugin({"disaster-recovery-restore", "db", TestScenario().backup, kKey}, {{"CF_TRACE", path}});
  EXPECT_NE(reader.Leave().find("GET /slow HTTP/1.1"), std::string::npos);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string log = Log(run.err);
  EXPECT_TRUE(log.starts_with("<time> Warning: CF_TRACE: write " + path + ": Broken pipe; going on without a trace\n"))
      << log;
  EXPECT_TRUE(log.ends_with(" {\"state\":\"restoring\"}\n")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  const std::vector<json> requests = dashboard_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["url"], "/slow/disaster-recovery/perform");
}

TEST_F(Operators, ATraceThatCannotBeOpenedOrWrittenCostsOneWarning) {
  const std::string fifo = dir_.File("unread.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string target;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {dir_.path().string(), "open " + dir_.path().string() + ": Is a directory"},
      {fifo, "open " + fifo + ": no process reads that pipe"},
      {"/dev/full", "write /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Finished run = RunPlugin(kPrepare, {{"CF_TRACE", c.target}});
    EXPECT_EQ(run.status, 0);
    const std::string log = Log(run.err);
    EXPECT_TRUE(log.starts_with("<time> Warning: CF_TRACE: " + c.warning + "; going on without a trace\n")) << log;
    EXPECT_NE(log.find(backupLine()), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning", 1), log.rfind("Warning")) << log;
  }
}

// Another user's file (its owner would read the trace), a symbolic link
// (it could lead anywhere, to such a file too) and a second name of a file
// (a hard link: it is that file) are refused before anything is written;
// the user's own file keeps the permissions they gave it, and the
// superuser's devices serve.
TEST_F(Operators, ATraceFileOfAnotherUserOrBehindALinkIsRefused) {
  const std::string theirs = dir_.File("theirs.log");
  const std::string own = dir_.File("own.log");
  const std::string nothing_yet = dir_.File("nothing-yet.log");
  const std::string private_file = dir_.File("private.txt");
  dir_.Write("theirs.log", "");
  dir_.Write("own.log", "");
  dir_.Write("private.txt", "the user's own\n");
  ASSERT_EQ(::chmod(own.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(private_file.c_str(), 0600), 0);
  enum class Link { kNone, kSymbolic, kHard };
  struct Case {
    std::string target;
    Link link;
    std::string link_to;
    std::string reason;
  };
  const std::string symbolic = ": a symbolic link, which is not followed";
  std::vector<Case> cases = {
      {dir_.File("to-own.log"), Link::kSymbolic, own, symbolic},
      {dir_.File("dangling.log"), Link::kSymbolic, nothing_yet, symbolic},
      {dir_.File("second-name.log"), Link::kHard, private_file,
       ": a file with 2 names (hard links), which is not "
       "written to"},
  };
  // Giving a file away needs the superuser.
  if (::chown(theirs.c_str(), 65534, 65534) == 0) {
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    cases.push_back({theirs, Link::kNone, "", ": the file belongs to another user (uid 65534)"});
    cases.push_back({dir_.File("to-theirs.log"), Link::kSymbolic, theirs, symbolic});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.link == Link::kSymbolic) {
      ASSERT_EQ(::symlink(c.link_to.c_str(), c.target.c_str()), 0);
    } else if (c.link == Link::kHard) {
      ASSERT_EQ(::link(c.link_to.c_str(), c.target.c_str()), 0);
    }
    const Finished run = RunPlugin(kPrepare, {{"CF_TRACE", c.target}});
    EXPECT_EQ(run.status, 0);
    const std::string log = Log(run.err);
    EXPECT_TRUE(
        log.starts_with("<time> Warning: CF_TRACE: open " + c.target + c.reason + "; going on without a trace\n"))
        << log;
    EXPECT_NE(log.find(backupLine()), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning", 1), log.rfind("Warning")) << log;
  }
  EXPECT_EQ(dir_.Read("theirs.log"), "");
  EXPECT_EQ(dir_.Read("own.log"), "");
  EXPECT_EQ(dir_.Read("private.txt"), "the user's own\n");
  EXPECT_FALSE(std::filesystem::exists(nothing_yet));

  for (const std::string& target : {own, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    const Finished traced = RunPlugin(kPrepare, {{"CF_TRACE", target}});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(Log(traced.err).find("Warning"), std::string::npos) << traced.err;
  }
  EXPECT_NE(dir_.Read("own.log").find("POST /v1/instances/abc/disaster-recovery/prepare"), std::string::npos);
  struct stat info;
  ASSERT_EQ(::stat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A file of the superuser's is another user's to everyone else, however
// open its mode: a 0666 one in a shared directory would let every user read
// the trace. Run as such a user, the plugin refuses it and takes the
// superuser's /dev/null. Needs the superuser, to run the plugin as uid 65534.
TEST_F(Operators, TheSuperusersFileIsAnotherUsersToEveryoneElse) {
  const char* const setpriv = "/usr/bin/setpriv";
  if (::geteuid() != 0 || ::access(setpriv, X_OK) != 0) {
    GTEST_SKIP() << "running the plugin as another user needs the superuser and " << setpriv;
  }
  std::vector<std::string> as_nobody = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  for (const std::string& word : testing_support::PluginCommand({})) as_nobody.push_back(word);
  const Finished by_hand = testing_support::Run(as_nobody);
  if (by_hand.out.find("not intended to be run on its own") == std::string::npos) {
    GTEST_SKIP() << "uid 65534 cannot run " << testing_support::PluginProgram() << ": " << by_hand.err;
  }
  // The plugin as the CLI starts it, through a script that becomes uid
  // 65534 first; the CA where that user may read it.
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& word : as_nobody) script += " '" + word + "'";
  dir_.Write("as-nobody", script + " \"$@\"\n");
  ASSERT_EQ(::chmod(dir_.File("as-nobody").c_str(), 0755), 0);
  dir_.Write("ca.pem", testing_support::ReadFile(dashboard_.CaFile()));
  const std::string roots = dir_.File("roots.log");
  dir_.Write("roots.log", "");
  ASSERT_EQ(::chmod(roots.c_str(), 0666), 0);
  struct Case {
    std::string target;
    std::string warning;  // empty: none
  };
  const std::vector<Case> cases = {
      {roots, "open " + roots + ": the file belongs to another user (uid 0)"},
      {"/dev/null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Finished run =
        RunPlugin(kPrepare, {{"CF_TRACE", c.target}, {"SSL_CERT_FILE", dir_.File("ca.pem")}}, dir_.File("as-nobody"));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = Log(run.err);
    if (c.warning.empty()) {
      EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
    } else {
      EXPECT_TRUE(log.starts_with("<time> Warning: CF_TRACE: " + c.warning + "; going on without a trace\n")) << log;
    }
    EXPECT_NE(log.find(backupLine()), std::string::npos) << log;
  }
  EXPECT_EQ(dir_.Read("roots.log"), "");
}

TEST_F(Operators, AFoldedCookieStaysHiddenInTheTrace) {
  UseDashboardPath("/folded");
  const std::string path = dir_.File("trace.log");
  const Finished run = RunPlugin(kPrepare, {{"CF_TRACE", path}});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string trace = dir_.Read("trace.log");
  EXPECT_NE(trace.find("Set-Cookie: [PRIVATE DATA HIDDEN]\n [PRIVATE DATA HIDDEN]\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("folded-cookie-SECRET"), std::string::npos) << trace;
}

TEST_F(Operators, TheTraceShowsEveryHopWithEverySecretHidden) {
  const std::string path = dir_.File("trace.log");
  ASSERT_EQ(RunPlugin(kPrepare, {{"CF_TRACE", path}}).status, 0);
  const std::string trace = dir_.Read("trace.log");
  for (const std::string& shown :
       {std::string("GET /service-instances/abc HTTP/1.1"), std::string("HTTP/1.1 302 Found"),
        std::string("GET /service-instances/abc/home HTTP/1.1"),
        std::string("POST /v1/instances/abc/disaster-recovery/prepare"), std::string("HTTP/1.1 201 Created"),
        std::string("Authorization: [PRIVATE DATA HIDDEN]"), std::string("Set-Cookie: [PRIVATE DATA HIDDEN]"),
        std::string("Cookie: [PRIVATE DATA HIDDEN]"),
        R"({"backup_guid":")" + TestScenario().backup + R"(","encryption_key":"[PRIVATE DATA HIDDEN]"})",
        std::string("CliRpcCmd.AccessToken: succeeded")})
    EXPECT_NE(trace.find(shown), std::string::npos) << shown << " missing from:\n" << trace;
  EXPECT_EQ(trace.find("cookie-SECRET"), std::string::npos) << trace;
}

// A key the dashboard made reaches the trace in a response that may hold
// bytes that are not UTF-8, or name it with a Kelvin sign, as the plugin
// reads it; the key sent reads JSON-escaped where a dashboard quotes the
// request, once or twice. The trace hides each.
TEST_F(Operators, TheTraceHidesKeysTheDashboardMadeOrQuotes) {
  const std::vector<std::string> made = {"prepare-disaster-recovery", "db"};
  const std::vector<std::string> sent = {"prepare-disaster-recovery", "db", "k&<>\"\\-SECRET-4242"};
  struct Case {
    std::string path;  // the dashboard URL's path
    std::vector<std::string> args;
    int status;
    std::string key;    // what no trace may show
    std::string shown;  // the response's body as traced
  };
  const std::vector<Case> cases = {
      {"/made-latin1", made, 0, "DASH-MADE-KEY-1",
       "{\"backup_guid\":\"g\",\"encryption_key\":\"[PRIVATE DATA HIDDEN]\",\"note\":\"caf\xe9\"}"},
      {"/made-kelvin", made, 0, "DASH-MADE-KEY-2",
       R"({"backup_guid":"g","encryption_\u212aey":"[PRIVATE DATA HIDDEN]"})"},
      {"/quoted-twice", sent, 0, "SECRET-4242",
       R"({"backup_guid":"g","request":"{\"encryption_key\":\"[PRIVATE DATA HIDDEN]\"}"})"},
      {"/quoted-once", sent, 1, "SECRET-4242", R"(<p>Bad request: {"encryption_key":"[PRIVATE DATA HIDDEN]"}</p>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UseDashboardPath(c.path);
    const std::string path = dir_.File(c.path.substr(1) + ".log");
    const Finished run = RunPlugin(c.args, {{"CF_TRACE", path}, {"DR_ENCRYPTION_KEY", std::nullopt}});
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string trace = dir_.Read(c.path.substr(1) + ".log");
    EXPECT_NE(trace.find("\n" + c.shown + "\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(c.key), std::string::npos) << trace;
    EXPECT_EQ(run.err.find(c.key), std::string::npos) << run.err;
  }
}

TEST_F(Operators, HostileClisEndInAnErrorEntry) {
  struct Case {
    std::string hostile;
    std::string error;
  };
  const std::string prefix = "Failed to get service: rpc: CliRpcCmd.GetService: ";
  const std::vector<Case> cases = {
      {"close", prefix + "the connection was closed"},
      {"garbage", prefix + "gob: "},
      {"truncated", prefix + "gob: the connection was closed inside a message"},
      {"oversized", prefix + "gob: a message of 2147483647 bytes exceeds the limit of 67108864"},
      {"contradicting", prefix + "gob: the definition of type 120 describes 2 kinds of type"},
      {"unknown-type", prefix + "gob: unknown type id 120"},
      {"wrong-type", prefix + "gob: received string where GetService_Model is wanted"},
      {"wrong-seq", prefix + "the reply answers call 41, not call 0"},
      {"many-fields", prefix + "gob: struct type 66 lists 100000 fields, more than the 1024 a definition may hold"},
  };
  for (const Case& c : cases) {
    cli_config_["hostile"] = c.hostile;
    const Finished run = RunPlugin(kPrepare);
    EXPECT_EQ(run.status, 1) << c.hostile;
    EXPECT_EQ(run.out, "") << c.hostile;
    const std::string log = Log(run.err);
    EXPECT_TRUE(log.starts_with("<time> Error: " + c.error)) << c.hostile << ":\n" << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.hostile << ":\n" << log;
  }
}

// A message of 60 MB defining a struct of 60 million empty fields is
// refused before the plugin holds more than a few times the message.
TEST_F(Operators, AHugeHostileTypeDefinitionIsRefusedWithinAFewTimesItsSize) {
  cli_config_["hostile"] = "empty-fields";
  const auto started = std::chrono::steady_clock::now();
  const Finished run = RunPlugin(kPrepare);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.status, 1);
  const std::string log = Log(run.err);
  EXPECT_EQ(log,
            "<time> Error: Failed to get service: rpc: CliRpcCmd.GetService: gob: struct type 120 lists 60000000 "
            "fields, more than the 1024 a definition may hold\n");
  // The peak of the largest process this program has reaped, directly or
  // through the CLI stand-in that runs the plugin: no less than the
  // plugin's own peak.
  rusage children{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
  const long peak_mb = children.ru_maxrss / 1024;
  std::printf("[ figure   ] a 60 MB hostile definition refused in %lld ms, the plugin's peak RSS at most %ld MB\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()), peak_mb);
  EXPECT_LT(peak_mb, 4 * 64) << "four times the largest message the plugin accepts";
}

// 14,000 sound definitions of 1024 fields each, some 100 MB, then the
// record: the stream is refused once its definitions pass the bound of one
// stream, and the plugin's peak memory stays that of an ordinary prepare
// give or take that bound.
TEST_F(Operators, ManyHostileTypeDefinitionsAreRefusedAtTheStreamsBound) {
  const Finished ordinary = RunPlugin(kPrepare);
  ASSERT_EQ(ordinary.status, 0) << ordinary.err;
  const long ordinary_kb = PluginPeakKib();
  ASSERT_GT(ordinary_kb, 0);

  cli_config_["hostile"] = "many-definitions";
  const auto started = std::chrono::steady_clock::now();
  const Finished run = RunPlugin(kPrepare);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.status, 1);
  const std::string log = Log(run.err);
  EXPECT_TRUE(
      log.starts_with("<time> Error: Failed to get service: rpc: CliRpcCmd.GetService: gob: the definition "
                      "of type 10"))
      << log;
  EXPECT_TRUE(log.ends_with(" takes the stream's types past 1048576 bytes, the most one stream may define\n")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  const long hostile_kb = PluginPeakKib();
  std::printf(
      "[ figure   ] 14,000 hostile definitions refused in %lld ms; the plugin's peak RSS %ld KB, an ordinary "
      "prepare's %ld KB\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()), hostile_kb,
      ordinary_kb);
  EXPECT_LT(hostile_kb - ordinary_kb, 16 * 1024);
}

TEST_F(Operators, BrokenDashboardsEndInAnErrorEntry) {
  struct Case {
    std::string path;  // the dashboard URL's path
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/close", "Empty reply from server"},
      {"/reset", "Connection reset by peer"},
      {"/truncate", "transfer closed with 85 bytes remaining to read"},
      {"/bad-status", "Unsupported HTTP"},
      {"/bad-header", "Header without colon"},
      {"/bad-gzip", "Error while processing content unencoding"},
      {"/loop", "stopped after 15 redirects"},
      {"/bounce/service-instances/abc", "stopped after 15 redirects"},
  };
  for (const Case& c : cases) {
    UseDashboardPath(c.path);
    const Finished run = RunPlugin(kPrepare);
    EXPECT_EQ(run.status, 1) << c.path;
    const std::string log = Log(run.err);
    EXPECT_TRUE(log.starts_with("<time> Error: Failed to prepare disaster recovery: Post \"")) << c.path << ":\n"
                                                                                               << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.path << ":\n" << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.path << ":\n" << log;
  }
}

// Whether the plugin under test is a 32-bit ELF file, such as the linux32
// file.
bool pluginIs32Bit() {
  char header[5] = {};
  std::ifstream(testing_support::PluginProgram(), std::ios::binary).read(header, sizeof header);
  return std::string_view(header, 4) ==
             "\x7f"
             "ELF" &&
         header[4] == 1;  // ELFCLASS32
}

// A 32-bit process cannot hold the 1.5 GiB that a small gzip response
// decodes to: the response ends in an error entry that says so. The 64-bit
// files read it whole, by design, which is not worth the suite's time.
TEST(LargeResponses, OneTooLargeForA32BitProcessEndsInAnErrorEntry) {
  if (!pluginIs32Bit()) GTEST_SKIP() << "the plugin under test is not a 32-bit file";
  testing_support::PluginHarness harness(
      json{{"/service-instances/abc", {{"status", 200}}},
           {"/v1/instances/abc/disaster-recovery/prepare",
            {{"status", 201}, {"generate", std::int64_t{3} << 29}, {"gzip", true}}}});
  const Finished run = harness.RunPlugin(kPrepare);
  EXPECT_EQ(run.status, 1);
  const std::string log = Log(run.err);
  const std::string error = "<time> Error: Failed to prepare disaster recovery: Post \"" +
                            harness.dashboard_.Url("/v1/instances/abc/disaster-recovery/prepare") +
                            "\": the response is too large for this process's memory (";
  EXPECT_TRUE(log.starts_with(error) && log.ends_with(" bytes read)\n")) << log;
}

TEST(UntrustedCertificates, FailVerifiedAndWorkTracedWhenTheCliSkipsValidation) {
  for (const std::string certificate : {"expired", "self-signed", "wrong-host"}) {
    testing_support::PluginHarness harness(operatorRoutes(), certificate);
    const Finished verified = harness.RunPlugin(kPrepare);
    EXPECT_EQ(verified.status, 1) << certificate;
    EXPECT_TRUE(Log(verified.err).starts_with("<time> Error: Failed to prepare disaster recovery: Post \""))
        << verified.err;
    EXPECT_NE(verified.err.find("SSL"), std::string::npos) << verified.err;

    harness.cli_config_["ssl_disabled"] = true;
    const std::string path = harness.dir_.File("trace.log");
    const Finished skipped = harness.RunPlugin(kPrepare, {{"CF_TRACE", path}});
    EXPECT_EQ(skipped.status, 0) << certificate << ": " << skipped.err;
    EXPECT_NE(harness.dir_.Read("trace.log").find("HTTP/1.1 201 Created"), std::string::npos) << certificate;
  }
}

TEST_F(Operators, TheSecretsCheckCatchesALeakingBuild) {
  // The check runs inside Run; its failures are caught here instead of
  // failing this test.
  ::testing::TestPartResultArray failures;
  Finished leaky;
  {
    ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    leaky = RunPlugin(kPrepare, {}, DRP_LEAKY_PLUGIN);
  }
  EXPECT_EQ(leaky.status, 0);
  std::string reported;
  for (int i = 0; i < failures.size(); ++i) reported += failures.GetTestPartResult(i).message() + std::string("\n");
  EXPECT_NE(reported.find("standard error shows bearer tok-SECRET-4711"), std::string::npos) << reported;
  EXPECT_NE(reported.find("standard error shows key-SECRET-0815"), std::string::npos) << reported;
  // And the real build, run the same way, shows nothing.
  EXPECT_EQ(RunPlugin(kPrepare).status, 0);
}

}  // namespace
