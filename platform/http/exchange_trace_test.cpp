#include <gtest/gtest.h>

#include "platform/http/exchange_trace.h"

namespace http {
namespace {

std::string note(std::size_t size) {
  return "\n[" + std::to_string(size - kShownBody) + " more bytes of the body not shown]";
}

TEST(TracedBody, ShowsAShortBodyAsTheRedactorDoes) {
  for (const std::string& body :
       {std::string(R"({"encryption_key":"k","b":[1,2]})"), std::string("plain text"), std::string(kShownBody, 'x')}) {
    SCOPED_TRACE(body.substr(0, 40));
    trace::Redactor shown;
    trace::Redactor expected;
    EXPECT_EQ(TracedBody(shown, body, body.size()), expected.Body(body));
  }
}

TEST(TracedBody, ShowsTheStartOfALongBodyWithItsSecretsHidden) {
  const std::string pad(200 * 1024, 'A');
  const std::string body = R"({"encryption_key":"first-secret","nested":{"Token":{"deep":"second"}},"pad":")" + pad +
                           R"(","password":"late"})";
  trace::Redactor redactor;
  const std::string shown = TracedBody(redactor, body, body.size());
  EXPECT_TRUE(shown.starts_with(
      R"({"encryption_key":"[PRIVATE DATA HIDDEN]","nested":{"Token":"[PRIVATE DATA HIDDEN]"},"pad":"AAA)"))
      << shown.substr(0, 200);
  EXPECT_TRUE(shown.ends_with(note(body.size())));
  EXPECT_EQ(shown.size(),
            kShownBody - std::string_view(R"(first-secret","nested":{"Token":{"deep":"second"}})").size() +
                std::string_view(R"([PRIVATE DATA HIDDEN]","nested":{"Token":"[PRIVATE DATA HIDDEN]"})").size() +
                note(body.size()).size());
  // What was hidden is hidden elsewhere too.
  EXPECT_EQ(redactor.Scrub("first-secret"), std::string(trace::kHidden));
}

TEST(TracedBody, StopsBeforeASecretThatRunsPastWhatIsShown) {
  struct Case {
    std::string what;
    std::string body;
    std::string secret;  // known to the trace beforehand, if not empty
  };
  const std::string long_secret(100 * 1024, 's');
  const std::vector<Case> cases = {
      {"a token met before", std::string(kShownBody - 5, 'x') + "TOKEN-VALUE-1234" + std::string(kShownBody, 'y'),
       "TOKEN-VALUE-1234"},
      {"a private text cut by the end of what is seen",
       R"({"pad":")" + std::string(kShownBody - 100, 'a') + R"(","password":")" + long_secret + R"("})", ""},
      {"a private object",
       R"({"pad":")" + std::string(kShownBody - 100, 'a') + R"(","token":{"x":")" + long_secret + R"("}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace::Redactor redactor;
    if (!c.secret.empty()) redactor.AddSecret(c.secret);
    const std::string shown = TracedBody(redactor, c.body, c.body.size());
    EXPECT_EQ(shown.find("TOKEN"), std::string::npos);
    EXPECT_EQ(shown.find("sss"), std::string::npos);
    EXPECT_TRUE(shown.ends_with(std::string(trace::kHidden) + note(c.body.size())) ||
                shown.ends_with("\"[PRIVATE DATA HIDDEN]\"" + note(c.body.size())))
        << shown.substr(shown.size() - 120);
    EXPECT_LE(shown.size(), kShownBody + note(c.body.size()).size() + trace::kHidden.size());
  }
}

TEST(TracedBody, CountsWhatWasDroppedUnseen) {
  // A dropped body keeps only what a trace can show, but counts all of it.
  const std::string start(kShownBody + kBodyLookahead, 'z');
  trace::Redactor redactor;
  const std::string shown = TracedBody(redactor, start, std::size_t{1} << 30);
  EXPECT_EQ(shown, std::string(kShownBody, 'z') + note(std::size_t{1} << 30));
}

}  // namespace
}  // namespace http
