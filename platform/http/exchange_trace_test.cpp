/*
 * Checks how a traced body is cut at kShownBody bytes and how its secrets are hidden, in JSON, in
 * plain text and across the cut. Most cases hand TracedBody a fresh redactor, so nothing learnt in
 * one case can mask a value in another. One case runs a whole exchange through TraceExchange into
 * a captured file, because there a secret learnt from the request has to be hidden in the
 * response. Expected endings of cut bodies come from a shared helper that spells out the line
 * about left-out bytes.
 */
#include <gtest/gtest.h>

#include "platform/http/exchange_trace.h"

#include "platform/json/writer.h"
#include "test/support/captured_file.h"

namespace http {
namespace {

// Only for a size above kShownBody: the subtraction is unsigned and would wrap for a smaller one.
std::string note(std::size_t size) {
  return "\n[" + std::to_string(size - kShownBody) + " more bytes of the body not shown]";
}

TEST(TracedBody, ShowsAShortBodyAsTheRedactorDoes) {
  // The last body is exactly kShownBody long, the largest that is still shown whole and without a
  // note.
  for (const std::string& body :
       {std::string(R"({"encryption_key":"k","b":[1,2]})"), std::string("plain text"), std::string(kShownBody, 'x')}) {
    SCOPED_TRACE(body.substr(0, 40));
    trace::Redactor shown;
    trace::Redactor expected;
    EXPECT_EQ(TracedBody(shown, body, body.size()), expected.Body(body));
  }
}

TEST(TracedBody, ShowsTheStartOfALongBodyWithItsSecretsHidden) {
  // The padding puts the late password past the kShownBody + kBodyLookahead bytes (128 KiB) a
  // trace needs to see.
  const std::string pad(200 * 1024, 'A');
  const std::string body = R"({"encryption_key":"first-secret","nested":{"Token":{"deep":"second"}},"pad":")" + pad +
                           R"(","password":"late"})";
  trace::Redactor redactor;
  const std::string shown = TracedBody(redactor, body, body.size());
  EXPECT_TRUE(shown.starts_with(
      R"({"encryption_key":"[PRIVATE DATA HIDDEN]","nested":{"Token":"[PRIVATE DATA HIDDEN]"},"pad":"AAA)"))
      << shown.substr(0, 200);
  EXPECT_TRUE(shown.ends_with(note(body.size())));
  // The cut is counted in bytes of the body, not of the output: 50 bytes of it become 65 once
  // masked, so 15 more than kShownBody come before the note.
  EXPECT_EQ(shown.size(),
            kShownBody - std::string_view(R"(first-secret","nested":{"Token":{"deep":"second"}})").size() +
                std::string_view(R"([PRIVATE DATA HIDDEN]","nested":{"Token":"[PRIVATE DATA HIDDEN]"})").size() +
                note(body.size()).size());
  // What was hidden is hidden elsewhere too.
  EXPECT_EQ(redactor.Scrub("first-secret"), std::string(trace::kHidden));
}

TEST(TracedBody, MasksALongBodyAsAShortOne) {
  // The response reader's reading: a byte that is not UTF-8, a key with a
  // Kelvin sign.
  const std::string start =
      "{\"note\":\"caf\xe9\",\"encryption_\xE2\x84\xAA"
      "ey\":\"DASH-MADE-KEY\",\"pad\":\"";
  // The literal is split after \xAA because the "e" that follows is a hex digit and would be read
  // as part of the escape.
  const std::string masked =
      "{\"note\":\"caf\xe9\",\"encryption_\xE2\x84\xAA"
      "ey\":\"[PRIVATE DATA HIDDEN]\",\"pad\":\"";
  // One body is shown whole and the other is cut, and both must be masked alike.
  for (const std::size_t pad : {std::size_t{10}, 2 * kShownBody}) {
    SCOPED_TRACE(pad);
    const std::string body = start + std::string(pad, 'A') + "\"}";
    trace::Redactor redactor;
    const std::string shown = TracedBody(redactor, body, body.size());
    EXPECT_TRUE(shown.starts_with(masked + "AAAA")) << shown.substr(0, 200);
    EXPECT_EQ(shown.find("DASH-MADE-KEY"), std::string::npos);
  }
}

