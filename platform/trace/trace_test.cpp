#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>

#include "platform/base/broken_pipes.h"
#include "platform/json/scanner.h"
#include "platform/trace/redact.h"
#include "platform/trace/trace.h"
#include "test/support/captured_file.h"
#include "test/support/covered_text.h"
#include "test/support/peer_processes.h"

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

  // A token the CLI gave is hidden the same two ways before any header
  // has carried it.
  Redactor told;
  told.Add("bearer eyJ.told", SecretKind::kToken);
  EXPECT_EQ(told.Scrub("Invalid Auth Token: bearer eyJ.told (eyJ.told)"),
            "Invalid Auth Token: [PRIVATE DATA HIDDEN] ([PRIVATE DATA HIDDEN])");
}

// HeaderLine remembers the field it last saw, so the order of the table is part of the test. A
// line that starts with a space or tab shares the fate of the field before it: " charset=utf-8"
// stays because it follows Content-Type, while "; HttpOnly" is hidden because it follows
// Set-Cookie. The very first line has nothing to continue and is judged by its own field name.
TEST(Redactor, HidesFoldedLinesWithTheFieldTheyContinue) {
  struct Case {
    std::string line;
    std::string shown;
  };
  // A response head, then a request head, line by line as traced.
  const std::vector<Case> cases = {
      {" Cookie: leading=space-first-line", " Cookie: [PRIVATE DATA HIDDEN]"},
      {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"},
      {"Set-Cookie: fold=", "Set-Cookie: [PRIVATE DATA HIDDEN]"},
      {" SECRET-folded-cookie; Path=/", " [PRIVATE DATA HIDDEN]"},
      {"\t; HttpOnly", "\t[PRIVATE DATA HIDDEN]"},
      {"Content-Type: text/plain;", "Content-Type: text/plain;"},
      {" charset=utf-8", " charset=utf-8"},
      {"", ""},
      {"POST /v1/x HTTP/1.1", "POST /v1/x HTTP/1.1"},
      {"Authorization: bearer", "Authorization: [PRIVATE DATA HIDDEN]"},
      {"\ttok-folded-secret", "\t[PRIVATE DATA HIDDEN]"},
      {"Cookie: a=1;", "Cookie: [PRIVATE DATA HIDDEN]"},
      {"  session=folded-session-value", "  [PRIVATE DATA HIDDEN]"},
      {"Proxy-Authorization: Basic", "Proxy-Authorization: [PRIVATE DATA HIDDEN]"},
      {" dXNlcjpwdw-folded==", " [PRIVATE DATA HIDDEN]"},
      {"Accept: */*", "Accept: */*"},
  };
  Redactor redactor;
  for (const Case& c : cases) EXPECT_EQ(redactor.HeaderLine(c.line), c.shown) << "line: " << c.line;
  // The values of folded fields are hidden wherever they turn up again.
  EXPECT_EQ(redactor.Scrub("SECRET-folded-cookie tok-folded-secret folded-session-value dXNlcjpwdw-folded=="),
            "[PRIVATE DATA HIDDEN] [PRIVATE DATA HIDDEN] [PRIVATE DATA HIDDEN] [PRIVATE DATA HIDDEN]");
}

// A private value is replaced whole whatever its type: the object under Password and the number 7
// both become the same quoted marker, which keeps the document valid JSON. Spacing, line break and
// key order must come through unchanged.
TEST(Redactor, HidesPrivateJsonValuesInPlaceAtAnyDepth) {
  Redactor redactor;
  EXPECT_EQ(
      redactor.Body(
          R"({"backup_guid":"g", "ENCRYPTION_KEY":"k1","list":[{"access_token":"t1"},{"Password":{"nested":"p1"}}],)"
          "\n"
          R"( "n":1,"Refresh_Token":7})"),
      R"({"backup_guid":"g", "ENCRYPTION_KEY":"[PRIVATE DATA HIDDEN]","list":[{"access_token":"[PRIVATE DATA HIDDEN]"},)"
      R"({"Password":"[PRIVATE DATA HIDDEN]"}],)"
      "\n"
      R"( "n":1,"Refresh_Token":"[PRIVATE DATA HIDDEN]"})");
  // HTML has no keys to go by, so this passes only because the body above has already taught the
  // redactor k1 and t1.
  EXPECT_EQ(redactor.Body("<html>k1 and t1 leaked</html>"),
            "<html>[PRIVATE DATA HIDDEN] and [PRIVATE DATA HIDDEN] leaked</html>");
  EXPECT_EQ(redactor.Body("not json at all"), "not json at all");
  EXPECT_EQ(redactor.Body(""), "");
  // Nesting costs the walk no stack, so a deep document is shown too.
  const std::string deep = std::string(100000, '[') + R"({"token":"t2"})" + std::string(100000, ']');
  EXPECT_EQ(redactor.Body(deep),
            std::string(100000, '[') + R"({"token":"[PRIVATE DATA HIDDEN]"})" + std::string(100000, ']'));
}

TEST(Redactor, HidesPrivateValuesOfEveryBodyTheResponseReaderReads) {
  struct Case {
    std::string what;
    std::string body;
    std::string shown;
  };
  // The response reader takes strings with bytes that are not UTF-8 and keys
  // folded as Unicode folds them: so does the redactor, keeping the bytes.
  const std::vector<Case> cases = {
      {"a byte that is not UTF-8", "{\"backup_guid\":\"g\",\"encryption_key\":\"DASH-MADE-KEY\",\"note\":\"caf\xe9\"}",
       "{\"backup_guid\":\"g\",\"encryption_key\":\"[PRIVATE DATA HIDDEN]\",\"note\":\"caf\xe9\"}"},
      {"a lone surrogate, in a string and in a key", R"({"x":"\ud800","encryption_key\ud800":"SECOND-KEY"})",
       R"({"x":"\ud800","encryption_key\ud800":"[PRIVATE DATA HIDDEN]"})"},
      {"a Kelvin sign",
       "{\"encryption_\xE2\x84\xAA"
       "ey\":\"KELVIN-KEY\",\"to\xE2\x84\xAA\x65n\":\"KELVIN-TOKEN\"}",
       "{\"encryption_\xE2\x84\xAA"
       "ey\":\"[PRIVATE DATA HIDDEN]\",\"to\xE2\x84\xAA\x65n\":\"[PRIVATE DATA HIDDEN]\"}"},
      {"a long s, escaped", R"({"pa\u017fsword":"LONG-S-PASSWORD"})", R"({"pa\u017fsword":"[PRIVATE DATA HIDDEN]"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Redactor redactor;
    EXPECT_EQ(redactor.Body(c.body), c.shown);
  }
  Redactor redactor;
  redactor.Body(cases[0].body);
  EXPECT_EQ(redactor.Scrub("echo DASH-MADE-KEY"), "echo [PRIVATE DATA HIDDEN]");
}

TEST(Redactor, HidesASecretAsTypedAndJsonEscapedOnceAndTwice) {
  // Holds characters that JSON writers may escape: &, < and >, the quote, the backslash, the
  // newline and U+2028, here as its three UTF-8 bytes.
  const std::string key = "k&<>\"\\\n\xe2\x80\xa8-SECRET";
  const std::string once = R"(k\u0026\u003c\u003e\"\\\n\u2028-SECRET)";
  const std::string twice = R"(k\\u0026\\u003c\\u003e\\\"\\\\\\n\\u2028-SECRET)";
  // The key as the plugin sends it, then a response and an error page that
  // quote the request.
  Redactor redactor;
  // This must come first: the redactor learns the key here, and the two bodies below are hidden by
  // that knowledge.
  EXPECT_EQ(redactor.Body(R"({"encryption_key":")" + once + R"("})"), R"({"encryption_key":"[PRIVATE DATA HIDDEN]"})");
  // The outer key "request" is not private, so only the secret within its text is replaced; the
  // escaped quotes around it stay, and the answer is still valid JSON.
  EXPECT_EQ(redactor.Body(R"({"backup_guid":"g","request":"{\"encryption_key\":\")" + twice + R"(\"}"})"),
            R"({"backup_guid":"g","request":"{\"encryption_key\":\"[PRIVATE DATA HIDDEN]\"}"})");
  EXPECT_EQ(redactor.Body("<pre>bad request: {\"encryption_key\":\"" + once + "\"} " + key + "</pre>"),
            "<pre>bad request: {\"encryption_key\":\"[PRIVATE DATA HIDDEN]\"} [PRIVATE DATA HIDDEN]</pre>");
  // The token too, with and without its scheme.
  redactor.HeaderLine("Authorization: bearer t&k");
  // In order: the token with its scheme, which leaves one marker, then the bare token escaped
  // once, escaped twice and plain.
  EXPECT_EQ(redactor.Scrub(R"("bearer t\u0026k" "t\u0026k" "t\\u0026k" t&k)"),
            R"("[PRIVATE DATA HIDDEN]" "[PRIVATE DATA HIDDEN]" "[PRIVATE DATA HIDDEN]" [PRIVATE DATA HIDDEN])");
}

// Of secrets that overlap, none is left readable in part: each stretch
// their occurrences cover becomes one mark, whatever order they were learnt
// in. Here every four letters of the alphabet, met in three orders, then a
// few of them alone.
TEST(Redactor, OverlappingSecretsAreHiddenWhole) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> windows;
  for (std::size_t at = 0; at + 4 <= alphabet.size(); ++at) windows.push_back(alphabet.substr(at, 4));
  std::vector<std::string> backwards(windows.rbegin(), windows.rend());
  std::vector<std::string> interleaved;
  for (std::size_t i = 0; i < windows.size(); i += 2) interleaved.push_back(windows[i]);
  for (std::size_t i = 1; i < windows.size(); i += 2) interleaved.push_back(windows[i]);
  const std::string hidden(kHidden);
  for (const auto& [order, secrets] :
       {std::pair{"in order", windows}, std::pair{"backwards", backwards}, std::pair{"interleaved", interleaved}}) {
    SCOPED_TRACE(order);
    Redactor redactor;
    redactor.Add("abcdefgh");
    for (const std::string& secret : secrets) {
      redactor.Add(secret);
      redactor.Scrub("a search between secrets builds what was learnt so far");
    }
    EXPECT_EQ(redactor.Scrub("<" + alphabet + ">"), "<" + hidden + ">");
    EXPECT_EQ(redactor.Scrub(alphabet.substr(1, 24)), hidden);
  }

  struct Case {
    std::string what;
    std::string text;
    std::string shown;
  };
  // The cookie "n: bearer T" runs from before the token into it.
  const std::vector<Case> cases = {
      {"one running into the other", "Invalid Auth Token: bearer TOKENSECRET-77 (TOKENSECRET-77)",
       "Invalid Auth Toke" + hidden + " (" + hidden + ")"},
      {"one inside the other", "x n: bearer T y", "x " + hidden + " y"},
      {"a chain of three", "<ab-LONG-ONE|cd-LONG-TWO|ef-LONG-THREE>", "<" + hidden + ">"},
      {"two that only touch stay two marks", "TOKENSECRET-77TOKENSECRET-77", hidden + hidden},
      {"a secret that overlaps a mark takes it in", "[PRIVATE DATA HIDDEN]-77 stays", hidden + " stays"},
      {"a mark alone stays", "[PRIVATE DATA HIDDEN] stays", hidden + " stays"},
      {"one byte short of overlapping", "n: bearer Tx TOKENSECRET-77", hidden + "x " + hidden},
  };
  Redactor redactor;
  redactor.HeaderLine("Set-Cookie: s=n: bearer T; Path=/");
  redactor.Add("bearer TOKENSECRET-77", SecretKind::kToken);
  redactor.Add("ab-LONG-ONE|cd");
  redactor.Add("cd-LONG-TWO|ef");
  redactor.Add("ef-LONG-THREE");
  redactor.Add("N]-77");
  for (const Case& c : cases) EXPECT_EQ(redactor.Scrub(c.text), c.shown) << c.what;
}

// Part of a hop of a dashboard's cookie flood: thousands of Set-Cookie
// lines, another field after each. Learning every value between the
// scrubs of the other lines costs about what the head's size does (it used
// to cost its square: seconds for such a head), and each value is hidden
// after.
TEST(Redactor, LearnsAHeadFullOfCookiesAndHidesEachOne) {
  constexpr int kCookies = 3000;
  const auto value = [](int i) { return "v" + std::to_string(1000003LL * i) + "-flood"; };
  Redactor redactor;
  for (int i = 0; i < kCookies; ++i) {
    ASSERT_EQ(redactor.HeaderLine("Set-Cookie: c" + std::to_string(i) + "=" + value(i) + "; Path=/"),
              "Set-Cookie: [PRIVATE DATA HIDDEN]");
    ASSERT_EQ(redactor.HeaderLine("X-Pad: " + std::to_string(i)), "X-Pad: " + std::to_string(i));
  }
  std::string quoted;
  std::string hidden;
  for (int i = 0; i < kCookies; i += 97) {
    quoted += value(i) + " ";
    hidden += std::string(kHidden) + " ";
  }
  EXPECT_EQ(redactor.Scrub(quoted + value(kCookies - 1)), hidden + std::string(kHidden));
}

// Against the plain definition, on texts and secrets of two letters, where
// overlaps abound: the stretches that occurrences cover, each one mark.
TEST(Redactor, ScrubsAsEveryOccurrenceOfEverySecretDefinesIt) {
  std::uint32_t seed = 31;
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % bound;
  };
  const auto word = [&](std::size_t longest) {
    std::string text(1 + next(static_cast<std::uint32_t>(longest)), 'a');
    for (char& c : text) c = "ab"[next(2)];
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    Redactor redactor;
    std::vector<std::string> secrets;
    for (int i = 0; i < 1 + static_cast<int>(next(8)); ++i) {
      secrets.push_back(word(6));
      redactor.Add(secrets.back());
      const std::string text = word(30);
      ASSERT_EQ(redactor.Scrub(text), testing_support::CoveredText(text, secrets, kHidden))
          << "text " << text << ", secrets learnt " << i + 1;
    }
  }
}

