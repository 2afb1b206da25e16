#include "platform/http/tls_trust.h"

namespace http {

// Schannel reads a CA file itself; it takes no directories.
void UseTrustStore(CURL* curl, const TrustStore& trust) {
  const char* ca_file = trust.ca_file.empty() ? nullptr : trust.ca_file.c_str();
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, ca_file);
  curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, nullptr);
}

}  // namespace http
