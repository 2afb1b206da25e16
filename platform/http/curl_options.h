// libcurl's options and transfer facts, with their failures as errors.
//
// A libcurl built without a feature (a distribution's package, the dev
// preset's system library) refuses the options of that feature; one that
// matters for security (verification, the protocols a redirect may use,
// the CA file) must not fail silently.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/base/error.h"

namespace http {

/// libcurl's name of an option, such as "SSL_VERIFYPEER", or its number.
std::string OptionName(CURLoption option);

/// Sets one option of `curl`; an error naming it when libcurl refuses.
template <class Value>
base::Status SetOption(CURL* curl, CURLoption option, Value value) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code == CURLE_OK) return {};
  return base::Error("libcurl: CURLOPT_" + OptionName(option) + ": " + curl_easy_strerror(code));
}

/// Reads one fact of the transfer on `curl`.
template <class Value>
base::Status GetInfo(CURL* curl, CURLINFO info, Value* value) {
  const CURLcode code = curl_easy_getinfo(curl, info, value);
  if (code == CURLE_OK) return {};
  return base::Error("libcurl: transfer info " + std::to_string(static_cast<int>(info)) + ": " +
                     curl_easy_strerror(code));
}

}  // namespace http
