#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/trace/redact.h"
#include "platform/trace/trace.h"
#include "test/support/captured_file.h"
#include "test/support/peers.h"

namespace trace {
namespace {

TEST(Redactor, HidesPrivateHeadersAndRemembersTheirValues) {
  struct Case {
    std::string line;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Authorization: bearer abc.def", "Authorization: [PRIVATE DATA HIDDEN]"},
      {"authorization:bearer other-token", "authorization: [PRIVATE DATA HIDDEN]"},
      {"Proxy-Authorization: Basic dXNlcjpwdw==", "Proxy-Authorization: [PRIVATE DATA HIDDEN]"},
      {"Cookie: a=1; session=s3cr3t-session", "Cookie: [PRIVATE DATA HIDDEN]"},
      {"Set-Cookie: sid=zz99-cookie-value; Path=/; Secure", "Set-Cookie: [PRIVATE DATA HIDDEN]"},
      {"Content-Type: application/json", "Content-Type: application/json"},
      {"GET /service-instances/x HTTP/1.1", "GET /service-instances/x HTTP/1.1"},
  };
  Redactor redactor;
  for (const Case& c : cases) EXPECT_EQ(redactor.HeaderLine(c.line), c.shown);
  // The values met are hidden wherever they turn up again; attributes and
  // the other lines are not.
  EXPECT_EQ(redactor.Scrub("echo abc.def and s3cr3t-session and zz99-cookie-value, Path=/ stays"),
            "echo [PRIVATE DATA HIDDEN] and [PRIVATE DATA HIDDEN] and [PRIVATE DATA HIDDEN], Path=/ stays");
  EXPECT_EQ(redactor.Scrub("bearer abc.def"), "[PRIVATE DATA HIDDEN]");
  EXPECT_EQ(redactor.Scrub("a=1 is too short to hide everywhere"), "a=1 is too short to hide everywhere");
}

TEST(Redactor, HidesPrivateJsonValuesAtAnyDepth) {
  Redactor redactor;
  const std::string shown = redactor.Body(
      R"({"backup_guid":"g","ENCRYPTION_KEY":"k1","list":[{"access_token":"t1"},{"Password":{"nested":"p1"}}],"n":1,"Refresh_Token":7})");
  EXPECT_EQ(shown,
            "{\n  \"backup_guid\": \"g\",\n  \"ENCRYPTION_KEY\": \"[PRIVATE DATA HIDDEN]\",\n  \"list\": [\n    {\n"
            "      \"access_token\": \"[PRIVATE DATA HIDDEN]\"\n    },\n    {\n      \"Password\": \"[PRIVATE DATA "
            "HIDDEN]\"\n    }\n  ],\n  \"n\": 1,\n  \"Refresh_Token\": \"[PRIVATE DATA HIDDEN]\"\n}");
  EXPECT_EQ(redactor.Body("<html>k1 and t1 leaked</html>"), "<html>[PRIVATE DATA HIDDEN] and [PRIVATE DATA HIDDEN] leaked</html>");
  EXPECT_EQ(redactor.Body("not json at all"), "not json at all");
  EXPECT_EQ(redactor.Body(""), "");
}

TEST(Redactor, KeysNamingSecrets) {
  for (const char* key : {"encryption_key", "Encryption_Key", "token", "access_token", "PASSWORD", "db_password"})
    EXPECT_TRUE(IsPrivateKey(key)) << key;
  for (const char* key : {"backup_guid", "key", "service", "encryption-key", "pass"}) EXPECT_FALSE(IsPrivateKey(key)) << key;
}

TEST(TraceOpen, FollowsTheCliMeaningOfCfTrace) {
  testing_support::CapturedFile standard_error;
  for (const char* off : {"", "false", "FALSE", "False"}) {
    const auto trace = Trace::Open(off, standard_error.get());
    ASSERT_TRUE(trace.ok());
    EXPECT_EQ(*trace, nullptr) << off;
  }
  for (const char* on : {"true", "TRUE", "True"}) {
    auto trace = Trace::Open(on, standard_error.get());
    ASSERT_TRUE(trace.ok() && *trace != nullptr) << on;
    (*trace)->Block("RPC", "CliRpcCmd.AccessToken: succeeded");
  }
  EXPECT_NE(standard_error.Text().find("\nRPC: ["), std::string::npos);

  testing_support::TempDir dir;
  const std::string path = dir.File("trace.log");
  for (int run = 0; run < 2; ++run) {
    auto trace = Trace::Open(path);
    ASSERT_TRUE(trace.ok() && *trace != nullptr) << trace.error().message();
    (*trace)->redactor().AddSecret("hidden-value");
    (*trace)->Block("REQUEST", "run " + std::to_string(run) + " hidden-value");
  }
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = dir.Read("trace.log");
  EXPECT_NE(text.find("run 0 [PRIVATE DATA HIDDEN]"), std::string::npos) << text;
  EXPECT_NE(text.find("run 1 [PRIVATE DATA HIDDEN]"), std::string::npos) << text;

  const auto unwritable = Trace::Open(dir.File("no/such/dir/trace.log"));
  ASSERT_FALSE(unwritable.ok());
  EXPECT_NE(unwritable.error().message().find("no/such/dir/trace.log"), std::string::npos);
}

}  // namespace
}  // namespace trace