// A private value is hidden where it stands whatever it is, but only a
// string is worth hiding elsewhere: a count of 0 hidden everywhere would
// hide the 0 of every status code.
TEST(Redactor, LearnsOnlyStringsOfPrivateValues) {
  Redactor redactor;
  EXPECT_EQ(redactor.Body(R"({"error":"x","token_count":0,"password_retries":5,"tokens":[1,true,null],)"
                          R"("refresh_token":null,"token_valid":false,"password":"p-500"})"),
            R"({"error":"x","token_count":"[PRIVATE DATA HIDDEN]","password_retries":"[PRIVATE DATA HIDDEN]",)"
            R"("tokens":"[PRIVATE DATA HIDDEN]","refresh_token":"[PRIVATE DATA HIDDEN]",)"
            R"("token_valid":"[PRIVATE DATA HIDDEN]","password":"[PRIVATE DATA HIDDEN]"})");
  EXPECT_EQ(redactor.Scrub("Status Code 500, 5 retries, true, false, null; p-500"),
            "Status Code 500, 5 retries, true, false, null; [PRIVATE DATA HIDDEN]");
}

class NoVisit : public json::Visitor {
  void Key(std::string_view) override {}
  void Scalar(json::Kind, std::string_view, std::size_t) override {}
  void Open(json::Kind, std::size_t) override {}
  void Close(std::size_t) override {}
};

