#include "platform/http/curl_options.h"
#include "platform/http/tls_trust.h"

namespace http {

// Schannel reads a CA file itself; it takes no directories (libcurl
// refuses the directory options there, even to clear them).
base::Status UseTrustStore(CURL* curl, const TrustStore& trust) {
  const char* ca_file = trust.ca_file.empty() ? nullptr : trust.ca_file.c_str();
  TRY(SetOption(curl, CURLOPT_CAINFO, ca_file));
  TRY(SetOption(curl, CURLOPT_PROXY_CAINFO, ca_file));
  return {};
}

}  // namespace http
