/*
 * Checks against the linked libcurl, with no transfer made, that a refused option or an unknown
 * info becomes an error.
 */
#include "platform/http/curl_options.h"

#include <gtest/gtest.h>

#include <memory>

namespace http {
namespace {

TEST(SetOption, ARefusedOptionIsAnErrorNamingIt) {
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(curl);
  EXPECT_TRUE(SetOption(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L).ok());
  const base::Status refused = SetOption(curl.get(), CURLOPT_HTTP_VERSION, -1L);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            std::string("libcurl: CURLOPT_HTTP_VERSION: ") + curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT));
  const base::Status unknown = SetOption(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,gopher-over-pigeons");
  ASSERT_FALSE(unknown.ok());
  // Only the prefix is compared, so the test does not depend on the code libcurl gives for an
  // unknown protocol.
  EXPECT_TRUE(unknown.error().message().starts_with("libcurl: CURLOPT_REDIR_PROTOCOLS_STR: "))
      << unknown.error().message();
}

TEST(GetInfo, ReadsAFactOrSaysWhichItCouldNot) {
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  long status = -1;
  EXPECT_TRUE(GetInfo(curl.get(), CURLINFO_RESPONSE_CODE, &status).ok());
  // No transfer has run, so libcurl reports 0; starting from -1 shows that the call wrote it.
  EXPECT_EQ(status, 0);
  // The sum keeps the type bits of a long, which `&status` matches.
  EXPECT_FALSE(GetInfo(curl.get(), static_cast<CURLINFO>(CURLINFO_LONG + 9999), &status).ok());
}

}  // namespace
}  // namespace http