// In a JSON body a string is compared as it decodes: a secret shows there
// under whatever escapes the peer's encoder chose, and the escapes that make
// it are hidden, so the body stays JSON. Text that is not JSON is compared
// as it stands.
TEST(Redactor, HidesASecretInAJsonStringWhateverItsEscapes) {
  struct Case {
    std::string what;
    std::string body;
    std::string shown;
  };
  const std::string hidden(kHidden);
  const std::vector<Case> cases = {
      {"a slash escaped, as PHP writes it", R"({"error":"bad key KEYSECRET\/w3Rt+q=="})",
       R"({"error":"bad key )" + hidden + R"("})"},
      {"hex escapes in upper case", R"(["k\u003Ca\u0026b\u003E-SECRET"])", R"([")" + hidden + R"("])"},
      {"every letter escaped", R"({"e":"\u004B\u0045\u0059SECRET\/w3Rt\u002bq\u003d\u003d!"})",
       R"({"e":")" + hidden + R"(!"})"},
      {"non-ASCII as Python writes it", R"({"e":"cl\u00e9-SECRET-\u00fc"})", R"({"e":")" + hidden + R"("})"},
      {"a surrogate pair", R"({"e":"x-\ud83d\ude00-SECRET"})", R"({"e":")" + hidden + R"("})"},
      {"a surrogate pair in upper case, in a key", R"({"x-\uD83D\uDE00-SECRET":1})", R"({")" + hidden + R"(":1})"},
      {"short escapes", R"({"e":"line\nbreak\t\"SECRET\""})", R"({"e":")" + hidden + R"("})"},
      {"a string before the body stops being JSON", R"({"e":"KEYSECRET\/w3Rt+q==" oops)",
       R"({"e":")" + hidden + R"(" oops)"},
      {"one byte short of a secret", R"({"e":"KEYSECRET\/w3Rt+q="})", R"({"e":"KEYSECRET\/w3Rt+q="})"},
      {"a lone surrogate is not the character", R"({"e":"x-\ud83d-SECRET"})", R"({"e":"x-\ud83d-SECRET"})"},
  };
  Redactor redactor;
  redactor.Add("KEYSECRET/w3Rt+q==");
  redactor.Add("k<a&b>-SECRET");
  redactor.Add("cl\xc3\xa9-SECRET-\xc3\xbc");
  redactor.Add("x-\xf0\x9f\x98\x80-SECRET");
  redactor.Add("line\nbreak\t\"SECRET\"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = redactor.Body(c.body);
    EXPECT_EQ(shown, c.shown);
    NoVisit ignore;
    EXPECT_EQ(json::Scan(shown, ignore).ok(), json::Scan(c.body, ignore).ok());
  }
  // Cut inside the escapes of a secret, the part shown stops before them.
  const std::string body = R"({"a":"xyz","e":"KEYSECRET\/w3Rt+q=="})";
  EXPECT_EQ(redactor.Body(body, body.find("\\/")), R"({"a":"xyz","e":")" + hidden);
}

