#include <gtest/gtest.h>

#include "platform/http/message.h"
#include "platform/http/url.h"

namespace http {
namespace {

TEST(Url, SchemeAndHost) {
  struct Case {
    std::string url;
    std::string scheme;
    std::string host;
  };
  const std::vector<Case> cases = {
      {"https://Example.com:8443/a?b#c", "https", "Example.com"},
      {"HTTP://h/x", "http", "h"},
      {"https://user:pw@host:1/p", "https", "host"},
      {"https://[::1]:443/", "https", "::1"},
      {"https://h?q=1", "https", "h"},
      {"/disaster-recovery/prepare", "", ""},
      {"", "", ""},
      {"host:80/path", "host", ""},
      {"1http://x", "", ""},
      {"ftp://files/x", "ftp", "files"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SchemeOf(c.url), c.scheme) << c.url;
    EXPECT_EQ(HostOf(c.url), c.host) << c.url;
  }
  EXPECT_TRUE(SameHost("https://a.example:1/x", "http://A.EXAMPLE:2/y"));
  EXPECT_FALSE(SameHost("https://127.0.0.1:1/", "https://localhost:1/"));
  EXPECT_FALSE(SameHost("https://sub.a.example/", "https://a.example/"));
}

TEST(Url, PasswordsAreHidden) {
  EXPECT_EQ(Redacted("https://user:secret@host/p:q@r"), "https://user:xxxxx@host/p:q@r");
  EXPECT_EQ(Redacted("https://user@host/"), "https://user@host/");
  EXPECT_EQ(Redacted("https://host:1/a@b"), "https://host:1/a@b");
  EXPECT_EQ(Redacted("https://u:p:q@host"), "https://u:xxxxx@host");
  EXPECT_EQ(Redacted("/relative"), "/relative");
}

TEST(SetCookie, ReadsNameAndValue) {
  struct Case {
    std::string field;
    std::optional<std::pair<std::string, std::string>> cookie;
  };
  const std::vector<Case> cases = {
      {"session=abc; Path=/; HttpOnly", std::pair{"session", "abc"}},
      {" spaced = value ;Secure", std::pair{"spaced", "value"}},
      {"empty=", std::pair{"empty", ""}},
      {"quoted=\"in quotes\"", std::pair{"quoted", "in quotes"}},
      {"a=b=c", std::pair{"a", "b=c"}},
      {"noequals", std::nullopt},
      {"=nameless", std::nullopt},
      {"bad name=x", std::nullopt},
      {"bad=\"quote", std::nullopt},
      {"bad=back\\slash", std::nullopt},
      {"ctl=a\x01z", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const auto cookie = ParseSetCookie(c.field);
    EXPECT_EQ(cookie.has_value(), c.cookie.has_value());
    if (cookie && c.cookie) {
      EXPECT_EQ(cookie->name, c.cookie->first);
      EXPECT_EQ(cookie->value, c.cookie->second);
    }
  }
}

TEST(Request, CookiesJoinInOneHeader) {
  Request request{"POST", "https://h/", {}, {}};
  request.AddCookie({"a", "1"});
  request.AddCookie({"b", "with space"});
  request.AddCookie({"a", "2"});
  request.AddCookie({"c", "x,y"});
  EXPECT_EQ(request.headers.Values("cookie"), (std::vector<std::string_view>{"a=1; b=\"with space\"; a=2; c=\"x,y\""}));
}

TEST(Headers, NamesIgnoreLetterCase) {
  Headers headers;
  headers.Add("Set-Cookie", "a=1");
  headers.Add("set-cookie", "b=2");
  headers.Set("Authorization", "t");
  headers.Set("AUTHORIZATION", "u");
  EXPECT_EQ(headers.Values("SET-COOKIE"), (std::vector<std::string_view>{"a=1", "b=2"}));
  EXPECT_EQ(headers.Get("authorization"), "u");
  EXPECT_EQ(headers.all().size(), 3u);
  headers.Remove("set-Cookie");
  EXPECT_FALSE(headers.Get("Set-Cookie"));
}

}  // namespace
}  // namespace http
