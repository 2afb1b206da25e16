#include "platform/base/environment.h"
#include "platform/http/trust_store.h"

namespace http {

// Schannel checks against the system store unless given a CA file, and
// takes no CA directories.
TrustStore FindTrustStore() { return {base::EnvironmentVariable("SSL_CERT_FILE"), {}}; }

}  // namespace http