TEST(TraceExchange, HidesTheKeyOfTheRequestWhereTheResponseQuotesIt) {
  const std::string key = "k&<>\"\\-SECRET";
  Request request{"POST", "https://dashboard.example/v1/instances/abc/disaster-recovery/prepare", {}, {}};
  request.body = JsonBody(json::CompactObject({{"encryption_key", key}}));
  // The page is not JSON and quotes the key as the request's JSON spelt it, with its quote and
  // backslash escaped, so hiding only the raw key would miss it.
  const std::string page = "<p>Cannot read " + request.body->bytes + "</p>";
  const std::vector<std::string> head = {"HTTP/1.1 400 Bad Request", "Content-Type: text/html"};
  testing_support::CapturedFile file;
  {
    trace::Redactor redactor;
    trace::Trace trace(file.get(), redactor);
    TraceExchange(trace, {request, "", head, page, page.size(), nullptr});
  }
  const std::string text = file.Text();
  EXPECT_NE(text.find("\n{\"encryption_key\":\"[PRIVATE DATA HIDDEN]\"}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("<p>Cannot read {\"encryption_key\":\"[PRIVATE DATA HIDDEN]\"}</p>"), std::string::npos) << text;
  // The key's tail stands after the escaped characters, so this also catches a key hidden only in
  // part.
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
}

TEST(TracedBody, StopsBeforeASecretThatRunsPastWhatIsShown) {
  struct Case {
    std::string what;
    std::string body;
    std::string secret;  // known to the trace beforehand, if not empty
  };
  const std::string long_secret(100 * 1024, 's');
  // The token starts 5 bytes before the cut, so a plain cut would show "TOKEN". The password's
  // value starts at byte 65458 and runs 100 KiB, past the 128 KiB looked at.
  const std::vector<Case> cases = {
      {"a token met before", std::string(kShownBody - 5, 'x') + "TOKEN-VALUE-1234" + std::string(kShownBody, 'y'),
       "TOKEN-VALUE-1234"},
      {"a private string cut by the end of what is seen",
       R"({"pad":")" + std::string(kShownBody - 100, 'a') + R"(","password":")" + long_secret + R"("})", ""},
      {"a private object",
       R"({"pad":")" + std::string(kShownBody - 100, 'a') + R"(","token":{"x":")" + long_secret + R"("}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace::Redactor redactor;
    // Nothing around the token marks it as private, so only adding it beforehand makes it a
    // secret.
    if (!c.secret.empty()) redactor.Add(c.secret);
    const std::string shown = TracedBody(redactor, c.body, c.body.size());
    EXPECT_EQ(shown.find("TOKEN"), std::string::npos);
    EXPECT_EQ(shown.find("sss"), std::string::npos);
    EXPECT_TRUE(shown.ends_with(std::string(trace::kHidden) + note(c.body.size())) ||
                shown.ends_with("\"[PRIVATE DATA HIDDEN]\"" + note(c.body.size())))
        << shown.substr(shown.size() - 120);
    // The marker may run past the cut: in the first case it starts at 65531 and its 21 bytes end
    // 16 past kShownBody.
    EXPECT_LE(shown.size(), kShownBody + note(c.body.size()).size() + trace::kHidden.size());
  }
}

TEST(TracedBody, CountsWhatWasDroppedUnseen) {
  // A dropped body keeps only what a trace can show, but counts all of it.
  const std::string start(kShownBody + kBodyLookahead, 'z');
  trace::Redactor redactor;
  // The note must count from the size passed in, not from the 128 KiB held: 1073741824 - 65536 =
  // 1073676288 bytes.
  const std::string shown = TracedBody(redactor, start, std::size_t{1} << 30);
  EXPECT_EQ(shown, std::string(kShownBody, 'z') + note(std::size_t{1} << 30));
}

}  // namespace
}  // namespace http
