#include "platform/http/proxy.h"

#include <gtest/gtest.h>

#include "platform/http/url.h"

namespace http {
namespace {

TEST(CheckProxy, RefusesWhatLibcurlCannotUseWithoutShowingThePassword) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://proxy:3128", ""},
      {"proxy.example.com", ""},
      {"alice:S3cret@proxy:3128", ""},
      {"HTTPS://alice:p%20w@[::1]:3128/", ""},
      {"socks5h://10.0.0.1:1080", ""},
      {"htp://alice:S3cret@proxy:3128",
       "HTTPS_PROXY: an unsupported scheme \"htp\" in the proxy address \"htp://[PRIVATE DATA HIDDEN]@proxy:3128\""},
      {"http://alice:S3 cret@proxy:3128",
       "HTTPS_PROXY: a space or control character (percent-encode it in a user name or password) in the proxy "
       "address \"http://[PRIVATE DATA HIDDEN]@proxy:3128\""},
      {"http://alice:S3cret@proxy:99999",
       "HTTPS_PROXY: a port that is not a number from 1 to 65535 in the proxy address "
       "\"http://[PRIVATE DATA HIDDEN]@proxy:99999\""},
      {"http://a:b@c@proxy:x/",
       "HTTPS_PROXY: a port that is not a number from 1 to 65535 in the proxy address "
       "\"http://[PRIVATE DATA HIDDEN]@proxy:x/\""},
      {"http://alice:S3cret@", "HTTPS_PROXY: no host in the proxy address \"http://[PRIVATE DATA HIDDEN]@\""},
      {"http://[::1", "HTTPS_PROXY: an unclosed [ in the proxy address \"http://[::1\""},
      // The user information runs to the last "@", whatever it holds, and
      // is hidden whatever the fault.
      {"http://alice:S3cret@proxy:3128/", ""},
      {"http://al%2Fice:p%23w%3F@proxy:3128", ""},
      {"http://alice:S3cret@proxy:0",
       "HTTPS_PROXY: a port that is not a number from 1 to 65535 in the proxy address "
       "\"http://[PRIVATE DATA HIDDEN]@proxy:0\""},
      {"http://alice:PROXY#SECRET@127.0.0.1:9",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"http://[PRIVATE DATA HIDDEN]@127.0.0.1:9\""},
      {"http://alice:S3/cret@proxy:3128",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"http://[PRIVATE DATA HIDDEN]@proxy:3128\""},
      {"socks5://alice:S3?cret@proxy:1080/",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"socks5://[PRIVATE DATA HIDDEN]@proxy:1080/\""},
      {"http://a@b#S3cret@c@proxy:3128",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"http://[PRIVATE DATA HIDDEN]@proxy:3128\""},
      {"http://proxy:3128/x@y",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"http://[PRIVATE DATA HIDDEN]@y\""},
      {"alice:PROXY#SECRET@127.0.0.1:9",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"[PRIVATE DATA HIDDEN]@127.0.0.1:9\""},
      {"alice:S3://cret@proxy:3128",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"[PRIVATE DATA HIDDEN]@proxy:3128\""},
      {"htp://alice:PROXY#SECRET@proxy:3128",
       "HTTPS_PROXY: an unsupported scheme \"htp\" in the proxy address \"htp://[PRIVATE DATA HIDDEN]@proxy:3128\""},
      {"http://alice:S3 c#ret@proxy:3128",
       "HTTPS_PROXY: a space or control character (percent-encode it in a user name or password) in the proxy "
       "address \"http://[PRIVATE DATA HIDDEN]@proxy:3128\""},
      {"http://alice:S3#cret@[::1",
       "HTTPS_PROXY: a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password) "
       "in the proxy address \"http://[PRIVATE DATA HIDDEN]@[::1\""},
      {"http://alice:S3cret@[::1",
       "HTTPS_PROXY: an unclosed [ in the proxy address \"http://[PRIVATE DATA HIDDEN]@[::1\""},
      {"http://alice:S3cret@proxy:3128#x", ""},
  };
  for (const auto& [value, error] : cases) {
    const base::Status checked = CheckProxy({"HTTPS_PROXY", value});
    EXPECT_EQ(checked.ok() ? "" : checked.error().message(), error) << value;
  }
}

TEST(ProxySettings, TheProxyOfTheSchemeIsCheckedAndItsSecretsKnown) {
  const ProxySettings settings{{"http_proxy", "http://bob:pw1@p:1"}, {"HTTPS_PROXY", "htp://alice:S3cret@p:2"}, ""};
  EXPECT_EQ(*settings.For("http"), "http://bob:pw1@p:1");
  EXPECT_FALSE(settings.For("https").ok());
  EXPECT_EQ(settings.Secrets(), (std::vector<std::string>{"bob:pw1", "pw1", "alice:S3cret", "S3cret"}));
  EXPECT_EQ(*ProxySettings{}.For("https"), "");
  // User information that libcurl could not read is a secret all the same.
  const ProxySettings unreadable{{"http_proxy", "a:b://c@p:1"}, {"https_proxy", "http://alice:PROXY#SECRET@p:2"}, ""};
  EXPECT_EQ(unreadable.Secrets(), (std::vector<std::string>{"a:b://c", "b://c", "alice:PROXY#SECRET", "PROXY#SECRET"}));
}

TEST(HideUserInfo, HidesTheUserPartOfEveryAddressInAString) {
  EXPECT_EQ(HideUserInfo("Unsupported proxy scheme for 'htp://alice:S3cret@proxy:3128' and http://b:c@d/e@f"),
            "Unsupported proxy scheme for 'htp://[PRIVATE DATA HIDDEN]@proxy:3128' and "
            "http://[PRIVATE DATA HIDDEN]@d/e@f");
  EXPECT_EQ(HideUserInfo("no address, or https://host/a@b"), "no address, or https://host/a@b");
}

}  // namespace
}  // namespace http
