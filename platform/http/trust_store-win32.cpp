#include <cstdlib>

#include "platform/http/trust_store.h"

namespace http {

// Schannel checks against the system store unless given a CA file, and
// takes no CA directories.
TrustStore FindTrustStore() {
  const char* file = std::getenv("SSL_CERT_FILE");
  return {file == nullptr ? std::string() : std::string(file), {}};
}

}  // namespace http