TEST(Redactor, KeysNamingSecrets) {
  // The odd bytes are the Kelvin sign, which folds to k, and the long s, which folds to s.
  // Literals are split, or the next letter is escaped, because a hex escape swallows any hex
  // digits that follow: \xAA followed directly by e would be read as one longer escape.
  for (const char* key : {"encryption_key", "Encryption_Key", "token", "access_token", "PASSWORD", "db_password",
                          "encryption_\xE2\x84\xAA"
                          "ey",
                          "TO\xE2\x84\xAA\x45N", "pa\xC5\xBF\xC5\xBFword"})
    EXPECT_TRUE(IsPrivateKey(key)) << key;
  // The last one folds to "tok": folding alone does not make a key private.
  for (const char* key : {"backup_guid", "key", "service", "encryption-key", "pass", "to\xE2\x84\xAA"})
    EXPECT_FALSE(IsPrivateKey(key)) << key;
}

TEST(TraceOpen, FollowsTheCliMeaningOfCfTrace) {
  Redactor redactor;
  testing_support::CapturedFile standard_error;
  for (const char* off : {"", "false", "FALSE", "False"}) {
    SCOPED_TRACE(off);
    const auto trace = Trace::Open(off, redactor, standard_error.get());
    EXPECT_TRUE(trace.ok() && *trace == nullptr);
  }
  for (const char* on : {"true", "TRUE", "True"}) {
    SCOPED_TRACE(on);
    auto trace = Trace::Open(on, redactor, standard_error.get());
    EXPECT_TRUE(trace.ok() && *trace != nullptr);
    if (trace.ok() && *trace != nullptr) (*trace)->Block("RPC", "CliRpcCmd.AccessToken: succeeded");
  }
  EXPECT_NE(standard_error.Text().find("\nRPC: ["), std::string::npos);

  testing_support::TempDir dir;
  const std::string path = dir.File("trace.log");
  for (int run = 0; run < 2; ++run) {
    Redactor run_redactor;
    auto trace = Trace::Open(path, run_redactor);
    EXPECT_TRUE(trace.ok() && *trace != nullptr) << "run " << run << ": " << trace.error().message();
    if (!trace.ok() || *trace == nullptr) continue;
    run_redactor.Add("hidden-value");
    (*trace)->Block("REQUEST", "run " + std::to_string(run) + " hidden-value");
  }
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = dir.Read("trace.log");
  EXPECT_NE(text.find("run 0 [PRIVATE DATA HIDDEN]"), std::string::npos) << text;
  EXPECT_NE(text.find("run 1 [PRIVATE DATA HIDDEN]"), std::string::npos) << text;

  const auto unwritable = Trace::Open(dir.File("no/such/dir/trace.log"), redactor);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_NE(unwritable.error().message().find("no/such/dir/trace.log"), std::string::npos);
}

// A plain open of a FIFO for writing waits until someone reads it, so a regression here would show
// as a hang rather than a failed check.
TEST(TraceOpen, AFifoWithoutAReaderFailsAtOnce) {
  Redactor redactor;
  testing_support::TempDir dir;
  const std::string path = dir.File("trace.fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const auto unread = Trace::Open(path, redactor);
  ASSERT_FALSE(unread.ok());
  EXPECT_EQ(unread.error().message(), "open " + path + ": no process reads that pipe");

  // With a reader, the trace goes to it.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets the read end open before there is a writer. It has to stay open until the
  // block is written, or the next Open would fail like the first.
  ASSERT_GE(reader, 0);
  {
    // Block flushes, so the text waits in the pipe after the scope has closed the write end.
    auto trace = Trace::Open(path, redactor);
    ASSERT_TRUE(trace.ok()) << trace.error().message();
    (*trace)->Block("RPC", "CliRpcCmd.GetService: succeeded");
  }
  // Room enough for the one block: a newline, the 28-character heading line, its newline, 31
  // characters of text and a last newline make 62 bytes at most.
  char received[256];
  const ssize_t count = ::read(reader, received, sizeof received);
  ::close(reader);
  // Rules out both end of file and -1, which the cast below would turn into a huge length.
  ASSERT_GT(count, 0);
  EXPECT_NE(std::string(received, static_cast<std::size_t>(count)).find("CliRpcCmd.GetService: succeeded"),
            std::string::npos);
}

TEST(TraceWrite, AFailedWriteWarnsOnceAndTracesNothingMore) {
  base::IgnoreBrokenPipes();
  Redactor redactor;
  // A FIFO whose reader holds it open and never reads: a block larger than
  // its buffer waits its bound, then ends the trace.
  testing_support::TempDir dir;
  const std::string fifo = dir.File("stalled.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct Case {
    std::string what;
    std::function<std::unique_ptr<Trace>(std::FILE* warnings)> open;
    std::string warning;
    std::string block = "GET / HTTP/1.1";
  };
  const std::vector<Case> cases = {
      {"a full device",
       [&](std::FILE* warnings) {
         auto trace = Trace::Open("/dev/full", redactor, warnings);
         return trace.ok() ? *std::move(trace) : nullptr;
       },
       "Warning: CF_TRACE: write /dev/full: No space left on device; going on without a trace\n"},
      {"a pipe whose reader has gone",
       [&](std::FILE* warnings) {
         int ends[2];
         if (::pipe(ends) != 0) return std::unique_ptr<Trace>();
         ::close(ends[0]);
         return std::make_unique<Trace>(::fdopen(ends[1], "w"), redactor, true, "the pipe", base::Logger(warnings));
       },
       "Warning: CF_TRACE: write the pipe: Broken pipe; going on without a trace\n"},
      {"a FIFO whose reader never reads",
       [&](std::FILE* warnings) {
         auto trace = Trace::Open(fifo, redactor, warnings);
         return trace.ok() ? *std::move(trace) : nullptr;
       },
       "Warning: CF_TRACE: write " + fifo + ": not taken by its reader within 1000 ms; going on without a trace\n",
       std::string(100'000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::CapturedFile warnings;
    std::unique_ptr<Trace> trace = c.open(warnings.get());
    EXPECT_NE(trace, nullptr);
    if (trace == nullptr) continue;
    for (int block = 0; block < 3; ++block) trace->Block("REQUEST", c.block);
    const std::string text = warnings.Text();
    EXPECT_TRUE(text.ends_with(c.warning)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
  ::close(reader);
}

// The decoded value of a private key is hidden as it is too, each of
// JSON's escapes decoded as the response reader decodes it.
TEST(Redactor, DecodesEveryEscapeOfAPrivateValue) {
  Redactor redactor;
  EXPECT_EQ(redactor.Body(R"({"encryption_key":"k\"\\\/\b\f\n\r\t\u0041-SECRET"})"),
            R"({"encryption_key":"[PRIVATE DATA HIDDEN]"})");
  EXPECT_EQ(redactor.Scrub("echo k\"\\/\b\f\n\r\tA-SECRET"), "echo [PRIVATE DATA HIDDEN]");
}

// Block heads carry the time in UTC, whatever the local time zone.
TEST(TraceBlock, IsHeadedByItsKindAndTheTimeInUtc) {
  const char* const zone = std::getenv("TZ");
  const std::optional<std::string> saved = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
  setenv("TZ", "XST-13", 1);  // 13 hours east of Greenwich
  tzset();
  Redactor redactor;
  testing_support::CapturedFile file;
  const std::time_t before = std::time(nullptr);
  {
    Trace trace(file.get(), redactor);
    trace.Block("REQUEST", "GET / HTTP/1.1");
  }
  const std::time_t after = std::time(nullptr);
  if (saved) setenv("TZ", saved->c_str(), 1);
  else unsetenv("TZ");
  tzset();
  const std::string text = file.Text();
  std::smatch head;
  ASSERT_TRUE(
      std::regex_match(text, head, std::regex(R"(\nREQUEST: \[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\]\nGET / HTTP/1.1\n)")))
      << text;
  std::tm stamp{};
  std::istringstream(head[1].str()) >> std::get_time(&stamp, "%Y-%m-%dT%H:%M:%SZ");
  const std::time_t stamped = timegm(&stamp);
  EXPECT_GE(stamped, before) << text;
  EXPECT_LE(stamped, after) << text;
}

}  // namespace
}  // namespace trace
